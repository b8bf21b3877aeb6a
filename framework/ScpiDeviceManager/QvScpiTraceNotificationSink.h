#pragma once
// CScpiTraceNotificationSink: the hub that the framework's code notifies. Each
// notification takes the trace lock, stamps the record with the current UTC
// time, hands it to every sink on its category's distribution list (a copy,
// so a sink may change registrations meanwhile), and clears the stamp again.
//
// Thread-safe; called from every framework thread. The sinks run with the
// trace lock held, so each must return at once and must not wait for another
// thread that notifies. The lock is re-entrant for its holder. Lock order:
// the caller's own locks, then the trace lock.
//
// The IQVInterfaceBase slots belong to the object that embeds this part; the
// configuration must outlive it.

#include "QvObjectData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiTraceConfiguration.h"
#include "QvUtcClock.h"

namespace QvOrvane {

class CScpiTraceNotificationSink : public IQVScpiTraceNotificationSink, public CObjectDataReference {
public:
    explicit CScpiTraceNotificationSink(CScpiTraceConfiguration* pConfiguration, UtcClock clock = ReadSystemUtcTime);
    ~CScpiTraceNotificationSink() override;
    CScpiTraceNotificationSink(const CScpiTraceNotificationSink&) = delete;
    CScpiTraceNotificationSink& operator=(const CScpiTraceNotificationSink&) = delete;

    // Callers pass cookie 0; each sink gets its own cookie. A null record is fatal.
    void TraceInput(uint32_t cookie, SQvTraceInput* pRecord) override;
    void TraceOutput(uint32_t cookie, SQvTraceOutput* pRecord) override;
    void TraceError(uint32_t cookie, SQvTraceError* pRecord) override;
    void TraceTrigger(uint32_t cookie, SQvTraceTrigger* pRecord) override;
    void TraceDeviceClear(uint32_t cookie, SQvTraceDeviceClear* pRecord) override;
    void TraceStatus(uint32_t cookie, SQvTraceStatus* pRecord) override;
    void TraceConnection(uint32_t cookie, SQvTraceConnection* pRecord) override;
    void TraceParser(uint32_t cookie, SQvTraceParser* pRecord) override;
    void TraceCategory10(uint32_t cookie, SQvTraceText* pRecord) override;
    void TraceCategory11(uint32_t cookie, SQvTraceText* pRecord) override;
    void TraceRemoteLocal(uint32_t cookie, SQvTraceText* pRecord) override;
    void TraceCommandExecuted(uint32_t cookie, SQvCommandTiming* pRecord) override;
    void TraceLocking(uint32_t cookie, SQvTraceText* pRecord) override;
    void TraceCategory14(uint32_t cookie, SQvTraceText* pRecord) override;
    void TraceCategory14Second(uint32_t cookie, SQvTraceText* pRecord) override;
    // The hub is never registered as a sink: a call is fatal.
    void GetScpiTraceConfiguration(uint8_t (&configuration)[QvTraceCategoryCount]) override;

private:
    template <class TRecord>
    void Deliver(uint32_t category, TRecord* pRecord, void (IQVScpiTraceNotificationSink::*notify)(uint32_t, TRecord*));

    CScpiTraceConfiguration* m_pConfiguration;
    UtcClock m_Clock;
};

}  // namespace QvOrvane
