#include "ScpiChannelEthernet/QvControlPortFraming.h"

#include <cstdio>
#include <cstring>

namespace QvOrvane {

namespace {

struct SRequestRow {
    const char* m_pText;
    SControlRequest m_Request;
};

constexpr SRequestRow kRequests[] = {
    {"DCL\n", {EControlRequestKind::DeviceClear, false}},   {"ABO\n", {EControlRequestKind::DeviceClear, false}},
    {"&DCL\r\n", {EControlRequestKind::DeviceClear, true}}, {"&ABO\r\n", {EControlRequestKind::DeviceClear, true}},
    {"POL\n", {EControlRequestKind::Poll, false}},          {"STB\n", {EControlRequestKind::StatusByte, false}},
    {"&POL\r\n", {EControlRequestKind::Poll, true}},        {"&STB\r\n", {EControlRequestKind::StatusByte, true}},
};

}  // namespace

void CControlPortFraming::Feed(const char* pBytes, size_t count, std::vector<SControlRequest>& requests)
{
    for (size_t i = 0; i < count; ++i) {
        const char c = pBytes[i];
        if (c == '\n') {
            if (!m_bDiscarding) {
                m_sLine.push_back(c);
                SControlRequest request;
                if (MatchControlRequest(m_sLine.data(), m_sLine.size(), request)) {
                    requests.push_back(request);
                }
            }
            Reset();
            continue;
        }
        if (m_bDiscarding) {
            continue;
        }
        if (m_sLine.size() + 1 >= MaxLineSize) {
            // No room left for the line feed: no request is this long.
            m_sLine.clear();
            m_bDiscarding = true;
            continue;
        }
        m_sLine.push_back(c);
    }
}

void CControlPortFraming::Reset()
{
    m_sLine.clear();
    m_bDiscarding = false;
}

bool MatchControlRequest(const char* pLine, size_t size, SControlRequest& request)
{
    for (const SRequestRow& row : kRequests) {
        if (std::strlen(row.m_pText) == size && std::memcmp(row.m_pText, pLine, size) == 0) {
            request = row.m_Request;
            return true;
        }
    }
    return false;
}

const char* DeviceClearReply(const SControlRequest& request)
{
    return request.m_bIeee1174 ? "&DCL\r\n" : "DCL\n";
}

std::string FormatControlReply(const SControlRequest& request, uint8_t value)
{
    char text[16];
    if (request.m_bIeee1174) {
        std::snprintf(text, sizeof text, "&%03i\r\n", static_cast<int>(value));
    } else {
        std::snprintf(text, sizeof text, "%s +%i\n", request.m_eKind == EControlRequestKind::Poll ? "POL" : "STB",
                      static_cast<int>(value));
    }
    return text;
}

std::string FormatServiceRequestNotice(uint32_t protocolMode, uint8_t statusByte)
{
    switch (protocolMode) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 6: return "&SRQ\r\n";
    case 4: {
        char text[16];
        std::snprintf(text, sizeof text, "SRQ %+i\n", static_cast<int>(statusByte));
        return text;
    }
    default: return {};
    }
}

}  // namespace QvOrvane
