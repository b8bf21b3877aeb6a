/*
 * Drives the library through its public facade and pins down what a caller sees when data is
 * missing: the exact exception text, the log line that goes with it, and the calls that answer
 * false instead of throwing. The fixture creates one facade on first use and captures its log in
 * string streams. Requests pass from the facade to a worker, and the prefix of a message shows
 * which of the two reported the problem. Tests clear the captured log before a step whose output
 * they check, because the stream otherwise keeps the text of earlier steps.
 */
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include "ProcessParameters.hpp"

#include "TestText.hpp"

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSEphemeris.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace QVZURODirizoz;
using QVZURODirizozTest::thrownText;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// A facade with its own streams, taken back from the process-wide logger afterwards.
class FacadeTest : public ::testing::Test {
protected:
    // The facade is destroyed first and the streams are released next, because the logger would
    // otherwise keep pointers to streams that die with the fixture.
    void TearDown() override
    {
        m_facade.reset();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    // Creates the facade on the first call and returns the same object from then on, so state set
    // by one call is visible to the next within a test. A facade that has been moved from is still
    // returned, since the pointer to it stays set.
    QVZURODirizoz::QVZURODirizoz& facade()
    {
        if (!m_facade)
            m_facade = std::make_unique<QVZURODirizoz::QVZURODirizoz>(&m_normal, &m_debug);
        return *m_facade;
    }

    std::ostringstream m_normal;
    std::ostringstream m_debug;
    std::unique_ptr<QVZURODirizoz::QVZURODirizoz> m_facade;
};

}  // namespace

