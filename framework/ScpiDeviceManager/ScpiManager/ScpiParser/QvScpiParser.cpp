/*
 * Runs SCPI input one unit per RunParser call: it binds the input's manager, parses the tokens,
 * executes the command that the surviving candidates stand for and discards the bytes used. The
 * input state and the pending error carry the outcome between these steps; RunUnit reads both to
 * decide whether to report, execute, finish or hand the unit back as not taken. The language
 * settings are copied at the start of a message and hold until it ends, so a change shows only in
 * the next message. Block objects outlive the parsing of their unit, because the command may still
 * read from the input through them. The remaining methods manage the command sets in the flat
 * table and the default header that one of them may own.
 */
#include "QvScpiParser.h"

#include <exception>

#include "QvErrorObject.h"
#include "QvMnemonicForms.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiBlockData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiTurnClient.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

// Tells results that stop the work from real input failures: RunUnit clears the pending error for
// these and passes them on, while another negative input state is reported as -100.
bool IsInputAbort(int32_t result)
{
    return result == QvScpiInput_Stopping || result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear ||
           result == QvScpiParser_LockParked;
}

// A null set name becomes the empty name, so the methods below can pass their argument on without
// a test of their own.
CScpiParser::String SetName(const char* pName)
{
    return CScpiParser::String(pName != nullptr ? pName : "");
}

}  // namespace

CScpiParser::CScpiParser()
{
    m_aLevelSuffixes.fill(1);
    m_pGlobalLockManager =
        QvQueryInterface<IQVScpiInstrumentLocking>(QvGetRegisteredInterface(nullptr, QvIID_IQVScpiInstrumentLocking));
    // The language and trace interfaces are both asked of this object, so it has to be checked
    // before them.
    if (m_pGlobalLockManager == nullptr) {
        QV_SYSTEM_ERROR("m_pGlobalLockManager != NULL", this,
                        "Fatal error querying interface of ScpiDeviceManager at Root.", -3);
    }
    m_pFreeLockWord = m_pGlobalLockManager->GetFreeWord();
    m_pScpiParserLanguage =
        static_cast<IQVScpiParserLanguage*>(m_pGlobalLockManager->GetInterface(QvIID_IQVScpiParserLanguage));
    if (m_pScpiParserLanguage == nullptr) {
        QV_SYSTEM_ERROR("m_pScpiParserLanguage != NULL", this,
                        "Missing ScpiDeviceManager interface IQVScpiParserLanguage.", -3);
    }
    m_pIScpiTraceSink = static_cast<IQVScpiTraceNotificationSink*>(
        m_pGlobalLockManager->GetInterface(QvIID_IQVScpiTraceNotificationSink));
    if (m_pIScpiTraceSink == nullptr) {
        QV_SYSTEM_ERROR("m_pIScpiTraceSink != NULL", this,
                        "Missing ScpiDeviceManager interface IQVScpiTraceNotificationSink.", -3);
    }
}

CScpiParser::~CScpiParser()
{
    // A destructor is noexcept by default, so an exception that left it would end the process; it
    // is reported here instead.
    try {
        ReleaseCandidateBlocks();
        ClearCandidates();
        SetInputBuffer(nullptr);
        m_pReply = nullptr;
        m_FlatTable.DetachExecutionSinks();
        m_pScpiParserLanguage = nullptr;
        m_pGlobalLockManager = nullptr;
        m_pFreeLockWord = nullptr;
        m_pIScpiTraceSink = nullptr;
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiParser::~CScpiParser", nullptr, "exception occured during destructor",
                        1);
    }
}

// Makes the next unit start afresh: with m_bInMessage false RunParser takes the language flags
// again, and with no bound input BindManager looks up the manager's parts again. If the root
// offers no language interface, the one held so far stays in use.
int32_t CScpiParser::OnAttach()
{
    // The settings the root holds now; the manager's parts follow with its
    // input buffer.
    IQVScpiParserLanguage* pLanguage =
        QvQueryInterface<IQVScpiParserLanguage>(QvGetRegisteredInterface(nullptr, QvIID_IQVScpiParserLanguage));
    if (pLanguage != nullptr) {
        m_pScpiParserLanguage = pLanguage;
    }
    m_bInMessage = false;
    // OnDetach clears the trace sink but keeps the lock manager, from which the sink can be
    // fetched again.
    if (m_pIScpiTraceSink == nullptr && m_pGlobalLockManager != nullptr) {
        m_pIScpiTraceSink = static_cast<IQVScpiTraceNotificationSink*>(
            m_pGlobalLockManager->GetInterface(QvIID_IQVScpiTraceNotificationSink));
    }
    m_pBoundInput = nullptr;
    return 0;
}

