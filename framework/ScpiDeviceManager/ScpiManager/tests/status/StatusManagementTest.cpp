// The status management: the common status commands, registers by name,
// pending operations and the service-request wait.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "QvErrorObject.h"
#include "QvScpiResultCodes.h"
#include "TestHost.h"
#include "TestManager.h"

using namespace QvOrvane;
using namespace QvStatusTest;

namespace {

constexpr int32_t kTimedOut = QvScpiWait_TimedOut;
constexpr int32_t kDeviceClear = QvScpiWait_DeviceClear;
constexpr int32_t kStopping = QvScpiWait_Stopping;

}  // namespace

TEST(StatusManagement, ServiceRequestWaitTimesOutWithoutBit6)
{
    TestManager manager;
    // The error sets the queue bit of the status byte, but no service request is enabled, so bit 6
    // stays clear and the wait runs to its end.
    manager.AddError(-113, nullptr);
    EXPECT_EQ(manager.GetStatusByte() & 0x40, 0);
    EXPECT_EQ(manager.WaitForServiceRequest(500), kTimedOut);
    manager.stop.Set();
    EXPECT_EQ(manager.WaitForServiceRequest(500), kStopping);
    // Nothing here takes the stop signal back, yet the next wait answers with the device clear.
    manager.deviceClear.Set();
    EXPECT_EQ(manager.WaitForServiceRequest(500), kDeviceClear);
}

TEST(StatusManagement, ReadingTheEventStatusClearsItAndItsSummary)
{
    TestManager manager;
    // Bit 5 stands for two things here. In the event status it is the command error of -113, and
    // in the status byte it is the summary of the enabled event bits; both have the value 0x20.
    manager.SetEventStatusEnable(0x20);
    manager.AddError(-113, nullptr);
    // Emptying the queue leaves the event status alone. Only reading it takes away the bit and,
    // with it, the summary.
    manager.ClearErrorQueue();
    EXPECT_EQ(manager.GetStatusByte() & 0x20, 0x20);
    EXPECT_EQ(manager.ReadEventStatus(), 0x20);
    EXPECT_EQ(manager.ReadEventStatus(), 0);
    EXPECT_EQ(manager.GetStatusByte() & 0x20, 0);
}

TEST(StatusManagement, ClearStatusEmptiesEventsQueueAndStatusByte)
{
    TestManager manager;
    // The status byte becomes 0x4C: 0x08 from the questionable register, 0x04 from the queue and
    // 0x40 because the enabled bit 3 is set. The event bit of -222 adds nothing, as no event
    // status bit is enabled.
    manager.SetServiceRequestEnable(0x08);
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    ques->SetEnable(0x0800);
    manager.SetConditionBit("STATus:QUEStionable", 11, true);
    manager.AddError(-222, nullptr);
    EXPECT_EQ(manager.GetStatusByte(), 0x4C);
    manager.ClearStatus();
    EXPECT_EQ(manager.GetErrorCount(), 0u);
    EXPECT_EQ(manager.ReadEventStatus(), 0);
    EXPECT_EQ(manager.GetStatusByte(), 0);
    EXPECT_EQ(ques->ReadEvent(), 0);
    EXPECT_EQ(ques->GetCondition(), 0x0800) << "conditions stay";
    // The cleared byte must also have been sent on, or a listener would still hold the old one.
    EXPECT_EQ(manager.LastSent().stb, 0);
}

TEST(StatusManagement, QuestionableBitReachesTheStatusByte)
{
    TestManager manager;
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    ques->SetEnable(0x0800);
    EXPECT_TRUE(manager.SetConditionBit("STATus:QUEStionable", 11, true));
    EXPECT_EQ(manager.GetStatusByte() & 0x08, 0x08);
    // A pulse sets the condition and takes it back at once. The event register keeps the bit, so
    // 0x0010 can still be read although the condition is 0 again.
    EXPECT_TRUE(manager.PulseCondition("STATus:OPERation", 0x0010));
    IQVScpiStatusRegister* oper = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:OPERation", &oper));
    EXPECT_EQ(oper->ReadEvent(), 0x0010);
    EXPECT_EQ(oper->GetCondition(), 0);
}

