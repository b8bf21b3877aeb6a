#pragma once
// The hybrid and sensor sections of a full fix reply: WLAN, HYBRIDIZED, TBS, BLUETOOTH,
// BAROMETRIC, LTE and WCDMA, each "<NAME>:<body length>:<entry count>,<body>", joined with
// "," under "RAT:<joined length>:<section count>,". A section is made when the record holds
// data of its kind or, for WLAN, HYBRIDIZED, TBS and an empty Bluetooth block, when the
// session's positioning-method text names the kind; no section gives an empty text.
//
// Threading: stateless; runs on the caller's own copy of the record. methodText and log are
// called on the calling thread only.

#include <Taviron/FixLineLayout.h>
#include <Taviron/PositionFixRecord.h>

#include <functional>
#include <string>
#include <vector>

namespace Taviron {

// The groups of the RAT sections, for the manual: the sections' header, then each kind's
// entry, its fields in the order the section writes them.
const std::vector<SFixLineGroup>& RatSectionLayout();

// methodText answers the positioning-method text; it is asked anew for each kind that
// consults it. log receives the made WLAN, HYBRIDIZED, TBS and WCDMA sections, the
// Bluetooth, LTE and WCDMA count lines and the result (also when empty), in that order.
std::string FormatRatSectionsText(const PositionFixRecord& record, const std::function<std::string()>& methodText,
                                  const std::function<void(const std::string&)>& log);

}  // namespace Taviron
