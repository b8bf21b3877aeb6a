// An outside HiSLIP client (tests/peers/hislip_client.py, written from
// IVI-6.1) against the server, captured on the loopback interface and decoded
// by tshark. Its own process: the session is the process's first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "HiSlipTestSupport.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

// Runs the command; its output and exit status.
int RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(HiSlipPeer, PythonClientOpensHislip10AndTsharkDecodesTheCapture)
{
    if (::access("/usr/bin/tshark", X_OK) != 0 || ::geteuid() != 0) {
        GTEST_SKIP() << "tshark and root are needed for the loopback capture";
    }
    Rig rig;
    rig.AddChannel(10);
    ASSERT_TRUE(rig.lastOpen);
    const std::string script = std::string(QV_SOURCE_DIR) + "/tests/peers/run_hislip_capture.sh";
    std::string output;
    const int status = RunCommand(script + " " + std::to_string(rig.Port()) + " hislip10 '*IDN?\\n' . 2>&1", output);
    ASSERT_EQ(status, 0) << output;
    // Version 1.0 and a session ID (drawn at random, never 0); vendor "QV".
    const std::string key = "\"initialize_response_parameter\": ";
    const size_t at = output.find(key);
    ASSERT_NE(at, std::string::npos) << output;
    const unsigned long parameter = std::stoul(output.substr(at + key.size()));
    EXPECT_EQ(parameter >> 16, 0x0100u) << output;
    EXPECT_NE(parameter & 0xFFFFu, 0u) << output;
    EXPECT_NE(output.find("\"overlapped\": false"), std::string::npos) << output;
    EXPECT_NE(output.find("\"async_initialize_response_parameter\": 20822"), std::string::npos) << output;
    EXPECT_NE(output.find("\"reply\": \"QV,HiSlipTest,0,1.0\\n\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"reply_message_id\": 4294967040"), std::string::npos) << output;
    EXPECT_NE(output.find("malformed or expert errors: 0"), std::string::npos) << output;
    ASSERT_TRUE(rig.manager.WaitForMessages(1));
    EXPECT_EQ(rig.manager.Messages()[0], "*IDN?\n");
}

TEST(HiSlipPeer, PythonClientRunsTwoSessionsThroughTheAsynchronousServices)
{
    if (::access("/usr/bin/tshark", X_OK) != 0 || ::geteuid() != 0) {
        GTEST_SKIP() << "tshark and root are needed for the loopback capture";
    }
    Rig rig;
    rig.AddChannel(10);
    ASSERT_TRUE(rig.lastOpen);
    const std::string script = std::string(QV_SOURCE_DIR) + "/tests/peers/run_hislip_capture.sh";
    std::string output;
    const int status = RunCommand(script + " " + std::to_string(rig.Port()) + " hislip10 --checks . 2>&1", output);
    ASSERT_EQ(status, 0) << output;
    for (const char* expected :
         {"\"server_maximum_message_size\": 8589934592", "\"split_reply_length\": 3000",
          "\"split_message_sizes\": [1024, 1024, 1000]", "\"remote_local_codes_answered\": 7",
          "\"service_request_status\": 80", "\"status_query\": 80", "\"device_clear\": \"acknowledged\"",
          "\"lock_a_exclusive\": 1", "\"lock_b_exclusive_100ms\": 0", "\"lock_info_b\": [1, 1]", "\"unlock_a\": 1",
          "\"lock_b_shared\": 1", "\"lock_b_shared_again\": 3", "\"unlock_b_shared\": 2",
          "\"unlock_b_without_lock\": 3", "malformed or expert errors: 0"}) {
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    }
}
