/*
 * Connects the raw-socket channel's settings to the property system and picks its default ports. A
 * static table describes each property by its member's offset, and changed values come back
 * through ScalarPropValueChanged, which passes port and mode changes on to the servers. Default
 * ports depend on the assigned instrument, so they are derived either on assignment or at
 * initialisation, depending on whether a port assignment service is registered.
 */
#include "ScpiChannelEthernet/QvQVScpiChannelEthernet.h"

#include <mutex>
#include <new>

#include "QvFrameworkStatics.h"
#include "QvInterfaceIds.h"
#include "QvPropertyMap.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

using namespace QvScpiChannelEthernet;

constexpr uint32_t kFlagsShown = 0x8000012;
constexpr uint32_t kFlagsPort = 0x8000002;
// The property table stores the addresses of these two bounds, so they need static storage and
// cannot become locals.
const int32_t kInstrumentLowest = 0;
const int32_t kInstrumentHighest = 100;

// The row with the null name ends the list, which carries no count; new modes go before it.
const SPropertyValueListEntry kProtocolModes[] = {
    {"Raw", 3, "TCPIP::SOCKET channel"},
    {"Extended", 4, "TCPIP::SOCKET with control-port extension"},
    {"IEEE1174", 5, "TCPIP::SOCKET with ieee1174 data port extensions"},
    {nullptr, 0, nullptr},
};

// Untyped form of the list, matching the function pointer in the ProtocolMode row.
const void* ProtocolModeValueList()
{
    return kProtocolModes;
}

// Builds one table row. Members are stored as offsets from the object, not as pointers, so that
// one table serves every instance. A second offset of 0 means that the property has no second
// member.
SChannelPropertyMapEntry Row(const char* pName, int32_t id, const void* pObject, const void* pMember, VARTYPE vt,
                             const char* pDescription, uint32_t flags, const void* pSecond = nullptr)
{
    SChannelPropertyMapEntry row;
    row.m_pszName = pName;
    row.m_nDispId = id;
    row.m_nOffset = PropertyOffset(pObject, pMember);
    row.m_nSize = PropertyValueSize(vt);
    row.m_vt = vt;
    row.m_pszDescription = pDescription;
    row.m_nFlags = flags;
    row.m_nSecondOffset = pSecond != nullptr ? PropertyOffset(pObject, pSecond) : 0;
    return row;
}

// Looks the interface up with a null parent, which means at the root. The result can be null, so
// callers check it.
template <class T>
T* FindAtRoot(int32_t id)
{
    return QvQueryInterface<T>(QvGetRegisteredInterface(nullptr, id));
}

}  // namespace

CScpiChannelEthernet::CScpiChannelEthernet() = default;

CScpiChannelEthernet::~CScpiChannelEthernet()
{
    // An exception leaving a destructor would end the process, so a failure while closing is only
    // reported.
    try {
        Close();
    } catch (...) {
        QV_REPORT_ERROR(nullptr, "QvOrvane::CScpiChannelEthernet::~CScpiChannelEthernet", this,
                        "exception occured during destructor", 1);
    }
}

const SPropertyValueListEntry* CScpiChannelEthernet::GetProtocolModeValueList()
{
    return kProtocolModes;
}

