/*
 * Moves texts and small fixed-size values between memory and byte streams or buffers. A text is a
 * four-byte little-endian word, with the payload length in its low bits and the encoding above
 * them, followed by the payload. The buffer readers share a cursor and an end pointer and move the
 * cursor only on success, so calls can be chained. A payload that cannot be decoded leaves the
 * resulting text empty.
 */
#include "QvValueStream.h"

#include <cstring>
#include <exception>
#include <vector>

namespace QvOrvane {

namespace {

using String = QvUtilityLib::CQvStringEx<64>;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t LoadLittle32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void StoreLittle32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// A short read counts as a failure even when Read itself returns 0.
bool ReadExactly(IQVByteStream* pStream, void* pBuffer, uint32_t length)
{
    uint32_t read = 0;
    return pStream->Read(pBuffer, length, &read) == 0 && read == length;
}

// UTF-16LE units up to the first NUL unit (all of them when there is none),
// appended to text; false for a coding error.
bool AppendUtf16Units(String& text, const uint8_t* pBytes, size_t units)
{
    std::u16string block;
    block.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        // Low byte first: the bytes 41 00 give U+0041.
        const char16_t unit = static_cast<char16_t>(pBytes[2 * i] | (pBytes[2 * i + 1] << 8));
        if (unit == 0) {
            break;
        }
        block.push_back(unit);
    }
    try {
        text.AppendUtf16(block.c_str());
    } catch (const std::exception&) {
        // This also drops what text held before the call, not just the failed block.
        text.Clear();
        return false;
    }
    return true;
}

// The UTF-8 bytes [pBegin, pEnd) as the text; false, with the text empty,
// when they are no text (a first byte that continues a character).
bool AssignUtf8(String& text, const char* pBegin, const char* pEnd)
{
    try {
        text.Assign(pBegin, pEnd);
    } catch (const std::exception&) {
        text.Clear();
        return false;
    }
    return true;
}

}  // namespace

bool WriteText(IQVByteStream* pStream, const char* pText)
{
    if (pStream == nullptr) {
        return false;
    }
    const size_t textLength = pText != nullptr ? std::strlen(pText) : 0;
    // The length includes the terminating NUL, which ReadText insists on: a text of three bytes is
    // sent with length 4. A null or empty text is a header with length 0 and no payload.
    const size_t length = textLength != 0 ? textLength + 1 : 0;
    if (length > kMaxStreamTextPayload) {
        return false;
    }
    uint8_t header[4];
    StoreLittle32(header, static_cast<uint32_t>(length) | (kStreamTextUtf8 << kStreamTextEncodingShift));
    if (pStream->Write(header, sizeof header, nullptr) != 0) {
        return false;
    }
    return length == 0 || pStream->Write(pText, static_cast<uint32_t>(length), nullptr) == 0;
}

bool ReadText(IQVByteStream* pStream, String& text)
{
    text.Clear();
    if (pStream == nullptr) {
        return false;
    }
    uint8_t header[4];
    if (!ReadExactly(pStream, header, sizeof header)) {
        return false;
    }
    const uint32_t word = LoadLittle32(header);
    const uint32_t length = word & kStreamTextLengthMask;
    const uint32_t encoding = word >> kStreamTextEncodingShift;
    // Checked before the payload is allocated, so a damaged length cannot ask for more memory than
    // the stream has data for.
    if (length > kMaxStreamTextPayload || length > pStream->Remaining()) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    std::vector<uint8_t> payload(length);
    if (!ReadExactly(pStream, payload.data(), length)) {
        return false;
    }
    if (encoding == kStreamTextUtf8) {
        // The final NUL is required but left out of the assigned range.
        if (payload[length - 1] != 0) {
            return false;
        }
        const char* pBegin = reinterpret_cast<const char*>(payload.data());
        return AssignUtf8(text, pBegin, pBegin + (length - 1));
    }
    // A UTF-16 payload needs whole units and a zero unit at its end.
    if (length % 2 != 0 || payload[length - 1] != 0 || payload[length - 2] != 0) {
        return false;
    }
    return AppendUtf16Units(text, payload.data(), length / 2);
}

