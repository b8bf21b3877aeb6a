#include "QvScpiManager.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "QvDeviceClear.h"
#include "QvErrorObject.h"
#include "QvFrameworkStatics.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiChannelManagement.h"
#include "QvScpiCommonCommands.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiErrorManagement.h"
#include "QvScpiInputThreadContext.h"
#include "QvScpiOutputBuffer.h"
#include "QvScpiStatusManagement.h"
#include "QvScpiTraceManagement.h"
#include "QvScpiTurn.h"
#include "QvSystemError.h"
#include "QvThreadFailure.h"
#include "QvThreadPool.h"
#include "QvTickCount.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvIoTraceHook.h"

namespace QvOrvane {

namespace {

constexpr const char* kStandardParserName = "MultiTableParser";
constexpr const char* kHpParserName = "MultiTableParserHp";

}  // namespace

CScpiManager::CInputThreadRunObject::CInputThreadRunObject(std::shared_ptr<CScpiManager> pManager)
    : m_pManager(std::move(pManager))
{
}

CScpiManager::CInputThreadRunObject::~CInputThreadRunObject() = default;

void CScpiManager::CInputThreadRunObject::Run()
{
    m_pManager->ThreadInput();
}

void CScpiManager::CInputThreadRunObject::Abort()
{
    m_pManager->StopInputThread();
}

CScpiManager::CScpiManager(IScpiInputThreadContext* pContext, const SInputThreadParts& parts)
    : m_pContext(pContext), m_Parts(parts), m_StopEvent(true, false), m_EndEvent(false, false)
{
    m_pStandardEntry = std::make_shared<CParser>(&m_StandardParser, kStandardParserName, ParserType_Permanent);
    m_pHpEntry = std::make_shared<CParser>(&m_HpParser, kHpParserName, ParserType_Permanent);
    m_TableParsers.push_back(m_pStandardEntry);
}

CScpiManager::~CScpiManager() = default;

void CScpiManager::StartInputThread()
{
    m_StopEvent.Reset();
    m_Parts.m_Trace.ReapplyInputTrace();
    auto* pRunObject = new CInputThreadRunObject(m_pContext->ShareInputThreadPart());
    {
        // Mended: running is set before the thread starts, so that a stop
        // that comes before the thread's first step still waits for it.
        CCritSectionLocker locker(&m_InputLock, true);
        if (m_bRunning) {
            delete pRunObject;
            return;
        }
        m_bRunning = true;
        m_EndEvent.Reset();
    }
    try {
        CThread* pThread =
            CComponentShellThreadPool::AllocateAndStartThread("YKT_SM_Input", pRunObject, this, true, 15);
        CCritSectionLocker locker(&m_InputLock, true);
        m_pThread = pThread;
    } catch (...) {
        CCritSectionLocker locker(&m_InputLock, true);
        m_bRunning = false;
        m_EndEvent.Set();
        throw;
    }
}

void CScpiManager::StopInputThread()
{
    CCritSectionLocker locker(&m_InputLock, true);
    if (m_bRunning) {
        m_pThread = nullptr;
        m_StopEvent.Set();
        m_Parts.m_Queue.InterruptWait();
        const bool onInputThread = m_iInputThreadId != 0 && m_iInputThreadId == CThread::GetCurrentThreadId();
        if (onInputThread) {
            return;
        }
        locker.Unlock();
        if (m_EndEvent.Wait(kStopWaitMs) != CQvEvent::WaitResult_Signaled) {
            QV_REPORT_ERROR("m_EndEvent.Wait() == WAIT_OBJECT_0", "QvOrvane::CScpiManager::StopInputThread", this,
                            "Input thread of the SCPI manager did not stop in time.", -1);
        }
    } else {
        locker.Unlock();
    }
    // Without the input lock: the last reference to a channel closes its
    // socket, whose worker may wait for the manager list (and that list's
    // holder for this lock). Queued events hold channel references too.
    m_Parts.m_Channels.ReleaseConnections();
    m_Parts.m_Queue.Clear();
    DropHeldInput();
    locker.Lock();
    if (!m_bRunning) {
        // No thread runs a turn any more (or none ever ran): the last turn's session goes.
        locker.Unlock();
        EndTurn();
        locker.Lock();
    }
    m_Parts.m_Errors.ClearErrorQueue();
}

bool CScpiManager::IsInputThreadRunning()
{
    CCritSectionLocker locker(&m_InputLock, true);
    return m_bRunning;
}

void CScpiManager::SetTableParsersInstrumentNumber(uint32_t number)
{
    m_StandardParser.SetInstrumentNumber(number);
    m_HpParser.SetInstrumentNumber(number);
}

bool CScpiManager::AddCmdSet(const SCmdSet& set)
{
    CCritSectionLocker locker(&m_InputLock, true);
    if (set.m_bScpiParser) {
        m_StandardParser.AddCmdSet(set);
    }
    if (set.m_bHpParser) {
        m_HpParser.AddCmdSet(set);
    }
    NoteChainChangedLocked();
    return true;
}

bool CScpiManager::RemoveCmdSet(const char* pName)
{
    CCritSectionLocker locker(&m_InputLock, true);
    m_StandardParser.RemoveCmdSet(pName);
    m_HpParser.RemoveCmdSet(pName);
    NoteChainChangedLocked();
    return true;
}

bool CScpiManager::SetCmdSetActive(const char* pName, bool bActive)
{
    CCritSectionLocker locker(&m_InputLock, true);
    const bool standard = m_StandardParser.SetCmdSetActive(pName, bActive);
    const bool hp = m_HpParser.SetCmdSetActive(pName, bActive);
    return standard || hp;
}

bool CScpiManager::SetStandardCmdSetActive(const char* pName, bool bActive)
{
    CCritSectionLocker locker(&m_InputLock, true);
    return m_StandardParser.SetCmdSetActive(pName, bActive);
}

bool CScpiManager::IsStandardCmdSetActive(const char* pName)
{
    CCritSectionLocker locker(&m_InputLock, true);
    return m_StandardParser.IsCmdSetActive(pName);
}

void CScpiManager::UpdateHpParserEntry()
{
    const bool scpi = m_pContext->IsScpi();
    {
        CCritSectionLocker locker(&m_InputLock, true);
        if (!scpi && m_TableParsers.size() == 1) {
            m_TableParsers.push_front(m_pHpEntry);
        } else if (scpi && m_TableParsers.size() > 1) {
            m_TableParsers.pop_front();
        }
        NoteChainChangedLocked();
        if (m_bRunning) {
            m_Parts.m_Queue.Push(PrioEvent_ChainChanged, 0, nullptr);
        }
    }
    m_Parts.m_Status.ApplyScpiMode();
}

std::vector<std::string> CScpiManager::GetTableParserNames()
{
    CCritSectionLocker locker(&m_InputLock, true);
    std::vector<std::string> names;
    for (const auto& entry : m_TableParsers) {
        names.push_back(entry->GetName());
    }
    return names;
}

CScpiManager::ParserChain& CScpiManager::ListForType(uint32_t type)
{
    if (type == ParserType_Measurement) {
        return m_MeasParsers;
    }
    if (type != ParserType_Permanent) {
        QV_SYSTEM_ERROR("eParserType < 2", this, "Unknown parser type", -1);
    }
    return m_PermanentParsers;
}

void CScpiManager::InsertParser(const CParserPtr& pParser)
{
    CCritSectionLocker locker(&m_InputLock, true);
    ParserChain& list = ListForType(pParser->GetType());
    const EList which = &list == &m_MeasParsers ? EList::Measurement : EList::Permanent;
    const auto found = std::find(list.begin(), list.end(), pParser);
    if (found != list.begin() || list.empty()) {
        if (found != list.end()) {
            // splice keeps the iterator of the parser being tried valid.
            list.splice(list.begin(), list, found);
        } else {
            list.push_front(pParser);
        }
        if (m_bRunning && which == EList::Measurement) {
            m_Parts.m_Queue.Push(PrioEvent_ChainChanged, 0, nullptr);
        }
    }
    NoteChainChangedLocked();
}

void CScpiManager::RemoveParser(const CParserPtr& pParser)
{
    CCritSectionLocker locker(&m_InputLock, true);
    ParserChain& list = ListForType(pParser->GetType());
    const auto found = std::find(list.begin(), list.end(), pParser);
    if (found != list.end()) {
        if (m_bRunning && m_pTriedEntry.load(std::memory_order_acquire) == found->get()) {
            // The parser being tried stops; the thread's copy keeps it alive.
            m_Parts.m_Queue.Push(PrioEvent_ChainChanged, 0, nullptr);
        }
        list.erase(found);
    }
    NoteChainChangedLocked();
}

void CScpiManager::DeactivateAllMeasParsers()
{
    CCritSectionLocker locker(&m_InputLock, true);
    for (const std::string& name : m_StandardParser.GetCmdSetNames()) {
        const SCmdSet* pSet = m_StandardParser.GetCmdSet(name.c_str());
        if (pSet != nullptr && pSet->m_uSetType == CmdSetType_Switchable) {
            m_StandardParser.SetCmdSetActive(name.c_str(), false);
            m_HpParser.SetCmdSetActive(name.c_str(), false);
        }
    }
    if (!m_MeasParsers.empty()) {
        m_Parts.m_Queue.Push(PrioEvent_ChainChanged, 0, nullptr);
        m_MeasParsers.clear();
    }
    NoteChainChangedLocked();
}

std::vector<CParserPtr> CScpiManager::GetMeasParsers()
{
    CCritSectionLocker locker(&m_InputLock, true);
    return {m_MeasParsers.begin(), m_MeasParsers.end()};
}

CScpiManager::ParserChain* CScpiManager::ListLocked(EList list)
{
    switch (list) {
    case EList::Measurement: return &m_MeasParsers;
    case EList::Table: return &m_TableParsers;
    case EList::Permanent: return &m_PermanentParsers;
    case EList::None: break;
    }
    return nullptr;
}

const std::vector<CParserPtr>& CScpiManager::RunList(EList list) const
{
    switch (list) {
    case EList::Measurement: return m_aRunMeas;
    case EList::Table: return m_aRunTable;
    case EList::Permanent: return m_aRunPermanent;
    case EList::None: break;
    }
    return m_aRunNone;
}

bool CScpiManager::ChainRestartDue() const
{
    return m_bRestart || m_iChainVersion.load(std::memory_order_acquire) != m_iRunVersion;
}

void CScpiManager::RefreshChainCopy()
{
    if (m_iChainVersion.load(std::memory_order_acquire) == m_iRunVersion) {
        return;
    }
    CCritSectionLocker locker(&m_InputLock, true);
    m_aRunMeas.assign(m_MeasParsers.begin(), m_MeasParsers.end());
    m_aRunTable.assign(m_TableParsers.begin(), m_TableParsers.end());
    m_aRunPermanent.assign(m_PermanentParsers.begin(), m_PermanentParsers.end());
    m_iRunVersion = m_iChainVersion.load(std::memory_order_relaxed);
}

bool CScpiManager::SelectNextList()
{
    EList next = EList::None;
    if (ChainRestartDue()) {
        m_bRestart = false;
        m_eCurrentList = EList::None;
        RefreshChainCopy();
    }
    switch (m_eCurrentList) {
    case EList::None: next = m_aRunMeas.empty() ? EList::Table : EList::Measurement; break;
    case EList::Measurement: next = EList::Table; break;
    case EList::Table: next = m_aRunPermanent.empty() ? EList::None : EList::Permanent; break;
    case EList::Permanent: next = EList::None; break;
    }
    m_eCurrentList = next;
    m_iCurrentNode = 0;
    m_bAdvanced = false;
    return next != EList::None;
}

void CScpiManager::TraceParserStart(int64_t attempt)
{
    if (IsIoTraceHookSet()) {
        CallIoTraceHook(IoTrace_ParserStart, m_Parts.m_Device.GetRemotePath(), attempt);
    }
}

int32_t CScpiManager::FailMessageOutOfMemory()
{
    // What the message wrote and the rest of its input go; the error is
    // queued when there is room for it.
    try {
        m_Parts.m_Output.ResetMessage();
        m_Parts.m_ParserInput.Discard(CScpiInputBuffer::kDiscardAll, 1);
        m_Parts.m_Errors.AddClientError(m_Parts.m_Turn.Channel(), kOutOfMemoryError, "");
    } catch (const std::bad_alloc&) {
    }
    return QvScpiParser_MessageComplete;
}

void CScpiManager::ThreadInput()
{
    try {
        for (;;) {
            try {
                RunInput();
                break;
            } catch (const std::bad_alloc&) {
                // Outside a parser (an event, a message's start or end): the
                // message fails and the thread serves on.
                FailMessageOutOfMemory();
                try {
                    m_Parts.m_Input.EndOfMessage();
                    m_Parts.m_Channels.NotifyMessageProcessed(m_Parts.m_Turn.Channel());
                    SetInMessage(false);
                } catch (const std::bad_alloc&) {
                }
            }
        }
    } catch (CErrorObject* pError) {
        // A fatal report has been made (a broken register set, say); its
        // object is ours to free, and this manager's input ends: so does
        // the program, which would serve nobody.
        delete pError;
        MarkInputEnded();
        NotifyThreadFailure("YKT_SM_Input");
        return;
    } catch (...) {
        MarkInputEnded();
        throw;
    }
    MarkInputEnded();
}

void CScpiManager::MarkInputEnded()
{
    // The thread lets go of the session of its last turn itself, with no lock held.
    EndTurn();
    CCritSectionLocker locker(&m_InputLock, true);
    m_bRunning = false;
    m_iInputThreadId = 0;
    m_pThread = nullptr;
    m_EndEvent.Set();
}

void CScpiManager::RunInput()
{
    UpdateHpParserEntry();
    // The error queue is emptied when a thread stops and when the last
    // connection closes; an error queued before this start is kept.
    m_bRestart = true;
    {
        CCritSectionLocker locker(&m_InputLock, true);
        m_bRunning = true;
        m_iInputThreadId = CThread::GetCurrentThreadId();
        m_EndEvent.Reset();
    }
    m_bInMessage = false;
    while (!m_StopEvent.IsSet()) {
        std::shared_ptr<CScpiSession> session = AwaitTurn();
        if (session && !RunTurn(std::move(session))) {
            break;
        }
    }
}

std::shared_ptr<CScpiSession> CScpiManager::AwaitTurn()
{
    while (!m_StopEvent.IsSet()) {
        if (WaitForChannelEvent(CQvEvent::Infinite) == ChannelEvent_Stop) {
            break;
        }
        if (m_pNextTurn) {
            return std::move(m_pNextTurn);
        }
    }
    m_pNextTurn.reset();
    return nullptr;
}

bool CScpiManager::RunTurn(std::shared_ptr<CScpiSession> pSession)
{
    CScpiSession& session = *pSession;
    BeginTurn(std::move(pSession), true);
    bool proceed = true;
    try {
        ResumeParked(session);
        // The input event that brought the turn was taken: the channel is read.
        const int32_t fetched = m_Parts.m_Input.FetchTurnInput();
        if (fetched == QvScpiInput_Stopping) {
            proceed = false;
        } else if (fetched >= 0) {
            proceed = RunTurnMessage();
        }
    } catch (const std::bad_alloc&) {
        // Outside a parser (an event, a message's start or end): the message
        // fails and the thread serves on.
        FailMessageOutOfMemory();
        try {
            m_Parts.m_Input.EndOfMessage();
            m_Parts.m_Channels.NotifyMessageProcessed(m_Parts.m_Turn.Channel());
        } catch (const std::bad_alloc&) {
        }
        m_oParking.reset();
    }
    m_pTriedEntry.store(nullptr, std::memory_order_release);
    // What the turn brought along ends with it (CScpiTurn::End): parked, it
    // went with the session.
    SetInMessage(false);
    if (m_oParking) {
        SSessionPark park = std::move(*m_oParking);
        m_oParking.reset();
        StoreParked(EndTurn(), std::move(park), m_bParkBehind);
    } else {
        EndTurn();
    }
    return proceed;
}

bool CScpiManager::RunTurnMessage()
{
    bool newMessage = true;
    bool fallback = false;
    m_bRestart = true;
    m_bTurnOver = false;
    IQVScpiInputBuffer* pInput = &m_Parts.m_ParserInput;
    IQVScpiOutputBuffer* pOutput = &m_Parts.m_ParserOutput;
    bool proceed = true;
    while (proceed && !m_bTurnOver && !m_StopEvent.IsSet()) {
        int64_t attempt = 0;
        if (SelectNextList()) {
            // The copy changes only here (ListHandlingAfterUnit): indexed afresh each step.
            while (proceed && !m_bTurnOver && !ChainRestartDue() && m_iCurrentNode < RunList(m_eCurrentList).size() &&
                   !m_StopEvent.IsSet()) {
                const CParserPtr entry = RunList(m_eCurrentList)[m_iCurrentNode];
                m_pCurrentName = entry->GetName().c_str();
                m_pTriedEntry.store(entry.get(), std::memory_order_release);
                bool run = true;
                if (newMessage && m_pContext->IsScpi()) {
                    char byte = 0;
                    uint64_t read = 0;
                    uint8_t end = 0;
                    uint8_t reset = 0;
                    const int32_t result = pInput->ReadLine(0, 1, &byte, &read, &end, &reset);
                    run = false;
                    if (result == QvScpiInput_Stopping) {
                        proceed = false;
                    } else if (result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear) {
                        // The connection went, was cleared, or another session's
                        // input came while no message was under way: the turn ends.
                        m_bTurnOver = true;
                    } else if (result == 0 && end != 0 && read == 0 && m_Parts.m_Input.IsOverlong()) {
                        // A message its channel cut at the limit and dropped:
                        // none of it runs; it ends as a message with -223.
                        m_pContext->SignalMessageReceived(m_Parts.m_Device.GetRemotePath(),
                                                          m_Parts.m_Device.GetInstrument());
                        proceed = HandleParserResult(QvScpiParser_MessageComplete, fallback, newMessage);
                    } else if (result == 0 && end != 0 && read == 0) {
                        // An empty message: END without data.
                        pInput->Discard(CScpiInputBuffer::kDiscardAll, 1);
                    } else if (result == 0) {
                        if (!Msg().m_bResumed) {
                            m_pContext->SignalMessageReceived(m_Parts.m_Device.GetRemotePath(),
                                                              m_Parts.m_Device.GetInstrument());
                        }
                        newMessage = false;
                        SetInMessage(true);
                        run = true;
                    } else {
                        char message[128];
                        std::snprintf(message, sizeof message, "Unexpected input buffer result: %d", result);
                        QV_REPORT_ERROR("false", "QvOrvane::CScpiManager::ThreadInput", this, message, 1);
                        m_bRestart = true;
                        m_bTurnOver = true;
                    }
                }
                if (run) {
                    TraceParserStart(attempt++);
                    const int32_t result =
                        RunOutOfMemoryGuarded([&] { return entry->GetParser()->RunParser(pInput, pOutput); });
                    if (IsIoTraceHookSet()) {
                        CallIoTraceHook(IoTrace_ParserEnd, m_Parts.m_Device.GetRemotePath(), -1);
                    }
                    proceed = HandleParserResult(result, fallback, newMessage);
                    SetInMessage(!newMessage);
                }
            }
            m_pTriedEntry.store(nullptr, std::memory_order_release);
            continue;
        }
        m_pCurrentName = "MACRO_PARSER";
        TraceParserStart(0);
        int32_t result = RunOutOfMemoryGuarded([&] { return m_Parts.m_Macros.ParseMacro(pInput, pOutput); });
        if (IsIoTraceHookSet()) {
            CallIoTraceHook(IoTrace_ParserEnd, m_Parts.m_Device.GetRemotePath(), -1);
        }
        if (result == QvScpiParser_NotTaken) {
            m_pCurrentName = "UNKNOWN_COMMAND_PARSER";
            fallback = true;
            TraceParserStart(1);
            result = RunOutOfMemoryGuarded([&] { return RunUnknownCommandParser(); });
            if (IsIoTraceHookSet()) {
                CallIoTraceHook(IoTrace_ParserEnd, m_Parts.m_Device.GetRemotePath(), -1);
            }
        }
        proceed = HandleParserResult(result, fallback, newMessage);
        SetInMessage(!newMessage);
    }
    return proceed;
}

void CScpiManager::ForgetMessageState()
{
    // A request the message left queued is withdrawn with it.
    m_Parts.m_Turn.ForgetMessage();
}

void CScpiManager::SetInMessage(bool bInMessage)
{
    const bool ended = m_bInMessage && !bInMessage;
    if (bInMessage && !m_bInMessage) {
        // The clock read by the look that found the input serves the turn.
        m_iTurnStart = std::exchange(m_bLookFound, false) ? m_iLookTick : GetTickCountMs();
    }
    m_bInMessage = bInMessage;
    if (ended) {
        m_bJustAnswered = true;
        ForgetMessageState();
        PostHeldInput();
        // The turn's channel's next message waits behind the others': a
        // connection gets one message a turn. (A channel posts each message
        // that becomes whole; this covers several that became whole at once,
        // and the next one read with this one.)
        // Still listed, its channel is still attached (a session leaves the
        // list as its channel leaves), seen with no lock.
        IQVScpiChannel* const current = m_Parts.m_Turn.Channel();
        const CScpiSession* const session = m_Parts.m_Turn.Session();
        if (current != nullptr && session != nullptr &&
            (current->GetInputSize() > 0 || m_Parts.m_ParserInput.GetFillLevel() > 0) &&
            session->m_bListed.load(std::memory_order_acquire)) {
            m_Parts.m_Queue.PushInputBehind(current, EInputTurn::Fresh);
        }
    }
}

std::shared_ptr<CScpiSession> CScpiManager::SessionOfLocked(IQVScpiChannel* pChannel, bool bCreate)
{
    for (const auto& session : m_aSessions) {
        if (session->Channel() == pChannel) {
            return session;
        }
    }
    if (!bCreate || pChannel == nullptr || !m_Parts.m_Channels.IsAttached(pChannel)) {
        return nullptr;
    }
    const std::shared_ptr<CScpiSession>& session = m_aSessions.emplace_back(MakeSession(pChannel));
    session->m_bListed.store(true, std::memory_order_release);
    return session;
}

std::shared_ptr<CScpiSession> CScpiManager::MakeSession(IQVScpiChannel* pChannel)
{
    auto session = std::make_shared<CScpiSession>(pChannel);
    // A clear of its client pending already breaks off its first message.
    m_Parts.m_DeviceClear.Watch(session->ClearSignal());
    return session;
}

bool CScpiManager::HoldInput(IQVScpiChannel* pChannel)
{
    if (!m_bInMessage && m_iParkedCount.load(std::memory_order_acquire) == 0) {
        // No message under way and none parked (only this thread parks): nothing holds it.
        return false;
    }
    // The check and the keeping under one lock: a current channel that
    // leaves meanwhile finds the channel kept and posts it again.
    CCritSectionLocker locker(&m_HeldLock, true);
    std::shared_ptr<CScpiSession> session = SessionOfLocked(pChannel, false);
    if (session && session->m_bParked && !session->m_Park.m_bReady) {
        // Its input is posted again when the lock goes.
        return true;
    }
    if (!m_bInMessage) {
        return false;
    }
    IQVScpiChannel* const current = m_Parts.m_Turn.Channel();
    if (current == nullptr || !m_Parts.m_Channels.IsAttached(current)) {
        return false;
    }
    if (!session) {
        session = SessionOfLocked(pChannel, true);
        if (!session) {
            return false;
        }
    }
    if (!session->m_bHeld) {
        session->m_bHeld = true;
        m_aHeld.push_back(session);
        NoteHeldLocked();
    }
    return true;
}

void CScpiManager::PostHeldInput()
{
    // Only this thread holds input: none seen held is none held.
    if (m_iHeldCount.load(std::memory_order_acquire) == 0) {
        return;
    }
    std::vector<std::shared_ptr<CScpiSession>> held;
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        held.swap(m_aHeld);
        NoteHeldLocked();
        for (const auto& session : held) {
            session->m_bHeld = false;
        }
    }
    for (const auto& session : held) {
        if (m_Parts.m_Channels.IsAttached(session->Channel())) {
            m_Parts.m_Queue.Push(PrioEvent_Input, 1, session->Channel());
        }
    }
}