TEST(StatusManagement, OutsideScpiModeOperationAndQuestionableStayOutOfTheStatusByte)
{
    TestManager manager;
    manager.scpi = false;
    // The mode is applied before the register is used. It switches off the register's update of
    // its parent, so even an enabled condition bit does not reach bit 3.
    manager.ApplyScpiMode();
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    EXPECT_FALSE(ques->GetParentUpdate());
    ques->SetEnable(0x0800);
    manager.SetConditionBit("STATus:QUEStionable", 11, true);
    EXPECT_EQ(manager.GetStatusByte() & 0x08, 0);
}

TEST(StatusManagement, UnknownNamesAnswerFalseAndRemovalReportsThem)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    host.Take();
    TestManager manager;
    IQVScpiStatusRegister* reg = nullptr;
    // The pointer is still null after the failed lookup, so a caller may test either the result or
    // the pointer.
    EXPECT_FALSE(manager.GetRegisterInterface("STATus:NONE", &reg));
    EXPECT_EQ(reg, nullptr);
    EXPECT_FALSE(manager.SetConditionBit("STATus:NONE", 1, true));
    EXPECT_FALSE(manager.ModifyCondition("STATus:NONE", 1, 1));
    EXPECT_FALSE(manager.PulseCondition(nullptr, 1));
    EXPECT_FALSE(manager.SetParentUpdate("STATus:NONE", true));
    IQVScpiStatusRegisterExtended* extended = nullptr;
    // This register exists but is not an extended one, and that gives false in the same way as an
    // unknown name.
    EXPECT_FALSE(manager.GetExtendedRegisterInterface("STATus:OPERation", &extended));
    manager.RemoveRegister("STATus:NONE", true);
    auto reports = host.Take();
    // Exactly one report means that the failed lookups above are silent and only the removal
    // complains.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "RemoveRegister() failed. Unknown register \"STATus:NONE\"");
}

TEST(StatusManagement, RemovingARegisterTakesItsSummaryOutOfTheParent)
{
    TestManager manager;
    IQVScpiStatusRegister* oper = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:OPERation", &oper));
    // Enabling bit 0 and setting its condition raises the summary of the operation register, bit 7
    // of the status byte.
    oper->SetEnable(0x0001);
    manager.SetConditionBit("STATus:OPERation", 0, true);
    EXPECT_EQ(manager.GetStatusByte() & 0x80, 0x80);
    manager.RemoveRegister("STATus:OPERation", true);
    // The removal has to clear this bit itself, since afterwards there is no register left whose
    // reading could do so.
    EXPECT_EQ(manager.GetStatusByte() & 0x80, 0);
    EXPECT_FALSE(manager.GetRegisterInterface("STATus:OPERation", &oper));
}

TEST(StatusManagement, PresetLeavesTheIeeeEnablesAndPresetsTheScpiRegisters)
{
    TestManager manager;
    // None of the values set here equals its preset value, so a register that is wrongly changed
    // or wrongly left alone shows up below.
    manager.SetServiceRequestEnable(0x10);
    manager.SetEventStatusEnable(0x3C);
    manager.SetParallelPollEnable(0x0102);
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    ques->SetEnable(0x0800);
    ques->SetNegativeTransition(0x0001);
    ques->SetPositiveTransition(0x0002);
    manager.PresetStatus();
    EXPECT_EQ(manager.GetServiceRequestEnable(), 0x10);
    EXPECT_EQ(manager.GetEventStatusEnable(), 0x3C);
    EXPECT_EQ(manager.GetParallelPollEnable(), 0x0102);
    EXPECT_EQ(ques->GetEnable(), 0);
    EXPECT_EQ(ques->GetNegativeTransition(), 0);
    EXPECT_EQ(ques->GetPositiveTransition(), 0xFFFF);
}

