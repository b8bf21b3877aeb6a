/*
 * Turns a requested delay into a pending operation that a pool thread keeps open until the time
 * has passed. The relative and the absolute command both parse and round a delay and end in
 * StartHrTimer, which lists a run object, adds its operation and starts the thread. Run then
 * waits, takes the object off the list and removes the operation. m_RunningLock guards the list of
 * running timers, m_TimerLock the counter function, its frequency and the start slots indexed by
 * remote path. The absolute command needs a start counter stored earlier by its SET form; a
 * disconnect wipes that slot.
 */
#include "QvScpiCommandTemplates.h"

// The high-resolution timer: SYSTem:TIME:HRTimer:RELative waits a number of
// milliseconds, :ABSolute until a number of milliseconds after the session's
// :ABSolute:SET, each as a pending operation that *OPC, *OPC? and *WAI wait for.

#include <algorithm>
#include <cmath>
#include <new>

#include "QvPerformanceDiagnose.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemDateTime.h"
#include "QvThreadPool.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;

constexpr char kHrTimerThread[] = "YKT_SKT_HrTimer";
constexpr int16_t kUndefinedHeader = -113;
constexpr int16_t kIllegalParameterValue = -224;
constexpr int16_t kOutOfMemory = -291;
// The largest value a client may send. RoundDelay lowers it by one, so 4294967295 is accepted and
// waits 4294967294 ms.
constexpr double kLongestDelayMs = 4294967295.0;
constexpr char kCounterFailed[] = "Reading performance counter failed.";

// The time parameter in milliseconds, 0 .. 2^32 - 1, else -224.
int32_t ReadDelay(Data& data, double* pMs)
{
    double ms = 0;
    const int32_t result = data.GetDoubleParameter(&ms, 0);
    if (result != Data::Done) {
        return result;
    }
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too.
    if (!(ms >= 0.0 && ms <= kLongestDelayMs)) {
        return data.SetScpiError(kIllegalParameterValue);
    }
    *pMs = ms;
    return Data::Done;
}

// The longest wait stays finite: 0xFFFFFFFF is the event wait's "infinite".
constexpr uint32_t kLongestWaitMs = 0xFFFFFFFEu;

// Rounds half up and clamps to what the event wait takes: 2.5 gives 3, 0.4 gives 0. Negative input
// is normal, because HrTimerAbsolute passes the time left to a target that may have gone by; it
// gives 0 as well.
uint32_t RoundDelay(double ms)
{
    const double rounded = std::floor(ms + 0.5);
    if (!(rounded > 0.0)) {
        return 0;
    }
    // Compared as double before the cast, since converting a double outside the range of uint32_t
    // is undefined behaviour.
    return rounded >= static_cast<double>(kLongestWaitMs) ? kLongestWaitMs : static_cast<uint32_t>(rounded);
}

}  // namespace

// ---- run object ---------------------------------------------------------------

CScpiCommandTemplates::CSystemTimeHrtimerRunObject::CSystemTimeHrtimerRunObject(
    CScpiCommandTemplates& owner, uint32_t remotePath, std::shared_ptr<IQVScpiStatusManagement> pStatus,
    uint32_t delayMs, CQvEvent* pDeviceClear, CQvEvent* pStop)
    : m_Owner(owner),
      m_iRemotePath(remotePath),
      m_pStatusManagement(std::move(pStatus)),
      m_iDelayMs(delayMs),
      m_pDeviceClearEvent(pDeviceClear),
      m_pStopEvent(pStop)
{
}

CScpiCommandTemplates::CSystemTimeHrtimerRunObject::~CSystemTimeHrtimerRunObject() = default;

void CScpiCommandTemplates::CSystemTimeHrtimerRunObject::Run()
{
    // A device clear ends the wait through the operation it clears
    // (PendingOperationsCleared), so only its own client's clear does.
    CQvEvent* const events[] = {m_pStopEvent, &m_AbortEvent};
    // The result is not looked at: stop, abort and an elapsed delay all lead to the same cleanup.
    CQvEvent::WaitForAny(2, events, m_iDelayMs);
    // Must come before the fields are reset. AbortHrTimers and GetRunningHrTimerDelays read listed
    // timers under m_RunningLock, so once this call has returned neither can reach the object.
    m_Owner.ForgetHrTimer(this);
    if (m_pStatusManagement != nullptr) {
        m_pStatusManagement->RemovePendingOperation(m_iPendingOperation);
    }
    m_iPendingOperation = 0;
    m_iDelayMs = 0;
    m_pDeviceClearEvent = nullptr;
    m_pStopEvent = nullptr;
    // The last reference may go here, on the pool thread.
    m_pStatusManagement.reset();
}

