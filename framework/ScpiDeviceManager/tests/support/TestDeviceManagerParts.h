/*
 * Builds the surroundings in which the locking, trace and parser-language parts can be tested
 * without the full device manager. One object inherits all four parts, and a root registers it
 * under their interface ids. A lock notification runs from the locking part to the hub, which
 * stamps it with the fixed time and passes it to the registered sinks, where the recording sink
 * copies it for the test. The parts must outlive the root, since the root only holds pointers to
 * them.
 */
#pragma once
// Test doubles around the device-manager parts: the parts behind one object
// at the root (answering -914, -926, -934 and -937 as the device manager
// will), a recording trace sink, a counted lock-source identity and a fixed
// UTC clock.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "QvComponentManagement.h"
#include "QvCritSection.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "ScpiDeviceManager/QvScpiInstrumentLocking.h"
#include "ScpiDeviceManager/QvScpiParserLanguage.h"
#include "ScpiDeviceManager/QvScpiTraceConfiguration.h"
#include "ScpiDeviceManager/QvScpiTraceNotificationSink.h"

#include "NotCountedObject.h"

namespace QvDeviceManagerTest {

using namespace QvOrvane;

// 2024-01-31T23:59:59:999
inline SUtcTimeFields FixedUtcTime()
{
    // Every field from month to milliseconds is at the end of its range or plain to recognise in
    // the formatted stamp. The weekday 3 is Wednesday, counted from Sunday as 0.
    SUtcTimeFields t;
    t.m_nYear = 2024;
    t.m_nMonth = 1;
    t.m_nDayOfWeek = 3;
    t.m_nDay = 31;
    t.m_nHour = 23;
    t.m_nMinute = 59;
    t.m_nSecond = 59;
    t.m_nMilliseconds = 999;
    return t;
}

// The lock sits in a base class of its own because bases are built in the order they are listed.
// As the first base it exists before the trace configuration receives its address, and it is
// destroyed after all the parts that may use it.
struct STraceLockHolder {
    CCritSection m_TraceLock;
};

// The four parts as the device manager combines them, with the hooks of the
// parser-language settings counted.
class TestDeviceManagerParts : private STraceLockHolder,
                               public CScpiTraceConfiguration,
                               public CScpiTraceNotificationSink,
                               public CScpiInstrumentLocking,
                               public CScpiParserLanguage {
public:
    // Wires the parts to each other: the hub looks up its sinks in the configuration, and the
    // locking part reports to the hub. The order of the base classes, not of this list, decides
    // which part is built first.
    TestDeviceManagerParts()
        : CScpiTraceConfiguration(&m_TraceLock),
          CScpiTraceNotificationSink(static_cast<CScpiTraceConfiguration*>(this), FixedUtcTime),
          CScpiInstrumentLocking(static_cast<IQVScpiTraceNotificationSink*>(this))
    {
    }

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        // Each answer is cast to its exact interface before it becomes a void pointer. The bases
        // lie at different addresses within the object, and a void pointer no longer carries the
        // type needed to correct that. An unknown id gives null.
        switch (id) {
        case QvIID_IQVInterfaceBase:
            return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiInstrumentLocking*>(this));
        case QvIID_IQVScpiInstrumentLocking: return static_cast<IQVScpiInstrumentLocking*>(this);
        case QvIID_IQVScpiParserLanguage: return static_cast<IQVScpiParserLanguage*>(this);
        case QvIID_IQVScpiTraceConfiguration: return static_cast<IQVScpiTraceConfiguration*>(this);
        case QvIID_IQVScpiTraceNotificationSink: return static_cast<IQVScpiTraceNotificationSink*>(this);
        default: return nullptr;
        }
    }

    IQVScpiInstrumentLocking& Locking() { return *this; }
    IQVScpiParserLanguage& Language() { return *this; }
    CScpiTraceConfiguration& Configuration() { return *this; }
    IQVScpiTraceNotificationSink& Hub() { return *this; }

    int appliedToManagers = 0;
    int broadcasts = 0;

