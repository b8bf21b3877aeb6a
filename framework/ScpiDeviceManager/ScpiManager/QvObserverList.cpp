/*
 * Delivers each event by testing its bit against the union of the masks, copying the list of
 * shared entries, and then calling the observers from that copy with no lock held. BeginUse and
 * EndUse bracket each call, so an entry knows how many notifications of its observer are running.
 * AddObserver and RemoveObserver change the list under its lock and recompute the union each time.
 * RemoveObserver first takes the entry out of the list and then detaches it, which also stops
 * signals that still hold the entry in an older copy. The Signal methods differ only in event bit,
 * arguments and how they combine answers.
 */
#include "QvObserverList.h"

#include "QvScpiChannelInterfaces.h"
#include "QvStringEx.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Ends an observer's use also when its notification throws.
class CUse {
public:
    // Takes over a use that BeginUse has already counted; it does not begin one itself.
    CUse(CObserverData& data, IQVScpiMultichannelEventObserver* pObserver) : m_Data(data), m_pObserver(pObserver) {}
    ~CUse()
    {
        // A null observer means BeginUse counted nothing, so there is nothing to end.
        if (m_pObserver != nullptr) {
            m_Data.EndUse();
        }
    }
    // A copy would end the same use twice, and the count could reach 0 while a notification is
    // still running.
    CUse(const CUse&) = delete;
    CUse& operator=(const CUse&) = delete;

private:
    CObserverData& m_Data;
    IQVScpiMultichannelEventObserver* m_pObserver;
};

using Text = QvUtilityLib::CQvStringEx<64>;

// The text without its first and last byte.
Text Inner(const Text& text)
{
    // Cuts by bytes, so 'host' with its quotes gives host; a text of 0 or 1 bytes gives an empty
    // one instead of a negative length.
    return text.ByteLength() < 2 ? Text() : text.Mid(1, text.ByteLength() - 2);
}

}  // namespace

CObserverData::CObserverData(IQVScpiMultichannelEventObserver* pObserver, uint32_t mask)
    : m_IdleEvent(false, false), m_pObserver(pObserver), m_iEventMask(mask)
{
}

// Test and count happen under one lock: either Detach comes first and this returns null, or the
// use is counted before Detach clears the pointer.
IQVScpiMultichannelEventObserver* CObserverData::BeginUse(uint32_t eventBit)
{
    CCritSectionLocker locker(&m_Lock, true);
    // The mask is tested again here because the union only says that some observer wants the
    // event, and the snapshot may hold an entry that was changed or detached since.
    if (m_pObserver == nullptr || (m_iEventMask & eventBit) == 0) {
        return nullptr;
    }
    ++m_iBusyCount;
    m_IdleEvent.Reset();
    return m_pObserver;
}

void CObserverData::EndUse()
{
    CCritSectionLocker locker(&m_Lock, true);
    // Keeps a surplus call from wrapping the unsigned count round to its maximum.
    if (m_iBusyCount > 0) {
        --m_iBusyCount;
    }
    // Only the last use signals idle: with two threads notifying the same observer, the first
    // EndUse leaves the count at 1 and the event untouched.
    if (m_iBusyCount == 0) {
        m_IdleEvent.Set();
    }
}

bool CObserverData::Is(const IQVScpiMultichannelEventObserver* pObserver)
{
    CCritSectionLocker locker(&m_Lock, true);
    // A detached entry holds null and so no longer matches its former observer.
    return m_pObserver == pObserver;
}

void CObserverData::SetMask(uint32_t mask)
{
    CCritSectionLocker locker(&m_Lock, true);
    m_iEventMask = mask;
}

uint32_t CObserverData::GetMask()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_iEventMask;
}

// Clears the pointer before waiting, so that BeginUse can start no further use in the meantime.
// The wait is outside the lock because EndUse needs that lock to count down and set the event.
void CObserverData::Detach()
{
    {
        CCritSectionLocker locker(&m_Lock, true);
        m_pObserver = nullptr;
        m_iEventMask = 0;
    }
    m_IdleEvent.Wait();
}

CObserverList::CObserverList()
{
    // Room for ten entries without reallocation, not a limit.
    m_Observers.reserve(10);
}

CObserverList::~CObserverList() = default;

