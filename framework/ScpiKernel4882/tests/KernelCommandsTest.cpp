// The kernel's status, event, error, reset and preset commands on a session
// of the real device manager.
#include "KernelFixture.h"

#include <atomic>

namespace QvKernel4882Test {
namespace {

using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

TEST_F(KernelTest, CommandErrorSetsEsrBitAndErrorQueueBitAndIsQueuedWithItsHeader)
{
    Send("*CLS\n");
    Send("FOO\n");
    Send("*ESR?;*STB?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"32;4\n"}));
    Send("SYST:ERR?\n");
    Send("SYST:ERR?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"-113,\"Undefined header;FOO\"\n", "0,\"No error\"\n"}));
}

TEST_F(KernelTest, ErrorRepliesAreValidUtf8CutWithTheMark)
{
    const std::string longName(200, 'N');
    const std::string zeros(200, '0');
    struct {
        std::string message;
        std::string reply;
    } const cases[] = {
        // A parser error of a unit longer than the parser keeps.
        {"*ESE '" + longName + "'\n", "-158,\"String data not allowed;*ESE '" + longName.substr(0, 119) + "...\"\n"},
        // A handler's error carries the unit too.
        {"*ESE " + zeros + "300\n", "-222,\"Data out of range;*ESE " + zeros.substr(0, 120) + "...\"\n"},
        // Bytes that are not UTF-8.
        {"FOO\xFF\xFE\n", "-103,\"Invalid separator;FOO\\xFF\\xFE\"\n"},
        {"*ESE '\xC3'\n", "-158,\"String data not allowed;*ESE '\\xC3'\"\n"},
    };
    for (const auto& c : cases) {
        Send(c.message);
        EXPECT_EQ(NextErrorReply(), c.reply) << c.message;
        Send("*CLS\n");
    }
}

TEST_F(KernelTest, EnabledEventReachesStatusByteAndClsClearsIt)
{
    Send("*ESE 32;*SRE 32\n");
    Send("FOO\n");
    Send("*STB?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"100\n"}));
    Send("*CLS\n");
    Send("*STB?;*ESR?\n");
    Send("*ESE?;*SRE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"0;0\n", "32;32\n"}));
}

TEST_F(KernelTest, RegisterValuesOutOfRangeAndBadBitNumbersAreRefused)
{
    struct Case {
        const char* message;
        int16_t code;
    };
    const Case cases[] = {
        {"*ESE 256\n", -222},
        {"*ESE -1\n", -222},
        {"*SRE 256\n", -222},
        {"*PRE 65536\n", -222},
        {"STAT:OPER:BIT7:ENAB 1\n", -114},
        {"STAT:QUES:BIT8:ENAB 1\n", -114},
        {"STAT:OPER:ENAB 65536\n", -222},
    };
    for (const Case& c : cases) {
        Send(c.message);
        EXPECT_EQ(TakeErrorCodes(), (Codes{c.code})) << c.message;
    }
    Send("*ESE 255;*ESE?;*PRE 65535;*PRE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"255;65535\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelTest, ExpressionFormsNameTheBits)
{
    Send("*XESE (OPC,CME)\n");
    Send("*XESE?;*ESE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"(OPC,CME);33\n"}));
    Send("*XSRE (mav,4)\n");
    Send("*SRE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"20\n"}));
    Send("*XESE 0\n");
    Send("*XESE?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"()\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    Send("*XESE (OPC,FOO)\n");
    Send("SYST:ERR?\n");
    const Replies replies = TakeReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].rfind("-200,", 0), 0u) << replies[0];
    EXPECT_NE(replies[0].find("FOO"), std::string::npos) << replies[0];
}

TEST_F(KernelTest, ErrorCodeListingsAndCount)
{
    Send("FOO\n");
    Send("*ESE 256\n");
    Send("SYST:ERR:COUN?\n");
    Send("SYST:ERR:CODE:ALL?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"2\n", "-113,-222\n"}));
}

TEST_F(KernelTest, OnOffOfTheBitFormsActAsOneAndZero)
{
    Send("STAT:QUES:BIT9:ENAB ON\n");
    Send("STAT:QUES:ENAB?;:STAT:QUES:BIT9:ENAB?\n");
    Send("STAT:QUES:BIT9:ENAB OFF\n");
    Send("STAT:QUES:ENAB?\n");
    Send("STAT:OPER:BIT8:NTR 1\n");
    Send("STAT:OPER:NTR?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"512;1\n", "0\n", "256\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// Counts the Reset signals of the observer list.
class ResetObserver : public CBScpiMultichannelEventObserver {
public:
    uint32_t GetEventMask() override { return 0x00080000; }
    void Reset(uint32_t, uint32_t) override { ++resets; }
    std::atomic<int> resets{0};
};

TEST_F(KernelTest, RstSendsNothingAndSignalsResetOnce)
{
    ResetObserver observer;
    Admin().RegisterMultichannelEventObserver(&observer);
    Send("*RST\n");
    EXPECT_EQ(TakeReplies(), Replies{});
    EXPECT_EQ(observer.resets.load(), 1);
    Admin().UnregisterMultichannelEventObserver(&observer);
}

TEST_F(KernelTest, OperationCompleteSelfTestAndOptions)
{
    Send("*OPC;*ESR?\n");
    Send("*OPC?\n");
    Send("*TST?\n");
    Send("*GOPC?\n");
    Send("*OPT?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"1\n", "1\n", "0\n", "1\n", "0\n"})) << "*OPT? without options: 0";
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

// No options answer a single 0, registered ones their sorted names.
TEST_F(KernelTest, OptionsQueryAnswersTheOptionsOrZero)
{
    const QvUuid id = {7, 0, 0, {0}};
    struct Case {
        const char* options;  // null: the list removed
        const char* reply;
    };
    const Case cases[] = {
        {"Inst2,Inst1", "Inst1,Inst2\n"},
        {nullptr, "0\n"},
        {"B", "B\n"},
    };
    for (const Case& c : cases) {
        if (c.options != nullptr) {
            ASSERT_TRUE(Functionality().SetOptionList(id, c.options));
        } else {
            ASSERT_TRUE(Functionality().RemoveOptionList(id));
        }
        Send("*OPT?\n");
        EXPECT_EQ(TakeReplies(), (Replies{c.reply})) << (c.options != nullptr ? c.options : "none");
    }
    Functionality().RemoveOptionList(id);
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(KernelTest, ExecuteRstResetsTheSessionAsItsRstDoes)
{
    ResetObserver observer;
    Admin().RegisterMultichannelEventObserver(&observer);
    EXPECT_EQ(kernel->ExecuteRst(0), 0);
    EXPECT_EQ(observer.resets.load(), 1);
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    Admin().UnregisterMultichannelEventObserver(&observer);
}

// A kernel whose reset records a device-specific error.
class FailingResetKernel : public CQVScpiKernel4882 {
public:
    int32_t ResetCommand(CCommandExecutionData& data) override
    {
        CQVScpiKernel4882::ResetCommand(data);
        return data.SetScpiErrorText(-300, "reset refused");
    }
};

IQVInterfaceBase* CreateFailingResetKernel()
{
    return static_cast<IQVInterfaceBase*>(static_cast<CScpiKernel4882Shell*>(new FailingResetKernel()));
}

// Two sessions, each with its own manager.
class FailingResetKernelTest : public KernelTest {
protected:
    FailingResetKernelTest() : KernelTest(MultichannelOptions(), CreateFailingResetKernel)
    {
        second = &NewConnection("second");
        EXPECT_TRUE(ConnectChannel(*second));
    }
    static SOptions MultichannelOptions()
    {
        SOptions options;
        options.multichannel = true;
        return options;
    }
    Connection* second = nullptr;
};

TEST_F(FailingResetKernelTest, ExecuteRstQueuesItsErrorInThatSessionOnly)
{
    ASSERT_EQ(second->info.m_iRemotePath, 1u);
    EXPECT_EQ(kernel->ExecuteRst(1), CCommandExecutionData::ErrorRecorded);
    EXPECT_EQ(TakeErrorCodes(1), (Codes{-300}));
    EXPECT_EQ(TakeErrorCodes(0), Codes{});
    Send("*RST\n");
    EXPECT_EQ(TakeErrorCodes(0), (Codes{-300}));
    EXPECT_EQ(TakeErrorCodes(1), Codes{});
}

TEST_F(KernelTest, ExtendedResetAndPresetFormsFollowTheSwitch)
{
    Send("SYST:RES\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-113}));
    Send("SYST:PRES \"x\"\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-108}));
    Send("SYST:PRES\n");
    EXPECT_EQ(TakeErrorCodes(), Codes{});

    CQvVariant on;
    on.vt = VT_QVBOOL;
    on.bVal = 1;
    ASSERT_TRUE(SetKernelProperty(CQVScpiKernel4882::PropertyId_UseExtendedResetPresetCommands, on));
    ResetObserver observer;
    Admin().RegisterMultichannelEventObserver(&observer);
    Send("SYST:RES:ALL\n");
    Send("SYST:PRES \"x\"\n");
    EXPECT_EQ(observer.resets.load(), 1);
    EXPECT_EQ(TakeErrorCodes(), Codes{});
    Admin().UnregisterMultichannelEventObserver(&observer);
}

}  // namespace
}  // namespace QvKernel4882Test

namespace QvKernel4882Test {
namespace {

// *GMC? and SYSTem:HELP:SYNTax? take their parameter after the question mark.
TEST_F(KernelTest, QueriesWithAParameterReachTheirHandler)
{
    Send("*GMC? \"x\"\n");
    const std::vector<int16_t> codes = TakeErrorCodes();
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_NE(codes[0], -158);
    EXPECT_NE(codes[0], -103);
    Send("SYST:HELP:SYNT? \"*CLS\"\n");
    EXPECT_EQ(TakeErrorCodes(), std::vector<int16_t>{});
    EXPECT_EQ(TakeReplies().size(), 1u);
}

}  // namespace
}  // namespace QvKernel4882Test
