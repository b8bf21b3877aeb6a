#pragma once
// The A-GNSS handler: one facade per scenario. It loads navigation data per GNSS, answers
// assistance-data, almanac, ephemeris and model queries and computes position fixes. Every
// operation forwards to a hidden worker; a facade without one (moved from) throws
// std::runtime_error. Refusals are std::runtime_error values whose text begins with the
// class and operation name. Not re-entrant: callers serialise all calls.

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>
#include <QVZURODirizoz/AssistanceDataSet.hpp>
#include <QVZURODirizoz/AssistanceDataStore.hpp>
#include <QVZURODirizoz/AssistanceDataValues.hpp>
#include <QVZURODirizoz/BSAlmanac.hpp>
#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/Constants.hpp>
#include <QVZURODirizoz/GNSS.hpp>
#include <QVZURODirizoz/GPSFullWeek.hpp>
#include <QVZURODirizoz/GPSTOW.hpp>
#include <QVZURODirizoz/GloYumaData.hpp>
#include <QVZURODirizoz/IonosphericParameters.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/PositionCalc.hpp>
#include <QVZURODirizoz/SatID.hpp>
#include <QVZURODirizoz/SolutionAlgorithm.hpp>
#include <QVZURODirizoz/TIMESYS.hpp>
#include <QVZURODirizoz/TroposphericParameters.hpp>
#include <QVZURODirizoz/WaypointDataStore.hpp>

