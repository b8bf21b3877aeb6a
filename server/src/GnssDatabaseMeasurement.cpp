// Start, stop and reset of a measurement, and the operations through which the command
// handlers take fixes, protocol messages, SMS text and carrier-to-noise values, end a
// process and re-initialise the assistance data.
#include <Taviron/GnssDatabase.h>
#include <Taviron/QuestionableBits.h>

#include <Corvel/LppGlobalParams.h>

#include <chrono>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;
using QvOrvane::CQvEvent;

// Bound of one wait, not of a whole operation. A start may stop the old thread, wait for late ones
// and wait for the new one, which can add up to nearly 6 seconds.
constexpr std::uint32_t kThreadBoundMs = 2000;

// Polls without blocking. The running event must stay set after a wait has succeeded: the start
// waits for it, and a later stop polls it again.
bool Signalled(CQvEvent& event)
{
    return event.Wait(0) == CQvEvent::WaitResult_Signaled;
}

}  // namespace

// Waits for threads that outlived their stop, with one deadline for the whole list: of 2000 ms, a
// first thread that needs 1500 leaves 500 for the second. It gives up at the first thread still
// running and keeps that one and those after it. A bound of 0 just collects finished threads.
bool CGnssDatabase::JoinLateThreads(std::uint32_t boundMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    for (auto it = m_lateThreads.begin(); it != m_lateThreads.end();) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A passed deadline is turned into 0, because a negative rest would become a huge unsigned
        // wait.
        if (!(*it)->WaitForEnd(static_cast<std::uint32_t>(left.count() > 0 ? left.count() : 0))) {
            return false;
        }
        it = m_lateThreads.erase(it);  // joins a thread that has returned
    }
    return true;
}

// A thread that misses the bound moves to m_lateThreads: m_thread becomes free, yet the object
// stays owned until it can be joined. Without a thread it succeeds at once. The callers hold
// m_controlLock.
bool CGnssDatabase::EndThread(std::uint32_t boundMs)
{
    if (m_thread && !m_thread->WaitForEnd(boundMs)) {
        m_lateThreads.push_back(std::move(m_thread));
        return false;
    }
    m_thread.reset();
    return true;
}

// Ends a running measurement, clears what it left and returns once the new thread has signalled
// that it runs. Without a plug-in, error is untouched because RequirePlugin has already reported.
bool CGnssDatabase::StartMeasurementThread(std::uint32_t mode, std::int16_t& error)
{
    Locker control(&m_controlLock, true);
    Log("SCPI::CGnssDatabase::StartMeasurementThread()");
    m_measurementMode = mode;
    if (!RequirePlugin()) {
        return false;
    }
    if (Signalled(m_RunningEvent) && !StopMeasurementThread(error)) {
        return false;
    }
    // A thread that ended late still needs its stop event: wait for it before the reset.
    if (!JoinLateThreads(kThreadBoundMs)) {
        error = -200;
        return false;
    }
    // Must be reset before the thread starts, otherwise the wait below could succeed on the signal
    // of the previous run.
    m_RunningEvent.Reset();
    m_MeasThreadStopEvent.Reset();
    SetStatusBit(Questionable::kRegister, Questionable::kExecutionError, false);
    {
        Locker hold(&m_fixQueueLock, true);
        m_fixQueue.clear();
        m_fixOverflowReported = false;
    }
    m_thread.reset(QvPlatform::CPlatformThread::Start(&CGnssDatabase::MeasurementThreadEntry, this, 0));
    if (!m_thread) {
        m_MeasThreadStopEvent.Set();
        error = -200;
        return false;
    }
    Log("Measurement Thread Created");
    if (m_RunningEvent.Wait(kThreadBoundMs) != CQvEvent::WaitResult_Signaled) {
        // The stop event stays set, so a thread that comes up late ends by itself; the next start
        // waits for it before resetting the event.
        m_MeasThreadStopEvent.Set();
        m_lateThreads.push_back(std::move(m_thread));
        error = -200;
        return false;
    }
    return true;
}

// Succeeds at once when nothing runs. The session is stopped before the thread is told to end,
// whereas ResetMeasurementThreadParams aborts it after the thread has ended.
bool CGnssDatabase::StopMeasurementThread(std::int16_t& error)
{
    Locker control(&m_controlLock, true);
    Log("SCPI::CGnssDatabase::StopMeasurementThread()");
    if (!Signalled(m_RunningEvent)) {
        return true;
    }
    if (const auto plugin = PluginRef()) {
        plugin->StopSession();
    }
    m_MeasThreadStopEvent.Set();
    if (!EndThread(kThreadBoundMs)) {
        // Counts as not running from here on, but the stop event is left set for the thread that
        // is still on its way out.
        m_RunningEvent.Reset();
        error = -200;
        Log("Close Measr Thread");
        return false;
    }
    m_RunningEvent.Reset();
    // The stop event is shared by current and late threads, so it is lowered here just when no
    // late one is left.
    if (JoinLateThreads(0)) {
        m_MeasThreadStopEvent.Reset();
    }
    return true;
}

