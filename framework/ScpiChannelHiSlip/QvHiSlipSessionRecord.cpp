/*
 * Turns a session record into a row of named values and back, and wraps such bytes in the
 * take-session command as a counted block. A sender runs WriteHiSlipSessionRecord and then
 * BuildHiSlipTakeSessionCommand; a receiver runs ParseHiSlipTakeSessionBlock and then
 * ReadHiSlipSessionRecord. Names and order are spelled out once in the writer and once in the
 * reader, so both must change together.
 */
#include "ScpiChannelHiSlip/QvHiSlipSessionRecord.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "ScpiChannelHiSlip/QvBinaryStream.h"

namespace QvOrvane {

namespace {

constexpr const char kBegin[] = "Hi-SLIP session begin";
constexpr const char kEnd[] = "Hi-SLIP session end";
// Byte 25 is the blank after the command word, 26 the "#", 27 the digit.
constexpr size_t kHashAt = 26;

// Tells two failures apart: no readable string gives Truncated, a readable but different one gives
// WrongName. On success result is left as it was.
bool ExpectName(CBinaryReader& reader, const char* pName, EHiSlipRecordResult& result)
{
    std::string name;
    if (!reader.Read(name)) {
        result = EHiSlipRecordResult::Truncated;
        return false;
    }
    if (name != pName) {
        result = EHiSlipRecordResult::WrongName;
        return false;
    }
    return true;
}

// The name is checked before the value is read, so a misplaced field is reported as WrongName and
// its bytes are not taken for a value.
template <class T>
bool ExpectValue(CBinaryReader& reader, const char* pName, T& value, EHiSlipRecordResult& result)
{
    if (!ExpectName(reader, pName, result)) {
        return false;
    }
    if (!reader.Read(value)) {
        result = EHiSlipRecordResult::Truncated;
        return false;
    }
    return true;
}

}  // namespace

std::string WriteHiSlipSessionRecord(const SHiSlipSessionRecord& r)
{
    std::ostringstream out;
    CBinaryWriter w(&out);
    // The chain stops at the first failed write, and the partly filled stream is then dropped in
    // favour of an empty string.
    const bool bOk = w.Write(kBegin) && w.Write("PID") && w.Write(r.processId) && w.Write("SyncHandle") &&
                     w.Write(r.syncHandle) && w.Write("AsyncHandle") && w.Write(r.asyncHandle) &&
                     w.Write("SessionInstrument") && w.Write(r.instrument) && w.Write("MajorSessionVersion") &&
                     w.Write(r.versionMajor) && w.Write("MinorSessionVersion") && w.Write(r.versionMinor) &&
                     w.Write("ClientVendorId") && w.Write(r.clientVendorId) && w.Write("HiSlipSessionId") &&
                     w.Write(r.sessionId) && w.Write("OverlappedMode") && w.Write(r.overlappedMode) && w.Write(kEnd);
    return bOk ? out.str() : std::string();
}

EHiSlipRecordResult ReadHiSlipSessionRecord(const std::string& bytes, SHiSlipSessionRecord& r)
{
    std::istringstream in(bytes);
    CBinaryReader reader(&in);
    EHiSlipRecordResult result = EHiSlipRecordResult::Ok;
    // Values collect in a local record, so the caller's r stays unchanged on every refusal.
    SHiSlipSessionRecord read;
    // Evaluation stops at the first mismatch, so result holds the reason for that one.
    if (!ExpectName(reader, kBegin, result) || !ExpectValue(reader, "PID", read.processId, result) ||
        !ExpectValue(reader, "SyncHandle", read.syncHandle, result) ||
        !ExpectValue(reader, "AsyncHandle", read.asyncHandle, result) ||
        !ExpectValue(reader, "SessionInstrument", read.instrument, result) ||
        !ExpectValue(reader, "MajorSessionVersion", read.versionMajor, result) ||
        !ExpectValue(reader, "MinorSessionVersion", read.versionMinor, result) ||
        !ExpectValue(reader, "ClientVendorId", read.clientVendorId, result) ||
        !ExpectValue(reader, "HiSlipSessionId", read.sessionId, result) ||
        !ExpectValue(reader, "OverlappedMode", read.overlappedMode, result) || !ExpectName(reader, kEnd, result)) {
        return result;
    }
    // Content is judged only once the whole record has been read, so a damaged record reports its
    // damage first.
    if (read.syncHandle == SHiSlipSessionRecord::kInvalidHandle ||
        read.asyncHandle == SHiSlipSessionRecord::kInvalidHandle) {
        return EHiSlipRecordResult::InvalidHandle;
    }
    if (read.overlappedMode != 0) {
        return EHiSlipRecordResult::Overlapped;
    }
    r = read;
    return EHiSlipRecordResult::Ok;
}

std::string BuildHiSlipTakeSessionCommand(const std::string& block)
{
    // For 240 bytes count is "240" and its length 3, which gives "#3240". The parser reads a
    // single length digit, so the count may have at most nine digits.
    const std::string count = std::to_string(block.size());
    return std::string(kHiSlipTakeSessionCommand) + " #" + std::to_string(count.size()) + count + block;
}

bool ParseHiSlipTakeSessionBlock(const std::string& command, std::string& block)
{
    block.clear();
    // At least 28 characters are needed before index 27 may be read. The command word itself is
    // not compared here.
    if (command.size() <= kHashAt + 1 || command[kHashAt] != '#' ||
        !std::isdigit(static_cast<unsigned char>(command[kHashAt + 1]))) {
        return false;
    }
    const size_t digits = static_cast<size_t>(command[kHashAt + 1] - '0');
    const size_t countAt = kHashAt + 2;
    // At least one byte must follow the count, which also keeps the subtraction below from
    // wrapping.
    if (command.size() <= countAt + digits) {
        return false;
    }
    // As a decimal number: leading blanks and a sign allowed, stops at the
    // first other character, nothing read is 0.
    const std::string countText = command.substr(countAt, digits);
    const long long count = std::strtoll(countText.c_str(), nullptr, 10);
    if (count < 0) {
        return false;
    }
    const size_t blockAt = countAt + digits;
    // With "#3240" the block starts at 28 + 3 = 31, so 271 characters are enough. Further bytes,
    // such as a line end, are left out of the block.
    if (command.size() - blockAt < static_cast<unsigned long long>(count)) {
        return false;
    }
    block = command.substr(blockAt, static_cast<size_t>(count));
    return true;
}

}  // namespace QvOrvane
