/*
 * Checks how a worker shows its ephemeris store to callers, and how the facade finds the middle of
 * a store's time span. Synthetic GPS records built by one helper go into the store through a test
 * access class, and the views are then compared by address and by size. Workers and facades write
 * to streams registered with the process-wide logger, so these streams have to be released before
 * they are destroyed.
 */
#include "QVZURODirizozImpl.hpp"
#include "WorkerAccess.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/GPSEphemeris.hpp>
#include <gpstk/GPSEphemerisStore.hpp>
#include <gpstk/Rinex3NavData.hpp>

#include <gtest/gtest.h>

#include <sstream>

using namespace QVZURODirizoz;

namespace {

gpstk::CommonTime at(int day, int hour)
{
    return gpstk::CivilTime(2023, 3, day, hour, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
}

// The record is valid from 2 h before toe to 2 h after it, so a toe of 12:00 gives 10:00 to 14:00.
// The time-span test below relies on this symmetric window.
gpstk::GPSEphemeris ephemeris(int prn, const gpstk::CommonTime& toe)
{
    gpstk::GPSEphemeris eph;
    eph.satID = gpstk::SatID(prn, gpstk::SatID::systemGPS);
    eph.ctToe = toe;
    eph.ctToc = toe;
    eph.Ahalf = 5153.7;
    eph.A = eph.Ahalf * eph.Ahalf;
    eph.dataLoadedFlag = true;
    eph.beginValid = toe;
    eph.endValid = toe;
    eph.endValid.addSeconds(7200.0);
    eph.beginValid.addSeconds(-7200.0);
    return eph;
}

class EphemerisViewsTest : public ::testing::Test {
protected:
    // The logger outlives the fixture, so it must let go of both streams here, after the worker
    // that was given them is gone.
    void TearDown() override
    {
        m_worker.reset();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    void addGps(int prn)
    {
        const gpstk::Rinex3NavData data(ephemeris(prn, at(14, 12)));
        QVZURODirizozImplTestAccess::combined(*m_worker).addEphemeris(data);
    }

    std::ostringstream m_normal;
    std::ostringstream m_debug;
    // Declared after the streams, because members are initialised in declaration order and the
    // constructor is handed both of them.
    std::unique_ptr<QVZURODirizozImpl> m_worker = std::make_unique<QVZURODirizozImpl>(&m_normal, &m_debug);
};

}  // namespace

TEST_F(EphemerisViewsTest, ViewsAreKeptPerWorkerAndFollowTheStore)
{
    for (int prn = 1; prn <= 4; ++prn)
        addGps(prn);
    m_worker->initializeCommon("");
    ASSERT_TRUE(m_worker->isInitialized(true));

    // The GPS view is the orbit part itself.
    const gpstk::GPSEphemerisStore& gps = m_worker->getGpsEphemeris();
    EXPECT_EQ(&gps, &QVZURODirizozImplTestAccess::combined(*m_worker).getGPSEphemerisStore());
    EXPECT_EQ(gps.size(), 4u);

    // The Galileo and BeiDou views are copies made into one object per worker: repeated
    // calls hand out the same object (nothing accumulates) with the current contents.
    const gpstk::GalEphemerisStore& gal = m_worker->getGalEphemeris();
    const gpstk::BDSEphemerisStore& bds = m_worker->getBdsEphemeris();
    EXPECT_EQ(gal.size(), 4u);
    // The size checks for the fifth satellite come after the getter calls, since those calls bring
    // the two copies up to date.
    addGps(5);
    EXPECT_EQ(&m_worker->getGalEphemeris(), &gal);
    EXPECT_EQ(&m_worker->getBdsEphemeris(), &bds);
    EXPECT_EQ(gal.size(), 5u);
    EXPECT_EQ(bds.size(), 5u);
    EXPECT_EQ(m_worker->getGloEphemeris().size(), 0u);
}

// The expected time lies halfway between the start of the first validity window and the end of the
// last one. Toes at 02:00 and 20:00 span 00:00 to 22:00, which gives 11:00.
TEST(CalculateEphemTimeTest, MiddleOfTheSpanAlsoAcrossMidnight)
{
    const struct {
        gpstk::CommonTime first;  // toe of the first ephemeris (valid from 2 h before)
        gpstk::CommonTime last;   // toe of the last one (valid until 2 h after)
        gpstk::CommonTime middle;
    } cases[] = {
        {at(14, 2), at(14, 20), at(14, 11)},  // 00:00 to 22:00
        {at(15, 0), at(15, 0), at(15, 0)},    // 22:00 to 02:00 of the next day
        {at(14, 6), at(14, 8), at(14, 7)},
    };
    std::ostringstream normal, debug;
    QVZURODirizoz::QVZURODirizoz facade(&normal, &debug);
    for (const auto& c : cases) {
        gpstk::GPSEphemerisStore store;
        const gpstk::GPSEphemeris first = ephemeris(1, c.first);
        // A second PRN keeps the two records apart even in the case where both have the same toe.
        const gpstk::GPSEphemeris last = ephemeris(2, c.last);
        store.addEphemeris(&first);
        store.addEphemeris(&last);
        std::ostringstream name;
        name << c.middle;
        SCOPED_TRACE(name.str());
        EXPECT_EQ(facade.CalculateEphemTime(&store), c.middle);
    }
    EXPECT_THROW(facade.CalculateEphemTime(nullptr), std::runtime_error);
    CLogger::getInstance()->releaseStream(&normal);
    CLogger::getInstance()->releaseStream(&debug);
}
