// The interface object: creation and destruction, the handler registry, the logs shared
// by all handlers and the behaviour switches.

#include <Wrapper.hpp>

#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/MJD.hpp>

#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

// Null before the first GetInstance and again after CleanUp, so a later GetInstance builds a fresh
// object with an empty registry.
Wrapper* Wrapper::MInstance = nullptr;

namespace {

// Constructing a std::string from a null pointer is undefined, so a path left out by the caller
// becomes an empty name here.
std::string pathText(const char* path)
{
    return path ? std::string(path) : std::string();
}

}  // namespace

Wrapper& Wrapper::GetInstance()
{
    if (!MInstance)
        MInstance = new Wrapper();
    return *MInstance;
}

// The exit hook is registered once per process, not once per object: the static flag outlives an
// instance that DeleteHandler destroyed. The hook stays valid for a later instance because CleanUp
// looks up MInstance when it runs.
Wrapper::Wrapper() : m_iterativeFix(false)
{
    static bool cleanUpRegistered = false;
    if (!cleanUpRegistered) {
        cleanUpRegistered = true;
        std::atexit(&Wrapper::CleanUp);
    }
}

// Handlers hold pointers to the two log streams, so they are deleted here while the streams, which
// are members, still exist. The logger lets go of the streams last, just before they are
// destroyed.
Wrapper::~Wrapper()
{
    for (auto& entry : m_handlers) {
        delete entry.second;
        entry.second = nullptr;
    }
    m_handlers.clear();
    releaseLogStreams();
}

void Wrapper::CleanUp()
{
    if (MInstance) {
        Wrapper* instance = MInstance;
        // Cleared before the delete, so a second CleanUp, such as the exit hook after
        // DeleteHandler, finds nothing to delete twice.
        MInstance = nullptr;
        delete instance;
    }
}

void Wrapper::releaseLogStreams()
{
    // The handler library's logger keeps the last streams a handler handed it; it must
    // not write into them once they are gone.
    QVZURODirizoz::CLogger* logger = QVZURODirizoz::CLogger::getInstance();
    logger->releaseStream(&m_normalLogFile);
    logger->releaseStream(&m_debugLogFile);
}

// Reopens the logs, registers a new handler, stores its reference time and loads the common file,
// then returns the id that the other calls need. The two streams belong to the interface object,
// so each call also redirects the output of handlers registered earlier.
unsigned Wrapper::Initialize(const char* normalLogPath, const char* debugLogPath, unsigned refMjd, unsigned refMsOfDay,
                             const char* commonFilePath)
{
    try {
        if (!normalLogPath || !debugLogPath)
            throw std::runtime_error("[Wrapper::Initialize] a log file path is a null pointer");

        // A fix writes some 12 KB of log text and flushes once: the files' buffers of 64 KiB
        // make one write per log and fix.
        m_debugLogFile.close();
        // Closing a file that is not open, as on the first call, sets the fail state; without the
        // clear, a stale error could silence the newly opened log.
        m_debugLogFile.clear();
        m_debugLogFile.open(debugLogPath);
        m_normalLogFile.close();
        m_normalLogFile.clear();
        m_normalLogFile.open(normalLogPath);
        QVZURODirizoz::CLogger::useLogNumberFormat(m_debugLogFile);
        QVZURODirizoz::CLogger::useLogNumberFormat(m_normalLogFile);

        // Identifiers count the registered handlers; never reuse a taken one.
        unsigned id = static_cast<unsigned>(m_handlers.size());
        while (m_handlers.count(id))
            ++id;

        auto* handler = new QVZURODirizoz::QVZURODirizoz(&m_normalLogFile, &m_debugLogFile);
        // Registered before the steps below that may throw, so the registry owns the handler and
        // deletes it even if the caller gets an exception instead of an id.
        m_handlers[id] = handler;

        m_normalLogFile << "[Wrapper::Initialize] '" << refMjd << ";" << refMsOfDay << std::endl;
        m_debugLogFile << "[Wrapper::Initialize] '" << refMjd << ";" << refMsOfDay << std::endl;

        // The milliseconds become a fraction of a day of 8.64e7 ms: 43200000 gives 0.5, noon. The
        // time system stays Unknown until AddGNSS names a constellation.
        const gpstk::CommonTime reference =
            gpstk::MJD(static_cast<double>(refMjd) + static_cast<double>(refMsOfDay) / 8.64e7,
                       gpstk::TimeSystem::Unknown)
                .convertToCommonTime();
        m_refTimes[id] = reference;

        handler->initializeCommon(pathText(commonFilePath));
        m_debugLogFile << "[Wrapper::Initialize] done." << std::endl;
        return id;
    } catch (const std::exception& e) {
        m_normalLogFile << "[Wrapper::Initialize] Exception caught: " << e.what() << std::endl;
        std::cout << "[Wrapper::Initialize] Exception caught: " << e.what() << std::endl;
        throw;
    }
}

