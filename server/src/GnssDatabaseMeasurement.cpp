// Stop and reset of a measurement. The measurement thread, its start and the fix queue are
// not built yet: until they are, no measurement runs and the running event stays reset, so
// the thread parts below (marked) are the hooks for them.
#include <Taviron/GnssDatabase.h>

namespace Taviron {

bool CGnssDatabase::StopMeasurementThread(std::int16_t& /*error*/)
{
    Log("SCPI::CGnssDatabase::StopMeasurementThread()");
    if (m_RunningEvent.Wait(0) != QvOrvane::CQvEvent::WaitResult_Signaled) {
        return true;
    }
    {
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        if (m_plugin) {
            m_plugin->StopSession();
        }
    }
    m_MeasThreadStopEvent.Set();
    // Hook: wait up to 2000 ms for the thread; on time-out error -200 and false.
    m_RunningEvent.Reset();
    m_MeasThreadStopEvent.Reset();
    return true;
}

bool CGnssDatabase::ResetMeasurementThreadParams(std::int16_t& /*error*/)
{
    Log("SCPI::CGnssDatabase::ResetMeasurementThreadParams()");
    SetStatusBit("STATus:QUEStionable", 9, false);
    SetStatusBit("STATus:QUEStionable", 10, false);
    SetStatusBit("STATus:QUEStionable", 11, false);
    SetStatusBit("STATus:QUEStionable", 3, false);
    std::shared_ptr<QvOrvane::IQVScpiStatusManagement> status;
    {
        std::lock_guard<std::mutex> hold(m_reportLock);
        status = m_status;
    }
    if (status) {
        status->ClearStatus();
        status->PresetStatus();
    } else {
        Log("SCPI::CGnssDatabase:: no status management yet; dropped clear and preset");
    }
    Log("SCPI::Registers Flushed...");
    if (!m_RunningEvent.IsSet()) {
        return true;
    }
    m_MeasThreadStopEvent.Set();
    Log("SCPI::CGnssDatabase::m_MeasThreadStopEvent Flag Enabled");
    // Hook: wait up to 2000 ms for the thread; on time-out error -200 and false.
    {
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        if (m_plugin) {
            m_plugin->AbortSession();
        }
    }
    m_RunningEvent.Reset();
    m_MeasThreadStopEvent.Reset();
    return true;
}

} // namespace Taviron
