/*
 * Owns the ephemerides, almanacs, assistance data and waypoints behind the facade, and controls
 * loading them and handing them out. A system initialiser notes the epoch and then loads
 * ephemeris, assistance, ionosphere and time correction files; the obsolete variants first load an
 * almanac to obtain that epoch. initializeCommon() comes last and sets the flag that
 * isInitialized() tests. Getters check availability first and go through fail(), which logs and
 * throws, when the data is not there.
 */
#include "QVZURODirizozImpl.hpp"

#include "VersionBanner.hpp"

#include <gpstk/CivilTime.hpp>
#include <gpstk/TimeConstants.hpp>

#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

// Turns a time into a string with its own stream operator, for use inside a log line.
std::string text(const gpstk::CommonTime& time)
{
    std::ostringstream os;
    os << time;
    return os.str();
}

// Searches the whole name, directories included, and is case-sensitive: "eph.csv" and
// "qv_nav_1.txt" match, "eph.CSV" does not. The answer decides the loading order in
// initializeGLO_epoch().
bool namesCsvFile(const std::string& fileName)
{
    return fileName.find("csv") != std::string::npos || fileName.find("qv_nav") != std::string::npos;
}

// The obsolete GLONASS initialiser reads its almanac for this fixed date.
gpstk::CommonTime obsoleteGloAlmanacDate()
{
    gpstk::CivilTime date(2012, 1, 1, 0, 31, 0.0, gpstk::TimeSystem::Unknown);
    return date.convertToCommonTime();
}

}  // namespace

// Starts with empty stores, so the availability checks can tell that nothing has been loaded. The
// base-station almanac gets no object here and stays null until one is loaded. The reference time
// keeps its start value until noteReferenceTime() accepts an epoch.
QVZURODirizozImpl::QVZURODirizozImpl(std::ostream* normalLog, std::ostream* debugLog)
    : m_isInitialized(false),
      m_rinEphemeris(std::make_unique<gpstk::Rinex3EphemerisStore>()),
      m_gpsAlmanac(std::make_unique<gpstk::YumaAlmanacStore>(gpstk::CommonTime::BEGINNING_OF_TIME)),
      m_gloAlmanac(std::make_unique<GloYumaData>()),
      m_galAlmanac(std::make_unique<gpstk::YumaAlmanacStore>(gpstk::CommonTime::BEGINNING_OF_TIME)),
      m_bdsAlmanac(std::make_unique<gpstk::YumaAlmanacStore>(gpstk::CommonTime::BEGINNING_OF_TIME)),
      m_ionoModel(std::make_unique<gpstk::IonoModel>()),
      m_referenceTime(gpstk::CommonTime::BEGINNING_OF_TIME),
      m_referencePosition(),
      m_covariance(4, 4),
      m_noAssistanceFile(false),
      m_assistanceData{AssistanceDataStore(normalLog, debugLog), AssistanceDataStore(normalLog, debugLog),
                       AssistanceDataStore(normalLog, debugLog), AssistanceDataStore()},
      m_waypoints(normalLog, debugLog),
      m_normalLog(normalLog),
      m_debugLog(debugLog)
{
    // The logger is shared by the whole process, so the newest worker takes over both roles from
    // any earlier one.
    CLogger* logger = CLogger::getInstance();
    logger->setDebugStream(debugLog);
    logger->setNormalStream(normalLog);
    // Written only after the debug stream is set; earlier, it would go to whatever stream the
    // logger had before.
    logger->getDebug() << "=== " << s_versionBanner << " running ===" << std::endl;
}

// Empties the stores explicitly, so that an exception thrown by a clear() is caught here. A
// destructor is noexcept by default, and an exception leaving it would end the program.
QVZURODirizozImpl::~QVZURODirizozImpl()
{
    try {
        m_waypoints.clear();
        for (AssistanceDataStore& store : m_assistanceData)
            store.clear();
        m_ionoModel.reset();
        m_bdsAlmanac.reset();
        m_bsAlmanac.reset();
        m_galAlmanac.reset();
        m_gloAlmanac.reset();
        m_gpsAlmanac.reset();
        m_rinEphemeris.reset();
    } catch (...) {
        // The log write can throw as well, for instance from a stream with exceptions enabled, so
        // it has its own handler that swallows the error.
        try {
            CLogger::getInstance()->getNormal()
                << "QVZURODirizozImpl::~QVZURODirizozImpl: Caught exception in destructor !!!" << std::endl;
        } catch (...) {
        }
    }
}

