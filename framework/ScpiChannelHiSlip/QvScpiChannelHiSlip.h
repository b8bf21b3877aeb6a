#pragma once
// CQVScpiChannelHiSlip: the HiSLIP channel component, one per instrument. A
// shell over the component management, the channel class (name and assigned
// instrument), the listening channel CHiSlipScpiChannel and the scalar
// properties "VisaResource" (6), "AssignedInstrument" (4),
// "AssignedInstrumentZeroBased" (5) and "HislipPort" (7).
//
//   IQVInterfaceBase* p = CreateScpiChannelHiSlip();   // class GUID CLSID_ScpiChannelHiSlip
//   QvQueryInterface<IQVChannelClass>(p)->SetAssignedInstrument(10);
//   QvStartupComponent(p);        // the initialization hook acquires the server
//   QvQueryInterface<IQVScpiChannel>(p)->Open();      // listens, builds the VISA resource
//
// GetInterface answers -10, -109, -107, -904 and -901. Not reference counted:
// the factory's ObjectFactoryDelete destroys it.
// Threading: the lifecycle thread sets properties and drives the component;
// the property hooks run on the writing thread.

#include <cstdint>
#include <string>

#include "Common/Remote/QvBChannelClass.h"
#include "QvBScalarPropertyAccess.h"
#include "QvComponentShell.h"
#include "ScpiChannelHiSlip/QvHiSlipScpiChannel.h"

namespace QvOrvane {

namespace QvScpiChannelHiSlip {
inline constexpr int32_t DISPID_PAR_AssignedInstrument = 4;
inline constexpr int32_t DISPID_PAR_AssignedInstrumentZeroBased = 5;
inline constexpr int32_t DISPID_PAR_VisaResource = 6;
inline constexpr int32_t DISPID_PAR_HislipPort = 7;
}  // namespace QvScpiChannelHiSlip

// The channel-class part: its SetAssignedInstrument is IQVChannelClass's alone.
class CHiSlipChannelClass : public CBChannelClass {
public:
    bool SetAssignedInstrument(uint32_t instrument) override;
    uint32_t GetInstrumentCapacity() override { return 0xFFFFFFFFu; }

protected:
    // Runs after the base accepted the assignment.
    virtual void OnInstrumentAssigned(uint32_t instrument) = 0;
};

class CScpiChannelHiSlipComponent : public CEComponentManagement,
                                    public CHiSlipChannelClass,
                                    public CHiSlipScpiChannel,
                                    public CBScalarPropertyAccess {
protected:
    CScpiChannelHiSlipComponent() = default;
    ~CScpiChannelHiSlipComponent() override = default;

    void* GetComponentInterface(int32_t id);
    // Builds the property records; the shell calls it once the object data is set.
    void FillProperties();

    void OnInitializeOperation() override;
    void OnReleaseOperation() override;
    void OnInstrumentAssigned(uint32_t instrument) override;
    bool ScalarPropValueChanged(int32_t id, const CQvVariant& oldValue) override;
    void StoreVisaResource(const std::string& text) override;

private:
    QvUtilityLib::CQvStringEx<64> m_sVisaResourceValue;  // "VisaResource"
    int32_t m_nAssignedInstrument = 0;                   // "AssignedInstrument"
    int32_t m_nAssignedVirtualInstrument = 0;            // its second value
    uint8_t m_bAssignedInstrumentZeroBased = 1;          // "AssignedInstrumentZeroBased"
    uint8_t m_bAssignedInstrumentZeroBasedSecond = 1;    // its second value
};

class CQVScpiChannelHiSlip final
    : public CComponentShellBase<CScpiChannelHiSlipComponent, &sCoClassData_ScpiChannelHiSlip> {
public:
    CQVScpiChannelHiSlip() { FillProperties(); }
};

// The factory of the class GUID CLSID_ScpiChannelHiSlip.
IQVInterfaceBase* CreateScpiChannelHiSlip();

}  // namespace QvOrvane
