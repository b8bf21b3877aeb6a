/*
 * Checks, converts and prints the measured values of one satellite. The setters here test a value
 * before storing it and throw std::runtime_error on a bad one, so the earlier value survives a
 * refusal. isValid tests the stored values again, and the stream operator relies on it to choose
 * between the fields and a fixed placeholder.
 */
#include <QVZURODirizoz/PerGNSSSatelliteResult.hpp>

#include "RmsErrorText.hpp"

#include <cfloat>
#include <cmath>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace QVZURODirizoz {

const double PerGNSSSatelliteResult::MIN_PHASE = 0.0;
const double PerGNSSSatelliteResult::MAX_PHASE = 1023 - DBL_EPSILON;

// Bits 0 to 2 of the code are a mantissa in eighths and bits 3 to 5 a power of two; higher bits
// are ignored. Code 10 has mantissa 2 and exponent 1, giving 0.5 * 1.25 * 2 = 1.25 m; code 0 gives
// 0.5 m and code 63 gives 0.5 * 1.875 * 128 = 120 m.
double rmsErrorMetres(std::int32_t code)
{
    const int mantissa = code & 7;
    const int exponent = (code >> 3) & 7;
    return 0.5 * (1.0 + mantissa / 8.0) * std::ldexp(1.0, exponent);
}

void PerGNSSSatelliteResult::setPhaseMs(double ms)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too.
    if (!(ms >= 0.0 && ms <= MAX_PHASE)) {
        std::ostringstream text;
        text << "AGNSSMeasureResults::PerSatelliteResult::setPhase: The GNSS phase (code)'" << ms
             << "' is outside the valid range [" << MIN_PHASE << ";" << MAX_PHASE << "] and cannot be set";
        throw std::runtime_error(text.str());
    }
    m_codePhaseMs = ms;
}

void PerGNSSSatelliteResult::setMPError(t_MPError error)
{
    if (error < MPERROR_NOT_MEASURED || error > MPERROR_HIGH) {
        std::ostringstream text;
        text << "AGPSMeasureResults::PerSatelliteResult::setMPError: The multipath error '"
             << static_cast<std::int32_t>(error) << "' is outside the valid range [" << 0 << ";" << 3
             << "] and cannot be set";
        throw std::runtime_error(text.str());
    }
    m_mpError = error;
}

void PerGNSSSatelliteResult::setRMSError(t_RMSError error)
{
    if (error < RMSERROR_MIN || error > RMSERROR_MAX) {
        std::ostringstream text;
        text << "AGPSMeasureResults::PerSatelliteResult::setRMSError: The code phase RMS error '"
             << static_cast<std::int32_t>(error) << "' is outside the valid range [" << 0 << ";" << 63
             << "] and cannot be set";
        throw std::runtime_error(text.str());
    }
    m_rmsError = error;
}

bool PerGNSSSatelliteResult::isValid() const
{
    // The C/N0 is bounded by the phase limit.
    return m_cn0 >= 0.0 && m_cn0 <= MAX_PHASE && m_mpError >= MPERROR_NOT_MEASURED && m_mpError <= MPERROR_HIGH &&
           m_rmsError >= RMSERROR_MIN && m_rmsError <= RMSERROR_MAX;
}

std::ostream& operator<<(std::ostream& os, t_MPError error)
{
    switch (error) {
    case MPERROR_START: return os << "'start of enumerate'";
    case MPERROR_NOT_MEASURED: return os << "not measured";
    case MPERROR_LOW: return os << "< 5m";
    case MPERROR_MEDIUM: return os << "5m < x < 43m";
    case MPERROR_HIGH: return os << "> 43m";
    case MPERROR_END: return os << "'end of enumerate'";
    }
    // Reached by a number that matches no enumerator, for instance one cast from an integer.
    return os << "'unkown enumerate value'";
}

std::ostream& operator<<(std::ostream& os, t_RMSError error)
{
    return writeRmsErrorClass(os, error);
}

std::ostream& operator<<(std::ostream& os, const PerGNSSSatelliteResult& result)
{
    if (!result.isValid())
        return os << "'invalid PerSatelliteResult'";
    return os << "C/N=" << result.getC_N() << " dB-Hz, Doppler=" << result.getDoppler()
              << " Hz, code phase[ms]=" << result.getPhaseMs() << " ms, Multipath Error=" << result.getMPError()
              << ", RMS Error=" << result.getRMSError() << " (" << result.getRMSErrorFractional() << ")";
}

}  // namespace QVZURODirizoz
