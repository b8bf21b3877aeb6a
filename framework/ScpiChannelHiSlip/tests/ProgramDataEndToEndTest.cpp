// Program data end to end, over a raw-socket connection and a HiSLIP session
// served by the real device manager and the IEEE 488.2 kernel: the strings
// and blocks behind a header no parser takes are data (none of their bytes
// runs as a command, the unit gives one error), a query behind one whose
// response is arbitrary ASCII is refused with -440, a suffix a command does
// not take is -138, and the input trace of a raw connection is a copy of the
// bytes it received.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "EndToEndSupport.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

const char kIdentity[] = "Data Maker,Data Path,9,1.0";

// One client of either transport: a program message sent whole, and the
// response to one.
class Client {
public:
    virtual ~Client() = default;
    virtual bool Send(const std::string& message) = 0;
    // The response message; "" when none comes in time.
    virtual std::string Ask(const std::string& message) = 0;
};

class RawClient : public Client {
public:
    bool Connect(uint16_t port) { return m_Peer.Connect(port); }
    bool Send(const std::string& message) override { return m_Peer.SendBytes(message); }
    std::string Ask(const std::string& message) override
    {
        if (!Send(message)) {
            return "";
        }
        // Up to the LF outside quotes: an error text may hold one of the unit.
        std::string line;
        std::string byte;
        bool quoted = false;
        while (m_Peer.ReceiveRaw(byte, 1, kWaitMs)) {
            line += byte;
            quoted = quoted != (byte == "\"");
            if (byte == "\n" && !quoted) {
                return line;
            }
        }
        return "";
    }

private:
    RawPeer m_Peer;
};

class HiSlipClient : public Client {
public:
    bool Open(uint16_t port) { return m_Session.Open(port, "hislip0"); }
    bool Send(const std::string& message) override
    {
        const bool sent = m_Session.sync.Send(EHiSlipMessageType::DataEnd, 1, m_Session.messageId, message);
        m_Session.messageId += 2;
        return sent;
    }
    std::string Ask(const std::string& message) override
    {
        std::string reply;
        uint32_t id = 0;
        return m_Session.Query(message, reply, id) ? reply : "";
    }

private:
    RawSession m_Session;
};

class ProgramDataEndToEnd : public HiSlipEndToEnd {
protected:
    void SetUp() override
    {
        QvTest::TransportWorldOptions options;
        options.bEthernet = true;
        options.bHiSlip = true;
        options.identity = kIdentity;
        StartWorld(options);
        auto raw = std::make_unique<RawClient>();
        ASSERT_TRUE(raw->Connect(world->DataPort()));
        auto hislip = std::make_unique<HiSlipClient>();
        ASSERT_TRUE(hislip->Open(world->HiSlipPort()));
        clients.emplace_back("raw socket", std::move(raw));
        clients.emplace_back("HiSLIP", std::move(hislip));
    }

    // The codes of the client's queued errors, oldest first, up to "0".
    static std::vector<std::string> ErrorCodes(Client& c)
    {
        std::vector<std::string> codes;
        for (int i = 0; i < 20; ++i) {
            const std::string reply = c.Ask("SYST:ERR?\n");
            const std::string code = reply.substr(0, reply.find(','));
            if (code == "0" || code.empty()) {
                break;
            }
            codes.push_back(code);
        }
        return codes;
    }

    std::vector<std::pair<std::string, std::unique_ptr<Client>>> clients;
};

// Strings, expressions and blocks behind a header no parser knows, behind an
// unknown leaf of a known path and behind known headers in forms they lack:
// each message leaves *SRE 0 with exactly one error.
TEST_F(ProgramDataEndToEnd, NoByteOfAStringOrBlockRunsAsACommand)
{
    const struct {
        const char* message;
        const char* code;
    } rows[] = {
        {"FOO #17;*SRE 8\n", "-113"},
        {"FOO #15\n*SRE 8\n", "-113"},
        {"FOO #0;*SRE 8\n", "-113"},
        {"FOO #0\n", "-113"},
        {"FOO #(7);*SRE 8\n", "-113"},
        {"ABC:DEF #17;*SRE 8\n", "-113"},
        {"FOO \"x;*SRE 8;\"\n", "-113"},
        {"FOO 'a;*SRE 8;'\n", "-113"},
        {"FOO \"a\"\";*SRE 8;\"\n", "-113"},
        {"FOO 1,(2;*SRE 8)\n", "-113"},
        {"FOO? \"x;*SRE 8;\"\n", "-113"},
        {"STAT:QUES:FOO \"a;*SRE 8;\"\n", "-113"},
        {"STAT:QUES:FOO #17;*SRE 8\n", "-113"},
        {"SYST:FOO 'a;*SRE 8;'\n", "-113"},
        {"*FOO #15;*SRE\n", "-113"},
        {"*IDN \"a;*SRE 8;\"\n", "-103"},
        {"*CLS #17;*SRE 8\n", "-100"},
        {"*SRE? 'a;*SRE 8;'\n", "-158"},
        {"STAT:QUES:ENAB? #0;*SRE 8\n", "-168"},
        {"SYST:ERR #15;*SRE 8\n", "-103"},
    };
    for (auto& [name, client] : clients) {
        for (const auto& row : rows) {
            SCOPED_TRACE(name + ": " + row.message);
            ASSERT_TRUE(client->Send(row.message));
            EXPECT_EQ(client->Ask("*SRE?\n"), "0\n");
            EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{row.code});
        }
        // The unit behind the unknown one runs, and the error names the whole unit.
        EXPECT_EQ(client->Ask("FOO #14;ABC;*SRE 8;*SRE?\n"), "8\n") << name;
        EXPECT_EQ(client->Ask("SYST:ERR?\n"), "-113,\"Undefined header;FOO #14;ABC\"\n") << name;
        EXPECT_EQ(client->Ask("*SRE 0;*SRE?\n"), "0\n") << name;
    }
}

