#pragma once
// CFwManagementEventControl: the device manager's firmware-management event
// control. StartRemote (slot 26) starts remote operation on the pool thread
// "StartRemote" and returns at once; StopRemote (slot 27) stops it on the
// caller's thread and then passes the event on to a firmware component's
// event control (-932 at the root), as BeginStartRemote (slot 25) does.
//
// The part reaches the device manager through its own object: the complete
// object must answer IQVScpiMultichannelAdministration (-918), whose slot 11
// starts and slot 12 stops remote operation.
//
//   class CMyDeviceManager : public ..., public CFwManagementEventControl { ... };
//   pEventControl->StartRemote();   // returns before the start has run
//   pEventControl->StopRemote();    // waits for a start still running, then stops
//
// Threading: StartRemote, StopRemote and WaitForStartRemote are called by the
// embedding host from one thread. Run executes on the "StartRemote" pool
// thread; m_StartFinished is reset before that thread is started and set when
// Run has returned. The owner calls StopRemote or AwaitStartRemoteEnd before
// it destroys its parts, so that no start runs in a half-destroyed object;
// both wait for the start's end however long it takes and report a start
// that overstays the report period.

#include <cstdint>

#include "QvBFwManagementEventControl.h"
#include "QvEvent.h"
#include "QvThread.h"

namespace QvOrvane {

class CFwManagementEventControl : public CBFwManagementEventControl, public CThreadRunObject {
public:
    // How long a second StartRemote waits for a start that is still running,
    // and the default report period of a start that overstays.
    static constexpr uint32_t kStartWaitMs = 30000;

    explicit CFwManagementEventControl(uint32_t overstayReportMs = kStartWaitMs);
    // Waits for a start that is still running.
    ~CFwManagementEventControl() override;

    // The start of remote operation, on the pool thread.
    void Run() override;

    // True once no start is running (at once when none was begun); false when
    // the time-out passed first.
    bool WaitForStartRemote(uint32_t timeoutMs);
    // Waits until no start is running; a start still running after the report
    // period is reported once (a non-fatal report naming pFunction) and waited for.
    void AwaitStartRemoteEnd(const char* pFunction);

protected:
    int32_t OnBeginStartRemote() override;
    int32_t OnStartRemote() override;
    int32_t OnStopRemote() override;

private:
    // Manual reset; signalled while no start runs.
    CQvEvent m_StartFinished;
    const uint32_t m_uOverstayReportMs;
};

}  // namespace QvOrvane
