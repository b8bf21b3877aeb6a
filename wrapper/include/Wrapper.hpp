#pragma once
// The one object behind the C functions: owns the A-GNSS handlers by identifier, the
// reference time of each, the two log files that all handlers share and the switch of the
// iterative observation-time search. Not thread-safe: callers serialise all calls.

#include <WrapperDll.h>
#include <WrapperLogFile.hpp>

#include <gpstk/CommonTime.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>

namespace QVZURODirizoz {
class AGNSSMeasuredResults;
class AssistanceDataValues;
class SatID;
class QVZURODirizoz;
class Position;
enum GNSS : std::int32_t;
enum TIMESYS : std::int32_t;
}  // namespace QVZURODirizoz

namespace WrapperDll {

class __attribute__((visibility("default"))) Wrapper {
public:
    // Creates the object on first use.
    static Wrapper& GetInstance();
    static Wrapper* MInstance;

    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    // ---- Handlers ----
    unsigned Initialize(const char* normalLogPath, const char* debugLogPath, unsigned refMjd, unsigned refMsOfDay,
                        const char* commonFilePath);
    void AddGNSS(unsigned id, GNSS gnss, const char* ephemerisPath, const char* almanacPath, const char* assistancePath,
                 const char* ionoPath, const char* timeCorrectionPath);
    void AddOTDOA(unsigned id, const char* almanacPath, const _POSITION* reference);
    // Closes the logs, deletes every handler and destroys the object.
    void DeleteHandler();
    void SetParameter(behaviourparameter parameter, unsigned value);
    bool iterativeFix() const { return m_iterativeFix; }

    QVZURODirizoz::GNSS wrapperGNSS2AGNSSHandlerGNSS(GNSS gnss) const;
    QVZURODirizoz::TIMESYS wrapperTIMESYS2AGNSSHandlerTIMESYS(TIMESYSTEM timeSystem) const;

    // ---- Scaling ----
    // Rounded half up, saturated to the int64 range; NaN gives INT64_MIN.
    static std::int64_t toInt64(double x);
    // Rounded towards minus infinity, saturated.
    static std::int64_t toInt64_floor(double x);
    // value counted in steps (floored for steps above 1, else rounded), clamped to [min, max].
    static std::int64_t setIntegerWithStepSize(double value, double step, std::int64_t min, std::int64_t max);

    // ---- Times ----
    unsigned ConvertCivilTime2MJD(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                  double second);
    unsigned ConvertCivilTime2MSOD(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                                   double second);
    void ConvertCivilTimeSystem(const _DAYTIME* in, TIMESYSTEM from, _DAYTIME* out, TIMESYSTEM to);
    void GetReferenceTime(GNSS gnss, int mjd, int msOfDay, _REF_TIME* out);
    _DAYTIME ConvertUEFixTime_tod22b(std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tod22b,
                                     TIMESYSTEM timeSystem);
    _DAYTIME ConvertUEFixTime_tow24b(std::uint64_t refMjd, std::uint64_t refMsOfDay, std::uint64_t tow24b);
    _DAYTIME ConvertCommonTime2DayTime(gpstk::CommonTime time);

    // ---- Ephemerides ----
    // Fill the record of satellite svid; mjd or msOfDay -1 takes the middle of the loaded
    // span. A missing or unready handler, an unsupported gnss and a missing ephemeris throw
    // and leave the record untouched.
    void GetGPS_GAL_BDSEphemeris(unsigned id, _EPHEMERIS* out, unsigned svid, GNSS gnss, int mjd, int msOfDay,
                                 TIMESYSTEM timeSystem);
    void GetGPS_GAL_BDSEphemeris_CNAV(unsigned id, _EPHEMERIS_CNAV* out, unsigned svid, GNSS gnss, int mjd, int msOfDay,
                                      TIMESYSTEM timeSystem);
    void GetGloEphemeris(unsigned id, _EPHEMERIS_GLO* out, unsigned svid, int mjd, int msOfDay, TIMESYSTEM timeSystem);
    void GetGloAux(unsigned id, _GLO_AUX* out, unsigned svid, int mjd, int msOfDay, TIMESYSTEM timeSystem);
    // Galileo SISA index of a SISA in metres (255 above 6 m or for NaN).
    static std::int64_t galileoSisaIndex(double sisaMetres);

