#include "ScpiChannelHiSlip/QvBinaryStream.h"

#include <algorithm>

namespace QvOrvane {

namespace {

constexpr uint32_t kReadPiece = 4096;

}  // namespace

bool CBinaryWriter::WriteRaw(const void* p, size_t size)
{
    m_pStream->write(static_cast<const char*>(p), static_cast<std::streamsize>(size));
    return !m_pStream->fail();
}

bool CBinaryWriter::Write(const std::string& text)
{
    return Write(static_cast<uint32_t>(text.size())) && WriteRaw(text.data(), text.size());
}

bool CBinaryWriter::Write(const uint8_t* pBytes, uint32_t count)
{
    return Write(count) && (count == 0 || WriteRaw(pBytes, count));
}

bool CBinaryWriter::Write(bool value)
{
    return Write(static_cast<uint8_t>(value ? '1' : '0'));
}

bool CBinaryReader::ReadRaw(void* p, size_t size)
{
    m_pStream->read(static_cast<char*>(p), static_cast<std::streamsize>(size));
    return !m_pStream->fail() && static_cast<size_t>(m_pStream->gcount()) == size;
}

bool CBinaryReader::ReadPieces(uint32_t count, std::string& out)
{
    out.clear();
    while (out.size() < count) {
        const size_t piece = std::min<size_t>(kReadPiece, count - out.size());
        const size_t at = out.size();
        out.resize(at + piece);
        if (!ReadRaw(out.data() + at, piece)) {
            out.resize(at);
            return false;
        }
    }
    return true;
}

bool CBinaryReader::Read(std::string& text)
{
    uint32_t length = 0;
    if (!Read(length)) {
        length = 0;
    }
    return ReadPieces(length, text) && !m_pStream->fail();
}

bool CBinaryReader::Read(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    uint32_t count = 0;
    if (!Read(count)) {
        return false;
    }
    std::string data;
    const bool bResult = ReadPieces(count, data);
    bytes.assign(data.begin(), data.end());
    return bResult;
}

bool CBinaryReader::Read(bool& value)
{
    uint8_t byte = 0;
    const bool bResult = Read(byte);
    value = byte == '1';
    return bResult;
}

}  // namespace QvOrvane
