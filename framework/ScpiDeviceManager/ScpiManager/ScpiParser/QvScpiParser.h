#pragma once
// CScpiParser: the table-driven SCPI parser. It takes one program message of
// a connection unit by unit from the connection's input buffer, matches each
// header against the flat command table of its command sets, classifies the
// parameters through the command candidates, executes the command through
// the execution sink of its set and reports SCPI errors to the connection's
// error queue.
//
// Its pieces live in separate files: the parser object and RunParser
// (QvScpiParser.cpp), the token loop (QvScpiTokenLoop.cpp), header matching
// (QvScpiHeaderMatching.cpp), parameter values (QvScpiParameterValues.cpp)
// and command execution (QvScpiCommandExecution.cpp).

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "QvBScpiParser.h"
#include "QvCandidateList.h"
#include "QvCommandCandidate.h"
#include "QvFlatCommandTable.h"
#include "QvFrameworkStatics.h"
#include "QvObjectData.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiCmdSet.h"
#include "QvStringEx.h"
#include "ScpiLexer.h"

namespace QvOrvane {

class CQvEvent;
class CScpiBlockData;
class IQVScpiChannelManagement;
class IQVScpiDeviceManagement;
class IQVScpiErrorManagement;
class IQVScpiInstrumentLocking;
class IQVScpiParserLanguage;
class IQVScpiTraceNotificationSink;
class IScpiTurnClient;
class IQVScpiResponseMessage;

class CScpiParser : public CBScpiParser, public CObjectDataReference, protected CScpiLexer {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    // A header has at most this many levels, path levels included.
    static constexpr uint32_t kMaxLevels = 32;
    // Pending state of a block whose data is read while the command runs.
    static constexpr int16_t kBlockContinuation = 9998;

    // Looks up the instrument locking at the root and, through it, the
    // parser-language settings and the trace notification sink; each
    // missing one is a fatal framework error.
    CScpiParser();
    ~CScpiParser() override;

    // IQVScpiParser
    int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply) override;
    IQVScpiChannel* GetCommandClient() override;
    String GetCommandHeader() override;
    uint64_t GetInputOffset(IQVScpiInputBuffer** ppInput, uint64_t* pOffset) override;
    uint64_t SetInputOffset(uint64_t offset) override;
    void SetDefaultHeader(const char* pSetName, const char* pText) override;
    void ExecuteHeader(const char* pSetName) override;
    uint32_t GetCommandId(const char* pSetName, const char* pHeader) override;
    std::vector<std::string> GetCmdSetNames() override;
    uint32_t GetCmdSetKind(const char* pSetName) override;

    // Called by the SCPI manager under its input lock.
    void AddCmdSet(const SCmdSet& set);
    void RemoveCmdSet(const char* pSetName);
    bool SetCmdSetActive(const char* pSetName, bool bActive);
    bool IsCmdSetActive(const char* pSetName);

    // Look-ups of the command-listing part; null when the set is unknown.
    const FlatTable::SParserTree* GetParserTree(const char* pSetName) const;
    IQVScpiExecutionSink* GetExecutionSink(const char* pSetName) const;
    const SCmdSet* GetCmdSet(const char* pSetName) const;

    const CFlatCommandTable& GetFlatTable() const noexcept { return m_FlatTable; }

protected:
    // Fetches the parser-language settings from the root again; the manager's
    // parts are bound on the first RunParser with its input buffer.
    int32_t OnAttach() override;
    int32_t OnDetach() override;

    // slot 14: parses one program message unit.
    virtual void ParseTokens();
    // slot 15
    virtual void ResetParser();
    // slot 16: runs the parsed unit's command.
    virtual int32_t ExecuteCommand();

    CObjectDataReferenceBase* GetReportObject() const override { return const_cast<CScpiParser*>(this); }

    // Set only by the HP-syntax parser.
    uint8_t m_bFlushAfterUnit = 0;
    // Restores the unit's header path now; ParseTokens does so only for a
    // unit that reads it.
    void TakeHeaderPath();

