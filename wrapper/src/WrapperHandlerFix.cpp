// The step from the caller's measurement record to the handler's position fix. The
// handler's measured-results model is not part of this build yet, so the step refuses
// with a clear text; the checks, the stamp placement and the search around it are live.

#include <Wrapper.hpp>

#include <QVZURODirizoz/Position.hpp>

#include <stdexcept>

namespace WrapperDll {

QVZURODirizoz::Position Wrapper::computeHandlerFix(QVZURODirizoz::QVZURODirizoz&, const _POSITION*,
                                                   const gpstk::CommonTime&, const _MEASUREMENTS*, TIMESYSTEM)
{
    throw std::runtime_error("[Wrapper::FillHandlerResults] the handler's measured-results model is not available "
                             "in this build yet");
}

} // namespace WrapperDll
