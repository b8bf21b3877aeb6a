// Command execution of the SCPI parser: the surviving candidates are tried in
// list order; each checks the instrument lock of the connection's instrument
// and calls the execution sink of its command set.

#include <chrono>

#include "QvEvent.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParser.h"

namespace QvOrvane {

namespace {

// Passed when a command has no parameters.
const SScpiParameter kEmptyParameter;

const SScpiParameter& EmptyParameter()
{
    return kEmptyParameter;
}

}  // namespace

CScpiParser::String CScpiParser::ExecutionHeaderPath() const
{
    String path(":");
    AppendPathPrefixed(path, ShortHeader());
    path.MakeUpper();
    return path;
}

uint64_t CScpiParser::ExecutionHeaderLevels() const
{
    // The levels of ExecutionHeaderPath: the path's, then the stored ones.
    uint64_t levels = m_uLevelCount;
    const String& path = HeaderPath();
    if (!m_bCommonTree && !path.IsEmpty()) {
        levels += path.ContainsChar(':') + 1;
    }
    return levels;
}

FlatTable::CCommand::Suffixes CScpiParser::LevelSuffixes() const
{
    FlatTable::CCommand::Suffixes suffixes{};
    std::copy(m_aLevelSuffixes.begin(), m_aLevelSuffixes.end(), suffixes.begin());
    return suffixes;
}

namespace {

// What ended a wait for the lock.
enum class EUnlockWake { None, Stop, DeviceClear, Unlocked };

}  // namespace

int32_t CScpiParser::WaitForUnlock(CQvEvent* pUnlock, bool bQuery, uint32_t follow, bool& bExecute)
{
    bExecute = true;
    const bool allowed = (follow & (bQuery ? CmdTree::HDR_LCK_Q : CmdTree::HDR_LCK_S)) != 0;
    if (pUnlock == nullptr) {
        if (m_pErrorManagement != nullptr) {
            m_pErrorManagement->SetLockWaitAllowed(true);
        }
        return 0;
    }
    if (allowed) {
        return 0;
    }
    CQvEvent* events[3] = {};
    EUnlockWake kinds[3] = {};
    uint32_t count = 0;
    CQvEvent* stop = m_pDeviceManagement != nullptr ? m_pDeviceManagement->GetStopEvent() : nullptr;
    CQvEvent* abort = m_pDeviceManagement != nullptr ? m_pDeviceManagement->GetDeviceClearEvent() : nullptr;
    for (auto [event, kind] : {std::pair<CQvEvent*, EUnlockWake>{stop, EUnlockWake::Stop},
                               {abort, EUnlockWake::DeviceClear},
                               {pUnlock, EUnlockWake::Unlocked}}) {
        if (event != nullptr) {
            events[count] = event;
            kinds[count] = kind;
            ++count;
        }
    }
    // A manager whose input thread serves other connections too must not
    // wait here, since that would hold up the lock's owner as well: it parks
    // the unit or refuses at once.
    const bool waitAllowed = m_pErrorManagement != nullptr && m_pErrorManagement->IsLockWaitAllowed();
    const ELockWaitMode mode =
        m_pDeviceManagement != nullptr ? m_pDeviceManagement->GetLockWaitMode() : ELockWaitMode::Refuse;
    if (waitAllowed && mode == ELockWaitMode::Park) {
        bExecute = false;
        return QvScpiParser_LockParked;
    }
    const uint32_t timeout = waitAllowed && mode == ELockWaitMode::Wait ? m_pDeviceManagement->GetLockTimeout() : 0;
    const uint32_t result = CQvEvent::WaitForAny(count, events, timeout);
    const EUnlockWake kind = result < count ? kinds[result] : EUnlockWake::None;
    if (kind == EUnlockWake::Unlocked) {
        if (m_pErrorManagement != nullptr) {
            m_pErrorManagement->SetLockWaitAllowed(true);
        }
        return 0;
    }
    bExecute = false;
    if (m_pErrorManagement != nullptr) {
        if (kind == EUnlockWake::None) {
            m_pErrorManagement->AddError(-200, "Instrument locked");
        }
        m_pErrorManagement->SetLockWaitAllowed(false);
    }
    if (kind == EUnlockWake::Stop) {
        return QvScpiInput_Stopping;
    }
    if (kind == EUnlockWake::DeviceClear) {
        return QvScpiInput_DeviceClear;
    }
    return QvScpiParser_LockTimeout;
}

bool CScpiParser::CompareOwnDefaultHeader(const FlatTable::CParserTable& set)
{
    const uint64_t generation = m_FlatTable.GetGeneration();
    const String* ownUpper = set.GetUpperDefaultHeaderText();
    if (ownUpper == nullptr || !(*ownUpper == m_FlatTable.GetDefaultHeaderText())) {
        return false;
    }
    m_pDefaultHeaderSet = &set;
    m_uDefaultHeaderSetGeneration = generation;
    m_uDefaultHeaderSetStamp = m_uDefaultHeaderStamp;
    return true;
}

// The parts of ExecuteCommand that most commands do not run, apart from it.
[[gnu::noinline]] void CScpiParser::SwitchDefaultHeader(const FlatTable::CParserTable& set, String& saved, bool& bSaved)
{
    if (!bSaved) {
        saved = m_FlatTable.GetDefaultHeaderText();
        bSaved = true;
    }
    if (set.GetUpperDefaultHeaderText() != nullptr) {
        SetTableDefaultHeader(*set.GetUpperDefaultHeaderText());
    } else {
        String upper(set.GetDefaultHeaderText());
        upper.MakeUpper();
        SetTableDefaultHeader(upper);
    }
}

[[gnu::noinline]] void CScpiParser::MapSuffixes(const FlatTable::CCommand& command, String& headerPath, bool& bBuilt,
                                                uint32_t (&suffixes)[QvScpiSuffixCount]) const
{
    if (!bBuilt) {
        headerPath = ExecutionHeaderPath();
        bBuilt = true;
    }
    const FlatTable::CCommand::Suffixes mapped = command.MapSuffixesToPath(m_aLevelSuffixes, headerPath);
    std::copy(mapped.begin(), mapped.end(), suffixes);
}

[[gnu::noinline]] void CScpiParser::TraceExecutionTime(std::chrono::steady_clock::time_point started,
                                                       uint32_t subInstrument, const char* unitText)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    SQvCommandTiming timing{nullptr, subInstrument, unitText, ms};
    m_pIScpiTraceSink->TraceCommandExecuted(0, &timing);
}

