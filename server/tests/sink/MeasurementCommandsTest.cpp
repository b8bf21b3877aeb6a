// The measurement-control and data commands through the whole road: program messages go
// through the real SCPI manager and parser to the sink, the database and the Corvel
// stand-in; replies, SYSTem:ERRor? and STATus:QUEStionable are read back.
#include <gtest/gtest.h>

#include <Corvel/SimulatedDevice.h>

#include <chrono>
#include <thread>

#include "QvScpiAdministrationTemplate.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"
#include "SinkWorld.h"
#include "TreeLeaves.h"

namespace TavironTest {
namespace {

using corvel::PluginCall;
using Strings = std::vector<std::string>;

// Drives the command tree from program messages and checks three outcomes for each command: the
// reply, the error queue and the calls that reached the simulated device. A new SinkWorld is
// started for each test, so call counts begin afresh, but inside a test they add up and are
// compared with a value taken before. Sessions start on another thread, so tests wait with
// WaitForCalls before they look at a session's effects. Reading Errors() also empties the queue,
// so each check covers only what came since the last one.
constexpr uint16_t kMeasurementBits = (1u << 9) | (1u << 10) | (1u << 11) | (1u << 3);

class MeasurementCommandsTest : public ::testing::Test {
protected:
    // Fatal here, so googletest skips the test body when the world does not start.
    void SetUp() override { ASSERT_TRUE(world.Start()); }

