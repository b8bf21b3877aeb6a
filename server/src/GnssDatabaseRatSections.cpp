// The RAT part of a full fix reply, with the session's positioning-method text.
#include <Taviron/GnssDatabase.h>

#include <Taviron/FixReplyRatSections.h>

#include <Corvel/LppGlobalParams.h>

namespace Taviron {

void CGnssDatabase::FormatRatSections(const PositionFixRecord& record, std::string& text)
{
    text = FormatRatSectionsText(
        record, [] { return LppGlobalParams::instance().getPositionMethodStr(); },
        [this](const std::string& line) { Log(line); });
}

}  // namespace Taviron