void CScpiCommandTemplates::CSystemTimeHrtimerRunObject::Abort()
{
    // The pool's abort ends the wait like a device clear.
    m_AbortEvent.Set();
}

// ---- observer -----------------------------------------------------------------

void CScpiCommandTemplates::CHrTimerObserver::Disconnect(IQVScpiChannel* /*pChannel*/, const SConnectionInfo& info,
                                                         const char* /*pDisplayName*/)
{
    // Without this, a later session on the same remote path would find the slot still valid and
    // measure from the old start. Timers already running are not ended here.
    m_Owner.ClearHrTimerSlot(info.m_iRemotePath);
}

void CScpiCommandTemplates::CHrTimerObserver::PendingOperationsCleared(uint32_t remotePath, uint32_t /*subInstrument*/,
                                                                       const std::vector<uint64_t>& operations)
{
    m_Owner.AbortHrTimers(remotePath, operations);
}

// Only signals the matching timers; each one leaves the list on its own thread. The list therefore
// does not change during the loop, and the held lock keeps a listed timer from passing
// ForgetHrTimer while its pointer is in use.
void CScpiCommandTemplates::AbortHrTimers(uint32_t remotePath, const std::vector<uint64_t>& ids)
{
    CMutexLock lock(m_RunningLock);
    for (CSystemTimeHrtimerRunObject* pTimer : m_aRunningTimers) {
        if (pTimer->GetRemotePath() == remotePath &&
            std::find(ids.begin(), ids.end(), pTimer->m_iPendingOperation) != ids.end()) {
            pTimer->Abort();
        }
    }
}

void CScpiCommandTemplates::ForgetHrTimer(CSystemTimeHrtimerRunObject* pTimer)
{
    CMutexLock lock(m_RunningLock);
    m_aRunningTimers.erase(std::remove(m_aRunningTimers.begin(), m_aRunningTimers.end(), pTimer),
                           m_aRunningTimers.end());
}

void CScpiCommandTemplates::AttachHrTimerObserver()
{
    // The flag keeps the result of the registration, so a failed attempt is repeated by the next
    // call and DetachHrTimerObserver unregisters only what was registered.
    if (!m_bHrTimerObserverRegistered) {
        m_bHrTimerObserverRegistered =
            CScpiAdministrationTemplate::RegisterMultichannelEventObserver(&m_HrTimerObserver);
    }
}

void CScpiCommandTemplates::DetachHrTimerObserver()
{
    if (m_bHrTimerObserverRegistered) {
        m_bHrTimerObserverRegistered = false;
        CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(&m_HrTimerObserver);
    }
}

// ---- counter and slots -----------------------------------------------------------

void CScpiCommandTemplates::SetHrTimerCounter(PerformanceCounter counter, int64_t frequency)
{
    CMutexLock lock(m_TimerLock);
    // A null argument selects ReadPerformanceCounter, so the pointer stored here can be called
    // without a test. A frequency below 1 makes the absolute commands answer -113.
    m_pCounter = counter != nullptr ? counter : ReadPerformanceCounter;
    m_iPerformanceFrequency = frequency;
}

int64_t CScpiCommandTemplates::GetPerformanceFrequency()
{
    CMutexLock lock(m_TimerLock);
    return m_iPerformanceFrequency;
}

bool CScpiCommandTemplates::ReadHrTimerCounter(int64_t* pValue)
{
    PerformanceCounter counter = nullptr;
    {
        // Only the pointer is copied under the lock; the counter function itself runs without it.
        CMutexLock lock(m_TimerLock);
        counter = m_pCounter;
    }
    return counter(pValue);
}

std::vector<uint32_t> CScpiCommandTemplates::GetRunningHrTimerDelays()
{
    // A listed timer's delay stays as it was made until it leaves the list.
    CMutexLock lock(m_RunningLock);
    std::vector<uint32_t> delays;
    for (const CSystemTimeHrtimerRunObject* pTimer : m_aRunningTimers) {
        delays.push_back(pTimer->GetDelayMs());
    }
    return delays;
}