    // For the HP-syntax parser, which builds its own units on this state.
    bool GetStopFlag() const noexcept { return m_bStop; }
    void SetStopFlag(bool bStop) noexcept { m_bStop = bStop; }
    void SetQueryFlag(bool bQuery) noexcept { m_bQuery = bQuery; }
    IQVScpiParserLanguage* GetParserLanguage() const noexcept { return m_pScpiParserLanguage; }
    std::array<uint32_t, kMaxLevels>& GetLevelSuffixBlock() noexcept { return m_aLevelSuffixes; }
    // Empties the candidate list and makes command its only candidate.
    CCommandCandidate& SetOnlyCandidate(FlatTable::CCommand* command);
    CCommandCandidate* GetFirstCandidate() noexcept { return m_Candidates.empty() ? nullptr : &m_Candidates.front(); }
    // Block data of the lexer's block length, and indefinite block data.
    void OnDefiniteBlock();
    void OnIndefiniteBlock(bool bStripLf);
    // Frees the unit's block readers and the parameters that point at them;
    // RunParser does so before it returns, ResetParser does not.
    void ReleaseCandidateBlocks()
    {
        // Every candidate got the same readers; the parser owns them.
        if (!m_Candidates.empty()) {
            m_Candidates.front().ClearParameters();
        }
        if (!m_BlockObjects.empty()) {
            ClearBlockObjects();
        }
    }
    void ClearBlockObjects();
    // Skips the bytes of a block that no candidate takes: the lexer's block
    // length, or an indefinite block up to the end of the message (a final
    // LF stays and ends it), never past the end of the message.
    void SkipRefusedBlock(bool bIndefinite);

private:
    // One header level as typed: ':' + mnemonic + suffix digits, of which
    // the mnemonic without its digits is a part. The levels of a unit lie
    // one after the other in m_TypedLevels.
    struct SLevel {
        size_t start = 0;   // of its ':'
        size_t length = 0;  // ':' and the token
        size_t mnemonicLength = 0;
    };
    std::string_view Typed(uint32_t level) const noexcept
    {
        return {m_TypedLevels.data() + m_aLevels[level].start, m_aLevels[level].length};
    }
    std::string_view Mnemonic(uint32_t level) const noexcept
    {
        return {m_TypedLevels.data() + m_aLevels[level].start + 1, m_aLevels[level].mnemonicLength};
    }
    // The bytes of the stored levels, ':' + token each.
    size_t TypedSize() const noexcept
    {
        return m_uLevelCount == 0 ? 0 : m_aLevels[m_uLevelCount - 1].start + m_aLevels[m_uLevelCount - 1].length;
    }

    // The language settings the parser reads, taken once at the start of each
    // program message: a change made while a message runs applies from the
    // next one.
    struct SLanguageFlags {
        bool relaxed = false;
        bool abbreviation = false;
        bool consumeTrailingWhiteSpace = false;
        bool streamBlockData = false;
        uint32_t modeBits = 0;  // of the mode bits 0x1, 0x2 and 0x4, those set
    };
    void TakeLanguageFlags();
    int32_t RunUnit(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply);

    // Result of ExecuteCommand when no candidate had an id for its form.
    static constexpr int32_t kNoUsableId = 0x7FFF0001;

    // RunParser pieces
    void BindManager(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply);
    void BindManagerParts(IQVScpiInputBuffer* pInput);
    void ReportPendingError();
    void FinishUnit();
    // 0, or the first negative completion result of the unit's blocks.
    int32_t CompleteBlocks();
    void ReportProtectionViolation();
    uint64_t TrueOffset() const { return GetInpBufOffs() - GetChunkCount(); }

    // Token loop
    void OnHeaderSeparator();
    void TakeSeparatorAfterHeader();
    void EndOfUnit(uint32_t tokenClass);
    void OnUnexpectedToken(uint32_t tokenClass);
    // The SCPI error of a token outside the mask; hasCandidates and the
    // candidates themselves are read for the parameter rules.
    int16_t ChooseUnexpectedError(uint32_t tokenClass, uint32_t mask) const;
    void SetErrorIfNone(int16_t error)
    {
        if (GetPendingError() == 0) {
            SetPendingError(error);
        }
    }
    bool FirstCandidateHasNoParameter() const;
    // ParserMode_UndefinedHeaderErrors (0x2) of the message's mode bits.
    bool ModeBit2() const noexcept { return (m_Flags.modeBits & 0x2) != 0; }