TEST(StatusManagement, RegistersAreLinkedByTheirRecords)
{
    TestManager manager;
    // The record names the parent and the bit in it: bit 1 gives the mask 0x0002. The register is
    // linked through these names, without a pointer from the caller.
    auto record = std::make_shared<StatusRegisterData>("STATus:QUEStionable:POWer", "STATus:QUEStionable", 1,
                                                       StatusRegisterKind_Scpi, true, true);
    manager.CreateRegister(record);
    manager.CreateRegister(record);  // a name already held changes nothing
    IQVScpiStatusRegister* power = nullptr;
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable:POWer", &power));
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    IQVScpiStatusRegister* parent = nullptr;
    uint16_t mask = 0;
    power->GetParent(&parent, &mask);
    EXPECT_EQ(parent, ques);
    EXPECT_EQ(mask, 0x0002);
    EXPECT_EQ(power->GetEnable(), 0xFFFF);
    // This register starts with all bits enabled, so bit 4 passes without a call of SetEnable and
    // arrives as bit 1 in the condition of the parent.
    manager.SetConditionBit("STATus:QUEStionable:POWer", 4, true);
    EXPECT_EQ(ques->GetCondition(), 0x0002);

    IQVScpiStatusRegister* stb = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STB", &stb));
    stb->GetParent(&parent, &mask);
    EXPECT_EQ(mask, 0) << "bit -1 gives mask 0";
}

TEST(StatusManagement, SubInstrumentConditionsComeFromTheRecords)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    host.Take();
    TestManager manager;
    auto record =
        std::make_shared<StatusRegisterData>("STATus:DEVice", nullptr, -1, StatusRegisterKind_Condition, false, false);
    // The record keeps a condition word for each sub-instrument. The register takes the word
    // 0x0005 only when index 2 is chosen.
    record->SetCondition(2, 0x0005);
    manager.CreateRegister(record);
    manager.SetSubInstrumentConditions(2);
    IQVScpiStatusRegister* device = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:DEVice", &device));
    EXPECT_EQ(device->GetCondition(), 0x0005);
    // An index beyond the limit must not leave the word of the former sub-instrument in place, so
    // the register goes to 0.
    manager.SetSubInstrumentConditions(10);
    EXPECT_EQ(device->GetCondition(), 0);
    EXPECT_FALSE(host.Take().empty()) << "the index beyond the limit is reported";
}