// Does not return, so callers use it as a guard and need no return statement after it. The log and
// the exception carry the same text, the log with "ERROR: " in front.
void QVZURODirizozImpl::fail(const std::string& text)
{
    // Logged before the throw, so the message is recorded even if the caller swallows the
    // exception.
    CLogger::getInstance()->getNormal() << "ERROR: " << text << std::endl;
    throw std::runtime_error(text);
}

// Loads the GPS files in a fixed order. The files are separate steps: if one loader throws,
// whatever the earlier ones stored stays in place.
gpstk::CommonTime QVZURODirizozImpl::initializeGPS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                         const std::string& assistanceFile, const std::string& ionoFile,
                                                         const std::string& timeCorrectionFile)
{
    // Taken over before any file is read, so the new reference time remains even if a later step
    // throws.
    noteReferenceTime(epoch);
    CLogger::getInstance()->getNormal() << "QVZURODirizoz::initializeGPS_epoch(" << ephemerisFile << ","
                                        << assistanceFile << "," << text(epoch) << "): Reading data." << std::endl;
    loadEphemerisGPS(ephemerisFile, epoch);
    loadAssistanceData(assistanceFile, m_assistanceData[GNSS_GPS]);
    loadIonosphere(ionoFile);
    readTimeCorrection(timeCorrectionFile);
    return epoch;
}

// Same steps as for GPS, except that the place of the time corrections depends on the ephemeris
// format.
gpstk::CommonTime QVZURODirizozImpl::initializeGLO_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                         const std::string& assistanceFile, const std::string& ionoFile,
                                                         const std::string& timeCorrectionFile)
{
    noteReferenceTime(epoch);
    CLogger::getInstance()->getNormal() << "QVZURODirizoz::initializeGLO_epoch(" << ephemerisFile << ","
                                        << assistanceFile << "," << text(epoch) << "): Reading data." << std::endl;
    // The CSV ephemeris rows need the time corrections before they are read.
    const bool csv = namesCsvFile(ephemerisFile);
    // This test and its opposite further down make sure that the corrections are read exactly
    // once, either before or after the other files.
    if (csv)
        readTimeCorrection(timeCorrectionFile);
    loadEphemerisGLO(ephemerisFile, epoch);
    loadAssistanceData(assistanceFile, m_assistanceData[GNSS_GLONASS]);
    loadIonosphere(ionoFile);
    // For other formats the corrections come last, as in the initialisers of the other systems.
    if (!csv)
        readTimeCorrection(timeCorrectionFile);
    return epoch;
}

// Differs from the GPS variant in its loader and assistance slot, and writes no log line of its
// own; the BeiDou variant does likewise.
gpstk::CommonTime QVZURODirizozImpl::initializeGAL_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                         const std::string& assistanceFile, const std::string& ionoFile,
                                                         const std::string& timeCorrectionFile)
{
    noteReferenceTime(epoch);
    loadEphemerisGAL(ephemerisFile, epoch);
    loadAssistanceData(assistanceFile, m_assistanceData[GNSS_GALILEO]);
    loadIonosphere(ionoFile);
    readTimeCorrection(timeCorrectionFile);
    return epoch;
}

gpstk::CommonTime QVZURODirizozImpl::initializeBDS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                         const std::string& assistanceFile, const std::string& ionoFile,
                                                         const std::string& timeCorrectionFile)
{
    noteReferenceTime(epoch);
    loadEphemerisBDS(ephemerisFile, epoch);
    loadAssistanceData(assistanceFile, m_assistanceData[GNSS_BEIDOU]);
    loadIonosphere(ionoFile);
    readTimeCorrection(timeCorrectionFile);
    return epoch;
}

// Keeps the reference time within the span from the GPS epoch up to, but not including, the end
// limit of CommonTime. An epoch outside it is dropped silently and the previous reference time
// stays, while the calling initialiser carries on loading with the epoch it was given.
void QVZURODirizozImpl::noteReferenceTime(const gpstk::CommonTime& epoch)
{
    // A day count with its fraction, so times within the first accepted day pass.
    // CommonTime::BEGINNING_OF_TIME lies far below the lower bound and is refused, so it cannot
    // replace a real epoch.
    const double day = epoch.getDays();
    if (day >= static_cast<double>(gpstk::GPS_EPOCH_JDAY) &&
        day < static_cast<double>(gpstk::CommonTime::END_LIMIT_JDAY))
        m_referenceTime = epoch;
}

