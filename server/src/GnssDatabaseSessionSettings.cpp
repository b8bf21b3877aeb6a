// Numeric and enumerated session settings of the GNSS database and the operations that
// only forward a request to the plug-in.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// Guards numeric and enumerated settings and passes simple requests to the plug-in, all under
// m_settingsLock. A typical setter checks its argument, writes to LppGlobalParams and reads the
// value back into a member, and the getters answer from that member. A value out of range gives
// -222 and changes neither copy. Requests to the plug-in first pass RequirePlugin and then run
// with the lock still held, so setSignalingProtocol cannot exchange the plug-in during the call.
LppGlobalParams& Params()
{
    return LppGlobalParams::instance();
}

}  // namespace

// One body for all the range-checked integers: the caller does the range test and passes its
// result as accepted, the member pointer picks the copy to update, and write and read reach the
// matching pair in LppGlobalParams. A refused value returns before the lock is taken.
template <class Write, class Read>
bool CGnssDatabase::SetNumeric(bool accepted, std::int32_t value, std::int32_t CGnssDatabase::*cache,
                               std::int16_t& error, Write write, Read read)
{
    if (!accepted) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    this->*cache = value;
    write(this->*cache);
    // The value read back replaces the requested one, so the getter reports what LppGlobalParams
    // kept even if that differs.
    this->*cache = read();
    return true;
}

// Defines a getter and a setter for one setting. The limit is tested on the unsigned value before
// the cast, so a negative number is refused too: -1 arrives as 4294967295. A new limit must stay
// within INT_MAX, or the cast could turn an accepted value negative.
#define QV_NUMERIC_SETTING(Name, member, high, setter, getter)                                \
    std::int32_t CGnssDatabase::Get##Name()                                                   \
    {                                                                                         \
        Locker hold(&m_settingsLock, true);                                                   \
        return member;                                                                        \
    }                                                                                         \
    bool CGnssDatabase::Set##Name(std::uint32_t value, std::int16_t& error)                   \
    {                                                                                         \
        return SetNumeric(                                                                    \
            value <= (high), static_cast<std::int32_t>(value), &CGnssDatabase::member, error, \
            [](std::int32_t v) { Params().setter(v); }, [] { return Params().getter(); });    \
    }

// The limits are inclusive: HorizontalAccuracy takes 127 and refuses 128, and TimeOfDay takes
// 86400.
QV_NUMERIC_SETTING(HorizontalAccuracy, m_horizontalAccuracy, 127u, setHorizontalAccuracy, getHorizontalAccuracy)
QV_NUMERIC_SETTING(ResponseTime, m_responseTime, 128u, setResponseTime, getResponseTime)
QV_NUMERIC_SETTING(TimeOfDay, m_timeOfDay, 86400u, setTimeOfDay, getTimeOfDay)
QV_NUMERIC_SETTING(RandomOffset4FrameStructureStart, m_randomOffset4FrameStructureStart, 1000000u,
                   setRandomOffset4FrameStructureStart, getRandomOffset4FrameStructureStart)
QV_NUMERIC_SETTING(RadioArfcn, m_radioArfcn, 1000000u, setRadioArfcn, getRadioArfcn)
QV_NUMERIC_SETTING(LtedlEarfcn, m_ltedlEarfcn, 1000000u, setLtedlEarfcn, getLtedlEarfcn)
QV_NUMERIC_SETTING(FrameMarkerSfn, m_frameMarkerSfn, 2715648u, setFrameMarkerSfn, getFrameMarkerSfn)
QV_NUMERIC_SETTING(LppReleaseNumber, m_lppReleaseNumber, 100u, setLppReleaseNumber, getLppReleaseNumber)
QV_NUMERIC_SETTING(GsmReleaseNumber, m_gsmReleaseNumber, 100u, setGsmReleaseNumber, getGsmReleaseNumber)
QV_NUMERIC_SETTING(WcdmaReleaseNumber, m_wcdmaReleaseNumber, 20u, setWcdmaReleaseNumber, getWcdmaReleaseNumber)

#undef QV_NUMERIC_SETTING

std::int32_t CGnssDatabase::GetRandomOffset4TOD()
{
    Locker hold(&m_settingsLock, true);
    return m_randomOffset4TOD;
}