void CScpiManager::DropHeldInput()
{
    // The references go without the lock: a last one closes a socket.
    std::vector<std::shared_ptr<CScpiSession>> held;
    std::vector<std::shared_ptr<CScpiSession>> parked;
    std::vector<std::shared_ptr<SSessionLockRequest>> requests;
    std::vector<std::shared_ptr<CScpiSession>> sessions;
    CCritSectionLocker locker(&m_HeldLock, true);
    held.swap(m_aHeld);
    parked.swap(m_aParked);
    NoteHeldLocked();
    sessions.swap(m_aSessions);
    for (const auto& session : sessions) {
        session->m_bListed.store(false, std::memory_order_release);
    }
    for (const auto& session : held) {
        session->m_bHeld = false;
    }
    for (const auto& session : parked) {
        requests.push_back(session->DropInFlight());
    }
    locker.Unlock();
    for (const auto& request : requests) {
        if (request) {
            request->Withdraw();
        }
    }
}

void CScpiManager::OnConnectionRemoved(IQVScpiChannel* pChannel, bool bWasCurrent)
{
    ForgetChannelInput(pChannel);
    std::shared_ptr<CScpiSession> gone;
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        const auto it = std::find_if(m_aSessions.begin(), m_aSessions.end(),
                                     [&](const auto& session) { return session->Channel() == pChannel; });
        if (it != m_aSessions.end()) {
            // The input thread keeps a session whose turn runs to the turn's end.
            gone = std::move(*it);
            m_aSessions.erase(it);
            gone->m_bListed.store(false, std::memory_order_release);
        }
    }
    if (bWasCurrent) {
        // The message under way will not end: the others take their turn.
        PostHeldInput();
    }
}

