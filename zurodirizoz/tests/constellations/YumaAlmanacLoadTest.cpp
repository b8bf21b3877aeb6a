// The worker's Yuma almanac loads (GPS, Galileo, BeiDou): epochs, availability, copies and
// the failures of an empty name, an empty file and an unreadable one.

#include "ReaderTestSupport.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;

namespace {

std::string yumaRecord(int prn, long toa)
{
    const std::string id = (prn < 10 ? "0" : "") + std::to_string(prn);
    return "******** Week  377 almanac for PRN-" + id +
           " ********\n"
           "ID:                         " +
           id +
           "\n"
           "Health:                     000\n"
           "Eccentricity:               0.6597995758E-002\n"
           "Time of Applicability(s):  " +
           std::to_string(toa) +
           ".0000\n"
           "Orbital Inclination(rad):   0.9893061549\n"
           "Rate of Right Ascen(r/s):  -0.7508884204E-008\n"
           "SQRT(A)  (m 1/2):           5153.683594\n"
           "Right Ascen at Week(rad):  -0.5644326501E+000\n"
           "Argument of Perigee(rad):  -1.781409342\n"
           "Mean Anom(rad):             0.4668447322E+000\n"
           "Af0(s):                     0.8964538574E-004\n"
           "Af1(s/s):                   0.3637978807E-011\n"
           "week:                        377\n\n";
}

class YumaAlmanacLoad : public WorkerTest {};

}  // namespace

TEST_F(YumaAlmanacLoad, ThreeSatellitesGiveTheStoresEpochOnEachSystem)
{
    TempFile three("three.alm", yumaRecord(1, 503808) + yumaRecord(5, 319488) + yumaRecord(9, 405504));
    using Setter = gpstk::CommonTime (QVZURODirizozImpl::*)(const std::string&);
    using Test = bool (QVZURODirizozImpl::*)() const;
    using Getter = gpstk::YumaAlmanacStore (QVZURODirizozImpl::*)() const;
    const struct {
        Setter set;
        Test available;
        Getter get;
    } systems[] = {
        {&QVZURODirizozImpl::setGpsAlmanac, &QVZURODirizozImpl::isGpsAlmanacAvailable,
         &QVZURODirizozImpl::getGpsAlmanac},
        {&QVZURODirizozImpl::setGalAlmanac, &QVZURODirizozImpl::isGalAlmanacAvailable,
         &QVZURODirizozImpl::getGalAlmanac},
        {&QVZURODirizozImpl::setBDSAlmanac, &QVZURODirizozImpl::isBdsAlmanacAvailable,
         &QVZURODirizozImpl::getBdsAlmanac},
    };
    for (const auto& s : systems) {
        EXPECT_FALSE((worker().*s.available)());
        const gpstk::GPSWeekSecond epoch((worker().*s.set)(three.path()));
        EXPECT_EQ(epoch.getWeek() % 1024, 377);
        EXPECT_DOUBLE_EQ(epoch.getSOW(), 319488.0) << "the earliest time of applicability";
        EXPECT_TRUE((worker().*s.available)());
        const gpstk::YumaAlmanacStore copy = (worker().*s.get)();
        EXPECT_EQ(copy.size(), 3u);
        EXPECT_EQ(copy.findAlmanac(gpstk::SatID(1, gpstk::SatID::systemGPS)).getToaSOW(), 503808);
    }
    EXPECT_THAT(m_debug.str(), HasSubstr("QVZURODirizoz::initialize(): Loaded almanac file '" + three.path() + "'"));
}

TEST_F(YumaAlmanacLoad, RealFilesResolveTheirWeeksNearTheReferenceTime)
{
    // The GPS initialiser's epoch is the handler's reference time; the files' ten-bit weeks
    // become the full weeks nearest it, whatever the system clock says.
    const std::string rinex2014 = std::string(QV_READERS_DATA_DIR) + "/gps_76193040.14n";
    const std::string rinex2023 = std::string(QV_READERS_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx";
    const struct {
        const char* file;
        unsigned count;
        const std::string* ephemeris;
        gpstk::CommonTime epoch;
        int week;
    } cases[] = {
        {"week819.txt", 31, &rinex2014, epoch2014(), 1843},  // 2015-04-26, week 1816 + 27
        {"yuma377.txt", 30, &rinex2014, epoch2014(), 1401},  // 2006-11-12, week 1816 - 415
        {"yuma377.txt", 30, &rinex2023, epoch2023(), 2425},  // week 2253 + 172
        {"week819.txt", 31, &rinex2023, epoch2023(), 1843},  // week 2253 - 410
    };
    std::size_t index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QVZURODirizozImpl& fresh = worker(index++);
        fresh.initializeGPS_epoch(*c.ephemeris, c.epoch, "", "", "");
        const gpstk::GPSWeekSecond epoch(fresh.setGpsAlmanac(dataFile(c.file)));
        EXPECT_EQ(epoch.getWeek(), c.week);
        EXPECT_DOUBLE_EQ(epoch.getSOW(), 319488.0);
        const gpstk::YumaAlmanacStore store = fresh.getGpsAlmanac();
        EXPECT_EQ(store.size(), c.count);
        EXPECT_EQ(store.findAlmanac(gpstk::SatID(c.count, gpstk::SatID::systemGPS)).getToaWeek(), c.week);
    }
}

