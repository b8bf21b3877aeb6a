// The notices a manager sends to the trace sink while the input, output,
// trigger and device-clear switches are on, and the remote-trace lines of
// its channel writes; with the switches off nothing is sent.
#include <gmock/gmock.h>

#include "ManagerWorld.h"
#include "Platform/QvDebugOutput.h"
#include "QvPerformanceDiagnose.h"

namespace QvManagerTest {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr const char* kAddress = "TCPIP::localhost::5025::SOCKET";

// Records the kinds under test with their END flag, address and bytes.
class ByteTraceSink : public QvDeviceManagerTest::RecordingTraceSink {
public:
    explicit ByteTraceSink(std::vector<uint8_t> wanted) : RecordingTraceSink(std::move(wanted)) {}
    void TraceInput(uint32_t, SQvTraceInput* r) override
    {
        Add("in", r->m_bMessageComplete, r->m_pChannelAddress, std::string(r->m_pData, r->m_nByteCount));
    }
    void TraceOutput(uint32_t, SQvTraceOutput* r) override
    {
        Add("out", r->m_bEnd, r->m_pChannelAddress, std::string(r->m_pData, r->m_nByteCount));
    }
    void TraceTrigger(uint32_t, SQvTraceTrigger* r) override { Add("trigger", false, r->m_pChannelAddress, ""); }
    void TraceDeviceClear(uint32_t, SQvTraceDeviceClear* r) override
    {
        Add("clear", false, r->m_pChannelAddress, r->m_pKind);
    }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notices;
    }

private:
    void Add(const char* kind, bool bEnd, const char* pAddress, const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string notice = std::string(kind) + (bEnd ? " END " : " ") + pAddress;
        if (!bytes.empty()) {
            notice += " " + (bytes.size() > 20 ? std::to_string(bytes.size()) + " bytes" : bytes);
        }
        m_notices.push_back(notice);
    }
    std::mutex m_lock;
    std::vector<std::string> m_notices;
};

class ManagerTraceTest : public ManagerTest {
protected:
    // A message, a trigger from the channel and from nowhere, and a device
    // clear; then the answer larger than the output buffer.
    void Exercise()
    {
        StartManager();
        Send("A?\n");
        manager->GetTriggerMachine().Trigger(&channel);
        manager->GetTriggerMachine().Trigger(nullptr);
        channel.Provider()->PostDeviceClear(&channel);
        ASSERT_TRUE(channel.WaitForAcknowledges(1));
        Send("BIG?\n");
    }
};

}  // namespace

TEST_F(ManagerTraceTest, SwitchedOnKindsReachTheSink)
{
    ByteTraceSink sink({1, 2, 4, 5});
    ASSERT_TRUE(parts.Configuration().RegisterTraceSink(&sink, 3));
    Exercise();
    parts.Configuration().UnregisterTraceSink(&sink);
    const std::string address = kAddress;
    EXPECT_THAT(sink.Notices(),
                ElementsAre("in END " + address + " A?\n", "out END " + address + " a\n", "trigger " + address,
                            "trigger unknown", "clear " + address + " DCAS", "clear " + address + " DCIS",
                            "in END " + address + " BIG?\n", "out " + address + " 4194299 bytes",
                            "out END " + address + " 805702 bytes"));
}

TEST_F(ManagerTraceTest, NothingIsSentWhileTheSwitchesAreOff)
{
    ByteTraceSink sink({3, 6, 7});
    ASSERT_TRUE(parts.Configuration().RegisterTraceSink(&sink, 3));
    Exercise();
    parts.Configuration().UnregisterTraceSink(&sink);
    EXPECT_THAT(sink.Notices(), IsEmpty());
}

TEST_F(ManagerTraceTest, EveryChannelWriteIsARemoteTraceLine)
{
    for (const bool bOn : {true, false}) {
        SCOPED_TRACE(bOn ? "on" : "off");
        std::vector<std::string> lines;
        auto previous = QvPlatform::SetDebugOutputSink([&lines](std::string_view line) {
            if (line.find("ScpiError") == std::string_view::npos) {
                lines.emplace_back(line);
            }
        });
        SetDebugTraceEnabled(bOn);
        GetDebugTraceSwitches().SetFlags(false, bOn, false, false);
        AttachCurrent(channel);
        uint64_t written = 0;
        manager->GetOutputPart().WriteUnitDirect(1, "d", &written);
        manager->GetOutputPart().WriteUnit(600, std::string(600, 'y').c_str(), &written);
        manager->GetOutputPart().EndMessage();
        GetDebugTraceSwitches().SetFlags(false, false, false, false);
        SetDebugTraceEnabled(false);
        QvPlatform::SetDebugOutputSink(std::move(previous));
        if (bOn) {
            EXPECT_THAT(lines, ElementsAre("[RemoteTrace] d\n", "[RemoteTrace] ;" + std::string(499, 'y') + "...\n"));
        } else {
            EXPECT_THAT(lines, IsEmpty());
        }
    }
}

}  // namespace QvManagerTest