bool CGnssDatabase::SetRandomOffset4TOD(std::uint32_t value, std::int16_t& error)
{
    // This setting can be negative, so the cast comes before the range test, the reverse of the
    // macro's order. An offset of -500 arrives as 4294966796 and becomes -500 again, which lies
    // within the limits of -2000 and 2000.
    const auto offset = static_cast<std::int32_t>(value);
    return SetNumeric(
        offset >= -2000 && offset <= 2000, offset, &CGnssDatabase::m_randomOffset4TOD, error,
        [](std::int32_t v) { Params().setRandomOffset4TOD(v); }, [] { return Params().getRandomOffset4TOD(); });
}

std::string CGnssDatabase::GetPositionMode()
{
    Locker hold(&m_settingsLock, true);
    // 2 and 0 have their own texts; every other stored value reads as UEBased.
    return m_positionMode == 2 ? "UEASsisted" : m_positionMode == 0 ? "UESTandalone" : "UEBased";
}

bool CGnssDatabase::SetPositionMode(std::uint32_t id, std::int16_t& error)
{
    if (id > 1000) {
        error = -222;
        return false;
    }
    static constexpr std::uint32_t kModes[3] = {1, 2, 0};
    Locker hold(&m_settingsLock, true);
    // Ids 5, 6 and 7 select modes 1, 2 and 0, and any other id up to 1000 falls back to 1. Id 6
    // thus stores 2, which GetPositionMode answers as UEASsisted. The range test has to precede
    // the subtraction, because id - 5 would wrap for smaller ids and index outside the table.
    m_positionMode = id >= 5 && id <= 7 ? kModes[id - 5] : 1u;
    Params().setPositionMode(static_cast<LbsCommon::PositioningModes>(m_positionMode));
    m_positionMode = static_cast<std::uint32_t>(Params().getPositionMode());
    return true;
}

std::string CGnssDatabase::GetMessageInitiator()
{
    Locker hold(&m_settingsLock, true);
    return m_messageInitiator == 1 ? "UEInit" : "NETworkInit";
}

bool CGnssDatabase::SetMessageInitiator(std::uint32_t id, std::int16_t& error)
{
    if (id > 1000) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    // Only id 9 selects UEInit; the other ids up to 1000 select NETworkInit.
    m_messageInitiator = id == 9 ? 1u : 0u;
    Params().setMessageInitiator(static_cast<LbsCommon::MessageInitiator>(m_messageInitiator));
    m_messageInitiator = static_cast<std::uint32_t>(Params().getMessageInitiator());
    return true;
}

std::string CGnssDatabase::GetTransportPlane()
{
    Locker hold(&m_settingsLock, true);
    return m_transportPlane == 0 ? "CPLAne" : "UPLAne";
}

bool CGnssDatabase::SetTransportPlane(std::uint32_t id, std::int16_t& error)
{
    if (id > 1000) {
        error = -222;
        return false;
    }
    Locker hold(&m_settingsLock, true);
    // Id 12 selects the control plane, stored as 0, and the other accepted ids select the user
    // plane. CollectResponses reads this member without the settings lock, so it must remain
    // atomic.
    m_transportPlane = id == 12 ? 0u : 1u;
    Params().setTransportPlane(static_cast<LbsTransportPlane>(m_transportPlane.load()));
    m_transportPlane = static_cast<std::uint32_t>(Params().getTransportPlane());
    return true;
}

bool CGnssDatabase::GetEcidRSRPMeasurementEnabled()
{
    Locker hold(&m_settingsLock, true);
    return m_ecidRsrp;
}
bool CGnssDatabase::GetEcidRSRQMeasurementEnabled()
{
    Locker hold(&m_settingsLock, true);
    return m_ecidRsrq;
}

bool CGnssDatabase::SetEcidRSRPMeasurementEnabled(std::uint32_t value, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    if (value > 1) {
        error = -222;
        return false;
    }
    Params().setEcidRSRPMeasurementEnabled(value != 0);
    // The member follows what LppGlobalParams reports after the write, not the argument.
    m_ecidRsrp = Params().getEcidRSRPMeasurementEnabled();
    return true;
}

