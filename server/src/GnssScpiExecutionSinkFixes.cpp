// The two fix queries of the execution sink.
#include "Taviron/GnssScpiExecutionSink.h"

#include <Taviron/FixFetchHandlers.h>

namespace Taviron {

int32_t CGnssScpiExecutionSink::FetchPositioningFixes(Data& data)
{
    return WritePositioningFixes(Database(), data);
}

int32_t CGnssScpiExecutionSink::FetchMeasurementFixes(Data& data)
{
    return WriteMeasurementFixes(Database(), data);
}

}  // namespace Taviron