void CObserverList::AddObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    if (pObserver == nullptr) {
        QV_SYSTEM_ERROR("pObserver != NULL", nullptr, "Invalid event observer.", -3);
    }
    // The observer is asked for its mask before the list lock is taken. The value is kept in the
    // entry, so an observer whose wishes change must be added again.
    const uint32_t mask = pObserver->GetEventMask();
    if (mask == 0) {
        // Runs before this method locks, since RemoveObserver takes the list lock itself and may
        // wait.
        RemoveObserver(pObserver);
        return;
    }
    CCritSectionLocker locker(&m_Lock, true);
    // A known observer only gets its new mask; it keeps its place in the calling order and is not
    // called twice per event.
    for (const auto& entry : m_Observers) {
        if (entry->Is(pObserver)) {
            entry->SetMask(mask);
            UpdateSubscribedLocked();
            return;
        }
    }
    m_Observers.push_back(std::make_shared<CObserverData>(pObserver, mask));
    UpdateSubscribedLocked();
}

void CObserverList::UpdateSubscribedLocked()
{
    // Built up from 0, because OR-ing into the old value could never drop a bit. With masks 0x1
    // and 0x6 the union is 0x7; once the second observer is gone it is 0x1.
    uint32_t subscribed = 0;
    for (const auto& entry : m_Observers) {
        subscribed |= entry->GetMask();
    }
    m_iSubscribed.store(subscribed, std::memory_order_release);
}

void CObserverList::RemoveObserver(IQVScpiMultichannelEventObserver* pObserver)
{
    if (pObserver == nullptr) {
        QV_REPORT_ERROR("pObserver != NULL", "QvOrvane::CObserverList::RemoveObserver", nullptr,
                        "Invalid event observer pointer.", -3);
        return;
    }
    // Carries the entry out of the locked block. Detach may wait for a running notification, and
    // that observer may itself call into this list, which would deadlock if the list lock were
    // still held.
    std::shared_ptr<CObserverData> removed;
    {
        CCritSectionLocker locker(&m_Lock, true);
        for (auto it = m_Observers.begin(); it != m_Observers.end(); ++it) {
            if ((*it)->Is(pObserver)) {
                // This reference keeps the entry alive after the erase, until Detach has finished
                // with it.
                removed = *it;
                m_Observers.erase(it);
                UpdateSubscribedLocked();
                break;
            }
        }
    }
    if (removed) {
        removed->Detach();
    }
}

size_t CObserverList::GetObserverCount()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_Observers.size();
}

// Copies the shared pointers, so the entries outlive a removal during the walk. An observer added
// after the copy misses the running event.
CObserverList::Snapshot CObserverList::TakeSnapshot()
{
    CCritSectionLocker locker(&m_Lock, true);
    return m_Observers;
}

template <class F>
void CObserverList::ForEach(uint32_t eventBit, F&& f)
{
    // Pairs with the release store in UpdateSubscribedLocked and spares the lock and the vector
    // copy when no mask has the bit.
    if ((m_iSubscribed.load(std::memory_order_acquire) & eventBit) == 0) {
        return;
    }
    const Snapshot snapshot = TakeSnapshot();
    for (const auto& entry : snapshot) {
        IQVScpiMultichannelEventObserver* pObserver = entry->BeginUse(eventBit);
        if (pObserver == nullptr) {
            continue;
        }
        // Must exist before f runs, so that the use ends even if f throws; otherwise a later
        // Detach would wait for a use that never ends.
        CUse use(*entry, pObserver);
        f(pObserver);
    }
}

std::string CObserverList::FormatConnectionName(const std::string& detailedName)
{
    // Takes off the outer parentheses; the quotes of the single pieces are removed further down.
    const Text rest = Inner(Text(detailedName));
    std::vector<Text> pieces;
    rest.Split(pieces, ',', true);
    Text name;
    // With four or more pieces the third and fourth count: ("A","B",'host',5025) gives host:5025.
    // The last part is taken as it stands, without stripping, and pieces after the fourth are
    // ignored.
    if (pieces.size() >= 4) {
        name = Inner(pieces[2]);
        name.Append(":");
        name.Append(pieces[3].c_str());
    } else if (pieces.size() == 3) {
        name = Inner(pieces[1]);
        name.Append(":");
        name.Append(pieces[2].c_str());
    } else if (!pieces.empty()) {
        // One or two pieces: only the first is used, without its quotes.
        name = Inner(pieces[0]);
    }
    return std::string(name.c_str(), name.ByteLength());
}

