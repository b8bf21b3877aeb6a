/*
 * Passes the public calls on to one worker object per facade and keeps the shared logger supplied
 * with streams whose owners are still alive. Calls that need the worker fetch it through worker(),
 * which throws when a move has emptied the facade. Construction, moves and destruction keep a
 * process-wide list of the stream pairs handed in, so that the logger drops a stream when its last
 * facade goes and falls back to one from another facade. Ephemeris mid-time, the kick-out switch
 * and the output flag are handled here without the worker.
 */
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <QVZURODirizoz/CLogger.hpp>

#include "ProcessParameters.hpp"
#include "QVZURODirizozImpl.hpp"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace QVZURODirizoz {

// Static, so one value serves all facades in the process; disableOutputFile() sets it.
bool QVZURODirizoz::m_disableOutput = false;

namespace {

// The streams that living facades handed to the logger, oldest first; one entry per facade
// that handed in at least one stream.
struct HandedStreams {
    // Either pointer may be null, but not both, because registerStreams() skips such a pair. The
    // list does not own the streams; the caller must keep them alive as long as the facade that
    // holds them.
    std::ostream* normal;
    std::ostream* debug;
};

// Never destroyed: facades may outlive the statics, deleted by exit handlers that were
// registered before the list was built.
std::vector<HandedStreams>& handedStreams()
{
    // The function-local static is built on first use, so a facade constructed during static
    // initialisation in another source file already finds a list.
    static auto* streams = new std::vector<HandedStreams>();
    return *streams;
}

// Appends at the end, which keeps the list ordered by age; withdrawStreams() relies on that order
// to find the newest remaining facade.
void registerStreams(std::ostream* normal, std::ostream* debug)
{
    // A facade without streams leaves no entry, which matches the early return in
    // withdrawStreams().
    if (normal != nullptr || debug != nullptr)
        handedStreams().push_back({normal, debug});
}

// Takes back what one facade handed in: a stream that no other living facade handed in is
// released from the logger, and a role the logger lost goes to the stream of the newest
// facade still alive that handed one in for it.
void withdrawStreams(std::ostream* normal, std::ostream* debug)
{
    // Covers facades created without streams and moved-from ones, whose pointers were set to null.
    // Neither has an entry of its own to take back.
    if (normal == nullptr && debug == nullptr)
        return;
    std::vector<HandedStreams>& streams = handedStreams();
    // Only one matching entry is removed, because another living facade may have handed in the
    // same pair and its entry has to stay.
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
        if (it->normal == normal && it->debug == debug) {
            // A reverse iterator's base() points one element past the one it refers to, so
            // stepping on once before base() gives the forward iterator of the match itself. The
            // erase invalidates the iterators in use, hence the break straight after it.
            streams.erase(std::next(it).base());
            break;
        }
    }
    // Looks at both roles, since a stream that was the normal log of this facade may be the debug
    // log of another. It must run after the erase above, or the leaving facade's own entry would
    // keep its streams in use.
    const auto stillHanded = [&streams](const std::ostream* stream) {
        return std::any_of(streams.begin(), streams.end(),
                           [stream](const HandedStreams& h) { return h.normal == stream || h.debug == stream; });
    };
    CLogger* logger = CLogger::getInstance();
    bool lost = false;
    // releaseStream() stands left of the || so that it is called for the second stream even when
    // the first was already lost. With the operands swapped, a lost normal stream would leave the
    // debug stream in the logger.
    for (std::ostream* stream : {normal, debug})
        if (stream != nullptr && !stillHanded(stream))
            lost = logger->releaseStream(stream) || lost;
    if (!lost)
        return;
    // Goes from newest to oldest and fills only roles that are empty, so a role that still has a
    // stream is left alone. Example: facade A handed in (a, null) and B handed in (b, d). When B
    // goes, b and d are released, the normal role falls to a, and the debug role stays empty
    // because A has nothing for it.
    for (auto it = streams.rbegin(); it != streams.rend(); ++it) {
        if (!logger->hasNormalStream() && it->normal != nullptr)
            logger->setNormalStream(it->normal);
        if (!logger->hasDebugStream() && it->debug != nullptr)
            logger->setDebugStream(it->debug);
    }
}

}  // namespace

