#pragma once
// CQVScpiChannelEthernet: the raw-socket channel component
// ("ScpiChannelEthernet"). A shell around the listening channel
// (CEthScpiChannel) with the component management, the channel class and
// the scalar property access over its property table:
//
//   name                          id  type  value
//   "ObjectName", "ObjectGuid",   -1  ...   the object data
//   "Comment"                     -3
//   "VisaResource"                 6  text  the data-port VISA resource
//   "AssignedInstrument"           4  i32   0..100; second: the virtual instrument
//   "AssignedInstrumentZeroBased"  5  bool  true
//   "DataPort"                     7  u16   0: derived at initialization
//   "ControlPort"                  8  u16   0: derived at initialization
//   "ProtocolMode"                 9  u32   3 "Raw", 4 "Extended" (default), 5 "IEEE1174"
//
// Default ports: with "DataPort" and "ControlPort" left at 0, initialization
// sets them to 5025 and 5125 plus the assigned instrument plus the child
// instance (0 in a main application): instrument 10 in child instance 10
// listens on 5045 and 5145. A port that is set stays. Changing a port or the
// mode of an open channel moves its servers at once.
//
//   IQVInterfaceBase* p = CreateScpiChannelEthernet();   // the factory
//   QvQueryInterface<IQVChannelClass>(p)->SetAssignedInstrument(10);
//   ... lifecycle to Initialized, then register at the device manager.
//
// Threading: the lifecycle and property writes come from the embedding's
// thread (one at a time); the listening channel guards itself.

#include <cstdint>

#include "Common/Remote/QvComponentShellChannels.h"
#include "QvBScalarPropertyAccess.h"
#include "QvCoClassData.h"
#include "QvStringEx.h"
#include "ScpiChannelEthernet/QvEthScpiChannel.h"

namespace QvOrvane {

namespace QvScpiChannelEthernet {
inline constexpr int32_t DISPID_PAR_AssignedInstrument = 4;
inline constexpr int32_t DISPID_PAR_AssignedInstrumentZeroBased = 5;
inline constexpr int32_t DISPID_PAR_VisaResource = 6;
inline constexpr int32_t DISPID_PAR_DataPort = 7;
inline constexpr int32_t DISPID_PAR_ControlPort = 8;
inline constexpr int32_t DISPID_PAR_ProtocolMode = 9;

inline constexpr uint16_t DefaultDataPort = 5025;
inline constexpr uint16_t DefaultControlPort = 5125;
}  // namespace QvScpiChannelEthernet

// One entry of a property's value list; the list ends with a null name.
struct SPropertyValueListEntry {
    const char* m_pszName;
    int64_t m_nValue;
    const char* m_pszDescription;
};

// The interface the raw-socket component asks the root for before it
// derives its ports again on a new instrument; nothing registers it.
inline constexpr int32_t QvIID_PortAssignmentService = -312;

class CScpiChannelEthernet : public CEComponentManagement,
                             public CBChannelClassComponent,
                             public CEthScpiChannel,
                             public CBScalarPropertyAccess {
public:
    CScpiChannelEthernet();
    ~CScpiChannelEthernet() override;

    // The rows of the property table, built once per process.
    static const SChannelPropertyMapEntry* GetChannelPropertyMap(CScpiChannelEthernet* pFirst);
    static const SPropertyValueListEntry* GetProtocolModeValueList();

    // Called by the shell once the identity record is in place.
    void OnShellConstructed();

protected:
    bool OnAssignInstrument(uint32_t instrument) override;
    bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override;
    void OnInitializeOperation() override;
    void OnReleaseOperation() override;
    void* GetComponentInterface(int32_t id) { return CEComponentManagement::GetComponentInterface(id); }

private:
    void DeriveDefaultPorts();

    QvUtilityLib::CQvStringEx<64> m_sVisaResource;  // "VisaResource"; mirrored into the channel base
    int32_t m_iAssignedInstrument = 0;              // "AssignedInstrument"
    int32_t m_iAssignedVirtualInstrument = 0;       // its second value
    uint8_t m_bAssignedInstrumentZeroBased = 1;     // "AssignedInstrumentZeroBased"
    uint8_t m_bAssignedInstrumentZeroBasedSecond = 1;
    uint16_t m_nDataPortSecond = 0;
    uint16_t m_nControlPortSecond = 0;
    uint32_t m_nProtocolModeSecond = EthProtocolMode_Default;
};

using CQVScpiChannelEthernet = CComponentShellBaseChannels<CScpiChannelEthernet, &sCoClassData_ScpiChannelEthernet>;

// The factory registered under CLSID_ScpiChannelEthernet.
IQVInterfaceBase* CreateScpiChannelEthernet();

}  // namespace QvOrvane