void CScpiManager::ForgetChannelInput(IQVScpiChannel* pChannel)
{
    // The references go without the lock: a last one closes a socket.
    std::shared_ptr<CScpiSession> session;
    std::shared_ptr<SSessionLockRequest> request;
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        session = SessionOfLocked(pChannel, false);
        if (!session) {
            return;
        }
        if (session->m_bHeld) {
            session->m_bHeld = false;
            std::erase(m_aHeld, session);
            NoteHeldLocked();
        }
        if (session->m_bParked) {
            // Never the bound session: a parked one has no turn.
            std::erase(m_aParked, session);
            NoteHeldLocked();
            request = session->DropInFlight();
        }
    }
    if (request) {
        // The input thread may still wait on the event: only the request goes now.
        request->Withdraw();
    }
}

bool CScpiManager::OtherMessagePartWayLocked(const CScpiSession* pSession)
{
    return std::any_of(m_aParked.begin(), m_aParked.end(), [&](const std::shared_ptr<CScpiSession>& parked) {
        const SSessionPark& park = parked->m_Park;
        return parked.get() != pSession && !park.m_bDeferred && (park.m_bReady || park.m_bWait);
    });
}

bool CScpiManager::TurnSliceUsedUp()
{
    if (TicksSince(m_iTurnStart) < kTurnSliceMs || !m_pContext->HasDeviceManager() ||
        m_pContext->IsMultichannelMode() || !m_pContext->IsScpi() || m_Parts.m_ParserInput.GetFillLevel() == 0) {
        return false;
    }
    IQVScpiChannel* const current = m_Parts.m_Turn.Channel();
    if (current == nullptr || m_Parts.m_Turn.Session() == nullptr) {
        return false;
    }
    // Compared only: a parked channel still waiting for its lock takes no turn.
    std::vector<IQVScpiChannel*> besides{current};
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        if (!m_aHeld.empty()) {
            return true;
        }
        for (const auto& parked : m_aParked) {
            if (!parked->m_Park.m_bReady) {
                besides.push_back(parked->Channel());
            }
        }
    }
    return m_Parts.m_Queue.HoldsInputBesides(besides);
}

