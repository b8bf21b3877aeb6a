#pragma once
// Null-safe comparisons of NUL-terminated texts: a null text equals the
// empty one. Bytes compare unsigned.
//
//   CompareTexts(nullptr, "")  == 0
//   CompareTexts(nullptr, "a") == -1
//   EqualTexts(nullptr, "")    == true

namespace QvOrvane {

// -1, 0 or 1.
inline int CompareTexts(const char* a, const char* b)
{
    if (a == b) {
        return 0;
    }
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
    for (;; ++pa, ++pb) {
        if (*pa != *pb) {
            return *pa < *pb ? -1 : 1;
        }
        if (*pa == 0) {
            return 0;
        }
    }
}

inline bool EqualTexts(const char* a, const char* b)
{
    return CompareTexts(a, b) == 0;
}

}  // namespace QvOrvane
