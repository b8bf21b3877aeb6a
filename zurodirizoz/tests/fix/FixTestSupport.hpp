/*
 * Gives each test a fresh worker that logs into string streams, with ephemerides loaded and a
 * default scenario ten minutes after their reference time. The scenario and the store feed the
 * simulated measurements, while the worker under test reads the same store. The run-time parameter
 * and the logger are reached through static calls and outlive a test, so setup resets the
 * parameter and teardown resets it again and detaches the streams.
 */
#pragma once
// Shared fixture of the position-fix tests: a worker with its logs in memory and the
// broadcast ephemerides of 2012-10-31 (GPS, toe 12:00) loaded into its combined store.

#include "QVZURODirizozImpl.hpp"
#include "ScenarioGenerator.hpp"
#include "WorkerAccess.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace QVZURODirizozTest {

inline gpstk::CommonTime gpsTime(int year, int month, int day, int hour, int minute, double second)
{
    return gpstk::CivilTime(year, month, day, hour, minute, second, gpstk::TimeSystem::GPS).convertToCommonTime();
}

inline std::string dataFile(const char* name)
{
    return std::string(QV_TEST_DATA_DIR) + "/" + name;
}

class FixTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QVZURODirizoz::QVZURODirizoz::SetParameter(0, 0);
        store().loadFile(dataFile("brdc3050_noon.12n"));
        m_scenario.truth = QVZURODirizoz::Position(45.0, 10.0, 300.0);
        m_scenario.time = gpsTime(2012, 10, 31, 12, 10, 0.0);
    }

    void TearDown() override
    {
        QVZURODirizoz::QVZURODirizoz::SetParameter(0, 0);
        // The worker goes first, while its streams are still attached; the streams are then
        // released so that the logger keeps no pointer to a destroyed one.
        m_worker.reset();
        QVZURODirizoz::CLogger::getInstance()->releaseStream(&m_normal);
        QVZURODirizoz::CLogger::getInstance()->releaseStream(&m_debug);
    }

    gpstk::Rinex3EphemerisStore& store() { return QVZURODirizoz::QVZURODirizozImplTestAccess::combined(*m_worker); }

    // Both streams are declared before the worker because its initializer takes their addresses;
    // members are built in this order and destroyed in reverse.
    std::ostringstream m_normal;
    std::ostringstream m_debug;
    std::unique_ptr<QVZURODirizoz::QVZURODirizozImpl> m_worker =
        std::make_unique<QVZURODirizoz::QVZURODirizozImpl>(&m_normal, &m_debug);
    Scenario m_scenario;
};

}  // namespace QVZURODirizozTest