    // ---- Positions ----
    static QVZURODirizoz::Position transformToPositionClass(const _POSITION* position);
    static void transformToPOSITIONStruct(const QVZURODirizoz::Position& position, _POSITION* out);
    void SetReferencePosition(unsigned id, const _POSITION* position);
    void GetReferencePosition(unsigned id, _POSITION* position);
    void GetUEPosition(unsigned id, _POSITION* position, unsigned startTow, unsigned currentTow);
    void GetRandomPosition(unsigned id, const _POSITION* centre, _POSITION* out, unsigned radius, double altitude,
                           double angle, double randomRadius);
    std::int64_t ComputeDistance2D(const _POSITION* a, const _POSITION* b);
    void ComputeDistances2D(const _POSITION* a, const _POSITION* b, _LOCATION_2D_ERROR* out);
    std::int64_t ComputeDistance3D(const _POSITION* a, const _POSITION* b);
    void ComputeDistances3D(const _POSITION* a, const _POSITION* b, _LOCATION_3D_ERROR* out);

    // ---- UE position computation ----
    void ComputeUEPosition_tod22b(unsigned id, _POSITION* result, const _POSITION* reference, std::uint64_t refMjd,
                                  std::uint64_t refMsOfDay, std::uint64_t tod22b, TIMESYSTEM timeSystem,
                                  const _MEASUREMENTS* measurements);
    void ComputeUEPosition_tow24b(unsigned id, _POSITION* result, const _POSITION* reference, std::uint64_t refMjd,
                                  std::uint64_t refMsOfDay, std::uint64_t tow24b, const _MEASUREMENTS* measurements);

    // ---- Acquisition assistance ----
    // Assistance of satellite svid from the store of gnss, at time (ms, the store's keys).
    // A missing or unready handler, or one without assistance for gnss, is refused.
    void GetAcquis(unsigned id, _ACQUISELEMENT* out, unsigned svid, unsigned time, GNSS gnss, scalingFormat format);
    // Dateless form: refused by a ready handler (it needs a date).
    void GetAcquis_dynamic(unsigned id, _ACQUISELEMENT* out, unsigned svid, unsigned time, GNSS gnss,
                           scalingFormat format, const _POSITION* position, unsigned uncertRadius,
                           unsigned maxReceiverVelocity);
    // Assistance predicted from the ephemerides for a position and time; a missing or
    // unready handler is refused.
    void GetAcquis_dynamicPrecise(unsigned id, _ACQUISELEMENT* out, unsigned svid, int mjd, int msOfDay,
                                  TIMESYSTEM timeSystem, GNSS gnss, scalingFormat format, const _POSITION* position,
                                  unsigned uncertRadius, unsigned maxReceiverVelocity);
    // Satellites visible from position; list receives a malloc'ed array (CallReleaseIntArray).
    // A missing or unready handler is refused and leaves list and count untouched.
    void GetVisibleSats(unsigned id, int mjd, int msOfDay, TIMESYSTEM timeSystem, GNSS gnss, const _POSITION* position,
                        int** list, int& count);
    // Index of the RRLP GPS code-phase search window table (chips), 0..15.
    static std::int64_t setCodePhaseSearchWindow(double windowChips);
    // Index of the GANSS code-phase search window table (ms), 1..26.
    static std::int64_t setCodePhaseSearchWindowGANSS(double windowMs);

    // ---- Almanacs ----
    // Almanac of satellite svid of gnss (GPS, GAL or BDS) at the date, read as GPS time.
    // Refuses a missing or unready handler, a missing almanac and another gnss; a satellite
    // that the almanac lacks throws the toolkit's exception. The record is then untouched.
    void GetGPS_GAL_BDSAlmanac(unsigned id, _ALMANACELEMENT* out, unsigned svid, const _DAYTIME* date, GNSS gnss);
    // Almanac of a GLONASS slot; refuses a missing or unready handler and a missing GLONASS
    // almanac as the call above does, leaving the record untouched. The date has no effect.
    void GetGloAlmanac(unsigned id, _ALMANACELEMENT_GLO* out, unsigned slot, const _DAYTIME* date);

