#pragma once
// Hands Klobuchar coefficients of the handler's value class to the toolkit's model.

#include <QVZURODirizoz/IonosphericParameters.hpp>

#include <gpstk/IonoModel.hpp>

namespace QVZURODirizoz {

// Sets `model` to alpha1..alpha4 and beta1..beta4 of `parameters`. A toolkit failure is
// logged as "ERROR: QVZURODirizoz::convertIonoParam2Iono: Caught gpstk::Exception: ..."
// and passed on.
void convertIonoParam2Iono(const IonosphericParameters& parameters, gpstk::IonoModel& model);

}  // namespace QVZURODirizoz