// Lets go of everything that came with the input's manager. The lock manager and the language
// interface stay, since OnAttach builds on them.
int32_t CScpiParser::OnDetach()
{
    SetInputBuffer(nullptr);
    m_pReply = nullptr;
    m_pBoundInput = nullptr;
    m_pErrorManagement = nullptr;
    m_pLockWaitWord = nullptr;
    m_pDeviceManagement = nullptr;
    m_pChannelManagement = nullptr;
    m_pTurn = nullptr;
    m_pResponseMessage = nullptr;
    m_pIScpiTraceSink = nullptr;
    return 0;
}

IQVScpiChannel* CScpiParser::GetCommandClient()
{
    // The commands run on the input thread, in the turn of their client's session.
    // A parser handed another input (none bound) knows no client.
    return m_pTurn != nullptr ? m_pTurn->TurnClient() : nullptr;
}

// Inlined into RunUnit: mostly the same manager's buffer, whose parts are bound.
[[gnu::always_inline]] inline void CScpiParser::BindManager(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply)
{
    SetInputBuffer(pInput);
    m_pReply = pReply;
    // The null test is needed because OnAttach leaves m_pBoundInput null: a null input would
    // otherwise pass for one already bound.
    if (pInput != m_pBoundInput || pInput == nullptr) {
        BindManagerParts(pInput);
    }
}

// Asks the input object itself for each interface of its manager and keeps the answers until
// another input arrives. The dynamic_cast gives null for an input that is no turn client, and
// GetCommandClient then answers null.
void CScpiParser::BindManagerParts(IQVScpiInputBuffer* pInput)
{
    m_pBoundInput = pInput;
    m_pErrorManagement = QvQueryInterface<IQVScpiErrorManagement>(pInput);
    m_pLockWaitWord = m_pErrorManagement != nullptr ? m_pErrorManagement->GetLockWaitWord() : nullptr;
    m_pDeviceManagement = QvQueryInterface<IQVScpiDeviceManagement>(pInput);
    m_pChannelManagement = QvQueryInterface<IQVScpiChannelManagement>(pInput);
    // The input handed over is the turn's session's: it knows the turn's client.
    m_pTurn = dynamic_cast<const IScpiTurnClient*>(pInput);
    m_pResponseMessage = QvQueryInterface<IQVScpiResponseMessage>(pInput);
}

// Must run while the unit text still belongs to the failed unit, as that text goes into the error
// entry. The pending error is cleared even when no error management is bound, so it cannot leak
// into the next unit.
void CScpiParser::ReportPendingError()
{
    if (m_pErrorManagement != nullptr) {
        m_pErrorManagement->AddError(GetPendingError(), GetUnitText());
    }
    SetPendingError(0);
}

// Destroys the blocks, which this list owns. Parameter records hold plain pointers to them, so no
// candidate may use such a record afterwards.
void CScpiParser::ClearBlockObjects()
{
    m_BlockObjects.clear();
}

// Last step after an exception escaped from a unit. It adds -310 itself, not through
// ReportPendingError, because the entry carries the object's name instead of the unit text. The
// state it leaves matches the result that RunUnit returns.
void CScpiParser::ReportProtectionViolation()
{
    String text;
    if (m_pObjectData != nullptr) {
        text = m_pObjectData->m_ObjectName;
    }
    text.Append(": protection violation");
    SetPendingError(-310);
    if (m_pErrorManagement != nullptr) {
        m_pErrorManagement->AddError(-310, text.c_str());
    }
    QV_REPORT_ERROR("false", "QvOrvane::CScpiParser::RunParser", this, text.c_str(), 1);
    SetPendingError(0);
    SetInputState(QvScpiParser_NotTaken);
}