// Once its worker has been moved away, a facade must refuse a call with a clear exception instead
// of using a null worker. The table runs through initialisers, almanac setters, getters and the
// dilution-of-precision calls.
TEST_F(FacadeTest, MovedOutFacadeRefusesEveryOperation)
{
    // The move takes the contents of the facade, not the unique_ptr that owns it. The fixture
    // therefore still holds the emptied object, and the next call to facade() returns exactly that
    // one.
    QVZURODirizoz::QVZURODirizoz moved(std::move(facade()));
    QVZURODirizoz::QVZURODirizoz& empty = facade();
    const gpstk::CommonTime t;
    gpstk::CommonTime mutableTime;
    const Position p;
    const std::vector<SatID> sats;
    int* list = nullptr;
    int count = 0;

    // The prefixes are written out by hand because they can't be derived from the method names:
    // the initialisers share "initialize:", and setGalAlmanac reports itself as "setGALAlmanac:".
    // A new facade method that needs the worker should get a row here.
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGPS_epoch("", t, "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGLO_epoch("", t, "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGAL_epoch("", t, "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeBDS_epoch("", t, "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGPS("", "", "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGLO("", "", "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeGAL("", "", "", "", ""); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeBDS("", "", "", "", ""); }},
        {"QVZURODirizoz::setGpsAlmanac:", [&] { empty.setGpsAlmanac(""); }},
        {"QVZURODirizoz::setGloAlmanac:", [&] { empty.setGloAlmanac("", t); }},
        {"QVZURODirizoz::setGALAlmanac:", [&] { empty.setGalAlmanac(""); }},
        {"QVZURODirizoz::setBDSAlmanac:", [&] { empty.setBDSAlmanac(""); }},
        {"QVZURODirizoz::setOTDOAAlmanac:", [&] { empty.setOTDOAAlmanac("", p); }},
        {"QVZURODirizoz::initialize:", [&] { empty.initializeCommon(""); }},
        {"QVZURODirizoz::isInitialized:", [&] { empty.isInitialized(false); }},
        {"QVZURODirizoz::getGpsEphemeris:", [&] { empty.getGpsEphemeris(); }},
        {"QVZURODirizoz::getGloEphemeris:", [&] { empty.getGloEphemeris(); }},
        {"QVZURODirizoz::getGalEphemeris:", [&] { empty.getGalEphemeris(); }},
        {"QVZURODirizoz::getBdsEphemeris:", [&] { empty.getBdsEphemeris(); }},
        {"QVZURODirizoz::GetGNSSTimeModel:", [&] { empty.GetGNSSTimeModel(t, gpstk::TimeSystem::GPS); }},
        {"QVZURODirizoz::getUTCMod1:", [&] { empty.getUTCMod1(t, gpstk::TimeSystem::GPS); }},
        {"QVZURODirizoz::getUTCMod3:", [&] { empty.getUTCMod3(t); }},
        {"QVZURODirizoz::getUTCMod5:", [&] { empty.getUTCMod5(t); }},
        {"QVZURODirizoz::getIonoKlobuchar:", [&] { empty.getIonoKlobuchar(t); }},
        {"QVZURODirizoz::getIonoNeQuick:", [&] { empty.getIonoNeQuick(t); }},
        {"QVZURODirizoz::isGpsAlmanacAvailable:", [&] { empty.isGpsAlmanacAvailable(); }},
        {"QVZURODirizoz::isGloAlmanacAvailable:", [&] { empty.isGloAlmanacAvailable(); }},
        {"QVZURODirizoz::isGalAlmanacAvailable:", [&] { empty.isGalAlmanacAvailable(); }},
        {"QVZURODirizoz::isBdsAlmanacAvailable:", [&] { empty.isBdsAlmanacAvailable(); }},
        {"QVZURODirizoz::getGpsAlmanac:", [&] { empty.getGpsAlmanac(); }},
        {"QVZURODirizoz::getGloAlmanac:", [&] { empty.getGloAlmanac(); }},
        {"QVZURODirizoz::getGalAlmanac:", [&] { empty.getGalAlmanac(); }},
        {"QVZURODirizoz::getBdsAlmanac:", [&] { empty.getBdsAlmanac(); }},
        {"QVZURODirizoz::isAssistanceDataAvailable:", [&] { empty.isAssistanceDataAvailable(GNSS_GPS); }},
        {"QVZURODirizoz::getGpsAssistanceDataReference:", [&] { empty.getAssistanceDataReference(GNSS_GPS); }},
        {"QVZURODirizoz::getAssistanceDataCopy:", [&] { empty.getAssistanceDataCopy(GNSS_GPS); }},
        {"QVZURODirizoz::getAssistanceDataReference_dynamic:",
         [&] { empty.getAssistanceDataReference_dynamic(GNSS_GPS, 1, 0, 0, TIMESYS_GPS, p, 0, 0); }},
        {"QVZURODirizoz::getVisibleSats:", [&] { empty.getVisibleSats(GNSS_GPS, 0, 0, TIMESYS_GPS, p, &list, count); }},
        {"QVZURODirizoz::setReferencePosition:", [&] { empty.setReferencePosition(p); }},
        {"QVZURODirizoz::getReferencePosition:", [&] { empty.getReferencePosition(); }},
        {"QVZURODirizoz::getWaypointPosition:", [&] { empty.getWaypointPosition(GPSTOW(0), GPSTOW(0)); }},
        {"QVZURODirizoz::getHDOP:", [&] { empty.getHDOP(sats, mutableTime, p); }},
        {"QVZURODirizoz::getPDOP:", [&] { empty.getPDOP(sats, mutableTime, p); }},
    };
    // Drops what was logged up to now, so that the check after the loop covers the refused calls
    // alone.
    m_normal.str("");
    for (const auto& [prefix, call] : cases) {
        SCOPED_TRACE(prefix);
        // The whole text is compared, not a part of it, so a change to the common sentence or to a
        // prefix fails here.
        EXPECT_EQ(thrownText(call),
                  prefix + " There is no valid worker (this should not happen - contact the author or support!)");
    }
    EXPECT_EQ(m_normal.str(), "");  // the facade's own refusal is not logged

    // The worker moved along and still answers.
    moved.initializeCommon("");
    // With false as argument, initializeCommon is all that is needed; no ephemeris has been loaded
    // at this point.
    EXPECT_TRUE(moved.isInitialized(false));
}

