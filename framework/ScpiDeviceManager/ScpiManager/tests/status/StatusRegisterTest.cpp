// The status register family: transitions, summaries up the tree, the status
// byte's bit 6, the event status register, presets and waits.
#include <gtest/gtest.h>

#include <thread>

#include "FakeClearSource.h"
#include "QvScpiResultCodes.h"
#include "ScpiDeviceManager/ScpiManager/QvIeee4882Registers.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusRegister.h"

using namespace QvOrvane;

namespace {

constexpr int32_t kTimedOut = QvScpiWait_TimedOut;
constexpr int32_t kAborted = QvScpiWait_DeviceClear;

// The manager as the three registers see it: the status byte's context (the
// language's mode as set, a change clearing the status byte outside SCPI
// mode, the propagations counted), which the parallel-poll register's is part
// of, and the event status register's trace notice, dropped.
class Context : public IStatusByteContext, public IDeviceStatusTrace {
public:
    bool IsScpi() override { return scpi; }
    bool GetClearStbOnChange() override { return true; }
    void PropagateStatusByte() override { ++propagated; }
    void TraceStatus(const char*, uint32_t) override {}
    // A test that changes this calls stb.RefreshMode() afterwards, which makes the status byte act
    // on the new mode.
    bool scpi = true;
    int propagated = 0;
};

// PPE <- STB <- ESR as the status management links them.
struct Ieee4882 {
    // Each register takes the address of members above it, so the order of declaration matters:
    // the context and the parent exist before their user and outlive it.
    Context context;
    CParallelPollEnable ppe{&context};
    CStatusByte stb{&context, &ppe};
    CStandardEventStatus esr{&context, &stb};
};

uint16_t EventOf(CScpiStatusRegister& reg)
{
    uint16_t event = 0;
    reg.GetRegisterValues(nullptr, nullptr, nullptr, &event, nullptr);
    return event;
}

}  // namespace

// A new register latches rising edges only, as its filters start at 0 and 0xFFFF, so setting bit 3
// gives event 0x0008 and clearing it gives none.
TEST(StatusRegister, TransitionFiltersDecideWhichChangesLatchAnEvent)
{
    CScpiStatusRegister reg(false);
    EXPECT_EQ(reg.GetNegativeTransition(), 0);
    EXPECT_EQ(reg.GetPositiveTransition(), 0xFFFF);
    reg.ModifyCondition(0x0008, 0x0008);
    EXPECT_EQ(reg.ReadEvent(), 0x0008);
    reg.ModifyCondition(0x0008, 0);
    EXPECT_EQ(reg.ReadEvent(), 0);
    reg.SetNegativeTransition(0x0008);
    reg.ModifyCondition(0x0008, 0x0008);
    reg.ReadEvent();
    reg.ModifyCondition(0x0008, 0);
    EXPECT_EQ(reg.ReadEvent(), 0x0008);
}

TEST(StatusRegister, SummaryReachesTheParentAndLeavesWhenTheEventIsRead)
{
    CScpiStatusRegister parent(false);
    CScpiStatusRegister child(false);
    // The child's summary is event & enable: 0x0008 & 0x0008 is not 0, so the parent's bit 7 is
    // set. Reading the event empties it and takes that bit back.
    child.SetParent(&parent, 0x0080);
    child.SetEnable(0x0008);
    child.ModifyCondition(0x0008, 0x0008);
    EXPECT_EQ(parent.GetCondition(), 0x0080);
    EXPECT_TRUE(child.IsSummarySet());
    EXPECT_EQ(child.ReadEvent(), 0x0008);
    EXPECT_EQ(parent.GetCondition(), 0);

    child.SetParentUpdate(false);
    child.ModifyCondition(0x0008, 0);
    child.ModifyCondition(0x0008, 0x0008);
    EXPECT_EQ(parent.GetCondition(), 0) << "no summary while parent update is off";
}

