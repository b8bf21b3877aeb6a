#include "LastFixSatelliteTable.hpp"

#include "QVZURODirizozImpl.hpp"

#include <sstream>

namespace QVZURODirizoz {

LastFixSatelliteTable& LastFixSatelliteTable::instance()
{
    static LastFixSatelliteTable table;
    return table;
}

int LastFixSatelliteTable::systemCode(gpstk::SatID::SatelliteSystem system)
{
    switch (system) {
    case gpstk::SatID::systemGPS: return 0;
    case gpstk::SatID::systemGlonass: return 1;
    case gpstk::SatID::systemGalileo: return 2;
    case gpstk::SatID::systemQZSS: return 3;
    case gpstk::SatID::systemBeiDou: return 4;
    default: return -1;
    }
}

int LastFixSatelliteTable::rowOf(const gpstk::SatID& satellite) const
{
    const int code = systemCode(satellite.system);
    for (int row = 0; row < count && row < ROWS; ++row)
        if (satNumber[row] == satellite.id && system[row] == code)
            return row;
    return -1;
}

void QVZURODirizozImpl::GetSatPosAndPseudoranges(int& count, double* x, double* y, double* z, double* pseudoRange,
                                                 int* satNumber, int* system, int* signal, double* residual)
{
    const LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
    count = table.count;
    CLogger* logger = CLogger::getInstance();
    const bool dump = logger->debugWanted();
    std::ostringstream text;
    for (int i = 0; i < table.count; ++i) {
        x[i] = table.x[i];
        y[i] = table.y[i];
        z[i] = table.z[i];
        pseudoRange[i] = table.pseudoRange[i];
        satNumber[i] = table.satNumber[i];
        system[i] = table.system[i];
        signal[i] = table.signal[i];
        residual[i] = table.residual[i];
        if (dump)
            text << "GetSatPosAndPseudoranges :: [ " << i << " ] : satID : " << table.satNumber[i]
                 << " : satSys : " << table.system[i] << " : satSignalId : " << table.signal[i] << "\n";
    }
    if (dump)
        logger->getDebug() << text.str() << '\n';
}

}  // namespace QVZURODirizoz
