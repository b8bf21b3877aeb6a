// Text form of the signalling parameters: "Name=value" pairs joined by ";".
#include <Corvel/LbsSignalingParameters.h>

#include "TextFields.h"

#include <functional>
#include <sstream>

namespace {

using corvel::ParseInt32;
using corvel::Split;
using corvel::Trim;

// Returns nullopt for anything but the four accepted words, which lets the caller tell a refused
// text from a valid false. The match is case-sensitive: "True", "2" and an empty text are all
// refused.
std::optional<bool> ParseFlag(std::string_view text)
{
    text = Trim(text);
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return std::nullopt;
}

// Blank text is answered before the split and means an empty list, not an error. Otherwise one
// piece that ParseInt32 refuses discards the whole list, so no partial result reaches the caller.
std::optional<std::vector<int>> ParseIdList(std::string_view text)
{
    std::vector<int> ids;
    if (Trim(text).empty()) {
        return ids;
    }
    for (std::string_view piece : Split(text, ',')) {
        const auto id = ParseInt32(piece);
        if (!id) {
            return std::nullopt;
        }
        ids.push_back(*id);
    }
    return ids;
}

}  // namespace

// Writes the fields in a fixed order under the names that setSignalingParam looks up, so the
// output can be read back by it. A name has to be spelled the same in both places, including
// "TutranGanssDriftRateIEPresent". Flags are written as 0 or 1, which ParseFlag accepts.
std::string LbsSignalingParameters::getSignaligParams() const
{
    std::ostringstream out;
    out << "GnssTimeModelRefTimeIESet=" << int(m_gnssTimeModelRefTimeIESet)
        << ";GnssReferenceLocIEPresent=" << int(m_gnssReferenceLocIEPresent)
        << ";GnssRefTimeSysTOD=" << m_gnssRefTimeSysTOD << ";GnssAlmanacWeekNumber=" << m_gnssAlmanacWeekNumber
        << ";GnssAlmanacTOAGps=" << m_gnssAlmanacTOAGps << ";GnssAlmanacTOABeidou=" << m_gnssAlmanacTOABeidou
        << ";GnssReferenceTimeOneCellRefTimeUnc=" << m_gnssReferenceTimeOneCellRefTimeUnc
        << ";UtranGPSReferenceTimeIEPresent=" << int(m_utranGPSReferenceTimeIEPresent)
        << ";SfnTowUncertaintyIEPresent=" << int(m_sfnTowUncertaintyIEPresent)
        << ";UtranGPSDriftRateIEPresent=" << int(m_utranGPSDriftRateIEPresent)
        << ";UtranGanssReferenceTimeIEPresent=" << int(m_utranGanssReferenceTimeIEPresent)
        << ";TutranGanssDriftRateIEPresent=" << int(m_utranGanssDriftRateIEPresent) << ";UtranGpsSVIDs=";
    // The comma goes before each id except the first: 3 and 7 give "3,7". With no ids the value
    // stays empty, which ParseIdList reads back as an empty list.
    for (std::size_t i = 0; i < m_utranGpsSVIDs.size(); ++i) {
        out << (i ? "," : "") << m_utranGpsSVIDs[i];
    }
    out << ";RrlpPositionResponseTowExpected=" << int(m_rrlpPositionResponseTowExpected)
        << ";RrlpPositionResponseTodExpected=" << int(m_rrlpPositionResponseTodExpected);
    return out.str();
}

