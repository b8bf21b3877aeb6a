// The measurement element classes: defaults, deep copies, moves and self-assignment.
#include <Corvel/LbsEcidMeasurement.h>
#include <Corvel/LbsGnssMeasurement.h>
#include <Corvel/LbsOtdoaMeasurement.h>
#include <Corvel/LbsRadioMeasurements.h>
#include <Corvel/LbsSensorMeasurements.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Value semantics are checked by building local objects, copying, moving or assigning them, and
// then looking at both sides, so a list shared between two objects would show up as a changed
// source. FilledTbs supplies the TbsInfo for the move and self-assignment tests. Its number, list,
// count, flag and protocol differ from what a default TbsInfo reports, so a value lost on the way
// cannot pass for one that was kept. The tests share no state and can run in any order.
TbsInfo FilledTbs()
{
    TbsInfo tbs;
    tbs.int1 = 9;
    tbs.elements = {TbsElementInfo{1, 2, 3}, TbsElementInfo{4, 5, 6}};
    tbs.text1 = "beacons";
    tbs.elementCount = 2;
    tbs.valid = true;
    tbs.setProtocol(static_cast<LocPosProtocol>(2));
    return tbs;
}

TEST(MeasurementClassesTest, DefaultThreeDPositionIsAbsentWithUnsetCoordinates)
{
    // The object is const, so the getters used here must stay const members. The expected doubles
    // are whole numbers that a double holds exactly, which is why plain equality is enough.
    const ThreeDPosition p;
    EXPECT_FALSE(p.Present());
    EXPECT_EQ(2147483647.0, p.DbhLatitude());
    EXPECT_EQ(2147483647.0, p.DbhLongitude());
    EXPECT_EQ(-999.0, p.Dbh_conf_horiz());
    EXPECT_EQ(-999.0, p.Dbh_conf_vert());
    EXPECT_EQ(-999.0, p.Dbh_uncert_semimajor());
    EXPECT_EQ(-999.0, p.Dbh_uncert_semiminor());
    EXPECT_EQ("", p.getLocationSource());
}

TEST(MeasurementClassesTest, DefaultsOfTheHeaderConstructors)
{
    const BluetoothInformation bt;
    EXPECT_EQ("", bt.errorText);
    EXPECT_FALSE(bt.errorPresent);
    // The unset error type is -1 while the element count starts at 0, so the two defaults must not
    // be merged into one.
    EXPECT_EQ(-1, bt.getErrorType());
    EXPECT_EQ(0, bt.NumofBtElements());
    EXPECT_TRUE(bt.btElements.empty());

    const TbsInfo tbs;
    EXPECT_EQ(-1, tbs.int1);
    EXPECT_TRUE(tbs.elements.empty());
    EXPECT_EQ(0, tbs.elementCount);
    EXPECT_FALSE(tbs.valid);
    EXPECT_EQ(4, tbs.getProtocol());

    const baroElement baro;
    EXPECT_FALSE(baro.present);
    EXPECT_EQ(0, baro.int1);
    EXPECT_EQ(0, baro.int4);
    EXPECT_EQ(-1, baro.int5);
    EXPECT_EQ(4, baro.getProtocol());

    EXPECT_TRUE(LteMeasurements().lteMeasurements.empty());
    EXPECT_TRUE(WcdmaMeasurements().wcdmaMeasurements.empty());
}

// The list and text are taken from the source while the plain values are copied. After the move
// elementCount is still 2 although elements is empty, so the count cannot stand in for the list
// size on a moved-from object.
TEST(MeasurementClassesTest, MovedFromTbsInfoHasAnEmptyListAndTextAndKeepsTheRest)
{
    TbsInfo source = FilledTbs();
    const TbsInfo moved(std::move(source));
    EXPECT_EQ(2u, moved.elements.size());
    EXPECT_EQ("beacons", moved.text1);
    EXPECT_TRUE(source.elements.empty());
    // The standard leaves a moved-from string valid but unspecified; this check asks for more,
    // namely that it is empty.
    EXPECT_EQ("", source.text1);
    EXPECT_EQ(9, source.int1);
    EXPECT_EQ(2, source.elementCount);
    EXPECT_TRUE(source.valid);
    EXPECT_EQ(2, source.getProtocol());

    TbsInfo other = FilledTbs();
    TbsInfo target;
    // Assignment to an existing object is a separate operator from the move constructor above, so
    // it needs its own check. Index 1 is the element {4, 5, 6}, whose third value is 6.
    target = std::move(other);
    EXPECT_EQ(6u, target.elements[1].value3);
    EXPECT_EQ(2, target.getProtocol());
    EXPECT_TRUE(other.elements.empty());
    EXPECT_EQ("", other.text1);
    EXPECT_EQ(9, other.int1);
}