const SChannelPropertyMapEntry* CScpiChannelEthernet::GetChannelPropertyMap(CScpiChannelEthernet* p)
{
    // Offsets are the same for every object of the class; the first one lays them out.
    static SChannelPropertyMapEntry map[10];
    static std::once_flag built;
    // Concurrent first callers wait here until the table is complete; later calls skip the block
    // and ignore p.
    std::call_once(built, [p] {
        CObjectData* pData = p->GetObjectData();
        map[0] = Row(kPropertyName_ObjectName, kPropertyId_ObjectName, p, &pData->m_ObjectName, VT_QVUTF8,
                     kPropertyDescription_ObjectName, 0);
        // Map flags are 32 bits wide here; the GUID row's flag does not fit and stays 0.
        map[1] = Row(kPropertyName_ObjectGuid, kPropertyId_ObjectGuid, p, &pData->m_ObjectGuid, VT_CLSID,
                     kPropertyDescription_ObjectGuid, 0);
        map[2] = Row(kPropertyName_Comment, kPropertyId_Comment, p, &pData->m_SecondText, VT_QVUTF8,
                     kPropertyDescription_Comment, 0);
        map[3] = Row("VisaResource", DISPID_PAR_VisaResource, p, &p->m_sVisaResource, VT_QVUTF8,
                     "VISA ressource string", kFlagsShown);
        map[4] = Row("AssignedInstrument", DISPID_PAR_AssignedInstrument, p, &p->m_iAssignedInstrument, VT_I4,
                     "assigned virtual instrument", kFlagsShown, &p->m_iAssignedVirtualInstrument);
        map[4].m_pLowerBound = &kInstrumentLowest;
        map[4].m_pUpperBound = &kInstrumentHighest;
        map[5] = Row("AssignedInstrumentZeroBased", DISPID_PAR_AssignedInstrumentZeroBased, p,
                     &p->m_bAssignedInstrumentZeroBased, VT_QVBOOL,
                     "the display of assigned instrument in general setup is zero based or 1-based (default is "
                     "zero based)",
                     1, &p->m_bAssignedInstrumentZeroBasedSecond);
        map[6] = Row("DataPort", DISPID_PAR_DataPort, p, &p->m_nDataPort, VT_UI2,
                     "tcpip data port (5025 is the default)", kFlagsPort, &p->m_nDataPortSecond);
        map[7] = Row("ControlPort", DISPID_PAR_ControlPort, p, &p->m_nControlPort, VT_UI2,
                     "tcpip control port (0 means any, which is the default, but it can be set to a different "
                     "value for firewall reasons)",
                     kFlagsShown, &p->m_nControlPortSecond);
        map[8] = Row("ProtocolMode", DISPID_PAR_ProtocolMode, p, &p->m_nProtocolMode, VT_UI4,
                     "protocol operation mode (3==RAW, 4==EXTENDED (default), 5==IEEE1174)", kFlagsPort,
                     &p->m_nProtocolModeSecond);
        map[8].m_pfnValueList = &ProtocolModeValueList;
        // The empty row marks the end and must stay last; adding a property also means enlarging
        // the array.
        map[9] = SChannelPropertyMapEntry{};
    });
    return map;
}

void CScpiChannelEthernet::OnShellConstructed()
{
    FillPropertyReferencesFromChannelPropertyMap(this, GetChannelPropertyMap(this));
}

// Returns false and changes nothing when AssignInstrumentOnce refuses the instrument.
bool CScpiChannelEthernet::OnAssignInstrument(uint32_t instrument)
{
    if (!AssignInstrumentOnce(instrument)) {
        return false;
    }
    // Set before the property, because the change handler passes this member to
    // SetVirtualInstrument and the port derivation adds it to the base ports.
    m_iAssignedVirtualInstrument = static_cast<int32_t>(instrument);
    const CQvVariant vAssignedInstrument(static_cast<int32_t>(instrument));
    if (!SetScalarValue(DISPID_PAR_AssignedInstrument, vAssignedInstrument)) {
        QV_SYSTEM_ERROR("SetScalarValue(QvScpiChannelEthernet::DISPID_PAR_AssignedInstrument, vAssignedInstrument)",
                        this, "", -1);
    }
    // With the service registered the ports are derived now; without it, OnInitializeOperation
    // does so under the opposite test.
    if (QvGetRegisteredInterface(nullptr, QvIID_PortAssignmentService) != nullptr) {
        DeriveDefaultPorts();
    }
    return true;
}

