#pragma once
// The reply lines of the two fix queries, built from one position-fix record in one text
// stream with the classic locale. Groups are separated by ";;"; every item ends with ",".
//
// Full line (FETCh:GNSS:MEASurement:FIXes?):
//   I:<info>,E:<code>:<text>,;;,<response time>,<UTC time>,<lat>,<lon>,<alt>,<start to fix>,
//   <GNSS satellites>;;,<OTDOA>;;,<ECID>;;,<fix-information satellites>;;,<RAT sections>
// Positioning line (FETCh:POSitioning:LBS:FIXes?): no "I:" and "E:" part when a fix is held,
// the position chosen by PositionChoice, and nothing after the fix-information satellites.
// A record without a fix (response time -1) gives the fixed "Measurement Timeout" line.
//
// Numbers: latitude and longitude with 12 significant digits, the altitude and every later
// double with 6, fix-information satellite doubles fixed with 3 decimals; an unset
// coordinate (-DBL_MAX) writes only its ",". The fix-information part is "0,0," unless
// bit 1 (GNSS) of the positioning-method mask is set; its GNSS, signal and satellite counts
// are clamped to the record's 8, 6 and 64 blocks (a negative count to 0), and the clamped
// counts are written, so that every count matches the entries after it.
//
// Threading: stateless; runs on the caller's own copy of the record.

#include <Taviron/FixLineLayout.h>
#include <Taviron/PositionFixRecord.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Taviron {

// The position that the positioning line carries.
enum class PositionChoice {
    Gnss,        // gnssLatitude, gnssLongitude, gnssAltitude
    Otdoa,       // otdoaLatitude, otdoaLongitude, otdoaAltitude
    Unsupported  // "Err: Not yet supported" in place of the position
};

// The choice of a text parameter: "GNSS" anywhere in it, else "oTDOA" anywhere in it
// (case-sensitive), else Unsupported; an empty text is Unsupported.
PositionChoice PositionChoiceFromText(const std::string& text);
// The choice of a character-data parameter by its keyword: GNSS, GNSS_otdoa, GNSS_ecid and
// GNSS_otdoa_ecid choose Gnss; OTDoa and OTDoa_ecid choose Otdoa; others Unsupported.
PositionChoice PositionChoiceFromKeyword(const std::string& keyword);

// The name of an LbsCommon::Gnss_ID without its "LBS_COMMON::" prefix ("GPS" ...
// "MODERNIZED_GPS"); "???" for another value.
std::string GnssSystemName(LbsCommon::Gnss_ID id);

// The groups of the full line up to its RAT sections (FixReplyRatSections.h has theirs), in
// line order, from the tables the writers write the OTDOA and E-CID entries from.
const std::vector<SFixLineGroup>& FixLineLayout();

// The full line; ratSections is the text of CGnssDatabase::FormatRatSections (may be empty).
std::string FormatMeasurementFixReply(const PositionFixRecord& record, std::uint32_t methodMask,
                                      const std::string& ratSections);
// The positioning line.
std::string FormatPositioningFixReply(const PositionFixRecord& record, std::uint32_t methodMask, PositionChoice choice);

}  // namespace Taviron