int32_t CScpiParser::ExecuteCommand()
{
    if (m_bQuery && m_pResponseMessage != nullptr && m_pResponseMessage->IsEndedByArbitraryAscii()) {
        // Arbitrary ASCII response data has ended the response message: a
        // later query of the program message does not run.
        SetPendingError(-440);
        return kNoUsableId;
    }
    const char* unitText = GetUnitText();
    const int16_t savedError = GetPendingError();
    const int32_t savedState = GetInputState();
    // The header path is built only for a command that needs its text to
    // place the suffixes.
    String& headerPath = m_ExecutionPath;
    bool headerPathBuilt = false;
    // Read in place: ExecuteHeader and the offset calls a sink may make leave them as they are.
    const FlatTable::CCommand::Suffixes& levelSuffixes = m_aLevelSuffixes;
    int32_t result = kNoUsableId;
    // Taken when a candidate's set switches the default header; the switch
    // is undone after each candidate, so the first copy holds for all.
    String& savedDefault = m_SavedDefaultHeader;
    bool defaultSaved = false;
    bool defaultSwitched = false;
    try {
        for (CCommandCandidate& candidate : m_Candidates) {
            SetPendingError(savedError);
            SetInputState(savedState);
            FlatTable::CCommand& command = *candidate.GetCommand();
            const bool withParameters = !candidate.GetParameters().empty();
            const int32_t id = withParameters ? command.GetDataId() : command.GetNoDataId();
            if (id == -1) {
                continue;
            }
            const uint32_t subInstrument = m_pDeviceManagement != nullptr ? m_pDeviceManagement->GetInstrument() : 0;
            // The master switch of the traces, read once for the command's two.
            const bool debugTrace = m_pDebugTraceWord->load(std::memory_order_relaxed);
            CQvEvent* unlock = nullptr;
            // While nobody holds a lock nobody is locked out: the locking is
            // asked only when someone does, or for its trace.
            if (m_pFreeLockWord == nullptr ||
                m_pFreeLockWord->load(std::memory_order_acquire) == IQVScpiInstrumentLocking::kSomeLockOwner ||
                (debugTrace && CPerformanceDiagnose::IsRpcEnabled())) {
                m_pGlobalLockManager->GetUnlockEvents(subInstrument,
                                                      SQvLockSource{GetCommandClient(), QvLockSourceType_Any}, &unlock);
            }
            if (unlock == nullptr) {
                // Set only when it is off: mostly it is on already.
                if (m_pErrorManagement != nullptr &&
                    (m_pLockWaitWord == nullptr || !m_pLockWaitWord->load(std::memory_order_relaxed))) {
                    m_pErrorManagement->SetLockWaitAllowed(true);
                }
            } else {
                bool execute = true;
                const int32_t lockResult = WaitForUnlock(unlock, m_bQuery, command.GetFollow(), execute);
                if (!execute) {
                    return lockResult;
                }
            }
            const bool timed = m_pTimingTraceWord->load(std::memory_order_relaxed) != 0;
            const auto started = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
            m_uParameterCount = candidate.GetParameters().size();
            m_pParameters = withParameters ? candidate.GetParameters().data() : &EmptyParameter();
            m_bExecutingQuery = m_bQuery;
            const FlatTable::CParserTable& set = *command.GetSet();
            // Nothing to switch when the default header already is the set's own.
            if (!set.GetDefaultHeaderText().IsEmpty() && !HoldsOwnDefaultHeader(set)) {
                SwitchDefaultHeader(set, savedDefault, defaultSaved);
                defaultSwitched = true;
            }
            // The level suffixes go to the sink as they lie unless they move
            // to the command's levels; the levels of the header are counted
            // only for suffixes that may move.
            uint32_t mapped[QvScpiSuffixCount];
            const uint32_t(*suffixes)[QvScpiSuffixCount] = &LevelSuffixArray();
            const bool levelsTyped = m_bCommonTree || HeaderPath().IsEmpty();
            if (!(levelsTyped && command.GetDepth() == m_uLevelCount) && !command.KeepsSuffixes(levelSuffixes) &&
                command.MapsSuffixesByHeader(levelSuffixes, ExecutionHeaderLevels())) {
                MapSuffixes(command, headerPath, headerPathBuilt, mapped);
                suffixes = &mapped;
            }
            IQVScpiExecutionSink* sink = command.GetSet()->GetExecutionSink();
            if (debugTrace && CPerformanceDiagnose::IsTraceEnabled()) {
                RemoteTrace(unitText);
            }
            CountCommand();
            result = sink != nullptr ? sink->Execute(this, m_uInstrumentNumber, subInstrument,
                                                     static_cast<uint32_t>(id), m_bQuery ? 1 : 0, *suffixes,
                                                     m_uParameterCount, m_pParameters, unitText, m_pReply)
                                     : QvScpiParser_NotTaken;
            if (defaultSwitched) {
                SetTableDefaultHeader(savedDefault);
                defaultSwitched = false;
            }
            m_uParameterCount = 0;
            m_pParameters = nullptr;
            if (GetPendingError() == -113) {
                SetPendingError(savedError);
                result = QvScpiParser_NotTaken;
            }
            if (timed && m_pIScpiTraceSink != nullptr) {
                TraceExecutionTime(started, subInstrument, unitText);
            }
            if (result != QvScpiParser_NotTaken) {
                break;
            }
        }
    } catch (...) {
        if (defaultSwitched) {
            SetTableDefaultHeader(savedDefault);
        }
        m_uParameterCount = 0;
        m_pParameters = nullptr;
        SetInputState(0);
        throw;
    }
    if (result == kNoUsableId && !m_Candidates.empty()) {
        // The header exists, but not in the form received.
        const CCommandCandidate& first = m_Candidates.front();
        SetPendingError(first.GetParameters().empty() ? -109 : -108);
    }
    return result;
}