TEST(StatusRegister, EnableWithParentsEnablesThePathToTheRoot)
{
    CScpiStatusRegister root(false);
    CScpiStatusRegister middle(false);
    CScpiStatusRegister leaf(false);
    middle.SetParent(&root, 0x0080);
    leaf.SetParent(&middle, 0x0004);
    // Walks up from the leaf and enables at each level the bit its child reports to: 0x0004 in the
    // middle, 0x0080 in the root.
    leaf.SetEnableWithParents(0x0001);
    EXPECT_EQ(leaf.GetEnable(), 0x0001);
    EXPECT_EQ(middle.GetEnable(), 0x0004);
    EXPECT_EQ(root.GetEnable(), 0x0080);
    leaf.SetPositiveTransitionWithParents(0x0001);
    EXPECT_EQ(leaf.GetPositiveTransition(), 0x0001);
    // Parents gain their summary bit and keep the rest: 0xFFFF already holds 0x0004 and stays,
    // whereas the leaf's own filter is replaced by 0x0001.
    EXPECT_EQ(middle.GetPositiveTransition(), 0xFFFF);
    leaf.SetNegativeTransitionWithParents(0x0001);
    EXPECT_EQ(middle.GetNegativeTransition(), 0x0004);
    EXPECT_EQ(root.GetNegativeTransition(), 0x0080);
}

TEST(StatusRegister, ClearingTheEventCreatesNoNegativeTransitionInTheParent)
{
    CScpiStatusRegister parent(false);
    CScpiStatusRegister child(true);
    child.SetParent(&parent, 0x0002);
    parent.SetNegativeTransition(0x0002);
    child.ModifyCondition(0x0001, 0x0001);
    // Empties the parent's event first, so the check after ClearEvent sees only what the falling
    // summary leaves. The parent's bit 1 does fall with its negative filter armed; ClearEvent
    // keeps that edge from latching.
    EXPECT_EQ(parent.ReadEvent(), 0x0002);
    child.ClearEvent();
    EXPECT_EQ(parent.GetCondition(), 0);
    EXPECT_EQ(parent.ReadEvent(), 0);
    EXPECT_EQ(parent.GetNegativeTransition(), 0x0002) << "the filter is restored";
}

TEST(StatusRegister, ResetConditionBitLatchesNoEvent)
{
    CScpiStatusRegister reg(false);
    reg.SetNegativeTransition(0x0008);
    reg.ModifyCondition(0x0008, 0x0008);
    reg.ReadEvent();
    // Takes a bit number, unlike ModifyCondition's mask: bit 3 is 0x0008. ModifyCondition would
    // latch this fall, as the negative filter is armed.
    reg.ResetConditionBit(3);
    EXPECT_EQ(reg.GetCondition(), 0);
    EXPECT_EQ(reg.ReadEvent(), 0);
    EXPECT_EQ(reg.GetNegativeTransition(), 0x0008);
}

TEST(StatusRegister, PresetRestoresEnableAndFilters)
{
    CScpiStatusRegister all(true);
    all.SetEnable(0x0001);
    all.SetNegativeTransition(0x00FF);
    all.SetPositiveTransition(0);
    // The constructor's flag decides the enable that Preset restores, 0xFFFF for true and 0 for
    // false; the filters go back to rising edges only.
    all.Preset();
    uint16_t ntr = 1;
    uint16_t ptr = 0;
    uint16_t enable = 0;
    all.GetRegisterValues(nullptr, &ntr, &ptr, nullptr, &enable);
    EXPECT_EQ(enable, 0xFFFF);
    EXPECT_EQ(ntr, 0);
    EXPECT_EQ(ptr, 0xFFFF);

    CScpiStatusRegister none(false);
    none.SetEnable(0x0800);
    none.Preset();
    EXPECT_EQ(none.GetEnable(), 0);

    Ieee4882 regs;
    regs.stb.SetEnable(0x30);
    regs.stb.Preset();
    EXPECT_EQ(regs.stb.GetEnable(), 0x30) << "STATus:PRESet leaves SRE";
}

TEST(StatusRegister, ConditionRegisterSummarisesItsCondition)
{
    CScpiStatusRegister parent(false);
    // This type latches no event; its summary is condition & enable, both cut to the valid bits
    // 0x00FF. 0x000F & 0x0002 raises the parent's bit, and clearing bit 1 leaves 0x000D, which
    // drops it without a read.
    CConditionRegister reg(false, 0x00FF);
    reg.SetParent(&parent, 0x0001);
    reg.ModifyCondition(0xFFFF, 0x0F0F);
    EXPECT_EQ(reg.GetCondition(), 0x000F) << "invalid bits are masked away";
    EXPECT_EQ(reg.ReadEvent(), 0);
    EXPECT_EQ(parent.GetCondition(), 0);
    reg.SetEnable(0x0102);
    EXPECT_EQ(reg.GetEnable(), 0x0002);
    EXPECT_EQ(parent.GetCondition(), 0x0001);
    reg.ModifyCondition(0x0002, 0);
    EXPECT_EQ(parent.GetCondition(), 0);
    EXPECT_EQ(reg.GetNegativeTransition(), 0);
    EXPECT_EQ(reg.GetPositiveTransition(), 0);
    // Here the preset enables all valid bits although the flag is false.
    reg.Preset();
    EXPECT_EQ(reg.GetEnable(), 0x00FF);
}

