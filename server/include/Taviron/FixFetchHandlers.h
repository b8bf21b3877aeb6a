#pragma once
// The bodies of the two fix queries, FETCh:GNSS:MEASurement:FIXes? (kFetchMeasurementFixes)
// and FETCh:POSitioning:LBS:FIXes? (kFetchPositioningFixes), for the GNSS execution sink:
// each takes the oldest queued record out of the database (the record is consumed whether or
// not the reply reaches the client), reads the positioning-method mask of LppGlobalParams and writes one
// raw reply value of its whole length (PositionFixReply.h). An empty queue answers the
// "Measurement Timeout" line; neither records an SCPI error of its own. The set form of
// either header is refused with -103 "query only" before any record is taken.
//
// FETCh:POSitioning:LBS:FIXes? takes its choice from parameter 0: a character-data
// parameter by its keyword of the GNSS command tree (GNSS, GNSS_otdoa, GNSS_ecid and
// GNSS_otdoa_ecid the GNSS position, OTDoa and OTDoa_ecid the OTDOA position, ECID none), a
// string by the substring rule of PositionChoiceFromText; without a parameter no position.
// Another parameter type records its type error and returns ErrorRecorded before any record is taken.
// The parser refuses character data over 12 characters (-144) before this handler runs, so a
// client reaches GNSS_otdoa_ecid only through a shorter form: its short form GNSS (the GNSS
// keyword, same position) or, with the parser's abbreviation switch, a prefix such as
// GNSS_OTDOA_E.
//
// Every signalling protocol gets the same lines: the VZW protocol's variant would end with
// a list of satellite ids and values that no part of the server fills, so it is not written.
//
// Threading: called on the SCPI manager's input thread; the database's fix-queue lock is held
// only for the copy out of the queue, and the formatting runs on the private copy.

#include <Taviron/GnssDatabase.h>

#include "Common/Remote/QvCommandExecutionData.h"

#include <cstdint>

namespace Taviron {

// Results are those of the execution data: 0, or ErrorRecorded after a recorded error.
std::int32_t WriteMeasurementFixes(CGnssDatabase& database, QvOrvane::CCommandExecutionData& data);
std::int32_t WritePositioningFixes(CGnssDatabase& database, QvOrvane::CCommandExecutionData& data);

}  // namespace Taviron