// Copies the settings so that parsing need not ask the interface for each token; without an
// interface the defaults of SLanguageFlags apply. Modes 0x1 and 0x4 set with 0x2 clear give
// modeBits 5.
void CScpiParser::TakeLanguageFlags()
{
    IQVScpiParserLanguage* language = m_pScpiParserLanguage;
    if (language == nullptr) {
        m_Flags = SLanguageFlags{};
        return;
    }
    m_Flags.relaxed = language->GetRelaxedSyntax();
    m_Flags.abbreviation = language->GetAbbreviation();
    m_Flags.consumeTrailingWhiteSpace = language->GetConsumeTrailingWhiteSpace();
    m_Flags.streamBlockData = language->GetStreamBlockData();
    // The three mode bits, asked in order.
    uint32_t modeBits = language->IsModeSet(0x1) ? 0x1u : 0u;
    modeBits |= language->IsModeSet(0x2) ? 0x2u : 0u;
    modeBits |= language->IsModeSet(0x4) ? 0x4u : 0u;
    m_Flags.modeBits = modeBits;
}

// Inlined into RunUnit, its only caller.
[[gnu::always_inline]] inline void CScpiParser::FinishUnit()
{
    // White space behind the end of the message is used up here, so that the Discard below removes
    // it together with the unit.
    if (GetInputState() == kInputEnded && m_Flags.consumeTrailingWhiteSpace) {
        // Only what was already fetched: no further read.
        while (GetChunkCount() != 0) {
            const uint8_t c = static_cast<uint8_t>(*GetChunk());
            // Control characters count as white space too: everything up to and including the
            // blank, 0x20.
            if (!(c <= 0x20)) {
                break;
            }
            ReadCharacter();
        }
        // Set again after the reads, because the Discard below and RunUnit's return both depend on
        // the ended state.
        SetInputState(kInputEnded);
    }
    DropChunk();  // the offset becomes the true one
    // Has to come before the Discard: it can move the offset past a block and can mark the input
    // as ended, and both are passed on there.
    const int32_t completion = m_BlockObjects.empty() ? 0 : CompleteBlocks();
    if (GetInputBuffer() != nullptr) {
        GetInputBuffer()->Discard(GetInpBufOffs(), GetInputState() == kInputEnded ? 1 : 0);
    }
    // Offsets count from the first byte still held, so after the discard the next unit begins at
    // 0.
    SetInpBufOffs(0);
    // A failed block becomes the input state, but never replaces a failure that is already there.
    if (completion < 0 && GetInputState() >= 0) {
        SetInputState(completion);
    }
}

// Inlined into RunParser, its only caller.
[[gnu::always_inline]] inline int32_t CScpiParser::RunUnit(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply)
{
    try {
        BindManager(pInput, pReply);
        ResetReadPosition();  // the unget count too
        ResetParser();
        // Goes round again only after a command with a streamed block, when the pending error is
        // kBlockContinuation and the input has not ended; otherwise the first pass returns.
        for (;;) {
            ParseTokens();
            bool bFinish = true;
            if (GetInputState() < 0) {
                if (IsInputAbort(GetInputState())) {
                    SetPendingError(0);
                } else {
                    SetPendingError(-100);
                    ReportPendingError();
                }
                // Without FinishUnit the offset is not reset and nothing is discarded here, so the
                // bytes stay with the input.
                bFinish = false;
            } else if (GetPendingError() == -113) {
                // -113 is the SCPI code for an undefined header. It is not reported, since another
                // parser may know the command; the result says that this one did not take it.
                SetInputState(QvScpiParser_NotTaken);
                bFinish = false;
            } else if (GetPendingError() != 0 && GetPendingError() != kBlockContinuation) {
                ReportPendingError();
                // The path is kept even though the unit failed, provided its header still had
                // candidates.
                if (!m_Candidates.empty()) {
                    SaveHeaderPath();
                }
            } else if (!m_Candidates.empty()) {
                const int32_t result = ExecuteCommand();
                if (result >= 0 && result != kNoUsableId) {
                    // Executed: the most common outcome, tested first.
                    SaveHeaderPath();
                    // The command may have stopped the input while it ran, even though its own
                    // result is good.
                    if (GetInputState() < 0) {
                        bFinish = false;
                    }
                } else if (IsInputAbort(result) || result == QvScpiParser_NotTaken) {
                    SetInputState(result);
                    if (IsInputAbort(result)) {
                        SetPendingError(0);
                    }
                    bFinish = false;
                } else if (result == kNoUsableId) {
                    // The header exists but not in this form.
                    ReportPendingError();
                    SaveHeaderPath();
                } else {
                    // Other failures of the command add no error here; the unit still counts as
                    // handled and is finished.
                    SaveHeaderPath();
                    if (GetInputState() < 0) {
                        bFinish = false;
                    }
                }
            }
            if (bFinish) {
                FinishUnit();
            }
            // Done for every outcome that gets this far, aborted units included, and again on each
            // pass of a continued block.
            if (m_bFlushAfterUnit != 0 && m_pReply != nullptr) {
                m_pReply->EndMessage();
            }
            if (GetPendingError() != kBlockContinuation || GetInputState() == kInputEnded) {
                ReleaseCandidateBlocks();
                KeepUnitText();
                return GetInputState();
            }
            // Prepares the rest of a unit whose block was streamed. With the candidates gone the
            // next pass does not run the same command again, and only the end of the unit or
            // message is accepted. Clearing the error keeps the continuation mark from being taken
            // for a new one.
            ReleaseCandidateBlocks();
            ClearCandidates();
            SetExpectedTokens(ScpiToken::UNIT | ScpiToken::MESS);
            SetPendingError(0);
        }
    } catch (CErrorObject* pError) {
        // A fatal report has been made; its object is ours to free.
        delete pError;
    } catch (...) {
    }
    // Reached only through an exception, as the loop above leaves by return alone.
    KeepUnitText();
    ReportProtectionViolation();
    ReleaseCandidateBlocks();
    ClearCandidates();
    return QvScpiParser_NotTaken;
}

