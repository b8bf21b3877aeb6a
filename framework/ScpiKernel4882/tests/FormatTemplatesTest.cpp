// The FORMat templates bound to a test tree (FORMat[:DATA], FORMat:BORDer,
// FORMat:SREGister and a boolean option FORMat:BOPTion), registered at the
// real device manager beside the kernel and driven over a FakeChannel.
#include <cstring>

#include "CmdSetRecords.h"
#include "Common/Remote/QvCommandExecutionData.h"
#include "KernelFixture.h"
#include "QvCommandTreeRecord.h"

namespace QvKernel4882Test {
namespace {

using namespace CmdTree;
using Replies = std::vector<std::string>;
using Codes = std::vector<int16_t>;

enum EFormatCommand : int32_t { kData = 1, kByteOrder = 2, kRegister = 3, kBoolean = 4 };

// Character data: index = the keyword rows' numbers. LITTle and DECimal
// reach the templates without being one of their keywords.
const char* const kKeywords[] = {"NOT USED", "ASCii",  "INTeger", "UINTeger", "REAL",    "HEXadecimal",
                                 "OCTal",    "BINary", "PACKed",  "NORMal",   "SWAPped", "LITTle",
                                 "DECimal",  "ON",     "OFF",     nullptr};

using QvTest::Entry;

// A header whose query and setting run the same command number.
CMD_SET_RECORD H(const char* keyword, int32_t number, int32_t sub, int32_t length, int32_t dataType, uint32_t follow)
{
    return QvTest::Hdr(keyword, number, number, sub, length, dataType, follow);
}

CMD_SET_RECORD P(const char* name, uint32_t type, int32_t keywords, int32_t next, uint32_t flags)
{
    return QvTest::Par(name, type, 0, keywords, next, flags);
}

std::vector<CMD_SET_RECORD> FormatTree()
{
    constexpr uint32_t kForms = QMARK | HDR | UNIT | MESS | HDR_SET;
    constexpr uint32_t kArg = ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP;
    return {
        H("FORMat", -1, 2, 1, 10, COMP | QMARK | HDR | UNIT | MESS),  // 0
        H("undef", 0, 0, 0, 0, 0),                                    // 1
        H("[DATA]", kData, 0, 4, 10, kForms),                         // 2
        H("BORDer", kByteOrder, 0, 0, 12, kForms),                    // 3
        H("SREGister", kRegister, 0, 0, 13, kForms),                  // 4
        H("BOPTion", kBoolean, 0, 0, 30, kForms),                     // 5
        H("undef", 0, 0, 0, 0, 0),
        H("undef", 0, 0, 0, 0, 0),
        H("undef", 0, 0, 0, 0, 0),
        H("undef", 0, 0, 0, 0, 0),                        // 6..9
        P("D_1", MNEM, 14, 11, kArg),                     // 10 type
        P("D_1_1", ARG_SINT, 0, 0, kArg | ARG_FLAG_OPT),  // 11 length
        P("D_2", MNEM, 22, 0, kArg),                      // 12
        P("D_3", MNEM, 25, 0, kArg),                      // 13
        Entry("ASCii", 1, 8),
        Entry("INTeger", 2, 0),
        Entry("UINTeger", 3, 0),
        Entry("REAL", 4, 0),
        Entry("HEXadecimal", 5, 0),
        Entry("OCTal", 6, 0),
        Entry("BINary", 7, 0),
        Entry("PACKed", 8, 0),  // 14..21
        Entry("NORMal", 9, 3),
        Entry("SWAPped", 10, 0),
        Entry("LITTle", 11, 0),  // 22..24
        Entry("ASCii", 1, 5),
        Entry("BINary", 7, 0),
        Entry("HEXadecimal", 5, 0),
        Entry("OCTal", 6, 0),
        Entry("DECimal", 12, 0),                                  // 25..29
        P("D_4", ARG_SFLOAT | MNEM, 31, 0, kArg | ARG_FLAG_OPT),  // 30
        Entry("ON", 13, 2),
        Entry("OFF", 14, 0),  // 31..32
    };
}

// Binds the tree's four commands to the FORMat templates.
class FormatSink : public IQVScpiExecutionSink, public CScpiCommandTemplates {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == InterfaceId ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    int32_t Execute(IQVScpiParser* pContext, uint32_t remotePath, uint32_t subInstrument, uint32_t command,
                    uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t parameterCount,
                    const SScpiParameter* pParameters, const char* pUnitText, IQVScpiOutputBuffer* pReply) override
    {
        CCommandExecutionData data(pContext, remotePath, subInstrument, command, bQuery != 0, suffixes, parameterCount,
                                   pParameters, pUnitText, pReply);
        data.SetKeywordTable(kKeywords);
        int32_t result = CCommandExecutionData::NotMine;
        switch (command) {
        case kData: result = FormatData(data); break;
        case kByteOrder: result = FormatByteOrder(data); break;
        case kRegister: result = FormatRegister(data); break;
        case kBoolean: result = FormatBooleanOption(data); break;
        default: break;
        }
        return data.CompleteExecution(result);
    }
};

class FormatTemplatesTest : public KernelTest {
protected:
    FormatTemplatesTest()
    {
        tree = FormatTree();
        EXPECT_TRUE(Admin().RegisterCmdSet(&sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "FormatTest", 0,
                                           true, true, false, ""));
    }
    ~FormatTemplatesTest() override { Admin().UnregisterCmdSet("FormatTest"); }