    // Waits, with a bound, until the stand-in has seen the call count times.
    bool WaitForCalls(PluginCall call, unsigned count)
    {
        // At most about ten seconds: 1000 rounds of 10 ms. The count is a lower limit and counts
        // from the start of the world, so a second session has to be awaited with 2.
        for (int i = 0; i < 1000; ++i) {
            if (world.Device().CallCount(call) >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void SetProtocol(uint32_t mnemonic)
    {
        int16_t error = 0;
        ASSERT_TRUE(world.Database().setSignalingProtocol(mnemonic, error));
        ASSERT_EQ(error, 0);
    }
    void SetQuestionable(uint16_t bits)
    {
        auto status = QvOrvane::CScpiAdministrationTemplate::GetStatusManagement(0);
        // Sets the bits that are asked for and leaves the others as they are; it does not clear
        // any.
        for (uint32_t bit = 0; bit < 16; ++bit) {
            if ((bits & (1u << bit)) != 0) {
                ASSERT_TRUE(status->SetConditionBit("STATus:QUEStionable", bit, true));
            }
        }
    }

    SinkWorld world;
};

TEST_F(MeasurementCommandsTest, InitiateFixesStartsTheMeasurement)
{
    EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
    EXPECT_TRUE(WaitForCalls(PluginCall::StartSession, 1));
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, StopAndAbortClearTheMeasurementBitsAndAbortIt)
{
    unsigned aborts = 0;
    for (const char* command : {"STOP:GNSS:MEAS:FIX", "ABORt:GNSS:MEASurement:FIXes"}) {
        EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
        // The count grows with each round, because the session of the first round is still in it:
        // 1 for STOP, then 2 for ABORt.
        ASSERT_TRUE(WaitForCalls(PluginCall::StartSession, aborts + 1));
        // Bit 0 is no measurement bit and is set as a witness: the command must clear its own bits
        // and must not wipe the whole register.
        SetQuestionable(kMeasurementBits | 1u);
        EXPECT_EQ(world.Ask(command), "") << command;
        EXPECT_EQ(world.QuestionableCondition() & kMeasurementBits, 0) << command;
        EXPECT_EQ(world.QuestionableCondition() & 1u, 1u) << "other bits stay";
        EXPECT_EQ(world.Device().CallCount(PluginCall::AbortSession), ++aborts) << command;
        EXPECT_EQ(world.Errors(), Strings{}) << command;
    }
}

TEST_F(MeasurementCommandsTest, StopAbortAndProtocolSwitchKeepTheErrorQueueAndTheEnableMask)
{
    auto status = QvOrvane::CScpiAdministrationTemplate::GetStatusManagement(0);
    QvOrvane::IQVScpiStatusRegister* questionable = nullptr;
    ASSERT_TRUE(status->GetRegisterInterface("STATus:QUEStionable", &questionable));
    for (const char* command : {"STOP:GNSS:MEAS:FIX", "ABOR:GNSS:MEAS:FIX", "CONF:LBS:LBS:SIGP LPP"}) {
        // 3072 is 1024 + 2048, so bits 10 and 11. The refused -1 on the next line puts one known
        // error into the queue; mask and error must both outlast the command under test.
        questionable->SetEnable(3072);
        EXPECT_EQ(world.Ask("CONF:GNSS:NFIX -1"), "") << command;
        EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "") << command;
        EXPECT_EQ(world.Ask(command), "") << command;
        EXPECT_EQ(questionable->GetEnable(), 3072) << command;
        EXPECT_EQ(world.Errors(), Strings{"-222,\"Data out of range;CONF:GNSS:NFIX -1\""}) << command;
    }
}

// Every FETCh header of the tree is a query. Its set form, where the tree lets it through
// and where a handler is called with it directly, answers nothing, is refused with -103
// and takes nothing: the client is never a reply out of step.
TEST_F(MeasurementCommandsTest, EveryFetchHandlerRefusesItsSetFormBeforeTakingAnything)
{
    // Reporting amount 2: the stand-in makes exactly two fixes; wait until both are queued.
    ASSERT_TRUE(world.Database().SetReportingAmount(2));
    int16_t error = 0;
    ASSERT_TRUE(world.Database().StartMeasurementThread(0, error));
    ASSERT_TRUE(world.Device().WaitForResponses(2, std::chrono::seconds(15)));
    // A response that the device has made is not yet one in the database's queue. Two more status
    // calls give the measurement thread time to take the second fix in before it is stopped.
    ASSERT_TRUE(WaitForCalls(PluginCall::GetStatus, world.Device().CallCount(PluginCall::GetStatus) + 2));
    ASSERT_TRUE(world.Database().StopMeasurementThread(error));

    auto manager = world.Manager();
    auto* pOutput =
        static_cast<QvOrvane::IQVScpiOutputBuffer*>(manager->GetInterface(QvOrvane::QvIID_IQVScpiOutputBuffer));
    const uint32_t suffixes[QvOrvane::QvScpiSuffixCount] = {};
    // Taken after the measurement has stopped, so that a later increase can only come from the
    // refused commands.
    const unsigned messageCalls = world.Device().CallCount(PluginCall::GetMessages);
    const unsigned logDirectoryCalls = world.Device().CallCount(PluginCall::GetLogDirectory);
    unsigned fetches = 0;
    for (const TreeLeaf& leaf : TreeLeaves()) {
        if (leaf.path.rfind("FETCh:", 0) != 0) {
            continue;
        }
        ++fetches;
        EXPECT_TRUE(leaf.HasQuery()) << leaf.path;
        // Through the parser, with a parameter where the header takes one.
        const std::string message =
            leaf.path +
            (leaf.dataId >= 0 ? (leaf.Id() == Taviron::GnssCommand::kFetchBinaryData ? " \"LPP\"" : " GNSS") : "");
        EXPECT_EQ(world.AskRaw(message), "") << message;
        Strings errors = world.Errors();
        ASSERT_EQ(errors.size(), 1u) << message;
        // Otherwise the tree refuses the message itself, and only the fact of a single error is
        // checked, not its number.
        if (leaf.HasSet() || leaf.nodataId < 0) {  // reaches the handler
            EXPECT_EQ(errors[0].rfind("-103,", 0), 0u) << message << ": " << errors[0];
        }
        // Straight to the handler, as a parser would hand a set form.
        EXPECT_EQ(world.Sink().Execute(nullptr, 0, 0, leaf.Id(), 0, suffixes, 0, nullptr, "", pOutput), 0);
        errors = world.Errors();
        ASSERT_EQ(errors.size(), 1u) << leaf.path;
        EXPECT_EQ(errors[0].rfind("-103,", 0), 0u) << leaf.path << ": " << errors[0];
    }
    // Guards the loop: if no leaf began with "FETCh:", all checks in it would pass without having
    // run.
    EXPECT_GT(fetches, 0u);
    EXPECT_EQ(world.Device().CallCount(PluginCall::GetMessages), messageCalls);
    EXPECT_EQ(world.Device().CallCount(PluginCall::GetLogDirectory), logDirectoryCalls);
    // Both fixes are still queued.
    for (int n = 0; n < 2; ++n) {
        const std::string reply = world.Ask("FETC:GNSS:MEAS:FIX?");
        EXPECT_EQ(reply.rfind("I:", 0), 0u) << n;
        // The line for an empty queue begins with "I:" too, so only the missing timeout text
        // proves that a real fix was fetched. The third query then has to time out, which shows
        // that there were exactly two.
        EXPECT_EQ(reply.find("Measurement Timeout"), std::string::npos) << n;
    }
    EXPECT_NE(world.Ask("FETC:GNSS:MEAS:FIX?").find("Measurement Timeout"), std::string::npos);
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, OnlyVzwReportsThePluginErrorAfterAFixStart)
{
    struct Case {
        uint32_t protocol;  // mnemonic id: 21 LPP, 22 VZW
        Strings script;
        Strings errors;
    };
    // An empty text and "SCLBS_ERR_SUCCESS" both count as no error. With two texts scripted, a
    // second read would put "second text" into the error, so the expected "first text" shows that
    // the text which was tested is also the one reported.
    const Case cases[] = {
        {21, {"plug-in trouble"}, {}},
        // Read once: the detail is the text that was found, not a second answer.
        {22, {"first text", "second text"}, {"-300,\"Device specific error;first text,INIT:GNSS:MEAS:FIX\""}},
        {22, {""}, {}},
        {22, {"SCLBS_ERR_SUCCESS"}, {}},
    };
    for (const Case& c : cases) {
        SetProtocol(c.protocol);
        world.Plugin().ScriptErrors(c.script);
        const unsigned queries = world.Plugin().ErrorQueries();
        EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
        EXPECT_EQ(world.Errors(), c.errors) << c.protocol << " " << c.script[0];
        // Under LPP the plug-in is not asked at all; under VZW it is asked once, even when it has
        // nothing to report.
        EXPECT_EQ(world.Plugin().ErrorQueries(), queries + (c.protocol == 21 ? 0u : 1u)) << c.protocol;
        world.Plugin().ScriptErrors({});
        EXPECT_EQ(world.Ask("STOP:GNSS:MEAS:FIX"), "");
        EXPECT_EQ(world.Errors(), Strings{});
    }
    EXPECT_EQ(world.Database().GetSignalingProtocol(), "VzW");
}

TEST_F(MeasurementCommandsTest, UdpMeasurementAlwaysChecksThePluginAndAlwaysStops)
{
    // No protocol is set here: unlike the fix start, this command looks at the plug-in's error
    // text without needing VZW. The single scripted text answers the later query as well.
    world.Plugin().ScriptErrors({"udp down"});
    EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:UDP"), "");
    EXPECT_EQ(world.Errors(), Strings{"-300,\"Device specific error;udp down,INIT:GNSS:MEAS:UDP\""});
    const unsigned queries = world.Plugin().ErrorQueries();
    EXPECT_EQ(world.AskRaw("FETC:GNSS:MEAS:UDP:BID?"), "");
    EXPECT_EQ(world.Errors(), Strings{"-300,\"Device specific error;udp down,FETC:GNSS:MEAS:UDP:BID?\""});
    EXPECT_EQ(world.Plugin().ErrorQueries(), queries + 1) << "the text is read once";
    world.Plugin().ScriptErrors({"SCLBS_ERR_SUCCESS"});
    // AskRaw keeps the line end. A good query gives an empty value and its newline, while the
    // refused one above gives nothing at all.
    EXPECT_EQ(world.AskRaw("FETC:GNSS:MEAS:UDP:BID?"), "\n") << "one empty value";
    // Stopping again when nothing runs any more is no error.
    for (const char* command : {"STOP:GNSS:MEAS:UDP", "ABOR:GNSS:MEAS:UDP", "STOP:GNSS:MEAS:UDP"}) {
        EXPECT_EQ(world.Ask(command), "") << command;
    }
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, SuplSessionStartsWithoutPluginCheckAndStopsThePluginSession)
{
    // VZW is the protocol under which a fix start would report the scripted text, so an empty
    // queue shows that this command does not look at it.
    SetProtocol(22);
    world.Plugin().ScriptErrors({"ignored"});
    EXPECT_EQ(world.Ask("INIT:GNSS:SUPL:MEAS:SESS"), "");
    EXPECT_TRUE(WaitForCalls(PluginCall::StartSession, 1));
    EXPECT_EQ(world.Errors(), Strings{});
    world.Plugin().ScriptErrors({});
    const unsigned stops = world.Device().CallCount(PluginCall::StopSession);
    EXPECT_EQ(world.Ask("STOP:GNSS:SUPL:MEAS:SESS"), "");
    EXPECT_EQ(world.Ask("ABOR:GNSS:SUPL:MEAS:SESS"), "");
    // Both commands end the session through StopSession, one call each, where the fix commands use
    // AbortSession.
    EXPECT_EQ(world.Device().CallCount(PluginCall::StopSession), stops + 2);
    EXPECT_EQ(world.Ask("INIT:GNSS:STAR"), "");
    EXPECT_EQ(world.Device().CallCount(PluginCall::StartMonitor), 1u);
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, ProcessStopMarksTheEndOfTheProcess)
{
    SetQuestionable((1u << 10) | (1u << 11));
    EXPECT_EQ(world.Ask("CONF:GNSS:PROC:STOP"), "");
    // Bits 10 and 11 go out and bit 9 comes on. The mask leaves other bits of the register out of
    // the comparison.
    EXPECT_EQ(world.QuestionableCondition() & ((1u << 9) | (1u << 10) | (1u << 11)), 1u << 9);
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, AssistanceDataQueryAnswersZeroAfterAReinitialisation)
{
    EXPECT_EQ(world.Ask("INIT:GNSS:LBS:ASS?"), "0");
    EXPECT_EQ(world.Device().CallCount(PluginCall::ReInitializeAssistanceData), 1u);
    EXPECT_EQ(world.Device().LastAssistanceDataValue(), 0u);
    // The parameter goes to the device, but the answer stays 0: it is not an echo of the value.
    // Without a parameter the device gets 0.
    EXPECT_EQ(world.Ask("INIT:GNSS:LBS:ASS? 7"), "0");
    EXPECT_EQ(world.Device().LastAssistanceDataValue(), 7u);
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, AssistanceDataSetFormAnswersNothing)
{
    // This header does its work in the set form too, only without a reply, unlike the FETCh
    // headers, which refuse theirs.
    EXPECT_EQ(world.AskRaw("INIT:GNSS:LBS:ASS 3"), "");
    EXPECT_EQ(world.Device().LastAssistanceDataValue(), 3u);
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, AssistanceDataRefusesWhatIsNoPlainNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"INIT:GNSS:LBS:ASS? MAX", "-224,"},
        {"INIT:GNSS:LBS:ASS? DEF", "-224,"},
        {"INIT:GNSS:LBS:ASS? 4294967297", "-222,"},
        {"INIT:GNSS:LBS:ASS? -1", "-222,"},
    };
    for (const auto& [message, error] : cases) {
        EXPECT_EQ(world.Ask(message), "") << message;
        const Strings errors = world.Errors();
        ASSERT_EQ(errors.size(), 1u) << message;
        EXPECT_EQ(errors[0].rfind(error, 0), 0u) << message << ": " << errors[0];
    }
    EXPECT_EQ(world.Device().CallCount(PluginCall::ReInitializeAssistanceData), 0u);
}

TEST_F(MeasurementCommandsTest, BinaryDataAnswersProtocolMessagesForTheListedSpellingsOnly)
{
    SetProtocol(21);
    EXPECT_EQ(world.Ask("FETC:GNSS:BIN:DATA? \"LPP\""), "NONE;");
    EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
    ASSERT_TRUE(WaitForCalls(PluginCall::StartSession, 1));
    // The accepted spellings all read from one sequence, whichever protocol they name: each takes
    // the next message. "Invalid Choice." takes none, so after the refused "rrlp" the next good
    // query still gets ProvideCapabilities. Case matters: "Rrlp" passes and "lpp" does not.
    const std::pair<const char*, const char*> cases[] = {
        {"\"LPP\"", "LPP: RequestCapabilities;"},
        {"\"rrlp\"", "Invalid Choice."},
        {"\"Rrlp\"", "LPP: ProvideCapabilities;"},
        {"\"lpp\"", "Invalid Choice."},
        {"\"RRC\"", "LPP: ProvideAssistanceData;"},
        {"\"LPPX\"", "Invalid Choice."},
        {"\"\"", "Invalid Choice."},
        {"\"Rrc\"", "LPP: RequestLocationInformation;"},
    };
    for (const auto& [choice, reply] : cases) {
        EXPECT_EQ(world.Ask(std::string("FETCh:GNSS:BINary:DATA? ") + choice), reply) << choice;
    }
    EXPECT_EQ(world.Ask("STOP:GNSS:MEAS:FIX"), "");
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, BinaryDataAnswersTheSmsTextOnce)
{
    // Before a session there is no text and the answer is "NONE;", the same as after the text has
    // been read once.
    EXPECT_EQ(world.Ask("FETC:GNSS:BIN:DATA? \"SMS\""), "NONE;");
    int16_t error = 0;
    ASSERT_TRUE(world.Database().SetTransportPlane(13, error));  // user plane: the SMS comes first
    EXPECT_EQ(world.Ask("INIT:GNSS:MEAS:FIX"), "");
    // A user-plane session starts through its own call, so waiting for StartSession would not do
    // here.
    ASSERT_TRUE(WaitForCalls(PluginCall::StartSessionUserPlane, 1));
    const std::string sms = world.Ask("FETC:GNSS:BIN:DATA? \"Sms\"");
    EXPECT_EQ(sms.rfind("SUPL INIT slp=", 0), 0u) << sms;
    EXPECT_EQ(sms.back(), ';');
    EXPECT_EQ(world.Ask("FETC:GNSS:BIN:DATA? \"SMS\""), "NONE;");
    EXPECT_EQ(world.Ask("FETC:GNSS:BIN:DATA? \"sms\""), "Invalid Choice.");
    EXPECT_EQ(world.Ask("STOP:GNSS:MEAS:FIX"), "");
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, BinaryDataSetFormIsRefusedWithoutReply)
{
    EXPECT_EQ(world.AskRaw("FETC:GNSS:BIN:DATA \"LPP\""), "");
    const Strings errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-103,", 0), 0u) << errors[0];
    // The refusal comes before the device is asked, so no message is lost to a command that can't
    // answer.
    EXPECT_EQ(world.Device().CallCount(PluginCall::GetMessages), 0u);
}

TEST_F(MeasurementCommandsTest, PushHandsThePartAfterTheFirstColon)
{
    EXPECT_EQ(world.Ask("PUSH:GNSS:BIN:DATA \"RRLP:12:34\""), "");
    EXPECT_EQ(world.Ask("PUSH:GNSS:BIN:DATA \"RRLP:\""), "");
    // Only the first colon divides, so "12:34" keeps its own. An empty rest is valid and is passed
    // on as an empty text.
    EXPECT_EQ(world.Device().PushedData(), (Strings{"12:34", ""}));
    EXPECT_EQ(world.Errors(), Strings{});
}

TEST_F(MeasurementCommandsTest, PushWithoutColonIsRefusedWithoutReply)
{
    EXPECT_EQ(world.AskRaw("PUSH:GNSS:BIN:DATA \"RRLP\""), "");
    const Strings errors = world.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("-224,", 0), 0u) << errors[0];
    EXPECT_EQ(world.Device().PushedData(), Strings{});
    // The next query gets its own answer, not a stale one.
    EXPECT_EQ(world.Ask("FETC:GNSS:MEAS:CNR?"), "0");
}

TEST_F(MeasurementCommandsTest, DataQueriesAnswerCarrierToNoiseAndTheLogDirectory)
{
    // The raw reply shows the single line end; Ask returns the same answer without it.
    EXPECT_EQ(world.AskRaw("FETC:GNSS:MEAS:CNR?"), "0\n");
    EXPECT_EQ(world.AskRaw("FETCh:GNSS:LOGDir?"), world.Device().GetLogDirectory() + "\n");
    EXPECT_EQ(world.Ask("FETC:GNSS:LOGD?"), corvel::DefaultLogDirectory());
    EXPECT_EQ(world.Errors(), Strings{});
}

// A text answer is a whole response unit: the next query of the message answers after ";".
TEST_F(MeasurementCommandsTest, TextAnswersAreSeparatedFromTheNextQuery)
{
    const std::string folder = world.Device().GetLogDirectory();
    const std::pair<std::string, std::string> cases[] = {
        {"FETC:GNSS:LOGD?;MEAS:CNR?", folder + ";0"},
        {"FETC:GNSS:BIN:DATA? \"LPP\";:FETC:GNSS:LOGD?", "NONE;;" + folder},
        {"FETC:GNSS:BIN:DATA? \"XYZ\";:FETC:GNSS:MEAS:CNR?", "Invalid Choice.;0"},
        {"FETC:GNSS:MEAS:CNR?;:FETC:GNSS:LOGD?", "0;" + folder},
    };
    for (const auto& [message, reply] : cases) {
        EXPECT_EQ(world.Ask(message), reply) << message;
    }
    EXPECT_EQ(world.Errors(), Strings{});
}

}  // namespace
}  // namespace TavironTest