    // The candidate list: removed candidates wait among its spare ones and
    // are reused, so a unit allocates no candidates or parameter storage.
    void ClearCandidates() noexcept { m_Candidates.clear(); }
    CCommandCandidate& AddCandidate(FlatTable::CCommand* command, uint8_t spellingValue);
    CCommandCandidate& AddCandidate(FlatTable::CCommand* command, uint8_t spellingValue,
                                    const CCommandCandidate::SBinding& binding);
    CCommandCandidate& AddNewCandidate(FlatTable::CCommand* command, uint8_t spellingValue);
    CCandidateList::iterator EraseCandidate(CCandidateList::iterator it) noexcept { return m_Candidates.erase(it); }
    template <typename Pred>
    void RemoveCandidatesIf(Pred pred)
    {
        for (auto it = m_Candidates.begin(); it != m_Candidates.end();) {
            it = pred(*it) ? EraseCandidate(it) : std::next(it);
        }
    }

    // Header matching
    bool CheckMnemonicLength()
    {
        const uint64_t limit = m_bAbbreviation ? 1024 : (m_bRelaxed ? 24 : 12);
        return GetTokenLength() - std::min(GetTokenLength(), GetSuffixLength()) <= limit || RefuseLongMnemonic();
    }
    // Always false.
    bool RefuseLongMnemonic();
    void StoreLevel();
    void RefuseLevel();
    void GrowTypedLevels(size_t size);
    String TypedHeader() const;
    // Every stored mnemonic is ASCII and at most 4 bytes long.
    bool LevelsAreShortForms() const;
    // Built once per set of stored levels.
    const String& ShortHeader() const;
    String PathPrefixed(const String& header) const;
    void AppendPathPrefixed(String& out, const String& header) const;
    void LookUpHeader(uint32_t endingToken);
    // The look-up itself; reusable tells whether its outcome may be kept.
    void MatchHeader(uint32_t endingToken, bool& reusable);
    // The settings a look-up depends on, as one key byte.
    uint8_t LookUpFlags(bool mode2) const noexcept
    {
        return static_cast<uint8_t>((m_bCommonTree ? 1 : 0) | (m_bAbbreviation ? 2 : 0) | (mode2 ? 4 : 0));
    }
    // The header path as the look-up key holds it: a common command reads
    // none, and the one its unit left unrestored is no part of its key.
    const String& LookUpKeyPath() const noexcept { return m_bCommonTree ? m_NoPath : HeaderPath(); }
    struct SLookUpCacheEntry;
    uint64_t LookUpKeyHash(uint32_t endingToken, bool mode2) const;
    void WriteLookUpKey(SLookUpCacheEntry& entry, uint32_t endingToken, bool mode2) const;
    bool MatchesLookUpKey(const SLookUpCacheEntry& entry, uint32_t endingToken, bool mode2) const;
    // Takes the outcome of an earlier look-up of the same key; false if none.
    // hash is the key's, set whenever the outcome is false.
    bool ReuseLookUp(uint32_t endingToken, bool mode2, uint64_t& hash);
    // The entry of the key other than the one after predicted, by the hash.
    bool FindLookUp(size_t predicted, uint32_t endingToken, bool mode2, uint64_t& hash, size_t& slot) const;
    void KeepLookUp(uint32_t endingToken, bool mode2, uint64_t hash);
    bool CheckSuffixes(const CCommandCandidate& candidate) const;
    bool MatchesAbbreviated(const FlatTable::CCommand& command, const String& typed) const;
    void ApplyRelaxedSyntax();
    void SaveHeaderPath();
    void RestoreHeaderPath();
    // The unit's header path: a path taken from the cache is read where it
    // lies and reaches the flat table only for a look-up in the table.
    const String& HeaderPath() const noexcept
    {
        return m_pDeferredPath != nullptr ? *m_pDeferredPath : m_FlatTable.GetHeaderPath();
    }
    void ApplyDeferredPath()
    {
        if (m_pDeferredPath != nullptr) {
            ApplyDeferredPathNow();
        }
    }
    void ApplyDeferredPathNow();
    // RestoreHeaderPath for a path not taken from its cache: piece by piece.
    void RestorePathPieces(bool samePath, bool keepAsIs, const char* text, size_t length);