TEST(StatusByte, ServiceRequestEnableSetsAndClearsBit6)
{
    Ieee4882 regs;
    regs.stb.ModifyCondition(0x10, 0x10);
    EXPECT_EQ(regs.stb.GetCondition(), 0x10);
    // The condition is there first, so it is the new enable that raises bit 6: 0x10 & 0x10 is not
    // 0, and 0x10 | 0x40 = 0x50.
    regs.stb.SetEnable(0x10);
    EXPECT_EQ(regs.stb.GetCondition(), 0x50);
    EXPECT_EQ(regs.ppe.GetCondition(), 0x50);
    const int before = regs.context.propagated;
    regs.stb.SetEnable(0);
    EXPECT_EQ(regs.stb.GetCondition(), 0x10);
    EXPECT_EQ(regs.ppe.GetCondition(), 0x10) << "the status byte is copied into the parallel-poll register";
    EXPECT_GT(regs.context.propagated, before);
    // Bit 6 summarises the others and can't enable itself: 0xFF & ~0x40 = 0xBF.
    regs.stb.SetEnable(0xFF);
    EXPECT_EQ(regs.stb.GetEnable(), 0xBF);
}

TEST(StatusByte, Bit6SurvivesReadsOnlyInScpiMode)
{
    Ieee4882 scpi;
    scpi.stb.SetEnable(0x10);
    scpi.stb.ModifyCondition(0x10, 0x10);
    EXPECT_EQ(scpi.stb.GetCondition(), 0x50);
    EXPECT_EQ(scpi.stb.GetCondition(), 0x50);

    Ieee4882 hp;
    hp.context.scpi = false;
    hp.stb.RefreshMode();
    hp.stb.SetEnable(0x10);
    hp.stb.ModifyCondition(0x10, 0x10);
    // Outside SCPI mode the read itself drops bit 6 after handing it out, 0x50 then 0x10, so an
    // extra GetCondition here would change the result. The parallel-poll copy loses the bit too.
    EXPECT_EQ(hp.stb.GetCondition(), 0x50);
    EXPECT_EQ(hp.stb.GetCondition(), 0x10);
    EXPECT_EQ(hp.ppe.GetCondition(), 0x10);
}

TEST(StatusByte, OutsideScpiModeAChangeFirstClearsTheStatusByte)
{
    Ieee4882 hp;
    hp.context.scpi = false;
    hp.stb.RefreshMode();
    hp.stb.ModifyCondition(0x04, 0x04);
    // Context answers true to GetClearStbOnChange, so 0x04 goes before 0x08 comes in; without that
    // the byte would read 0x04 | 0x08 = 0x0C.
    hp.stb.ModifyCondition(0x08, 0x08);
    EXPECT_EQ(hp.stb.GetCondition(), 0x08);
}

TEST(StatusByte, ScpiModeRefreshClearsBit4)
{
    Ieee4882 regs;
    regs.context.scpi = false;
    regs.stb.RefreshMode();
    regs.stb.ModifyCondition(0x10, 0x10);
    regs.context.scpi = true;
    regs.stb.RefreshMode();
    EXPECT_TRUE(regs.stb.IsScpiMode());
    EXPECT_EQ(regs.stb.GetCondition(), 0);
}

TEST(EventStatus, EnabledEventReachesTheStatusByteAndReadingClearsBoth)
{
    Ieee4882 regs;
    regs.esr.SetEnable(0x20);
    regs.esr.ModifyCondition(0x20, 0x20);
    // The two 0x20 differ in meaning: bit 5 of the event status register is an event, bit 5 of the
    // status byte is that register's summary.
    EXPECT_EQ(regs.stb.GetCondition() & 0x20, 0x20);
    EXPECT_EQ(regs.esr.ReadAndClear(), 0x20);
    EXPECT_EQ(regs.esr.ReadAndClear(), 0);
    EXPECT_EQ(regs.stb.GetCondition() & 0x20, 0);
    regs.esr.SetOperationComplete();
    EXPECT_EQ(regs.esr.GetCondition(), 0x01);
}

