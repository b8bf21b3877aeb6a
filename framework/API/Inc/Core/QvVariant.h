#pragma once
// CQvVariant: the framework's typed value, with the 16-byte layout and the
// type codes of the OLE Automation VARIANT plus the framework's boolean (100)
// and UTF-8 text (101). It holds the scalar types, BSTR and UTF-8 texts,
// one-dimensional safe arrays (VT_ARRAY | element type) and references
// (VT_BYREF | type) to values owned by somebody else.
//
// A plain value without a lock: the owner serialises access, and what a
// reference points at must outlive the variant.
//
// Ownership: a variant owns its UTF-8 text (std::malloc), its BSTR and its
// array and releases them in Clear (also the destructor); copies are deep.
// Clear fails with -52 on a locked array and then leaves the variant as it
// was. Copy and Clear of a null variant, and copy failures of the strict
// array constructor, are fatal reports.
//
// Comparison: Compare answers 0 less, 1 equal, 2 greater, 3 not comparable;
// operator== also needs equal types, the ordering operators compare across
// types. Type conversion: ChangeType (see QvVariantChangeType.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "QvBstr.h"
#include "QvSafeArray.h"
#include "QvStringEx.h"
#include "QvVarType.h"

namespace QvOrvane {

class IQVByteStream;

// The VARIANT layout: type, three unused words, an 8-byte value.
struct SQvVariantData {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t llVal;
        uint64_t ullVal;
        float fltVal;
        double dblVal;
        int32_t scode;    // VT_ERROR
        int16_t boolVal;  // VT_BOOL
        uint8_t qvBool;   // type 100
        char* pszVal;     // type 101
        BSTR bstrVal;
        SAFEARRAY* parray;
        void* byref;
    };
};

class CQvVariant : public SQvVariantData {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    CQvVariant() noexcept;
    CQvVariant(const CQvVariant& other);
    CQvVariant(bool value) noexcept;
    CQvVariant(char value) noexcept;
    CQvVariant(signed char value) noexcept;
    CQvVariant(unsigned char value) noexcept;
    CQvVariant(int16_t value) noexcept;
    CQvVariant(uint16_t value) noexcept;
    CQvVariant(int32_t value) noexcept;
    CQvVariant(uint32_t value) noexcept;
    CQvVariant(long value) noexcept;
    CQvVariant(unsigned long value) noexcept;
    CQvVariant(long long value) noexcept;
    CQvVariant(unsigned long long value) noexcept;
    CQvVariant(float value) noexcept;
    CQvVariant(double value) noexcept;
    // Texts become type 101 with an own copy; an empty or null text has a
    // null value. UTF-16 text is converted to UTF-8.
    CQvVariant(const char* pText);
    CQvVariant(const char16_t* pText);
    CQvVariant(const std::u16string& text);
    CQvVariant(const std::string& text);
    CQvVariant(const String& text);
    // An array of UTF-8 texts (0x2065); VT_EMPTY for an empty vector or when
    // the array cannot be made.
    CQvVariant(const std::vector<std::string>& texts);
    // A deep copy of the array: VT_EMPTY for null, VT_ERROR with the copy's
    // result when copying fails.
    explicit CQvVariant(const SAFEARRAY* psa);
    // Strict form: VT_ERROR -4 for an empty wrapper; a failing copy stores
    // VT_ERROR and is a fatal report.
    explicit CQvVariant(const CQvSafeArray& array);
    ~CQvVariant();

    CQvVariant& operator=(const CQvVariant& other);
    // Scalars: only the value changes when the type matches; else Clear
    // first. A Clear that fails (locked array) leaves the variant unchanged.
    CQvVariant& operator=(bool value);
    CQvVariant& operator=(char value);
    CQvVariant& operator=(signed char value);
    CQvVariant& operator=(unsigned char value);
    CQvVariant& operator=(int16_t value);
    CQvVariant& operator=(uint16_t value);
    CQvVariant& operator=(int32_t value);
    CQvVariant& operator=(uint32_t value);
    CQvVariant& operator=(long value);
    CQvVariant& operator=(unsigned long value);
    CQvVariant& operator=(long long value);
    CQvVariant& operator=(unsigned long long value);
    CQvVariant& operator=(float value);
    CQvVariant& operator=(double value);
    // References (VT_BYREF | type): the pointer is stored, nothing copied.
    CQvVariant& operator=(int8_t* pValue);
    CQvVariant& operator=(uint8_t* pValue);
    CQvVariant& operator=(int16_t* pValue);
    CQvVariant& operator=(uint16_t* pValue);
    CQvVariant& operator=(int32_t* pValue);
    CQvVariant& operator=(uint32_t* pValue);
    CQvVariant& operator=(int64_t* pValue);
    CQvVariant& operator=(uint64_t* pValue);
    CQvVariant& operator=(float* pValue);
    CQvVariant& operator=(double* pValue);
    // Texts: Clear, then type 101 with a new copy.
    CQvVariant& operator=(const char* pText);
    CQvVariant& operator=(const std::string& text);
    CQvVariant& operator=(const String& text);
    CQvVariant& operator=(const char16_t* pText);
    CQvVariant& operator=(const std::u16string& text);
    CQvVariant& operator=(const std::vector<std::string>& texts);

