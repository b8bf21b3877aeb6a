#pragma once
// CControlPortFraming: the requests of the raw-socket control port, cut out
// of the bytes a control connection receives. No socket: bytes go in, the
// complete requests come out in arrival order.
//
// A request ends with its line feed. Bytes are kept per connection until the
// line feed arrives, so a request split over several reads is one request
// and several requests in one read are each answered. A line that names no
// request is ignored; a line longer than MaxLineSize is dropped unread up to
// its line feed, so a peer that never ends its line costs at most that much.
//
// The requests ("DCL\n", "ABO\n", "POL\n", "STB\n" and their IEEE 1174
// forms "&DCL\r\n", "&ABO\r\n", "&POL\r\n", "&STB\r\n") and their replies:
//
//   CControlPortFraming framing;
//   framing.Feed("DC", 2, requests);          // requests stays empty
//   framing.Feed("L\nSTB\n", 6, requests);   // {DeviceClear, StatusByte}
//   FormatControlReply(requests[1], 0);       // "STB +0\n"
//
// Threading: none; the owning connection serialises Feed and Reset.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QvOrvane {

enum class EControlRequestKind : uint8_t {
    DeviceClear,  // DCL and ABO: a device clear of every data connection
    Poll,         // POL: the poll value (clears the request bit)
    StatusByte,   // STB: the kept status byte
};

struct SControlRequest {
    EControlRequestKind m_eKind;
    bool m_bIeee1174;  // the "&" form with its "\r\n" ending
};

class CControlPortFraming {
public:
    // The longest line kept, its line feed included.
    static constexpr size_t MaxLineSize = 32;

    // Appends the complete requests among the bytes to requests.
    void Feed(const char* pBytes, size_t count, std::vector<SControlRequest>& requests);
    // Forgets a partial line.
    void Reset();
    // Bytes of the partial line kept so far.
    size_t PendingSize() const { return m_sLine.size(); }

private:
    std::string m_sLine;         // the line read so far, without its line feed
    bool m_bDiscarding = false;  // the current line grew too long; skip to its line feed
};

// The request named by one whole line (line feed included); false for none.
bool MatchControlRequest(const char* pLine, size_t size, SControlRequest& request);

// The reply a device clear request gets once the clear has finished:
// "DCL\n", or "&DCL\r\n" for the IEEE 1174 forms.
const char* DeviceClearReply(const SControlRequest& request);

// "POL +<value>\n", "STB +<value>\n", or "&<value, three digits>\r\n".
std::string FormatControlReply(const SControlRequest& request, uint8_t value);

// The notice of a service request on a control connection in a protocol mode:
// "SRQ +<status byte>\n" in mode 4, "&SRQ\r\n" in modes 0, 1, 2, 5 and 6,
// empty in the others.
std::string FormatServiceRequestNotice(uint32_t protocolMode, uint8_t statusByte);

}  // namespace QvOrvane