// isInitialized has two levels. With false it asks only whether initializeCommon has run; with
// true it also wants ephemeris data, so the same facade answers true to the first question and
// false to the second.
TEST_F(FacadeTest, InitializationGate)
{
    // Asking too early is not an exception: the answer is false and the reason goes to the log.
    EXPECT_FALSE(facade().isInitialized(false));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizozImpl::isInitialized: m_isInitialized is false, please "
                                          "call InitializeCommon first"));
    facade().initializeCommon("");
    EXPECT_TRUE(facade().isInitialized(false));
    // Removes the earlier message, so that the next check can only be met by the call with true.
    m_normal.str("");
    EXPECT_FALSE(facade().isInitialized(true));
    EXPECT_THAT(m_normal.str(),
                HasSubstr("ERROR: QVZURODirizozImpl::isInitialized: not all initialization requirements are met, "
                          "m_isInitialized:1; m_rinEphemeris->size(gpstk::SatID::systemGPS): 0; "
                          "m_rinEphemeris->size(gpstk::SatID::systemGlonass):0; "
                          "m_rinEphemeris->size(gpstk::SatID::systemGalileo): 0; "
                          "m_rinEphemeris->size(gpstk::SatID::systemBeiDou): 00\n"));

    // The name is the one used in the message, which may differ from the method in upper and lower
    // case: getGpsEphemeris reports "getGPSEphemeris".
    const struct {
        const char* name;
        std::function<void()> call;
    } getters[] = {{"getGPSEphemeris", [&] { facade().getGpsEphemeris(); }},
                   {"getGloEphemeris", [&] { facade().getGloEphemeris(); }},
                   {"getGalEphemeris", [&] { facade().getGalEphemeris(); }},
                   {"getBdsEphemeris", [&] { facade().getBdsEphemeris(); }}};
    for (const auto& g : getters) {
        SCOPED_TRACE(g.name);
        const std::string expected = std::string("QVZURODirizoz::") + g.name +
                                     ": QVZURODirizoz::initialize() has not yet been called, failed to read data "
                                     "files or the data files contained data for less than 4 satellites.";
        // Cleared for each getter, so that a message left by the one before can't satisfy the
        // check.
        m_normal.str("");
        EXPECT_EQ(thrownText(g.call), expected);
        // This refusal is both thrown and logged with the same text, unlike the refusal of a
        // facade without a worker, which is only thrown.
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + expected + "\n"));
    }
}

// Covers the state that can be set without reading a file: the reference position, which belongs
// to the facade's worker, and two switches that are shared by the whole process.
TEST_F(FacadeTest, ReferencePositionAndParameters)
{
    // Before a position is set, the getter returns an invalid one and doesn't throw, so callers
    // have to test isValid().
    EXPECT_FALSE(facade().getReferencePosition().isValid());
    facade().setReferencePosition(Position(48.1, 11.5, 520.0));
    const Position got = facade().getReferencePosition();
    EXPECT_EQ(got.getLatitude(), 48.1);
    EXPECT_EQ(got.getAltitude(), 520.0);

    // The order of the rows matters, because the switch keeps its value from one row to the next.
    // Id 0 with 5 turns it on, as a value other than zero counts as true; id 1 with 0 must then
    // leave it on. Id 0 with 0 turns it off, and ids 1 and -3 with value 1 must leave it off. The
    // last rows also leave the switch off for tests that run later in the same process.
    const struct {
        int id;
        unsigned int value;
        bool kickOut;
    } parameters[] = {{0, 5, true}, {1, 0, true}, {0, 0, false}, {1, 1, false}, {-3, 1, false}};
    for (const auto& c : parameters) {
        QVZURODirizoz::QVZURODirizoz::SetParameter(c.id, c.value);
        EXPECT_EQ(s_satelliteKickOut, c.kickOut) << c.id << "," << c.value;
    }

    EXPECT_FALSE(QVZURODirizoz::QVZURODirizoz::m_disableOutput);
    QVZURODirizoz::QVZURODirizoz::disableOutputFile();
    EXPECT_TRUE(QVZURODirizoz::QVZURODirizoz::m_disableOutput);
    // The switch is the process's; the next run of this test starts from the default again.
    QVZURODirizoz::QVZURODirizoz::m_disableOutput = false;
}

