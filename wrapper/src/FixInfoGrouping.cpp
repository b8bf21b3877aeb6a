/*
 * Regroups the flat last-fix table into nested constellation, signal and satellite entries. A
 * first pass collects the distinct signals of each constellation; a second rescans the rows for
 * each pair and copies the matches, cutting off at the record's limits.
 */
#include "FixInfoGrouping.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace WrapperDll {

void fillFixInfo(const FixTable& table, _FIX_INFO* info)
{
    // Keeps a negative or oversized count from driving the loops outside the columns.
    const int count = std::clamp(table.count, 0, kFixTableRows);
    std::map<int, std::vector<int>> groups;
    for (int i = 0; i < count; ++i) {
        std::vector<int>& signals = groups[table.system[i]];
        if (std::find(signals.begin(), signals.end(), table.signal[i]) == signals.end())
            signals.push_back(table.signal[i]);
    }

    info->numGnss = 0;
    info->reserved = -1;
    int g = 0;
    for (const auto& [constellation, signals] : groups) {
        if (g == WRAPPER_MAX_GNSS)
            break;
        _FIX_GNSS_ELEMENT& gnss = info->fix_gnss_element[g];
        gnss.gnssId = constellation;
        const int numSigs = std::min(static_cast<int>(signals.size()), WRAPPER_MAX_SIGNALS);
        gnss.numSigs = numSigs;
        for (int s = 0; s < numSigs; ++s) {
            _FIX_SIGNAL_ELEMENT& sig = gnss.fix_signal_element[s];
            sig.signalId = signals[s];
            int n = 0;
            for (int i = 0; i < count && n < WRAPPER_MAX_SATS; ++i) {
                // Rows 0 to 2 with signals 5, 7, 5 of one constellation give signal 5 two
                // satellites and signal 7 one.
                if (table.system[i] != constellation || table.signal[i] != signals[s])
                    continue;
                _FIX_SAT_ELEMENT& sat = sig.fix_sat_element[n];
                sat.satId = table.satNumber[i];
                sat.x = table.x[i];
                sat.y = table.y[i];
                sat.z = table.z[i];
                sat.pseudorange = table.pseudoRange[i];
                sat.residual = table.residual[i];
                // Every listed signal came from a row, so its count gets written here.
                sig.numSats = ++n;
            }
        }
        info->numGnss = ++g;
    }
}

}  // namespace WrapperDll