#include <gpstk/BDSEphemerisStore.hpp>
#include <gpstk/CommonTime.hpp>
#include <gpstk/GPSEphemerisStore.hpp>
#include <gpstk/GalEphemerisStore.hpp>
#include <gpstk/GloEphemerisStore.hpp>
#include <gpstk/OrbitEphStore.hpp>
#include <gpstk/TimeSystem.hpp>
#include <gpstk/YumaAlmanacStore.hpp>

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace QVZURODirizoz {

class QVZURODirizozImpl;

class QVZURODirizoz {
public:
    // The streams belong to the caller, who keeps them alive while the library may log.
    explicit QVZURODirizoz(std::ostream* normalLog = nullptr, std::ostream* debugLog = nullptr);
    ~QVZURODirizoz();

    QVZURODirizoz(const QVZURODirizoz&) = delete;
    QVZURODirizoz& operator=(const QVZURODirizoz&) = delete;
    // Moving hands the worker over; the moved-from facade refuses every operation.
    QVZURODirizoz(QVZURODirizoz&& other) noexcept;
    QVZURODirizoz& operator=(QVZURODirizoz&& other) noexcept;

    // Per GNSS: ephemeris, assistance, ionospheric and time-correction files; returns the epoch.
    gpstk::CommonTime initializeGPS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                          const std::string& assistanceFile, const std::string& ionoFile,
                                          const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeGLO_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                          const std::string& assistanceFile, const std::string& ionoFile,
                                          const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeGAL_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                          const std::string& assistanceFile, const std::string& ionoFile,
                                          const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeBDS_epoch(const std::string& ephemerisFile, gpstk::CommonTime epoch,
                                          const std::string& assistanceFile, const std::string& ionoFile,
                                          const std::string& timeCorrectionFile);

    // Obsolete: the almanac's epoch drives the _epoch form; returns that epoch.
    gpstk::CommonTime initializeGPS(const std::string& ephemerisFile, const std::string& almanacFile,
                                    const std::string& assistanceFile, const std::string& ionoFile,
                                    const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeGLO(const std::string& ephemerisFile, const std::string& almanacFile,
                                    const std::string& assistanceFile, const std::string& ionoFile,
                                    const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeGAL(const std::string& ephemerisFile, const std::string& almanacFile,
                                    const std::string& assistanceFile, const std::string& ionoFile,
                                    const std::string& timeCorrectionFile);
    gpstk::CommonTime initializeBDS(const std::string& ephemerisFile, const std::string& almanacFile,
                                    const std::string& assistanceFile, const std::string& ionoFile,
                                    const std::string& timeCorrectionFile);

    gpstk::CommonTime setGpsAlmanac(const std::string& almanacFile);
    gpstk::CommonTime setGloAlmanac(const std::string& almanacFile, gpstk::CommonTime date);
    gpstk::CommonTime setGalAlmanac(const std::string& almanacFile);
    gpstk::CommonTime setBDSAlmanac(const std::string& almanacFile);
    void setOTDOAAlmanac(const std::string& almanacFile, Position reference);

    // Marks the handler initialised; the file name is only logged.
    void initializeCommon(const std::string& commonFile);
    // With checkEphemeris: also at least four ephemerides of one GNSS. Never throws for
    // a missing initialisation.
    bool isInitialized(bool checkEphemeris) const;

    // References stay valid until the facade is destroyed.
    const gpstk::GPSEphemerisStore& getGpsEphemeris() const;
    const gpstk::GloEphemerisStore& getGloEphemeris() const;
    const gpstk::GalEphemerisStore& getGalEphemeris() const;
    const gpstk::BDSEphemerisStore& getBdsEphemeris() const;

    // Model getters: new arrays of doubles owned by the caller, who frees each with
    // releaseArray (the library's own deallocation, wherever the caller lives). Every
    // element is set; one that no loaded correction or parameter supplies is 0.
    const double* GetGNSSTimeModel(gpstk::CommonTime time, gpstk::TimeSystem targetSystem) const;
    const double* getUTCMod1(gpstk::CommonTime time, gpstk::TimeSystem timeSystem) const;
    const double* getUTCMod3(gpstk::CommonTime time) const;
    const double* getUTCMod5(gpstk::CommonTime time) const;
    const double* getIonoKlobuchar(gpstk::CommonTime time) const;
    const double* getIonoNeQuick(gpstk::CommonTime time) const;
    // Frees an array that a model getter handed out (null is ignored).
    static void releaseArray(const double* array);

    bool isGpsAlmanacAvailable() const;
    bool isGloAlmanacAvailable() const;
    bool isGalAlmanacAvailable() const;
    bool isBdsAlmanacAvailable() const;
    gpstk::YumaAlmanacStore getGpsAlmanac() const;
    GloYumaData getGloAlmanac() const;
    gpstk::YumaAlmanacStore getGalAlmanac() const;
    gpstk::YumaAlmanacStore getBdsAlmanac() const;

    bool isAssistanceDataAvailable(GNSS gnss) const;
    const AssistanceDataStore& getAssistanceDataReference(GNSS gnss) const;
    AssistanceDataStore getAssistanceDataCopy(GNSS gnss) const;
    const AssistanceDataSet& getAssistanceDataReference_dynamic(GNSS gnss, unsigned int satNumber, int mjd, int msOfDay,
                                                                TIMESYS timeSystem, const Position& position,
                                                                unsigned int uncertaintyRadiusM,
                                                                unsigned int maxReceiverVelocityMps) const;
    // list receives a new array that the caller releases with delete[].
    void getVisibleSats(GNSS gnss, int mjd, int msOfDay, TIMESYS timeSystem, const Position& position, int** list,
                        int& count) const;

    void setReferencePosition(const Position& position);
    Position getReferencePosition() const;
    Position getWaypointPosition(const GPSTOW& start, const GPSTOW& now) const;

    Position computePositionFix(const AGNSSMeasuredResults& measurements, const SolutionAlgorithm& algorithm,
                                const Position& reference) const;
    double getHDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time, const Position& position) const;
    double getPDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time, const Position& position) const;

    // Middle of the store's time span (less than a day, also across midnight).
    gpstk::CommonTime CalculateEphemTime(gpstk::OrbitEphStore* store);

    // Id 0: satellite kick-out on (value != 0) or off; other ids are ignored.
    static void SetParameter(int id, unsigned int value);
    static void disableOutputFile();
    // Satellite table of the last position fix of the process.
    static void GetSatPosAndPseudoranges(int& count, double* x, double* y, double* z, double* pseudoRange,
                                         int* satNumber, int* system, int* signal, double* residual);

    static bool m_disableOutput;

private:
    QVZURODirizozImpl& worker(const char* prefix) const;

    std::unique_ptr<QVZURODirizozImpl> m_worker;
    std::ostream* m_normalLog;
    std::ostream* m_debugLog;
};

}  // namespace QVZURODirizoz