namespace {

// Shared by the four obsolete initialisers; writes the deprecation notice and then the files the
// call was given.
void logObsolete(const char* name, const std::string& ephemerisFile, const std::string& almanacFile,
                 const std::string& assistanceFile)
{
    CLogger* logger = CLogger::getInstance();
    logger->getNormal() << name << " is a obsolete function and will be removed in future releases" << std::endl;
    logger->getNormal() << "QVZURODirizoz::" << name << "(" << ephemerisFile << "," << almanacFile << ","
                        << assistanceFile << "): Reading data." << std::endl;
}

}  // namespace

// Obtains the epoch from the almanac and leaves the rest to initializeGPS_epoch(). The other three
// obsolete initialisers follow the same pattern.
gpstk::CommonTime QVZURODirizozImpl::initializeGPS(const std::string& ephemerisFile, const std::string& almanacFile,
                                                   const std::string& assistanceFile, const std::string& ionoFile,
                                                   const std::string& timeCorrectionFile)
{
    logObsolete("initializeGPS", ephemerisFile, almanacFile, assistanceFile);
    // The almanac has to be loaded first, because its epoch is an input to the ephemeris loading
    // in the next step.
    const gpstk::CommonTime epoch = setGpsAlmanac(almanacFile);
    // The return value is not used; the caller gets the epoch of the almanac.
    initializeGPS_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
    return epoch;
}

gpstk::CommonTime QVZURODirizozImpl::initializeGLO(const std::string& ephemerisFile, const std::string& almanacFile,
                                                   const std::string& assistanceFile, const std::string& ionoFile,
                                                   const std::string& timeCorrectionFile)
{
    logObsolete("initializeGLO", ephemerisFile, almanacFile, assistanceFile);
    // The signature has no date parameter, so the fixed date stands in for the one that
    // setGloAlmanac() requires.
    const gpstk::CommonTime epoch = setGloAlmanac(almanacFile, obsoleteGloAlmanacDate());
    initializeGLO_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
    return epoch;
}

gpstk::CommonTime QVZURODirizozImpl::initializeGAL(const std::string& ephemerisFile, const std::string& almanacFile,
                                                   const std::string& assistanceFile, const std::string& ionoFile,
                                                   const std::string& timeCorrectionFile)
{
    logObsolete("initializeGAL", ephemerisFile, almanacFile, assistanceFile);
    const gpstk::CommonTime epoch = setGalAlmanac(almanacFile);
    initializeGAL_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
    return epoch;
}

gpstk::CommonTime QVZURODirizozImpl::initializeBDS(const std::string& ephemerisFile, const std::string& almanacFile,
                                                   const std::string& assistanceFile, const std::string& ionoFile,
                                                   const std::string& timeCorrectionFile)
{
    logObsolete("initializeBDS", ephemerisFile, almanacFile, assistanceFile);
    const gpstk::CommonTime epoch = setBDSAlmanac(almanacFile);
    initializeBDS_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
    return epoch;
}

// The GPS, Galileo and BeiDou almanacs share one Yuma loader; the pointer passed in selects the
// store to fill.
gpstk::CommonTime QVZURODirizozImpl::setGpsAlmanac(const std::string& almanacFile)
{
    return loadYumaAlmanac(m_gpsAlmanac, almanacFile);
}

// GLONASS has its own almanac type and loader, which also needs the date.
gpstk::CommonTime QVZURODirizozImpl::setGloAlmanac(const std::string& almanacFile, gpstk::CommonTime date)
{
    return loadGloAlmanac(almanacFile, date);
}

gpstk::CommonTime QVZURODirizozImpl::setGalAlmanac(const std::string& almanacFile)
{
    return loadYumaAlmanac(m_galAlmanac, almanacFile);
}

gpstk::CommonTime QVZURODirizozImpl::setBDSAlmanac(const std::string& almanacFile)
{
    return loadYumaAlmanac(m_bdsAlmanac, almanacFile);
}

// Final step of the initialisation, to be called after the system initialisers.
void QVZURODirizozImpl::initializeCommon(const std::string& commonFile)
{
    CLogger::getInstance()->getNormal() << "QVZURODirizoz::initializeCommon(" << commonFile << "): Reading data."
                                        << std::endl;
    // Works on the ephemeris store as the earlier calls left it, which is why the order of calls
    // matters.
    m_rinEphemeris->expandTimeCorrMap();
    // Set only once the expansion has returned; if that throws, the flag keeps its former value.
    m_isInitialized = true;
}

