// The per-instrument cells of an extended register, their summaries and waits.
#include <gtest/gtest.h>

#include <thread>

#include "QvEvent.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusRegister.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusRegisterExtended.h"

using namespace QvOrvane;

namespace {

using X = CScpiStatusRegisterExtended;

// Wires one extended register to three plain ones: enabled cell events raise row bits in base and
// column bits in instance, and in mode 2 the bits named by the bit map in mapped. The extended
// register is declared last, so it is destroyed before the registers and the event whose addresses
// it was given.
struct ExtendedWorld {
    ExtendedWorld()
    {
        instance.SetParent(&base, 0x2000);
        extended.SetTargets(&base, &instance, &mapped, nullptr);
        extended.SetDeviceClearEvent(&deviceClear);
        extended.Preset();
    }
    CScpiStatusRegister base{false};
    CScpiStatusRegister instance{false};
    CScpiStatusRegister mapped{false};
    CQvEvent deviceClear{true, false};
    X extended;
};

// Aspect 0 of the matrix is indexed by row and answers column bits, aspect 1 by column and answers
// row bits. Cell (2, 5) is therefore 1 << 5 = 0x0020 seen from row 2 and 1 << 2 = 0x0004 seen from
// column 5.
TEST(StatusRegisterExtended, AnActiveCellDrivesItsRowAndColumnAndReadingTheEventDropsThem)
{
    ExtendedWorld w;
    ASSERT_TRUE(w.extended.SetCellCondition(2, 5, true));
    bool event = false;
    uint32_t value = 0;
    ASSERT_TRUE(w.extended.GetDetailValue(1, X::Detail_Event, 5, &value));
    EXPECT_EQ(value, 0x0004u) << "column 5: row 2 has its event (and reading cleared it)";
    // The read took the event while the condition stayed true, so the cell must fall and rise
    // again to latch a new one.
    ASSERT_TRUE(w.extended.SetCellCondition(2, 5, false));
    ASSERT_TRUE(w.extended.SetCellCondition(2, 5, true));
    ASSERT_TRUE(w.extended.SetDetailBit(0, X::Detail_Enable, 2, 5, true));
    EXPECT_EQ(w.base.GetCondition(), 0x0004) << "the row bit; the instance register enables nothing";
    EXPECT_EQ(w.instance.GetCondition(), 0x0020);
    // Reading by row takes the same cell event that column 5 shows, so the instance's bit 5 falls
    // along with the base's bit 2.
    ASSERT_TRUE(w.extended.GetDetailValue(0, X::Detail_Event, 2, &value));
    EXPECT_EQ(value, 0x0020u);
    EXPECT_EQ(w.base.GetCondition() & 0x0004, 0);
    EXPECT_EQ(w.instance.GetCondition(), 0);
    ASSERT_TRUE(w.extended.GetDetailBit(0, X::Detail_Event, 2, 5, &event));
    EXPECT_FALSE(event);
}

TEST(StatusRegisterExtended, TransitionsDecideEvents)
{
    ExtendedWorld w;
    bool event = true;
    ASSERT_TRUE(w.extended.SetCellCondition(1, 1, false));  // no change, no event
    ASSERT_TRUE(w.extended.GetDetailBit(0, X::Detail_Event, 1, 1, &event));
    EXPECT_FALSE(event);
    // Preset left only the rising edge armed; with it switched off, the pulse's rise and fall both
    // pass without an event until the negative filter is set.
    ASSERT_TRUE(w.extended.SetDetailBit(0, X::Detail_PositiveTransition, 1, 1, false));
    ASSERT_TRUE(w.extended.PulseCellCondition(1, 1));
    ASSERT_TRUE(w.extended.GetDetailBit(0, X::Detail_Event, 1, 1, &event));
    EXPECT_FALSE(event) << "neither transition armed";
    ASSERT_TRUE(w.extended.SetDetailBit(0, X::Detail_NegativeTransition, 1, 1, true));
    ASSERT_TRUE(w.extended.PulseCellCondition(1, 1));
    ASSERT_TRUE(w.extended.GetDetailBit(0, X::Detail_Event, 1, 1, &event));
    EXPECT_TRUE(event);
}

TEST(StatusRegisterExtended, InvalidArgumentsAnswerFalseAndChangeNothing)
{
    ExtendedWorld w;
    uint32_t value = 0;
    // Matrix calls accept aspects 0 and 1, while register calls also take 2 and are therefore
    // probed with 3. Rows, columns and bits end at 15.
    EXPECT_FALSE(w.extended.GetDetailValue(2, X::Detail_Condition, 0, &value)) << "no matrix aspect 2";
    EXPECT_FALSE(w.extended.SetDetailValue(0, X::Detail_Condition, 0, 1, 1)) << "CONDition is not written";
    EXPECT_FALSE(w.extended.SetDetailValue(0, X::Detail_Event, 0, 1, 1));
    EXPECT_FALSE(w.extended.GetDetailValue(0, X::Detail_Condition, 16, &value));
    EXPECT_FALSE(w.extended.SetCellCondition(16, 0, true));
    EXPECT_FALSE(w.extended.GetRegisterValue(3, X::Detail_Condition, &value));
    EXPECT_FALSE(w.extended.SetRegisterBit(0, X::Detail_Enable, 16, true));
    EXPECT_EQ(w.base.GetEnable(), 0);
}

TEST(StatusRegisterExtended, StandardAccessReachesBaseAndInstanceRegisters)
{
    ExtendedWorld w;
    ASSERT_TRUE(w.extended.SetRegisterValue(0, X::Detail_Enable, 0x00F0, 0x0030));
    EXPECT_EQ(w.base.GetEnable(), 0x0030);
    ASSERT_TRUE(w.extended.SetRegisterBit(2, X::Detail_Enable, 3, true));
    EXPECT_EQ(w.instance.GetEnable(), 0x0008);
    w.instance.ModifyCondition(0x0008, 0x0008);
    bool bit = false;
    ASSERT_TRUE(w.extended.GetRegisterBit(2, X::Detail_Condition, 3, &bit));
    EXPECT_TRUE(bit);
    uint32_t value = 0;
    EXPECT_EQ(w.extended.WaitRegisterValue(2, X::Detail_Condition, 1000, 0x0008, &value), 0)
        << "aspect 2 waits on the instance register";
    EXPECT_EQ(value, 0x0008u);
}

TEST(StatusRegisterExtended, CellWaits)
{
    ExtendedWorld w;
    uint32_t bits = 0xFFFF;
    EXPECT_EQ(w.extended.WaitDetailValue(0, X::Detail_Condition, 10000, 3, 0, &bits), 0) << "mask 0";
    EXPECT_EQ(bits, 0u);
    ASSERT_TRUE(w.extended.SetCellCondition(3, 4, true));
    EXPECT_EQ(w.extended.WaitDetailValue(0, X::Detail_Condition, 10000, 3, 0x0030, &bits), 0);
    EXPECT_EQ(bits, 0x0010u) << "a bit already true ends the wait at once";

    EXPECT_EQ(w.extended.WaitDetailValue(0, X::Detail_Condition, 20, 7, 0x0001, &bits), X::kWaitTimedOut);

    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.extended.SetCellCondition(9, 2, true);
    });
    bool value = false;
    // Aspect 1 takes the column first: index 2, bit 9 is the cell the thread sets as row 9, column
    // 2. If the thread runs before the wait begins, the latched event still ends it.
    EXPECT_EQ(w.extended.WaitDetailBit(1, X::Detail_Event, 10000, 2, 9, &value), 0);
    setter.join();
    EXPECT_TRUE(value);
    ASSERT_TRUE(w.extended.GetDetailBit(1, X::Detail_Event, 2, 9, &value));
    EXPECT_FALSE(value) << "the wait read the event and so cleared it";

    std::thread clearer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        w.deviceClear.Set();
    });
    EXPECT_EQ(w.extended.WaitDetailValue(1, X::Detail_Condition, 10000, 0, 0x8000, &bits), X::kWaitDeviceClear);
    clearer.join();
}

