#include <QVZURODirizoz/AssistanceDataValues.hpp>

#include <ostream>

namespace QVZURODirizoz {

bool AssistanceDataValues::isValid() const
{
    const double fields[] = {m_doppler0,  m_doppler1, m_dopplerUncertainty, m_codePhaseChips,
                             m_codePhase, m_gpsBit,   m_searchWindow,       m_azimuth,
                             m_elevation, m_tow};
    for (double field : fields)
        if (field == UNDEF_DOUBLE)
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& os, const AssistanceDataValues& values)
{
    if (!values.isValid())
        return os << "'invalid AssistanceDataValues'";
    return os << "Doppler 0th=" << values.getDoppler0() << " Hz, Doppler 1st=" << values.getDoppler1()
              << " Hz/sec, Doppler Uncert=" << values.getDopplerUncertainty()
              << " Hz, Code Phase Chip=" << values.getCodePhaseChips()
              << " chip, Integer Code Phase=" << values.getCodePhase() << ", GPS Bit=" << values.getGPSBit()
              << ", Code Phase Search Window=" << values.getSearchWindow() << " chip, Azimuth=" << values.getAzimuth()
              << " deg, Elevation=" << values.getElevation() << " deg";
}

}  // namespace QVZURODirizoz
