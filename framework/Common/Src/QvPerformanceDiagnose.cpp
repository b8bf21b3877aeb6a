/*
 * Measures time on the steady clock and writes optional trace lines to the debugger output. One
 * run-control object holds the start time, the last trace time and four switches; a switch counts
 * only while debug output as a whole is enabled. RemoteTrace hands over to TimingTrace when timing
 * is on, and a CPerformanceDiagnose object adds its lifetime since Start to a statistic when it is
 * destroyed. Command and event counters and the conversion of epoch seconds to calendar fields
 * stand beside this.
 */
#include "QvPerformanceDiagnose.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Platform/QvDebugOutput.h"

namespace QvOrvane {

namespace {

constexpr int64_t kFrequency = 1000000000;  // steady-clock nanoseconds

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<uint32_t> s_iCommandCount{0};
std::atomic<uint32_t> s_iEventCount{0};
std::atomic<InstrumentZoneOffsetFunction> s_pZoneOffset{nullptr};

void WriteTraceLine(const std::string& line)
{
    QvPlatform::OutputDebugLine(line);
}

// Local time is made by shifting the seconds with the installed offset function and then
// converting as UTC. With no function installed, local fields equal UTC fields.
bool ToFields(int64_t seconds, bool bLocal, SSystemTimeFields* pFields)
{
    if (pFields == nullptr) {
        return false;
    }
    if (bLocal) {
        if (InstrumentZoneOffsetFunction offset = s_pZoneOffset.load()) {
            // The function receives the UTC seconds, so its offset can depend on the date; an
            // offset of 3600 turns 12:00 into 13:00.
            seconds += offset(seconds);
        }
    }
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) {
        return false;
    }
    // A std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    pFields->m_iYear = static_cast<uint16_t>(tm.tm_year + 1900);
    pFields->m_iMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    pFields->m_iDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    pFields->m_iDay = static_cast<uint16_t>(tm.tm_mday);
    pFields->m_iHour = static_cast<uint16_t>(tm.tm_hour);
    pFields->m_iMinute = static_cast<uint16_t>(tm.tm_min);
    pFields->m_iSecond = static_cast<uint16_t>(tm.tm_sec);
    // The input has whole seconds only. GetSystemTimeFields puts its milliseconds in after this
    // call, as they would be cleared here otherwise.
    pFields->m_iMilliseconds = 0;
    return true;
}

}  // namespace

// Both counters begin with the same reading, so the first timed trace measures dt from the start
// unless StoreCounter has run before it.
CPerformanceDiagnose::CRunControl::CRunControl()
    : m_iFrequency(kFrequency), m_iStartCounter(Now()), m_iLastCounter(m_iStartCounter)
{
}

namespace {

// The relaxed load is enough because the flag only decides whether to trace and guards no other
// data.
bool IsOn(const std::atomic<bool>& flag)
{
    return IsDebugTraceEnabled() && flag.load(std::memory_order_relaxed);
}

}  // namespace

// One switch: the debugger output's.
bool IsDebugTraceEnabled()
{
    return QvPlatform::IsDebugOutputEnabled();
}

const std::atomic<bool>& DebugTraceWord()
{
    return QvPlatform::DebugOutputWord();
}

void SetDebugTraceEnabled(bool bEnabled)
{
    QvPlatform::SetDebugOutputEnabled(bEnabled);
}

bool CPerformanceDiagnose::IsStatEnabled()
{
    return IsOn(GetDebugTraceSwitches().m_bStat);
}

bool CPerformanceDiagnose::IsTraceEnabled()
{
    return IsOn(GetDebugTraceSwitches().m_bTrac);
}

bool CPerformanceDiagnose::IsRpcEnabled()
{
    return IsOn(GetDebugTraceSwitches().m_bRpc);
}

bool CPerformanceDiagnose::IsTimeEnabled()
{
    return IsOn(GetDebugTraceSwitches().m_bTim);
}

void CPerformanceDiagnose::CRunControl::StoreCounter()
{
    m_iLastCounter.store(Now());
}

// The four flags are stored one after another, so a thread tracing meanwhile may see some new and
// some old values.
void CPerformanceDiagnose::CRunControl::SetFlags(bool bStat, bool bTrac, bool bRpc, bool bTim)
{
    m_bStat.store(bStat);
    m_bTrac.store(bTrac);
    m_bRpc.store(bRpc);
    m_bTim.store(bTim);
}

// Ticks become seconds first: 2500000 ticks at 1000000000 per second add 0.0025. Sum, sum of
// squares and count are enough to derive mean and deviation without keeping the samples.
void CPerformanceDiagnose::CStatistik::Add(int64_t ticks)
{
    const double seconds = static_cast<double>(ticks) / static_cast<double>(GetDebugTraceSwitches().GetFrequency());
    // The first sample sets both minimum and maximum, whatever the fields held before.
    if (m_iCount == 0 || seconds < m_dMinimum) {
        m_dMinimum = seconds;
    }
    if (m_iCount == 0 || seconds > m_dMaximum) {
        m_dMaximum = seconds;
    }
    ++m_iCount;
    m_dSum += seconds;
    m_dSumOfSquares += seconds * seconds;
}

// Only an object armed by Start with a statistic records anything. The statistic is not owned and
// has to outlive this object.
CPerformanceDiagnose::~CPerformanceDiagnose()
{
    if (m_pStatistic != nullptr) {
        m_iStopCounter = Now();
        m_pStatistic->Add(m_iStopCounter - m_iStartCounter);
        m_pStatistic = nullptr;
    }
}

void CPerformanceDiagnose::Start(CStatistik* pStatistic)
{
    m_iStartCounter = Now();
    m_pStatistic = pStatistic;
}