TEST(MeasurementClassesTest, TbsElementMoveAssignmentCopiesItsValues)
{
    TbsElementInfo source{7, 8, 9};
    TbsElementInfo target;
    target = std::move(source);
    EXPECT_EQ(7u, target.value1);
    EXPECT_EQ(9u, target.value3);
    // The source still reads 8 after the move, since moving plain numbers only copies them.
    EXPECT_EQ(8u, source.value2);
}

TEST(MeasurementClassesTest, SelfAssignmentLeavesTextsAndListsUnchanged)
{
    BluetoothInformation bt;
    bt.errorText = "no adapter";
    bt.btElements.push_back(bluetoothElement{});
    bt.btElements.back().text1 = "beacon";
    BluetoothInformation& alias = bt;
    // The reference names the same object, so this is a self-assignment. A copy that cleared its
    // own list or text before reading the source would lose both here.
    bt = alias;
    EXPECT_EQ("no adapter", bt.errorText);
    ASSERT_EQ(1u, bt.btElements.size());
    EXPECT_EQ("beacon", bt.btElements[0].text1);

    TbsInfo tbs = FilledTbs();
    TbsInfo& tbsAlias = tbs;
    tbs = tbsAlias;
    EXPECT_EQ(2u, tbs.elements.size());
    // Self-move is the harder case: library containers moved onto themselves may end up in an
    // unspecified state, so both elements and the text survive only if the operator copes with it.
    tbs = std::move(tbsAlias);
    EXPECT_EQ(2u, tbs.elements.size());
    EXPECT_EQ("beacons", tbs.text1);
}

TEST(MeasurementClassesTest, CopiesAreDeepAndListGettersReturnCopies)
{
    GnssMeasurement gnss;
    SignalMeasurement signal;
    // The 1 is widened before the shift because shifting a 32-bit int by 40 is undefined. Bit 40
    // lies above the low 32 bits, so the later narrowing cast yields 3.
    signal.signalId = (std::int64_t(1) << 40) | 3;
    signal.satelliteMeasurements.push_back(SatelliteMeasurement{});
    // push_back stores a copy, so the satellite has to be in signal before this line; one added
    // afterwards would not reach gnss.
    gnss.signalMeasurements.push_back(signal);
    GnssMeasurement copy = gnss;
    copy.signalMeasurements[0].satelliteMeasurements[0].satelliteId = 12;
    EXPECT_EQ(0, gnss.signalMeasurements[0].satelliteMeasurements[0].satelliteId);
    EXPECT_EQ(3, static_cast<std::int32_t>(gnss.getSignalMeasurement()[0].signalId));
    EXPECT_EQ(1u, gnss.getSignalMeasurement()[0].getSatelliteMeasurement().size());

    OtdoaMeasurement otdoa;
    otdoa.signalMeasurementInformation.refValue3 = 33;
    otdoa.signalMeasurementInformation.neighbourMeasurements.resize(2);
    EXPECT_EQ(33, otdoa.getOtdoaSignalMeasurementInformation().refValue3);
    EXPECT_EQ(2u, otdoa.getOtdoaSignalMeasurementInformation().getOtdoaNeighborMeasurements().size());

    EcidMeasurement ecid;
    ecid.signalMeasurementInformation.measuredResults.resize(1);
    ecid.signalMeasurementInformation.measuredResults[0].servingCell = true;
    EcidMeasurement ecidCopy = ecid;
    ecidCopy.signalMeasurementInformation.measuredResults.clear();
    EXPECT_TRUE(ecid.signalMeasurementInformation.getMeasuredResultsList()[0].servingCell);

    WlanMeasurementInformation wlan;
    wlan.wlanElements.resize(1);
    // The count is set separately from the list size. The same name without an argument reads it
    // back, here from a copy-constructed object.
    wlan.NumOfWlanElements(1);
    EXPECT_EQ(1u, wlan.getWlanMeasurements().size());
    EXPECT_EQ(1, WlanMeasurementInformation(wlan).NumOfWlanElements());
}

}  // namespace
