#include "QvScpiMultichannelStatusManagement.h"

#include "QvQVScpiDeviceManager.h"

namespace QvOrvane {

CScpiMultichannelStatusManagement::CScpiMultichannelStatusManagement()
{
    m_Registers.push_back(std::make_shared<StatusRegisterData>("PPE", nullptr, -1, StatusRegisterKind_Condition,
                                                               false, false));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("STB", "PPE", -1, StatusRegisterKind_Condition,
                                                               false, false));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("ESR", "STB", 5, StatusRegisterKind_EventStatus,
                                                               false, true));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("STATus:OPERation", "STB", 7,
                                                               StatusRegisterKind_Scpi, false, true));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("STATus:QUEStionable", "STB", 3,
                                                               StatusRegisterKind_Scpi, false, true));
}

CScpiMultichannelStatusManagement::~CScpiMultichannelStatusManagement() = default;

CQVScpiDeviceManager& CScpiMultichannelStatusManagement::DeviceManager()
{
    return static_cast<CQVScpiDeviceManager&>(*this);
}

void CScpiMultichannelStatusManagement::GetRegisterList(RegisterList& target)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    target = m_Registers;
}

}  // namespace QvOrvane
