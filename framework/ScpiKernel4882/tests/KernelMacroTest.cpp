// The IEEE 488.2 macro commands of the kernel on a session of the real device
// manager, with a small test tree (FREQuency, POWer) whose sink records what runs.
#include "KernelFixture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "CmdSetRecords.h"
#include "Common/Remote/QvCommandExecutionData.h"
#include "NotCountedObject.h"
#include "NullTraceSink.h"
#include "QvScpiDeviceManagerInterfaces.h"

namespace QvKernel4882Test {
namespace {

using namespace QvOrvane::CmdTree;
using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

// The 4 is the index of the parameter record in TestTree, shared by both headers; moving that
// record means changing this number.
CMD_SET_RECORD Header(const char* keyword, int32_t command, int32_t length)
{
    return QvTest::Hdr(keyword, -1, command, 0, length, 4, HDR | HDR_SET);
}

// 0..1 the root group FREQuency, POWer; 2..3 padding; 4 their numeric parameter.
std::vector<CMD_SET_RECORD> TestTree()
{
    std::vector<CMD_SET_RECORD> t;
    // The command numbers 0 and 1 given here are the ones RecordingSink::Execute receives.
    t.push_back(Header("FREQuency", 0, 2));
    t.push_back(Header("POWer", 1, 0));
    t.push_back(QvTest::Undef());
    t.push_back(QvTest::Undef());
    t.push_back(QvTest::Par("p", ARG_SFLOAT, 0, 0));
    return t;
}

// Records "FREQ <value>" / "POW <value>" for every command it executes.
class RecordingSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override { return id == InterfaceId ? this : nullptr; }
    // Reads the first parameter as a number and records the run only if that succeeded. The result
    // goes to CompleteExecution either way, so a parameter that cannot be read is still reported
    // to the caller.
    int32_t Execute(IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument, uint32_t command,
                    uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t parameterCount,
                    const SScpiParameter* pParameters, const char* pUnitText, IQVScpiOutputBuffer* pReply) override
    {
        CCommandExecutionData data(pContext, remotePath, subInstrument, command, bQuery != 0, suffixes, parameterCount,
                                   pParameters, pUnitText, pReply);
        double value = 0;
        int32_t result = data.GetDoubleParameter(&value, 0);
        if (result == CCommandExecutionData::Done) {
            std::ostringstream text;
            // The stream writes 10 as "10" without decimals, which is the form the tests compare
            // with.
            text << (command == 0 ? "FREQ " : "POW ") << value;
            // Guards the list against Take, which the test thread calls.
            std::lock_guard<std::mutex> guard(m_lock);
            m_runs.push_back(text.str());
        }
        return data.CompleteExecution(result);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Hands over the list and leaves it empty, so each call gives only the runs since the last
        // one.
        return std::exchange(m_runs, {});
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_runs;
};

// Wants the parser notifications only.
class ParserTraceSink : public QvTest::NullTraceSink {
public:
    void TraceParser(uint32_t, SQvTraceParser* pRecord) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Building a std::string from a null pointer is undefined, so a missing name is stored as
        // empty text.
        names.push_back(pRecord->m_pParserName != nullptr ? pRecord->m_pParserName : "");
    }
    void GetScpiTraceConfiguration(uint8_t (&configuration)[QvTraceCategoryCount]) override
    {
        // Clears all categories first, so that only the two set below are requested.
        std::memset(configuration, 0, sizeof configuration);
        configuration[0] = 1;
        configuration[9] = 1;
    }
    std::vector<std::string> Names()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return names;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> names;
};

class KernelMacroTest : public KernelTest {
protected:
    KernelMacroTest()
    {
        // The size is given in bytes, not records. The tree and the sink are members, so they
        // exist before this call and stay in place until the set is unregistered.
        EXPECT_TRUE(Admin().RegisterCmdSet(&sink, m_tree.size() * sizeof(CMD_SET_RECORD), m_tree.data(), "TestTree", 0,
                                           true, true, false, nullptr));
    }
    // Unregisters before the tree and the sink are destroyed, while the kernel is still running.
    ~KernelMacroTest() override { Admin().UnregisterCmdSet("TestTree"); }

    // A *DMC with a string body of n bytes (or a definite block of n bytes).
    static std::string DefineCommand(const std::string& label, size_t n, bool bBlock)
    {
        const std::string body(n, 'x');
        if (!bBlock) {
            return "*DMC \"" + label + "\",\"" + body + "\"\n";
        }
        // For n = 1048576 there are seven digits, so the block starts with #71048576.
        const std::string digits = std::to_string(n);
        return "*DMC \"" + label + "\",#" + std::to_string(digits.size()) + digits + body + "\n";
    }

