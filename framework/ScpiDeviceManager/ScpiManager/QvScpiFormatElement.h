#pragma once
// One typed value of the FORMat output on its way from a variant or an array
// element to text or binary bytes, and the conversions between the element
// types. Float-to-integer conversions never run outside the target type's
// range: they report it through the range flag instead. Text is made in the
// "C" locale whatever the process locale. Threading: plain values, no state.

#include <cstdint>
#include <string>

#include "QvVarType.h"

namespace QvOrvane {

class CQvVariant;

struct SFormatElement {
    VARTYPE m_uType = VT_EMPTY;  // VT_I1 .. VT_UI8, VT_R4, VT_R8, VT_QVBOOL, VT_QVUTF8
    int64_t m_iSigned = 0;       // signed integer types
    uint64_t m_uUnsigned = 0;    // unsigned integer types
    double m_dFloat = 0;         // VT_R4 and VT_R8
    bool m_bBool = false;
    std::string m_sText;
};

bool IsSignedType(VARTYPE vt);
bool IsUnsignedType(VARTYPE vt);
bool IsFloatType(VARTYPE vt);
// Bytes of an element of type vt in an array; 0 for types the output refuses.
uint32_t FormatElementSize(VARTYPE vt);

// The scalar value of a variant; false for a type the output refuses.
bool ElementFromVariant(const CQvVariant& value, SFormatElement* pElement);
// The element of type vt at pData.
void ElementFromMemory(VARTYPE vt, const void* pData, SFormatElement* pElement);

// Converts to vt (any element type). A float outside the range of an integer
// target (not-a-number and infinities too) sets *pRange and leaves 0.
void ConvertElement(const SFormatElement& source, VARTYPE vt, SFormatElement* pTarget, bool* pRange);

// The target value's bytes, least significant first unless swap.
void ElementBytes(const SFormatElement& element, bool swap, uint8_t* pOut);

// "%E" (precision 0) or "%.<precision>E" in the "C" locale.
std::string FloatText(double value, uint64_t precision);

// Texts read as numbers in the "C" locale; false when the whole text is not one.
bool ParseSignedText(const std::string& text, int64_t* pValue);
bool ParseUnsignedText(const std::string& text, uint64_t* pValue);
bool ParseFloatText(const std::string& text, double* pValue);

// Digits of value in base 2, 8 or 16 (upper case) without leading zeros.
std::string RadixDigits(uint64_t value, unsigned base);

}  // namespace QvOrvane