TEST_F(YumaAlmanacLoad, EachSystemsAlmanacFollowsTheLatestReferenceTime)
{
    using Setter = gpstk::CommonTime (QVZURODirizozImpl::*)(const std::string&);
    std::size_t index = 0;
    for (Setter set :
         {&QVZURODirizozImpl::setGpsAlmanac, &QVZURODirizozImpl::setGalAlmanac, &QVZURODirizozImpl::setBDSAlmanac}) {
        QVZURODirizozImpl& fresh = worker(index++);
        fresh.initializeGPS_epoch(std::string(QV_READERS_DATA_DIR) + "/gps_76193040.14n", epoch2014(), "", "", "");
        EXPECT_EQ(gpstk::GPSWeekSecond((fresh.*set)(dataFile("yuma377.txt"))).getWeek(), 1401);
        // A later scenario epoch moves the reference time.
        fresh.initializeGPS_epoch(std::string(QV_READERS_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx", epoch2023(),
                                  "", "", "");
        EXPECT_EQ(gpstk::GPSWeekSecond((fresh.*set)(dataFile("yuma377.txt"))).getWeek(), 2425);
    }
}

TEST_F(YumaAlmanacLoad, OneSatelliteIsEnoughToBeAvailable)
{
    TempFile one("one.alm", yumaRecord(9, 405504));
    const gpstk::GPSWeekSecond epoch(worker().setBDSAlmanac(one.path()));
    EXPECT_DOUBLE_EQ(epoch.getSOW(), 405504.0);
    EXPECT_TRUE(worker().isBdsAlmanacAvailable());
    EXPECT_EQ(worker().getBdsAlmanac().size(), 1u);
}

TEST_F(YumaAlmanacLoad, EmptyNameWarnsAndKeepsTheAlmanac)
{
    worker().setGpsAlmanac(dataFile("yuma377.txt"));
    const gpstk::CommonTime result = worker().setGpsAlmanac("");
    EXPECT_EQ(result.getTimeSystem(), gpstk::TimeSystem::Unknown);
    EXPECT_THAT(m_normal.str(),
                HasSubstr("WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file.\n"));
    EXPECT_TRUE(worker().isGpsAlmanacAvailable());
    EXPECT_EQ(worker().getGpsAlmanac().size(), 30u);
}

TEST_F(YumaAlmanacLoad, FileWithoutRecordsLeavesAnEmptyAlmanac)
{
    worker().setGpsAlmanac(dataFile("yuma377.txt"));
    TempFile empty("empty.alm", "\n\n");
    const std::string text = thrownText([&] { worker().setGpsAlmanac(empty.path()); });
    EXPECT_EQ(text, "QVZURODirizoz::initialize(): Failed to load Yuma almanac file '" + empty.path() +
                        "': Almanac is still empty after reading the file");
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + text + "\n"));
    EXPECT_FALSE(worker().isGpsAlmanacAvailable());
    EXPECT_THAT(thrownText([&] { worker().getGpsAlmanac(); }),
                HasSubstr("QVZURODirizoz::getGPSAlmanac: QVZURODirizoz::initialize() has not yet been called"));
}

TEST_F(YumaAlmanacLoad, UnreadableFilesRethrowTheToolkitException)
{
    TempFile badPrn("bad_prn.alm", yumaRecord(1, 503808) + yumaRecord(64, 503808));
    for (const std::string& path : {std::string("no_such_almanac.alm"), badPrn.path()}) {
        SCOPED_TRACE(path);
        worker().setGalAlmanac(dataFile("yuma377.txt"));
        EXPECT_THROW(worker().setGalAlmanac(path), gpstk::Exception);
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizoz::initialize(): Caught gpstk::Exception while "
                                              "loading Yuma almanac file '" +
                                              path + "'. Details: "));
        EXPECT_FALSE(worker().isGalAlmanacAvailable()) << "the failed load left an empty store";
    }
}