TEST(StatusRegisterExtended, BitMapColumnsDriveOnlyBitsTheyName)
{
    ExtendedWorld w;
    w.extended.SetMode(2);
    // The entries belong to columns 1, 2 and 3: no bit, bit 3 and bit 20. A 16-bit register has no
    // bit 20, so of the four active columns only column 2 shows, as 1 << 3 = 0x0008.
    w.extended.SetInstrumentBitMap({0xFFFFFFFFu, 3, 20});
    w.mapped.SetEnable(0xFFFF);
    for (uint32_t column = 0; column < 4; ++column) {
        ASSERT_TRUE(w.extended.SetDetailBit(0, X::Detail_Enable, 0, column, true));
        ASSERT_TRUE(w.extended.SetCellCondition(0, column, true));
    }
    EXPECT_EQ(w.mapped.GetCondition(), 0x0008) << "column 0, the no-bit entry and bit 20 drive nothing";
    // The cells' conditions stay true; the mapped bit falls because it follows latched events.
    w.extended.ClearEvents();
    EXPECT_EQ(w.mapped.GetCondition(), 0);
}

TEST(StatusRegisterExtended, ModeThreeFeedsARowOfTheParent)
{
    ExtendedWorld w;
    X parent;
    parent.SetDeviceClearEvent(&w.deviceClear);
    parent.Preset();
    w.extended.SetTargets(&w.base, &w.instance, &w.mapped, &parent);
    w.extended.SetMode(3);
    w.extended.SetParentRow(6);
    // Row 1 is enabled here and also, through the mode 3 target, in row 6 of the parent. The
    // column is kept, so cell (1, 2) reports to the parent's cell (6, 2).
    ASSERT_TRUE(w.extended.SetDetailValueAndTargets(0, X::Detail_Enable, 1, 0x0004, 0xFFFF));
    bool enabled = false;
    ASSERT_TRUE(parent.GetDetailBit(0, X::Detail_Enable, 6, 2, &enabled));
    EXPECT_TRUE(enabled) << "the enable went to the parent's row";
    ASSERT_TRUE(w.extended.SetCellCondition(1, 2, true));
    bool condition = false;
    ASSERT_TRUE(parent.GetDetailBit(0, X::Detail_Condition, 6, 2, &condition));
    EXPECT_TRUE(condition);
}

