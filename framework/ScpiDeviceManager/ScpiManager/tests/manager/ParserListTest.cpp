// The parser list built alone on a fake manager: what a registration tells
// the parser and which parsers the chain gets, and loses again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeParserListContext.h"
#include "NotCountedObject.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvParserList.h"

namespace QvManagerTest {

namespace {

// Keeps the instrument number it is told; parses nothing.
class NumberedParser : public IQVScpiParser {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t) override { return nullptr; }

    int32_t RunParser(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }
    QvUtilityLib::CQvStringEx<64> GetCommandHeader() override { return {}; }
    uint64_t GetInputOffset(IQVScpiInputBuffer**, uint64_t*) override { return 0; }
    uint64_t SetInputOffset(uint64_t) override { return 0; }
    void SetDefaultHeader(const char*, const char*) override {}
    void ExecuteHeader(const char*) override {}
    uint32_t GetInstrumentNumber() override { return number; }
    // Keeps the last number told, which is how the test sees what a registration passes on.
    void SetInstrumentNumber(uint32_t instrument) override { number = instrument; }
    uint32_t GetCommandId(const char*, const char*) override { return 0; }
    std::vector<std::string> GetCmdSetNames() override { return {}; }
    uint32_t GetCmdSetKind(const char*) override { return 0; }

    // Starts at 0, unlike the 7 used by the test, so a 7 found here must have come from the list.
    uint32_t number = 0;
};

}  // namespace

// Both kinds of parser are told the remote path, 7, when they are added, but only the permanent
// one enters the chain. The measurement parser is registered all the same, which the final count
// of 1 shows.
TEST(ParserList, APermanentParserJoinsTheChainAtOnceAMeasurementParserNot)
{
    FakeParserListContext context;
    context.remotePath = 7;
    CParserList list;
    // The list reaches the chain and the remote path through this context, so it is connected
    // before the first parser is added.
    context.Connect(list);
    NumberedParser permanent;
    NumberedParser measurement;
    ASSERT_TRUE(list.AddParser("PERM", ParserType_Permanent, &permanent));
    ASSERT_TRUE(list.AddParser("MEAS", ParserType_Measurement, &measurement));
    EXPECT_EQ(permanent.number, 7u);
    EXPECT_EQ(measurement.number, 7u);
    // Stops the test if the chain is empty, as the next line reads its first entry.
    ASSERT_EQ(context.chain.size(), 1u);
    EXPECT_EQ(context.chain[0]->GetName(), "PERM");

    // One removal has to undo both effects of adding: the place in the chain and the entry found
    // by name.
    ASSERT_TRUE(list.RemoveParser("PERM"));
    EXPECT_TRUE(context.chain.empty());
    EXPECT_FALSE(list.FindParser("PERM"));
    EXPECT_EQ(list.GetParserCount(), 1u);
}

}  // namespace QvManagerTest
