#include <QVZURODirizoz/SatID.hpp>

#include <ostream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

SatID::SatID(unsigned int satId)
{
    setSatId(satId);
}

void SatID::setSatId(unsigned int satId)
{
    m_satId = satId;
    m_valid = satId >= MIN_SATID && satId <= MAX_SATID;
}

unsigned int SatID::getSatId() const
{
    if (!m_valid)
        throw std::runtime_error("SatID: The GPS satellite '" + std::to_string(m_satId) +
                                 "' is outside the valid range [" + std::to_string(MIN_SATID) + ";" +
                                 std::to_string(MAX_SATID) + "] and cannot be returned");
    return m_satId;
}

std::ostream& operator<<(std::ostream& os, const SatID& satId)
{
    if (!satId.m_valid)
        return os << "SatID invalid";
    return os << std::to_string(satId.m_satId);
}

std::ostream& operator<<(std::ostream& os, const std::vector<SatID>& satIds)
{
    for (std::size_t i = 0; i < satIds.size(); ++i) {
        if (i != 0)
            os << ", ";
        os << satIds[i];
    }
    return os;
}

}  // namespace QVZURODirizoz
