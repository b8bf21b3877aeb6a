/*
 * Passes each framework notification on to the sinks that asked for its category. The Trace
 * methods differ only in the category number and the sink method they give to Deliver, which
 * locks, stamps, copies the receiver list and calls each receiver. Those numbers index the same
 * configuration bytes and lists that CScpiTraceConfiguration keeps, so the two must agree.
 */
#include "QvScpiTraceNotificationSink.h"

#include <utility>

#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Clears the stamp however the delivery ends.
template <class TRecord>
struct SStampGuard {
    TRecord* m_pRecord;
    // The stamp points into Deliver's stack buffer, so it must not stay in the record after
    // Deliver returns.
    ~SStampGuard() { m_pRecord->m_pTimeStamp = nullptr; }
};

}  // namespace

// An empty clock falls back to the system clock, so Deliver can call m_Clock unchecked.
CScpiTraceNotificationSink::CScpiTraceNotificationSink(CScpiTraceConfiguration* pConfiguration, UtcClock clock)
    : m_pConfiguration(pConfiguration), m_Clock(clock ? std::move(clock) : UtcClock(ReadSystemUtcTime))
{
    if (m_pConfiguration == nullptr) {
        QV_SYSTEM_ERROR("pConfiguration != NULL", this, "Trace notification sink without configuration.", -3);
    }
}

CScpiTraceNotificationSink::~CScpiTraceNotificationSink() = default;

template <class TRecord>
void CScpiTraceNotificationSink::Deliver(uint32_t category, TRecord* pRecord,
                                         void (IQVScpiTraceNotificationSink::*notify)(uint32_t, TRecord*))
{
    if (pRecord == nullptr) {
        QV_SYSTEM_ERROR("pRecord != NULL", this, "Trace notification without record.", -3);
    }
    // Locked before the clock is read, so records are stamped in the order they are delivered;
    // CopyDistributionList takes the same lock again.
    CCritSectionLocker locker(m_pConfiguration->GetTraceLock());
    char stamp[48];
    FormatTraceTimeStamp(m_Clock(), stamp);
    // Declared after locker and stamp, so it is destroyed before them: the pointer is cleared
    // while the buffer still exists and the lock is held.
    SStampGuard<TRecord> guard{pRecord};
    pRecord->m_pTimeStamp = stamp;
    // A sink that registers or unregisters during delivery affects later records, not this loop.
    const CScpiTraceConfiguration::DistributionList receivers = m_pConfiguration->CopyDistributionList(category);
    for (const CScpiTraceConfiguration::SDistributionEntry& entry : receivers) {
        (entry.m_pSink->*notify)(entry.m_nCookie, pRecord);
    }
}

void CScpiTraceNotificationSink::TraceInput(uint32_t, SQvTraceInput* pRecord)
{
    Deliver(1, pRecord, &IQVScpiTraceNotificationSink::TraceInput);
}

void CScpiTraceNotificationSink::TraceOutput(uint32_t, SQvTraceOutput* pRecord)
{
    Deliver(2, pRecord, &IQVScpiTraceNotificationSink::TraceOutput);
}

void CScpiTraceNotificationSink::TraceError(uint32_t, SQvTraceError* pRecord)
{
    Deliver(3, pRecord, &IQVScpiTraceNotificationSink::TraceError);
}

void CScpiTraceNotificationSink::TraceTrigger(uint32_t, SQvTraceTrigger* pRecord)
{
    Deliver(4, pRecord, &IQVScpiTraceNotificationSink::TraceTrigger);
}

void CScpiTraceNotificationSink::TraceDeviceClear(uint32_t, SQvTraceDeviceClear* pRecord)
{
    Deliver(5, pRecord, &IQVScpiTraceNotificationSink::TraceDeviceClear);
}

void CScpiTraceNotificationSink::TraceStatus(uint32_t, SQvTraceStatus* pRecord)
{
    Deliver(6, pRecord, &IQVScpiTraceNotificationSink::TraceStatus);
}

void CScpiTraceNotificationSink::TraceConnection(uint32_t, SQvTraceConnection* pRecord)
{
    Deliver(7, pRecord, &IQVScpiTraceNotificationSink::TraceConnection);
}

void CScpiTraceNotificationSink::TraceParser(uint32_t, SQvTraceParser* pRecord)
{
    Deliver(9, pRecord, &IQVScpiTraceNotificationSink::TraceParser);
}

void CScpiTraceNotificationSink::TraceCategory10(uint32_t, SQvTraceText* pRecord)
{
    // Several categories share SQvTraceText, so the compiler cannot catch a wrong number or method
    // here.
    Deliver(10, pRecord, &IQVScpiTraceNotificationSink::TraceCategory10);
}

void CScpiTraceNotificationSink::TraceCategory11(uint32_t, SQvTraceText* pRecord)
{
    Deliver(11, pRecord, &IQVScpiTraceNotificationSink::TraceCategory11);
}

void CScpiTraceNotificationSink::TraceRemoteLocal(uint32_t, SQvTraceText* pRecord)
{
    // Category 8, out of step with the method order.
    Deliver(8, pRecord, &IQVScpiTraceNotificationSink::TraceRemoteLocal);
}

void CScpiTraceNotificationSink::TraceCommandExecuted(uint32_t, SQvCommandTiming* pRecord)
{
    Deliver(12, pRecord, &IQVScpiTraceNotificationSink::TraceCommandExecuted);
}

void CScpiTraceNotificationSink::TraceLocking(uint32_t, SQvTraceText* pRecord)
{
    Deliver(13, pRecord, &IQVScpiTraceNotificationSink::TraceLocking);
}

void CScpiTraceNotificationSink::TraceCategory14(uint32_t, SQvTraceText* pRecord)
{
    Deliver(14, pRecord, &IQVScpiTraceNotificationSink::TraceCategory14);
}

void CScpiTraceNotificationSink::TraceCategory14Second(uint32_t, SQvTraceText* pRecord)
{
    // Shares category 14 with the method above, so a sink that switches it on gets both kinds of
    // call.
    Deliver(14, pRecord, &IQVScpiTraceNotificationSink::TraceCategory14Second);
}

void CScpiTraceNotificationSink::GetScpiTraceConfiguration(uint8_t (&)[QvTraceCategoryCount])
{
    QV_SYSTEM_ERROR("false", this, "Illegal call to method GetScpiTraceConfiguration!", -1);
}

}  // namespace QvOrvane
