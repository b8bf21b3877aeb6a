#include "CellMatching.hpp"

#include <sstream>

namespace QVZURODirizoz::cells {

std::string noBaseStationText(const CellIds& cell)
{
    std::ostringstream text;
    text << "Error: No Base station in almanac found with following parameters: MNC:" << cell.mnc << " MCC:" << cell.mcc
         << " PHYCELLID:" << cell.phycellID << " CellID:" << cell.cellidentity << " EARFCN:" << cell.earfcn << "\n";
    return text.str();
}

int errorResolutionMetres(std::int16_t resolution, bool& invalid)
{
    invalid = false;
    switch (resolution) {
    case 0: return 5;
    case 1: return 10;
    case 2: return 20;
    case 3: return 30;
    default: invalid = true; return 30;
    }
}

int otdoaSigma(std::int16_t resolution, std::int16_t value, bool& invalidResolution)
{
    const int res = errorResolutionMetres(resolution, invalidResolution);
    return res * value + (res - 1) / 2;
}

}  // namespace QVZURODirizoz::cells
