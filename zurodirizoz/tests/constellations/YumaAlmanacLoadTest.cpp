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
    return "******** Week  377 almanac for PRN-" + id + " ********\n"
           "ID:                         " + id + "\n"
           "Health:                     000\n"
           "Eccentricity:               0.6597995758E-002\n"
           "Time of Applicability(s):  " + std::to_string(toa) + ".0000\n"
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

} // namespace

TEST_F(YumaAlmanacLoad, ThreeSatellitesGiveTheStoresEpochOnEachSystem)
{
    TempFile three("three.alm", yumaRecord(1, 503808) + yumaRecord(5, 319488) + yumaRecord(9, 405504));
    using Setter = gpstk::CommonTime (QVZURODirizozImpl::*)(const std::string&);
    using Test = bool (QVZURODirizozImpl::*)() const;
    using Getter = gpstk::YumaAlmanacStore (QVZURODirizozImpl::*)() const;
    const struct { Setter set; Test available; Getter get; } systems[] = {
        {&QVZURODirizozImpl::setGpsAlmanac, &QVZURODirizozImpl::isGpsAlmanacAvailable, &QVZURODirizozImpl::getGpsAlmanac},
        {&QVZURODirizozImpl::setGalAlmanac, &QVZURODirizozImpl::isGalAlmanacAvailable, &QVZURODirizozImpl::getGalAlmanac},
        {&QVZURODirizozImpl::setBDSAlmanac, &QVZURODirizozImpl::isBdsAlmanacAvailable, &QVZURODirizozImpl::getBdsAlmanac},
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

TEST_F(YumaAlmanacLoad, RealFilesLoadWithTheirCountsAndFullWeeks)
{
    const struct { const char* file; unsigned count; int week10; } files[] = {
        {"week819.txt", 31, 819}, {"yuma377.txt", 30, 377}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const gpstk::GPSWeekSecond epoch(worker().setGpsAlmanac(dataFile(f.file)));
        EXPECT_EQ(epoch.getWeek() % 1024, f.week10);
        EXPECT_GE(epoch.getWeek(), 1024) << "a full week, not the file's ten bits";
        EXPECT_EQ(worker().getGpsAlmanac().size(), f.count);
    }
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
                                              "loading Yuma almanac file '" + path + "'. Details: "));
        EXPECT_FALSE(worker().isGalAlmanacAvailable()) << "the failed load left an empty store";
    }
}