bool ReadText(IQVByteStream* pStream, std::string& text)
{
    String read;
    const bool ok = ReadText(pStream, read);
    // After a failure read is empty, so text loses its old content too.
    text.assign(read.c_str());
    return ok;
}

// Returns the payload length without the header, or kStreamBufferTruncated with the cursor
// unmoved. A badly encoded text still counts as read: text is empty and the cursor moves past the
// payload, so the values after it stay readable.
int64_t ReadTextFromBuffer(const uint8_t*& cursor, const uint8_t* pEnd, String& text)
{
    text.Clear();
    if (cursor == nullptr || pEnd == nullptr || pEnd < cursor || pEnd - cursor < 4) {
        return kStreamBufferTruncated;
    }
    const uint32_t word = LoadLittle32(cursor);
    const uint32_t length = word & kStreamTextLengthMask;
    const uint32_t encoding = word >> kStreamTextEncodingShift;
    const uint8_t* pPayload = cursor + 4;
    // Comparing lengths avoids forming a pointer beyond the buffer from an unchecked length.
    if (static_cast<uint64_t>(pEnd - pPayload) < length) {
        return kStreamBufferTruncated;
    }
    if (length != 0) {
        if (encoding == kStreamTextUtf8) {
            // No terminator is required here, unlike in ReadText: the text ends at the first NUL
            // or at the end of the payload.
            const void* pNul = std::memchr(pPayload, 0, length);
            const uint8_t* pStop = pNul != nullptr ? static_cast<const uint8_t*>(pNul) : pPayload + length;
            AssignUtf8(text, reinterpret_cast<const char*>(pPayload), reinterpret_cast<const char*>(pStop));
        } else if (encoding == kStreamTextUtf16) {
            AppendUtf16Units(text, pPayload, length / 2);
        }
    }
    cursor = pPayload + length;
    return length;
}

bool ReadGuid(const uint8_t*& cursor, const uint8_t* pEnd, QvUuid& value)
{
    if (cursor == nullptr || pEnd == nullptr || pEnd < cursor || pEnd - cursor < 16) {
        return false;
    }
    // A raw copy, so the integer fields take the host's byte order, whereas LoadLittle32 is
    // independent of it.
    std::memcpy(&value, cursor, 16);
    cursor += 16;
    return true;
}

bool ReadUInt32(const uint8_t*& cursor, const uint8_t* pEnd, uint32_t& value)
{
    if (cursor == nullptr || pEnd == nullptr || pEnd < cursor || pEnd - cursor < 4) {
        return false;
    }
    value = LoadLittle32(cursor);
    cursor += 4;
    return true;
}

bool ReadUInt8(const uint8_t*& cursor, const uint8_t* pEnd, uint8_t& value)
{
    if (cursor == nullptr || pEnd == nullptr || pEnd <= cursor) {
        return false;
    }
    value = *cursor++;
    return true;
}

bool Advance(const uint8_t*& cursor, const uint8_t* pEnd, size_t n)
{
    const uint8_t* pNext = Advanced(cursor, pEnd, n);
    if (pNext == nullptr) {
        return false;
    }
    cursor = pNext;
    return true;
}

// Checks n against the remaining bytes before adding. An n equal to the rest is allowed and gives
// pEnd; null means that the step does not fit.
const uint8_t* Advanced(const uint8_t* cursor, const uint8_t* pEnd, size_t n)
{
    if (cursor == nullptr || pEnd == nullptr || pEnd < cursor || static_cast<size_t>(pEnd - cursor) < n) {
        return nullptr;
    }
    return cursor + n;
}

}  // namespace QvOrvane
