/*
 * Puts registration, connection and remote-operation calls in front of the device manager, mostly
 * by handing them to its lists. Starting remote operation sets an event, hooks a handler into the
 * system-error list, starts the input threads and then opens the channels; stopping undoes this.
 * After a fatal error the handler counts a stop as running and gives the work to a pool thread,
 * which looks up the registered administration and stops it. The counter and its condition
 * variable are shared by the whole process, so teardown can wait until no such stop is left. Error
 * texts registered at run time live in a map that is searched before the standard table.
 */
#include "QvScpiMultichannelAdministration.h"

#include "QvFrameworkStatics.h"
#include "QvMutex.h"
#include "QvQVScpiDeviceManager.h"
#include "QvRandomUuid.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvSystemError.h"
#include "QvThreadPool.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorTable.h"

#include <chrono>
#include <condition_variable>

// The run object of "YKT_SCPI_StopRemote": stops remote operation after a
// fatal framework error. Owned by the pool thread; no fields of its own.
namespace {

// Stops started by a fatal error that have not ended yet; a device manager
// waits for them before it goes.
struct SSystemErrorStops {
    // Guards the counter, and is the lock that WaitForSystemErrorStops gives up while it sleeps on
    // m_Ended.
    CMutex m_Lock;
    std::condition_variable m_Ended;
    int m_nRunning QV_GUARDED_BY(m_Lock) = 0;
};

// The local static is built on first use, and C++ makes that construction thread-safe, so a fatal
// error on one thread and a waiting device manager on another meet the same counter.
SSystemErrorStops& SystemErrorStops()
{
    static SSystemErrorStops stops;
    return stops;
}

// Must be called exactly once for each increment in StopRemoteOnSystemError. One call too few
// leaves the counter above zero, and WaitForSystemErrorStops then runs into its timeout.
void SystemErrorStopEnded()
{
    SSystemErrorStops& stops = SystemErrorStops();
    CMutexLock locker(stops.m_Lock);
    --stops.m_nRunning;
    stops.m_Ended.notify_all();
}

class CSystemErrorThread : public QvOrvane::CThreadRunObject {
public:
    CSystemErrorThread() { m_bWantsFinishedEvent = false; }
    void Run() override
    {
        // Declared outside the try block, so its destructor runs on every way out: after a normal
        // stop, after the early return and after the catch handler. The stop is therefore reported
        // as ended only when Run has finished with the device manager.
        struct SEnd {
            ~SEnd() { SystemErrorStopEnded(); }
        } end;
        try {
            // The administration is looked up when the thread runs instead of being carried in the
            // run object. It may have been unregistered by then, which the null test below covers.
            auto* pAdministration = QvOrvane::QvQueryInterface<QvOrvane::IQVScpiMultichannelAdministration>(
                QvOrvane::QvGetRegisteredInterface(nullptr, QvOrvane::QvIID_IQVScpiMultichannelAdministration));
            // dynamic_cast gives null both for a null interface and for an administration that is
            // not part of a CQVScpiDeviceManager; in either case there is nothing to stop.
            auto* pDeviceManager = dynamic_cast<QvOrvane::CQVScpiDeviceManager*>(pAdministration);
            if (pDeviceManager == nullptr) {
                return;
            }
            // Comes before the stop, because StopRemoteOperation closes the channels and ends the
            // input threads.
            pDeviceManager->GetManagerList().AddCriticalSystemError();
            pAdministration->StopRemoteOperation();
        } catch (...) {
            // A failure while stopping after a fatal error has nobody to go to.
        }
    }
};

}  // namespace