// A block far beyond the input buffer is skipped through its length: none of
// the units inside it runs, and the connection goes on.
TEST_F(ProgramDataEndToEnd, ALongBlockBehindAnUnknownHeaderIsSkippedWhole)
{
    std::string data;
    while (data.size() < 3 * 1024 * 1024) {
        data += ";*SRE 8;\n*SRE 8\n";
    }
    const std::string length = std::to_string(data.size());
    const std::string message = "FOO #" + std::to_string(length.size()) + length + data + ";BAR\n";
    for (auto& [name, client] : clients) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(client->Send(message));
        EXPECT_EQ(client->Ask("*SRE?\n"), "0\n");
        EXPECT_EQ(ErrorCodes(*client), (std::vector<std::string>{"-113", "-113"}));
    }
}

// IEEE 488.2: a query behind one whose response is arbitrary ASCII (*IDN?,
// *OPT?) in the same program message is not run; -440 tells of it.
TEST_F(ProgramDataEndToEnd, AQueryAfterAnArbitraryAsciiResponseIsUnterminated)
{
    const std::string idn = std::string(kIdentity) + "\n";
    for (auto& [name, client] : clients) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client->Ask("*IDN?;*ESE?\n"), idn);
        EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{"-440"});
        // A command behind it runs; each later query is refused.
        EXPECT_EQ(client->Ask("*IDN?;*ESE 4;*ESE?;*SRE?\n"), idn);
        EXPECT_EQ(ErrorCodes(*client), (std::vector<std::string>{"-440", "-440"}));
        EXPECT_EQ(client->Ask("*ESE?\n"), "4\n");
        // *OPT?'s response ends the same way.
        const std::string options = client->Ask("*OPT?;*ESE?\n");
        EXPECT_EQ(options.find(';'), std::string::npos) << options;
        EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{"-440"});
        // Before it, or in a message of its own, queries are answered.
        EXPECT_EQ(client->Ask("*ESE?;*IDN?\n"), "4;" + idn);
        EXPECT_EQ(client->Ask("*IDN?\n"), idn);
        EXPECT_EQ(client->Ask("*ESE 0;*ESE?\n"), "0\n");
        EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{});
    }
}

// IEEE 488.2 7.7.3: a suffix may follow a number, also after white space; one
// that the command does not take is -138, and the command does not run.
TEST_F(ProgramDataEndToEnd, ASuffixTheCommandDoesNotTakeIsSuffixNotAllowed)
{
    const char* messages[] = {"*ESE 1V\n", "*ESE 1 V\n", "*ESE 1 MHZ\n", "STAT:QUES:ENAB 4 V\n", "STAT:QUES:ENAB 4V\n"};
    for (auto& [name, client] : clients) {
        for (const char* message : messages) {
            SCOPED_TRACE(name + ": " + message);
            ASSERT_TRUE(client->Send(message));
            EXPECT_EQ(client->Ask("*ESE?;:STAT:QUES:ENAB?\n"), "0;0\n");
            EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{"-138"});
        }
        // A mnemonic alone where a number stands stays character data.
        ASSERT_TRUE(client->Send("*ESE ON\n"));
        EXPECT_EQ(ErrorCodes(*client), std::vector<std::string>{"-148"}) << name;
    }
}

// The input trace of a raw connection holds the bytes the connection
// received, each once, and nothing else: no line feed is added at the end of
// a message, also when the message holds line feeds inside a block.
TEST_F(ProgramDataEndToEnd, TheRawInputTraceIsACopyOfTheBytesReceived)
{
    Client& raw = *clients.front().second;
    ASSERT_EQ(raw.Ask("*OPC?\n"), "1\n");
    auto* pFunctionality = dynamic_cast<IQVScpiMultichannelFunctionality*>(&world->DeviceManager());
    ASSERT_NE(pFunctionality, nullptr);
    std::vector<std::shared_ptr<IQVInterfaceBase>> managers;
    pFunctionality->GetActiveManagers(managers);
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "raw_trace.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder(pattern);
    // Every manager traces into a file of its own; the raw connection's is
    // the one that receives.
    std::vector<std::string> files;
    for (size_t i = 0; i < managers.size(); ++i) {
        files.push_back((folder / ("input" + std::to_string(i) + ".trace")).string());
        auto* pTrace = QvQueryInterface<IQVScpiTraceManagement>(managers[i].get());
        ASSERT_NE(pTrace, nullptr);
        ASSERT_TRUE(pTrace->SetInputTrace(true, files.back()));
    }
    const std::string sent[] = {
        "*SRE 8\n", "FOO #15\n\n\n\n\n;*SRE 0\n", "*ESE 4\n", "  \n", "FOO \"a\nb\"\n", "\n", "*ESE 0;*SRE 0\n",
    };
    std::string all;
    for (const std::string& message : sent) {
        all += message;
        ASSERT_TRUE(raw.Send(message));
    }
    ASSERT_EQ(raw.Ask("*OPC?\n"), "1\n");
    all += "*OPC?\n";
    std::vector<std::string> contents;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        contents.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(std::find(contents.begin(), contents.end(), all), contents.end())
        << "traced: " << ::testing::PrintToString(contents);
    for (size_t i = 0; i < managers.size(); ++i) {
        QvQueryInterface<IQVScpiTraceManagement>(managers[i].get())->SetInputTrace(false, "");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
