#pragma once
// CBScalarPropertyAccess: the shared IQVScalarPropertyAccess of the
// components. The component hands it its property map and its own address;
// each accepted entry becomes one SPropertyReference whose variant refers to
// the member variable, so reads and writes go straight to the component.
//
//   class CMyComponent : ..., public CBScalarPropertyAccess {
//       CMyComponent() { FillPropertyReferencesFromPropertyMap(this, GetMap()); }
//       bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override;
//   };
//   pAccess->SetScalarValue(4, CQvVariant("text"));   // converted to the property's type
//
// Value types: the scalars VT_I1 to VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8,
// the framework's boolean (100, a uint8_t member) and UTF-8 text (101, a
// CQvStringEx<64> member). An entry with a flag bit above 0xFFF or of
// VT_RECORD is skipped by the fill operations. A GUID property (VT_CLSID, a
// QvUuid member) reads as its text "{XXXXXXXX-...}" and refuses writes.
// Writing any other type (VT_BOOL, VT_BSTR) is a fatal report.
//
// Threading: none of its own. The records are filled during construction;
// reads and writes run on the caller's thread against the component's
// members, so the component serialises them with whatever guards those
// members. The change hook runs on the writing thread after the store.

#include <cstdint>
#include <string>
#include <vector>

#include "QvComponentServiceInterfaces.h"
#include "QvObjectData.h"
#include "QvPropertyMap.h"
#include "QvStringEx.h"
#include "QvVariant.h"

namespace QvOrvane {

struct SPropertyReference {
    // Fatal for a type with flag bits or VT_RECORD. pSecondValue may be null.
    SPropertyReference(VARTYPE vt, int32_t id, const char* pName, void* pValue, void* pSecondValue);

    uint32_t m_nDispId;
    QvUtilityLib::CQvStringEx<64> m_Name;
    // VT_BYREF | the property's type, pointing at the member.
    CQvVariant m_Value;
    // The same for the second member; VT_EMPTY when there is none.
    CQvVariant m_SecondValue;

    VARTYPE Type() const { return static_cast<VARTYPE>(m_Value.vt & ~VT_BYREF); }
};

class CBScalarPropertyAccess : public IQVScalarPropertyAccess, public CObjectDataReference {
public:
    CBScalarPropertyAccess() = default;
    ~CBScalarPropertyAccess() override = default;

    bool GetPropertyId(const char* pName, int32_t* pId) override;
    bool GetPropertyName(int32_t id, std::string& name) override;
    bool GetScalarValue(int32_t id, CQvVariant& value) override;
    bool GetSecondScalarValue(int32_t id, CQvVariant& value) override;
    // Unknown id: false. A value that does not convert to the property's type
    // is reported (non-fatal), answers false and leaves the member unchanged.
    bool SetScalarValue(int32_t id, const CQvVariant& value) override;
    bool ApplySecondScalarValue(int32_t id) override;

    // Append one record per accepted entry, the value at pvCoClass plus the
    // entry's offset; a null object or map is fatal.
    void FillPropertyReferencesFromPropertyMap(void* pvCoClass, const SPropertyMapEntry* pProperties);
    void FillPropertyReferencesFromChannelPropertyMap(void* pvCoClass, const SChannelPropertyMapEntry* pProperties);
    // Appends one property outside any map (fatal for a type the records refuse).
    void AddPropertyReference(VARTYPE vt, int32_t id, const char* pName, void* pValue, void* pSecondValue = nullptr);

    const std::vector<SPropertyReference>& GetPropertyReferences() const { return m_References; }

protected:
    // Called after a value was stored, with the value it replaced (typed as
    // the property); its answer is SetScalarValue's. The default answers true.
    virtual bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue);

private:
    SPropertyReference* Find(int32_t id);
    bool ReadValue(const CQvVariant& reference, CQvVariant& value);

    std::vector<SPropertyReference> m_References;
};

}  // namespace QvOrvane
