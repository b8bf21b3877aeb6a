/*
 * Draws 16 random bytes for a GUID and stamps the version and variant bits over them. The
 * generator has no lock of its own, so CreateRandomUuid makes both draws under its mutex.
 */
#include "QvRandomUuid.h"

#include <cstring>
#include <mutex>
#include <random>

namespace QvOrvane {

namespace {

std::mt19937_64& Generator()
{
    static std::mt19937_64 generator = [] {
        std::random_device device;
        const uint64_t high = device();
        const uint64_t low = device();
        return std::mt19937_64((high << 32) | (low & 0xFFFFFFFFu));
    }();
    return generator;
}

void PutLittleEndian(uint8_t* pOut, uint64_t value)
{
    for (int i = 0; i < 8; ++i) {
        pOut[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

void CreateRandomUuid(QvUuid* pUuid)
{
    static std::mutex lock;
    uint8_t bytes[16];
    {
        std::lock_guard<std::mutex> guard(lock);
        PutLittleEndian(bytes, Generator()());
        PutLittleEndian(bytes + 8, Generator()());
    }
    // Version 4 in the word of bytes 6 and 7, variant bits 10 in byte 8.
    uint16_t word = static_cast<uint16_t>(bytes[6] | (bytes[7] << 8));
    // Bytes lie in little-endian order, so the version ends up in the high half of byte 7: a word
    // of 0xABCD becomes 0x4BCD, stored as CD 4B.
    word = static_cast<uint16_t>((word & 0x0FFF) | 0x4000);
    bytes[6] = static_cast<uint8_t>(word);
    bytes[7] = static_cast<uint8_t>(word >> 8);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::memcpy(pUuid, bytes, sizeof bytes);
}

}  // namespace QvOrvane
