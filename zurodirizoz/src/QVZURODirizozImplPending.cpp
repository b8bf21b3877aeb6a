// Worker operations whose readers and calculators are not built yet. Each one refuses
// through the worker's error convention ("ERROR: " line, then std::runtime_error), never
// with a silent success. Replace an operation here when its implementation arrives.

#include "QVZURODirizozImpl.hpp"

#include <string>

namespace QVZURODirizoz {

namespace {

const char* const kNotAvailable = " is not available in this build yet";

} // namespace

// --- Time, UTC and ionospheric models ---

const double* QVZURODirizozImpl::GetGNSSTimeModel(gpstk::CommonTime, gpstk::TimeSystem) const
{
    fail(std::string("QVZURODirizoz::GetGNSSTimeModel: the GNSS time model") + kNotAvailable);
}

const double* QVZURODirizozImpl::getUTCMod1(gpstk::CommonTime, gpstk::TimeSystem) const
{
    fail(std::string("QVZURODirizoz::getUTCMod1: UTC model 1") + kNotAvailable);
}

const double* QVZURODirizozImpl::getUTCMod3(gpstk::CommonTime) const
{
    fail(std::string("QVZURODirizoz::getUTCMod3: UTC model 3") + kNotAvailable);
}

const double* QVZURODirizozImpl::getUTCMod5(gpstk::CommonTime) const
{
    fail(std::string("QVZURODirizoz::getUTCMod5: UTC model 5") + kNotAvailable);
}

const double* QVZURODirizozImpl::getIonoKlobuchar(gpstk::CommonTime) const
{
    fail(std::string("QVZURODirizoz::getIonoKlobuchar: the Klobuchar model") + kNotAvailable);
}

const double* QVZURODirizozImpl::getIonoNeQuick(gpstk::CommonTime) const
{
    fail(std::string("QVZURODirizoz::getIonoNeQuick: the NeQuick model") + kNotAvailable);
}

} // namespace QVZURODirizoz