    FormatSink sink;
    std::vector<CMD_SET_RECORD> tree;
};

TEST_F(FormatTemplatesTest, DataFormatAndLengthAreSetAndAnswered)
{
    Send("FORM?\n");
    Send("FORM REAL,32;:FORM?\n");
    Send("FORM:DATA HEX;:FORM?\n");
    Send("FORM INT,64;:FORM?\n");
    Send("FORM INT;:FORM?\n");
    Send("FORM pack;:FORM?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"ASC,0\n", "REAL,32\n", "HEX,0\n", "INT,64\n", "INT,64\n", "PACK,0\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(FormatTemplatesTest, RefusedLengthLeavesFormatAndLengthAsTheyWere)
{
    struct Case {
        const char* message;
        int16_t code;
    };
    const Case cases[] = {
        {"FORM INT,24\n", -222},  // INTeger takes 8, 16, 32 or 64 bits
        {"FORM REAL,16\n", -222},
        {"FORM ASC,-1\n", -222},  // a negative length
    };
    for (const Case& c : cases) {
        Send(c.message);
        EXPECT_EQ(TakeErrorCodes(), (Codes{c.code})) << c.message;
        Send("FORM?\n");
        EXPECT_EQ(TakeReplies(), (Replies{"ASC,0\n"})) << c.message;
    }
    Send("FORM REAL,64\n");
    Send("FORM INT,12\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-222}));
    Send("FORM?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"REAL,64\n"}));
}

TEST_F(FormatTemplatesTest, ByteOrderRegisterFormatAndBooleanOption)
{
    Send("FORM:BORD?\n");
    Send("FORM:BORD SWAP;:FORM:BORD?\n");
    Send("FORM:BORD NORMAL;:FORM:BORD?\n");
    Send("FORM:SREG?\n");
    Send("FORM:SREG HEX;:FORM:SREG?;:FORM:SREG BIN;:FORM:SREG?;:FORM:SREG OCT;:FORM:SREG?\n");
    Send("FORM:BOPT?;:FORM:BOPT ON;:FORM:BOPT?;:FORM:BOPT 0;:FORM:BOPT?;:FORM:BOPT;:FORM:BOPT?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"NORM\n", "SWAP\n", "NORM\n", "ASC\n", "HEX;BIN;OCT\n", "0;1;0;1\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

TEST_F(FormatTemplatesTest, KeywordsTheTemplatesDoNotKnowAreRefused)
{
    Send("FORM:BORD LITT\n");
    Send("FORM:SREG DEC\n");
    EXPECT_EQ(TakeErrorCodes(), (Codes{-141, -141}));
    Send("FORM:BORD?;:FORM:SREG?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"NORM;ASC\n"}));
}

TEST_F(FormatTemplatesTest, RstRestoresTheDefaults)
{
    Send("FORM REAL,32;:FORM:BORD SWAP;:FORM:SREG HEX\n");
    Send("*RST\n");
    Send("FORM?;:FORM:BORD?;:FORM:SREG?\n");
    EXPECT_EQ(TakeReplies(), (Replies{"ASC,0;NORM;ASC\n"}));
    EXPECT_EQ(TakeErrorCodes(), Codes{});
}

}  // namespace
}  // namespace QvKernel4882Test