void CScpiManager::ParkCurrentInput(bool bTurnSliceUsedUp)
{
    CScpiSession* const session = m_Parts.m_Turn.Session();
    m_bTurnOver = true;
    if (session == nullptr) {
        // No connection to wait in: the message goes.
        m_Parts.m_ParserInput.Discard(CScpiInputBuffer::kDiscardAll, 1);
        m_Parts.m_Output.ResetMessage();
        return;
    }
    // The session keeps the rest of its message and the response so far
    // where they are; the turn stores it parked as it ends (RunTurn).
    SSessionPark park;
    park.m_bSliced = Msg().m_bSliced || bTurnSliceUsedUp;
    if (bTurnSliceUsedUp) {
        // Ready at once; what its lock waits so far brought goes on with it.
        park.m_bReady = true;
        park.m_bExpired = Msg().m_bLockWaitExpired;
        park.m_bTimed = Msg().m_bHasLockDeadline;
        park.m_iDeadline = Msg().m_iLockDeadline;
        park.m_pLockRequest = std::move(Msg().m_pLockRequest);
        m_oParking = std::move(park);
        m_bParkBehind = true;
        return;
    }
    uint32_t timeout = m_Parts.m_Device.GetLockTimeout();
    bool hasDeadline = Msg().m_bHasLockDeadline;
    uint32_t deadline = Msg().m_iLockDeadline;
    if (Msg().m_bWaitParking) {
        // The unit waits for the status part's event, with its own time-out.
        Msg().m_bWaitParking = false;
        park.m_bWait = true;
        park.m_pUnlockEvent = Msg().m_pParkWaitEvent;
        timeout = Msg().m_iParkWaitTimeout;
        hasDeadline = Msg().m_bHasWaitDeadline;
        deadline = Msg().m_iWaitDeadline;
    } else if (Msg().m_bDeferParking) {
        // The request waits for the others' messages; one queued before keeps its place.
        Msg().m_bDeferParking = false;
        park.m_bDeferred = true;
        park.m_pLockRequest = std::move(Msg().m_pLockRequest);
        timeout = Msg().m_iDeferTimeout;
    } else if (Msg().m_bLockRequestParking && Msg().m_pLockRequest) {
        // A lock request waits for its own turn among the lock's waiters.
        Msg().m_bLockRequestParking = false;
        park.m_pLockRequest = std::move(Msg().m_pLockRequest);
        park.m_pUnlockEvent = &park.m_pLockRequest->m_Event;
        timeout = Msg().m_iLockRequestTimeout;
    } else if (auto* pLocking = QvQueryInterface<IQVScpiInstrumentLocking>(
                   QvGetRegisteredInterface(nullptr, QvIID_IQVScpiInstrumentLocking))) {
        pLocking->GetUnlockEvents(m_Parts.m_Device.GetInstrument(),
                                  SQvLockSource{session->Channel(), QvLockSourceType_Any}, &park.m_pUnlockEvent);
    }
    // A message parked again keeps the deadline of its first parking.
    park.m_bTimed = hasDeadline || timeout != CQvEvent::Infinite;
    park.m_iDeadline = hasDeadline ? deadline : GetTickCountMs() + timeout;
    // The lock went meanwhile: the input is parsed again at once.
    park.m_bReady = !park.m_bDeferred && park.m_pUnlockEvent == nullptr;
    m_oParking = std::move(park);
    m_bParkBehind = false;
}

