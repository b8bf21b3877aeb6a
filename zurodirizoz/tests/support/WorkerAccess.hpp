/*
 * Forwards calls and hands out references to members of a worker that the caller owns, so that
 * tests can run one loading step alone and then look at what it stored. Nothing is kept here, and
 * exceptions from the loaders pass through unchanged.
 */
#pragma once
// Test access to the worker's private stores and steps.

#include "QVZURODirizozImpl.hpp"

#include <string>

namespace QVZURODirizoz {

// Reaches private members only as long as the worker class declares a friend of exactly this name
// in this namespace.
struct QVZURODirizozImplTestAccess {
    static gpstk::Rinex3EphemerisStore& combined(QVZURODirizozImpl& w) { return *w.m_rinEphemeris; }
    static gpstk::GPSEphemerisStore& gpsStore(QVZURODirizozImpl& w) { return w.m_gpsEphemeris; }
    // Refers to the object the worker holds at the time of the call, so fetch it again after a
    // load.
    static const gpstk::IonoModel& ionoModel(QVZURODirizozImpl& w) { return *w.m_ionoModel; }
    // Null while the worker holds no such almanac, as with gloAlmanac().
    static const QVZURODirizozOtdoa::BSAlmanac* bsAlmanac(const QVZURODirizozImpl& w) { return w.m_bsAlmanac.get(); }
    static const GloYumaData* gloAlmanac(const QVZURODirizozImpl& w) { return w.m_gloAlmanac.get(); }
    static gpstk::GalEphemerisStore& galStore(QVZURODirizozImpl& w) { return w.m_galEphemeris; }
    static gpstk::BDSEphemerisStore& bdsStore(QVZURODirizozImpl& w) { return w.m_bdsEphemeris; }
    static void loadGLO(QVZURODirizozImpl& w, const std::string& f, const gpstk::CommonTime& epoch)
    {
        w.loadEphemerisGLO(f, epoch);
    }
    static void loadGPS(QVZURODirizozImpl& w, const std::string& f, const gpstk::CommonTime& epoch)
    {
        w.loadEphemerisGPS(f, epoch);
    }
    static void loadGAL(QVZURODirizozImpl& w, const std::string& f, const gpstk::CommonTime& epoch)
    {
        w.loadEphemerisGAL(f, epoch);
    }
    static void loadBDS(QVZURODirizozImpl& w, const std::string& f, const gpstk::CommonTime& epoch)
    {
        w.loadEphemerisBDS(f, epoch);
    }
    static void loadAssistance(QVZURODirizozImpl& w, const std::string& f, AssistanceDataStore& store)
    {
        w.loadAssistanceData(f, store);
    }
    static bool noAssistanceFile(const QVZURODirizozImpl& w) { return w.m_noAssistanceFile; }
    static void loadIonosphere(QVZURODirizozImpl& w, const std::string& f) { w.loadIonosphere(f); }
    static void readTimeCorrection(QVZURODirizozImpl& w, const std::string& f) { w.readTimeCorrection(f); }
};

}  // namespace QVZURODirizoz