// Applies the named fields and keeps the current value of those not mentioned. If a name occurs
// twice, the later pair wins, since the pairs are applied in order to the same copy.
bool LbsSignalingParameters::setSignalingParam(std::string text)
{
    // Work on a copy so that a refused text changes nothing.
    LbsSignalingParameters next(*this);
    // Builds a setter for one bool field from a pointer to member. The inner lambda captures the
    // pointer by value because it outlives this call, and it writes the field only after a
    // successful parse.
    const auto flag = [](bool LbsSignalingParameters::*member) {
        return [member](LbsSignalingParameters& p, std::string_view value) {
            const auto parsed = ParseFlag(value);
            if (parsed) {
                p.*member = *parsed;
            }
            return parsed.has_value();
        };
    };
    // The same scheme for int fields; no range is checked beyond what ParseInt32 accepts.
    const auto number = [](int LbsSignalingParameters::*member) {
        return [member](LbsSignalingParameters& p, std::string_view value) {
            const auto parsed = ParseInt32(value);
            if (parsed) {
                p.*member = *parsed;
            }
            return parsed.has_value();
        };
    };
    using Setter = std::function<bool(LbsSignalingParameters&, std::string_view)>;
    // Name-to-setter table, searched from the top with an exact, case-sensitive comparison. A new
    // field needs an entry here as well as one in getSignaligParams, or text written by the getter
    // would be refused as holding an unknown name.
    const std::pair<std::string_view, Setter> setters[] = {
        {"GnssTimeModelRefTimeIESet", flag(&LbsSignalingParameters::m_gnssTimeModelRefTimeIESet)},
        {"GnssReferenceLocIEPresent", flag(&LbsSignalingParameters::m_gnssReferenceLocIEPresent)},
        {"GnssRefTimeSysTOD", number(&LbsSignalingParameters::m_gnssRefTimeSysTOD)},
        {"GnssAlmanacWeekNumber", number(&LbsSignalingParameters::m_gnssAlmanacWeekNumber)},
        {"GnssAlmanacTOAGps", number(&LbsSignalingParameters::m_gnssAlmanacTOAGps)},
        {"GnssAlmanacTOABeidou", number(&LbsSignalingParameters::m_gnssAlmanacTOABeidou)},
        {"GnssReferenceTimeOneCellRefTimeUnc", number(&LbsSignalingParameters::m_gnssReferenceTimeOneCellRefTimeUnc)},
        {"UtranGPSReferenceTimeIEPresent", flag(&LbsSignalingParameters::m_utranGPSReferenceTimeIEPresent)},
        {"SfnTowUncertaintyIEPresent", flag(&LbsSignalingParameters::m_sfnTowUncertaintyIEPresent)},
        {"UtranGPSDriftRateIEPresent", flag(&LbsSignalingParameters::m_utranGPSDriftRateIEPresent)},
        {"UtranGanssReferenceTimeIEPresent", flag(&LbsSignalingParameters::m_utranGanssReferenceTimeIEPresent)},
        {"TutranGanssDriftRateIEPresent", flag(&LbsSignalingParameters::m_utranGanssDriftRateIEPresent)},
        {"UtranGpsSVIDs",
         [](LbsSignalingParameters& p, std::string_view value) {
             auto ids = ParseIdList(value);
             if (ids) {
                 p.m_utranGpsSVIDs = std::move(*ids);
             }
             return ids.has_value();
         }},
        {"RrlpPositionResponseTowExpected", flag(&LbsSignalingParameters::m_rrlpPositionResponseTowExpected)},
        {"RrlpPositionResponseTodExpected", flag(&LbsSignalingParameters::m_rrlpPositionResponseTodExpected)},
    };

    // The pieces are views into text, which is this function's own copy and therefore outlives
    // them.
    std::vector<std::string_view> pairs = Split(text, ';');
    // A single blank piece is not dropped: it goes on to the loop and is refused there for lack of
    // "=".
    if (pairs.size() > 1 && Trim(pairs.back()).empty()) {
        pairs.pop_back();  // a final ";"
    }
    for (std::string_view pair : pairs) {
        // Only the first "=" separates name and value, so any later one belongs to the value and
        // is left to the field's parser to judge.
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        const std::string_view name = Trim(pair.substr(0, equals));
        bool known = false;
        for (const auto& [setterName, setter] : setters) {
            if (setterName == name) {
                // Leaving here or at an unknown name drops the copy, so pairs already applied to
                // it have no effect on this object.
                if (!setter(next, pair.substr(equals + 1))) {
                    return false;
                }
                known = true;
                break;
            }
        }
        if (!known) {
            return false;
        }
    }
    *this = next;
    return true;
}