protected:
    // The hooks only count, so a test can tell how often the language part asked for an update
    // without any managers or channels being there.
    void OnApplyParserLanguageToAllManagers() override { ++appliedToManagers; }
    void OnBroadcastChannelSettings() override { ++broadcasts; }
};

// A root with the parts registered under their ids, for as long as it lives.
class TestRootWithParts {
public:
    // Creates the root and gives it its references before the interfaces are registered.
    explicit TestRootWithParts(TestDeviceManagerParts& parts) : m_pRoot(CQVRoot::CreateInstance())
    {
        QvQueryInterface<IQVComponentManagement>(m_pRoot)->PutReferences(nullptr, nullptr, 0, 0);
        auto* registration = QvQueryInterface<IQVInterfaceRegistration>(m_pRoot);
        for (int32_t id : {QvIID_IQVScpiInstrumentLocking, QvIID_IQVScpiParserLanguage, QvIID_IQVScpiTraceConfiguration,
                           QvIID_IQVScpiTraceNotificationSink}) {
            // All four ids get the same base pointer; GetInterface of the parts then picks the
            // right interface by id.
            registration->RegisterInterface(id, static_cast<IQVInterfaceBase*>(&parts.Locking()));
        }
    }
    ~TestRootWithParts()
    {
        // Undoes the constructor in reverse: references are released while the root still exists,
        // then the root is deleted.
        QvQueryInterface<IQVComponentManagement>(m_pRoot)->ReleaseReferences();
        DeleteCreatedObject(m_pRoot);
    }
    // A copy would hold the same root pointer and delete the root a second time.
    TestRootWithParts(const TestRootWithParts&) = delete;
    TestRootWithParts& operator=(const TestRootWithParts&) = delete;

private:
    IQVInterfaceBase* m_pRoot;
};

// A lock-source identity that counts its references.
class CountedSource : public virtual IQVInterfaceBase {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override { return id == QvIID_IQVInterfaceBase ? this : nullptr; }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override { return --references; }
    bool IsReferenceCounted() override { return true; }
    void ObjectFactoryDelete() override {}
    std::atomic<uint32_t> references{0};
};

// One delivered notification.
struct SNotice {
    // The strings are copies, since the stamp in a record is only there during the call.
    std::string operation;
    uint32_t cookie = 0;
    uint32_t instrument = 0;
    std::string text;
    std::string stamp;
};

// A trace sink that records every notification and lets a test wait for one.
class RecordingTraceSink : public IQVScpiTraceNotificationSink {
public:
    explicit RecordingTraceSink(std::vector<uint8_t> wanted = {}) { Want(wanted); }

    // Byte 0 on and the given categories.
    void Want(const std::vector<uint8_t>& categories, bool bEnabled = true)
    {
        // Clearing first makes each call replace the earlier choice: after {3}, a call with {7}
        // leaves only bytes 0 and 7 set. A sink already registered must be updated in the
        // configuration for this to take effect.
        std::fill(std::begin(configuration), std::end(configuration), uint8_t{0});
        configuration[0] = bEnabled ? 1 : 0;
        for (uint8_t k : categories) {
            // The category is used directly as the index, so it must be below
            // QvTraceCategoryCount.
            configuration[k] = 1;
        }
    }

