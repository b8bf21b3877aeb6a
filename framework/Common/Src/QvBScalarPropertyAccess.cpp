/*
 * Gives access by numeric id to members of an object through a table of typed pointers. The fill
 * methods or AddPropertyReference build the table first; the getters and setters then search it on
 * each call. Reads convert the member into a variant, while writes first convert the new value to
 * the member's type, store it in place and hand the old value to ScalarPropValueChanged. The table
 * owns none of the members, so the object behind them must outlive it.
 */
#include "QvBScalarPropertyAccess.h"

#include <cstring>

#include "QvSystemError.h"
#include "QvUuid.h"

namespace QvOrvane {

namespace {

using String = QvUtilityLib::CQvStringEx<64>;

const char kSetFunction[] = "QvOrvane::CBScalarPropertyAccess::SetScalarValue";

// The fill operations skip what the record constructor would refuse.
bool IsAcceptedType(VARTYPE vt)
{
    // A type with bits outside VT_TYPEMASK, as reference and array types have, differs from its
    // masked value and is refused.
    return vt == (vt & VT_TYPEMASK) && vt != VT_RECORD;
}

// Width of the member for the scalar types; 0 for the others.
size_t ScalarWidth(VARTYPE vt)
{
    // SetScalarValue copies exactly this many bytes into the member, so each width must equal the
    // size of the C++ member behind the type. VT_QVBOOL, for example, stands for a one-byte
    // member.
    switch (vt) {
    case VT_I2:
    case VT_UI2: return 2;
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_R4: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8: return 8;
    case VT_I1:
    case VT_UI1:
    case VT_QVBOOL: return 1;
    default: return 0;
    }
}

// A null pValue leaves the variant cleared and without VT_BYREF, which is how GetSecondScalarValue
// recognizes an absent second value.
void MakeReference(CQvVariant& variant, VARTYPE vt, void* pValue)
{
    variant.Clear();
    if (pValue != nullptr) {
        variant.vt = static_cast<VARTYPE>(VT_BYREF | vt);
        variant.byref = pValue;
    }
}

}  // namespace

// Keeps pointers to the members, not their values, so later changes to a member show up in the
// next read. The id is stored unsigned (-1 becomes 4294967295), and Find applies the same cast
// before comparing. Reads and writes dereference pValue without a test, so it has to point to a
// member of type vt.
SPropertyReference::SPropertyReference(VARTYPE vt, int32_t id, const char* pName, void* pValue, void* pSecondValue)
    : m_nDispId(static_cast<uint32_t>(id)), m_Name(pName != nullptr ? pName : "")
{
    if (vt != (vt & VT_TYPEMASK)) {
        QV_SYSTEM_ERROR("vt == (vt & VT_TYPEMASK)", nullptr, "Can't handle reference or array properties", -1);
    }
    if (vt == VT_RECORD) {
        QV_SYSTEM_ERROR("vt != VT_RECORD", nullptr, "Can't handle record properties", -1);
    }
    // The value always refers to its member; only the second one may be absent.
    m_Value.vt = static_cast<VARTYPE>(VT_BYREF | vt);
    m_Value.byref = pValue;
    MakeReference(m_SecondValue, vt, pSecondValue);
}

// Searches in insertion order, so with duplicate ids the first entry wins and later ones are
// unreachable by id.
SPropertyReference* CBScalarPropertyAccess::Find(int32_t id)
{
    for (SPropertyReference& reference : m_References) {
        if (reference.m_nDispId == static_cast<uint32_t>(id)) {
            return &reference;
        }
    }
    return nullptr;
}

// The comparison is case-sensitive and the first match wins. A null pId is allowed and turns the
// call into a plain test for existence; otherwise *pId is -1 whenever the call fails.
bool CBScalarPropertyAccess::GetPropertyId(const char* pName, int32_t* pId)
{
    if (pId != nullptr) {
        *pId = -1;
    }
    if (pName == nullptr) {
        return false;
    }
    for (const SPropertyReference& reference : m_References) {
        if (std::strcmp(reference.m_Name.c_str(), pName) == 0) {
            if (pId != nullptr) {
                *pId = static_cast<int32_t>(reference.m_nDispId);
            }
            return true;
        }
    }
    return false;
}

bool CBScalarPropertyAccess::GetPropertyName(int32_t id, std::string& name)
{
    const SPropertyReference* pReference = Find(id);
    if (pReference == nullptr) {
        name.clear();
        return false;
    }
    name.assign(pReference->m_Name.c_str(), pReference->m_Name.ByteLength());
    return true;
}

// Strips VT_BYREF to get the member's own type, then takes one of three routes: GUIDs become text,
// VT_EMPTY yields a cleared variant, and the rest are converted to their own type, which replaces
// the reference by a value.
bool CBScalarPropertyAccess::ReadValue(const CQvVariant& reference, CQvVariant& value)
{
    const VARTYPE vt = static_cast<VARTYPE>(reference.vt & ~VT_BYREF);
    if (vt == VT_CLSID) {
        // The variant carries no GUID: the property reads as its text form.
        value = UuidToString(*static_cast<const QvUuid*>(reference.byref));
        return true;
    }
    if (vt == VT_EMPTY) {
        return value.Clear() == 0;
    }
    // Types the conversion does not carry are turned away before ChangeType is tried.
    if (!CanCoerceVariant(reference.vt, vt)) {
        return false;
    }
    return value.ChangeType(vt, &reference) == QvUtilityLib::QvResult_S_Ok;
}

bool CBScalarPropertyAccess::GetScalarValue(int32_t id, CQvVariant& value)
{
    const SPropertyReference* pReference = Find(id);
    return pReference != nullptr && ReadValue(pReference->m_Value, value);
}

bool CBScalarPropertyAccess::GetSecondScalarValue(int32_t id, CQvVariant& value)
{
    const SPropertyReference* pReference = Find(id);
    return pReference != nullptr && (pReference->m_SecondValue.vt & VT_BYREF) != 0 &&
           ReadValue(pReference->m_SecondValue, value);
}

// Returns false for an unknown id or a failed conversion, and otherwise whatever
// ScalarPropValueChanged returns. The member is already overwritten by then, so a false from that
// call does not restore the old value. GUID properties can be read as text but not set.
bool CBScalarPropertyAccess::SetScalarValue(int32_t id, const CQvVariant& value)
{
    SPropertyReference* pReference = Find(id);
    if (pReference == nullptr) {
        return false;
    }
    const VARTYPE vtProperty = pReference->Type();
    // Converting into a local variant first means that a failed conversion leaves the member
    // untouched.
    CQvVariant newValue;
    // A GUID, an array or a type the conversion does not carry cannot be
    // cast; each is refused like any failed conversion.
    const bool converted = vtProperty != VT_CLSID && CanCoerceVariant(value.vt, vtProperty) &&
                           newValue.ChangeType(vtProperty, &value) == QvUtilityLib::QvResult_S_Ok;
    if (!converted) {
        String message("Unable to cast new value for property \"");
        message.Append(pReference->m_Name.c_str()).Append("\" to the property's type.");
        QV_REPORT_ERROR("QvUtilityLib::QvResult_S_Ok == NewValue.ChangeType(vtProperty, &vtValue)", kSetFunction, this,
                        message.c_str(), 1);
        return false;
    }

    void* pMember = pReference->m_Value.byref;
    CQvVariant oldValue;
    if (const size_t width = ScalarWidth(vtProperty); width != 0) {
        // The old bytes are saved before the member is overwritten. Both copies go through the
        // storage of ullVal, so a VT_I2 property moves 2 bytes and leaves the memory next to the
        // member alone.
        oldValue.vt = vtProperty;
        std::memcpy(&oldValue.ullVal, pMember, width);
        std::memcpy(pMember, &newValue.ullVal, width);
    } else if (vtProperty == VT_QVUTF8) {
        // A VT_QVUTF8 member must be a CQvStringEx<64>, because the pointer is cast to that type
        // unchecked. A null text is stored as an empty string.
        String* pText = static_cast<String*>(pMember);
        oldValue = *pText;
        pText->Assign(newValue.pszVal != nullptr ? newValue.pszVal : "");
    } else if (vtProperty != VT_EMPTY) {
        // VT_EMPTY does not reach this error: nothing is stored for it, yet the change is still
        // announced below.
        QV_SYSTEM_ERROR("stop on error", this, "Given property type not supported on Interface IQVScalarPropertyAccess",
                        -1);
    }
    return ScalarPropValueChanged(id, oldValue);
}

// Copies the second value over the first by way of SetScalarValue, so conversion and change
// notification apply as for any other write. It fails if the id is unknown or has no second value.
bool CBScalarPropertyAccess::ApplySecondScalarValue(int32_t id)
{
    CQvVariant second;
    return GetSecondScalarValue(id, second) && SetScalarValue(id, second);
}

// Accepts the change by returning true, which SetScalarValue passes on as its own result.
bool CBScalarPropertyAccess::ScalarPropValueChanged(int32_t /*id*/, const CQvVariant& /*oldValue*/)
{
    return true;
}

// Walks the map up to the entry whose name is null, so that terminator is required. Offsets are in
// bytes from pvCoClass, which must be the address they were computed against. Entries are
// appended; filling twice would leave duplicates behind the first ones.
void CBScalarPropertyAccess::FillPropertyReferencesFromPropertyMap(void* pvCoClass,
                                                                   const SPropertyMapEntry* pProperties)
{
    if (pvCoClass == nullptr || pProperties == nullptr) {
        QV_SYSTEM_ERROR("(0 != pvCoClass) && (0 != pProperties)", this,
                        "Invalid argument(s) to call of method "
                        "CBScalarPropertyAccess::FillPropertyReferencesFromPropertyMap!",
                        -1);
    }
    char* pBase = static_cast<char*>(pvCoClass);
    for (const SPropertyMapEntry* p = pProperties; p->m_pszName != nullptr; ++p) {
        if (IsAcceptedType(p->m_vt)) {
            m_References.emplace_back(p->m_vt, p->m_nDispId, p->m_pszName, pBase + p->m_nOffset, nullptr);
        }
    }
}

void CBScalarPropertyAccess::FillPropertyReferencesFromChannelPropertyMap(void* pvCoClass,
                                                                          const SChannelPropertyMapEntry* pProperties)
{
    if (pvCoClass == nullptr || pProperties == nullptr) {
        QV_SYSTEM_ERROR("(0 != pvCoClass) && (0 != pProperties)", this,
                        "Invalid argument(s) to call of method "
                        "CBScalarPropertyAccess::FillPropertyReferencesFromChannelPropertyMap!",
                        -1);
    }
    char* pBase = static_cast<char*>(pvCoClass);
    for (const SChannelPropertyMapEntry* p = pProperties; p->m_pszName != nullptr; ++p) {
        if (IsAcceptedType(p->m_vt)) {
            // Offset 0 means that there is no second value, so a member at the very start of the
            // object cannot serve as one.
            void* pSecond = p->m_nSecondOffset != 0 ? pBase + p->m_nSecondOffset : nullptr;
            m_References.emplace_back(p->m_vt, p->m_nDispId, p->m_pszName, pBase + p->m_nOffset, pSecond);
        }
    }
}

// Unlike the fill methods this does not skip unsupported types; they reach the SPropertyReference
// constructor, which reports them.
void CBScalarPropertyAccess::AddPropertyReference(VARTYPE vt, int32_t id, const char* pName, void* pValue,
                                                  void* pSecondValue)
{
    m_References.emplace_back(vt, id, pName, pValue, pSecondValue);
}

}  // namespace QvOrvane