void CScpiParser::ExecuteHeader(const char* pSetName)
{
    ApplyDeferredPath();
    const String setName = pSetName != nullptr ? String(pSetName) : m_FlatTable.GetDefaultHeaderText();
    if (!m_FlatTable.HasCmdSet(setName)) {
        SetPendingError(-113);
        return;
    }
    FlatTable::SCandidate found;
    if (!m_FlatTable.FindCommand(PathPrefixed(TypedHeader()), setName, found) || found.command == nullptr) {
        SetPendingError(-113);
        return;
    }
    const CCommandCandidate target(found.command, 0, m_pScpiParserLanguage, found.spellingValue);
    if (!CheckSuffixes(target)) {
        SetPendingError(-113);
        return;
    }
    const int32_t id = m_uParameterCount != 0 ? found.command->GetDataId() : found.command->GetNoDataId();
    if (id == -1) {
        SetPendingError(-113);
        return;
    }
    const FlatTable::CCommand::Suffixes mapped =
        found.command->MapSuffixesToPath(LevelSuffixes(), ExecutionHeaderPath());
    uint32_t suffixes[QvScpiSuffixCount];
    std::copy(mapped.begin(), mapped.end(), suffixes);
    const std::vector<SScpiParameter> bound = target.BindParameters(m_pParameters, m_uParameterCount);
    IQVScpiExecutionSink* sink = found.command->GetSet()->GetExecutionSink();
    if (sink == nullptr) {
        SetPendingError(-113);
        return;
    }
    const uint32_t subInstrument = m_pDeviceManagement != nullptr ? m_pDeviceManagement->GetInstrument() : 0;
    sink->Execute(this, m_uInstrumentNumber, subInstrument, static_cast<uint32_t>(id), m_bExecutingQuery ? 1 : 0,
                  suffixes, m_uParameterCount, bound.empty() ? &EmptyParameter() : bound.data(), GetUnitText(),
                  m_pReply);
}

}  // namespace QvOrvane