TEST(ParallelPoll, IndividualStatusIsStatusByteAndEnable)
{
    Ieee4882 regs;
    regs.stb.ModifyCondition(0x04, 0x04);
    EXPECT_FALSE(regs.ppe.IsSummarySet());
    const int before = regs.context.propagated;
    // The register already holds the copied 0x04, so the new enable alone makes 0x04 & 0x04 true.
    // It must propagate exactly once.
    regs.ppe.SetEnable(0x0004);
    EXPECT_TRUE(regs.ppe.IsSummarySet());
    EXPECT_EQ(regs.context.propagated, before + 1);
}

TEST(StatusRegisterWait, ConditionWaitTimesOutOrEndsOnTheBit)
{
    QvManagerTest::FakeClearSource clear;
    CScpiStatusRegister reg(false);
    // A wait that can't end at once needs an abort source; without one it answers kAborted instead
    // of timing out.
    reg.SetAbortSource(&clear);
    uint16_t bits = 0xFFFF;
    EXPECT_EQ(reg.WaitForCondition(100, 0x0004, &bits), kTimedOut);

    // Whether the bit comes before or during the wait, the wait ends with it.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reg.ModifyCondition(0x0004, 0x0004);
    });
    bits = 0;
    EXPECT_EQ(reg.WaitForCondition(5000, 0x0004, &bits), 0);
    setter.join();
    EXPECT_EQ(bits, 0x0004);
}

TEST(StatusRegisterWait, PresentBitsEndTheWaitAtOnce)
{
    CScpiStatusRegister reg(false);
    reg.ModifyCondition(0x0003, 0x0003);
    uint16_t bits = 0;
    // Bits are checked before the timeout and the abort source, so a wait of 0 ms succeeds. Only
    // the bits asked for come back: 0x0003 & 0x0002 = 0x0002.
    EXPECT_EQ(reg.WaitForCondition(0, 0x0002, &bits), 0) << "no abort event is needed";
    EXPECT_EQ(bits, 0x0002);
    EXPECT_EQ(reg.WaitForEvent(0, 0x0001, &bits), 0);
    EXPECT_EQ(bits, 0x0001);
    // The event wait took 0x0001 out of the latched 0x0003; the condition wait before it took
    // nothing.
    EXPECT_EQ(EventOf(reg), 0x0002) << "an event wait takes its bits";
    EXPECT_EQ(reg.WaitForEvent(0, 0, &bits), 0);
}

TEST(StatusRegisterWait, AbortEndsTheWait)
{
    CScpiStatusRegister unbound(false);
    uint16_t bits = 0;
    EXPECT_EQ(unbound.WaitForEvent(1000, 0x0001, &bits), kAborted) << "no abort event";

    QvManagerTest::FakeClearSource clear;
    CQvEvent& abort = clear.event;
    CScpiStatusRegister reg(false);
    reg.SetAbortSource(&clear);
    abort.Set();
    EXPECT_EQ(reg.WaitForEvent(5000, 0x0001, &bits), kAborted);
}

TEST(StatusRegisterWait, EventWaitHandsOutAndClearsTheBits)
{
    QvManagerTest::FakeClearSource clear;
    CScpiStatusRegister parent(false);
    CScpiStatusRegister reg(false);
    reg.SetAbortSource(&clear);
    reg.SetParent(&parent, 0x0001);
    reg.SetEnable(0x0010);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reg.ModifyCondition(0x0010, 0x0010);
    });
    uint16_t bits = 0;
    EXPECT_EQ(reg.WaitForEvent(5000, 0x0010, &bits), 0);
    // Joined before the checks, since the setter may still be inside ModifyCondition, updating the
    // parent, when the wait returns.
    setter.join();
    EXPECT_EQ(bits, 0x0010);
    EXPECT_EQ(EventOf(reg), 0);
    EXPECT_EQ(parent.GetCondition(), 0) << "the summary left with the bits";
}
