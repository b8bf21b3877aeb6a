// Acquisition assistance on the C interface: lookups in the assistance-data store, the
// predicted form, the visible-satellite list, and the RRLP/LPP encodings of one satellite.

#include <Wrapper.hpp>

#include <QVZURODirizoz/AssistanceDataStore.hpp>
#include <QVZURODirizoz/Position.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

// Metres per cycle, the bridge between the two Doppler units: dividing m/s by it gives Hz,
// multiplying Hz by it gives m/s.
constexpr double kGpsL1WavelengthM = 0.190293672;
constexpr const char* kTag = "[Wrapper::GetAcquisAssistElement]";

// Truncation towards zero of a value that must be a number of the 64-bit range; the
// stored "unset" value and non-numbers are refused instead of converted.
std::int64_t truncChecked(double value, const char* field)
{
    // The limit lies just under 2^63 (about 9.223e18). Converting a NaN, an infinity or a larger
    // value to a 64-bit integer is undefined, so it must be caught before the cast. A valid -3.7
    // becomes -3.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
        throw std::runtime_error(std::string("[Wrapper::setAssistanceData] ") + field + " has no usable value");
    return static_cast<std::int64_t>(value);
}

// Doppler-uncertainty classes of the extended field: (low, low + 20] ... four classes.
int uncertaintyClass(double u, double low, double width)
{
    // Each class excludes its lower bound and includes its upper one. With low 40 and width 20, 60
    // is class 0 and 60.5 is class 1, while 40, 120.5 and a NaN belong to none and give -1.
    for (int k = 0; k < 4; ++k)
        if (u > low + k * width && u <= low + (k + 1) * width)
            return k;
    return -1;
}

// The quantities of one encoding before they are counted in steps.
struct AcquisitionQuantities {
    // In Hz for RRLP_GPS and in m/s for LPP with GPS; for the other constellations the store's
    // values are taken unchanged.
    double d0 = 0, d1 = 0;
    int ext = -1;      // class 0..3 of the extended uncertainty, -1 none
    double index = 0;  // uncertainty index before clamping
    // The code phase and its step: whole chips for GPS, 1/1024 of the store's unit for the others.
    double c = 0, cStep = 1;
    double ic = 0;
    std::int64_t b = 0;
    // Already a table index from one of the search-window functions, not a width.
    double w = 0;
    double stepD0 = 0, stepD1 = 0, stepAz = 0, stepEl = 0;
};

void classifyMps(AcquisitionQuantities& q, double u)
{
    q.ext = uncertaintyClass(u, 40.0, 20.0);
    // Each halving of the uncertainty raises the index by one: 40 gives 0, 20 gives 1, 10 gives 2.
    // Above 40 the index is negative and is later clamped to 0, where the extended class takes
    // over. Zero gives infinity, later clamped to 4, and a negative value counts as unknown and
    // gives 0.
    q.index = u >= 0 ? -std::log2(u / 40.0) : 0.0;
}

// Same scheme as classifyMps on a base of 200 Hz, close to 40 m/s at the L1 wavelength (about 210
// Hz): 100 gives index 1, and 350 gives extended class 1.
void classifyHz(AcquisitionQuantities& q, double u)
{
    q.ext = uncertaintyClass(u, 200.0, 100.0);
    q.index = u >= 0 ? -std::log2(u / 200.0) : 0.0;
}

bool isGanssConstellation(GNSS gnss)
{
    return gnss == GLO || gnss == GAL || gnss == BDS;
}

