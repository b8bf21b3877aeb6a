#pragma once
// Hash and equality of the keys of CQvMap and CQvMultiMap. A key type K is
// usable once CQvKeyTraits<K> is specialised with
//   static uint64_t Hash(const K&);
//   static bool Equal(const K&, const K&);

#include "QvStringEx.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace QvUtilityLib {
template <class K>
struct CQvKeyTraits;  // no general definition: every key type names its own

// Hash of a byte text: each byte taken as a signed 8-bit value, sign-extended,
// h = h * 65599 + byte; then h XOR (h >> 16).
inline uint64_t QvHashTextBytes(const char* bytes, std::size_t length)
{
    uint64_t h = 0;
    for (std::size_t i = 0; i < length; ++i)
        h = h * 65599u + static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(bytes[i])));
    return h ^ (h >> 16);
}

// UTF-8 string keys: hashed over their bytes, equal when the bytes are equal
// (case-sensitive).
template <std::size_t N>
struct CQvKeyTraits<CQvStringEx<N>> {
    static uint64_t Hash(const CQvStringEx<N>& key) { return QvHashTextBytes(key.c_str(), key.ByteLength()); }
    static bool Equal(const CQvStringEx<N>& a, const CQvStringEx<N>& b)
    {
        return a.ByteLength() == b.ByteLength() && std::memcmp(a.c_str(), b.c_str(), a.ByteLength()) == 0;
    }
};

// Traits for 16-byte identifiers (GUID layout): the hash is the XOR of the two
// 64-bit halves, and keys are equal when both halves are equal.
// Use as: template <> struct CQvKeyTraits<MyGuid> : CQvGuidKeyTraits<MyGuid> {};
template <class G>
struct CQvGuidKeyTraits {
    static_assert(sizeof(G) == 16 && std::is_trivially_copyable_v<G>, "a GUID key is 16 plain bytes");

    static uint64_t Hash(const G& key)
    {
        uint64_t half[2];
        std::memcpy(half, &key, sizeof half);
        return half[0] ^ half[1];
    }

    static bool Equal(const G& a, const G& b)
    {
        uint64_t x[2];
        uint64_t y[2];
        std::memcpy(x, &a, sizeof x);
        std::memcpy(y, &b, sizeof y);
        return x[0] == y[0] && x[1] == y[1];
    }
};
}  // namespace QvUtilityLib