int32_t CScpiParser::RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply)
{
    // Without a command set the input is left untouched, and the flags are not taken either.
    if (!m_FlatTable.HasAnyCmdSet()) {
        return QvScpiParser_NotTaken;
    }
    // A different input starts a new message even if the former one was never finished.
    if (!m_bInMessage || pInput != m_pMessageInput) {
        TakeLanguageFlags();
        m_bMessageStart = true;
        m_pMessageInput = pInput;
    }
    const int32_t result = RunUnit(pInput, pReply);
    // Any other result ends the message, or hands it to another parser.
    m_bInMessage = result == 0;
    return result;
}

// Brings the read position behind each block of the unit, in the order they were parsed. The first
// failure stops the walk, and FinishUnit turns it into the input state.
int32_t CScpiParser::CompleteBlocks()
{
    for (const std::unique_ptr<CScpiBlockData>& block : m_BlockObjects) {
        // Reads or skips what the command left of its block.
        const int32_t result = block->SkipRemainingData();
        if (result < 0) {
            return result;
        }
        SScpiBlockDataState state;
        block->GetState(&state);
        if (state.m_bDiscarded) {
            // The reader moved the input: its offset is the one after the block.
            SetInpBufOffs(state.m_uInputOffset);
        }
        // A block that ran up to the end of the message ends the input for the parser too, so
        // RunUnit returns instead of resuming after it. A negative state is kept.
        if (state.m_bEndSeen && GetInputState() >= 0) {
            SetInputState(kInputEnded);
        }
    }
    return 0;
}

CScpiParser::String CScpiParser::GetCommandHeader()
{
    QV_REPORT_ERROR("false", "QvOrvane::CScpiParser::GetCommandHeader", this,
                    "Method GetCommandHeader() not yet implemented by SCPI parser (only by HP parser).", 1);
    return String();
}

uint64_t CScpiParser::GetInputOffset(IQVScpiInputBuffer** ppInput, uint64_t* pOffset)
{
    DropChunk();  // the offset becomes the true one
    uint64_t offset = GetInpBufOffs();
    // Reopens an ended input and makes its final LF unread again: with the LF at 11 and the offset
    // at 12, the answer is 11. The test for 0 keeps the unsigned offset from wrapping.
    if (GetInputState() == kInputEnded) {
        SetInputState(0);
        if (HasCurrentChar() && GetCurrentChar() == '\n' && offset != 0) {
            --offset;
            SetInpBufOffs(offset);
        }
    }
    if (ppInput != nullptr) {
        *ppInput = GetInputBuffer();
    }
    if (pOffset != nullptr) {
        *pOffset = offset;
    }
    return offset;
}