void CScpiManager::StoreParked(const std::shared_ptr<CScpiSession>& pSession, SSessionPark&& park, bool bBehind)
{
    const bool ready = park.m_bReady;
    const EInputTurn turn = park.m_bSliced ? EInputTurn::Sliced : EInputTurn::Fresh;
    std::shared_ptr<SSessionLockRequest> dropped;
    bool stored = false;  // read under the lock: the loop may drop the park once it is left
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        if (!m_Parts.m_Channels.IsAttached(pSession->Channel()) ||
            std::find(m_aSessions.begin(), m_aSessions.end(), pSession) == m_aSessions.end()) {
            // Its connection has gone: what it had in flight goes with it.
            dropped = std::move(park.m_pLockRequest);
            pSession->DropInFlight();
        } else {
            pSession->m_Park = std::move(park);
            pSession->m_bParked = true;
            m_aParked.push_back(pSession);
            NoteHeldLocked();
            stored = true;
        }
    }
    if (dropped) {
        dropped->Withdraw();
        return;
    }
    if (!stored) {
        return;
    }
    if (bBehind) {
        // Its next turn comes after the input of its turn queued now, its own included.
        m_Parts.m_Queue.PushInputBehind(pSession->Channel(), turn);
    } else if (ready) {
        PostInput(pSession->Channel(), turn);
    }
}