    // Parameter values: each walks the candidates (see the .cpp).
    void ForEachCandidate(uint32_t tokenClass);
    void NextParameterOfEach();
    void OnCharacterData();
    void OnUnitSuffix();
    void OnDecimalNumber(uint32_t tokenClass);
    void OnExponent();
    void OnRadixNumber(int radix);
    void OnStringOrExpression(uint32_t pendingKind);
    void OnDataSeparator();
    void DeliverPendingValues();
    uint32_t UnionOfExpectedTokens();
    void OnNumberDelivered();
    void FailWithMask(int16_t error, uint32_t mask);
    // Creates the block's reader and hands it to every candidate.
    void HandOnBlock(uint64_t start, uint64_t length, uint64_t taken, bool bEndSeen, bool bIndefinite,
                     bool bNlRequired);

    // Command execution
    String ExecutionHeaderPath() const;
    uint64_t ExecutionHeaderLevels() const;
    FlatTable::CCommand::Suffixes LevelSuffixes() const;
    // The level suffixes as the sink takes them, in place.
    const uint32_t (&LevelSuffixArray() const noexcept)[QvScpiSuffixCount]
    {
        static_assert(sizeof(m_aLevelSuffixes) == sizeof(uint32_t[QvScpiSuffixCount]));
        return *reinterpret_cast<const uint32_t(*)[QvScpiSuffixCount]>(m_aLevelSuffixes.data());
    }
    int32_t WaitForUnlock(CQvEvent* pUnlock, bool bQuery, uint32_t follow, bool& bExecute);
    // Makes the set's default header the table's; saved keeps the one
    // before, unless bSaved tells that it already does.
    void SwitchDefaultHeader(const FlatTable::CParserTable& set, String& saved, bool& bSaved);
    // The table's default header is the set's own, upper-cased; compared
    // only when it or the sets have changed since it was last found so.
    bool HoldsOwnDefaultHeader(const FlatTable::CParserTable& set)
    {
        return (m_pDefaultHeaderSet == &set && m_uDefaultHeaderSetStamp == m_uDefaultHeaderStamp &&
                m_uDefaultHeaderSetGeneration == m_FlatTable.GetGeneration()) ||
               CompareOwnDefaultHeader(set);
    }
    bool CompareOwnDefaultHeader(const FlatTable::CParserTable& set);
    // The suffixes of the levels placed on the command's path by the
    // execution header path, which is built once (bBuilt).
    void MapSuffixes(const FlatTable::CCommand& command, String& headerPath, bool& bBuilt,
                     uint32_t (&suffixes)[QvScpiSuffixCount]) const;
    void TraceExecutionTime(std::chrono::steady_clock::time_point started, uint32_t subInstrument,
                            const char* unitText);

    CFlatCommandTable m_FlatTable;
    // Upper-cased name of the set that gave the default header text; only
    // removing that set clears it.
    String m_DefaultHeaderOwner;

    // Bound by RunParser; the three parts of the manager once per input
    // buffer (m_pBoundInput) between an attach and a detach.
    IQVScpiOutputBuffer* m_pReply = nullptr;
    IQVScpiInputBuffer* m_pBoundInput = nullptr;
    IQVScpiErrorManagement* m_pErrorManagement = nullptr;
    // The error management's lock-wait switch, read before it is set on.
    const std::atomic<bool>* m_pLockWaitWord = nullptr;
    // The trace switches a command reads, polled in place.
    const std::atomic<bool>* m_pDebugTraceWord = &DebugTraceWord();
    const std::atomic<uint8_t>* m_pTimingTraceWord = &ScpiTraceSwitchWord(12);
    IQVScpiDeviceManagement* m_pDeviceManagement = nullptr;
    IQVScpiChannelManagement* m_pChannelManagement = nullptr;
    // The input's turn (the manager's input buffer is one), whose client the
    // commands executed belong to; bound with the manager's parts.
    const IScpiTurnClient* m_pTurn = nullptr;
    IQVScpiResponseMessage* m_pResponseMessage = nullptr;  // the manager's output buffer
    // Bound at construction; the settings are fetched again at attach.
    IQVScpiInstrumentLocking* m_pGlobalLockManager = nullptr;
    IQVScpiParserLanguage* m_pScpiParserLanguage = nullptr;
    IQVScpiTraceNotificationSink* m_pIScpiTraceSink = nullptr;
    // The locking's word that tells when nobody holds a lock; may be null.
    const std::atomic<uint64_t>* m_pFreeLockWord = nullptr;

    SLanguageFlags m_Flags;
    // A message is part-way through: RunParser's last unit left more to read
    // of this input buffer.
    bool m_bInMessage = false;
    IQVScpiInputBuffer* m_pMessageInput = nullptr;

