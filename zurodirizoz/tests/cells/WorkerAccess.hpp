#pragma once
// Test access to the worker's private members.

#include "QVZURODirizozImpl.hpp"

namespace QVZURODirizoz {

struct QVZURODirizozImplTestAccess {
    static const QVZURODirizozOtdoa::BSAlmanac* bsAlmanac(const QVZURODirizozImpl& worker)
    {
        return worker.m_bsAlmanac.get();
    }
    static gpstk::Rinex3EphemerisStore& combined(QVZURODirizozImpl& worker) { return *worker.m_rinEphemeris; }
};

} // namespace QVZURODirizoz
