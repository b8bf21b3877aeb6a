#include <QVZURODirizoz/AssistanceDataStore.hpp>

#include "TestText.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

using namespace QVZURODirizoz;
using QVZURODirizozTest::printed;
using QVZURODirizozTest::thrownText;

namespace {

AssistanceDataValues fullValues(double base)
{
    AssistanceDataValues v;
    v.setDoppler0(base);
    v.setDoppler1(base + 1);
    v.setDopplerUncertainty(base + 2);
    v.setCodePhaseChips(base + 3);
    v.setCodePhase(base + 4);
    v.setGPSBit(base + 5);
    v.setSearchWindow(base + 6);
    v.setAzimuth(base + 7);
    v.setElevation(base + 8);
    v.setTow(base + 9);
    return v;
}

AssistanceDataSet setWith(unsigned int sat, double base)
{
    AssistanceDataSet set;
    set.addData(SatID(sat), fullValues(base));
    return set;
}

}  // namespace

TEST(AssistanceDataValuesTest, ValidOnlyWithEveryDoubleSet)
{
    AssistanceDataValues v;
    EXPECT_FALSE(v.isValid());
    EXPECT_EQ(v.getDopplerUnit(), AssistanceDataValues::DOPPLER_UNKNOWN);
    EXPECT_EQ(v.getCodePhaseUnit(), AssistanceDataValues::CODEPHASE_UNKNOWN);
    EXPECT_EQ(printed(v), "'invalid AssistanceDataValues'");

    v = fullValues(0);
    EXPECT_TRUE(v.isValid());  // units left unknown
    EXPECT_EQ(printed(v),
              "Doppler 0th=0 Hz, Doppler 1st=1 Hz/sec, Doppler Uncert=2 Hz, Code Phase Chip=3 chip, "
              "Integer Code Phase=4, GPS Bit=5, Code Phase Search Window=6 chip, Azimuth=7 deg, "
              "Elevation=8 deg");

    // Each double on its own makes the values invalid again.
    void (AssistanceDataValues::*setters[])(double) = {
        &AssistanceDataValues::setDoppler0,           &AssistanceDataValues::setDoppler1,
        &AssistanceDataValues::setDopplerUncertainty, &AssistanceDataValues::setCodePhaseChips,
        &AssistanceDataValues::setCodePhase,          &AssistanceDataValues::setGPSBit,
        &AssistanceDataValues::setSearchWindow,       &AssistanceDataValues::setAzimuth,
        &AssistanceDataValues::setElevation,          &AssistanceDataValues::setTow};
    for (auto setter : setters) {
        AssistanceDataValues one = fullValues(0);
        (one.*setter)(UNDEF_DOUBLE);
        EXPECT_FALSE(one.isValid());
    }
}

TEST(AssistanceDataSetTest, EntriesAndPrinter)
{
    AssistanceDataSet set;
    EXPECT_FALSE(set.isValid());
    EXPECT_EQ(printed(set), "'empty AssistanceDataSet'\n");

    set.addData(SatID(3), AssistanceDataValues());
    EXPECT_FALSE(set.isValid());
    EXPECT_FALSE(set.isDataAvailable(SatID(3)));
    set.addData(SatID(12), fullValues(0));
    EXPECT_TRUE(set.isValid());
    EXPECT_TRUE(set.isDataAvailable(SatID(12)));
    EXPECT_FALSE(set.isDataAvailable(SatID(4)));
    EXPECT_EQ(set.getData(SatID(12)).getAzimuth(), 7.0);

    EXPECT_EQ(thrownText([&] { set.getData(SatID(4)); }), "Cannot find a data set for satellite ID 4");
    EXPECT_EQ(thrownText([&] { set.getData(SatID(99)); }), "Cannot find a data set for satellite ID SatID invalid");

    // Highest satellite first.
    EXPECT_EQ(printed(set), "Assistance Data Set:\nSatellite #12: " + printed(fullValues(0)) +
                                "\nSatellite #3: 'invalid AssistanceDataValues'\n");
}

