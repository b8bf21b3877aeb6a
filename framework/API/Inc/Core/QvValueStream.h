#pragma once
// The compact stream form of texts: a 32-bit little-endian header (bits 0-29
// the payload length in bytes, bits 30-31 the encoding) and the payload. The
// writer produces encoding 1 (UTF-8 and one NUL byte); the readers also take
// encoding 0 (UTF-16LE and one NUL unit). An empty text is the header alone.
// A payload never exceeds kMaxStreamTextPayload bytes.
//
//   WriteText(&stream, "AB");      // 03 00 00 40 41 42 00
//   ReadText(&stream, text);       // "AB"; false and empty on any bad data
//
// The stream variants of CQvVariant (WriteToStream, ReadFromStream,
// GetStreamSize) build on these; see QvVariantStream.cpp.
//
// The cursor readers take the end of their buffer and never read past it:
// a read that does not fit changes nothing and reports so.
//
// Threading: no state of their own; the caller serialises access to a stream
// or buffer.

#include <cstddef>
#include <cstdint>
#include <string>

#include "QvStringEx.h"
#include "QvUuid.h"

namespace QvOrvane {

// The byte stream the serialisation reads and writes. Results 0 on success.
class IQVByteStream {
public:
    // slot 0: *pBytesRead is what was read.
    virtual int32_t Read(void* pBuffer, uint32_t length, uint32_t* pBytesRead) = 0;
    // slot 1: pBytesWritten may be null.
    virtual int32_t Write(const void* pBuffer, uint32_t length, uint32_t* pBytesWritten) = 0;
    // slot 2: origin 1 counts from the current position; pNewPosition may be null.
    virtual int32_t Seek(int64_t offset, uint32_t origin, uint64_t* pNewPosition) = 0;
    // slot 9: the bytes still to be read.
    virtual uint64_t Remaining() = 0;

protected:
    ~IQVByteStream() = default;
};

inline constexpr uint32_t kStreamSeekCurrent = 1;
inline constexpr uint32_t kMaxStreamTextPayload = 0x100000;
inline constexpr uint32_t kStreamTextLengthMask = 0x3FFFFFFF;
inline constexpr uint32_t kStreamTextEncodingShift = 30;
inline constexpr uint32_t kStreamTextUtf16 = 0;
inline constexpr uint32_t kStreamTextUtf8 = 1;

// A null text counts as empty. False for a null stream, a text above the
// limit or a failed write.
bool WriteText(IQVByteStream* pStream, const char* pText);
// Clears the text; false on a short or bad header, a payload above the limit
// or the stream's Remaining, an odd UTF-16 length, a missing final NUL, or a
// payload that is no text (bad UTF-16, UTF-8 that begins inside a character).
// Never throws on the stream's data.
bool ReadText(IQVByteStream* pStream, QvUtilityLib::CQvStringEx<64>& text);
bool ReadText(IQVByteStream* pStream, std::string& text);

// Result of ReadTextFromBuffer when header or payload run past the end.
inline constexpr int64_t kStreamBufferTruncated = -1;

// The text value at the cursor (up to its first NUL): the payload bytes
// consumed, the cursor behind the payload. Encodings 2 and 3 are skipped and
// give the empty text, and so does a payload that is no text. When the value
// does not fit before pEnd the text is empty, the cursor stays and the result
// is kStreamBufferTruncated.
int64_t ReadTextFromBuffer(const uint8_t*& cursor, const uint8_t* pEnd, QvUtilityLib::CQvStringEx<64>& text);

// Copy 16, 4 or 1 bytes and advance; false (nothing changed) when fewer remain.
bool ReadGuid(const uint8_t*& cursor, const uint8_t* pEnd, QvUuid& value);
bool ReadUInt32(const uint8_t*& cursor, const uint8_t* pEnd, uint32_t& value);
bool ReadUInt8(const uint8_t*& cursor, const uint8_t* pEnd, uint8_t& value);
// Moves the cursor n bytes on; false (cursor unchanged) when that passes pEnd.
bool Advance(const uint8_t*& cursor, const uint8_t* pEnd, size_t n);
// The cursor n bytes on, or null when that passes pEnd; the argument stays.
const uint8_t* Advanced(const uint8_t* cursor, const uint8_t* pEnd, size_t n);

}  // namespace QvOrvane