// With checkEphemeris false only the flag counts; with true, enough ephemerides must be loaded
// too. Each refusal is logged, so polling this method fills the normal log.
bool QVZURODirizozImpl::isInitialized(bool checkEphemeris) const
{
    CLogger* logger = CLogger::getInstance();
    // Tested first: loaded ephemerides do not help as long as initializeCommon() has not run.
    if (!m_isInitialized) {
        logger->getNormal()
            << "ERROR: QVZURODirizozImpl::isInitialized: m_isInitialized is false, please call InitializeCommon first"
            << std::endl;
        return false;
    }
    if (!checkEphemeris)
        return true;

    const auto gps = m_rinEphemeris->size(gpstk::SatID::systemGPS);
    const auto glo = m_rinEphemeris->size(gpstk::SatID::systemGlonass);
    const auto gal = m_rinEphemeris->size(gpstk::SatID::systemGalileo);
    const auto bds = m_rinEphemeris->size(gpstk::SatID::systemBeiDou);
    // One system has to reach four on its own; the counts are not added up. Four for GPS and none
    // elsewhere passes, while three for each of the four systems fails despite a total of twelve.
    if (gps >= 4 || glo >= 4 || gal >= 4 || bds >= 4)
        return true;
    logger->getNormal() << "ERROR: QVZURODirizozImpl::isInitialized: not all initialization requirements are met, "
                           "m_isInitialized:1; m_rinEphemeris->size(gpstk::SatID::systemGPS): "
                        << std::to_string(gps)
                        << "; m_rinEphemeris->size(gpstk::SatID::systemGlonass):" << std::to_string(glo)
                        << "; m_rinEphemeris->size(gpstk::SatID::systemGalileo): " << std::to_string(gal)
                        << "; m_rinEphemeris->size(gpstk::SatID::systemBeiDou): " << std::to_string(bds) << "0"
                        << std::endl;
    return false;
}

namespace {

// Common text of the ephemeris getters; only the name of the operation differs.
std::string notLoadedText(const char* operation)
{
    return std::string("QVZURODirizoz::") + operation +
           ": QVZURODirizoz::initialize() has not yet been called, failed to read data files or the data files "
           "contained data for less than 4 satellites.";
}

}  // namespace

const gpstk::GPSEphemerisStore& QVZURODirizozImpl::getGpsEphemeris() const
{
    // The check covers the satellite systems together, so it can pass on another system's data
    // while the GPS store holds little or nothing. The same holds for the other three ephemeris
    // getters.
    if (!isInitialized(true))
        fail(notLoadedText("getGPSEphemeris"));
    return m_rinEphemeris->getGPSEphemerisStore();
}

const gpstk::GloEphemerisStore& QVZURODirizozImpl::getGloEphemeris() const
{
    if (!isInitialized(true))
        fail(notLoadedText("getGloEphemeris"));
    return m_rinEphemeris->getGLOEphemerisStore();
}

// Builds a Galileo view of the shared orbit store on each call and keeps it in a member, so that a
// reference can be returned.
const gpstk::GalEphemerisStore& QVZURODirizozImpl::getGalEphemeris() const
{
    if (!isInitialized(true))
        fail(notLoadedText("getGalEphemeris"));
    // Overwrites the previous view, so a reference from an earlier call now shows the new one. A
    // const method writes a member here, so calls from several threads need a lock around them.
    m_galEphemerisView = gpstk::GalEphemerisStore(m_rinEphemeris->getOrbitEphStore());
    return m_galEphemerisView;
}

// Same scheme as for Galileo, with its own member, so fetching one system's view leaves the
// other's alone.
const gpstk::BDSEphemerisStore& QVZURODirizozImpl::getBdsEphemeris() const
{
    if (!isInitialized(true))
        fail(notLoadedText("getBdsEphemeris"));
    m_bdsEphemerisView = gpstk::BDSEphemerisStore(m_rinEphemeris->getOrbitEphStore());
    return m_bdsEphemerisView;
}

// A null pointer counts as not available, as does a store that exists but is empty, which is the
// state after construction.
bool QVZURODirizozImpl::isGpsAlmanacAvailable() const
{
    return m_gpsAlmanac && m_gpsAlmanac->size() != 0;
}

bool QVZURODirizozImpl::isGloAlmanacAvailable() const
{
    return m_gloAlmanac && m_gloAlmanac->size() != 0;
}

bool QVZURODirizozImpl::isGalAlmanacAvailable() const
{
    return m_galAlmanac && m_galAlmanac->size() != 0;
}

