#include "QvScpiManagerPartsContext.h"

#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvQVScpiManager.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvStatusByteBits.h"
#include "ScpiDeviceManager/ScpiManager/QvObserverList.h"

namespace QvOrvane {

namespace {

IQVInterfaceBase* FindAtRoot(int32_t id)
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    return pRegistration != nullptr ? pRegistration->GetRegisteredInterface(id) : nullptr;
}

IQVScpiTraceNotificationSink* FindTraceSink()
{
    IQVInterfaceBase* pObject = FindAtRoot(QvIID_IQVScpiTraceNotificationSink);
    return pObject != nullptr
               ? static_cast<IQVScpiTraceNotificationSink*>(pObject->GetInterface(QvIID_IQVScpiTraceNotificationSink))
               : nullptr;
}

// The address text that a channel gives of itself, "unknown" without a
// channel or text.
std::string ChannelText(IQVScpiChannel* pChannel)
{
    std::string address;
    if (pChannel != nullptr) {
        pChannel->GetVisaResource(address);
    }
    return address.empty() ? "unknown" : address;
}

std::string CurrentChannelText(CQVScpiManager& manager)
{
    const CInterfacePtr<IQVScpiChannel> channel = manager.GetTurn().ChannelRef();
    return ChannelText(channel.Get());
}

}  // namespace

IQVScpiParserLanguage* CScpiManagerPartsContext::FindParserLanguage()
{
    return QvQueryInterface<IQVScpiParserLanguage>(FindAtRoot(QvIID_IQVScpiParserLanguage));
}

uint32_t CScpiManagerPartsContext::GetRemotePath()
{
    return m_Manager.GetDevicePart().GetRemotePath();
}

uint32_t CScpiManagerPartsContext::GetSubInstrument()
{
    return m_Manager.GetDevicePart().GetInstrument();
}

bool CScpiManagerPartsContext::IsScpi()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner == nullptr || pOwner->IsScpi();
}

uint32_t CScpiManagerPartsContext::GetErrorQueueStbBit()
{
    IQVScpiParserLanguage* pLanguage = FindParserLanguage();
    return pLanguage != nullptr ? pLanguage->GetErrorQueueStbBit() : IErrorManagementContext::GetErrorQueueStbBit();
}

bool CScpiManagerPartsContext::GetClearStbOnChange()
{
    IQVScpiParserLanguage* pLanguage = FindParserLanguage();
    return pLanguage != nullptr ? pLanguage->GetClearStbOnChange() : IStatusManagementContext::GetClearStbOnChange();
}

bool CScpiManagerPartsContext::GetClsClearsPendingOps()
{
    IQVScpiParserLanguage* pLanguage = FindParserLanguage();
    return pLanguage != nullptr ? pLanguage->GetClsClearsPendingOps()
                                : IStatusManagementContext::GetClsClearsPendingOps();
}

bool CScpiManagerPartsContext::GetSeparateReplies()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->GetSeparateReplies() : false;
}

bool CScpiManagerPartsContext::IsQueryInterruptedDetectionActive()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr && pOwner->IsQueryInterruptedDetectionActive();
}

bool CScpiManagerPartsContext::GetOptionL()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->GetOptionL() : false;
}

bool CScpiManagerPartsContext::IsMultichannelMode()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->IsMultichannelMode() : false;
}

bool CScpiManagerPartsContext::IsLockedOut(IQVScpiChannel* pChannel)
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr && !pOwner->IsMultichannelMode() && pOwner->IsLockedOut(GetSubInstrument(), pChannel);
}

std::string CScpiManagerPartsContext::GetSortedOptions()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->GetSortedOptions() : std::string();
}

uint64_t CScpiManagerPartsContext::AddGlobalOperation()
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->AddGlobalOperation() : 0;
}

void CScpiManagerPartsContext::RemoveGlobalOperation(uint64_t token)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->RemoveGlobalOperation(token);
    }
}

bool CScpiManagerPartsContext::FindErrorText(int16_t code, int16_t& queueCode, std::string& text)
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    if (pOwner != nullptr && pOwner->FindErrorText(code, queueCode, text)) {
        return true;
    }
    return IErrorManagementContext::FindErrorText(code, queueCode, text);
}

bool CScpiManagerPartsContext::FilterError(int16_t code, const std::string& text, const std::string& info, bool bFront,
                                           IQVScpiChannel* pClient)
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    if (pOwner == nullptr) {
        return false;
    }
    return pOwner->GetObserverList().Signal_FilterError(GetRemotePath(), GetSubInstrument(), code, text.c_str(),
                                                        info.c_str(), bFront, pClient);
}

void CScpiManagerPartsContext::ErrorAdded(int16_t code, const std::string& text, const std::string& info, bool bFront)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_ErrorAdded(GetRemotePath(), GetSubInstrument(), code, text.c_str(),
                                                    info.c_str(), bFront);
    }
}

void CScpiManagerPartsContext::ErrorsRemoved(bool bOverflow, uint64_t removed, uint64_t left)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_ErrorsRemoved(GetRemotePath(), GetSubInstrument(), bOverflow, removed, left);
    }
}

void CScpiManagerPartsContext::PendingOperationsCleared(const std::vector<uint64_t>& ids)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_PendingOperationsCleared(GetRemotePath(), GetSubInstrument(), ids);
    }
}

int32_t CScpiManagerPartsContext::SignalCalibrate(uint32_t remotePath, uint32_t instrument)
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner != nullptr ? pOwner->GetObserverList().Signal_Calibrate(remotePath, instrument) : 0;
}