// LPP GPS integer code phase in chips, by time of week mod 80 and the GPS bit.
double lppGpsIntegerCodePhase(std::int64_t towMod80, std::int64_t bit, double codePhase)
{
    // The row is the time of week mod 80 divided by 20, the column the GPS bit. Every entry equals
    // time minus 20 times the bit, modulo 80, kept within 60 to 120, so subtracting a code phase
    // of up to 60 cannot go negative. Time 20 with bit 1 gives 80.
    static const int kBase[4][4] = {{80, 60, 120, 100}, {100, 80, 60, 120}, {120, 100, 80, 60}, {60, 120, 100, 80}};
    // Also keeps both table indices in range: a negative time of week leaves a negative remainder
    // and is refused here.
    if (towMod80 % 20 != 0 || towMod80 < 0 || bit < 0 || bit > 3)
        throw std::runtime_error("[Wrapper::setAssistanceData] no integer code phase for time of week mod 80 = " +
                                 std::to_string(towMod80) + " and GPS bit " + std::to_string(bit));
    return kBase[towMod80 / 20][bit] - codePhase;
}

}  // namespace

// Returns the index of the first bound that is not below the window, so the coded window is never
// narrower than the requested one up to 192 chips: 5 chips gives 4, whose bound is 6. Wider
// windows and a NaN give 15; zero or less gives 0.
std::int64_t Wrapper::setCodePhaseSearchWindow(double windowChips)
{
    static const double kBounds[] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192};
    for (std::int64_t i = 0; i < 15; ++i)
        if (windowChips <= kBounds[i])
            return i;
    return 15;
}

// Works in milliseconds and counts from 1, unlike the chip table: 0.01 ms falls under the bound
// 0.012 and gives 4. Anything above 1 ms, or a NaN, gives 26, and 0 is never returned.
std::int64_t Wrapper::setCodePhaseSearchWindowGANSS(double windowMs)
{
    static const double kBounds[] = {0.002, 0.004, 0.008, 0.012, 0.016, 0.024, 0.032, 0.048, 0.064,
                                     0.096, 0.128, 0.164, 0.2,   0.25,  0.3,   0.36,  0.42,  0.48,
                                     0.54,  0.6,   0.66,  0.72,  0.78,  0.85,  1.0};
    for (std::int64_t i = 0; i < 25; ++i)
        if (windowMs <= kBounds[i])
            return i + 1;
    return 26;
}