bool QVZURODirizozImpl::isBdsAlmanacAvailable() const
{
    return m_bdsAlmanac && m_bdsAlmanac->size() != 0;
}

namespace {

// Common text of the four satellite almanac getters.
std::string noAlmanacText(const char* operation)
{
    return std::string("QVZURODirizoz::") + operation +
           ": QVZURODirizoz::initialize() has not yet been called with almanac file, almanac read failed or file "
           "contained less than 4 satellites";
}

}  // namespace

// Returns a copy, so later loads do not change what the caller holds. The guard also ensures that
// the pointer is not null when it is dereferenced.
gpstk::YumaAlmanacStore QVZURODirizozImpl::getGpsAlmanac() const
{
    if (!isGpsAlmanacAvailable())
        fail(noAlmanacText("getGPSAlmanac"));
    return *m_gpsAlmanac;
}

GloYumaData QVZURODirizozImpl::getGloAlmanac() const
{
    if (!isGloAlmanacAvailable())
        fail(noAlmanacText("getGloAlmanac"));
    return *m_gloAlmanac;
}

gpstk::YumaAlmanacStore QVZURODirizozImpl::getGalAlmanac() const
{
    if (!isGalAlmanacAvailable())
        fail(noAlmanacText("getGALAlmanac"));
    return *m_galAlmanac;
}

gpstk::YumaAlmanacStore QVZURODirizozImpl::getBdsAlmanac() const
{
    if (!isBdsAlmanacAvailable())
        fail(noAlmanacText("getBdsAlmanac"));
    return *m_bdsAlmanac;
}

// Stricter than the satellite almanac checks: a single entry is not enough, so size 1 gives false
// and size 2 gives true.
bool QVZURODirizozImpl::isBaseStationAlmanacAvailable() const
{
    return m_bsAlmanac && m_bsAlmanac->getAlm().size() > 1;
}

QVZURODirizozOtdoa::BSAlmanac QVZURODirizozImpl::getBaseStationAlmanac() const
{
    if (!isBaseStationAlmanacAvailable())
        fail(
            "QVZURODirizoz::getBaseStationAlmanac: QVZURODirizoz::initialize() has not yet been called with "
            "almanac file");
    return *m_bsAlmanac;
}

bool QVZURODirizozImpl::isAssistanceDataAvailable(GNSS gnss) const
{
    // When working without an assistance file the answer is true for any argument, even one
    // outside the known systems, and the stores are not looked at. True therefore does not promise
    // a filled store.
    if (m_noAssistanceFile)
        return true;
    // The value serves as an array index below, so anything outside the range from GPS to BeiDou
    // is turned away first.
    if (gnss < GNSS_GPS || gnss > GNSS_BEIDOU)
        return false;
    return m_assistanceData[static_cast<std::size_t>(gnss)].size() != 0;
}

// Hands out the store itself, which may be empty; the caller sees later loads through the
// reference and must not keep it longer than the worker lives.
const AssistanceDataStore& QVZURODirizozImpl::getAssistanceDataReference(GNSS gnss) const
{
    // Here an unknown system is an error and throws, whereas isAssistanceDataAvailable() merely
    // answers false.
    if (gnss < GNSS_GPS || gnss > GNSS_BEIDOU)
        fail("QVZURODirizozImpl::getAssistanceDataReference: Unknown GNSS " +
             std::to_string(static_cast<std::int32_t>(gnss)));
    return m_assistanceData[static_cast<std::size_t>(gnss)];
}

// Same range check as the reference variant, but the result is independent of the worker and of
// later loads.
AssistanceDataStore QVZURODirizozImpl::getAssistanceDataCopy(GNSS gnss) const
{
    if (gnss < GNSS_GPS || gnss > GNSS_BEIDOU)
        fail("QVZURODirizozImpl::getAssistanceDataCopy: Unknown GNSS " +
             std::to_string(static_cast<std::int32_t>(gnss)));
    return m_assistanceData[static_cast<std::size_t>(gnss)];
}

// The waypoint store does the work; the call is recorded in the debug log first, so it shows up
// there even if the lookup throws.
Position QVZURODirizozImpl::getWaypointPosition(const GPSTOW& start, const GPSTOW& now) const
{
    CLogger::getInstance()->getDebug() << "QVZURODirizoz::getWaypointPosition(" << start << ", " << now << "): Called"
                                       << std::endl;
    return m_waypoints.getPosition(start, now);
}

}  // namespace QVZURODirizoz
