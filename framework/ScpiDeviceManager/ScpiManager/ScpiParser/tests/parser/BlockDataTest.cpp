// CScpiBlockData on its own: pieces, termination rules, binary values and
// scattered arrays; and ScanBlockDataHeader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParserFakes.h"
#include "QvVariant.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScanBlockDataHeader.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiBlockData.h"

namespace QvParserTest {
namespace {

using ::testing::ElementsAre;

// Error management that also answers the FORMat binary layout.
class FormatErrors : public IQVScpiErrorManagement, public IQVScpiSubsystemFormat {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == IQVScpiErrorManagement::InterfaceId) {
            return static_cast<IQVScpiErrorManagement*>(this);
        }
        if (id == IQVScpiSubsystemFormat::InterfaceId) {
            return static_cast<IQVScpiSubsystemFormat*>(this);
        }
        return nullptr;
    }
    void AddError(int16_t code, const char* pDetail) override { errors.emplace_back(code, pDetail); }
    void AddErrorNoNotify(int16_t code, const char* pDetail) override { AddError(code, pDetail); }
    void GetNextError(int16_t*, IQVScpiErrorManagement::Text&) override {}
    void ClearErrorQueue() override { errors.clear(); }
    uint64_t GetErrorCount() override { return errors.size(); }
    int32_t WriteErrorResponse(bool, bool) override { return 0; }
    void AddErrorEx(int16_t code, const char* pDetail, const QvUuid&, const char*) override { AddError(code, pDetail); }
    void GetNextErrorEx(int16_t*, IQVScpiErrorManagement::Text&, QvUuid&, IQVScpiErrorManagement::Text&) override {}
    void GetQueueSizes(uint64_t*, uint64_t*) override {}
    void SetQueueSizes(uint64_t, uint64_t) override {}
    bool IsLockWaitAllowed() override { return false; }
    void SetLockWaitAllowed(bool) override {}

    uint32_t GetByteOrder() override { return 1; }
    void SetByteOrder(uint32_t) override {}
    uint32_t GetDataFormat() override { return 1; }
    void SetDataFormat(uint32_t) override {}
    uint64_t GetDataLength() override { return 0; }
    bool SetDataLength(uint64_t) override { return true; }
    uint8_t GetBooleanOption() override { return 0; }
    void SetBooleanOption(uint8_t) override {}
    uint32_t GetRegisterFormat() override { return 1; }
    void SetRegisterFormat(uint32_t) override {}
    int32_t Reset() override { return 0; }
    void GetSettings(FormatSettings&) override {}
    bool SetSettings(const FormatSettings&) override { return true; }
    int32_t WriteRegisterValueBits(uint32_t, uint64_t) override { return 0; }
    void GetSettingsText(IQVScpiSubsystemFormat::Text&) override {}
    void GetLastError(int16_t*, IQVScpiSubsystemFormat::Text&) override {}
    int32_t WriteRegisterValue(uint32_t) override { return 0; }
    int32_t WriteValue(const CQvVariant&, uint64_t) override { return 0; }
    int32_t WriteValueAs(const CQvVariant&, uint64_t, uint32_t, uint64_t) override { return 0; }
    int32_t WriteSeparator() override { return 0; }
    int32_t GetBinaryElementFormat(int64_t* pSize, int64_t* pHeaderless, uint8_t* pBinary, uint8_t* pSwap,
                                   uint16_t* pVt) override
    {
        *pSize = valueSize;
        *pHeaderless = 0;
        *pBinary = binary ? 1 : 0;
        *pSwap = swap ? 1 : 0;
        *pVt = valueType;
        return 0;
    }
    void SetHeaderlessCount(uint64_t) override {}
    void ClearHeaderlessCount() override {}
    int32_t WriteBlockHeader(uint64_t, uint64_t) override { return 0; }
    void BeginBlock() override {}
    int32_t EndBlock() override { return 0; }
    int32_t WriteArray(uint8_t, const CQvVariant&, uint32_t) override { return 0; }
    int32_t WriteArrayAs(uint8_t, const CQvVariant&, uint32_t, uint32_t, uint64_t) override { return 0; }
    int32_t WriteArrays(uint8_t, uint64_t, const CQvVariant*, const uint32_t*) override { return 0; }
    int32_t WriteArraysAs(uint8_t, uint64_t, const CQvVariant*, const uint32_t*, uint32_t, uint64_t) override
    {
        return 0;
    }

    std::vector<std::pair<int16_t, std::string>> errors;
    uint32_t valueSize = 1;
    bool binary = true;
    bool swap = false;
    uint16_t valueType = VT_UI1;
};

