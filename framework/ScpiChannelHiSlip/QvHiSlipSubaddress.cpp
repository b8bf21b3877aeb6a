/*
 * Decides which instrument or protocol handler a client's sub-address selects, and builds the
 * description text for a session. Classification normalises the text, strips one of two prefixes
 * and judges the rest; a purely numeric rest goes through ParseUnsignedDecimal, whose failure
 * becomes an Invalid result.
 */
#include "ScpiChannelHiSlip/QvHiSlipSubaddress.h"

#include <cctype>

namespace QvOrvane {

namespace {

constexpr const char kHislip[] = "HISLIP";
constexpr const char kInst[] = "INST";
constexpr const char kFirstDiagnostic[] = "507326";
constexpr const char kSecondDiagnostic[] = "7205864017";

bool AllDigits(const std::string& text)
{
    // Without this check an empty text would pass the loop and count as a number.
    if (text.empty()) {
        return false;
    }
    for (unsigned char c : text) {
        if (!std::isdigit(c)) {
            return false;
        }
    }
    return true;
}

bool StartsWith(const std::string& text, const char* pPrefix, std::string& rest)
{
    const std::string prefix(pPrefix);
    // A text shorter than the prefix compares unequal, so no length check is needed. On a mismatch
    // rest keeps its old value.
    if (text.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    rest = text.substr(prefix.size());
    return true;
}

SHiSlipSubaddress Instrument(uint32_t n, EHiSlipDiagnosticAddress diagnostic = EHiSlipDiagnosticAddress::None)
{
    SHiSlipSubaddress s;
    s.kind = SHiSlipSubaddress::EKind::Instrument;
    s.instrument = n;
    s.diagnostic = diagnostic;
    return s;
}

SHiSlipSubaddress Numbered(const std::string& digits)
{
    uint32_t n = 0;
    // A number beyond 32 bits yields the default result, whose kind is Invalid, not instrument 0.
    return ParseUnsignedDecimal(digits.c_str(), n) ? Instrument(n) : SHiSlipSubaddress{};
}

}  // namespace

SHiSlipSubaddress ClassifyHiSlipSubaddress(const std::string& subaddress)
{
    size_t first = 0;
    size_t last = subaddress.size();
    while (first < last && std::isspace(static_cast<unsigned char>(subaddress[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(subaddress[last - 1]))) {
        --last;
    }
    std::string text = subaddress.substr(first, last - first);
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (text.empty() || text == kHislip) {
        return Instrument(0);
    }
    std::string rest;
    const bool bHislip = StartsWith(text, kHislip, rest);
    if (bHislip || StartsWith(text, kInst, rest)) {
        // The two diagnostic numbers must be tested before the general digit case: the first would
        // otherwise select instrument 507326, and the second does not fit in 32 bits and would be
        // Invalid.
        if (rest == kFirstDiagnostic) {
            return Instrument(0, EHiSlipDiagnosticAddress::First);
        }
        if (rest == kSecondDiagnostic) {
            return Instrument(0, EHiSlipDiagnosticAddress::Second);
        }
        if (AllDigits(rest)) {
            return Numbered(rest);
        }
        // Only a bare "INST" gets here, since a bare "HISLIP" has already returned instrument 0.
        if (rest.empty()) {
            return {};
        }
        if (bHislip) {
            SHiSlipSubaddress s;
            s.kind = SHiSlipSubaddress::EKind::Protocol;
            s.protocolName = rest;
            return s;
        }
        return Instrument(0);
    }
    return {};
}

bool ParseUnsignedDecimal(const char* pText, uint32_t& out)
{
    out = 0;
    if (pText == nullptr || *pText == '\0' || std::isspace(static_cast<unsigned char>(*pText))) {
        return false;
    }
    const char* p = pText;
    if (*p == '+') {
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p))) {
        return false;
    }
    uint64_t value = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Checked after every digit, so value never grows past ten times the limit plus 9 and
        // cannot overflow 64 bits. For 4294967296 the last digit trips it, and out is still 0.
        if (value > 0xFFFFFFFFull) {
            return false;
        }
    }
    if (*p != '\0') {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

std::string BuildHiSlipInterfaceDescription(const std::string& subaddress, const std::string& peer)
{
    // The last colon separates the port, so a host with colons of its own stays whole: "::1:4880"
    // gives host "::1" and port 4880. The port is written without quotes.
    const size_t colon = peer.rfind(':');
    if (colon == std::string::npos) {
        return "(\"HISLIP\",\"" + subaddress + "\",\"" + peer + "\")";
    }
    return "(\"HISLIP\",\"" + subaddress + "\",\"" + peer.substr(0, colon) + "\"," + peer.substr(colon + 1) + ")";
}

}  // namespace QvOrvane