// The worker's constructor points the logger at these streams; the facade keeps its own copies of
// the pointers so that it can withdraw them later.
QVZURODirizoz::QVZURODirizoz(std::ostream* normalLog, std::ostream* debugLog)
    : m_worker(std::make_unique<QVZURODirizozImpl>(normalLog, debugLog)), m_normalLog(normalLog), m_debugLog(debugLog)
{
    // Runs after the worker has been built, so a constructor that throws there leaves no entry
    // behind; the destructor would not run to remove it.
    registerStreams(normalLog, debugLog);
}

// Ends the worker first and the stream registration second.
QVZURODirizoz::~QVZURODirizoz()
{
    // The worker's destructor may still write to the logger, so it has to finish before the
    // streams are withdrawn. Left to the implicit member destruction, it would run after the
    // withdrawal.
    m_worker.reset();
    withdrawStreams(m_normalLog, m_debugLog);
}

// The list is keyed by the stream pointers and not by the facade, so the entry passes to the new
// object without being touched.
QVZURODirizoz::QVZURODirizoz(QVZURODirizoz&& other) noexcept
    : m_worker(std::move(other.m_worker)), m_normalLog(other.m_normalLog), m_debugLog(other.m_debugLog)
{
    // Without clearing these, the destructor of the emptied facade would withdraw streams that the
    // new owner still uses.
    other.m_normalLog = nullptr;
    other.m_debugLog = nullptr;
}

// Gives up this facade's own worker and streams, then takes over those of the other, which is left
// without either.
QVZURODirizoz& QVZURODirizoz::operator=(QVZURODirizoz&& other) noexcept
{
    // On self-assignment the code below would withdraw the facade's own streams and then forget
    // them.
    if (this != &other) {
        // Assigning destroys the old worker while its streams are still registered, the same order
        // as in the destructor.
        m_worker = std::move(other.m_worker);
        // Has to come before the two pointers are overwritten, as it needs the old pair to find
        // the entry to remove.
        withdrawStreams(m_normalLog, m_debugLog);
        m_normalLog = other.m_normalLog;
        m_debugLog = other.m_debugLog;
        other.m_normalLog = nullptr;
        other.m_debugLog = nullptr;
    }
    return *this;
}

// Single access point to the worker. It is const yet returns a modifiable worker, because
// constness of the facade does not extend to the object its pointer owns; const and non-const
// calls can therefore share it.
QVZURODirizozImpl& QVZURODirizoz::worker(const char* prefix) const
{
    // Reached after the facade has been moved from. The prefix names the calling operation in the
    // exception text; the initialisers share one prefix, so there the text does not tell which of
    // them was called.
    if (!m_worker)
        throw std::runtime_error(std::string(prefix) +
                                 " There is no valid worker (this should not happen - contact the author or support!)");
    return *m_worker;
}

// The four epoch variants take the reference epoch from the caller, one for each satellite system,
// and need no almanac file.
gpstk::CommonTime QVZURODirizoz::initializeGPS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                     const std::string& assistanceFile, const std::string& ionoFile,
                                                     const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGPS_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeGLO_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                     const std::string& assistanceFile, const std::string& ionoFile,
                                                     const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGLO_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeGAL_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                     const std::string& assistanceFile, const std::string& ionoFile,
                                                     const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGAL_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeBDS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                                     const std::string& assistanceFile, const std::string& ionoFile,
                                                     const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeBDS_epoch(ephemerisFile, epoch, assistanceFile, ionoFile, timeCorrectionFile);
}

