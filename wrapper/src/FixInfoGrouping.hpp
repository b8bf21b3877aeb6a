#pragma once
// Regrouping of the last-fix satellite table into the fix-information record.

#include <WrapperDll.h>

namespace WrapperDll {

constexpr int kFixTableRows = 32;

// The table as the handler library hands it out: count rows of parallel columns.
struct FixTable {
    int count = 0;
    double x[kFixTableRows] = {};
    double y[kFixTableRows] = {};
    double z[kFixTableRows] = {};
    double pseudoRange[kFixTableRows] = {};
    int satNumber[kFixTableRows] = {};
    int system[kFixTableRows] = {};
    int signal[kFixTableRows] = {};
    double residual[kFixTableRows] = {};
};

// Constellations ascending, signals in first-seen order, satellites in table order. Writes
// only the counted parts of the record; signals beyond the record's six per constellation
// are left out.
void fillFixInfo(const FixTable& table, _FIX_INFO* info);

}  // namespace WrapperDll