TEST(StatusRegisterExtended, CopyDetailBytesChecksRowsAndColumns)
{
    ExtendedWorld w;
    ASSERT_TRUE(w.extended.SetCellCondition(4, 1, true));
    uint8_t bytes[32];
    std::fill(std::begin(bytes), std::end(bytes), 0xAA);
    const uint32_t rows[] = {4, 5};
    // Writes one byte per cell, row after row: row 4 gives 0, 1, 0 and row 5 gives 0, 0, 0. The
    // seventh byte keeps 0xAA, which shows that the copy stops after 2 * 3 bytes.
    ASSERT_TRUE(w.extended.CopyDetailBytes(X::Detail_Condition, 2, rows, 3, bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0xAA}));
    std::fill(std::begin(bytes), std::end(bytes), 0xAA);
    const uint32_t outside[] = {4, 16};
    // Row 4 is valid and would put 0 in the first byte, so the 0xAA left there shows that the
    // arguments are checked before copying starts.
    EXPECT_FALSE(w.extended.CopyDetailBytes(X::Detail_Condition, 2, outside, 3, bytes));
    EXPECT_FALSE(w.extended.CopyDetailBytes(X::Detail_Condition, 1, rows, 17, bytes));
    EXPECT_EQ(bytes[0], 0xAA) << "nothing written";
}

}  // namespace
