#include "QvScpiMultichannelStatusManagement.h"

#include <deque>
#include <string>

#include "QvQVScpiDeviceManager.h"
#include "QvStatusByteBits.h"
#include "QvSystemError.h"
#include "ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

CScpiMultichannelStatusManagement::CScpiMultichannelStatusManagement()
{
    m_Registers.push_back(
        std::make_shared<StatusRegisterData>("PPE", nullptr, -1, StatusRegisterKind_Condition, false, false));
    m_Registers.push_back(
        std::make_shared<StatusRegisterData>("STB", "PPE", -1, StatusRegisterKind_Condition, false, false));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("ESR", "STB", StatusByte::kEventStatusBit,
                                                               StatusRegisterKind_EventStatus, false, true));
    m_Registers.push_back(std::make_shared<StatusRegisterData>("STATus:OPERation", "STB", StatusByte::kOperationBit,
                                                               StatusRegisterKind_Scpi, false, true));
    m_Registers.push_back(std::make_shared<StatusRegisterData>(
        "STATus:QUEStionable", "STB", StatusByte::kQuestionableBit, StatusRegisterKind_Scpi, false, true));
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

StatusRegisterDataPtr CScpiMultichannelStatusManagement::Find(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    for (const StatusRegisterDataPtr& pRecord : m_Registers) {
        if (name == pRecord->m_sName.c_str()) {
            return pRecord;
        }
    }
    return nullptr;
}

bool CScpiMultichannelStatusManagement::IsBitTaken(const char* pParentName, int32_t bit)
{
    const std::string parent = pParentName != nullptr ? pParentName : "";
    if (parent.empty()) {
        return bit != -1;  // a root register has no bit
    }
    for (const StatusRegisterDataPtr& pRecord : m_Registers) {
        if (parent == pRecord->m_sParentName.c_str() && pRecord->m_iBitInParent == bit) {
            return true;
        }
    }
    return false;
}

bool CScpiMultichannelStatusManagement::Append(StatusRegisterDataPtr pRecord)
{
    m_Registers.push_back(pRecord);
    for (const auto& pManager : DeviceManager().GetManagerList().GetAllManagers()) {
        pManager->GetStatusPart().CreateRegister(pRecord);
    }
    return true;
}

bool CScpiMultichannelStatusManagement::AddRegister(const char* pName, const char* pParentName, int32_t bit,
                                                    bool bEnableAll, bool bParentUpdate)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    if (Find(pName) != nullptr || IsBitTaken(pParentName, bit)) {
        return false;
    }
    return Append(std::make_shared<StatusRegisterData>(pName, pParentName, bit, StatusRegisterKind_Scpi, bEnableAll,
                                                       bParentUpdate));
}

bool CScpiMultichannelStatusManagement::AddConditionRegister(const char* pName, const char* pParentName, int32_t bit,
                                                             bool bParentUpdate)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    if (Find(pName) != nullptr || IsBitTaken(pParentName, bit)) {
        return false;
    }
    return Append(std::make_shared<StatusRegisterData>(pName, pParentName, bit, StatusRegisterKind_Condition, true,
                                                       bParentUpdate));
}

bool CScpiMultichannelStatusManagement::AddExtendedRegister(const char* pName, const char* pParentName, int32_t bit,
                                                            bool bParentUpdate)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    StatusRegisterDataPtr pRecord = Find(pName);
    if (pRecord != nullptr) {
        if (pRecord->m_eKind == StatusRegisterKind_ScpiExtended) {
            return false;
        }
        pRecord->m_eKind = StatusRegisterKind_ScpiExtended;
        for (const auto& pManager : DeviceManager().GetManagerList().GetAllManagers()) {
            pManager->GetStatusPart().CreateRegister(pRecord);
        }
        return true;
    }
    if (IsBitTaken(pParentName, bit)) {
        return false;
    }
    return Append(std::make_shared<StatusRegisterData>(pName, pParentName, bit, StatusRegisterKind_ScpiExtended, false,
                                                       bParentUpdate));
}