TEST(StatusManagement, AnUnknownRegisterKindIsFatal)
{
    // A process takes ten fatal reports only: this one runs in a child of its
    // own, so that the test passes however often it is repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In this style the child starts the test program again and runs this test up to here. It must
    // both end with code 0 and write the expected text to the error output.
    EXPECT_EXIT(
        {
            TestManager manager;
            auto record = std::make_shared<StatusRegisterData>("BAD", nullptr, -1, 1, false, false);
            bool ok = false;
            try {
                // If nothing is thrown, ok stays false and the child ends with code 1, so a
                // register that is created without complaint fails the test.
                manager.CreateRegister(record);
            } catch (CErrorObject* pError) {
                ok = pError->GetAdditionalInfo() == "Trying to create SCPI register of unknown type.";
                // The error is thrown as a pointer, so whoever catches it has to delete it.
                delete pError;
            }
            std::fprintf(stderr, ok ? "fatal as expected\n" : "not the expected fatal report\n");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "fatal as expected");
}

TEST(PendingOperations, OperationCompleteWithNothingPendingSetsBit0AtOnce)
{
    TestManager manager;
    manager.OperationComplete();
    EXPECT_EQ(manager.ReadEventStatus(), 0x01);
    // The read above has cleared bit 0, so the 0 below shows that the second call set nothing.
    manager.deviceClear.Set();
    manager.OperationComplete();
    EXPECT_EQ(manager.ReadEventStatus(), 0) << "nothing during a device clear";
}

TEST(PendingOperations, OperationCompleteFollowsTheLastRemoval)
{
    TestManager manager;
    uint64_t first = 0;
    uint64_t second = 0;
    manager.AddPendingOperation(&first);
    manager.AddPendingOperation(&second);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // The first operation fetches the token and the second shares it. It goes back once, after the
    // last removal, so returnedTokens holds a single 1.
    EXPECT_EQ(manager.globalTokens, 1u) << "one device-wide token for all";
    // Two operations are pending, so this call only arms the bit. Removing the first leaves it
    // clear, and removing the same id again gives false and has no effect. The second removal ends
    // the last operation and sets bit 0.
    manager.OperationComplete();
    EXPECT_TRUE(manager.RemovePendingOperation(first));
    EXPECT_EQ(manager.ReadEventStatus(), 0);
    EXPECT_FALSE(manager.RemovePendingOperation(first));
    EXPECT_TRUE(manager.RemovePendingOperation(second));
    EXPECT_EQ(manager.ReadEventStatus(), 0x01);
    EXPECT_EQ(manager.returnedTokens, (std::vector<uint64_t>{1}));

    uint32_t started = 0;
    // The start values differ from the expected ones, so an output that is not written is noticed.
    // The first output counts all operations ever started, which is why it is 2 with none pending.
    // The last pointer may be null.
    uint64_t pending = 9;
    bool none = false;
    uint32_t armed = 9;
    manager.GetPendingOperationState(&started, &pending, &none, &armed, nullptr);
    EXPECT_EQ(started, 2u);
    EXPECT_EQ(pending, 0u);
    EXPECT_TRUE(none);
    EXPECT_EQ(armed, 0u);
}

TEST(PendingOperations, ClearStatusBeforeTheLastRemovalDisarms)
{
    TestManager manager;
    uint64_t first = 0;
    uint64_t second = 0;
    manager.AddPendingOperation(&first);
    manager.AddPendingOperation(&second);
    manager.OperationComplete();
    manager.RemovePendingOperation(first);
    // Clearing the status forgets the armed request, so the last removal no longer sets bit 0.
    manager.ClearStatus();
    manager.RemovePendingOperation(second);
    EXPECT_EQ(manager.ReadEventStatus(), 0);
}

TEST(PendingOperations, ClearStatusClearsThemWhenTheLanguageSaysSo)
{
    TestManager manager;
    manager.clsClearsPending = true;
    uint64_t id = 0;
    manager.AddPendingOperation(&id);
    // The id is overwritten on purpose, as nobody removes these operations by hand. Clearing the
    // status must report both ids, 1 and 2, and give the shared token back once.
    manager.AddPendingOperation(&id);
    manager.ClearStatus();
    EXPECT_EQ(manager.clearedIds, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(manager.returnedTokens, (std::vector<uint64_t>{1}));
    bool complete = false;
    EXPECT_EQ(manager.OperationCompleteQuery(&complete), 0);
    EXPECT_TRUE(complete);
}

TEST(PendingOperations, StopEndsTheWait)
{
    TestManager manager;
    uint64_t id = 0;
    manager.AddPendingOperation(&id);
    // No one removes the operation and the wait has no time limit, so without this signal the test
    // would never return.
    manager.stop.Set();
    EXPECT_EQ(manager.WaitForPendingOperations(), kStopping);
    EXPECT_FALSE(manager.IsStatusQueryOverlapped());
}

TEST(StatusManagement, RegisterWaitsEndOnTheManagersDeviceClear)
{
    TestManager manager;
    IQVScpiStatusRegister* ques = nullptr;
    ASSERT_TRUE(manager.GetRegisterInterface("STATus:QUEStionable", &ques));
    uint16_t bits = 0;
    // The condition never comes, so the short wait times out. It shows that a device clear is not
    // reported before one is signalled.
    EXPECT_EQ(ques->WaitForCondition(100, 0x0001, &bits), kTimedOut);
    manager.deviceClear.Set();
    // The time is long, so a register that missed the signal would answer with a time-out instead.
    EXPECT_EQ(ques->WaitForCondition(5000, 0x0001, &bits), kDeviceClear);
    // A register waits on the signal that the manager supplies. Without a source it has nothing to
    // end a wait early, so it gives up at once with the same result as a device clear.
    manager.SetClearSignalSource(nullptr);
    EXPECT_EQ(ques->WaitForCondition(5000, 0x0001, &bits), kDeviceClear) << "no clear signal ends at once";
}