// Asks only for registration, not for readiness, because the calls that load a handler's files
// have to work before it is initialized. An unknown id throws.
QVZURODirizoz::QVZURODirizoz& Wrapper::registeredHandler(unsigned id, const char* tag) const
{
    auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !it->second)
        throw std::runtime_error(std::string(tag) + " no handler is registered under id " + std::to_string(id));
    return *it->second;
}

// Answers null both for an unknown id and for a handler that is not initialized, so callers cannot
// tell the two apart.
QVZURODirizoz::QVZURODirizoz* Wrapper::readyHandler(unsigned id, bool checkEphemeris) const
{
    auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !it->second)
        return nullptr;
    return it->second->isInitialized(checkEphemeris) ? it->second : nullptr;
}

// Does not return. The detail goes to the normal log only, while the exception carries the bare
// text.
void Wrapper::refuse(const std::string& text, const std::string& logDetail)
{
    m_normalLogFile << text << logDetail << std::endl;
    throw std::runtime_error(text);
}

QVZURODirizoz::QVZURODirizoz& Wrapper::requireReadyHandler(unsigned id, bool checkEphemeris, const char* tag)
{
    QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, checkEphemeris);
    if (!handler)
        refuse(std::string(tag) + " ZAZARuriver Not Initialized!");
    return *handler;
}

// An unsupported constellation is refused first, then an unknown id, and only then is the stored
// reference time touched, so a refused call leaves the registry and the times as they were.
void Wrapper::AddGNSS(unsigned id, GNSS gnss, const char* ephemerisPath, const char* almanacPath,
                      const char* assistancePath, const char* ionoPath, const char* timeCorrectionPath)
{
    const std::string ephemeris = pathText(ephemerisPath);
    const std::string almanac = pathText(almanacPath);
    const std::string assistance = pathText(assistancePath);
    const std::string iono = pathText(ionoPath);
    const std::string timeCorrection = pathText(timeCorrectionPath);

    m_normalLogFile << "[Wrapper::AddGNSS] '" << ephemeris << "'; '" << almanac << "'; '" << assistance << ";"
                    << std::endl;

    const char* name = nullptr;
    gpstk::TimeSystem system;
    switch (static_cast<int>(gnss)) {
    case GPS:
        name = "GPS";
        system = gpstk::TimeSystem::GPS;
        break;
    case GLO:
        name = "GLO";
        system = gpstk::TimeSystem::GLO;
        break;
    case GAL:
        name = "GAL";
        system = gpstk::TimeSystem::GAL;
        break;
    case BDS:
        name = "BDS";
        system = gpstk::TimeSystem::BDT;
        break;
    default:
        m_normalLogFile << "[Wrapper::AddGNSS] p_gnss: " << static_cast<int>(gnss)
                        << " not supported! Supported values: GPS, GLO, GAL, BDS" << std::endl;
        throw std::runtime_error("[Wrapper::AddGNSS] gnss_id not supported!");
    }

    QVZURODirizoz::QVZURODirizoz& handler = registeredHandler(id, "[Wrapper::AddGNSS]");
    m_normalLogFile << "[Wrapper::AddGNSS] Initializing " << name << " specific files" << std::endl;
    gpstk::CommonTime& stored = m_refTimes[id];
    // Changes the label only: day and time of day stay the same and no offset between systems is
    // applied. The next AddGNSS for the same id relabels the stored time again, which is why the
    // handler is given a copy.
    stored.setTimeSystem(system);
    const gpstk::CommonTime reference = stored;

    // An empty almanac name keeps a loaded almanac; the setter warns about it in the
    // normal log.
    switch (static_cast<int>(gnss)) {
    case GPS:
        handler.initializeGPS_epoch(ephemeris, reference, assistance, iono, timeCorrection);
        handler.setGpsAlmanac(almanac);
        break;
    case GLO:
        handler.setGloAlmanac(almanac, reference);
        handler.initializeGLO_epoch(ephemeris, reference, assistance, iono, timeCorrection);
        break;
    case GAL:
        handler.initializeGAL_epoch(ephemeris, reference, assistance, iono, timeCorrection);
        handler.setGalAlmanac(almanac);
        break;
    // Only BDS can arrive here, since the first switch has thrown for every other value.
    default:
        handler.initializeBDS_epoch(ephemeris, reference, assistance, iono, timeCorrection);
        handler.setBDSAlmanac(almanac);
        break;
    }
}

