#include "ScpiChannelHiSlip/QvScpiChannelHiSlip.h"

#include <new>

#include "QvPropertyMap.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr int32_t kInstrumentLowerBound = 0;
constexpr int32_t kInstrumentUpperBound = 100;
constexpr uint32_t kChannelPropertyFlags = 0x8000012;

}  // namespace

bool CHiSlipChannelClass::SetAssignedInstrument(uint32_t instrument)
{
    if (!CBChannelClass::SetAssignedInstrument(instrument)) {
        return false;
    }
    OnInstrumentAssigned(instrument);
    return true;
}

void* CScpiChannelHiSlipComponent::GetComponentInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVChannelClass: return static_cast<IQVChannelClass*>(this);
    case QvIID_IQVScpiChannel: return static_cast<IQVScpiChannel*>(this);
    case QvIID_IQVScalarPropertyAccess: return static_cast<IQVScalarPropertyAccess*>(this);
    default: return CEComponentManagement::GetComponentInterface(id);
    }
}

void CScpiChannelHiSlipComponent::FillProperties()
{
    CObjectData* pData = GetObjectData();
    auto entry = [this](const char* pName, int32_t id, void* pValue, VARTYPE vt, const char* pDescription,
                        uint32_t flags, void* pSecond = nullptr, const void* pLower = nullptr,
                        const void* pUpper = nullptr) {
        SChannelPropertyMapEntry e;
        e.m_pszName = pName;
        e.m_nDispId = id;
        e.m_nOffset = PropertyOffset(this, pValue);
        e.m_nSize = PropertyValueSize(vt);
        e.m_vt = vt;
        e.m_pLowerBound = pLower;
        e.m_pUpperBound = pUpper;
        e.m_pszDescription = pDescription;
        e.m_nFlags = flags;
        e.m_nSecondOffset = pSecond != nullptr ? PropertyOffset(this, pSecond) : 0;
        return e;
    };
    const SChannelPropertyMapEntry map[] = {
        entry(kPropertyName_ObjectName, kPropertyId_ObjectName, &pData->m_ObjectName, VT_QVUTF8,
              kPropertyDescription_ObjectName, 0),
        entry(kPropertyName_ObjectGuid, kPropertyId_ObjectGuid, &pData->m_ObjectGuid, VT_CLSID,
              kPropertyDescription_ObjectGuid, 0),
        entry(kPropertyName_Comment, kPropertyId_Comment, &pData->m_SecondText, VT_QVUTF8, kPropertyDescription_Comment,
              0),
        entry("VisaResource", QvScpiChannelHiSlip::DISPID_PAR_VisaResource, &m_sVisaResourceValue, VT_QVUTF8,
              "VISA ressource string", kChannelPropertyFlags),
        entry("AssignedInstrument", QvScpiChannelHiSlip::DISPID_PAR_AssignedInstrument, &m_nAssignedInstrument, VT_I4,
              "assigned virtual instrument", kChannelPropertyFlags, &m_nAssignedVirtualInstrument,
              &kInstrumentLowerBound, &kInstrumentUpperBound),
        entry("AssignedInstrumentZeroBased", QvScpiChannelHiSlip::DISPID_PAR_AssignedInstrumentZeroBased,
              &m_bAssignedInstrumentZeroBased, VT_QVBOOL,
              "the display of assigned instrument in general setup is zero based or 1-based (default is zero "
              "based)",
              1, &m_bAssignedInstrumentZeroBasedSecond),
        entry("HislipPort", QvScpiChannelHiSlip::DISPID_PAR_HislipPort, &m_iHislipPort, VT_UI2,
              "HiSLIP port (4880 is the default)", kChannelPropertyFlags, &m_iPortMirror),
        {},
    };
    FillPropertyReferencesFromChannelPropertyMap(this, map);
}

void CScpiChannelHiSlipComponent::OnInitializeOperation()
{
    AcquireServer();
    CEComponentManagement::OnInitializeOperation();
}

void CScpiChannelHiSlipComponent::OnReleaseOperation()
{
    ReleaseServer();
    CEComponentManagement::OnReleaseOperation();
}

void CScpiChannelHiSlipComponent::OnInstrumentAssigned(uint32_t instrument)
{
    m_iInstrumentNumber = instrument;
    m_nAssignedVirtualInstrument = static_cast<int32_t>(instrument);
    const CQvVariant vAssignedInstrument(static_cast<int32_t>(instrument));
    if (!SetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_AssignedInstrument, vAssignedInstrument)) {
        QV_SYSTEM_ERROR("SetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_AssignedInstrument, vAssignedInstrument)", this,
                        "", -1);
    }
}

bool CScpiChannelHiSlipComponent::ScalarPropValueChanged(int32_t id, const CQvVariant&)
{
    switch (id) {
    case QvScpiChannelHiSlip::DISPID_PAR_AssignedInstrument:
        CBScpiChannel::SetAssignedInstrument(static_cast<uint32_t>(m_nAssignedInstrument));
        BuildVisaResource();
        break;
    case QvScpiChannelHiSlip::DISPID_PAR_HislipPort: BuildVisaResource(); break;
    case QvScpiChannelHiSlip::DISPID_PAR_VisaResource: SetVisaResource(m_sVisaResourceValue.c_str()); break;
    default: break;
    }
    return true;
}

void CScpiChannelHiSlipComponent::StoreVisaResource(const std::string& text)
{
    if (!SetScalarValue(QvScpiChannelHiSlip::DISPID_PAR_VisaResource, CQvVariant(text))) {
        SetVisaResource(text.c_str());
    }
}

IQVInterfaceBase* CreateScpiChannelHiSlip()
{
    auto* p = new (std::nothrow) CQVScpiChannelHiSlip();
    return p != nullptr ? static_cast<IQVInterfaceBase*>(static_cast<IQVComponentManagement*>(p)) : nullptr;
}

}  // namespace QvOrvane
