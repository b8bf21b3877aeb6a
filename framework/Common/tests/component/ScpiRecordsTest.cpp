// The records that cross the SCPI interfaces, and the default observer.
#include <gtest/gtest.h>

#include <cstring>

#include "../support/TestHost.h"
#include "QvComponentServiceInterfaces.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiCmdSet.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiMultichannelEventObserver.h"
#include "QvScpiParserInterfaces.h"
#include "QvStatusRegisterData.h"

using namespace QvOrvane;
using QvTest::TestHost;

TEST(CmdSet, BuildCopiesTheTreeAndCopiesShareIt)
{
    uint8_t records[80];
    // Each byte equals its index, so the first byte of the tree is known to be 0.
    for (size_t i = 0; i < sizeof records; ++i) {
        records[i] = static_cast<uint8_t>(i);
    }
    SCmdSet set = SCmdSet::Build(nullptr, sizeof records, records, "Kernel", 0, false, true, false, "Extra");
    // Changes the source after the build. The tree still starts with 0, so the set owns a copy and
    // the caller may reuse the buffer.
    records[0] = 0xFF;
    EXPECT_EQ(set.GetTree()[0], 0);
    EXPECT_EQ(set.m_uTreeSize, 80u);
    EXPECT_EQ(set.m_uSetType, static_cast<uint32_t>(CmdSetType_AlwaysActive));
    EXPECT_TRUE(set.m_bActive) << "a set of parser type 0 is always active";
    EXPECT_STREQ(set.sName.c_str(), "Kernel");
    EXPECT_STREQ(set.sExtraText.c_str(), "Extra");

    SCmdSet copy = set;
    EXPECT_EQ(copy.GetTree(), set.GetTree());
    // A copied set points to the same reference-counted tree, so a write through one of them would
    // show in the other.
    EXPECT_EQ(set.m_pTree.use_count(), 2);

    // Parser type 1 instead of 0 makes the set switchable, and such a set starts inactive.
    SCmdSet switchable = SCmdSet::Build(nullptr, sizeof records, records, "Sw", 1, false, true, false, nullptr);
    EXPECT_EQ(switchable.m_uSetType, static_cast<uint32_t>(CmdSetType_Switchable));
    EXPECT_FALSE(switchable.m_bActive);

    // A set that was not built has no tree: the size is 0 and the pointer null, so code must check
    // before it reads.
    SCmdSet fresh;
    EXPECT_EQ(fresh.m_uTreeSize, 0u);
    EXPECT_EQ(fresh.GetTree(), nullptr);
    EXPECT_TRUE(fresh.sName.IsEmpty());
}

TEST(StatusRegisterData, SubInstrumentBeyondTheLimitIsReportedAndChangesNothing)
{
    TestHost& host = TestHost::Installed();
    host.Take();
    // A null parent name is stored as an empty text.
    StatusRegisterData data("OPER", nullptr, 7, StatusRegisterKind_Scpi, false, false);
    EXPECT_TRUE(data.m_sParentName.IsEmpty());
    data.SetCondition(9, 0x1234);
    // The first value selects the bits to clear and the second the bits to set: 0x1234 without
    // 0x00FF is 0x1200, and with 0x0001 it becomes 0x1201.
    data.ModifyCondition(9, 0x00FF, 0x0001);
    EXPECT_EQ(data.GetCondition(9), 0x1201);
    EXPECT_TRUE(host.Take().empty());

    // A copy of the whole array, so that a write to a neighbouring entry would be noticed too.
    uint16_t before[StatusRegisterData::SubInstrumentCount];
    std::memcpy(before, data.m_aConditions, sizeof before);
    // Index 9 was accepted and 10 is the first one refused. Both calls only report, one report
    // each, and the caller gets no error result.
    data.SetCondition(10, 0xFFFF);
    data.ModifyCondition(10, 0xFFFF, 0xFFFF);
    EXPECT_EQ(std::memcmp(before, data.m_aConditions, sizeof before), 0);
    auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].message, "Sub-instrument index exceeds hard-coded limit. Sorry!");
    EXPECT_EQ(reports[0].condition, "iSubInstrument < sizeof(m_aConditions) / sizeof(RegType)");
}

TEST(StatusRegisterData, StandardRecords)
{
    // The parent is given by name and the bit says where the register is summed up in it. A bit of
    // -1 means there is none, as for PPE, which ends the chain, and for STB, which names a parent
    // but does not update it.
    struct Row {
        const char* name;
        const char* parent;
        int32_t bit;
        uint32_t kind;
        bool parentUpdate;
    };
    const Row rows[] = {{"PPE", "", -1, 0, false},
                        {"STB", "PPE", -1, 0, false},
                        {"ESR", "STB", 5, 1, true},
                        {"STATus:OPERation", "STB", 7, 2, true},
                        {"STATus:QUEStionable", "STB", 3, 2, true}};
    for (const Row& row : rows) {
        const StatusRegisterDataPtr& p = GetStandardStatusRegister(row.name);
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_STREQ(p->m_sName.c_str(), row.name);
        EXPECT_STREQ(p->m_sParentName.c_str(), row.parent);
        EXPECT_EQ(p->m_iBitInParent, row.bit);
        EXPECT_EQ(p->m_eKind, row.kind);
        EXPECT_FALSE(p->m_bEnableAll);
        EXPECT_EQ(p->m_bParentUpdate, row.parentUpdate);
        EXPECT_FALSE(p->m_bExtendedSettings);
        EXPECT_TRUE(p->m_aInstrumentBitMap.empty());
        EXPECT_EQ(p->m_iParentRow, 0u);
        EXPECT_EQ(p->m_eExtendedMode, 0u);
    }
    // Records are found by their full name; the short form is not resolved.
    EXPECT_EQ(GetStandardStatusRegister("OPER"), nullptr);
}

TEST(MultichannelEventObserver, DefaultsLetEverythingThroughAndKeepTheId)
{
    CBScpiMultichannelEventObserver observer;
    EXPECT_EQ(observer.GetEventMask(), 0xFFFFFFFFu);
    QvUuid id;
    // Filled with a pattern so that the null GUID must have been written by GetObserverId and
    // cannot be left over.
    std::memset(&id, 0xAB, sizeof id);
    observer.GetObserverId(&id);
    EXPECT_TRUE(id.IsNull());
    const QvUuid given = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    observer.SetObserverId(given);
    observer.GetObserverId(&id);
    EXPECT_EQ(id, given);
    // False means that the error is not filtered out, so a derived observer overrides only what it
    // wants to change.
    EXPECT_FALSE(observer.FilterError(0, 1, -100, "x", "", false, nullptr));
    EXPECT_TRUE(observer.Selftest(0, 1));
    EXPECT_EQ(observer.Calibrate(0, 1), 0);
}

TEST(MultichannelEventObserver, ManagerNotificationsDropTheirReference)
{
    CBScpiMultichannelEventObserver observer;
    // A reference count without a manager behind it is all the observer sees.
    ScpiManagerPtr manager(std::make_shared<int>(0), static_cast<CScpiManager*>(nullptr));
    // The pointer shares the count of an int but holds a null manager, so the observer must not
    // use the manager itself. An observer that kept a copy from any of the four calls would leave
    // the count above 1.
    observer.ManagerCreated(1, manager);
    observer.ManagerActivated(1, 2, manager);
    observer.ManagerDeactivated(1, 2, manager);
    observer.ManagerDestroyed(1, manager);
    EXPECT_EQ(manager.use_count(), 1);
}