// Works in two stages. The first brings the store's values into the units of the chosen format,
// the second counts them in steps and clamps them to the field ranges. Everything is built in a
// local record and copied at the end, so a refusal or an unusable value leaves the caller's record
// untouched. The pointer must not be null.
void Wrapper::setAssistanceData(_ACQUISELEMENT* out, const QVZURODirizoz::SatID& sat,
                                const QVZURODirizoz::AssistanceDataValues& values, scalingFormat format, GNSS gnss)
{
    using Values = QVZURODirizoz::AssistanceDataValues;
    std::ostream& log = m_normalLogFile;
    const double u = values.getDopplerUncertainty();
    const double cpc = values.getCodePhaseChips();
    const double cp = values.getCodePhase();
    const double window = values.getSearchWindow();
    AcquisitionQuantities q;

    if (format != RRLP_GPS && format != RRLP_GANSS && format != LPP_GNSS)
        refuse("[Wrapper::setAssistanceData] scalingFormat " + std::to_string(static_cast<int>(format)) +
               " not supported! Supported values: RRLP_GPS, RRLP_GANSS, LPP_GNSS");
    if (format == RRLP_GPS && gnss != GPS)
        refuse("[Wrapper::setAssistanceData] Only GPS can be handed over in scaling Format RRLP_GPS.");
    if (format == RRLP_GANSS && gnss == GPS)
        refuse(
            "[Wrapper::setAssistanceData] Conversion GPS to RRLP_GANSS not supported, since it does not "
            "make sense to send GPS infos in a GANSS element.");
    // RRLP_GPS needs no test here, because the check above has already limited it to GPS.
    if (format != RRLP_GPS && gnss != GPS && !isGanssConstellation(gnss)) {
        log << "[Wrapper::setAssistanceData] p_gnss: " << static_cast<int>(gnss)
            << " not supported! Supported values: GPS, GLO, GAL, BDS" << std::endl;
        refuse("[Wrapper::setAssistanceData] gnss_id not supported!");
    }

    const bool lpp = format == LPP_GNSS;
    if (gnss == GPS) {
        // Doppler
        if (values.getDopplerUnit() == Values::DOPPLER_MPS) {
            log << "Dopplers are in m/s" << std::endl;
            // LPP counts Doppler in m/s and RRLP in Hz, so only one of them converts: 19.03 m/s
            // stays as it is for LPP and becomes about 100 Hz for RRLP.
            q.d0 = lpp ? values.getDoppler0() : values.getDoppler0() / kGpsL1WavelengthM;
            q.d1 = lpp ? values.getDoppler1() : values.getDoppler1() / kGpsL1WavelengthM;
            // The uncertainty is classified in the unit of the file, not in that of the output,
            // since each classifier has thresholds for its own unit.
            classifyMps(q, u);
        } else {
            if (values.getDopplerUnit() == Values::DOPPLER_UNKNOWN)
                log << (lpp ? "Unit of Doppler values could not be derived from file, assuming Hz"
                            : "Unit of Doppler values could not be derived from file")
                    << std::endl;
            log << "Dopplers are in Hz" << std::endl;
            q.d0 = lpp ? values.getDoppler0() * kGpsL1WavelengthM : values.getDoppler0();
            q.d1 = lpp ? values.getDoppler1() * kGpsL1WavelengthM : values.getDoppler1();
            classifyHz(q, u);
        }
        // Code phase
        if (values.getCodePhaseUnit() == Values::CODEPHASE_MS) {
            log << "Code Phases are in ms" << std::endl;
            if (lpp) {
                // The fraction of a 1 ms code period becomes chips, 1023 to a period: 0.5 gives
                // 511.5.
                q.c = cpc * 1023.0;
                q.ic = cp;
                q.b = truncChecked(values.getGPSBit(), "gps_bit");
                q.w = static_cast<double>(setCodePhaseSearchWindowGANSS(window));
            } else {
                // The RRLP phase runs the opposite way to the stored fraction: 0.25 becomes 766.5,
                // and 1 becomes 0.
                q.c = (1.0 - cpc) * 1022.0;
                const std::int64_t t = static_cast<std::int32_t>(truncChecked(values.getTow(), "tow"));
                const std::int64_t whole = static_cast<std::int32_t>(truncChecked(cp, "code_phase_integer"));
                // Splits the transmit time in milliseconds into a position within a 20 ms bit and
                // a bit number modulo 4. With tow 1070 and whole 67 the difference is 1003, which
                // gives code phase 3 and bit 2. If whole exceeds tow, the remainders are negative
                // or zero and end up as 0 after clamping.
                q.ic = static_cast<double>((t - whole) % 20);
                q.b = ((t - whole) / 20) % 4;
                // Milliseconds become chips at 1.023e6 chips per second: 0.01 ms is 10.23 chips,
                // which gives index 6.
                q.w = static_cast<double>(setCodePhaseSearchWindow(window * 1.023e6 / 1000.0));
            }
        } else {
            if (!lpp && values.getCodePhaseUnit() == Values::CODEPHASE_UNKNOWN)
                log << "Unit of Code Phase values could not be derived from file" << std::endl;
            log << "Code Phases are in Chips" << std::endl;
            q.b = truncChecked(values.getGPSBit(), "gps_bit");
            if (lpp) {
                // The factor is 1024/1023, so the reversed phase spans 0 to 1024 rather than 1023:
                // a stored 511.5 becomes 512.
                q.c = 1.0009775171065494 * (1023.0 - cpc);
                q.ic = lppGpsIntegerCodePhase(truncChecked(values.getTow(), "tow") % 80, q.b, cp);
                // A stored phase of 1023 chips reverses to 0, a full code period further on, so
                // the integer part has to take up that millisecond.
                if (q.c <= 0.0001)
                    q.ic += 1;
                // The inverse of the conversion above, chips to milliseconds: 10.23 chips is 0.01
                // ms and gives 4.
                q.w = static_cast<double>(setCodePhaseSearchWindowGANSS(window / 1.023e6 * 1000.0));
            } else {
                q.c = cpc;
                q.ic = cp;
                q.w = static_cast<double>(setCodePhaseSearchWindow(window));
            }
        }
        q.cStep = 1.0;
    } else {
        // No unit is looked up for the other constellations: Doppler uncertainty is classified as
        // m/s and the window as milliseconds.
        q.d0 = values.getDoppler0();
        q.d1 = values.getDoppler1();
        classifyMps(q, u);
        q.c = cpc;
        q.cStep = 1.0 / 1024.0;
        q.ic = cp;
        q.b = truncChecked(values.getGPSBit(), "gps_bit");
        q.w = static_cast<double>(setCodePhaseSearchWindowGANSS(window));
    }
    const bool rrlpGps = format == RRLP_GPS;
    q.stepD0 = rrlpGps ? 2.5 : 0.5;
    q.stepD1 = rrlpGps ? 0.023 : 0.0047619;
    // The steps match the field widths: 0.703125 is 360/512 and 90/128, 11.25 is 360/32 and 90/8.
    // An azimuth of 180 degrees is therefore 256 in LPP and 16 in RRLP.
    q.stepAz = q.stepEl = lpp ? 0.703125 : 11.25;

    // Stage 2: count in steps into a record of our own; out is written at the end.
    _ACQUISELEMENT r;
    std::memset(&r, 0, sizeof r);
    // The record counts satellites from zero, so satellite 1 is stored as 0.
    r.svid = static_cast<uint16_t>(sat.getSatId() - 1);
    r.doppler0 = static_cast<int16_t>(setIntegerWithStepSize(q.d0, q.stepD0, -2048, 2047));
    // The range -42 to 21 is shifted to 0 to 63 to fit an unsigned field; a rate of zero is stored
    // as 42.
    r.doppler1 = static_cast<uint16_t>(setIntegerWithStepSize(q.d1, q.stepD1, -42, 21) + 42);
    r.dopplerUncertaintyExtPresent = q.ext >= 0 ? 1 : 0;
    // The value 4 lies outside the classes 0 to 3 and goes with a present flag of 0.
    r.dopplerUncertaintyExt = static_cast<uint16_t>(q.ext >= 0 ? q.ext : 4);
    // The NaN test comes first because fmax would quietly return the other operand. The cast below
    // drops the fraction, so an uncertainty of 30 m/s with index 0.415 is stored as 0.
    const double index = std::isnan(q.index) ? 0.0 : std::fmin(std::fmax(q.index, 0.0), 4.0);
    r.dopplerUncertainty = static_cast<uint16_t>(index);
    // This field stops at 1022, and the value 1023 is signalled by the separate flag: a phase of
    // 1023 is stored as 1022 with the flag set.
    r.codePhase = static_cast<uint16_t>(setIntegerWithStepSize(q.c, q.cStep, 0, 1022));
    r.codePhase1023 = setIntegerWithStepSize(q.c, q.cStep, 0, 1023) == 1023 ? 1 : 0;
    r.codePhase1023Present = r.codePhase1023;
    if (rrlpGps) {
        r.intCodePhase = static_cast<uint16_t>(setIntegerWithStepSize(q.ic, 1, 0, 19));
    } else {
        // The LPP and GANSS field holds 0 to 127, so larger values wrap: 130 becomes 2. A negative
        // remainder is clamped to 0 instead of wrapping.
        const std::int64_t wrapped = truncChecked(q.ic, "code_phase_integer") % 128;
        r.intCodePhase = static_cast<uint16_t>(setIntegerWithStepSize(static_cast<double>(wrapped), 1, 0, 127));
    }
    r.gpsBitNumber = static_cast<uint16_t>(setIntegerWithStepSize(static_cast<double>(q.b % 4), 1, 0, 3));
    r.codePhaseSearchWindow = static_cast<uint16_t>(setIntegerWithStepSize(q.w, 1, 0, rrlpGps ? 15 : 31));
    r.azimuth = static_cast<uint16_t>(setIntegerWithStepSize(values.getAzimuth(), q.stepAz, 0, lpp ? 511 : 31));
    r.elevation = static_cast<uint16_t>(setIntegerWithStepSize(values.getElevation(), q.stepEl, 0, lpp ? 127 : 7));

    log << "svid: " << r.svid << std::endl;
    log << "gpsBitNumber: " << r.gpsBitNumber << std::endl;
    log << "intCodePhase: " << r.intCodePhase << std::endl;
    // The padding byte of the caller's record stays as it was.
    const uint8_t padding = reinterpret_cast<const uint8_t*>(out)[23];
    std::memcpy(out, &r, sizeof r);
    reinterpret_cast<uint8_t*>(out)[23] = padding;
}

