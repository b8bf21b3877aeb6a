#pragma once
// CBinaryWriter and CBinaryReader: the binary encoding of the HiSLIP session
// record. Numbers in the processor's byte order (both ends run on one host),
// no padding. A text is a u32 byte count and the bytes; a byte block a u32
// count and the bytes; a bool one byte, "1" for true and "0" for false (only
// "1" reads as true); a 16-byte identifier its bytes.
//
//   std::ostringstream out;
//   CBinaryWriter w(&out);
//   w.Write(std::string("PID")) && w.Write(uint32_t{812});
//   std::istringstream in(out.str());
//   CBinaryReader r(&in);
//   std::string name; uint32_t pid = 0;
//   r.Read(name) && r.Read(pid);
//
// Every operation answers whether the stream is free of errors afterwards.
// A count that exceeds what the stream still holds fails the read; the
// reader fills in pieces, so a huge count costs no huge allocation.
// Threading: a writer or reader belongs to one thread, like its stream.

#include <array>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace QvOrvane {

using SBinaryIdentifier = std::array<uint8_t, 16>;

class CBinaryWriter {
public:
    explicit CBinaryWriter(std::ostream* pStream) : m_pStream(pStream) {}
    virtual ~CBinaryWriter() = default;

    bool Write(const std::string& text);
    bool Write(const uint8_t* pBytes, uint32_t count);
    bool Write(bool value);
    bool Write(int8_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(uint8_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(int16_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(uint16_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(int32_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(uint32_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(int64_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(uint64_t value) { return WriteRaw(&value, sizeof value); }
    bool Write(const SBinaryIdentifier& id) { return WriteRaw(id.data(), id.size()); }
    // A string literal is a text, not a bool.
    bool Write(const char* pText) { return Write(std::string(pText)); }

private:
    bool WriteRaw(const void* p, size_t size);

    std::ostream* m_pStream;  // not owned
};

class CBinaryReader {
public:
    explicit CBinaryReader(std::istream* pStream) : m_pStream(pStream) {}
    virtual ~CBinaryReader() = default;

    // The length first (0 when it cannot be read), then the bytes.
    bool Read(std::string& text);
    // The count first (0 and false when it cannot be read), then the bytes.
    bool Read(std::vector<uint8_t>& bytes);
    bool Read(bool& value);
    bool Read(int8_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(uint8_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(int16_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(uint16_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(int32_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(uint32_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(int64_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(uint64_t& value) { return ReadRaw(&value, sizeof value); }
    bool Read(SBinaryIdentifier& id) { return ReadRaw(id.data(), id.size()); }

private:
    bool ReadRaw(void* p, size_t size);
    // count bytes appended in pieces; false when the stream ends first.
    bool ReadPieces(uint32_t count, std::string& out);

    std::istream* m_pStream;  // not owned
};

}  // namespace QvOrvane