namespace QvOrvane {

namespace {

constexpr char kStopRemoteThread[] = "YKT_SCPI_StopRemote";
constexpr int32_t kTimeCriticalPriority = 15;

// Only counts and starts a thread, so the code that raised the fatal error does not itself wait
// for m_AdminLock, the channels or the input threads. StopRemoteOperation removes this same
// function from the error list, so both places must name it.
void StopRemoteOnSystemError(CErrorObject* /*pError*/)
{
    {
        // Counted before the thread exists, so a waiter cannot see zero between the start of the
        // thread and its first instruction. The block ends the lock early because
        // SystemErrorStopEnded below takes it again.
        SSystemErrorStops& stops = SystemErrorStops();
        CMutexLock locker(stops.m_Lock);
        ++stops.m_nRunning;
    }
    auto* pRunObject = new CSystemErrorThread();
    CThread* pThread = CComponentShellThreadPool::AllocateThread(kStopRemoteThread);
    if (pThread == nullptr) {
        // Without a thread nobody takes over the run object and Run never happens, so the object
        // is deleted and the count taken back here.
        delete pRunObject;
        SystemErrorStopEnded();
        return;
    }
    pThread->Start(pRunObject, true, kTimeCriticalPriority);
}

// Builds both texts from the parameter name: "pScpiExternalChannel" gives the condition
// "pScpiExternalChannel != NULL" and the message "Null pointer detected (pScpiExternalChannel)".
void RequireChannel(IQVScpiChannel* pChannel, const char* pName)
{
    if (pChannel == nullptr) {
        const std::string message = std::string("Null pointer detected (") + pName + ")";
        const std::string condition = std::string(pName) + " != NULL";
        QV_SYSTEM_ERROR(condition.c_str(), nullptr, message.c_str(), -3);
    }
}

}  // namespace

CScpiMultichannelAdministration::CScpiMultichannelAdministration() = default;

// The predicate reads the counter under the lock, so a stop that ended before the call is not
// missed, and a wake-up while another stop still runs does not end the wait. The counter is
// process-wide: stops begun for any administration are waited for.
bool CScpiMultichannelAdministration::WaitForSystemErrorStops(uint32_t timeoutMs)
{
    SSystemErrorStops& stops = SystemErrorStops();
    CMutexLock locker(stops.m_Lock);
    return locker.WaitFor(stops.m_Ended, std::chrono::milliseconds(timeoutMs),
                          [&stops]() QV_REQUIRES(stops.m_Lock) { return stops.m_nRunning == 0; });
}

// Takes back only the error handler. The derived device manager is already destroyed when this
// base destructor runs, so DeviceManager() must not be used here; channels and input threads have
// to be stopped earlier through StopRemoteOperation.
CScpiMultichannelAdministration::~CScpiMultichannelAdministration()
{
    if (m_RemoteOperation.IsSet()) {
        RemoveStopRemoteOnSystemError(StopRemoteOnSystemError);
    }
}

// The cast is unchecked and holds only because the object is the base part of a
// CQVScpiDeviceManager. An instance created on its own would make every forwarding method
// undefined.
CQVScpiDeviceManager& CScpiMultichannelAdministration::DeviceManager()
{
    return static_cast<CQVScpiDeviceManager&>(*this);
}

bool CScpiMultichannelAdministration::Connect(IQVScpiChannel* pChannel, SConnectionInfo& info)
{
    if (pChannel == nullptr) {
        QV_SYSTEM_ERROR("pIConnection != NULL", nullptr, "Null pointer detected (pConnection)", -3);
    }
    return DeviceManager().GetConnectionsList().Connect(pChannel, info);
}

void CScpiMultichannelAdministration::Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info)
{
    if (pChannel == nullptr) {
        QV_SYSTEM_ERROR("pIConnection != NULL", nullptr, "Null pointer detected (pScpiConnection)", -3);
    }
    DeviceManager().GetConnectionsList().Disconnect(pChannel, info);
}

// Each call draws a new random id, so an observer that is removed and registered again does not
// get its former id back. The observer is already in the list when it receives the id.
void CScpiMultichannelAdministration::RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    DeviceManager().GetObserverList().AddObserver(pObserver);
    QvUuid id{};
    CreateRandomUuid(&id);
    pObserver->SetObserverId(id);
}

void CScpiMultichannelAdministration::UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    if (pObserver == nullptr) {
        // A null observer is reported and the call ends here, before the pointer is used.
        QV_REPORT_ERROR("pObserver != NULL",
                        "QvOrvane::CScpiMultichannelAdministration::UnregisterMultichannelEventObserver", nullptr,
                        "Invalid event observer pointer.", 1);
        return;
    }
    pObserver->SetObserverId(QvUuid{});
    DeviceManager().GetObserverList().RemoveObserver(pObserver);
}

