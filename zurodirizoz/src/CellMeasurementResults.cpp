#include <QVZURODirizoz/CellMeasurementResults.hpp>

#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

template <class Neighbor>
Neighbor PerCellSystemResult<Neighbor>::getNeighborResult(int key) const
{
    const auto found = m_neighbors.find(key);
    if (found == m_neighbors.end())
        throw std::runtime_error("AGNSSMeasuredResults::getNeighborResult: Cannot find any result for neighbornumber " +
                                 std::to_string(key));
    return found->second;
}

template class PerCellSystemResult<PerOtdoaNeighborResult>;
template class PerCellSystemResult<PerEcidNeighborResult>;

}  // namespace QVZURODirizoz
