// The kernel's command tree as the flat table builds it, and the sink's
// answer to a command number beyond its handlers.
#include "KernelFixture.h"

#include <cstring>
#include <set>

#include "QvScpiCmdSet.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatTableCommand.h"
#include "ScpiKernel4882/QvScpiKernel4882Tree.h"

namespace QvKernel4882Test {
namespace {

TEST(Kernel4882Tree, HasItsRecordsKeywordTableAndGroupLayout)
{
    EXPECT_EQ(kScpiKernel4882TreeRecords, 274u);
    EXPECT_EQ(kScpiKernel4882TreeBytes, 10960u);
    const CMD_SET_RECORD* pTree = GetScpiKernel4882Tree();
    EXPECT_EQ(pTree[0].Hdr.Length, 31);
    EXPECT_STREQ(pTree[31].Hdr.Keyword, "DIAGnostic");
    EXPECT_STREQ(pTree[203].Par.InternalName, "D_1");
    EXPECT_STREQ(pTree[262].Par.InternalName, "D_45");
    EXPECT_STREQ(pTree[273].List.Text, "INFinite");
    const char* const* pKeywords = GetScpiKernel4882Keywords();
    const char* expected[] = {"NOT USED", "MINimum", "MAXimum", "DEFault", "UP",
                              "DOWN",     "KEEP",    "ON",      "OFF",     "INFinite"};
    for (size_t i = 0; i < kScpiKernel4882KeywordCount; ++i) {
        EXPECT_STREQ(pKeywords[i], expected[i]) << i;
    }
}

TEST(Kernel4882Tree, FlatTableFindsEveryCommandNumberOnce)
{
    SCmdSet set;
    set.m_uTreeSize = kScpiKernel4882TreeBytes;
    std::shared_ptr<uint8_t[]> copy(new uint8_t[kScpiKernel4882TreeBytes]);
    std::memcpy(copy.get(), GetScpiKernel4882Tree(), kScpiKernel4882TreeBytes);
    set.m_pTree = copy;
    set.sName = "ScpiKernel4882";
    set.m_uSetType = 2;
    set.m_bActive = true;
    set.m_bScpiParser = true;
    CFlatCommandTable table;
    ASSERT_TRUE(table.AddCmdSet(set));
    const FlatTable::CommandList* pList = table.GetCommandList("ScpiKernel4882");
    ASSERT_NE(pList, nullptr);
    std::multiset<int32_t> numbers;
    for (const auto& command : *pList) {
        if (command.GetNoDataId() >= 0) {
            numbers.insert(command.GetNoDataId());
        }
        if (command.GetDataId() >= 0 && command.GetDataId() != command.GetNoDataId()) {
            numbers.insert(command.GetDataId());
        }
    }
    for (int32_t n = 0; n < static_cast<int32_t>(Command4882_Count); ++n) {
        EXPECT_EQ(numbers.count(n), 1u) << "command " << n;
    }
    EXPECT_EQ(numbers.size(), size_t{Command4882_Count});
}

TEST_F(KernelTest, CommandNumberBeyondTheHandlersIsMinus100)
{
    auto pManager = Functionality().GetManager(0);
    ASSERT_TRUE(pManager);
    // One message through the manager first: its input thread clears the
    // error queue when it starts, and must have started before the error is added.
    Send("*CLS\n");
    const uint32_t suffixes[QvScpiSuffixCount] = {};
    const int32_t result = kernel->Execute(nullptr, 0, 0, Command4882_Count, 0, suffixes, 0, nullptr, "X",
                                           static_cast<IQVScpiOutputBuffer*>(&pManager->GetOutputPart()));
    EXPECT_EQ(result, CCommandExecutionData::ErrorRecorded);
    EXPECT_EQ(TakeErrorCodes(), (std::vector<int16_t>{-100}));
}

}  // namespace
}  // namespace QvKernel4882Test