    void TraceInput(uint32_t c, SQvTraceInput* r) override { Note("TraceInput", c, r->m_iInstrument, "", r); }
    void TraceOutput(uint32_t c, SQvTraceOutput* r) override { Note("TraceOutput", c, r->m_iInstrument, "", r); }
    void TraceError(uint32_t c, SQvTraceError* r) override { Note("TraceError", c, r->m_iInstrument, "", r); }
    void TraceTrigger(uint32_t c, SQvTraceTrigger* r) override { Note("TraceTrigger", c, r->m_iInstrument, "", r); }
    void TraceDeviceClear(uint32_t c, SQvTraceDeviceClear* r) override
    {
        Note("TraceDeviceClear", c, r->m_iInstrument, "", r);
    }
    void TraceStatus(uint32_t c, SQvTraceStatus* r) override { Note("TraceStatus", c, r->m_iInstrument, "", r); }
    void TraceConnection(uint32_t c, SQvTraceConnection* r) override
    {
        Note("TraceConnection", c, r->m_iInstrument, "", r);
    }
    void TraceParser(uint32_t c, SQvTraceParser* r) override { Note("TraceParser", c, r->m_iInstrument, "", r); }
    void TraceCategory10(uint32_t c, SQvTraceText* r) override { NoteText("TraceCategory10", c, r); }
    void TraceCategory11(uint32_t c, SQvTraceText* r) override { NoteText("TraceCategory11", c, r); }
    void TraceRemoteLocal(uint32_t c, SQvTraceText* r) override { NoteText("TraceRemoteLocal", c, r); }
    void TraceCommandExecuted(uint32_t c, SQvCommandTiming* r) override
    {
        // The command text becomes the text of the notice, so WaitFor and TakeTexts work for
        // executed commands too.
        Note("TraceCommandExecuted", c, r->m_iInstrument, r->m_pCommandText, r);
    }
    void TraceLocking(uint32_t c, SQvTraceText* r) override { NoteText("TraceLocking", c, r); }
    void TraceCategory14(uint32_t c, SQvTraceText* r) override { NoteText("TraceCategory14", c, r); }
    void TraceCategory14Second(uint32_t c, SQvTraceText* r) override { NoteText("TraceCategory14Second", c, r); }
    void GetScpiTraceConfiguration(uint8_t (&out)[QvTraceCategoryCount]) override
    {
        std::copy(std::begin(configuration), std::end(configuration), out);
    }

    std::vector<SNotice> Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Reads and empties the list under one lock, so a notice arriving from another thread
        // lands either in this result or in the next, never in both.
        return std::exchange(m_notices, {});
    }
    std::vector<std::string> TakeTexts()
    {
        std::vector<std::string> texts;
        // Take does the locking; holding m_lock here as well would deadlock, as the mutex is not
        // recursive.
        for (const SNotice& n : Take()) {
            texts.push_back(n.text);
        }
        return texts;
    }
    // Waits (bounded) until a notice with the text has arrived.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        // The list is searched before the first wait, so a notice that came earlier counts as long
        // as no Take has removed it. The match is left in the list for a later Take.
        return m_arrived.wait_for(guard, limit, [&] {
            return std::any_of(m_notices.begin(), m_notices.end(), [&](const SNotice& n) { return n.text == text; });
        });
    }

    uint8_t configuration[QvTraceCategoryCount] = {};
    // Called during each notification, with the trace lock held.
    std::function<void()> onNotice;

private:
    template <class R>
    void Note(const char* op, uint32_t cookie, uint32_t instrument, const char* text, const R* r)
    {
        {
            // The guard ends before the callback runs, so onNotice may call Take on this same sink
            // without blocking on m_lock.
            std::lock_guard<std::mutex> guard(m_lock);
            // A null text is stored as empty, while a missing stamp is stored as "(null)" so that
            // a test can tell it from an empty one.
            m_notices.push_back({op, cookie, instrument, text != nullptr ? text : "",
                                 r->m_pTimeStamp != nullptr ? r->m_pTimeStamp : "(null)"});
        }
        m_arrived.notify_all();
        if (onNotice) {
            onNotice();
        }
    }
    void NoteText(const char* op, uint32_t cookie, const SQvTraceText* r)
    {
        Note(op, cookie, r->m_iInstrument, r->m_pText, r);
    }

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<SNotice> m_notices;
};

}  // namespace QvDeviceManagerTest
