// The measurement thread: it starts the plug-in's positioning session, then once a second
// reads the plug-in's status, error text and position responses and queues them as
// position-fix records.
#include <Taviron/GnssDatabase.h>
#include <Taviron/QuestionableBits.h>

#include <Corvel/LppGlobalParams.h>

#include <algorithm>
#include <ctime>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;
using QvOrvane::CQvEvent;

constexpr std::uint32_t kPollingPeriodMs = 1000;
// Ten times the largest reporting amount that the setting accepts: such a run ends at once.
constexpr std::uint32_t kEndAtOnceAmount = 1000000;
constexpr std::uint32_t kInfiniteAmount = 100000;
constexpr std::uint32_t kWapPushOverSg = 0;
constexpr std::uint32_t kMtSms = 4;

}  // namespace

unsigned CGnssDatabase::MeasurementThreadEntry(void* database)
{
    if (database == nullptr) {
        return 1;
    }
    return static_cast<CGnssDatabase*>(database)->MeasurementThreadLpp();
}

bool CGnssDatabase::ReportPluginError()
{
    const std::string text = GetPluginErrorString();
    if (text.empty() || text == "SCLBS_ERR_SUCCESS") {
        return false;
    }
    SetStatusBit(Questionable::kRegister, Questionable::kDeviceError, true);
    AddScpiError(-300, text);
    return true;
}

unsigned CGnssDatabase::MeasurementThreadLpp()
{
    const std::uint32_t amount = m_reportingAmount.load();
    Log("SCPI::CGnssDatabase::MeasurementThreadLpp()");
    m_RunningEvent.Set();  // before any lock: the starter waits for it under its own
    const std::shared_ptr<ServerPluginInterface> plugin = PluginRef();
    if (!plugin) {
        return 0;
    }

    bool ready = false;
    std::string refusal;
    {
        // The pre-start check and the session start read LppGlobalParams.
        Locker hold(&m_settingsLock, true);
        ready = IsReadyToStart();
        if (!ready) {
            refusal = LppGlobalParams::instance().getErrorString();
        } else if (LppGlobalParams::instance().getTransportPlane() == C_PLANE_TRANSPORT) {
            plugin->StartSession();
        } else {
            plugin->StartSessionUserPlane();
        }
    }
    if (!ready) {
        ReportScpiError(-286, refusal);
        Log("SCPI::CGnssDatabase::MeasurementThreadLpp() Stopped before test start");
        return 0;
    }
    if (m_MeasThreadStopEvent.Wait(kPollingPeriodMs) == CQvEvent::WaitResult_Signaled) {
        Log("SCPI::CGnssDatabase::MeasurementThreadLpp() Stopped before test start");
        plugin->StopSession();
        return 0;
    }

    unsigned finishedPolls = 0;
    for (;;) {
        if (m_MeasThreadStopEvent.Wait(kPollingPeriodMs) == CQvEvent::WaitResult_Signaled ||
            amount == kEndAtOnceAmount) {
            Log("SCPI::CGnssDatabase::MeasurementThreadLpp() Stop");
            return 0;
        }
        const std::vector<std::uint32_t> status = plugin->GetStatus();
        if (!status.empty() && status[0] == 1 && ++finishedPolls == 2) {
            ReportPluginError();  // the final check
            return 0;
        }
        if (ReportPluginError()) {
            Locker hold(&m_settingsLock, true);
            if (m_protocol == "RRC" &&
                static_cast<std::uint32_t>(LppGlobalParams::instance().getReportingAmount()) != kInfiniteAmount) {
                return 0;
            }
        }
        CollectResponses(*plugin, amount);
    }
}

void CGnssDatabase::CollectResponses(ServerPluginInterface& plugin, std::uint32_t amount)
{
    // Plug-in calls and conversions run before the fix-queue lock is taken, so a fetch
    // never waits for them and the two database locks are never held together.
    bool mdlUse = false;
    bool useSap = false;
    {
        Locker hold(&m_settingsLock, true);
        LppGlobalParams& params = LppGlobalParams::instance();
        mdlUse = params.MdlUse();
        useSap = params.useSAP();
    }
    const std::uint32_t initiation = m_suplInitiationMethod.load();
    std::string sms;
    if (!mdlUse && !useSap && m_transportPlane.load() == U_PLANE_TRANSPORT &&
        (initiation == kWapPushOverSg || initiation == kMtSms)) {
        plugin.GetSmsData(sms);
    }
    {
        Locker hold(&m_settingsLock, true);  // the plug-in reads and writes LppGlobalParams here
        plugin.GetPositionResponses(m_positionResponses);
    }
    // Only this thread adds to the queue, so the room seen here can only grow until the
    // records go in: responses beyond it are dropped unconverted (the oldest fixes stay).
    std::size_t room = 0;
    {
        Locker hold(&m_fixQueueLock, true);
        room = kFixQueueCapacity - std::min(m_fixQueue.size(), kFixQueueCapacity);
    }
    std::vector<PositionFixRecord> records;
    const bool dropped = !mdlUse && m_positionResponses.size() > room;
    if (!mdlUse) {
        records.reserve(std::min(m_positionResponses.size(), room));
        for (LbsPositionResponse& response : m_positionResponses) {
            if (records.size() == room) {
                break;
            }
            records.emplace_back();
            records.back().utcReferenceTime = static_cast<std::uint64_t>(std::time(nullptr));
            ConvertPositionResponse(records.back(), std::move(response));
        }
    }
    m_positionResponses.clear();

    bool overflow = false;
    {
        Locker hold(&m_fixQueueLock, true);
        if (!sms.empty()) {
            m_smsText = std::move(sms);  // an empty answer never wipes a text not yet fetched
        }
        const std::size_t queued = records.size();
        for (PositionFixRecord& record : records) {
            m_fixQueue.push_back(std::move(record));
        }
        if (dropped) {
            overflow = !m_fixOverflowReported;  // one report per measurement
            m_fixOverflowReported = true;
        }
        // The arrival bit rises once per poll that queued records, so that a client waiting
        // for its event is told of new fixes, not of every poll while older ones wait.
        if (queued != 0) {
            SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, false);
            SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, false);
            if (amount == 1) {
                SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, true);
            } else {
                SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, true);
                Log(m_fixFetched
                        ? "SCPI::CGnssDatabase::STAT:QUES:COND 2048, New set of fixes arrived, ready to be fetched"
                        : "SCPI::CGnssDatabase::STAT:QUES:COND 2048, First set of fixes arrived.");
            }
        }
    }
    if (overflow) {
        AddScpiError(-350, "fix queue full");
    }
}

}  // namespace Taviron