// Answers from the data already held in the store. A time without a set is retried with wider
// tolerances, and every failure is logged and thrown again to the caller.
void Wrapper::GetAcquis(unsigned id, _ACQUISELEMENT* out, unsigned svid, unsigned time, GNSS gnss, scalingFormat format)
{
    try {
        const QVZURODirizoz::GNSS hg = wrapperGNSS2AGNSSHandlerGNSS(gnss);
        auto it = m_handlers.find(id);
        bool available = false;
        if (it != m_handlers.end() && it->second) {
            available = it->second->isAssistanceDataAvailable(hg);
            m_debugLogFile << kTag << " isAssistanceDataAvailable(p_gnss)" << static_cast<int>(gnss)
                           << (available ? 1 : 0) << std::endl;
        }
        // Missing data and an uninitialized handler end in the same refusal; the availability
        // logged above helps to tell them apart.
        QVZURODirizoz::QVZURODirizoz* handler = readyHandler(id, true);
        if (!handler || !available)
            refuse(std::string(kTag) + " ZAZARuriver Not Initialized!");
        m_debugLogFile << kTag << " ZAZARuriver Initialized!" << std::endl;
        const QVZURODirizoz::AssistanceDataStore& store = handler->getAssistanceDataReference(hg);
        QVZURODirizoz::AssistanceDataSet set;
        unsigned int t = time;
        if (store.isSetAvailable(t)) {
            set = store.getSet(t);
        } else {
            m_debugLogFile << kTag << " Time: " << time << " not available" << std::endl;
            // The tolerance is widened on a copy, so the handler's own store keeps its limit for
            // later calls. Ten times the limit is tried first and a hundred times only if that
            // fails.
            QVZURODirizoz::AssistanceDataStore wider = handler->getAssistanceDataCopy(hg);
            wider.setMaxTimeOffset(store.getMaxTimeOffset() * 10);
            bool found = wider.isSetAvailable(t);
            if (!found) {
                wider.setMaxTimeOffset(store.getMaxTimeOffset() * 100);
                found = wider.isSetAvailable(t);
            }
            if (!found) {
                m_normalLogFile << kTag << " TOW: " << time << " not available!" << std::endl;
                throw std::runtime_error(std::string(kTag) + " TOW not available!");
            }
            // Has to come from the widened copy, because the original store has just reported no
            // set for this time.
            set = wider.getSet(t);
        }
        const QVZURODirizoz::SatID sat(svid);
        if (!set.isDataAvailable(sat)) {
            m_normalLogFile << kTag << " SvId: " << svid << " not available for GNSS" << static_cast<int>(hg)
                            << std::endl;
            throw std::runtime_error(std::string(kTag) + " SvId not available");
        }
        QVZURODirizoz::AssistanceDataValues values = set.getData(sat);
        // Zero would run through the logarithm to infinity and be coded as index 4, the finest
        // class. The value -1 leads to index 0 and no extended class, the coarsest reading.
        if (values.getDopplerUncertainty() == 0.0)
            values.setDopplerUncertainty(-1.0);
        // With a null record the lookup still runs, so the call then only reports whether the data
        // exists.
        if (out)
            setAssistanceData(out, sat, values, format, gnss);
        m_debugLogFile << "[Wrapper::GetAcquis] done." << std::endl;
    } catch (const std::exception& e) {
        const std::string line = std::string(kTag) + " Exception caught: " + e.what();
        m_normalLogFile << line << std::endl;
        std::cout << line << std::endl;
        // Rethrown without an operand so that the caller receives the original exception type.
        throw;
    } catch (...) {
        const std::string line = std::string(kTag) + " Unknown Exception caught!";
        m_normalLogFile << line << std::endl;
        std::cout << line << std::endl;
        throw;
    }
}