// Moves the read position forward only, to a byte the buffer already holds: with a fill level of
// 20 and a position of 8, offsets 8 to 19 are accepted. Without an input buffer the level is 0 and
// every offset is refused. The answer is the fill level, not the new offset.
uint64_t CScpiParser::SetInputOffset(uint64_t offset)
{
    const uint64_t uBytesAvailable = GetInputBuffer() != nullptr ? GetInputBuffer()->GetFillLevel() : 0;
    if (!(offset < uBytesAvailable)) {
        QV_SYSTEM_ERROR("iOffset < uBytesAvailable", this, "Fatal ScpiManager error", -1);
    }
    const uint64_t current = TrueOffset();
    if (!(offset >= current)) {
        QV_SYSTEM_ERROR("iOffset >= m_udwInpBufOffs", this, "Rewinding input buffer", -1);
    }
    // The chunk is gone; the offset now names the next byte to fetch.
    DropChunk();
    SetInpBufOffs(offset);
    return uBytesAvailable;
}

// A null text removes the default header and its owner, whichever set is named. Otherwise both
// strings are built before either is stored, so a text that throws leaves the former header in
// place.
void CScpiParser::SetDefaultHeader(const char* pSetName, const char* pText)
{
    if (pText == nullptr) {
        SetTableDefaultHeader(String());
        m_DefaultHeaderOwner.Clear();
        return;
    }
    String text(pText);  // throws on a text that is not UTF-8
    text.MakeUpper();
    String owner = SetName(pSetName);
    // Kept in upper case so that RemoveCmdSet finds the owner whatever the case of the name it is
    // given.
    owner.MakeUpper();
    SetTableDefaultHeader(text);
    m_DefaultHeaderOwner = owner;
}

// Looks the header up in its short, upper-case form, so the case the caller uses does not matter.
// The answer is 0 when nothing is found.
uint32_t CScpiParser::GetCommandId(const char* pSetName, const char* pHeader)
{
    String shortHeader = MakeShortHeader(String(pHeader != nullptr ? pHeader : ""));
    shortHeader.MakeUpper();
    FlatTable::SCandidate found;
    if (!m_FlatTable.FindCommand(shortHeader, SetName(pSetName), found) || found.command == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(found.command->GetNoDataId());
}

std::vector<std::string> CScpiParser::GetCmdSetNames()
{
    std::vector<std::string> names;
    for (const String& name : m_FlatTable.GetCmdSetNames()) {
        names.emplace_back(name.c_str(), name.ByteLength());
    }
    return names;
}

// Answers 2 for an unknown set, 1 for set types below 2 and 0 for the others: type 1 gives 1, type
// 2 gives 0.
uint32_t CScpiParser::GetCmdSetKind(const char* pSetName)
{
    const SCmdSet* set = m_FlatTable.GetCmdSet(SetName(pSetName));
    if (set == nullptr) {
        return 2;
    }
    return set->m_uSetType < 2 ? 1 : 0;
}

void CScpiParser::AddCmdSet(const SCmdSet& set)
{
    // A refused set changes nothing, its default header included.
    if (m_FlatTable.AddCmdSet(set) && !set.sExtraText.IsEmpty()) {
        // The newest set with such a text takes over the default header and its ownership; a set
        // without one leaves the current header alone.
        SetDefaultHeader(set.sName.c_str(), set.sExtraText.c_str());
    }
}

void CScpiParser::RemoveCmdSet(const char* pSetName)
{
    String owner = SetName(pSetName);
    owner.MakeUpper();
    // Only the owner takes the default header with it; removing another set must not clear it.
    if (owner == m_DefaultHeaderOwner) {
        SetDefaultHeader(pSetName, nullptr);
    }
    m_FlatTable.RemoveCmdSet(SetName(pSetName));
}

bool CScpiParser::SetCmdSetActive(const char* pSetName, bool bActive)
{
    return m_FlatTable.SetCmdSetActive(SetName(pSetName), bActive);
}

bool CScpiParser::IsCmdSetActive(const char* pSetName)
{
    return m_FlatTable.IsCmdSetActive(SetName(pSetName));
}

const FlatTable::SParserTree* CScpiParser::GetParserTree(const char* pSetName) const
{
    return m_FlatTable.GetParserTree(SetName(pSetName));
}

IQVScpiExecutionSink* CScpiParser::GetExecutionSink(const char* pSetName) const
{
    return m_FlatTable.GetExecutionSink(SetName(pSetName));
}

const SCmdSet* CScpiParser::GetCmdSet(const char* pSetName) const
{
    return m_FlatTable.GetCmdSet(SetName(pSetName));
}

}  // namespace QvOrvane