CPerformanceDiagnose::CRunControl& GetDebugTraceSwitches()
{
    static CPerformanceDiagnose::CRunControl* s_pRunControl =
        new CPerformanceDiagnose::CRunControl;  // never destroyed: traced from any thread
    return *s_pRunControl;
}

// Gives "hh:mm:ss,mmm.uuu", or just "mmm.uuu" when hours, minutes and seconds are all zero. At
// 1000000000 ticks per second, 3723004005000 ticks give "01:02:03,004.005" and 1500000 ticks give
// "001.500". Hours are taken modulo 24, and a frequency of zero or less gives an empty text.
std::string ElapsedText(int64_t ticks, int64_t frequency)
{
    if (frequency <= 0) {
        return std::string();
    }
    const int64_t seconds = ticks / frequency;
    const int64_t hours = (seconds / 3600) % 24;
    const int64_t minutes = (seconds / 60) % 60;
    const int64_t secs = seconds % 60;
    // (n mod f) * 1e6 stays below 2^63 for every f up to about 9.2e12.
    const int64_t micro = (ticks % frequency) * 1000000 / frequency;
    const int64_t milli = (micro / 1000) % 1000;
    const int64_t micro3 = micro % 1000;
    char text[48];
    if (hours != 0 || minutes != 0 || secs != 0) {
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld.%03lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(secs), static_cast<long long>(milli),
                      static_cast<long long>(micro3));
    } else {
        std::snprintf(text, sizeof text, "%03lld.%03lld", static_cast<long long>(milli),
                      static_cast<long long>(micro3));
    }
    return text;
}

void TimingTrace(const char* pText)
{
    CPerformanceDiagnose::CRunControl& control = GetDebugTraceSwitches();
    if (!CPerformanceDiagnose::IsTimeEnabled() || control.GetFrequency() == 0) {
        return;
    }
    const int64_t current = Now();
    // Reading the previous time and storing the new one is a single atomic step, so two threads
    // tracing at once do not both measure from the same previous time.
    const int64_t previous = control.ExchangeLastCounter(current);
    std::string line("[RemoteTrace] t = ");
    line += ElapsedText(current - control.GetStartCounter(), control.GetFrequency());
    line += " : dt = ";
    line += ElapsedText(current - previous, control.GetFrequency());
    line += " : ";
    line += pText != nullptr ? pText : "";
    WriteTraceLine(line);
}

void RemoteTrace(const char* pText)
{
    CPerformanceDiagnose::CRunControl& control = GetDebugTraceSwitches();
    if (!CPerformanceDiagnose::IsTraceEnabled() || control.GetFrequency() == 0) {
        return;
    }
    // TimingTrace writes the text together with its times, so returning here keeps the line from
    // appearing twice.
    if (CPerformanceDiagnose::IsTimeEnabled()) {
        TimingTrace(pText);
        return;
    }
    std::string line("[RemoteTrace] ");
    line += pText != nullptr ? pText : "";
    WriteTraceLine(line);
}

void CDeviceExecutionTime::Start()
{
    m_iStartCounter = Now();
}

// Can be called repeatedly after one Start; each call measures from that same start.
double CDeviceExecutionTime::GetElapsedMilliseconds()
{
    m_iStopCounter = Now();
    return static_cast<double>(m_iStopCounter - m_iStartCounter) * 1000.0 / static_cast<double>(kFrequency);
}

void CountCommand()
{
    s_iCommandCount.fetch_add(1);
}

uint32_t GetCommandCount()
{
    return s_iCommandCount.load();
}

// The exchange reads and resets in one step, so a command counted at the same moment falls into
// this result or the next one and is not lost.
uint32_t TakeCommandCount()
{
    return s_iCommandCount.exchange(0);
}

void CountEvent()
{
    s_iEventCount.fetch_add(1);
}

uint32_t GetEventCount()
{
    return s_iEventCount.load();
}

uint32_t TakeEventCount()
{
    return s_iEventCount.exchange(0);
}

// Succeeds even for a null pointer, in which case nothing is written. The value is in the unit
// that ReadPerformanceFrequency reports.
bool ReadPerformanceCounter(int64_t* pValue)
{
    if (pValue != nullptr) {
        *pValue = Now();
    }
    return true;
}

bool ReadPerformanceFrequency(int64_t* pValue)
{
    if (pValue != nullptr) {
        *pValue = kFrequency;
    }
    return true;
}

bool GetSystemTimeFields(SSystemTimeFields* pFields)
{
    if (pFields == nullptr) {
        return false;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    // Division rounds toward zero, so times before 1970 leave a negative rest. For -1 ms, seconds
    // 0 and rest -1 become second -1 and 999 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    if (!ToFields(seconds, false, pFields)) {
        return false;
    }
    pFields->m_iMilliseconds = static_cast<uint16_t>(rest);
    return true;
}

bool TimeToUtcFields(const int64_t* pTime, SSystemTimeFields* pFields)
{
    return pTime != nullptr && ToFields(*pTime, false, pFields);
}

bool TimeToLocalFields(const int64_t* pTime, SSystemTimeFields* pFields)
{
    return pTime != nullptr && ToFields(*pTime, true, pFields);
}

bool TimeToUtcFields32(const int32_t* pTime, SSystemTimeFields* pFields)
{
    return pTime != nullptr && ToFields(*pTime, false, pFields);
}

bool TimeToLocalFields32(const int32_t* pTime, SSystemTimeFields* pFields)
{
    return pTime != nullptr && ToFields(*pTime, true, pFields);
}

// Passing null removes the function, after which local conversions give UTC again.
void SetInstrumentZoneOffsetFunction(InstrumentZoneOffsetFunction function)
{
    s_pZoneOffset.store(function);
}

}  // namespace QvOrvane
