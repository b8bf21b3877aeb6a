/*
 * Runs the start of remote operation on a pool thread and makes a stop, a new start and the
 * destructor wait for it. The event m_StartFinished links them: it is set while no start is
 * running, OnStartRemote resets it before it launches the thread, and Run sets it on each way out.
 * Since this object is itself the run object, it must not go away before that last signal.
 */
#include "QvFwManagementEventControl.h"

#include "QvScpiDeviceManagerInterfaces.h"
#include "QvSystemError.h"
#include "QvThreadPool.h"

namespace QvOrvane {

namespace {

constexpr const char kStartRemoteThread[] = "StartRemote";

}  // namespace

// The event starts out set and needs a manual reset, so a first start, a stop without a start or
// the destructor does not block.
CFwManagementEventControl::CFwManagementEventControl(uint32_t overstayReportMs)
    : m_StartFinished(false, false), m_uOverstayReportMs(overstayReportMs)
{
    // Nothing else waits for the run: the pool thread keeps no finished event.
    m_bWantsFinishedEvent = false;
}

CFwManagementEventControl::~CFwManagementEventControl()
{
    // The run sets m_StartFinished last: it must not meet a destroyed event.
    AwaitStartRemoteEnd("QvOrvane::CFwManagementEventControl::~CFwManagementEventControl");
}

void CFwManagementEventControl::Run()
{
    auto* pAdministration =
        QvQueryInterface<IQVScpiMultichannelAdministration>(static_cast<IQVFwManagementEventControl*>(this));
    if (pAdministration == nullptr) {
        QV_REPORT_ERROR("pScpiMultichannelAdministration != NULL", "QvOrvane::CFwManagementEventControl::Run", this,
                        "Component doesn't provide IQVScpiMultichannelAdministration interface.", -3);
    } else {
        try {
            pAdministration->StartRemoteOperation();
        } catch (...) {
            // Signalled before the exception goes on; otherwise the waiters would wait forever.
            m_StartFinished.Set();
            throw;
        }
    }
    m_StartFinished.Set();
}

bool CFwManagementEventControl::WaitForStartRemote(uint32_t timeoutMs)
{
    return m_StartFinished.Wait(timeoutMs) == CQvEvent::WaitResult_Signaled;
}

// Waits in two stages: if the limited wait runs out, the delay is reported under the caller's
// name, and then the wait goes on without limit.
void CFwManagementEventControl::AwaitStartRemoteEnd(const char* pFunction)
{
    if (WaitForStartRemote(m_uOverstayReportMs)) {
        return;
    }
    QV_REPORT_ERROR("WaitForStartRemote()", pFunction, this,
                    "The start of remote operation has not finished; waiting for its end.", 1);
    m_StartFinished.Wait(CQvEvent::Infinite);
}

int32_t CFwManagementEventControl::OnBeginStartRemote()
{
    if (IQVFwManagementEventControl* pFirmware = GetFirmwareEventControl()) {
        pFirmware->BeginStartRemote();
    }
    return 0;
}

int32_t CFwManagementEventControl::OnStartRemote()
{
    // A start still running keeps the run object; this one waits for it.
    if (!WaitForStartRemote(kStartWaitMs)) {
        QV_REPORT_ERROR("WaitForStartRemote()", "QvOrvane::CFwManagementEventControl::OnStartRemote", this,
                        "The previous start of remote operation has not finished.", 1);
        return 0;
    }
    // Must come before the thread is started. A quick run could otherwise signal first, and this
    // reset would wipe out its signal.
    m_StartFinished.Reset();
    try {
        CComponentShellThreadPool::AllocateAndStartThread(kStartRemoteThread, this, this, false, 0);
    } catch (...) {
        // No thread was started that could signal the end, so it is done here.
        m_StartFinished.Set();
        throw;
    }
    return 0;
}

int32_t CFwManagementEventControl::OnStopRemote()
{
    // Ends any running start first, so that StopRemoteOperation does not overlap with
    // StartRemoteOperation.
    AwaitStartRemoteEnd("QvOrvane::CFwManagementEventControl::OnStopRemote");
    if (auto* pAdministration =
            QvQueryInterface<IQVScpiMultichannelAdministration>(static_cast<IQVFwManagementEventControl*>(this))) {
        pAdministration->StopRemoteOperation();
    }
    if (IQVFwManagementEventControl* pFirmware = GetFirmwareEventControl()) {
        pFirmware->StopRemote();
    }
    return 0;
}

}  // namespace QvOrvane