void CObserverList::Signal_Connect(IQVScpiChannel* pChannel, const SConnectionInfo& info)
{
    std::string name;
    // A flag of its own, because the formatted name may be empty. The name is made for the first
    // observer that takes the event and reused for the rest, so no formatting is done when nobody
    // listens.
    bool made = false;
    ForEach(MultichannelEvent_Connect, [&](IQVScpiMultichannelEventObserver* p) {
        if (!made) {
            name = FormatConnectionName(info.m_sInterface);
            made = true;
        }
        // The name points into the local string and is valid only until the signal returns; an
        // observer that keeps it must copy it.
        p->Connect(pChannel, info, name.c_str());
    });
}

void CObserverList::Signal_Disconnect(IQVScpiChannel* pChannel, const SConnectionInfo& info)
{
    std::string name;
    bool made = false;
    ForEach(MultichannelEvent_Disconnect, [&](IQVScpiMultichannelEventObserver* p) {
        // Formatting happens inside the counted use, so if it throws, the use still ends and the
        // exception leaves the signal.
        if (!made) {
            name = FormatConnectionName(info.m_sInterface);
            made = true;
        }
        p->Disconnect(pChannel, info, name.c_str());
    });
}

void CObserverList::Signal_ManagerCreated(uint32_t remotePath, const ScpiManagerPtr& pManager)
{
    // The bit given to ForEach must belong to the method called in the lambda, here and in the
    // signals below: it alone decides which observers are reached.
    ForEach(MultichannelEvent_ManagerCreated,
            [&](IQVScpiMultichannelEventObserver* p) { p->ManagerCreated(remotePath, pManager); });
}

void CObserverList::Signal_ManagerDestroyed(uint32_t remotePath, const ScpiManagerPtr& pManager)
{
    ForEach(MultichannelEvent_ManagerDestroyed,
            [&](IQVScpiMultichannelEventObserver* p) { p->ManagerDestroyed(remotePath, pManager); });
}

void CObserverList::Signal_ManagerActivated(uint32_t remotePath, uint32_t subInstrument, const ScpiManagerPtr& pManager)
{
    ForEach(MultichannelEvent_ManagerActivated,
            [&](IQVScpiMultichannelEventObserver* p) { p->ManagerActivated(remotePath, subInstrument, pManager); });
}

void CObserverList::Signal_ManagerDeactivated(uint32_t remotePath, uint32_t subInstrument,
                                              const ScpiManagerPtr& pManager)
{
    ForEach(MultichannelEvent_ManagerDeactivated,
            [&](IQVScpiMultichannelEventObserver* p) { p->ManagerDeactivated(remotePath, subInstrument, pManager); });
}

void CObserverList::Signal_GotoLocal(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_GotoLocal,
            [&](IQVScpiMultichannelEventObserver* p) { p->GotoLocal(remotePath, subInstrument); });
}

void CObserverList::Signal_GotoRemote(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_GotoRemote,
            [&](IQVScpiMultichannelEventObserver* p) { p->GotoRemote(remotePath, subInstrument); });
}

void CObserverList::Signal_LocalLockout(uint32_t remotePath, uint32_t subInstrument, bool bLockout)
{
    ForEach(MultichannelEvent_LocalLockout,
            [&](IQVScpiMultichannelEventObserver* p) { p->LocalLockout(remotePath, subInstrument, bLockout); });
}

void CObserverList::Signal_MessageReceived(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_MessageReceived,
            [&](IQVScpiMultichannelEventObserver* p) { p->MessageReceived(remotePath, subInstrument); });
}

void CObserverList::Signal_MessageProcessed(uint32_t remotePath, uint32_t subInstrument, bool bFallback)
{
    ForEach(MultichannelEvent_MessageProcessed,
            [&](IQVScpiMultichannelEventObserver* p) { p->MessageProcessed(remotePath, subInstrument, bFallback); });
}

void CObserverList::Signal_Trigger(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_Trigger,
            [&](IQVScpiMultichannelEventObserver* p) { p->Trigger(remotePath, subInstrument); });
}

