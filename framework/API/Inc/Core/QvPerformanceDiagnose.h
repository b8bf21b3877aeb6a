#pragma once
// Timing and remote-trace diagnostics of the framework: the process-wide
// switch record CPerformanceDiagnose::CRunControl (flags STAT, TRAC, RPC,
// TIM), the "[RemoteTrace] " lines, the command stopwatch, the executed-
// command counter, a scoped duration statistic and the time helpers.
//
// The performance counter is the steady clock in nanoseconds (frequency 1e9).
// Every flag query also needs the master debug-trace switch, which is the
// debugger output's own switch. Trace lines go to QvPlatform::OutputDebugLine.
//
// Threading: the flags and counters are atomics, read and written from any
// thread without a lock; a disabled trace costs two atomic byte reads.
// CDeviceExecutionTime, CPerformanceDiagnose and CStatistik belong to one
// thread each.

#include <atomic>
#include <cstdint>
#include <string>

namespace QvOrvane {

// The master switch of the debugger-output traces; off at start.
bool IsDebugTraceEnabled();
// The master switch as a word, for a reader that polls it often.
const std::atomic<bool>& DebugTraceWord();
void SetDebugTraceEnabled(bool bEnabled);

class CPerformanceDiagnose {
public:
    // The run-control flags, switched by the HiSLIP diagnostics and the device
    // manager; all false at start. Atomic bytes, read without a lock.
    class CRunControl {
    public:
        CRunControl();
        virtual ~CRunControl() = default;
        CRunControl(const CRunControl&) = delete;
        CRunControl& operator=(const CRunControl&) = delete;

        std::atomic<bool> m_bStat{false};  // statistics; nothing acts on it
        std::atomic<bool> m_bTrac{false};  // "[RemoteTrace] " lines
        std::atomic<bool> m_bRpc{false};   // call traces
        std::atomic<bool> m_bTim{false};   // remote-trace lines carry time and delta

        uint32_t GetRunControlWord() const { return m_iReserved; }
        // The current counter becomes the last counter.
        void StoreCounter();
        void SetFlags(bool bStat, bool bTrac, bool bRpc, bool bTim);

        int64_t GetFrequency() const { return m_iFrequency; }
        int64_t GetStartCounter() const { return m_iStartCounter; }
        // The last counter, replaced by the current one.
        int64_t ExchangeLastCounter(int64_t current) { return m_iLastCounter.exchange(current); }

    private:
        uint32_t m_iReserved = 0;
        int64_t m_iFrequency;
        int64_t m_iStartCounter;
        std::atomic<int64_t> m_iLastCounter;
    };

    class CStatistik {
    public:
        virtual ~CStatistik() = default;
        // One sample of ticks of the run-control counter frequency.
        void Add(int64_t ticks);
        double GetMean() const { return m_iCount != 0 ? m_dSum / static_cast<double>(m_iCount) : 0.0; }
        uint64_t GetCount() const { return m_iCount; }
        double GetSum() const { return m_dSum; }
        double GetSumOfSquares() const { return m_dSumOfSquares; }
        double GetMinimum() const { return m_dMinimum; }
        double GetMaximum() const { return m_dMaximum; }

    private:
        uint64_t m_iCount = 0;
        double m_dSum = 0.0;  // seconds
        double m_dSumOfSquares = 0.0;
        double m_dMinimum = 0.0;
        double m_dMaximum = 0.0;
    };

    // Each true only while the master switch is on and the flag is set.
    static bool IsStatEnabled();
    static bool IsTraceEnabled();
    static bool IsRpcEnabled();
    static bool IsTimeEnabled();

    CPerformanceDiagnose() = default;
    // Adds the time since Start to the attached statistic.
    virtual ~CPerformanceDiagnose();
    CPerformanceDiagnose(const CPerformanceDiagnose&) = delete;
    CPerformanceDiagnose& operator=(const CPerformanceDiagnose&) = delete;

    void Start(CStatistik* pStatistic);

private:
    int64_t m_iStartCounter = 0;
    int64_t m_iStopCounter = 0;
    CStatistik* m_pStatistic = nullptr;
};

// The process-wide switch record.
CPerformanceDiagnose::CRunControl& GetDebugTraceSwitches();

// "[RemoteTrace] " and the text, only while TRAC is on; with TIM on in the
// timed form "[RemoteTrace] t = <t> : dt = <dt> : <text>".
void RemoteTrace(const char* pText);
void TimingTrace(const char* pText);
// n ticks at frequency f as "[hh:mm:ss,]mmm.uuu"; the clock part only when
// the time reaches one second.
std::string ElapsedText(int64_t ticks, int64_t frequency);

// Command stopwatch.
class CDeviceExecutionTime {
public:
    virtual ~CDeviceExecutionTime() = default;
    void Start();
    double GetElapsedMilliseconds();

private:
    int64_t m_iStartCounter = 0;
    int64_t m_iStopCounter = 0;
};

// The executed-command counter and the event counter; Take hands out the
// count and sets it to 0 as one exchange.
void CountCommand();
uint32_t GetCommandCount();
uint32_t TakeCommandCount();
void CountEvent();
uint32_t GetEventCount();
uint32_t TakeEventCount();

// Year, month (from 1), day of week (0 Sunday), day, hour, minute, second,
// milliseconds.
struct SSystemTimeFields {
    uint16_t m_iYear;
    uint16_t m_iMonth;
    uint16_t m_iDayOfWeek;
    uint16_t m_iDay;
    uint16_t m_iHour;
    uint16_t m_iMinute;
    uint16_t m_iSecond;
    uint16_t m_iMilliseconds;
};

bool ReadPerformanceCounter(int64_t* pValue);
bool ReadPerformanceFrequency(int64_t* pValue);
// The host's UTC clock.
bool GetSystemTimeFields(SSystemTimeFields* pFields);
// Seconds since 1970 in UTC, or in the instrument's time zone; false for a
// missing argument.
bool TimeToUtcFields(const int64_t* pTime, SSystemTimeFields* pFields);
bool TimeToLocalFields(const int64_t* pTime, SSystemTimeFields* pFields);
bool TimeToUtcFields32(const int32_t* pTime, SSystemTimeFields* pFields);
bool TimeToLocalFields32(const int32_t* pTime, SSystemTimeFields* pFields);

// The instrument's offset from UTC in seconds at a UTC time; the date and
// time part installs it. Null restores UTC.
using InstrumentZoneOffsetFunction = int64_t (*)(int64_t utcSeconds);
void SetInstrumentZoneOffsetFunction(InstrumentZoneOffsetFunction function);

}  // namespace QvOrvane