bool CGnssDatabase::ResetMeasurementThreadParams(std::int16_t& error)
{
    Locker control(&m_controlLock, true);
    Log("SCPI::CGnssDatabase::ResetMeasurementThreadParams()");
    // Only the measurement's own condition bits: errors, enable masks and events stay.
    for (std::uint32_t bit : {Questionable::kTestEnded, Questionable::kFixArrived, Questionable::kFixesArrived,
                              Questionable::kDeviceError, Questionable::kExecutionError}) {
        SetStatusBit(Questionable::kRegister, bit, false);
    }
    if (!Signalled(m_RunningEvent)) {
        return true;
    }
    m_MeasThreadStopEvent.Set();
    Log("SCPI::CGnssDatabase::m_MeasThreadStopEvent Flag Enabled");
    if (!EndThread(kThreadBoundMs)) {
        m_RunningEvent.Reset();
        error = -200;
        Log("Close Measr Thread");
        return false;
    }
    // Reached after the thread has ended; on a time-out above the session is not aborted.
    if (const auto plugin = PluginRef()) {
        plugin->AbortSession();
    }
    m_RunningEvent.Reset();
    if (JoinLateThreads(0)) {
        m_MeasThreadStopEvent.Reset();
    }
    return true;
}

// A plain query: a missing plug-in gives false without an error entry, and a check result of 0
// means ready.
bool CGnssDatabase::IsReadyToStart()
{
    const auto plugin = PluginRef();
    return plugin && plugin->PreStartCheck() == 0;
}

// Moves the oldest fix into the record. With an empty queue the record and m_fixFetched stay
// unchanged.
void CGnssDatabase::GetPositionFixes(PositionFixRecord& record)
{
    Locker hold(&m_fixQueueLock, true);
    Log("SCPI::CGnssDatabase::GetPositionFixes()");
    if (m_fixQueue.empty()) {
        return;
    }
    record = std::move(m_fixQueue.front());
    m_fixQueue.pop_front();
    // The bits fall with the last fix: of three queued fixes, the third fetch clears them. This
    // happens under the queue lock, so no fix queued under it can slip in between.
    if (m_fixQueue.empty()) {
        SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, false);
        SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, false);
        SetStatusBit(Questionable::kRegister, Questionable::kDeviceError, false);
    }
    m_fixFetched = true;
}

void CGnssDatabase::GetLbsMessageData(std::string& answer)
{
    answer = "NONE;";
    // Called before the queue lock because it takes the settings lock; the two are not nested
    // here.
    if (!RequirePlugin()) {
        return;
    }
    const auto plugin = PluginRef();
    Locker hold(&m_fixQueueLock, true);
    // The plug-in works on the list itself, then one message per call leaves from the front. With
    // "A" and "B" waiting, the answers are "A;" and then "B;".
    plugin->GetMessages(m_protocolMessages);
    if (!m_protocolMessages.empty()) {
        answer = m_protocolMessages.front() + ";";
        m_protocolMessages.erase(m_protocolMessages.begin());
    }
}

void CGnssDatabase::GetLbsSmsData(std::string& answer)
{
    Log("SCPI::CGnssDatabase::GetLbsSmsData()");
    answer = "NONE;";
    if (!RequirePlugin()) {
        return;
    }
    const auto plugin = PluginRef();
    Locker hold(&m_fixQueueLock, true);
    // The plug-in hands out each text once and answers empty afterwards; an empty answer
    // must not wipe a text that the measurement thread collected before.
    std::string fresh;
    plugin->GetSmsData(fresh);
    if (!fresh.empty()) {
        m_smsText = std::move(fresh);
    }
    if (!m_smsText.empty()) {
        answer = m_smsText + ";";
        // A text is handed out once; the next query without a new one answers "NONE;".
        m_smsText.clear();
        return;
    }
    Log("smsMessage is empty. So value of NONE should return. ");
}

void CGnssDatabase::GetCarrierToNoiseRatios(CarrierToNoiseRatios& ratios)
{
    ratios.satelliteIds.clear();
    ratios.values.clear();
}

// Changes status bits alone: the fix bits fall and kTestEnded is raised. It cannot fail.
bool CGnssDatabase::Exit(std::int16_t& error)
{
    Log("SCPI::CGnssDatabase::Exit");
    SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, false);
    SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, false);
    SetStatusBit(Questionable::kRegister, Questionable::kTestEnded, true);
    error = 0;
    return true;
}

bool CGnssDatabase::ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error)
{
    Log("SCPI::CGnssDatabase::ReInitializeAssistanceData");
    error = 0;
    if (!RequirePlugin()) {
        return false;
    }
    {
        // The plug-in reads LppGlobalParams on this thread and writes its error string.
        Locker hold(&m_settingsLock, true);
        std::int16_t pluginError = 0;
        m_plugin->ReInitializeAssistanceData(value, pluginError);
        // A plug-in failure is entered here with the plug-in's text; the caller still gets error 0
        // and true. ReportScpiError takes the settings lock again, which relies on its
        // re-entrance.
        if (pluginError != 0) {
            ReportScpiError(pluginError, LppGlobalParams::instance().getErrorString());
        }
    }
    error = 0;
    return true;
}

}  // namespace Taviron
