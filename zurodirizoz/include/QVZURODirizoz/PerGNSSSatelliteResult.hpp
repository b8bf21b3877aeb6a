#pragma once
// One satellite's code measurement as a device reports it: C/N0, Doppler, code phase in
// milliseconds (modulo one code period), multipath indicator and pseudo-range RMS-error code.

#include <cstdint>
#include <iosfwd>

namespace QVZURODirizoz {

// 2-bit multipath indicator.
enum t_MPError : std::int32_t {
    MPERROR_START = -1,  // unset
    MPERROR_NOT_MEASURED = 0,
    MPERROR_LOW = 1,     // < 5 m
    MPERROR_MEDIUM = 2,  // 5 m to 43 m
    MPERROR_HIGH = 3,    // > 43 m
    MPERROR_END = 4
};

// 6-bit pseudo-range RMS-error code: mantissa in bits 0 to 2, exponent in bits 3 to 5.
enum t_RMSError : std::int32_t {
    RMSERROR_START = -1,  // unset
    RMSERROR_MIN = 0,
    RMSERROR_MAX = 63,
    RMSERROR_END = 64
};

// The metres that an RMS-error code stands for: 0.5 * (1 + m / 8) * 2^e.
double rmsErrorMetres(std::int32_t code);

class PerGNSSSatelliteResult {
public:
    static const double MIN_PHASE;
    static const double MAX_PHASE;

    PerGNSSSatelliteResult() = default;

    void setC_N(double cn0) { m_cn0 = cn0; }
    double getC_N() const { return m_cn0; }
    void setDoppler(double doppler) { m_doppler = doppler; }
    double getDoppler() const { return m_doppler; }

    // Milliseconds in [MIN_PHASE; MAX_PHASE]; throws std::runtime_error otherwise.
    void setPhaseMs(double ms);
    double getPhaseMs() const { return m_codePhaseMs; }

    // 0..3; throws std::runtime_error otherwise.
    void setMPError(t_MPError error);
    t_MPError getMPError() const { return m_mpError; }

    // 0..63; throws std::runtime_error otherwise.
    void setRMSError(t_RMSError error);
    t_RMSError getRMSError() const { return m_rmsError; }
    double getRMSErrorFractional() const { return rmsErrorMetres(m_rmsError); }

    // C/N0 within [0; MAX_PHASE], multipath and RMS codes within their ranges. The code
    // phase is not looked at.
    bool isValid() const;

protected:
    double m_cn0 = -300.0;          // dB-Hz
    double m_doppler = 0.0;         // Hz
    double m_codePhaseMs = 1024.0;  // MAX_PHASE + 1: not set
    t_MPError m_mpError = MPERROR_START;
    t_RMSError m_rmsError = RMSERROR_START;
};

std::ostream& operator<<(std::ostream& os, t_MPError error);
std::ostream& operator<<(std::ostream& os, t_RMSError error);
std::ostream& operator<<(std::ostream& os, const PerGNSSSatelliteResult& result);

}  // namespace QVZURODirizoz
