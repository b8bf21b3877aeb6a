#pragma once
// Worker behind each facade: owns every loaded datum and does all the work. Refusals are
// written to the normal log as "ERROR: " + text and thrown as std::runtime_error(text).

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include "PositionFixStages.hpp"

#include <gpstk/DataStructures.hpp>
#include <gpstk/IonoModel.hpp>
#include <gpstk/Matrix.hpp>
#include <gpstk/Position.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>
#include <gpstk/Triple.hpp>
#include <gpstk/TropModel.hpp>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QVZURODirizoz {

class CsvFieldReader;

class QVZURODirizozImpl {
public:
    QVZURODirizozImpl(std::ostream* normalLog, std::ostream* debugLog);
    ~QVZURODirizozImpl();

    QVZURODirizozImpl(const QVZURODirizozImpl&) = delete;
    QVZURODirizozImpl& operator=(const QVZURODirizozImpl&) = delete;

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
    // Middle of the RSTD interval of a report index, in LTE basic time units Ts.
    static double rstdIndexToTs(int index);

    void initializeCommon(const std::string& commonFile);
    bool isInitialized(bool checkEphemeris) const;

    const gpstk::GPSEphemerisStore& getGpsEphemeris() const;
    const gpstk::GloEphemerisStore& getGloEphemeris() const;
    const gpstk::GalEphemerisStore& getGalEphemeris() const;
    const gpstk::BDSEphemerisStore& getBdsEphemeris() const;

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
    // The base-station almanac counts as available from two records on; before
    // setOTDOAAlmanac it is not. Worker only: the facade does not offer these two.
    bool isBaseStationAlmanacAvailable() const;
    QVZURODirizozOtdoa::BSAlmanac getBaseStationAlmanac() const;

    bool isAssistanceDataAvailable(GNSS gnss) const;
    const AssistanceDataStore& getAssistanceDataReference(GNSS gnss) const;
    AssistanceDataStore getAssistanceDataCopy(GNSS gnss) const;
    const AssistanceDataSet& getAssistanceDataReference_dynamic(GNSS gnss, unsigned int satNumber, int mjd, int msOfDay,
                                                                TIMESYS timeSystem, const Position& position,
                                                                unsigned int uncertaintyRadiusM,
                                                                unsigned int maxReceiverVelocityMps) const;
    void getVisibleSats(GNSS gnss, int mjd, int msOfDay, TIMESYS timeSystem, const Position& position, int** list,
                        int& count) const;

    void setReferencePosition(const Position& position) { m_referencePosition = position; }
    Position getReferencePosition() const { return m_referencePosition; }
    Position getWaypointPosition(const GPSTOW& start, const GPSTOW& now) const;