bool CScpiMultichannelAdministration::RegisterParser(IQVScpiParser* pParser, const char* csName, int32_t ParserType,
                                                     bool bActive)
{
    if (pParser == nullptr) {
        QV_SYSTEM_ERROR("pParser != NULL", nullptr, "Null pointer detected (pParser)", -3);
    }
    DeviceManager().GetParserList().AddNewParser(pParser, csName, ParserType, bActive);
    return true;
}

void CScpiMultichannelAdministration::UnregisterParser(const char* csName)
{
    DeviceManager().GetParserList().RemoveParser(csName);
}

bool CScpiMultichannelAdministration::RegisterCmdSet(IQVScpiExecutionSink* pSink, uint64_t uParserTreeSize,
                                                     const void* pParserTree, const char* csName, int32_t ParserType,
                                                     bool bActive, bool bScpiParser, bool bHpParser,
                                                     const char* pDefaultHeader)
{
    // Only zero or not zero matters: type 0 makes the set always active, while 1 or 7 both make it
    // switchable. The list receives the derived set type, not ParserType itself.
    const int32_t setType = ParserType != 0 ? CmdSetType_Switchable : CmdSetType_AlwaysActive;
    DeviceManager().GetCmdSetList().AddCommandSet(pSink, uParserTreeSize, pParserTree, csName, setType, bActive,
                                                  bScpiParser, bHpParser, pDefaultHeader);
    return true;
}

void CScpiMultichannelAdministration::UnregisterCmdSet(const char* csName)
{
    DeviceManager().GetCmdSetList().RemoveCommandSet(csName);
}

// Texts are keyed by code, while queueCode is a separate value handed back by FindErrorText.
// Registering the same code again replaces both the text and the queue code.
void CScpiMultichannelAdministration::RegisterErrorText(int16_t code, int16_t queueCode, const char* csErrorText)
{
    if (csErrorText == nullptr || csErrorText[0] == '\0') {
        QV_SYSTEM_ERROR("(csErrorText != 0) && (csErrorText[0] != '\\0')", nullptr, "Missing error text", -3);
    }
    CCritSectionLocker locker(&m_ErrorTextLock, true);
    m_ErrorTexts[code] = SErrorText{queueCode, csErrorText};
}

// An unknown code is ignored. If the standard table also has the code, its text shows again, since
// the registered one no longer hides it.
void CScpiMultichannelAdministration::UnregisterErrorText(int16_t code)
{
    CCritSectionLocker locker(&m_ErrorTextLock, true);
    m_ErrorTexts.erase(code);
}

// Drops the queue code and turns a failed search into an empty string.
std::string CScpiMultichannelAdministration::GetErrorText(int16_t code)
{
    int16_t queueCode = 0;
    std::string text;
    return FindErrorText(code, queueCode, text) ? text : std::string();
}

bool CScpiMultichannelAdministration::FindErrorText(int16_t code, int16_t& queueCode, std::string& text)
{
    {
        // The text is copied while the lock is held, because another thread may replace or erase
        // the entry as soon as it is free. The block releases the lock before the standard table
        // is searched.
        CCritSectionLocker locker(&m_ErrorTextLock, true);
        const auto it = m_ErrorTexts.find(code);
        if (it != m_ErrorTexts.end()) {
            queueCode = it->second.m_iQueueCode;
            text = it->second.m_sText;
            return true;
        }
    }
    if (const char* pText = FindStandardScpiErrorText(code)) {
        // A standard error is queued under its own number: if -113 is found here, queueCode
        // becomes -113. When neither source has the code, both output parameters keep their former
        // values.
        queueCode = code;
        text = pText;
        return true;
    }
    return false;
}

bool CScpiMultichannelAdministration::IsRemoteOperationStarted()
{
    return m_RemoteOperation.IsSet();
}

// A second start returns without effect. m_AdminLock is held to the end, so a stop requested
// meanwhile waits until the start is complete and then undoes all of it.
void CScpiMultichannelAdministration::StartRemoteOperation()
{
    CCritSectionLocker locker(&m_AdminLock, true);
    if (m_RemoteOperation.IsSet()) {
        return;
    }
    m_RemoteOperation.Set();
    // Hooked in before threads and channels start, so a fatal error during the start already leads
    // to a stop; its pool thread waits for m_AdminLock until this method returns.
    AddStopRemoteOnSystemError(StopRemoteOnSystemError);
    // The input threads come before the channels, so they have been started by the time the first
    // channel is opened.
    DeviceManager().GetManagerList().StartAllInputThreads();
    DeviceManager().GetChannelLayer().OpenAll();
    DeviceManager().ApplyIPv6Setting();
}