// The worker has an assistance store for each of the four systems from the start, so asking for an
// empty one is allowed and gives size 0. Only a GNSS value outside the known ones makes the two
// getters throw.
TEST_F(FacadeTest, AssistanceStoresOfTheWorker)
{
    for (GNSS gnss : {GNSS_GPS, GNSS_GLONASS, GNSS_GALILEO, GNSS_BEIDOU}) {
        SCOPED_TRACE(gnss);
        EXPECT_FALSE(facade().isAssistanceDataAvailable(gnss));
        EXPECT_EQ(facade().getAssistanceDataReference(gnss).size(), 0u);
        // 45 is the offset limit of a store that nobody has configured; reading it from the copy
        // shows that the setting is copied along.
        EXPECT_EQ(facade().getAssistanceDataCopy(gnss).getMaxTimeOffset(), 45u);
        // Two calls must give the same address, which shows that the caller gets the stored object
        // and not a fresh one per call.
        EXPECT_EQ(&facade().getAssistanceDataReference(gnss), &facade().getAssistanceDataReference(gnss));
    }
    const GNSS unknown = static_cast<GNSS>(7);
    // The availability query answers false for an unknown system, whereas the getters below throw,
    // so a caller can use it to probe a value first.
    EXPECT_FALSE(facade().isAssistanceDataAvailable(unknown));
    m_normal.str("");
    EXPECT_EQ(thrownText([&] { facade().getAssistanceDataReference(unknown); }),
              "QVZURODirizozImpl::getAssistanceDataReference: Unknown GNSS 7");
    // A negative value has to be refused as well, and it must appear with its sign in the message.
    EXPECT_EQ(thrownText([&] { facade().getAssistanceDataCopy(static_cast<GNSS>(-1)); }),
              "QVZURODirizozImpl::getAssistanceDataCopy: Unknown GNSS -1");
    // The log was cleared once before both calls, so it now holds the two messages and they can be
    // checked together.
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizozImpl::getAssistanceDataReference: Unknown GNSS 7\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: QVZURODirizozImpl::getAssistanceDataCopy: Unknown GNSS -1\n"));
}

// The availability queries can be called at any time and answer false, while the getters throw
// when there is no usable almanac. No initialisation is done here, so the message tells the caller
// which step is needed.
TEST_F(FacadeTest, AlmanacsStartEmpty)
{
    EXPECT_FALSE(facade().isGpsAlmanacAvailable());
    EXPECT_FALSE(facade().isGloAlmanacAvailable());
    EXPECT_FALSE(facade().isGalAlmanacAvailable());
    EXPECT_FALSE(facade().isBdsAlmanacAvailable());
    // As with the ephemeris getters, the names follow the message texts: getGalAlmanac reports
    // "getGALAlmanac", while the GLONASS and BeiDou names match their methods.
    const struct {
        const char* name;
        std::function<void()> call;
    } getters[] = {{"getGPSAlmanac", [&] { facade().getGpsAlmanac(); }},
                   {"getGloAlmanac", [&] { facade().getGloAlmanac(); }},
                   {"getGALAlmanac", [&] { facade().getGalAlmanac(); }},
                   {"getBdsAlmanac", [&] { facade().getBdsAlmanac(); }}};
    for (const auto& g : getters) {
        SCOPED_TRACE(g.name);
        const std::string expected = std::string("QVZURODirizoz::") + g.name +
                                     ": QVZURODirizoz::initialize() has not yet been called with almanac file, "
                                     "almanac read failed or file contained less than 4 satellites";
        // Without this, the text of an earlier getter would still be in the stream when the next
        // one is checked.
        m_normal.str("");
        EXPECT_EQ(thrownText(g.call), expected);
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + expected + "\n"));
    }
}