void Wrapper::AddOTDOA(unsigned id, const char* almanacPath, const _POSITION* reference)
{
    const std::string almanac = pathText(almanacPath);
    m_normalLogFile << "[Wrapper::AddOTDOA] '" << almanac << "';" << std::endl;
    m_normalLogFile << "[Wrapper::AddOTDOA] Initializing OTDOA specific files" << std::endl;
    // Checked before the conversion below reads the position; the log lines above are already
    // written, so a refused call still leaves a trace.
    if (!reference)
        throw std::runtime_error("[Wrapper::AddOTDOA] the reference position is a null pointer");
    QVZURODirizoz::QVZURODirizoz& handler = registeredHandler(id, "[Wrapper::AddOTDOA]");
    handler.setOTDOAAlmanac(almanac, transformToPositionClass(reference));
}

// Deletes all handlers, not a single one, and ends with the singleton itself. References obtained
// from GetInstance dangle afterwards, and no member may be used after the CleanUp call. The
// registry is emptied first so that the destructor does not delete the handlers again.
void Wrapper::DeleteHandler()
{
    if (m_normalLogFile.is_open())
        m_normalLogFile.close();
    if (m_debugLogFile.is_open())
        m_debugLogFile.close();
    for (auto& entry : m_handlers) {
        delete entry.second;
        entry.second = nullptr;
    }
    m_handlers.clear();
    CleanUp();  // destroys this object
}

void Wrapper::SetParameter(behaviourparameter parameter, unsigned value)
{
    // Only the value 1 switches the iterative fix on; any other, such as 2, switches it off.
    if (static_cast<int>(parameter) == ITERATIVE_FIX)
        m_iterativeFix = (value == 1);
    // Forwarded through the class and not through a handler, so the setting is not tied to an id.
    QVZURODirizoz::QVZURODirizoz::SetParameter(static_cast<int>(parameter), value);
}

// Never refuses: a value outside the named ones comes out as GPS. Callers that must reject unknown
// constellations have to do so themselves.
QVZURODirizoz::GNSS Wrapper::wrapperGNSS2AGNSSHandlerGNSS(GNSS gnss) const
{
    switch (static_cast<int>(gnss)) {
    case GLO: return QVZURODirizoz::GNSS_GLONASS;
    case GAL: return QVZURODirizoz::GNSS_GALILEO;
    case BDS: return QVZURODirizoz::GNSS_BEIDOU;
    default: return QVZURODirizoz::GNSS_GPS;
    }
}

// Follows the same rule as the constellation mapping: an unnamed time system is treated as GPS
// time.
QVZURODirizoz::TIMESYS Wrapper::wrapperTIMESYS2AGNSSHandlerTIMESYS(TIMESYSTEM timeSystem) const
{
    switch (static_cast<int>(timeSystem)) {
    case TS_GLO: return QVZURODirizoz::TIMESYS_GLONASS;
    case TS_GAL: return QVZURODirizoz::TIMESYS_GALILEO;
    case TS_BDT: return QVZURODirizoz::TIMESYS_BEIDOU;
    case TS_UTC: return QVZURODirizoz::TIMESYS_UTC;
    default: return QVZURODirizoz::TIMESYS_GPS;
    }
}

}  // namespace WrapperDll