    Position computePositionFix(const AGNSSMeasuredResults& measurements, const SolutionAlgorithm& algorithm,
                                const Position& reference) const;
    double getHDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time, const Position& position) const;
    double getPDOP(const std::vector<SatID>& satellites, gpstk::CommonTime& time, const Position& position) const;

    static void GetSatPosAndPseudoranges(int& count, double* x, double* y, double* z, double* pseudoRange,
                                         int* satNumber, int* system, int* signal, double* residual);

    // Fills m_waypoints from a way-point file.
    void readWaypoints(const std::string& fileName);

    // MJD, millisecond of day and time system as a toolkit time (labelled, not converted).
    gpstk::CommonTime convertAGNSSTime2GPSTKTime(int mjd, int msOfDay, TIMESYS timeSystem) const;

    // --- Steps of the position fix and of the DOP (public so that tests can drive them) ---

    // One satellite's measurement with the signal it came from.
    struct SatelliteObservation {
        int signalId = 0;
        PerGNSSSatelliteResult result;
    };
    using SatelliteObservationMap = std::map<gpstk::SatID, SatelliteObservation>;

    // Code phases to pseudo-ranges (C1, metres) with the optional kick-out; writes the
    // satellite rows of the last-fix table.
    void convertMeasuredResults2satTypeValueMap(const AGNSSMeasuredResults& measurements,
                                                gpstk::satTypeValueMap& observations, gpstk::CommonTime time,
                                                gpstk::Position position,
                                                const gpstk::XvtStore<gpstk::SatID>* ephemeris, bool allowKickOut,
                                                std::vector<gpstk::SatID>* satellites = nullptr,
                                                std::vector<bool>* flags = nullptr,
                                                std::vector<double>* weights = nullptr) const;
    SatelliteObservationMap collectSatelliteResults(const AGNSSMeasuredResults& measurements) const;
    // Predicted range in ms from the position at the time; writes one last-fix row.
    double computePredictedRange(const gpstk::SatID& satellite, const gpstk::CommonTime& time,
                                 const gpstk::Position& position, const gpstk::XvtStore<gpstk::SatID>* ephemeris) const;
    static std::vector<double> compensateMedianOffset(const std::vector<double>& predicted,
                                                      const std::vector<double>& measured);
    // The measurement of a satellite as collectSatelliteResults keys it (the last of the
    // report's signals wins), found in place; null when the report has none.
    static const PerGNSSSatelliteResult* findSatelliteResult(const AGNSSMeasuredResults& measurements,
                                                             const gpstk::SatID& satellite);
    // Distance of x (ms) from the nearest whole millisecond, in [0, 0.5] for |x| < 1.
    static double codePhaseDistance(double x);
    // True keeps the satellite.
    bool checkAgainstAcquisitionAssistance(gpstk::CommonTime time, const gpstk::SatID& satellite, double compensated,
                                           double threshold) const;
    double getAcquisitionAssistanceCodePhase(gpstk::CommonTime time, const gpstk::SatID& satellite) const;
    double computePseudorange(double compensated, double predicted, const gpstk::SatID& satellite,
                              const gpstk::CommonTime& time) const;
    static double resolveMillisecondAmbiguity(std::int64_t wholeMs, double fraction, double predictedFraction);

    // Runs the pseudo-range modeller: the solver's GNSS lists, and the corrected pseudo-ranges
    // into the last-fix table.
    ModelledRanges modelPseudoranges(const ModellingInput& input) const;

    // OTDOA rows (reference cell first) with one sigma (m) per neighbour; E-CID rows.
    gpstk::Matrix<double> getOtdoaNeighbors(const AGNSSMeasuredResults& measurements, std::vector<int>& sigmas) const;
    gpstk::Matrix<double> getEcidNeighbors(const AGNSSMeasuredResults& measurements) const;
    // The loaded base-station almanac; refuses when there is none.
    const QVZURODirizozOtdoa::BSAlmanac& baseStationAlmanac() const;

    void updateCovarianceMatrix(const std::vector<SatID>& satellites, gpstk::CommonTime& time,
                                const Position& position) const;
    const gpstk::Matrix<double>& getCovariance() const { return m_covariance; }
    // East, north, up of target seen from reference (both ECEF), metres.
    static gpstk::Triple toENU(const gpstk::Position& target, const gpstk::Position& reference);