void CScpiCommandTemplates::ClearHrTimerSlot(uint32_t remotePath)
{
    CMutexLock lock(m_TimerLock);
    // A path beyond the table has no slot, so there is nothing to clear and the table is not
    // grown.
    if (remotePath < m_aTimerSlots.size()) {
        m_aTimerSlots[remotePath] = SHrTimerSlot{};
    }
}

// ---- starting a wait ---------------------------------------------------------------

int32_t CScpiCommandTemplates::StartHrTimer(CCommandExecutionData& data, uint32_t delayMs)
{
    IQVScpiStatusManagement* pStatus = data.GetStatusManagement();
    if (pStatus == nullptr) {
        return data.SetExecutionError();
    }
    // No thread is needed: the operation is added and removed at once. An absolute wait whose
    // target has already passed ends here.
    if (delayMs == 0) {
        uint64_t id = 0;
        pStatus->AddPendingOperation(&id);
        return pStatus->RemovePendingOperation(id) ? Data::Done : data.SetExecutionError();
    }
    IQVScpiDeviceManagement* pDevice = data.GetDeviceManagement();
    CQvEvent* pDeviceClear = pDevice != nullptr ? pDevice->GetDeviceClearEvent() : nullptr;
    CQvEvent* pStop = pDevice != nullptr ? pDevice->GetStopEvent() : nullptr;
    if (pDeviceClear == nullptr || pStop == nullptr) {
        return data.SetExecutionError();
    }
    // A share of the session's manager keeps the events alive during the wait;
    // without device manager the caller keeps the manager alive itself.
    std::shared_ptr<IQVScpiStatusManagement> pShared;
    if (IQVScpiMultichannelFunctionality* pFunctionality = Data::GetMultichannelFunctionality()) {
        pShared = pFunctionality->GetStatusManagement(data.GetRemotePath());
    }
    // When no manager was found, or a different one, this builds a pointer to pStatus that owns
    // nothing; resetting it in Run deletes nothing.
    if (pShared.get() != pStatus) {
        pShared = std::shared_ptr<IQVScpiStatusManagement>(std::shared_ptr<void>(), pStatus);
    }
    // Taken before the run object is built, so a failed allocation has only the thread to give
    // back.
    CThread* pThread = CComponentShellThreadPool::AllocateThread(kHrTimerThread);
    if (pThread == nullptr) {
        return data.SetExecutionError();
    }
    CSystemTimeHrtimerRunObject* pRunObject = new (std::nothrow)
        CSystemTimeHrtimerRunObject(*this, data.GetRemotePath(), std::move(pShared), delayMs, pDeviceClear, pStop);
    if (pRunObject == nullptr) {
        CComponentShellThreadPool::ReleaseThread(pThread);
        return data.SetScpiError(kOutOfMemory);
    }
    {
        // Listed before its operation exists, so a clear of it finds the timer.
        CMutexLock lock(m_RunningLock);
        m_aRunningTimers.push_back(pRunObject);
        // Still under the lock, because AbortHrTimers compares this id: it sees either no timer or
        // one with its id filled in.
        pStatus->AddPendingOperation(&pRunObject->m_iPendingOperation);
    }
    // Run never executes if the start fails, so its cleanup is done here in the same order. After
    // a successful start the timer may already have finished, so pRunObject is not touched again.
    if (!pThread->Start(pRunObject, true, 0)) {
        ForgetHrTimer(pRunObject);
        pStatus->RemovePendingOperation(pRunObject->m_iPendingOperation);
        return data.SetExecutionError();
    }
    return Data::Done;
}

// ---- commands ----------------------------------------------------------------------

int32_t CScpiCommandTemplates::HrTimerRelative(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        return Data::Done;
    }
    double ms = 0;
    const int32_t result = ReadDelay(data, &ms);
    if (result != Data::Done) {
        return result;
    }
    return StartHrTimer(data, RoundDelay(ms));
}

