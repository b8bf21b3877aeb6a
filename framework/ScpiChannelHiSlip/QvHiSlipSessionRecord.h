#pragma once
// The session record with which a main application hands a HiSLIP session
// to a child process, and the management command that carries it:
// "SYST:COMM:HISL:TAKE:SESS? #3240" followed by the 240 record bytes.
// The record is a row of named values (CBinaryWriter encoding): begin
// marker, PID, SyncHandle, AsyncHandle, SessionInstrument, the negotiated
// version, ClientVendorId, HiSlipSessionId, OverlappedMode (always 0) and
// end marker. Here the two handles are the indices of the sockets in the
// descriptors passed beside the command.
// No sockets: bytes in, values or a named refusal out.
// Threading: plain values and functions.

#include <cstddef>
#include <cstdint>
#include <string>

namespace QvOrvane {

struct SHiSlipSessionRecord {
    static constexpr uint64_t kInvalidHandle = ~uint64_t{0};

    uint32_t processId = 0;  // the sending (main) process
    uint64_t syncHandle = kInvalidHandle;
    uint64_t asyncHandle = kInvalidHandle;
    uint32_t instrument = 0;  // the instance number the child registered
    uint8_t versionMajor = 0;
    uint8_t versionMinor = 0;
    uint16_t clientVendorId = 0;  // as received in Initialize
    uint16_t sessionId = 0;
    uint32_t overlappedMode = 0;  // only 0 is accepted
};

inline constexpr size_t kHiSlipSessionRecordSize = 240;
inline constexpr const char kHiSlipTakeSessionCommand[] = "SYST:COMM:HISL:TAKE:SESS?";

enum class EHiSlipRecordResult {
    Ok,
    Truncated,      // a value or name could not be read
    WrongName,      // a name or marker differs (length, bytes or case)
    InvalidHandle,  // a socket handle with all bits set
    Overlapped,     // OverlappedMode other than 0
};

// The record bytes; empty when a write fails.
std::string WriteHiSlipSessionRecord(const SHiSlipSessionRecord& record);
EHiSlipRecordResult ReadHiSlipSessionRecord(const std::string& bytes, SHiSlipSessionRecord& record);

// "SYST:COMM:HISL:TAKE:SESS? #" + digit count + count + block.
std::string BuildHiSlipTakeSessionCommand(const std::string& block);
// The block of a take-session command as received (after the command word
// and its blank): "#", one digit d, d digits giving n, n bytes. False for a
// missing "#" or digit, a negative count, or fewer bytes than announced.
bool ParseHiSlipTakeSessionBlock(const std::string& command, std::string& block);

}  // namespace QvOrvane