    std::vector<CMD_SET_RECORD> m_tree = TestTree();
    RecordingSink sink;
};

TEST_F(KernelMacroTest, MacroCallRunsTheDefinitionWithItsParameters)
{
    // Defining a macro does not make it callable; *EMC 1 enables the macros.
    Send("*DMC \"sweep\",\"FREQ $1;POW $2\"\n");
    Send("*EMC 1\n");
    // Called in lower case while the catalogue shows SWEEP: labels are kept in upper case and
    // matched regardless of case. 10 takes the place of $1 and 20 that of $2.
    Send("sweep 10,20\n");
    EXPECT_EQ(sink.Take(), (Replies{"FREQ 10", "POW 20"}));
    Send("*LMC?;*EMC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"\"SWEEP\";1\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelMacroTest, CatalogOfAnEmptyStoreIsAnEmptyQuotedString)
{
    Send("*LMC?\n");
    // Defined in the order b, a but listed as A, B, so the catalogue is sorted by label.
    Send("*DMC \"b\",\"FREQ 1\";*DMC \"a\",\"FREQ 2\";*LMC?\n");
    // *RMC removes one macro by its label; *PMC in the next message removes the rest.
    Send("*RMC \"b\";*LMC?\n");
    Send("*PMC;*LMC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"\"\"\n", "\"A\",\"B\"\n", "\"A\"\n", "\"\"\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelMacroTest, LabelFollowedByAQuestionMarkIsACallWithoutParameters)
{
    Send("*DMC \"sweep\",\"FREQ 1;POW 2\";*EMC 1\n");
    Send("SWEEP?\n");
    // The expansion runs; the "?" left behind it is a header of its own.
    EXPECT_EQ(sink.Take(), (Replies{"FREQ 1", "POW 2"}));
    EXPECT_EQ(TakeErrorCodes().size(), 1u);
}

TEST_F(KernelMacroTest, DisabledMacrosAreUndefinedHeaders)
{
    Send("*DMC \"sweep\",\"FREQ 1\";*EMC 1\n");
    // The definition remains, but while macros are off its label is just an unknown header.
    Send("*EMC 0\n");
    Send("sweep\n");
    EXPECT_EQ(sink.Take(), Replies{});
    EXPECT_EQ(TakeErrorCodes(), (Codes{-113}));
}

TEST_F(KernelMacroTest, ResetDisablesMacrosAndKeepsTheirDefinitions)
{
    Send("*DMC \"sweep\",\"FREQ 1\";*EMC 1\n");
    // *RST turns macro use off, yet the label is still in the catalogue.
    Send("*RST;*EMC?;*LMC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0;\"SWEEP\"\n"}));
    Send("sweep\n");
    EXPECT_EQ(sink.Take(), Replies{});
    EXPECT_EQ(TakeErrorCodes(), (Codes{-113}));
}

TEST_F(KernelMacroTest, MacroContentsOfAnUndefinedLabelIsAnIllegalLabel)
{
    Send("*GMC? \"nope\"\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-273}));
    Send("*DMC \"m\",\"FREQ 1\"\n");
    // *GMC? and *DMC? give the same answer, a block with one length digit and the six bytes of
    // "FREQ 1". The label is found in either case.
    Send("*GMC? \"M\";*DMC? \"m\"\n");
    EXPECT_EQ(TakeReplies(), (Replies{"#16FREQ 1;#16FREQ 1\n"}));
    Send("*DMC \"m\",\"\";*LMC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"\"\"\n"})) << "an empty body removes the macro";
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// A block body reaches the size check whole; a string body travels in the
// message's unit, which the read limit ends: a *DMC longer than the limit is
// cut there (its string is unterminated) and the rest of it skipped.
TEST_F(KernelMacroTest, BodiesUpToTheMaximumSizeAreDefinedLargerOnesRefused)
{
    // TooLarge is the kernel's own size check; BeyondReadLimit is a message cut off before that
    // check can see the whole body.
    enum class EOutcome { Defined, TooLarge, BeyondReadLimit };
    struct Case {
        size_t size;
        bool block;
        EOutcome outcome;
    };
    // "*DMC \"big\",\"", the body and "\"" fill the limit; the line feed
    // takes the byte kept for the terminator.
    const size_t longestString = 1048576 - 13;
    const Case cases[] = {
        {1048577, true, EOutcome::TooLarge},         {1048576, true, EOutcome::Defined},
        {longestString, false, EOutcome::Defined},   {longestString + 2, false, EOutcome::BeyondReadLimit},
        {1048576, false, EOutcome::BeyondReadLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.block ? " block" : " string"));
        // Empties the store, so the catalogue check below cannot see the macro of an earlier case.
        Send("*PMC\n");
        Send(DefineCommand("big", c.size, c.block));
        if (c.outcome == EOutcome::TooLarge) {
            // Finding the text at position 0 makes this a prefix check, as the quoted command that
            // follows is not compared.
            EXPECT_EQ(NextErrorReply().rfind("-180,\"Macro error;macro size exceeds limit 1048576 bytes,*DMC ", 0), 0u);
        } else if (c.outcome == EOutcome::BeyondReadLimit) {
            // A single oversized message leaves two errors, in this order.
            EXPECT_EQ(TakeErrorCodes(), (Codes{-102, -223}));
        }
        if (c.outcome != EOutcome::Defined) {
            // A refused definition must leave nothing behind, not even a shortened body.
            Send("*LMC?\n");
            EXPECT_EQ(TakeReplies(), (Replies{"\"\"\n"}));
            continue;
        }
        EXPECT_EQ(TakeErrorCodes(), Codes{});
        Send("*GMC? \"big\"\n");
        const Replies replies = TakeReplies();
        ASSERT_EQ(replies.size(), 1u);
        const std::string digits = std::to_string(c.size);
        // Compares the entire body, so a cut or altered byte anywhere fails.
        EXPECT_EQ(replies[0], "#" + std::to_string(digits.size()) + digits + std::string(c.size, 'x') + "\n");
    }
}

TEST_F(KernelMacroTest, The1025thMacroIsRefused)
{
    // Fills the store with 8 messages of 128 definitions each, m0 to m1023.
    for (int first = 0; first < 1024; first += 128) {
        std::string message;
        for (int i = first; i < first + 128; ++i) {
            message += "*DMC \"m" + std::to_string(i) + "\",\"FREQ 1\";";
        }
        // Turns the last semicolon into the line feed that ends the message.
        message.back() = '\n';
        Send(message);
    }
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    // A full store refuses even the redefinition of a label it already holds, although the count
    // would not grow.
    Send("*DMC \"m0\",\"FREQ 2\"\n");
    EXPECT_EQ(
        NextErrorReply().rfind("-180,\"Macro error;too many macros, the maximum macro count is limited to 1024,", 0),
        0u)
        << "also when the label exists";
    // Removing one macro frees one place, which the new definition takes within the same message.
    Send("*RMC \"m5\";*DMC \"new\",\"FREQ 3\";*GMC? \"new\"\n");
    EXPECT_EQ(TakeReplies(), (Replies{"#16FREQ 3\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelMacroTest, MacroCallingItselfEndsWithAMacroError)
{
    // Each expansion runs FREQ 1 and then calls the macro again, so the number of runs equals the
    // number of expansions and shows where the nesting limit lies.
    Send("*DMC \"loop\",\"FREQ 1;loop\";*EMC 1\n");
    Send("loop\n");
    EXPECT_EQ(sink.Take().size(), 10001u) << "10,001 expansions, each running FREQ once";
    // One error for the whole chain, not one for each level.
    EXPECT_EQ(TakeErrorCodes(), (Codes{-180}));
    // The error does not switch macros off.
    Send("*EMC?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n"}));
}

TEST_F(KernelMacroTest, MacroParserTellsTheParserTraceItRuns)
{
    ParserTraceSink trace;
    auto& configuration = static_cast<IQVScpiTraceConfiguration&>(*dm);
    ASSERT_TRUE(configuration.RegisterTraceSink(&trace, 0));
    Send("*DMC \"m\",\"FREQ 1\";*EMC 1\n");
    Send("m\n");
    // The sink is a local object, so it has to be unregistered before the test returns.
    configuration.UnregisterTraceSink(&trace);
    const std::vector<std::string> names = trace.Names();
    // Looks for the name anywhere in the list, since other parsers may report too.
    EXPECT_NE(std::find(names.begin(), names.end(), "MACRO_PARSER"), names.end());
    EXPECT_EQ(sink.Take(), (Replies{"FREQ 1"}));
}

TEST_F(KernelMacroTest, NextConnectionFindsNoMacrosButTheInputTraceStays)
{
    const std::string file = (std::filesystem::path(::testing::TempDir()) / "kernel_macro_input.trace").string();
    // Removes a file left by an earlier run, so what is read below comes from this one.
    std::filesystem::remove(file);
    auto pTrace = Functionality().GetTraceManagement(0);
    ASSERT_NE(pTrace, nullptr);
    // The trace is set for the remote path, before the connection changes.
    ASSERT_TRUE(pTrace->SetInputTrace(true, file));
    Send("*DMC \"sweep\",\"FREQ 1\";*EMC 1\n");
    CloseChannel(*connection);
    connection = &NewConnection("second");
    // The second channel starts its own counts at zero.
    m_processed = 0;
    m_repliesSeen = 0;
    ASSERT_TRUE(ConnectChannel(*connection));
    Send("*LMC?;*EMC?\n");
    // Both the definitions and the enabled state ended with the first connection.
    EXPECT_EQ(TakeReplies(), (Replies{"\"\";0\n"}));
    Send("sweep\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-113}));
    std::ifstream in(file, std::ios::binary);
    const std::string traced((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This text was sent by the second connection only, so finding it proves that the trace went
    // on after the first one closed.
    EXPECT_NE(traced.find("*LMC?;*EMC?"), std::string::npos) << traced;
    // The trace is stopped and the stream closed before the removal, because some platforms refuse
    // to delete an open file.
    pTrace->SetInputTrace(false, "");
    in.close();
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace QvKernel4882Test
