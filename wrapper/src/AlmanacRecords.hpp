#pragma once
// Scaling of one satellite's almanac into the LPP almanac records: pure functions of the
// handler's almanac values.

#include <WrapperDll.h>

#include <QVZURODirizoz/GloYumaData.hpp>

#include <gpstk/AlmOrbit.hpp>

namespace WrapperDll {

// The record of satellite svid in the set of gnss (GPS, GAL or BDS; any other value is
// taken as GPS). Every field is written.
_ALMANACELEMENT almanacRecord(const gpstk::AlmOrbit& orbit, unsigned svid, GNSS gnss);

// The GLONASS almanac set of one slot's element, values used as held. Every field is written.
_ALMANACELEMENT_GLO gloAlmanacRecord(const QVZURODirizoz::GloYumaDataElements& element);

}  // namespace WrapperDll
