// The worker's base-station almanac and the LTE cell measurements of the position fix.

#include "QVZURODirizozImpl.hpp"

#include "CellMatching.hpp"

#include <memory>
#include <ostream>

namespace QVZURODirizoz {

void QVZURODirizozImpl::setOTDOAAlmanac(const std::string& fileName, Position reference)
{
    // Built first, so that a failure keeps the previous almanac.
    auto almanac = std::make_unique<QVZURODirizozOtdoa::BSAlmanac>(fileName, reference);
    m_bsAlmanac = std::move(almanac);
    CLogger::getInstance()->getDebug() << "OTDOA Almanac initialized" << std::endl;
}

double QVZURODirizozImpl::rstdIndexToTs(int index)
{
    const double k = index;
    if (index <= 2259)
        return -4096.0 + 5.0 * (k - 2259.0) - 2.5;
    if (index <= 10451)
        return (k - 6355.0) - 0.5;
    return 4096.0 + 5.0 * (k - 10452.0) + 2.5;
}

} // namespace QVZURODirizoz
