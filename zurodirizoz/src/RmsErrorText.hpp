#pragma once
// The text of a code-phase RMS error class, written into any output that takes texts and
// doubles with operator<< (a stream or a LogLine): a name for the two end classes and the
// enumeration's markers, else the class's bounds in metres.

#include <QVZURODirizoz/PerGNSSSatelliteResult.hpp>

#include <cstdint>

namespace QVZURODirizoz {

template <class Output>
Output& writeRmsErrorClass(Output& out, std::int32_t code)
{
    switch (code) {
    case 0: return out << "< 0.5";
    case 63: return out << ">= 112";
    case -1: return out << "'start of enumerate'";
    case 64: return out << "'end of enumerate'";
    default: return out << rmsErrorMetres(code - 1) << " <= P < " << rmsErrorMetres(code);
    }
}

}  // namespace QVZURODirizoz