void Wrapper::GetAcquis_dynamic(unsigned id, _ACQUISELEMENT* out, unsigned svid, unsigned time, GNSS gnss,
                                scalingFormat format, const _POSITION* position, unsigned uncertRadius,
                                unsigned maxReceiverVelocity)
{
    // Only values above a full day wrap: 90000000 becomes 3600000, while 86400000 itself is passed
    // on unchanged.
    if (time > 86400000u) {
        m_debugLogFile << "Warning: p_time is larger than 24h. Using modulo operation to derive time of day."
                       << std::endl;
        time %= 86400000u;
    }
    // Only a time of day is known here, so the day is passed as -1 and the time is labelled as GPS
    // time.
    GetAcquis_dynamicPrecise(id, out, svid, -1, static_cast<int>(time), TS_GPS, gnss, format, position, uncertRadius,
                             maxReceiverVelocity);
}

// Asks the handler for a set made for this satellite, time and position instead of searching the
// store, so there is no widening of the time tolerance. The result is then encoded by the same
// function as the stored data.
void Wrapper::GetAcquis_dynamicPrecise(unsigned id, _ACQUISELEMENT* out, unsigned svid, int mjd, int msOfDay,
                                       TIMESYSTEM timeSystem, GNSS gnss, scalingFormat format,
                                       const _POSITION* position, unsigned uncertRadius, unsigned maxReceiverVelocity)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetAcquis_dynamicPrecise]");
    m_debugLogFile << "[Wrapper::GetAcquis_dynamicPrecise] ZAZARuriver Initialized!" << std::endl;
    const QVZURODirizoz::AssistanceDataSet set = handler.getAssistanceDataReference_dynamic(
        wrapperGNSS2AGNSSHandlerGNSS(gnss), svid, mjd, msOfDay, wrapperTIMESYS2AGNSSHandlerTIMESYS(timeSystem),
        transformToPositionClass(position), uncertRadius, maxReceiverVelocity);
    const QVZURODirizoz::SatID sat(svid);
    setAssistanceData(out, sat, set.getData(sat), format, gnss);
}