private:
    // Lets the tests fill the stores directly.
    friend struct QVZURODirizozImplTestAccess;

    // Writes "ERROR: " + text to the normal log and throws std::runtime_error(text).
    [[noreturn]] static void fail(const std::string& text);

    // Stages of computePositionFix, in their order (QVZURODirizozImplPositionFix.cpp).
    // Refuses an uninitialised worker or an unknown algorithm; true for a weighted one.
    bool checkFixRequest(const SolutionAlgorithm& algorithm) const;
    // weekText: the observation time in the week format, written here and after the rows.
    void logEvaluationHead(const AGNSSMeasuredResults& measurements, const gpstk::CommonTime& obsTime,
                           const std::string& weekText) const;
    // A valid reference replaces the stored one; refuses when neither is valid.
    gpstk::Position chooseReference(const Position& reference, const gpstk::CommonTime& obsTime) const;
    // The predicted ranges take their states from the fix's ephemeris view.
    FixRows measurementRows(const AGNSSMeasuredResults& measurements, const gpstk::CommonTime& obsTime,
                            const gpstk::Position& referencePos, const gpstk::XvtStore<gpstk::SatID>& ephemeris) const;
    void refuseTooFewRows(const FixRows& rows) const;
    // Weights, start values and one run of the solver; the satellite and system lists keep
    // what the solver leaves in them.
    SolverRun solve(ModelledRanges& ranges, const FixRows& rows, bool weighted, const gpstk::CommonTime& obsTime,
                    gpstk::TropModel& tropModel, const gpstk::XvtStore<gpstk::SatID>& ephemeris) const;
    [[noreturn]] void failFix(const SolverRun& run, const gpstk::Position& referencePos,
                              const std::string& report) const;
    // The fix's logs, the clock and residual columns of the last-fix table, the result.
    Position reportFix(const SolverRun& run, const ModelledRanges& ranges, const AGNSSMeasuredResults& measurements,
                       const gpstk::Position& referencePos, bool referenceGiven, const std::string& report) const;

    // Readers and loaders of the data files.
    void loadEphemerisGPS(const std::string& fileName, gpstk::CommonTime epoch);
    void loadEphemerisGLO(const std::string& fileName, gpstk::CommonTime epoch);
    void loadEphemerisGAL(const std::string& fileName, gpstk::CommonTime epoch);
    void loadEphemerisBDS(const std::string& fileName, gpstk::CommonTime epoch);
    void loadAssistanceData(const std::string& fileName, AssistanceDataStore& store);
    // One satellite's group of an assistance line; returns the satellite number read.
    static unsigned int readAssistanceValues(CsvFieldReader& row, bool hasGpsBit, AssistanceDataValues& values,
                                             AssistanceDataValues::doppler_unit dopplerUnit,
                                             AssistanceDataValues::codephase_unit codePhaseUnit);
    void loadIonosphere(const std::string& fileName);
    void readTimeCorrection(const std::string& fileName);
    gpstk::CommonTime loadYumaAlmanac(std::unique_ptr<gpstk::YumaAlmanacStore>& slot, const std::string& fileName);
    // Keeps the scenario epoch of an initialiser as the handler's reference time; times
    // before the GPS epoch (BEGINNING_OF_TIME, a default time) leave it as it is.
    void noteReferenceTime(const gpstk::CommonTime& epoch);
    gpstk::CommonTime loadGloAlmanac(const std::string& fileName, gpstk::CommonTime date);

    bool m_isInitialized;
    std::unique_ptr<gpstk::Rinex3EphemerisStore> m_rinEphemeris;
    gpstk::GalEphemerisStore m_galEphemeris;
    gpstk::GPSEphemerisStore m_gpsEphemeris;
    gpstk::BDSEphemerisStore m_bdsEphemeris;
    std::unique_ptr<gpstk::YumaAlmanacStore> m_gpsAlmanac;
    std::unique_ptr<GloYumaData> m_gloAlmanac;
    std::unique_ptr<gpstk::YumaAlmanacStore> m_galAlmanac;
    std::unique_ptr<QVZURODirizozOtdoa::BSAlmanac> m_bsAlmanac;
    std::unique_ptr<gpstk::YumaAlmanacStore> m_bdsAlmanac;
    std::unique_ptr<gpstk::IonoModel> m_ionoModel;
    // The last scenario epoch handed to an initialiser: the 10-bit Yuma weeks are resolved
    // to the full week nearest it. BEGINNING_OF_TIME until then.
    gpstk::CommonTime m_referenceTime;
    // A position fix with a valid reference replaces it, though the fix is const.
    mutable Position m_referencePosition;
    // Rewritten by the DOP queries, which are const.
    mutable gpstk::Matrix<double> m_covariance;
    bool m_noAssistanceFile;
    std::array<AssistanceDataStore, 4> m_assistanceData;
    WaypointDataStore m_waypoints;
    std::ostream* m_normalLog;
    std::ostream* m_debugLog;

    // Galileo and BeiDou views of the orbit store and the predicted assistance set: handed
    // out by reference, one per worker and refreshed on every call, so that a reference
    // stays valid until the worker is destroyed and no call leaves a copy behind.
    mutable gpstk::GalEphemerisStore m_galEphemerisView;
    mutable gpstk::BDSEphemerisStore m_bdsEphemerisView;
    mutable AssistanceDataSet m_dynamicAssistance;
    // The satellite states of the fix in progress, which the kick-out's predicted assistance
    // asks for again; null outside a fix.
    mutable const gpstk::XvtStore<gpstk::SatID>* m_fixStates = nullptr;
};

}  // namespace QVZURODirizoz