TEST_F(FacadeTest, ModelGettersAnswerThroughTheFacade)
{
    // The model getters answer with new arrays, released through the facade; a time that
    // the toolkit cannot place in a GPS week passes its exception on.
    const gpstk::CommonTime t = gpstk::CivilTime(2021, 3, 10, 12, 0, 0.0, gpstk::TimeSystem::GPS);
    // The lambdas fix the time system argument, so that methods with different parameters fit one
    // signature that takes only the time.
    const std::vector<std::pair<std::string, std::function<const double*(const gpstk::CommonTime&)>>> cases = {
        {"GetGNSSTimeModel",
         [&](const gpstk::CommonTime& at) { return facade().GetGNSSTimeModel(at, gpstk::TimeSystem::GLO); }},
        {"getUTCMod1", [&](const gpstk::CommonTime& at) { return facade().getUTCMod1(at, gpstk::TimeSystem::GPS); }},
        {"getUTCMod5", [&](const gpstk::CommonTime& at) { return facade().getUTCMod5(at); }},
    };
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        const double* model = call(t);
        ASSERT_NE(model, nullptr);
        // The caller owns the array and gives it back once, through the static releaseArray, so no
        // facade object is needed for that.
        QVZURODirizoz::QVZURODirizoz::releaseArray(model);
        // A default-constructed time is the one that can't be placed in a GPS week. The call
        // throws before it returns an array, so there is nothing to release.
        EXPECT_THROW(call(gpstk::CommonTime()), gpstk::Exception);
    }
}

// The named input files are not expected to exist in the working directory, so these calls fail on
// purpose. The log then shows which step was reached and which file was tried.
TEST_F(FacadeTest, InitialisersLogBeforeTheirReaders)
{
    const gpstk::CommonTime epoch = gpstk::CivilTime(2023, 3, 14, 0, 0, 0.0, gpstk::TimeSystem::GPS);
    std::ostringstream epochText;
    // The epoch is printed with its own stream operator, so the expected text follows the
    // toolkit's format instead of a copy of it.
    epochText << epoch;
    // The log line lists the assistance file before the epoch, although the epoch is the second
    // argument of the call.
    EXPECT_ANY_THROW(facade().initializeGPS_epoch("eph.rnx", epoch, "assist.csv", "", ""));
    EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initializeGPS_epoch(eph.rnx,assist.csv," + epochText.str() +
                                          "): Reading data.\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("Failed to load ephemeris file 'eph.rnx'"));

    // A CSV GLONASS file needs the time corrections first.
    m_normal.str("");
    // The log has to name utc.csv here, which shows that the corrections are opened even though
    // the ephemeris file is missing too.
    EXPECT_ANY_THROW(facade().initializeGLO_epoch("glo_qv_nav.txt", epoch, "", "", "utc.csv"));
    EXPECT_THAT(m_normal.str(), HasSubstr("Cannot open TimeCorrection CSV file: 'utc.csv'"));
    m_normal.str("");
    // With a RINEX-style name the log names the ephemeris file itself, although the same missing
    // utc.csv is passed.
    EXPECT_ANY_THROW(facade().initializeGLO_epoch("brdc.12g", epoch, "", "", "utc.csv"));
    EXPECT_THAT(m_normal.str(), HasSubstr("Failed to load GLONASS ephemeris file 'brdc.12g'"));

    m_normal.str("");
    // The variant without an epoch announces that it is obsolete and still goes on to read, so
    // both lines must be in the log even though the call ends in an exception.
    EXPECT_ANY_THROW(facade().initializeBDS("eph.rnx", "bds_alm.txt", "assist.csv", "", ""));
    EXPECT_THAT(m_normal.str(), HasSubstr("initializeBDS is a obsolete function and will be removed in future "
                                          "releases\n"));
    EXPECT_THAT(m_normal.str(), HasSubstr("QVZURODirizoz::initializeBDS(eph.rnx,bds_alm.txt,assist.csv): Reading "
                                          "data.\n"));
}
