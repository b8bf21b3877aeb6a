// The position response: unset slots, copies through the setters, the whole fix record.
#include <Corvel/LbsPositionResponse.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <memory>

namespace {

// Responses are filled through setters, copied, and read back through getters, so the checks cover
// what a caller can observe. Measurement blocks are changed by taking one from a getter into a
// local, editing it and handing it back through the setter. Responses and fix records live on the
// heap, which keeps them off the test's stack: a fix record has room for at least 8 x 6 x 64 =
// 3072 satellite entries. Unset coordinates read as -DBL_MAX, the lowest finite double, and that
// also holds for slot numbers past the last usable one.
TEST(PositionResponseTest, DefaultResponseReportsNoPositionAndNoError)
{
    const auto response = std::make_unique<LbsPositionResponse>();
    for (unsigned index = 0; index < 5; ++index) {
        EXPECT_EQ(-DBL_MAX, response->getLatitude(index)) << index;
        EXPECT_EQ(-DBL_MAX, response->getLongitude(index)) << index;
        EXPECT_EQ(-DBL_MAX, response->getAltitude(index)) << index;
    }
    EXPECT_EQ("", response->PositioningError());
    EXPECT_EQ(LbsCommon::NO_POSITIONING_ERROR, response->PositioningErrorCode());
    EXPECT_EQ(0, response->getFixSatInfo().numGnss);
    EXPECT_EQ(-1, response->getFixSatInfo().reserved);
}

TEST(PositionResponseTest, PositionSlotsBeyondTwoAreIgnored)
{
    auto response = std::make_unique<LbsPositionResponse>();
    response->setPosition(2, 1.0, 2.0, 3.0);
    // Slot 2 is filled first, so a write to slot 3 that spilled into its neighbour would replace
    // the 1.0 or 3.0 checked below.
    response->setPosition(3, 9.0, 9.0, 9.0);
    EXPECT_EQ(1.0, response->getLatitude(2));
    EXPECT_EQ(3.0, response->getAltitude(2));
    EXPECT_EQ(-DBL_MAX, response->getLatitude(3));
}

TEST(PositionResponseTest, CopyChangedThroughItsSettersLeavesTheSourceIntact)
{
    auto source = std::make_unique<LbsPositionResponse>();
    BluetoothInformation bt;
    // Two elements here, against one left in the copy after pop_back, let the size checks tell
    // source and copy apart.
    bt.btElements.resize(2);
    bt.btElements[0].text1 = "first";
    source->setBtMeasurement(bt);
    WcdmaMeasurements wcdma;
    wcdma.wcdmaMeasurements.resize(1);
    wcdma.wcdmaMeasurements[0].int1 = 5;
    source->setWcdmaMeasurement(wcdma);
    TbsInfo tbs;
    tbs.elements = {TbsElementInfo{1, 2, 3}};
    tbs.valid = true;
    source->setTbsMeasurement(tbs);
    source->Confidence(68);

    auto copy = std::make_unique<LbsPositionResponse>(*source);
    // This local is a separate object; editing it leaves copy unchanged until setBtMeasurement
    // puts it back. The WCDMA and TBS blocks below follow the same take, edit and put back order.
    BluetoothInformation changedBt = copy->getBtMeasurement();
    changedBt.btElements[0].text1 = "changed";
    changedBt.btElements.pop_back();
    copy->setBtMeasurement(changedBt);
    WcdmaMeasurements changedWcdma = copy->getWcdmaMeasurement();
    changedWcdma.wcdmaMeasurements[0].int1 = 99;
    copy->setWcdmaMeasurement(changedWcdma);
    TbsInfo changedTbs = copy->getTbsMeasrInfo();
    changedTbs.elements.clear();
    copy->setTbsMeasurement(changedTbs);
    copy->Confidence(1);

    // ASSERT stops the test if the list is too short, which protects the index 0 access on the
    // next line.
    ASSERT_EQ(2u, source->getBtMeasurement().getBtMeasurements().size());
    EXPECT_EQ("first", source->getBtMeasurement().btElements[0].text1);
    EXPECT_EQ(5, source->getWcdmaMeasurement().getWcdmaMeasurements()[0].int1);
    EXPECT_EQ(1u, source->getTbsMeasrInfo().elements.size());
    EXPECT_EQ(68, source->Confidence());
    EXPECT_EQ("changed", copy->getBtMeasurement().btElements[0].text1);
    EXPECT_EQ(99, copy->getWcdmaMeasurement().wcdmaMeasurements[0].int1);
    EXPECT_TRUE(copy->getTbsMeasrInfo().elements.empty());

    *copy = *source;
    // The assignment replaces the copy's single changed element with the two from the source, so
    // old list contents must be dropped, not added to.
    EXPECT_EQ(2u, copy->getBtMeasurement().btElements.size());
    LbsPositionResponse& alias = *copy;
    *copy = alias;
    // After assigning the response to itself through the alias, the list must still hold both
    // elements.
    EXPECT_EQ(2u, copy->getBtMeasurement().btElements.size());
}

TEST(PositionResponseTest, FixRecordIsCopiedWhole)
{
    auto fix = std::make_unique<WrapperDll::_FIX_INFO>();
    // The final memcmp compares raw bytes, padding included, so the whole block gets a known value
    // before the fields are set.
    std::memset(fix.get(), 0, sizeof(*fix));
    fix->numGnss = 8;
    // The last entry is used at all three levels: index 7 for a count of 8, index 5 for 6 and
    // index 63 for 64. A copy that stopped short of these counts would lose the residual.
    fix->fix_gnss_element[7].numSigs = 6;
    fix->fix_gnss_element[7].fix_signal_element[5].numSats = 64;
    fix->fix_gnss_element[7].fix_signal_element[5].fix_sat_element[63].residual = 1.25;
    auto response = std::make_unique<LbsPositionResponse>();
    response->setFixSatInfo(*fix);
    auto copy = std::make_unique<LbsPositionResponse>(*response);
    const auto back = std::make_unique<WrapperDll::_FIX_INFO>(copy->getFixSatInfo());
    // One comparison covers the setter, the copy constructor and the getter, since the record has
    // passed through all three.
    EXPECT_EQ(0, std::memcmp(fix.get(), back.get(), sizeof(*fix)));
}

TEST(PositionResponseTest, SimpleMembersRoundTrip)
{
    auto r = std::make_unique<LbsPositionResponse>();
    // Neighbouring members get consecutive values, 1 to 6, so a setter that wrote to the wrong one
    // would be noticed when they are read back.
    r->OrientationMajorAxis(1);
    r->UncertaintyAlt(2);
    r->UncertainlySemiMajor(3);
    r->UncertainlySemiMinor(4);
    r->VerticalConfidence(5);
    r->HorizontalConfidence(6);
    r->HighAccuracyMeasurement_R15(true);
    r->setInfoVal(7);
    // The cast is needed because an int does not convert to an enum implicitly. The error text is
    // set afterwards and must leave this code at 5.
    r->PositioningErrorCode(static_cast<LbsCommon::PositioningErrorCode>(5));
    r->setGnssTod(8);
    r->setPositioningError("lost");
    r->setUtcReferenceTime(9);
    r->setResponseTime(10);
    // The half shows that the elapsed time keeps its fraction, unlike the whole-number response
    // time.
    r->setScenStartToFixElapsedTime(11.5);
    ThreeDPosition p;
    p.Present(true);
    p.setLocationSource("BARO");
    r->set3DMeasurement(p);
    baroElement baro;
    baro.present = true;
    baro.text1 = "hPa";
    r->setBaroMeasurement(baro);
    EXPECT_EQ(1, r->OrientationMajorAxis());
    EXPECT_EQ(2, r->UncertaintyAlt());
    EXPECT_EQ(3, r->UncertainlySemiMajor());
    EXPECT_EQ(4, r->UncertainlySemiMinor());
    EXPECT_EQ(5, r->VerticalConfidence());
    EXPECT_EQ(6, r->HorizontalConfidence());
    EXPECT_TRUE(r->HighAccuracyMeasurement_R15());
    EXPECT_EQ(7u, r->getInfoVal());
    EXPECT_EQ(5u, r->PositioningErrorCode());
    EXPECT_EQ(8u, r->getGnssTod());
    EXPECT_EQ("lost", r->PositioningError());
    EXPECT_EQ(9u, r->getUtcReferenceTime());
    EXPECT_EQ(10, r->getResponseTime());
    EXPECT_EQ(11.5, r->getScenStartToFixElapsedTime());
    EXPECT_EQ("BARO", r->get3DMeasurement().getLocationSource());
    EXPECT_TRUE(r->getBaroMeasurement().present);
    EXPECT_EQ("hPa", r->getBaroMeasurement().text1);
}

}  // namespace