// Answers 0, 5, 7 give 5. If the second observer throws instead, the result is 0x80000000 and the
// later 7 does not replace it, as it is no longer 0.
int32_t CObserverList::Signal_Calibrate(uint32_t remotePath, uint32_t subInstrument)
{
    int32_t result = 0;
    ForEach(MultichannelEvent_Calibrate, [&](IQVScpiMultichannelEventObserver* p) {
        // Caught inside the lambda, so ForEach sees a normal return and goes on to the next
        // observer.
        try {
            const int32_t answer = p->Calibrate(remotePath, subInstrument);
            if (result == 0) {
                result = answer;
            }
        } catch (...) {
            QV_REPORT_ERROR("false", "QvOrvane::CObserverList::Signal_Calibrate", nullptr,
                            "unhandled exception while processing Calibrate()", -1);
            // Overwrites even an earlier non-zero answer; as int32_t the value is -2147483648.
            result = static_cast<int32_t>(0x80000000u);
        }
    });
    return result;
}

bool CObserverList::Signal_Selftest(uint32_t remotePath, uint32_t subInstrument)
{
    bool result = true;
    ForEach(MultichannelEvent_Selftest, [&](IQVScpiMultichannelEventObserver* p) {
        try {
            // The call stands left of the && on purpose: the other way round, an earlier false
            // would skip the self-test of the remaining observers.
            result = p->Selftest(remotePath, subInstrument) && result;
        } catch (...) {
            QV_REPORT_ERROR("false", "QvOrvane::CObserverList::Signal_Selftest", nullptr,
                            "unhandled exception while processing Selftest()", -1);
            result = false;
        }
    });
    return result;
}

void CObserverList::Signal_Reset(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_Reset, [&](IQVScpiMultichannelEventObserver* p) { p->Reset(remotePath, subInstrument); });
}

void CObserverList::Signal_Preset(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_Preset,
            [&](IQVScpiMultichannelEventObserver* p) { p->Preset(remotePath, subInstrument); });
}

void CObserverList::Signal_DeviceClear(uint32_t remotePath, uint32_t subInstrument)
{
    ForEach(MultichannelEvent_DeviceClear,
            [&](IQVScpiMultichannelEventObserver* p) { p->DeviceClear(remotePath, subInstrument); });
}

void CObserverList::Signal_PendingOperationsCleared(uint32_t remotePath, uint32_t subInstrument,
                                                    const std::vector<uint64_t>& operations)
{
    ForEach(MultichannelEvent_PendingOperationsCleared, [&](IQVScpiMultichannelEventObserver* p) {
        // All observers get a reference to the caller's vector, not a copy of their own.
        p->PendingOperationsCleared(remotePath, subInstrument, operations);
    });
}

bool CObserverList::Signal_FilterError(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                                       const char* pDetail, bool bFront, IQVScpiChannel* pCurrentChannel)
{
    bool filtered = false;
    ForEach(MultichannelEvent_FilterError, [&](IQVScpiMultichannelEventObserver* p) {
        // No early exit after a true, so later observers still learn of the error. If one throws,
        // the caller gets the exception and no answer.
        if (p->FilterError(remotePath, subInstrument, code, pText, pDetail, bFront, pCurrentChannel)) {
            filtered = true;
        }
    });
    return filtered;
}

void CObserverList::Signal_ErrorAdded(uint32_t remotePath, uint32_t subInstrument, int16_t code, const char* pText,
                                      const char* pDetail, bool bFront)
{
    ForEach(MultichannelEvent_ErrorAdded, [&](IQVScpiMultichannelEventObserver* p) {
        // Both texts are passed on unchecked, so a null from the caller reaches the observers as
        // null.
        p->ErrorAdded(remotePath, subInstrument, code, pText, pDetail, bFront);
    });
}

void CObserverList::Signal_ErrorsRemoved(uint32_t remotePath, uint32_t subInstrument, bool bOverflow, uint64_t removed,
                                         uint64_t left)
{
    ForEach(MultichannelEvent_ErrorsRemoved, [&](IQVScpiMultichannelEventObserver* p) {
        p->ErrorsRemoved(remotePath, subInstrument, bOverflow, removed, left);
    });
}

}  // namespace QvOrvane