// Acts on a value that is already stored in its member, which is why the variant goes unused.
// Ports and mode share one path, and its result becomes the result of the change; properties
// without a case need no action and succeed.
bool CScpiChannelEthernet::ScalarPropValueChanged(int32_t id, const CQvVariant&)
{
    switch (id) {
    case DISPID_PAR_VisaResource: SetVisaResource(m_sVisaResource.c_str()); return true;
    case DISPID_PAR_AssignedInstrument:
        CBScpiChannel::SetAssignedInstrument(static_cast<uint32_t>(m_iAssignedInstrument));
        SetVirtualInstrument(static_cast<uint32_t>(m_iAssignedVirtualInstrument));
        return true;
    case DISPID_PAR_DataPort:
    case DISPID_PAR_ControlPort:
    case DISPID_PAR_ProtocolMode: return ApplyPortSettings();
    default: return true;
    }
}

void CScpiChannelEthernet::OnInitializeOperation()
{
    // Runs ahead of the base class call so that the ports are set before the base initialises.
    if (QvGetRegisteredInterface(nullptr, QvIID_PortAssignmentService) == nullptr) {
        DeriveDefaultPorts();
    }
    CEComponentManagement::OnInitializeOperation();
}

void CScpiChannelEthernet::OnReleaseOperation()
{
    CEComponentManagement::OnReleaseOperation();
}

// Fills in only ports that are still 0, so configured ports are kept and a second call leaves
// derived ones alone. Each port is its default plus instrument plus child instance: instrument 2
// in child instance 1 gets DefaultDataPort + 3 and DefaultControlPort + 3.
void CScpiChannelEthernet::DeriveDefaultPorts()
{
    auto* p_KernelRemote = FindAtRoot<IQVScpiMultichannelAdministration>(QvIID_IQVScpiMultichannelAdministration);
    if (p_KernelRemote == nullptr) {
        QV_SYSTEM_ERROR("p_KernelRemote != NULL", this,
                        "Interface IQVScpiMultichannelAdministration not registered at Root.", -3);
    }
    SProcessRole role;
    p_KernelRemote->GetChildInstanceSettings(role);
    // The main application adds nothing; a child instance adds its number, which keeps its ports
    // apart from those of the main application for the same instrument.
    const uint32_t offset = role.m_bIsMainApplication ? 0u : static_cast<uint32_t>(role.m_iChildInstance);
    const uint32_t instrument = static_cast<uint32_t>(m_iAssignedVirtualInstrument);
    if (m_nDataPort == 0) {
        const auto port = static_cast<uint16_t>(instrument + offset + DefaultDataPort);
        // The row's second member is written directly, while the port itself goes through
        // SetScalarValue to be handled as a property change.
        m_nDataPortSecond = port;
        const CQvVariant vDataPort(port);
        if (!SetScalarValue(DISPID_PAR_DataPort, vDataPort)) {
            QV_SYSTEM_ERROR("SetScalarValue(QvScpiChannelEthernet::DISPID_PAR_DataPort, vDataPort)", this, "", -1);
        }
    }
    if (m_nControlPort == 0) {
        const auto port = static_cast<uint16_t>(instrument + offset + DefaultControlPort);
        m_nControlPortSecond = port;
        const CQvVariant vControlPort(port);
        if (!SetScalarValue(DISPID_PAR_ControlPort, vControlPort)) {
            QV_SYSTEM_ERROR("SetScalarValue(QvScpiChannelEthernet::DISPID_PAR_ControlPort, vControlPort)", this, "",
                            -1);
        }
    }
}

// Creates the derived component, not the class implemented above. The caller receives the
// IQVInterfaceBase part of the object, whose address may differ from pComponent because the class
// has several bases.
IQVInterfaceBase* CreateScpiChannelEthernet()
{
    auto* pComponent = new CQVScpiChannelEthernet();
    return static_cast<IQVInterfaceBase*>(pComponent);
}

}  // namespace QvOrvane