class BlockDataTest : public ::testing::Test {
protected:
    // A definite block that starts at offset 0 of a message of those bytes.
    void Definite(const std::string& bytes, uint64_t length, bool readAhead)
    {
        input.SetMessage(bytes);
        block.SetBlockSource(0, length, readAhead ? length : 0, &input, &errors, false, false, false, false);
    }
    std::vector<std::string> Pieces()
    {
        std::vector<std::string> pieces;
        const char* data = nullptr;
        uint64_t count = 0;
        while ((last = block.GetNextData(&data, &count)) == 0) {
            pieces.emplace_back(data, count);
        }
        return pieces;
    }

    MessageBuffer input;
    FormatErrors errors;
    CScpiBlockData block;
    int32_t last = 0;
};

TEST_F(BlockDataTest, DefiniteBlockInOnePiece)
{
    Definite("hello", 5, true);
    EXPECT_THAT(Pieces(), ElementsAre("hello"));
    EXPECT_EQ(last, QvScpiBlockData_NoMoreData);
    EXPECT_FALSE(block.HasMoreData());
    EXPECT_EQ(block.GetNextData(nullptr, nullptr), -4);
}

TEST_F(BlockDataTest, EmptyBlockHasNoData)
{
    Definite("", 0, false);
    EXPECT_TRUE(Pieces().empty());
    EXPECT_EQ(last, QvScpiBlockData_NoMoreData);
}

TEST_F(BlockDataTest, PiecesDiscardThePieceBefore)
{
    input.bounded = true;
    input.capacity = 4;
    Definite("abcdefghij!", 10, false);
    EXPECT_THAT(Pieces(), ElementsAre("abcd", "efgh", "ij"));
    EXPECT_EQ(last, QvScpiBlockData_NoMoreData);
    EXPECT_EQ(input.Remaining(), "ij!") << "the last piece stays until the parser discards it";
    SScpiBlockDataState state;
    block.GetState(&state);
    EXPECT_TRUE(state.m_bDiscarded);
    EXPECT_EQ(state.m_uInputOffset, 2u);
}

TEST_F(BlockDataTest, IndefiniteBlockDropsTheFinalLineFeed)
{
    input.SetMessage("data\n");
    block.SetBlockSource(0, 5, 5, &input, &errors, true, false, true, false);
    EXPECT_THAT(Pieces(), ElementsAre("data"));
    EXPECT_EQ(last, QvScpiBlockData_NoMoreData);
    EXPECT_TRUE(errors.errors.empty());

    input.SetMessage("data!");
    block.SetBlockSource(0, 5, 5, &input, &errors, true, false, true, false);
    EXPECT_TRUE(Pieces().empty());
    EXPECT_EQ(last, QvScpiBlockData_TerminationBroken);
    ASSERT_EQ(errors.errors.size(), 1u);
    EXPECT_EQ(errors.errors[0].first, -161);
    EXPECT_EQ(errors.errors[0].second, "indefinite block data requires NL/EOI termination");
    const char* data = nullptr;
    uint64_t count = 0;
    EXPECT_EQ(block.GetNextData(&data, &count), QvScpiBlockData_ErrorState) << "the error state answers every request";
}

TEST_F(BlockDataTest, IndefiniteBlockKnownToTheParserChecksItsTerminator)
{
    input.SetMessage("xyz\n");
    block.SetBlockSource(0, 3, 3, &input, &errors, true, true, true, false);
    EXPECT_THAT(Pieces(), ElementsAre("xyz"));
    EXPECT_EQ(last, QvScpiBlockData_NoMoreData);
    EXPECT_TRUE(errors.errors.empty());
}

TEST_F(BlockDataTest, InputFailurePutsTheObjectInItsErrorState)
{
    Definite("abcdef", 6, false);
    input.scriptedResults = {QvScpiInput_Stopping};
    const char* data = nullptr;
    uint64_t count = 7;
    EXPECT_EQ(block.GetNextData(&data, &count), QvScpiInput_Stopping);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(block.HasMoreData());
    EXPECT_EQ(block.SkipRemainingData(), QvScpiBlockData_ErrorState);
}

TEST_F(BlockDataTest, SkipToLineEndLeavesTheLineFeed)
{
    // A capacity of 3 fills the buffer with the block: the skip never reads at the capacity.
    for (const uint64_t capacity : {4u, 3u}) {
        input.bounded = true;
        input.capacity = capacity;
        input.SetMessage("abc;rest of the unit\nNEXT");
        block.SetBlockSource(0, 3, 0, &input, &errors, false, false, false, true);
        EXPECT_EQ(block.SkipRemainingData(), 0) << capacity;
        SScpiBlockDataState state;
        block.GetState(&state);
        EXPECT_EQ(input.Remaining().substr(state.m_uInputOffset), "\nNEXT") << capacity;
    }
}