    // ---- Time, UTC and ionospheric models ----
    // Each asks the ready handler for its model at mjd + msOfDay and scales the array into
    // the record. A missing or unready handler and a gnss the call does not serve are
    // refused; the record is then untouched.
    void GetGNSSTimeModel(unsigned id, _GNSS_TIME_MOD* out, int mjd, int msOfDay, GNSS gnss, GNSS secondGnss);
    void GetUTCMod1(unsigned id, _UTC_MOD_1* out, GNSS gnss, int mjd, int msOfDay);
    void GetUTCMod3(unsigned id, _UTC_MOD_3* out, int mjd, int msOfDay);
    void GetUTCMod5(unsigned id, _UTC_MOD_5* out, int mjd, int msOfDay);
    void GetIonoKlobuchar(unsigned id, _IONO_KLUBUCHAR* out, GNSS gnss, int mjd, int msOfDay);
    void GetIonoNeQuick(unsigned id, _IONO_NEQUICK* out, GNSS gnss, int mjd, int msOfDay);

    // ---- Fix information ----
    // Regroups the satellite table of the last fix of the process; needs no object.
    static void GetSatPosAndPseudoranges(_FIX_INFO* info);

private:
    // Lets the tests drive the encodings directly.
    friend struct WrapperTestAccess;

    Wrapper();
    ~Wrapper();
    static void CleanUp();

    // The handler under id when it is registered and initialised, else null.
    QVZURODirizoz::QVZURODirizoz* readyHandler(unsigned id, bool checkEphemeris) const;
    // Every refusal of a call: text (and logDetail after it) goes to the normal log, and
    // text is thrown as std::runtime_error, which the C frame reports with status 1.
    [[noreturn]] void refuse(const std::string& text, const std::string& logDetail = std::string());
    // The ready handler under id; otherwise refuses with tag + " ZAZARuriver Not Initialized!".
    QVZURODirizoz::QVZURODirizoz& requireReadyHandler(unsigned id, bool checkEphemeris, const char* tag);
    // Refuses an almanac call, logging both flags as 0 or 1.
    [[noreturn]] void refuseAlmanac(const char* tag, bool available, bool initialized);
    // The handler under id; refuses a missing one with the operation's tag.
    QVZURODirizoz::QVZURODirizoz& registeredHandler(unsigned id, const char* tag) const;
    void releaseLogStreams();

    gpstk::CommonTime storeRefTime(std::uint64_t mjd, std::uint64_t msOfDay, TIMESYSTEM timeSystem);

    // One evaluation at the results' observation time: true when the handler's fix is
    // valid; the fix is then written into result.
    bool ComputeUEPosition_common(unsigned id, _POSITION* result, const _POSITION* reference,
                                  QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                                  TIMESYSTEM timeSystem);
    // Searches the observation time within window ms around the results' observation time
    // for the smallest uncertainty; true when some evaluation gave a valid fix.
    bool ComputeUEPosition_common_iterative(unsigned id, _POSITION* result, const _POSITION* reference,
                                            QVZURODirizoz::AGNSSMeasuredResults& results,
                                            const _MEASUREMENTS* measurements, TIMESYSTEM timeSystem, int window);
    // Copies the caller's record into the handler's measured results (values scaled).
    void FillHandlerResults(QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                            TIMESYSTEM timeSystem);
    // Shared road of both stamp forms once the observation time is set.
    void computeUEPosition(unsigned id, _POSITION* result, const _POSITION* reference,
                           QVZURODirizoz::AGNSSMeasuredResults& results, const _MEASUREMENTS* measurements,
                           TIMESYSTEM timeSystem);
    void printMeasurements(const _MEASUREMENTS* measurements);
    // Scales one satellite's values into out in the chosen encoding; out is written only
    // when every field could be computed.
    void setAssistanceData(_ACQUISELEMENT* out, const QVZURODirizoz::SatID& sat,
                           const QVZURODirizoz::AssistanceDataValues& values, scalingFormat format, GNSS gnss);

    std::unordered_map<unsigned, QVZURODirizoz::QVZURODirizoz*> m_handlers;
    std::unordered_map<unsigned, gpstk::CommonTime> m_refTimes;
    bool m_iterativeFix;
    LogFile m_normalLogFile;
    LogFile m_debugLogFile;
};

}  // namespace WrapperDll
