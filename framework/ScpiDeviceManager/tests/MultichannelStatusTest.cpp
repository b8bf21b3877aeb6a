// The device-wide status-register list and its conditions, across managers.
#include "DeviceManagerWorld.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace QvDeviceManagerTest {
namespace {

// Fixture with a started multichannel device manager. Tests change the device-wide register list
// through Status() and then look into the status part of one connection's manager with Has() and
// Condition(), so they see whether a change really arrived there.
class MultichannelStatusTest : public DeviceManagerTest {
protected:
    void SetUp() override
    {
        Create({.multichannel = true, .boundary = 3});
        Start();
    }
    IQVScpiMultichannelStatusManagement& Status() { return *dm; }
    // Finds the manager through the connection's remote path. The pointer is kept in m_held until
    // TearDown because the method hands out a reference into the manager, and callers go on to use
    // register pointers taken from it.
    CScpiStatusManagement& ManagerOf(Connection& c)
    {
        auto pManager = dm->GetManagerList().FindActiveManager(c.info.m_iRemotePath);
        EXPECT_NE(pManager, nullptr);
        m_held.push_back(pManager);
        return pManager->GetStatusPart();
    }
    bool Has(Connection& c, const char* pName)
    {
        IQVScpiStatusRegister* pRegister = nullptr;
        return ManagerOf(c).GetRegisterInterface(pName, &pRegister);
    }
    // A missing register gives 0xDEAD, a value that no test expects, so the comparison in the
    // caller fails instead of a null pointer being used.
    uint16_t Condition(Connection& c, const char* pName)
    {
        IQVScpiStatusRegister* pRegister = nullptr;
        return ManagerOf(c).GetRegisterInterface(pName, &pRegister) ? pRegister->GetCondition() : 0xDEAD;
    }
    // Runs after the test body and before the fixture's bases are destroyed, so no manager is held
    // by the test when the device manager goes.
    void TearDown() override { m_held.clear(); }
    // Polls, within 5 s.
    static bool WaitUntil(const std::function<bool()>& condition)
    {
        // 500 rounds of 10 ms make the 5 s. The condition is evaluated once more after the loop,
        // so it must give the same answer when asked again after a success.
        for (int i = 0; i < 500 && !condition(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return condition();
    }

    std::vector<CManagerList::ManagerPtr> m_held;
};

TEST_F(MultichannelStatusTest, AddingChecksNamesAndBitsAndReachesEveryManager)
{
    // Connection a exists before the registers are added and b is made after them, which covers
    // both ways a manager gets a register: by the call itself and by building from the list.
    Connection& a = NewConnection("a");
    ASSERT_TRUE(ConnectChannel(a));
    EXPECT_FALSE(Status().AddRegister("STATus:OPERation", "STB", 4, false, true)) << "name exists";
    EXPECT_FALSE(Status().AddRegister("STATus:X", "STB", 3, false, true)) << "QUEStionable has bit 3";
    // The name refused a line earlier is accepted with a free bit, so the failed call left no
    // entry behind.
    EXPECT_TRUE(Status().AddRegister("STATus:X", "STB", 4, false, true));
    EXPECT_FALSE(Status().AddConditionRegister("ROOT", nullptr, 0, false)) << "a root register has no bit";
    // An empty parent name together with bit -1 makes a root register. The same name was refused
    // above only because bit 0 came with a null parent.
    EXPECT_TRUE(Status().AddConditionRegister("ROOT", "", -1, false));
    EXPECT_TRUE(Status().RegisterExists("STATus:X"));
    EXPECT_TRUE(Has(a, "STATus:X"));
    Connection& b = NewConnection("b");
    ASSERT_TRUE(ConnectChannel(b));
    EXPECT_TRUE(Has(b, "STATus:X")) << "a manager made later builds it too";
    EXPECT_TRUE(Has(b, "ROOT"));
}

TEST_F(MultichannelStatusTest, ConditionsOfASubInstrumentWaitForItsManager)
{
    Connection& a = NewConnection("a");
    ASSERT_TRUE(ConnectChannel(a, true, 0));
    // Succeeds although no manager serves sub-instrument 2 yet: the value is stored for it, and
    // the manager of a must stay at 0.
    EXPECT_TRUE(Status().ModifyCondition(2, "STATus:QUEStionable", 0x800, 0x800)) << "no manager is concerned";
    EXPECT_EQ(Condition(a, "STATus:QUEStionable"), 0);
    // Switching the manager to sub-instrument 2 makes it take over the stored conditions, so 0x800
    // appears without another ModifyCondition().
    ManagerOf(a).SetSubInstrumentConditions(2);
    EXPECT_EQ(Condition(a, "STATus:QUEStionable"), 0x800);
    // The result depends on the register name being known, not on a manager being reached.
    EXPECT_FALSE(Status().ModifyCondition(2, "STATus:NONE", 1, 1));
}

TEST_F(MultichannelStatusTest, SetConditionBitReachesEveryActiveManager)
{
    Connection& a = NewConnection("a");
    Connection& b = NewConnection("b");
    ASSERT_TRUE(ConnectChannel(a, true, 0));
    ASSERT_TRUE(ConnectChannel(b, true, 1));
    for (Connection* c : {&a, &b}) {
        IQVScpiStatusRegister* pQues = nullptr;
        ASSERT_TRUE(ManagerOf(*c).GetRegisterInterface("STATus:QUEStionable", &pQues));
        // The condition bit is summarised into STB only when enabled. 0x800 is bit 11, the one set
        // below, and STB shows it as 0x08, which is bit 3 of QUEStionable.
        pQues->SetEnable(0x800);
    }
    EXPECT_TRUE(Status().SetConditionBit(0xFFFFFFFFu, "STATus:QUEStionable", 11, true));
    EXPECT_EQ(ManagerOf(a).GetStatusByte() & 0x08, 0x08);
    EXPECT_EQ(ManagerOf(b).GetStatusByte() & 0x08, 0x08);
    // Bit 16 lies outside the 16-bit register, so the call succeeds and changes nothing; a still
    // reads 0x800.
    EXPECT_TRUE(Status().SetConditionBit(0xFFFFFFFFu, "STATus:QUEStionable", 16, false)) << "mask 0";
    EXPECT_EQ(Condition(a, "STATus:QUEStionable"), 0x800);
    // The shift count wraps at 32, so bit 32 sets 0x001 and the condition becomes 0x800 + 0x001 =
    // 0x801.
    EXPECT_TRUE(Status().SetConditionBit(0xFFFFFFFFu, "STATus:QUEStionable", 32, true)) << "acts as bit 0";
    EXPECT_EQ(Condition(b, "STATus:QUEStionable"), 0x801);
    // Only b serves sub-instrument 1. Bit 11 was already set there, and the pulse ends with it
    // cleared: 0x801 becomes 0x001, while a keeps 0x801.
    EXPECT_TRUE(Status().PulseCondition(1, "STATus:QUEStionable", 0x800));
    EXPECT_EQ(Condition(b, "STATus:QUEStionable"), 0x001);
    EXPECT_EQ(Condition(a, "STATus:QUEStionable"), 0x801);
}

TEST_F(MultichannelStatusTest, RemovingTakesDescendantsFromTheListAndEveryManager)
{
    // Managers without input: a manager whose input starts without
    // "STATus:OPERation" stops on the missing register, as it must (below).
    Admin().StopRemoteOperation();
    // Adds a second level, STB to QUEStionable to POWer, so that the removal has to go deeper than
    // the direct children.
    ASSERT_TRUE(Status().AddRegister("STATus:QUEStionable:POWer", "STATus:QUEStionable", 1, false, true));
    const auto managers = dm->GetManagerList().GetAllManagers();
    ASSERT_FALSE(managers.empty());
    // Drops the reports made so far; the check for an empty list further down then covers the
    // removal alone.
    host.Take();
    Status().RemoveRegister("STB");
    for (const char* name : {"STB", "ESR", "STATus:OPERation", "STATus:QUEStionable", "STATus:QUEStionable:POWer"}) {
        EXPECT_FALSE(Status().RegisterExists(name)) << name;
        for (const auto& pManager : managers) {
            IQVScpiStatusRegister* pRegister = nullptr;
            EXPECT_FALSE(pManager->GetStatusPart().GetRegisterInterface(name, &pRegister)) << name;
        }
    }
    // PPE does not hang below STB and has to survive.
    EXPECT_TRUE(Status().RegisterExists("PPE"));
    EXPECT_TRUE(host.Take().empty());
    Status().RemoveRegister("X");
    auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "RemoveRegister() failed. Unknown register \"X\"");
}

TEST_F(MultichannelStatusTest, InputThatStopsOnTheMissingStandardRegistersEndsAndLetsTheStopGoOn)
{
    // Each manager makes a fatal report, and a process takes only ten: the
    // test runs in a fresh child process, however often it is repeated.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit code and the text on stderr. Failed expectations inside the
    // child are therefore turned into both at its end, and _Exit leaves without running
    // destructors.
    EXPECT_EXIT(
        {
            Admin().StopRemoteOperation();
            Status().RemoveRegister("STB");
            host.Take();
            Start();
            // Every manager's input reports the broken register set and ends; none is
            // left marked running for a stop to wait on.
            const auto managers = dm->GetManagerList().GetAllManagers();
            ASSERT_FALSE(managers.empty());
            for (const auto& pManager : managers) {
                EXPECT_TRUE(WaitUntil([&] { return !pManager->GetInputThreadPart().IsInputThreadRunning(); }));
            }
            Admin().StopRemoteOperation();
            size_t registerErrors = 0;
            for (const QvTest::Report& r : host.Take()) {
                // This report would mean that the stop had waited for an input thread still marked
                // as running.
                EXPECT_NE(r.message, "Input thread of the SCPI manager did not stop in time.");
                // Counted rather than merely found, because each manager has to report exactly
                // once; the total is compared with the number of managers.
                registerErrors += r.message == "Scpi status register error" ? 1 : 0;
            }
            EXPECT_EQ(registerErrors, managers.size());

            std::fprintf(stderr, "%s\n", ::testing::Test::HasFailure() ? "failed" : "stopped in order");
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "stopped in order");
}

TEST_F(MultichannelStatusTest, ExtendedRegistersAreAddedOnceAndConfiguredEverywhere)
{
    Connection& a = NewConnection("a");
    ASSERT_TRUE(ConnectChannel(a));
    EXPECT_FALSE(Status().ConfigureExtendedRegister("STATus:QUEStionable", {}, 0, 2)) << "not extended yet";
    // The name already exists as a plain register on bit 3 of STB and is still accepted once as an
    // extended one; the second call is refused.
    EXPECT_TRUE(Status().AddExtendedRegister("STATus:QUEStionable", "STB", 3, true));
    EXPECT_FALSE(Status().AddExtendedRegister("STATus:QUEStionable", "STB", 3, true));
    IQVScpiStatusRegisterExtended* pExtended = nullptr;
    ASSERT_TRUE(ManagerOf(a).GetExtendedRegisterInterface("STATus:QUEStionable", &pExtended));
    // Arguments are the bit map, the parent row and the mode. Row 4 and mode 2 are read back from
    // the existing manager, the map from one made later.
    EXPECT_TRUE(Status().ConfigureExtendedRegister("STATus:QUEStionable", {7, 8}, 4, 2));
    EXPECT_EQ(pExtended->GetMode(nullptr), 2u);
    EXPECT_EQ(pExtended->GetParentRow(nullptr), 4u);
    Connection& b = NewConnection("b");
    ASSERT_TRUE(ConnectChannel(b));
    IQVScpiStatusRegisterExtended* pLater = nullptr;
    ASSERT_TRUE(ManagerOf(b).GetExtendedRegisterInterface("STATus:QUEStionable", &pLater));
    std::vector<uint32_t> map;
    pLater->GetInstrumentBitMap(map);
    EXPECT_EQ(map, (std::vector<uint32_t>{7, 8})) << "a later manager applies the stored settings";

    // The extended part summarises into its base register and, through bit 13, STB.
    pExtended->SetMode(1);
    pExtended->Preset();
    // Enables the cell at 2, 5 that is set next; its condition then shows in the base register as
    // 0x0004, that is 1 << 2.
    ASSERT_TRUE(pExtended->SetDetailBit(0, CScpiStatusRegisterExtended::Detail_Enable, 2, 5, true));
    ASSERT_TRUE(pExtended->SetCellCondition(2, 5, true));
    EXPECT_EQ(Condition(a, "STATus:QUEStionable") & 0x0004, 0x0004);
    // Clearing the status must also take the summary bit out of the base register's condition.
    ManagerOf(a).ClearStatus();
    EXPECT_EQ(Condition(a, "STATus:QUEStionable") & 0x0004, 0);
}

}  // namespace
}  // namespace QvDeviceManagerTest