void CScpiMultichannelStatusManagement::RemoveRegister(const char* pName)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    const auto managers = DeviceManager().GetManagerList().GetAllManagers();
    StatusRegisterDataPtr pRecord = Find(pName);
    if (pRecord == nullptr) {
        std::string message("RemoveRegister() failed. Unknown register \"");
        message += pName != nullptr ? pName : "";
        message += '"';
        QV_REPORT_ERROR("false", "QvOrvane::CScpiMultichannelStatusManagement::RemoveRegister", nullptr,
                        message.c_str(), 1);
        return;
    }
    for (const auto& pManager : managers) {
        pManager->GetStatusPart().RemoveRegister(pRecord->m_sName.c_str(), true);
    }
    m_Registers.remove(pRecord);
    // Descendants, breadth first.
    std::deque<std::string> names{pRecord->m_sName.c_str()};
    while (!names.empty()) {
        const std::string parent = names.front();
        names.pop_front();
        for (auto it = m_Registers.begin(); it != m_Registers.end();) {
            if (parent == (*it)->m_sParentName.c_str()) {
                names.emplace_back((*it)->m_sName.c_str());
                for (const auto& pManager : managers) {
                    pManager->GetStatusPart().RemoveRegister((*it)->m_sName.c_str(), false);
                }
                it = m_Registers.erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool CScpiMultichannelStatusManagement::RegisterExists(const char* pName)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    return Find(pName) != nullptr;
}

bool CScpiMultichannelStatusManagement::ConfigureExtendedRegister(const char* pName,
                                                                  const std::vector<uint32_t>& instrumentBitMap,
                                                                  uint32_t parentRow, uint32_t mode)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    StatusRegisterDataPtr pRecord = Find(pName);
    if (pRecord == nullptr || pRecord->m_eKind != StatusRegisterKind_ScpiExtended) {
        return false;
    }
    pRecord->m_aInstrumentBitMap = instrumentBitMap;
    pRecord->m_iParentRow = parentRow;
    pRecord->m_eExtendedMode = mode;
    pRecord->m_bExtendedSettings = true;
    for (const auto& pManager : DeviceManager().GetManagerList().GetAllManagers()) {
        IQVScpiStatusRegisterExtended* pExtended = nullptr;
        if (!pManager->GetStatusPart().GetExtendedRegisterInterface(pRecord->m_sName.c_str(), &pExtended)) {
            QV_SYSTEM_ERROR("false", nullptr, "Register not found", -1);
        }
        pExtended->SetInstrumentBitMap(instrumentBitMap);
        pExtended->SetParentRow(parentRow);
        pExtended->SetMode(mode);
    }
    return true;
}

bool CScpiMultichannelStatusManagement::ChangeCondition(uint32_t subInstrument, const char* pName, uint16_t mask,
                                                        uint16_t value, bool bPulse)
{
    CCritSectionLocker locker(&DeviceManager().GetManagerList().GetLock(), true);
    StatusRegisterDataPtr pRecord = Find(pName);
    if (pRecord == nullptr) {
        return false;
    }
    CManagerList& list = DeviceManager().GetManagerList();
    std::vector<CManagerList::ManagerPtr> managers;
    if (subInstrument == AllSubInstruments) {
        managers = list.GetActiveManagers();
        for (const auto& pManager : managers) {
            pRecord->ModifyCondition(pManager->GetDevicePart().GetInstrument(), mask, value);
        }
    } else {
        managers = list.GetActiveManagersOfInstrument(subInstrument);
        pRecord->ModifyCondition(subInstrument, mask, value);
    }
    bool result = true;
    for (const auto& pManager : managers) {
        CScpiStatusManagement& status = pManager->GetStatusPart();
        const bool done = bPulse ? status.PulseCondition(pRecord->m_sName.c_str(), mask)
                                 : status.ModifyCondition(pRecord->m_sName.c_str(), mask, value);
        result = result && done;
    }
    return result;
}

bool CScpiMultichannelStatusManagement::ModifyCondition(uint32_t subInstrument, const char* pName, uint16_t mask,
                                                        uint16_t value)
{
    return ChangeCondition(subInstrument, pName, mask, value, false);
}

bool CScpiMultichannelStatusManagement::PulseCondition(uint32_t subInstrument, const char* pName, uint16_t mask)
{
    return ChangeCondition(subInstrument, pName, mask, 0, true);
}

bool CScpiMultichannelStatusManagement::SetConditionBit(uint32_t subInstrument, const char* pName, uint32_t bit,
                                                        bool bSet)
{
    const auto mask = static_cast<uint16_t>((1u << (bit % 32)) & 0xFFFFu);
    return ChangeCondition(subInstrument, pName, mask, bSet ? 0xFFFF : 0, false);
}

}  // namespace QvOrvane