uint32_t CScpiManager::WakeParkedInput(std::vector<CQvEvent*>& events, size_t room)
{
    uint32_t next = CQvEvent::Infinite;
    // Only this thread parks input: none seen parked is none parked.
    if (m_iParkedCount.load(std::memory_order_acquire) == 0) {
        return next;
    }
    std::vector<std::pair<CInterfacePtr<IQVScpiChannel>, EInputTurn>> woken;
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        if (m_aParked.empty()) {
            return next;
        }
        const uint32_t now = GetTickCountMs();
        for (const auto& session : m_aParked) {
            SSessionPark& parked = session->m_Park;
            if (parked.m_bReady) {
                continue;
            }
            // A deferred request is looked at each round: only this thread ends the others' messages.
            const bool unlocked = parked.m_bDeferred
                                      ? !OtherMessagePartWayLocked(session.get())
                                      : parked.m_pUnlockEvent == nullptr || parked.m_pUnlockEvent->IsSet();
            // The tick count wraps: the deadline has passed when now is not before it.
            const bool expired = parked.m_bTimed && static_cast<int32_t>(now - parked.m_iDeadline) >= 0;
            if (unlocked || expired) {
                parked.m_bReady = true;
                parked.m_bExpired = !unlocked;
                woken.emplace_back(session->ChannelRef(), parked.m_bSliced ? EInputTurn::Sliced : EInputTurn::Fresh);
                continue;
            }
            if (parked.m_bTimed) {
                next = std::min(next, parked.m_iDeadline - now);
            }
            if (parked.m_bDeferred) {
                // A message dropped on another thread may have been the last one part-way.
                next = std::min<uint32_t>(next, 50);
                continue;
            }
            if (std::find(events.begin(), events.end(), parked.m_pUnlockEvent) == events.end()) {
                if (events.size() < room) {
                    events.push_back(parked.m_pUnlockEvent);
                    if (parked.m_pLockRequest) {
                        m_aWaitHolds.push_back(parked.m_pLockRequest);
                    }
                } else {
                    // No room to wait on it: it is looked at again soon.
                    next = std::min<uint32_t>(next, 50);
                }
            }
        }
    }
    for (const auto& [channel, turn] : woken) {
        PostInput(channel.Get(), turn);
    }
    return next;
}

