#include <QVZURODirizoz/GPSTOW.hpp>

#include <ostream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

GPSTOW::GPSTOW(unsigned int tow) : m_tow(0)
{
    setTOW(tow);
}

void GPSTOW::setTOW(unsigned int tow)
{
    if (tow > MAX_TOW)
        throw std::runtime_error("GPSTOW: The specified value '" + std::to_string(tow) +
                                 "' for GPS time of week is not within the valid limits [0;" + std::to_string(MAX_TOW) +
                                 "]");
    m_tow = tow;
}

std::ostream& operator<<(std::ostream& os, const GPSTOW& tow)
{
    return os << std::to_string(tow.getTOW());
}

}  // namespace QVZURODirizoz