// May be called by a client and by the pool thread at the same time; the one that gets the lock
// second finds the event reset and returns.
void CScpiMultichannelAdministration::StopRemoteOperation()
{
    CCritSectionLocker locker(&m_AdminLock, true);
    if (!m_RemoteOperation.IsSet()) {
        return;
    }
    m_RemoteOperation.Reset();
    RemoveStopRemoteOnSystemError(StopRemoteOnSystemError);
    // The reverse of the start: channels close first, then the input threads that served them
    // stop.
    DeviceManager().GetChannelLayer().CloseAll();
    DeviceManager().GetManagerList().StopAllInputThreads();
}

bool CScpiMultichannelAdministration::RegisterExternalChannel(IQVScpiChannel* pChannel)
{
    RequireChannel(pChannel, "pScpiExternalChannel");
    DeviceManager().GetChannelLayer().AddChannel(pChannel, IsRemoteOperationStarted());
    return true;
}

void CScpiMultichannelAdministration::UnregisterExternalChannel(IQVScpiChannel* pChannel)
{
    RequireChannel(pChannel, "pScpiExternalChannel");
    DeviceManager().GetChannelLayer().RemoveChannel(pChannel, IsRemoteOperationStarted());
}

// Compares the connection name exactly, and the first match in the channel layer's order wins. A
// null name is treated as an empty one, and the output pointer stays untouched when nothing
// matches.
bool CScpiMultichannelAdministration::FindExternalChannel(const char* csName, CInterfacePtr<IQVScpiChannel>& channel)
{
    const std::string name = csName != nullptr ? csName : "";
    CChannelLayer::Channels channels;
    DeviceManager().GetChannelLayer().GetChannels(channels);
    for (const auto& candidate : channels) {
        SConnectionInfo info;
        candidate->GetConnectionInfo(info);
        if (info.m_sConnectionName == name) {
            channel = candidate;
            return true;
        }
    }
    return false;
}

// With a null ppParser this is a plain test for existence. Otherwise the pointer is written on
// failure too, as null, so callers need not preset it.
bool CScpiMultichannelAdministration::FindParser(const char* csName, IQVScpiParser** ppParser)
{
    IQVScpiParser* pParser = DeviceManager().GetParserList().FindParser(csName);
    if (ppParser != nullptr) {
        *ppParser = pParser;
    }
    return pParser != nullptr;
}

bool CScpiMultichannelAdministration::FindCmdSetExecutionSink(const char* csName, IQVScpiExecutionSink** ppSink)
{
    return DeviceManager().GetCmdSetList().FindExecutionSink(csName, ppSink);
}

void CScpiMultichannelAdministration::GetExternalChannels(std::vector<CInterfacePtr<IQVScpiChannel>>& channels)
{
    DeviceManager().GetChannelLayer().GetChannels(channels);
}

bool CScpiMultichannelAdministration::HasConnections()
{
    return GetConnectionCount() != 0;
}

// Reports 0 while remote operation is stopped, without asking the connections list. HasConnections
// builds on this and so gives false in that state.
uint64_t CScpiMultichannelAdministration::GetConnectionCount()
{
    return IsRemoteOperationStarted() ? DeviceManager().GetConnectionsList().GetConnectionCount() : 0;
}

int32_t CScpiMultichannelAdministration::GetVirtualInstrumentBoundary()
{
    return DeviceManager().GetVirtualInstrumentBoundaryValue();
}

void CScpiMultichannelAdministration::GetChildInstanceSettings(SProcessRole& settings)
{
    DeviceManager().GetChildInstance(settings);
}

bool CScpiMultichannelAdministration::SetChildInstanceSettings(const SProcessRole& settings)
{
    DeviceManager().SetChildInstance(settings);
    return true;
}

}  // namespace QvOrvane