TEST(AssistanceDataStoreTest, NearestStampWithinTolerance)
{
    AssistanceDataStore store;
    store.addDataSet(1000, setWith(5, 1000));
    store.addDataSet(1090, setWith(5, 1090));
    ASSERT_EQ(store.getMaxTimeOffset(), 45u);

    const struct {
        unsigned int asked;
        bool found;
        unsigned int stamp;
    } cases[] = {{1000, true, 1000}, {1044, true, 1000}, {1045, true, 1000}, {1046, true, 1090},
                 {1136, false, 0},   {955, true, 1000},  {954, false, 0},    {4000000000u, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        unsigned int tow = c.asked;
        EXPECT_EQ(store.isSetAvailable(tow), c.found);
        EXPECT_EQ(tow, c.found ? c.stamp : c.asked);
        tow = c.asked;
        if (c.found) {
            EXPECT_EQ(store.getSet(tow).getData(SatID(5)).getDoppler0(), static_cast<double>(c.stamp));
            EXPECT_EQ(tow, c.stamp);
            tow = c.asked;
            EXPECT_EQ(store.getValues(tow, SatID(5)).getDoppler0(), static_cast<double>(c.stamp));
            EXPECT_EQ(tow, c.stamp);
        } else {
            EXPECT_THROW(store.getSet(tow), std::runtime_error);
            EXPECT_THROW(store.getValues(tow, SatID(5)), std::runtime_error);
            EXPECT_EQ(tow, c.asked);
        }
    }
}

TEST(AssistanceDataStoreTest, TieGoesToTheEarlierStamp)
{
    AssistanceDataStore store;
    store.setMaxTimeOffset(100);
    store.addDataSet(900, setWith(1, 900));
    store.addDataSet(1100, setWith(1, 1100));
    unsigned int tow = 1000;
    EXPECT_EQ(store.getSet(tow).getData(SatID(1)).getDoppler0(), 900.0);
    EXPECT_EQ(tow, 900u);

    AssistanceDataStore fromZero;
    fromZero.addDataSet(0, setWith(1, 0));
    tow = 10;
    EXPECT_TRUE(fromZero.isSetAvailable(tow));
    EXPECT_EQ(tow, 0u);
}

TEST(AssistanceDataStoreTest, ValuesForMissingSatellite)
{
    std::ostringstream normal, debug;
    AssistanceDataStore store(&normal, &debug);
    store.addDataSet(1000, setWith(5, 1000));

    unsigned int tow = 1010;
    EXPECT_FALSE(store.areValuesAvailable(tow, SatID(6)));
    EXPECT_EQ(tow, 1010u);  // a set was found, but not for this satellite
    EXPECT_TRUE(store.areValuesAvailable(tow, SatID(5)));
    EXPECT_EQ(tow, 1000u);

    tow = 1010;
    EXPECT_EQ(thrownText([&] { store.getValues(tow, SatID(6)); }), "Cannot find a data set for satellite ID 6");
    EXPECT_EQ(tow, 1010u);

    debug.str("");
    normal.str("");
    EXPECT_EQ(store.getValues(tow, SatID(5)).getElevation(), 1008.0);
    EXPECT_EQ(debug.str(),
              "AssistanceDataStore::getValues(1010, 5): Searching for values\n"
              "AssistanceDataStore::getValues(1010, 5): No direct hit. Searching within search window\n");
    EXPECT_EQ(normal.str(), "AssistanceDataStore::getValues(1010, 5): Returning at TOW 1000 with values " +
                                printed(fullValues(1000)) + "\n");

    tow = 2000;
    EXPECT_EQ(thrownText([&] { store.getValues(tow, SatID(5)); }),
              "AssistanceDataStore::getValues(2000, 5): Cannot find any data even in a search window of +-45 ms");
}

TEST(AssistanceDataStoreTest, EmptyStoreRefusalsAndPrinter)
{
    AssistanceDataStore store;
    EXPECT_FALSE(store.isValid());
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.startTOW(), 0u);
    unsigned int tow = 5000;
    EXPECT_EQ(thrownText([&] { store.getSet(tow); }),
              "AssistanceDataStore::getSet(5000): Cannot find a data set even in search windows of +-45 ms");
    EXPECT_EQ(thrownText([&] { store.getValues(tow, SatID(1)); }),
              "AssistanceDataStore::getValues(5000, 1): Cannot find any data even in a search window of +-45 ms");
    EXPECT_EQ(printed(store), "'empty AssistanceDataStore'\n");

    store.addDataSet(2000, AssistanceDataSet());
    store.addDataSet(1000, setWith(2, 0));
    EXPECT_TRUE(store.isValid());
    EXPECT_EQ(store.startTOW(), 1000u);
    EXPECT_EQ(printed(store), "AssistanceDataStore:\nGPS TOW 1000: Assistance Data Set:\nSatellite #2: " +
                                  printed(fullValues(0)) + "\n\nGPS TOW 2000: 'empty AssistanceDataSet'\n\n");

    // A copy keeps tolerance and sets; clear keeps the tolerance.
    store.setMaxTimeOffset(7);
    AssistanceDataStore copy = store;
    store.clear();
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(store.getMaxTimeOffset(), 7u);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.getMaxTimeOffset(), 7u);
}