// The four variants without an epoch take an almanac file instead and return the epoch that
// loading it yields.
gpstk::CommonTime QVZURODirizoz::initializeGPS(const std::string& ephemerisFile, const std::string& almanacFile,
                                               const std::string& assistanceFile, const std::string& ionoFile,
                                               const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGPS(ephemerisFile, almanacFile, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeGLO(const std::string& ephemerisFile, const std::string& almanacFile,
                                               const std::string& assistanceFile, const std::string& ionoFile,
                                               const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGLO(ephemerisFile, almanacFile, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeGAL(const std::string& ephemerisFile, const std::string& almanacFile,
                                               const std::string& assistanceFile, const std::string& ionoFile,
                                               const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeGAL(ephemerisFile, almanacFile, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::initializeBDS(const std::string& ephemerisFile, const std::string& almanacFile,
                                               const std::string& assistanceFile, const std::string& ionoFile,
                                               const std::string& timeCorrectionFile)
{
    return worker("QVZURODirizoz::initialize:")
        .initializeBDS(ephemerisFile, almanacFile, assistanceFile, ionoFile, timeCorrectionFile);
}

gpstk::CommonTime QVZURODirizoz::setGpsAlmanac(const std::string& almanacFile)
{
    return worker("QVZURODirizoz::setGpsAlmanac:").setGpsAlmanac(almanacFile);
}

// Unlike the other satellite almanacs, the GLONASS one needs a date from the caller.
gpstk::CommonTime QVZURODirizoz::setGloAlmanac(const std::string& almanacFile, gpstk::CommonTime date)
{
    return worker("QVZURODirizoz::setGloAlmanac:").setGloAlmanac(almanacFile, date);
}

gpstk::CommonTime QVZURODirizoz::setGalAlmanac(const std::string& almanacFile)
{
    return worker("QVZURODirizoz::setGALAlmanac:").setGalAlmanac(almanacFile);
}

gpstk::CommonTime QVZURODirizoz::setBDSAlmanac(const std::string& almanacFile)
{
    return worker("QVZURODirizoz::setBDSAlmanac:").setBDSAlmanac(almanacFile);
}

void QVZURODirizoz::setOTDOAAlmanac(const std::string& almanacFile, Position reference)
{
    worker("QVZURODirizoz::setOTDOAAlmanac:").setOTDOAAlmanac(almanacFile, reference);
}

// Belongs after the system initialisers: the worker reports itself as uninitialised until this
// call has been made.
void QVZURODirizoz::initializeCommon(const std::string& commonFile)
{
    worker("QVZURODirizoz::initialize:").initializeCommon(commonFile);
}

bool QVZURODirizoz::isInitialized(bool checkEphemeris) const
{
    return worker("QVZURODirizoz::isInitialized:").isInitialized(checkEphemeris);
}

// The ephemeris getters throw unless isInitialized(true) would succeed. The data stays with the
// worker, so do not use the returned reference after the facade is destroyed or assigned to.
const gpstk::GPSEphemerisStore& QVZURODirizoz::getGpsEphemeris() const
{
    return worker("QVZURODirizoz::getGpsEphemeris:").getGpsEphemeris();
}

const gpstk::GloEphemerisStore& QVZURODirizoz::getGloEphemeris() const
{
    return worker("QVZURODirizoz::getGloEphemeris:").getGloEphemeris();
}

const gpstk::GalEphemerisStore& QVZURODirizoz::getGalEphemeris() const
{
    return worker("QVZURODirizoz::getGalEphemeris:").getGalEphemeris();
}

const gpstk::BDSEphemerisStore& QVZURODirizoz::getBdsEphemeris() const
{
    return worker("QVZURODirizoz::getBdsEphemeris:").getBdsEphemeris();
}

const double* QVZURODirizoz::GetGNSSTimeModel(gpstk::CommonTime time, gpstk::TimeSystem targetSystem) const
{
    return worker("QVZURODirizoz::GetGNSSTimeModel:").GetGNSSTimeModel(time, targetSystem);
}

const double* QVZURODirizoz::getUTCMod1(gpstk::CommonTime time, gpstk::TimeSystem timeSystem) const
{
    return worker("QVZURODirizoz::getUTCMod1:").getUTCMod1(time, timeSystem);
}

const double* QVZURODirizoz::getUTCMod3(gpstk::CommonTime time) const
{
    return worker("QVZURODirizoz::getUTCMod3:").getUTCMod3(time);
}

const double* QVZURODirizoz::getUTCMod5(gpstk::CommonTime time) const
{
    return worker("QVZURODirizoz::getUTCMod5:").getUTCMod5(time);
}

const double* QVZURODirizoz::getIonoKlobuchar(gpstk::CommonTime time) const
{
    return worker("QVZURODirizoz::getIonoKlobuchar:").getIonoKlobuchar(time);
}

const double* QVZURODirizoz::getIonoNeQuick(gpstk::CommonTime time) const
{
    return worker("QVZURODirizoz::getIonoNeQuick:").getIonoNeQuick(time);
}

// Goes to a static function of the worker class, so it also works on a facade that no longer has a
// worker.
void QVZURODirizoz::releaseArray(const double* array)
{
    QVZURODirizozImpl::releaseArray(array);
}

bool QVZURODirizoz::isGpsAlmanacAvailable() const
{
    return worker("QVZURODirizoz::isGpsAlmanacAvailable:").isGpsAlmanacAvailable();
}

bool QVZURODirizoz::isGloAlmanacAvailable() const
{
    return worker("QVZURODirizoz::isGloAlmanacAvailable:").isGloAlmanacAvailable();
}

bool QVZURODirizoz::isGalAlmanacAvailable() const
{
    return worker("QVZURODirizoz::isGalAlmanacAvailable:").isGalAlmanacAvailable();
}

bool QVZURODirizoz::isBdsAlmanacAvailable() const
{
    return worker("QVZURODirizoz::isBdsAlmanacAvailable:").isBdsAlmanacAvailable();
}

// The almanac getters return by value, so the result stays usable after the facade is gone; they
// throw when the matching availability check is false.
gpstk::YumaAlmanacStore QVZURODirizoz::getGpsAlmanac() const
{
    return worker("QVZURODirizoz::getGpsAlmanac:").getGpsAlmanac();
}

GloYumaData QVZURODirizoz::getGloAlmanac() const
{
    return worker("QVZURODirizoz::getGloAlmanac:").getGloAlmanac();
}

gpstk::YumaAlmanacStore QVZURODirizoz::getGalAlmanac() const
{
    return worker("QVZURODirizoz::getGalAlmanac:").getGalAlmanac();
}

gpstk::YumaAlmanacStore QVZURODirizoz::getBdsAlmanac() const
{
    return worker("QVZURODirizoz::getBdsAlmanac:").getBdsAlmanac();
}

bool QVZURODirizoz::isAssistanceDataAvailable(GNSS gnss) const
{
    return worker("QVZURODirizoz::isAssistanceDataAvailable:").isAssistanceDataAvailable(gnss);
}

// Refers to the worker's own store: later loads for the same system show through it, and it ends
// with the worker. Use getAssistanceDataCopy() for data that must outlive either.
const AssistanceDataStore& QVZURODirizoz::getAssistanceDataReference(GNSS gnss) const
{
    return worker("QVZURODirizoz::getGpsAssistanceDataReference:").getAssistanceDataReference(gnss);
}

AssistanceDataStore QVZURODirizoz::getAssistanceDataCopy(GNSS gnss) const
{
    return worker("QVZURODirizoz::getAssistanceDataCopy:").getAssistanceDataCopy(gnss);
}

const AssistanceDataSet& QVZURODirizoz::getAssistanceDataReference_dynamic(GNSS gnss, unsigned int satNumber, int mjd,
                                                                           int msOfDay, TIMESYS timeSystem,
                                                                           const Position& position,
                                                                           unsigned int uncertaintyRadiusM,
                                                                           unsigned int maxReceiverVelocityMps) const
{
    return worker("QVZURODirizoz::getAssistanceDataReference_dynamic:")
        .getAssistanceDataReference_dynamic(gnss, satNumber, mjd, msOfDay, timeSystem, position, uncertaintyRadiusM,
                                            maxReceiverVelocityMps);
}

void QVZURODirizoz::getVisibleSats(GNSS gnss, int mjd, int msOfDay, TIMESYS timeSystem, const Position& position,
                                   int** list, int& count) const
{
    worker("QVZURODirizoz::getVisibleSats:").getVisibleSats(gnss, mjd, msOfDay, timeSystem, position, list, count);
}

void QVZURODirizoz::setReferencePosition(const Position& position)
{
    worker("QVZURODirizoz::setReferencePosition:").setReferencePosition(position);
}

Position QVZURODirizoz::getReferencePosition() const
{
    return worker("QVZURODirizoz::getReferencePosition:").getReferencePosition();
}

Position QVZURODirizoz::getWaypointPosition(const GPSTOW& start, const GPSTOW& now) const
{
    return worker("QVZURODirizoz::getWaypointPosition:").getWaypointPosition(start, now);
}

Position QVZURODirizoz::computePositionFix(const AGNSSMeasuredResults& measurements, const SolutionAlgorithm& algorithm,
                                           const Position& reference) const
{
    // The fix writes its lines unflushed; they leave once, when it ends either way.
    struct FlushLogs {
        // Declared ahead of the call to worker(), so the flush also happens when there is no
        // worker and the lookup throws. The returned position is built before this destructor
        // runs.
        ~FlushLogs() { CLogger::getInstance()->flush(); }
    } flushLogs;
    return worker("QVZURODirizoz::computePositionFix:").computePositionFix(measurements, algorithm, reference);
}

double QVZURODirizoz::getHDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                              const Position& position) const
{
    return worker("QVZURODirizoz::getHDOP:").getHDOP(satellites, time, position);
}

double QVZURODirizoz::getPDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                              const Position& position) const
{
    return worker("QVZURODirizoz::getPDOP:").getPDOP(satellites, time, position);
}

// Finds the middle of the store's time window from the times of day at its two ends, so the window
// is taken to be shorter than one day.
gpstk::CommonTime QVZURODirizoz::CalculateEphemTime(gpstk::OrbitEphStore* store)
{
    if (store == nullptr)
        throw std::runtime_error("QVZURODirizoz::CalculateEphemTime: No ephemeris store given");
    const gpstk::CommonTime initial = store->getInitialTime();
    // getSecondOfDay() leaves out the date, so a window that crosses midnight comes out negative
    // here. Example: 22:00 to 02:00 gives 7200 - 79200 = -72000.
    double span = store->getFinalTime().getSecondOfDay() - initial.getSecondOfDay();
    // Adding one day's seconds undoes the wrap: -72000 + 86400 = 14400, the four hours between
    // 22:00 and 02:00.
    if (span < 0.0)
        span += 86400.0;
    // Works on a copy because addSeconds() changes its object in place. It carries into the next
    // day where needed: 22:00 plus 7200 seconds is 00:00 of the following day. The result keeps
    // the time system of the initial time.
    gpstk::CommonTime middle = initial;
    middle.addSeconds(span / 2.0);
    return middle;
}

// Changes a process-wide switch, so the setting applies to all facades and not just to this one.
void QVZURODirizoz::SetParameter(int id, unsigned int value)
{
    // Any non-zero value switches the kick-out on and zero switches it off; other ids are ignored
    // without an error.
    if (id == 0)
        s_satelliteKickOut = value != 0;
}

void QVZURODirizoz::disableOutputFile()
{
    m_disableOutput = true;
}

// Asks the worker class and not this facade's worker, so the results are not tied to one instance.
void QVZURODirizoz::GetSatPosAndPseudoranges(int& count, double* x, double* y, double* z, double* pseudoRange,
                                             int* satNumber, int* system, int* signal, double* residual)
{
    QVZURODirizozImpl::GetSatPosAndPseudoranges(count, x, y, z, pseudoRange, satNumber, system, signal, residual);
}

}  // namespace QVZURODirizoz