bool CGnssDatabase::SetEcidRSRQMeasurementEnabled(std::uint32_t value, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    if (value > 1) {
        error = -222;
        return false;
    }
    Params().setEcidRSRQMeasurementEnabled(value != 0);
    m_ecidRsrq = Params().getEcidRSRQMeasurementEnabled();
    return true;
}

std::uint32_t CGnssDatabase::GetCurrentGnssProfileIndex()
{
    Locker hold(&m_settingsLock, true);
    return m_currentGnssProfileIndex;
}

bool CGnssDatabase::SetCurrentGnssProfileIndex(std::uint32_t index, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    // LppGlobalParams judges the index itself, so no limit is repeated here. When it refuses, the
    // member keeps the last accepted index.
    if (!Params().setCurrentGnssProfileIndex(index)) {
        error = -222;
        return false;
    }
    error = 0;
    m_currentGnssProfileIndex = Params().getCurrentGnssProfileIndex();
    return true;
}

std::int32_t CGnssDatabase::GetCallFlowMethod()
{
    Locker hold(&m_settingsLock, true);
    return m_callFlowMethod;
}

bool CGnssDatabase::SetCallFlowMethod(std::int32_t method, std::int16_t& error)
{
    Locker hold(&m_settingsLock, true);
    int value = method;
    // The permitted methods are likewise known to LppGlobalParams alone; a refusal leaves the
    // member as it was.
    if (!Params().setCallFlowMethod(value)) {
        error = -222;
        return false;
    }
    error = 0;
    m_callFlowMethod = Params().getCallFlowMethod();
    return true;
}

std::int32_t CGnssDatabase::GetSuplWarmBoot()
{
    Locker hold(&m_settingsLock, true);
    return m_suplWarmBoot;
}

void CGnssDatabase::SetSuplWarmBoot(std::int32_t value)
{
    Locker hold(&m_settingsLock, true);
    int v = value;
    Params().setSuplWarmBoot(v);
    // There is no error result here, so the value read back is how a caller learns what was kept.
    m_suplWarmBoot = Params().getSuplWarmBoot();
}

std::uint64_t CGnssDatabase::GetScenarioStartTime()
{
    Locker hold(&m_settingsLock, true);
    return m_scenarioStartTime;
}

bool CGnssDatabase::SetScenarioStartTime(std::int64_t selector, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    // Tested before the first write, so without a plug-in both the trigger flag and the stored
    // start time stay as they were.
    if (!RequirePlugin()) {
        return false;
    }
    // Selector 0 turns the hardware trigger on and any other value turns it off. This is set
    // before the plug-in is asked for the start time.
    Params().HwTriggerEnabled(selector == 0);
    m_scenarioStartTime = m_plugin->GetSystemTimeOfScenarioStart(500);
    // The same time goes to the member and to LppGlobalParams, so the getter and the users of the
    // shared parameters agree.
    Params().setTbzSystemTimeOfScenarioStart(m_scenarioStartTime);
    return true;
}

bool CGnssDatabase::StopUdpMeasurement(std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    return true;
}

bool CGnssDatabase::StartMonitor(std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    if (!RequirePlugin()) {
        return false;
    }
    // The measurement thread needs the same lock in each poll, so it waits for as long as this
    // call takes.
    m_plugin->StartMonitor();
    return true;
}

bool CGnssDatabase::StopSuplSession(std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    if (!RequirePlugin()) {
        return false;
    }
    // This ends the session in the plug-in but does not signal m_MeasThreadStopEvent. The
    // measurement thread keeps polling until one of its own end conditions is met.
    m_plugin->StopSession();
    return true;
}

// A false result means that nothing was handed over because no plug-in was available.
bool CGnssDatabase::PushBinaryData(std::string data)
{
    Locker hold(&m_settingsLock, true);
    if (!RequirePlugin()) {
        return false;
    }
    m_plugin->PushBinaryData(data);
    return true;
}

// Takes the settings lock itself; ReportPluginError calls it once per poll, before the thread
// takes that lock for its own checks.
std::string CGnssDatabase::GetPluginErrorString()
{
    Locker hold(&m_settingsLock, true);
    if (!m_plugin) {
        // This text is neither empty nor the success text, so ReportPluginError raises the device
        // error bit and queues -300 for it.
        return "no signalling plug-in";
    }
    return m_plugin->GetErrorString();
}

}  // namespace Taviron
