#pragma once
// Property maps: the static tables in which components describe their scalar
// properties (name, id, where the value lives in the component object, its
// VARTYPE). A map ends with an entry whose name is null. Channel maps carry
// the offset of a second value per entry (0: none).
//
//   static const SPropertyMapEntry kMap[] = {
//       {"Answer", 4, PropertyOffset(&object, &object.m_nAnswer), PropertyValueSize(VT_I4), VT_I4},
//       {},
//   };
//
// CBScalarPropertyAccess (QvBScalarPropertyAccess.h) builds its records from them.

#include <cstddef>
#include <cstdint>

#include "QvVarType.h"

namespace QvOrvane {

inline constexpr VARTYPE VT_CLSID = 72;

struct SPropertyMapEntry {
    const char* m_pszName = nullptr;
    int32_t m_nDispId = 0;
    // Byte offset of the value in the component object.
    uint64_t m_nOffset = 0;
    uint64_t m_nSize = 0;
    VARTYPE m_vt = VT_EMPTY;
    // An enumeration table or a record descriptor; not read by the property access.
    const void* m_pTypeInfo = nullptr;
    const char* m_pszDescription = nullptr;
    uint32_t m_nFlags = 0;
};

struct SChannelPropertyMapEntry {
    const char* m_pszName = nullptr;
    int32_t m_nDispId = 0;
    uint64_t m_nOffset = 0;
    uint64_t m_nSize = 0;
    VARTYPE m_vt = VT_EMPTY;
    const void* m_pLowerBound = nullptr;
    const void* m_pUpperBound = nullptr;
    const void* (*m_pfnValueList)() = nullptr;
    const char* m_pszDescription = nullptr;
    uint32_t m_nFlags = 0;
    // Byte offset of the second value; 0 when the entry has none.
    uint64_t m_nSecondOffset = 0;
};

// The value size of a map entry: 1, 2, 4 or 8 bytes for the scalars, 8 for
// UTF-8 texts, 16 for GUIDs; other types 8 with the reference flag, else 0.
// The array flag is ignored.
constexpr uint64_t PropertyValueSize(VARTYPE vt)
{
    switch (static_cast<VARTYPE>(vt & ~VT_ARRAY)) {
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_R4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8:
    case VT_QVUTF8: return 8;
    case VT_CLSID: return 16;
    default: return (vt & VT_BYREF) != 0 ? 8 : 0;
    }
}

// The byte offset of a member inside an object.
inline uint64_t PropertyOffset(const void* pObject, const void* pMember)
{
    return static_cast<uint64_t>(static_cast<const char*>(pMember) - static_cast<const char*>(pObject));
}

// The three entries that begin every component's map.
inline constexpr int32_t kPropertyId_ObjectName = -1;
inline constexpr int32_t kPropertyId_ObjectGuid = -2;
inline constexpr int32_t kPropertyId_Comment = -3;
inline constexpr const char kPropertyName_ObjectName[] = "ObjectName";
inline constexpr const char kPropertyName_ObjectGuid[] = "ObjectGuid";
inline constexpr const char kPropertyName_Comment[] = "Comment";
inline constexpr const char kPropertyDescription_ObjectName[] = "name of the object";
inline constexpr const char kPropertyDescription_ObjectGuid[] = "global unique identifier of the object";
inline constexpr const char kPropertyDescription_Comment[] = "comment, discribing the object";

}  // namespace QvOrvane