    // Releases what the variant owns and makes it VT_EMPTY; 0, or the
    // array's destroy result with the variant unchanged.
    int32_t Clear();
    static int32_t Clear(CQvVariant* pVariant);
    // Clear; when it fails the variant becomes VT_ERROR holding the code.
    int32_t ClearToError();
    // Deep copy of pSrc into pDst (cleared first); a failed array copy
    // leaves pDst VT_ERROR holding the code. Result 0.
    static int32_t Copy(CQvVariant* pDst, const CQvVariant* pSrc);
    // Moves pSrc in (pSrc becomes VT_EMPTY); -4 for null, or Clear's failure.
    int32_t Attach(CQvVariant* pSrc);
    // Moves this variant into pTarget; -3 for null, or Clear's failure.
    int32_t Detach(CQvVariant* pTarget);
    // A new heap copy of a UTF-8 text: 0; -5 for the empty text; -3 for a
    // null out; -51 for another type.
    int32_t GetUtf8Copy(char** ppOut) const;

    // Converts pSrc (this variant when null) to vt and stores it here.
    int32_t ChangeType(VARTYPE vt, const CQvVariant* pSrc = nullptr);

    // The stream form (QvValueStream.h, QvVariantStream.cpp): the 2-byte
    // type, then the value. BSTR, VT_BOOL and their arrays are not written.
    // Reading never trusts the data: a bad stream gives false and a cleared
    // variant (a text that fails its conversion stays as the text).
    bool WriteToStream(IQVByteStream* pStream) const;
    bool ReadFromStream(IQVByteStream* pStream);
    // Bytes that WriteToStream writes at most, measured as the Automation
    // form (texts as BSTRs); -4 for a null pointer, or the conversion's failure
    // (also for a text that is no UTF-8 text).
    int32_t GetStreamSize(size_t* pSize) const;
    // The same, 2 when it cannot be measured or does not fit 32 bits.
    uint32_t GetStreamSize() const;

    int32_t Compare(const CQvVariant& other) const;
    bool operator==(const CQvVariant& other) const;
    bool operator!=(const CQvVariant& other) const { return !(*this == other); }
    bool operator<(const CQvVariant& other) const;
    bool operator>(const CQvVariant& other) const;

private:
    // GetStreamSize without the guard against texts that are no text.
    int32_t MeasureStreamSize(size_t* pSize) const;
    // Detach without the null check.
    void MoveInto(CQvVariant* pTarget) noexcept;
    // Clear unless the type already is vt; false when Clear failed.
    bool PrepareScalar(VARTYPE vt);
    void SetText(const char* pText, size_t length);
    template <typename T>
    CQvVariant& AssignScalar(VARTYPE vt, T value);
    CQvVariant& AssignReference(VARTYPE vt, void* pValue);
};

static_assert(sizeof(CQvVariant) == 16, "CQvVariant keeps the VARIANT layout");

// Comparison results of Compare.
inline constexpr int32_t QvVariant_Less = 0;
inline constexpr int32_t QvVariant_Equal = 1;
inline constexpr int32_t QvVariant_Greater = 2;
inline constexpr int32_t QvVariant_NotComparable = 3;

// The conversion behind ChangeType: pSrc into pDst as vt. Also called by the
// stream writer.
int32_t CoerceVariant(CQvVariant* pDst, const CQvVariant* pSrc, VARTYPE vt);
// False when CoerceVariant of a source of type from into vt would end in its
// fatal report (arrays, types it does not carry); true otherwise, even when
// the conversion itself may still fail with a result code.
bool CanCoerceVariant(VARTYPE from, VARTYPE vt);

}  // namespace QvOrvane

namespace QvUtilityLib {
inline constexpr int32_t QvResult_S_Ok = 0;
}  // namespace QvUtilityLib