void CScpiManager::PostInput(IQVScpiChannel* pChannel, EInputTurn turn)
{
    if (turn == EInputTurn::Sliced) {
        m_Parts.m_Queue.PushInputBehind(pChannel, turn);
    } else {
        m_Parts.m_Queue.Push(PrioEvent_Input, 1, pChannel);
    }
}

std::shared_ptr<CScpiSession> CScpiManager::KnownSessionForTurn(IQVScpiChannel* pChannel)
{
    // Only this thread parks: none seen parked is none parked.
    if (m_iParkedCount.load(std::memory_order_acquire) != 0) {
        return nullptr;
    }
    for (auto it = m_aKnownSessions.begin(); it != m_aKnownSessions.end(); ++it) {
        if (it->first != pChannel) {
            continue;
        }
        // Alive and still listed, the session holds its channel: the entry is
        // not of an earlier channel at the same address.
        std::shared_ptr<CScpiSession> session = it->second.lock();
        if (session && session->m_bListed.load(std::memory_order_acquire)) {
            return session;
        }
        m_aKnownSessions.erase(it);
        return nullptr;
    }
    return nullptr;
}

void CScpiManager::KnowSession(const std::shared_ptr<CScpiSession>& pSession)
{
    std::erase_if(m_aKnownSessions,
                  [&](const auto& known) { return known.second.expired() || known.first == pSession->Channel(); });
    m_aKnownSessions.emplace_back(pSession->Channel(), pSession);
}

std::shared_ptr<CScpiSession> CScpiManager::SessionForTurn(IQVScpiChannel* pChannel)
{
    std::shared_ptr<CScpiSession> session = KnownSessionForTurn(pChannel);
    if (session) {
        return session;
    }
    {
        CCritSectionLocker locker(&m_HeldLock, true);
        session = SessionOfLocked(pChannel, true);
        if (session && session->m_bParked) {
            if (!session->m_Park.m_bReady) {
                return nullptr;
            }
            // Its park goes on with its turn (ResumeParked).
            session->m_bParked = false;
            std::erase(m_aParked, session);
            NoteHeldLocked();
        }
    }
    if (!session) {
        // A channel no longer attached: its turn finds its connection closed.
        return MakeSession(pChannel);
    }
    if (session->m_bListed.load(std::memory_order_acquire)) {
        KnowSession(session);
    }
    return session;
}

void CScpiManager::ResumeParked(CScpiSession& session)
{
    // Taken off the parked list under the held lock (SessionForTurn), or
    // never parked: no other thread touches the park now.
    SSessionPark resumed = std::exchange(session.m_Park, SSessionPark());
    if (!resumed.m_bReady) {
        return;
    }
    Msg().m_pLockRequest = std::move(resumed.m_pLockRequest);
    Msg().m_bResumed = true;
    Msg().m_bSliced = resumed.m_bSliced;
    if (resumed.m_bWait) {
        // For the parked unit's run only (see HandleParserResult).
        Msg().m_bParkedWaitExpired = resumed.m_bExpired;
        Msg().m_bHasWaitDeadline = resumed.m_bTimed;
        Msg().m_iWaitDeadline = resumed.m_iDeadline;
        return;
    }
    if (resumed.m_bDeferred) {
        // For the request's unit only; a later lock wait keeps this deadline.
        Msg().m_bDeferralExpired = resumed.m_bExpired;
    } else {
        Msg().m_bLockWaitExpired = resumed.m_bExpired;
    }
    Msg().m_bHasLockDeadline = resumed.m_bTimed;
    Msg().m_iLockDeadline = resumed.m_iDeadline;
}

STurnRules CScpiManager::TurnRules(const CScpiSession* pSession, bool bInputThread)
{
    STurnRules rules;
    rules.m_bInputThread = bInputThread;
    rules.m_bWaitOnThread = !m_pContext->HasDeviceManager() || m_pContext->IsMultichannelMode();
    rules.m_bScpi = m_pContext->IsScpi();
    // Only this thread parks and ends messages: none seen parked is none part-way.
    if (!rules.m_bWaitOnThread && m_iParkedCount.load(std::memory_order_acquire) != 0) {
        CCritSectionLocker locker(&m_HeldLock, true);
        rules.m_bOtherMessagePartWay = OtherMessagePartWayLocked(pSession);
    }
    return rules;
}

void CScpiManager::BeginTurn(std::shared_ptr<CScpiSession> pSession, bool bInputThread)
{
    const STurnRules rules = TurnRules(pSession.get(), bInputThread);
    // The session of the turn before goes here, on this thread, with no lock held.
    const std::shared_ptr<CScpiSession> previous = m_Parts.m_Turn.End();
    m_Parts.m_Turn.Begin(std::move(pSession), rules);
}

std::shared_ptr<CScpiSession> CScpiManager::EndTurn()
{
    if (m_Parts.m_Turn.Session() != nullptr) {
        // Nothing of the turn is sent after it.
        m_Parts.m_Output.EndTurn();
    }
    return m_Parts.m_Turn.End();
}

