#pragma once
// CScpiMultichannelStatusManagement: the device-wide list of status-register
// records (IQVScpiMultichannelStatusManagement, -922). Every SCPI manager
// builds its registers from a copy of the list when it is allocated; the
// records are shared, so a change of a record is seen by every holder. The
// list starts with "PPE", "STB", "ESR", "STATus:OPERation" and
// "STATus:QUEStionable".
//
// Threading: safe from any thread. The list has no lock of its own: every
// operation takes the device manager's manager-list lock.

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

    // Replaces the target by a copy of the list (the same shared records).
    void GetRegisterList(RegisterList& target);

private:
    CQVScpiDeviceManager& DeviceManager();

    RegisterList m_Registers;  // GUARDED_BY(manager-list lock), in the order of adding
};

}  // namespace QvOrvane
