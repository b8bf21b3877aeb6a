#pragma once
// CScpiMultichannelStatusManagement: the device-wide list of status-register
// records (IQVScpiMultichannelStatusManagement, -922). Every SCPI manager
// builds its registers from a copy of the list when it is allocated; the
// records are shared, so a change of a record is seen by every holder. The
// list starts with "PPE", "STB", "ESR", "STATus:OPERation" and
// "STATus:QUEStionable".
//
// Threading: safe from any thread. The list has no lock of its own: every
// operation takes the device manager's manager-list lock and holds it while
// it calls into the managers (their status-management locks come after it).

#include <list>

#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvStatusRegisterData.h"

namespace QvOrvane {

class CQVScpiDeviceManager;

class CScpiMultichannelStatusManagement : public IQVScpiMultichannelStatusManagement, public CObjectDataReference {
public:
    using RegisterList = std::list<StatusRegisterDataPtr>;

    CScpiMultichannelStatusManagement();
    ~CScpiMultichannelStatusManagement() override;
    CScpiMultichannelStatusManagement(const CScpiMultichannelStatusManagement&) = delete;
    CScpiMultichannelStatusManagement& operator=(const CScpiMultichannelStatusManagement&) = delete;

    bool AddRegister(const char* pName, const char* pParentName, int32_t bit, bool bEnableAll,
                     bool bParentUpdate) override;
    bool AddConditionRegister(const char* pName, const char* pParentName, int32_t bit, bool bParentUpdate) override;
    bool AddExtendedRegister(const char* pName, const char* pParentName, int32_t bit, bool bParentUpdate) override;
    void RemoveRegister(const char* pName) override;
    bool RegisterExists(const char* pName) override;
    bool ConfigureExtendedRegister(const char* pName, const std::vector<uint32_t>& instrumentBitMap, uint32_t parentRow,
                                   uint32_t mode) override;
    bool SetConditionBit(uint32_t subInstrument, const char* pName, uint32_t bit, bool bSet) override;
    bool ModifyCondition(uint32_t subInstrument, const char* pName, uint16_t mask, uint16_t value) override;
    bool PulseCondition(uint32_t subInstrument, const char* pName, uint16_t mask) override;

    // Replaces the target by a copy of the list (the same shared records).
    void GetRegisterList(RegisterList& target);

private:
    CQVScpiDeviceManager& DeviceManager();
    // Caller holds the manager-list lock.
    StatusRegisterDataPtr Find(const char* pName);
    bool IsBitTaken(const char* pParentName, int32_t bit);
    bool Append(StatusRegisterDataPtr pRecord);
    // ModifyCondition (bPulse false) or PulseCondition on the records and managers.
    bool ChangeCondition(uint32_t subInstrument, const char* pName, uint16_t mask, uint16_t value, bool bPulse);

    RegisterList m_Registers;  // GUARDED_BY(manager-list lock), in the order of adding
};

}  // namespace QvOrvane