TEST_F(BlockDataTest, ValuesFollowTheBinaryLayout)
{
    errors.valueSize = 4;
    errors.valueType = VT_I4;
    errors.swap = true;
    input.bounded = true;
    input.capacity = 6;
    // Big-endian 1 and 258; the second value straddles two pieces.
    Definite(std::string("\0\0\0\x01\0\0\x01\x02", 8), 8, false);
    ASSERT_TRUE(block.PrepareBinaryValues());
    SScpiBlockDataState state;
    block.GetState(&state);
    EXPECT_EQ(state.m_uValueCount, 2u);
    CQvVariant value("replaced");
    EXPECT_TRUE(block.GetNextValue(value));
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 1);
    double d = 0;
    EXPECT_TRUE(block.GetNextDouble(&d));
    EXPECT_EQ(d, 258.0);
    EXPECT_FALSE(block.GetNextValue(value)) << "no more data";
}

TEST_F(BlockDataTest, BytesWhenTheFormatHasNoSizeAndNoneWhenNotBinary)
{
    errors.valueSize = 0;
    errors.valueType = VT_R8;
    Definite("\x05\x06", 2, true);
    ASSERT_TRUE(block.PrepareBinaryValues());
    int32_t i = 0;
    EXPECT_TRUE(block.GetNextInt32(&i));
    EXPECT_EQ(i, 5);
    errors.binary = false;
    EXPECT_FALSE(block.PrepareBinaryValues());
}

TEST_F(BlockDataTest, ScatteredArraysDeinterleaveTheValues)
{
    Definite(std::string("\0\x01\x02\x03\x04\x05", 6), 6, true);
    ASSERT_TRUE(block.PrepareBinaryValues());
    CQvVariant arrays[3] = {CQvVariant(1), CQvVariant("x"), CQvVariant()};
    ASSERT_TRUE(block.GetNextScatteredArrays(2, 3, arrays));
    const std::vector<std::vector<int>> expected = {{0, 3}, {1, 4}, {2, 5}};
    for (int a = 0; a < 3; ++a) {
        ASSERT_EQ(arrays[a].vt, VT_ARRAY | VT_UI1);
        const uint8_t* bytes = static_cast<const uint8_t*>(arrays[a].parray->pvData);
        EXPECT_EQ((std::vector<int>{bytes[0], bytes[1]}), expected[a]) << "array " << a;
    }
    EXPECT_FALSE(block.GetNextScatteredArrays(2, 1, arrays)) << "the block is used up";
    EXPECT_EQ(arrays[0].vt, VT_EMPTY) << "targets are cleared when data runs out";
}

TEST_F(BlockDataTest, ArraysOfSwappedValuesAcrossPieces)
{
    errors.valueSize = 2;
    errors.valueType = VT_UI2;
    errors.swap = true;
    input.bounded = true;
    input.capacity = 3;
    Definite(std::string("\x01\x02\x03\x04\x05\x06", 6), 6, false);
    ASSERT_TRUE(block.PrepareBinaryValues());
    CQvVariant values;
    ASSERT_TRUE(block.GetNextArray(3, values));
    const uint16_t* data = static_cast<const uint16_t*>(values.parray->pvData);
    EXPECT_EQ(data[0], 0x0102);
    EXPECT_EQ(data[1], 0x0304);
    EXPECT_EQ(data[2], 0x0506);
}

struct HeaderCase {
    const char* text;
    int32_t result;
    int64_t length;
};

TEST(ScanBlockDataHeader, FollowsItsTable)
{
    const HeaderCase cases[] = {
        {"", 0, 99},      {"#", 0, 99},       {"#312", 0, 99},
        {"#2a1", 2, 99},  {"#( 20)", 1, 20},  {"#(20)", 1, 20},
        {"#(20", 0, 99},  {"#( ", 0, 99},     {"#(x)", 2, 99},
        {"#()", 2, 99},   {"#(2 )", 2, 99},   {"#0", 1, -1},
        {"#0abc", 1, -1}, {"#15hello", 1, 5}, {"#15", 1, 5},
        {"abc", 2, 99},   {"#x", 2, 99},      {"#(99999999999999999999)", 2, 99},
    };
    for (const HeaderCase& c : cases) {
        int64_t length = 99;
        EXPECT_EQ(ScanBlockDataHeader(c.text, &length), c.result) << '"' << c.text << '"';
        EXPECT_EQ(length, c.length) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace QvParserTest