void CScpiManager::ListHandlingAfterUnit()
{
    switch (m_eCurrentList) {
    case EList::Table: m_bRestart = true; break;
    case EList::Permanent: m_bRestart = true; [[fallthrough]];
    case EList::Measurement:
        if (m_bAdvanced && m_iCurrentNode > 0 && m_iCurrentNode < RunList(m_eCurrentList).size()) {
            MoveTriedParserToFront();
        }
        break;
    case EList::None: m_bAdvanced = false; break;
    }
}

void CScpiManager::MoveTriedParserToFront()
{
    // The parser that took the unit is tried first from now on, in the copy and in the list.
    std::vector<CParserPtr>& copy = m_eCurrentList == EList::Measurement ? m_aRunMeas : m_aRunPermanent;
    const CParserPtr entry = copy[m_iCurrentNode];
    std::rotate(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(m_iCurrentNode),
                copy.begin() + static_cast<std::ptrdiff_t>(m_iCurrentNode) + 1);
    m_iCurrentNode = 0;
    CCritSectionLocker locker(&m_InputLock, true);
    ParserChain* pList = ListLocked(m_eCurrentList);
    const auto found = std::find(pList->begin(), pList->end(), entry);
    if (found != pList->end()) {
        pList->splice(pList->begin(), *pList, found);
    }
    // This change needs no new copy; one by another thread since the copy still restarts the chain.
    const bool copyCurrent = m_iChainVersion.load(std::memory_order_relaxed) == m_iRunVersion;
    NoteChainChangedLocked();
    if (copyCurrent) {
        m_iRunVersion = m_iChainVersion.load(std::memory_order_relaxed);
    }
}

bool CScpiManager::AwaitDeviceClear()
{
    // The session's clear signal is set before the event that carries the
    // clear out is posted; until then the unread message would be parsed,
    // and its command executed, again.
    CQvEvent& deviceClear = m_Parts.m_Turn.ClearEvent();
    const uint32_t start = GetTickCountMs();
    while (deviceClear.IsSet() && TicksSince(start) < kDeviceClearWaitMs) {
        if (ProcessPrioEvent(0, 10) == ChannelEvent_Stop) {
            return false;
        }
    }
    return true;
}

bool CScpiManager::HandleParserResult(int32_t result, bool& bFallback, bool& bNewMessage)
{
    const uint32_t remotePath = m_Parts.m_Device.GetRemotePath();
    if (result != QvScpiParser_NotTaken && result != QvScpiParser_LockParked) {
        // A resumed wait belonged to the unit that has now run.
        Msg().m_bParkedWaitExpired = false;
        Msg().m_bHasWaitDeadline = false;
        Msg().m_bWaitParking = false;
    }
    if ((result == 0 || result == QvScpiParser_MessageComplete) && m_Parts.m_Input.SkipOverlongMessage()) {
        // The message ends at the read limit; its rest never runs.
        m_Parts.m_Errors.AddClientError(m_Parts.m_Turn.Channel(), -223, "");
        result = QvScpiParser_MessageComplete;
    }
    switch (result) {
    case 0: {
        ListHandlingAfterUnit();
        if (TurnSliceUsedUp()) {
            // The others' whole messages run before its next unit.
            ParkCurrentInput(true);
            if (IsIoTraceHookSet()) {
                CallIoTraceHook(IoTrace_TurnYielded, remotePath, -1);
            }
            bNewMessage = true;
            m_bRestart = true;
        }
        return true;
    }
    case QvScpiParser_MessageComplete: {
        m_Parts.m_ParserInput.SetHeaderPath(1, "");
        bool bChannelTold = false;
        m_Parts.m_Output.EndProcessedMessage(bChannelTold);
        m_Parts.m_Input.EndOfMessage();
        if (!bChannelTold) {
            m_Parts.m_Channels.NotifyMessageProcessed(m_Parts.m_Turn.Channel());
        }
        const uint32_t instrument = m_Parts.m_Device.GetInstrument();
        m_pContext->SignalMessageProcessed(remotePath, instrument, bFallback);
        bNewMessage = true;
        bFallback = false;
        m_pContext->NotifyLanguageMessageEnd(remotePath, instrument);
        ListHandlingAfterUnit();
        if (IsIoTraceHookSet()) {
            CallIoTraceHook(IoTrace_MessageProcessed, remotePath, -1);
        }
        // One message a turn.
        m_bTurnOver = true;
        return true;
    }
    case QvScpiParser_NotTaken: {
        if (m_iCurrentNode < RunList(m_eCurrentList).size()) {
            ++m_iCurrentNode;
        }
        m_bAdvanced = true;
        return true;
    }
    case QvScpiParser_LockParked: {
        // The unit waits aside for its lock; the others are served meanwhile.
        ParkCurrentInput();
        bNewMessage = true;
        m_bRestart = true;
        return true;
    }
    case QvScpiInput_DeviceClear:
        if (!AwaitDeviceClear()) {
            return false;
        }
        [[fallthrough]];
    case QvScpiInput_Closed: {
        m_Parts.m_ParserInput.SetHeaderPath(1, "");
        // A message cut off (its connection gone, or cleared) leaves no
        // input and no response state to the next one.
        m_Parts.m_ParserInput.Discard(CScpiInputBuffer::kDiscardAll, 1);
        m_Parts.m_Output.ResetMessage();
        bNewMessage = true;
        m_bRestart = true;
        m_bTurnOver = true;
        return true;
    }
    case QvScpiInput_Stopping: return false;
    default: {
        m_bRestart = true;
        char message[256];
        std::snprintf(message, sizeof message, "Unexpected parser result: %s returned %d", m_pCurrentName, result);
        QV_REPORT_ERROR("false", "QvOrvane::CScpiManager::HandleParserResult", this, message, 1);
        return true;
    }
    }
}

}  // namespace QvOrvane
