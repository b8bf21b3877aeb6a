#pragma once
// The toolkit's satellite system of a handler constellation.

#include <QVZURODirizoz/GNSS.hpp>

#include <gpstk/SatID.hpp>

namespace QVZURODirizoz {

// Any other value counts as GPS.
inline gpstk::SatID::SatelliteSystem toolkitSystem(GNSS gnss)
{
    switch (gnss) {
    case GNSS_GLONASS: return gpstk::SatID::systemGlonass;
    case GNSS_GALILEO: return gpstk::SatID::systemGalileo;
    case GNSS_BEIDOU: return gpstk::SatID::systemBeiDou;
    default: return gpstk::SatID::systemGPS;
    }
}

}  // namespace QVZURODirizoz