int32_t CScpiCommandTemplates::HrTimerAbsoluteSet(CCommandExecutionData& data)
{
    const int64_t frequency = GetPerformanceFrequency();
    if (frequency < 1) {
        return data.SetScpiError(kUndefinedHeader);
    }
    const uint32_t path = data.GetRemotePath();
    if (data.IsQuery()) {
        // A copy taken under the lock, so the seven numbers belong to one start time even if the
        // slot changes while they are written.
        SHrTimerSlot slot;
        {
            CMutexLock lock(m_TimerLock);
            if (path < m_aTimerSlots.size()) {
                slot = m_aTimerSlots[path];
            }
        }
        if (slot.m_bValid == 0) {
            static constexpr char kNone[] = "0,0,0,0,0,0,0";
            return data.WriteRawValue(kNone, sizeof kNone - 1, true);
        }
        int32_t result = Data::Done;
        for (uint16_t value : slot.m_aStartDate) {
            // After the first failed write the remaining values are skipped and that error is
            // returned.
            result = result == Data::Done ? data.WriteInteger(value) : result;
        }
        for (uint16_t value : slot.m_aStartTime) {
            result = result == Data::Done ? data.WriteInteger(value) : result;
        }
        return result;
    }
    SQvTime time;
    SQvDate date;
    // Both clocks are read before m_TimerLock is taken: waiting for the lock then does not shift
    // the start, and ReadHrTimerCounter takes the same lock itself.
    GetUtcDateTime(&time, &date);
    int64_t counter = 0;
    const bool bRead = ReadHrTimerCounter(&counter);
    CMutexLock lock(m_TimerLock);
    SHrTimerSlot& slot = TimerSlotLocked(path);
    // Emptied before the read is judged, so a failed counter read leaves no older start time
    // behind.
    slot = SHrTimerSlot{};
    if (!bRead) {
        return data.SetExecutionErrorText(kCounterFailed);
    }
    slot.m_iStartCounter = counter;
    slot.m_aStartDate[0] = date.m_nYear;
    slot.m_aStartDate[1] = date.m_nMonth;
    slot.m_aStartDate[2] = date.m_nDay;
    slot.m_aStartTime[0] = time.m_nHour;
    slot.m_aStartTime[1] = time.m_nMinute;
    slot.m_aStartTime[2] = time.m_nSecond;
    slot.m_aStartTime[3] = time.m_nMillisecond;
    slot.m_bValid = 1;
    return Data::Done;
}

int32_t CScpiCommandTemplates::HrTimerAbsoluteClear(CCommandExecutionData& data)
{
    if (!data.IsQuery()) {
        CMutexLock lock(m_TimerLock);
        const uint32_t path = data.GetRemotePath();
        if (path < m_aTimerSlots.size()) {
            // Dropping the flag is enough, since readers test it before they use the other fields.
            m_aTimerSlots[path].m_bValid = 0;
        }
    }
    return Data::Done;
}

int32_t CScpiCommandTemplates::HrTimerAbsolute(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        return Data::Done;
    }
    const int64_t frequency = GetPerformanceFrequency();
    if (frequency < 1) {
        return data.SetScpiError(kUndefinedHeader);
    }
    double ms = 0;
    const int32_t result = ReadDelay(data, &ms);
    if (result != Data::Done) {
        return result;
    }
    int64_t start = 0;
    {
        CMutexLock lock(m_TimerLock);
        const uint32_t path = data.GetRemotePath();
        if (path >= m_aTimerSlots.size() || m_aTimerSlots[path].m_bValid == 0) {
            return data.SetExecutionErrorText("No timer start time set.");
        }
        // Copied out so that the lock is free again when ReadHrTimerCounter takes it.
        start = m_aTimerSlots[path].m_iStartCounter;
    }
    int64_t now = 0;
    if (!ReadHrTimerCounter(&now)) {
        return data.SetExecutionErrorText(kCounterFailed);
    }
    // At 10000000 ticks per second, 25000000 ticks are 2500 ms: a request of 4000 leaves 1500 to
    // wait, one of 2000 gives -500 and so no wait. Converting to double before multiplying keeps
    // ticks times 1000 from overflowing int64_t.
    const double elapsedMs = static_cast<double>(now - start) * 1000.0 / static_cast<double>(frequency);
    return StartHrTimer(data, RoundDelay(ms - elapsedMs));
}

}  // namespace QvOrvane
