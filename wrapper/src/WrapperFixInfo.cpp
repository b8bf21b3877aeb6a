// The satellite table of the last fix of the process, handed to C callers.

#include <Wrapper.hpp>

#include "FixInfoGrouping.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

namespace WrapperDll {

void Wrapper::GetSatPosAndPseudoranges(_FIX_INFO* info)
{
    FixTable table;
    QVZURODirizoz::QVZURODirizoz::GetSatPosAndPseudoranges(table.count, table.x, table.y, table.z, table.pseudoRange,
                                                           table.satNumber, table.system, table.signal, table.residual);
    fillFixInfo(table, info);
}

}  // namespace WrapperDll
