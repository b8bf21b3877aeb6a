// The multichannel functionality: global operations, manager parts by
// remote path, per-instrument errors and the option list.
#include "DeviceManagerWorld.h"

#include <future>
#include <thread>

#include "QvScpiAdministrationTemplate.h"

namespace QvDeviceManagerTest {
namespace {

TEST_F(DeviceManagerTest, TokensCountDownFromAllOnes)
{
    Create({});
    uint64_t first = 0;
    uint64_t second = 0;
    Functionality().AddGlobalOperation(&first);
    Functionality().AddGlobalOperation(&second);
    EXPECT_EQ(first, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(second, 0xFFFFFFFFFFFFFFFEull);
}

TEST_F(DeviceManagerTest, WaitForGlobalOperationsEndsAtOnceWithoutTokens)
{
    Create({});
    EXPECT_EQ(Functionality().WaitForGlobalOperations(0), QvGlobalOperations_Done);
    EXPECT_EQ(Functionality().WaitForGlobalOperations(5), QvGlobalOperations_Aborted) << "no manager";
    EXPECT_EQ(Functionality().WaitForGlobalOperations(0xFFFFFFFFu), QvGlobalOperations_Aborted);
}

TEST_F(DeviceManagerTest, WaitForGlobalOperationsEndsWithTheLastTokenOrADeviceClear)
{
    Create({});
    uint64_t token = 0;
    Functionality().AddGlobalOperation(&token);
    auto waiting = std::async(std::launch::async, [&] { return Functionality().WaitForGlobalOperations(0); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Functionality().RemoveGlobalOperation(token);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), QvGlobalOperations_Done);

    Functionality().AddGlobalOperation(&token);
    waiting = std::async(std::launch::async, [&] { return Functionality().WaitForGlobalOperations(0); });
    // Without a running input thread the device clear stays pending.
    Functionality().DeviceClearInstrument(0xFFFFFFFFu, false);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), QvGlobalOperations_Aborted);
    Functionality().ClearGlobalOperations();
}

TEST_F(DeviceManagerTest, StoppingTheManagerEndsAWaitForAnotherConnectionsOperation)
{
    Create({});
    Start();
    uint64_t token = 0;
    Functionality().AddGlobalOperation(&token);
    auto waiting = std::async(std::launch::async, [&] { return Functionality().WaitForGlobalOperations(0); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    Admin().StopRemoteOperation();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), QvGlobalOperations_Stopping);
    Functionality().RemoveGlobalOperation(token);
}

TEST_F(DeviceManagerTest, OptionNamesSortNaturallyAndAnIdReplacesItsNames)
{
    Create({});
    const QvUuid x = {1, 0, 0, {0}};
    const QvUuid y = {2, 0, 0, {0}};
    std::string text = "stale";
    EXPECT_EQ(Functionality().GetSortedOptions(text), "");
    EXPECT_TRUE(Functionality().SetOptionList(x, "Inst10,Inst2"));
    EXPECT_TRUE(Functionality().SetOptionList(y, "Inst1"));
    EXPECT_EQ(Functionality().GetSortedOptions(text), "Inst1,Inst2,Inst10");
    EXPECT_EQ(text, "Inst1,Inst2,Inst10");
    EXPECT_EQ(dm->GetSortedOptions(), "Inst1,Inst2,Inst10") << "what *OPT? answers";
    EXPECT_TRUE(Functionality().SetOptionList(x, "B2,A10"));
    EXPECT_EQ(Functionality().GetSortedOptions(text), "A10,B2,Inst1");
    EXPECT_TRUE(Functionality().RemoveOptionList(y));
    EXPECT_FALSE(Functionality().RemoveOptionList(y));
    EXPECT_EQ(Functionality().GetSortedOptions(text), "A10,B2");
    EXPECT_THROW(Functionality().SetOptionList(y, "\x80x"), std::runtime_error);
}

struct SNaturalOrder {
    const char* a;
    const char* b;
    bool less;
};

TEST(CompareNaturally, NumbersAtTheSamePlaceCompareByValue)
{
    const SNaturalOrder cases[] = {
        {"Inst2", "Inst10", true}, {"Inst10", "Inst2", false}, {"A10", "B2", true},  {"K1", "K1", false},
        {"", "1", true},           {"X9", "Y", true},          {"AB1", "A1", false}, {"K99999999999", "K2", false},
    };
    for (const SNaturalOrder& c : cases) {
        EXPECT_EQ(QvOrvane::CompareNaturally(c.a, c.b), c.less) << c.a << " < " << c.b;
    }
}

TEST_F(DeviceManagerTest, PartsOfARemotePathShareTheManager)
{
    Create({});
    std::shared_ptr<IQVScpiStatusManagement> pStatus = CScpiAdministrationTemplate::GetStatusManagement(0);
    ASSERT_NE(pStatus, nullptr);
    const auto pManager = CScpiAdministrationTemplate::GetScpiManager(0);
    EXPECT_EQ(static_cast<IQVScpiStatusManagement*>(&pManager->GetStatusPart()), pStatus.get());
    EXPECT_NE(CScpiAdministrationTemplate::GetErrorManagement(0), nullptr);
    EXPECT_NE(CScpiAdministrationTemplate::GetDeviceManagement(0), nullptr);
    EXPECT_EQ(CScpiAdministrationTemplate::GetScpiManager(1), nullptr);
    Destroy();
    EXPECT_EQ(pManager.use_count(), 2) << "the pointers keep the manager after the device manager dropped it";
}

TEST_F(DeviceManagerTest, ErrorsForAnInstrumentReachOnlyItsManagers)
{
    Create({.multichannel = true, .boundary = 1});
    Start();
    Connection& zero = NewConnection("zero");
    Connection& three = NewConnection("three");
    ASSERT_TRUE(ConnectChannel(zero, true, 0));
    ASSERT_TRUE(ConnectChannel(three, true, 3));
    Functionality().AddErrorForInstrument(3, -221, "busy", true);
    EXPECT_EQ(Functionality().GetErrorManagement(0)->GetErrorCount(), 0u);
    EXPECT_EQ(Functionality().GetErrorManagement(1)->GetErrorCount(), 1u);
    Functionality().AddErrorForInstrument(0xFFFFFFFFu, -221, "all", false);
    EXPECT_EQ(Functionality().GetErrorManagement(0)->GetErrorCount(), 1u);
    std::vector<std::shared_ptr<IQVInterfaceBase>> managers;
    Functionality().GetActiveManagersOfInstrument(3, managers);
    EXPECT_EQ(managers.size(), 1u);
    Functionality().GetActiveManagers(managers);
    EXPECT_EQ(managers.size(), 2u);
}

}  // namespace
}  // namespace QvDeviceManagerTest