void Wrapper::GetVisibleSats(unsigned id, int mjd, int msOfDay, TIMESYSTEM timeSystem, GNSS gnss,
                             const _POSITION* position, int** list, int& count)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetVisibleSats]");
    m_debugLogFile << "[Wrapper::GetAcquis_dynamicPrecise] ZAZARuriver Initialized!" << std::endl;
    int* raw = nullptr;
    int n = 0;
    handler.getVisibleSats(wrapperGNSS2AGNSSHandlerGNSS(gnss), mjd, msOfDay,
                           wrapperTIMESYS2AGNSSHandlerTIMESYS(timeSystem), transformToPositionClass(position), &raw, n);
    // The handler's array is released here; the caller gets one it frees with CallReleaseIntArray.
    const std::unique_ptr<int[]> owned(raw);
    const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
    // At least one element is requested, because malloc of zero bytes may return null, which the
    // next check would take for lack of memory. An empty list therefore still gives the caller a
    // pointer to release.
    int* copy = static_cast<int*>(std::malloc((elements > 0 ? elements : 1) * sizeof(int)));
    if (!copy)
        throw std::bad_alloc();
    if (elements > 0)
        std::memcpy(copy, raw, elements * sizeof(int));
    *list = copy;
    // Both outputs are written only after the last step that can throw, so a failed call leaves
    // them unchanged.
    count = n;
}

}  // namespace WrapperDll