    // Token loop state.
    bool m_bStop = false;
    bool m_bQuery = false;
    bool m_bHeaderLookedUp = false;
    bool m_bNewHeader = true;
    bool m_bRelaxed = false;
    bool m_bAbbreviation = false;
    bool m_bCommonTree = false;
    bool m_bCandidateKept = true;
    bool m_bSeparatorTolerated = false;
    // The unit has not yet shown whether it reads the header path.
    bool m_bPathPending = false;
    // The unit restored or replaced the path; otherwise the input buffer
    // keeps its own and nothing is saved back.
    bool m_bPathTaken = false;
    // The path in use is the one the unit restored (not replaced by ':').
    bool m_bPathRestored = false;
    uint32_t m_uLevelIndex = 1;
    uint32_t m_uRestoredLevelCount = 1;
    uint32_t m_uLevelCount = 0;
    // Unget count right after the most recent mnemonic token.
    uint64_t m_uHeaderStartMark = 0;
    std::array<SLevel, kMaxLevels> m_aLevels;
    // Keeps its size from unit to unit; TypedSize() of it is in use.
    std::vector<char> m_TypedLevels;
    std::array<uint32_t, kMaxLevels> m_aLevelSuffixes{};
    // The path last restored piece by piece, as the input buffer gave it.
    std::string m_RestoredPath;
    // ShortHeader's text while m_bShortHeaderValid; storing a level clears it.
    mutable String m_ShortHeader;
    mutable bool m_bShortHeaderValid = false;
    // SaveHeaderPath's buffer.
    std::vector<char> m_SavedPath;
    // Paths RestoreHeaderPath restored without error, and their results.
    struct SRestoredPathCache {
        bool valid = false;
        bool keepAsIs = false;
        std::string text;
        String headerPath;
        uint32_t levels = 0;
        std::array<uint32_t, kMaxLevels> suffixes{};
    };
    // A message's units restore a few paths in turn.
    static constexpr size_t kRestoredPathCacheSize = 4;
    std::array<SRestoredPathCache, kRestoredPathCacheSize> m_RestoredPathCache;
    size_t m_uRestoredPathCacheNext = 0;
    size_t m_uRestoredPathCacheLastHit = 0;
    // The text of the path the unit restored, where it lies: a cache entry's
    // or m_RestoredPath.
    const char* m_pRestoredText = nullptr;
    size_t m_uRestoredTextLength = 0;
    // The header path of the cache entry restored last, while the flat table
    // does not hold it yet.
    const String* m_pDeferredPath = nullptr;
    // Outcomes of successful header look-ups without error, relaxed syntax
    // or delegate commands, by everything they depend on: the flat table's
    // generation (which a change of any set, through any copy of the table,
    // renews) and the key of WriteLookUpKey (the header path, the typed
    // levels with their suffix digits, the ending token and the settings
    // read). While the generation holds, every command of an entry exists,
    // and with it the binding of its candidate.
    // The candidates' state after one word (character data), read with
    // abbreviation as abbreviation says, from a known state.
    struct SWordStep {
        bool valid = false;
        bool abbreviation = false;
        uint32_t mask = 0;
        std::string word;
        std::vector<CCommandCandidate::SState> states;
    };
    struct SLookUpCacheEntry {
        uint64_t generation = 0;  // 0: empty
        // The key: these fields, then the path and the typed levels in bytes.
        uint32_t endingToken = 0;
        uint32_t levelCount = 0;
        uint32_t restoredLevelCount = 0;
        uint8_t flags = 0;
        size_t pathLength = 0;
        std::string bytes;
        bool candidateKept = true;
        struct SCandidate {
            FlatTable::CCommand* command;
            uint8_t spellingValue;
            uint32_t setType;  // the order of the candidates follows it
            CCommandCandidate::SBinding binding;
        };
        std::vector<SCandidate> candidates;
        uint32_t expectedTokens = 0;
        // Of a header that ends at the header separator: the candidates' state
        // once the separator has begun their parameters, taken when each of
        // them did so without error, with the settings it depends on.
        bool begun = false;
        bool begunQuery = false;
        uint32_t begunModeBits = 0;
        uint32_t begunMask = 0;
        std::vector<CCommandCandidate::SState> begunStates;
        // From the begun state, once a number was the first parameter.
        bool numberBegun = false;
        uint32_t numberMask = 0;
        std::vector<CCommandCandidate::SState> numberStates;
        // From the begun state once character data was the first parameter,
        // and from the number's state once it was the number's unit.
        SWordStep word;
        SWordStep unitWord;
    };
    // The entry whose begun state, or whose number's state, the candidates
    // hold, untouched since.
    SLookUpCacheEntry* m_pBegunEntry = nullptr;
    SLookUpCacheEntry* m_pNumberEntry = nullptr;
    void ForgetKnownStates() noexcept
    {
        m_pBegunEntry = nullptr;
        m_pNumberEntry = nullptr;
    }
    // The candidates' states in their order, kept; and given back to
    // candidates that stand as they stood when they were kept.
    void KeepCandidateStates(std::vector<CCommandCandidate::SState>& states) const
    {
        states.clear();
        for (const CCommandCandidate& c : m_Candidates) {
            states.push_back(c.GetState());
        }
    }
    void GiveCandidateStates(const std::vector<CCommandCandidate::SState>& states)
    {
        const CCommandCandidate::SState* state = states.data();
        for (CCommandCandidate& c : m_Candidates) {
            c.SetState(*state++);
        }
    }
    // The entry the unit's candidates were taken from, until the header
    // separator has begun their parameters; null when they were not.
    SLookUpCacheEntry* m_pReusedEntry = nullptr;
    // The candidates were taken with their parameters begun.
    bool m_bParametersBegun = false;
    void KeepBegunState(SLookUpCacheEntry& entry);
    // The steps whose outcome the look-up entry did not know: each keeps it.
    void BeginParametersOfEach(SLookUpCacheEntry* reused);
    void BeginNumberOfEach(SLookUpCacheEntry* begun);
    void ParseWordOfEach(SWordStep* step, const char* word, uint64_t length);
    // The set types an entry was kept with still hold.
    static bool SetTypesHold(const SLookUpCacheEntry& entry);
    static constexpr size_t kLookUpCacheSize = 16;
    std::array<SLookUpCacheEntry, kLookUpCacheSize> m_LookUpCache;
    std::array<uint64_t, kLookUpCacheSize> m_LookUpHashes{};  // of the key of each entry
    size_t m_uLookUpCacheNext = 0;
    // The units of a message look up their headers in the same order again
    // and again: the entry that followed the last one taken the time before
    // is tried first.
    size_t m_uLookUpCacheLastHit = 0;
    std::array<uint8_t, kLookUpCacheSize> m_aLookUpFollowers = [] {
        std::array<uint8_t, kLookUpCacheSize> next{};
        for (size_t i = 0; i < kLookUpCacheSize; ++i) {
            next[i] = static_cast<uint8_t>((i + 1) % kLookUpCacheSize);
        }
        return next;
    }();
    // The entry the first look-up of the message before took.
    size_t m_uLookUpCacheMessageStart = 0;
    // No unit of the message has looked up its header yet.
    bool m_bMessageStart = true;
    const String m_NoPath;
    CCandidateList m_Candidates;
    // Look-up results, reused from unit to unit.
    std::vector<FlatTable::SCandidate> m_FoundCandidates;
    // The block readers of the unit; the candidates' records point at them.
    std::vector<std::unique_ptr<CScpiBlockData>> m_BlockObjects;

    // ExecuteCommand's texts, kept from command to command for their storage:
    // the execution header path and the default header a set replaced.
    String m_ExecutionPath;
    String m_SavedDefaultHeader;
    // Every change of the table's default header goes through here.
    void SetTableDefaultHeader(const String& text)
    {
        m_FlatTable.SetDefaultHeaderText(text);
        ++m_uDefaultHeaderStamp;
    }
    // The set whose own default header the table held last time it was
    // compared, while neither the sets (generation) nor the table's default
    // header (stamp) have changed since.
    uint64_t m_uDefaultHeaderStamp = 1;
    const FlatTable::CParserTable* m_pDefaultHeaderSet = nullptr;
    uint64_t m_uDefaultHeaderSetGeneration = 0;
    uint64_t m_uDefaultHeaderSetStamp = 0;
    // The command being executed, kept for ExecuteHeader.
    uint64_t m_uParameterCount = 0;
    const SScpiParameter* m_pParameters = nullptr;
    bool m_bExecutingQuery = false;
};

}  // namespace QvOrvane