bool CScpiManagerPartsContext::SignalSelftest(uint32_t remotePath, uint32_t instrument)
{
    CScpiManagerOwner* pOwner = m_Manager.FindOwner();
    return pOwner == nullptr || pOwner->GetObserverList().Signal_Selftest(remotePath, instrument);
}

void CScpiManagerPartsContext::SignalReset(uint32_t remotePath, uint32_t instrument)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_Reset(remotePath, instrument);
    }
}

void CScpiManagerPartsContext::SignalPreset(uint32_t remotePath, uint32_t instrument)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_Preset(remotePath, instrument);
    }
}

void CScpiManagerPartsContext::SignalMessageReceived(uint32_t remotePath, uint32_t instrument)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_MessageReceived(remotePath, instrument);
    }
}

void CScpiManagerPartsContext::SignalMessageProcessed(uint32_t remotePath, uint32_t instrument, bool bFallback)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_MessageProcessed(remotePath, instrument, bFallback);
    }
}

void CScpiManagerPartsContext::NotifyLanguageMessageEnd(uint32_t remotePath, uint32_t instrument)
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->NotifyLanguageMessageEnd(remotePath, instrument);
    }
}

void CScpiManagerPartsContext::SignalDeviceClear()
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_DeviceClear(GetRemotePath(), GetSubInstrument());
    }
}

void CScpiManagerPartsContext::SignalTrigger()
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->GetObserverList().Signal_Trigger(GetRemotePath(), GetSubInstrument());
    }
}

void CScpiManagerPartsContext::TraceError(int16_t code, const std::string& text, const std::string& info,
                                          bool bOverflow, IQVScpiChannel* pClient)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    const std::string address = ChannelText(pClient);
    SQvTraceError record;
    record.m_iInstrument = GetSubInstrument();
    record.m_pChannelAddress = address.c_str();
    record.m_iErrorNumber = code;
    record.m_pErrorText = text.c_str();
    record.m_pInfoText = info.c_str();
    record.m_bFlag = bOverflow;
    pSink->TraceError(0, &record);
}

void CScpiManagerPartsContext::TraceStatus(const char* pName, uint32_t value)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    SQvTraceStatus record;
    record.m_iInstrument = GetSubInstrument();
    record.m_pRegisterName = pName;
    record.m_nValue = value;
    pSink->TraceStatus(0, &record);
}

void CScpiManagerPartsContext::TraceParser(const char* pName)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    SQvTraceParser record;
    record.m_iInstrument = GetSubInstrument();
    record.m_pParserName = pName;
    pSink->TraceParser(0, &record);
}

void CScpiManagerPartsContext::TraceInput(bool bEnd, const char* pBytes, uint64_t count)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    const std::string address = CurrentChannelText(m_Manager);
    SQvTraceInput record;
    record.m_bMessageComplete = bEnd;
    record.m_iInstrument = GetSubInstrument();
    record.m_pChannelAddress = address.c_str();
    record.m_nByteCount = count;
    record.m_pData = pBytes;
    pSink->TraceInput(0, &record);
}

void CScpiManagerPartsContext::TraceOutput(bool bEnd, const char* pBytes, uint64_t count)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    const std::string address = CurrentChannelText(m_Manager);
    SQvTraceOutput record;
    record.m_bEnd = bEnd;
    record.m_iInstrument = GetSubInstrument();
    record.m_pChannelAddress = address.c_str();
    record.m_nByteCount = count;
    record.m_pData = pBytes;
    pSink->TraceOutput(0, &record);
}

void CScpiManagerPartsContext::TraceDeviceClear(const char* pKind, IQVScpiChannel* pChannel)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    const std::string address = ChannelText(pChannel);
    SQvTraceDeviceClear record;
    record.m_iInstrument = GetSubInstrument();
    record.m_pChannelAddress = address.c_str();
    record.m_pKind = pKind;
    pSink->TraceDeviceClear(0, &record);
}

void CScpiManagerPartsContext::TraceTrigger(IQVScpiChannel* pChannel)
{
    IQVScpiTraceNotificationSink* pSink = FindTraceSink();
    if (pSink == nullptr) {
        return;
    }
    const std::string address = ChannelText(pChannel);
    SQvTraceTrigger record;
    record.m_iInstrument = GetSubInstrument();
    record.m_pChannelAddress = address.c_str();
    pSink->TraceTrigger(0, &record);
}

void CScpiManagerPartsContext::PropagateStatusByte()
{
    CScpiStatusManagement& statusPart = m_Manager.GetStatusPart();
    const SChannelStatus status = statusPart.GetChannelStatus();
    if (IsScpiTraceOn_DeviceStatus()) {
        TraceStatus("STB", status.m_iSTB);
        TraceStatus("SRE", status.m_iSRE);
        TraceStatus("PPECond", status.m_iPPECond);
        TraceStatus("PPE", status.m_iPPE);
    }
    m_Manager.GetChannelPart().BroadcastStatus(status);
    statusPart.SetServiceRequestEvent((status.m_iSTB & StatusByte::kRequestService) != 0);
}

std::shared_ptr<CScpiManager> CScpiManagerPartsContext::ShareInputThreadPart()
{
    return std::shared_ptr<CScpiManager>(m_Manager.shared_from_this(), &m_Manager.GetInputThreadPart());
}

bool CScpiManagerPartsContext::HasDeviceManager()
{
    return m_Manager.FindOwner() != nullptr;
}

void CScpiManagerPartsContext::ReturnToDeviceManager()
{
    if (CScpiManagerOwner* pOwner = m_Manager.FindOwner()) {
        pOwner->RemoveManager(m_Manager.shared_from_this());
    }
}

}  // namespace QvOrvane
