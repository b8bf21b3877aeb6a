#pragma once
// CCommandCandidate: a command that a program header may still mean, with the
// state in which its parameter tokens are classified against the command's
// parameter rows and stored as SScpiParameter records.
//
// Every operation reports failure by setting the candidate's SCPI error and
// its expected-token mask to 0xC0; none returns a failure code.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvCommandTreeRecord.h"
#include "QvFlatTableCommand.h"
#include "QvScpiParameter.h"
#include "QvStringEx.h"

namespace QvOrvane {

class IQVScpiParserLanguage;

class CCommandCandidate {
public:
    using String = QvUtilityLib::CQvStringEx<64>;

    // Character-data classes: what the next character-data token is.
    static constexpr uint32_t kCharData = 1;
    static constexpr uint32_t kUnitSuffix = 2;
    static constexpr uint32_t kCharDataOrUnit = 3;

    // Pending kinds: what the parameter being parsed is. 1, 2 and 6 are the
    // record kinds; the others differ from the record kinds.
    static constexpr uint32_t kPendingBlock = 3;   // already appended
    static constexpr uint32_t kPendingString = 4;  // stored as kind 3
    static constexpr uint32_t kPendingExpression = 5;

    // Expected-token bits set here.
    static constexpr uint32_t kMaskEnd = 0xC0;  // ';' or the terminator
    static constexpr uint32_t kMaskData = 0x40000000;
    static constexpr uint32_t kMaskExponent = 0x10000000;
    static constexpr uint32_t kMaskUnit = 0x20000002;  // unit suffix and character data
    static constexpr uint32_t kNumericTypes = 0x1CF00;
    static constexpr uint32_t kNumericKeywordTypes = 0x1F00000;

    // pLanguage: the parser-language settings whose mode mask gates the
    // string-parameter marks (bit 0x1) and the short-form retry (bit 0x4);
    // may be null (both off).
    CCommandCandidate(FlatTable::CCommand* command, uint8_t creationFlag, IQVScpiParserLanguage* pLanguage,
                      uint8_t spellingValue = 0);

    // What a candidate reads of its command's set: the records of the set's
    // tree and the command's first parameter row. A command keeps its set and
    // record while it exists, and a set's records do not change, so the
    // binding of a command holds as long as the command.
    struct SBinding {
        const CMD_SET_RECORD* records = nullptr;
        uint64_t recordCount = 0;
        uint32_t firstRow = 0;
    };
    static SBinding Bind(const FlatTable::CCommand* command) noexcept;

    // The state in which the candidate parses a unit's parameters (its
    // parameter records apart), reset as a whole.
    struct SState {
        uint32_t m_uModeBits = 0;
        bool m_bModeBitsGiven = false;
        uint8_t m_ucCreationFlag = 0;
        uint8_t m_ucSpellingValue = 0;
        uint8_t m_bDefaultUnit = 1;
        uint32_t m_uCurrentRow = 0;
        uint32_t m_uNextRow = 0;
        uint32_t m_uPendingKind = 0;
        uint32_t m_uPendingValue = 0;
        int32_t m_iGivenUnit = -1;
        int32_t m_iMaxCount = 0;
        uint32_t m_uRepeatLimit = 0;
        uint32_t m_uRepeatCount = 0;
        int32_t m_iUnit = -1;
        uint32_t m_uUnitRow = 0;
        uint32_t m_uCharDataClass = 0;
        uint32_t m_uExpectedTokens = 0;
        int32_t m_iExponent = 0;
        int16_t m_sError = 0;
        uint8_t m_bOptionalRow = 0;
        uint8_t m_bQuery = 0;
        // The text of the keyword row matched last, where the set's records
        // keep it: no text of a unit outlives its set.
        const char* m_pMatchedKeyword = "";
        uint64_t m_uMatchedKeywordLength = 0;
    };
    // Makes this a fresh candidate as the constructor builds it, keeping the
    // storage of its parameter records for reuse; binding is Bind(command).
    // The mode bits and the query flag are set as SetModeBits and SetQuery do.
    void Reuse(FlatTable::CCommand* command, uint8_t creationFlag, IQVScpiParserLanguage* pLanguage,
               uint8_t spellingValue, const SBinding& binding, uint32_t modeBits, bool bQuery) noexcept
    {
        // Every member as the constructor and the member initialisers set it.
        m_pCommand = command;
        m_pLanguage = pLanguage;
        m_State = SState{};
        m_State.m_ucCreationFlag = creationFlag;
        m_State.m_ucSpellingValue = spellingValue;
        m_State.m_uModeBits = modeBits;
        m_State.m_bModeBitsGiven = true;
        m_State.m_bQuery = bQuery ? 1 : 0;
        m_Parameters.clear();
        if (!m_LongTexts.empty()) {
            ReleaseLongTexts();
        }
        m_UserString.Clear();
        BindRecords(binding);
    }

    // Reuse, the state then set to one that a candidate of the same command,
    // binding and settings reached before: its parameter records are empty.
    void Reuse(FlatTable::CCommand* command, IQVScpiParserLanguage* pLanguage, const SBinding& binding,
               const SState& state) noexcept
    {
        m_pCommand = command;
        m_pLanguage = pLanguage;
        m_Parameters.clear();
        if (!m_LongTexts.empty()) {
            ReleaseLongTexts();
        }
        m_UserString.Clear();
        BindRecords(binding);
        m_State = state;
    }
    const SState& GetState() const noexcept { return m_State; }
    // A state this candidate's own reached before from the one it holds.
    void SetState(const SState& state) noexcept { m_State = state; }

    // The mode bits as the parser read them for the message: IsModeSet
    // then asks no settings object.
    void SetModeBits(uint32_t bits) noexcept
    {
        m_State.m_uModeBits = bits;
        m_State.m_bModeBitsGiven = true;
    }

    FlatTable::CCommand* GetCommand() const noexcept { return m_pCommand; }
    uint8_t GetSpellingValue() const noexcept { return m_State.m_ucSpellingValue; }

    void BeginParameters(bool bQuery);
    void BeginNumericParameter();
    void SetExponent(int32_t value);
    void ParseCharacterData(uint32_t charClass, const char* text, uint64_t length, bool bAbbreviation);
    void ParseUnitSuffix(const char* text, uint64_t length, bool bAbbreviation);
    uint32_t UpdateExpectedTokens()
    {
        const uint32_t n = static_cast<uint32_t>(m_Parameters.size() + 1);
        if (n >= static_cast<uint32_t>(m_State.m_iMaxCount)) {
            m_State.m_uExpectedTokens = kMaskEnd;
            return m_State.m_uExpectedTokens;
        }
        return UpdateExpectedTokensBelowMax();
    }
    void StoreParameter(const CParameterText& snapshot);
    void NextParameter(const CParameterText& snapshot);
    void AppendParameter(const SScpiParameter& record);
    void ClearParameters() noexcept { m_Parameters.clear(); }
    // Copies of the records with their units and keyword enums resolved
    // against this command's parameter rows.
    std::vector<SScpiParameter> BindParameters(const SScpiParameter* source, uint64_t count) const;

    // Matching of one upper-cased token against a table text.
    static bool MatchMnemonic(const String& token, const char* tableText, bool bAbbreviation);
    // 1 and the row on a match of the row's suffix list / keyword list, else 0.
    int MatchUnitSuffix(uint32_t parRow, const char* text, uint64_t length, uint32_t* pRow, bool bAbbreviation) const;
    int MatchKeywordList(uint32_t parRow, const char* text, uint64_t length, uint32_t* pRow, bool bAbbreviation) const;
    int MatchNumericKeyword(uint32_t parRow, const char* text, uint64_t length, uint32_t* pCode) const;

    // The first parameter row of the command's header row, 0 when none.
    uint32_t GetFirstParameterRow() const noexcept { return m_uFirstRow; }
    uint32_t GetCurrentRow() const noexcept { return m_State.m_uCurrentRow; }
    void SetUnit(uint32_t suffixRow, bool bDefault);

    int16_t GetError() const noexcept { return m_State.m_sError; }
    void ClearError() noexcept { m_State.m_sError = 0; }
    uint32_t GetExpectedTokens() const noexcept { return m_State.m_uExpectedTokens; }
    uint32_t GetCharDataClass() const noexcept { return m_State.m_uCharDataClass; }
    uint32_t GetPendingKind() const noexcept { return m_State.m_uPendingKind; }
    void SetPendingKind(uint32_t kind) noexcept { m_State.m_uPendingKind = kind; }
    bool GetQuery() const noexcept { return m_State.m_bQuery != 0; }
    void SetQuery(bool bQuery) noexcept { m_State.m_bQuery = bQuery ? 1 : 0; }
    const std::vector<SScpiParameter>& GetParameters() const noexcept { return m_Parameters; }
    std::vector<SScpiParameter>& GetParameters() noexcept { return m_Parameters; }

private:
    // The records of the command's tree, bound with the command.
    void BindRecords(const SBinding& binding) noexcept
    {
        m_pRecords = binding.records;
        m_uRecordCount = binding.recordCount;
        m_uFirstRow = binding.firstRow;
        m_State.m_uNextRow = binding.firstRow;
    }
    void ReleaseLongTexts() noexcept;
    // UpdateExpectedTokens while more parameters may follow.
    uint32_t UpdateExpectedTokensBelowMax();
    const CMD_SET_RECORD* Records() const noexcept { return m_pRecords; }
    uint64_t RecordCount() const noexcept { return m_uRecordCount; }
    // The parameter row at index, or null for 0 or an index outside the tree.
    const SCmdParameterRow* Row(uint32_t index) const noexcept
    {
        return index == 0 || index >= RecordCount() ? nullptr : &Records()[index].Par;
    }
    const SCmdListRow* ListRow(int64_t index) const noexcept
    {
        return index <= 0 || static_cast<uint64_t>(index) >= RecordCount() ? nullptr : &Records()[index].List;
    }
    uint32_t RowType(uint32_t index) const noexcept
    {
        const SCmdParameterRow* row = Row(index);
        return row != nullptr ? row->Type : 0;
    }
    uint32_t RowFlags(uint32_t index) const noexcept
    {
        const SCmdParameterRow* row = Row(index);
        return row != nullptr ? row->Exponent : 0;
    }
    bool IsModeSet(uint32_t bit) const;
    void Fail(int16_t error) noexcept;
    void MakeRowCurrent(uint32_t row)
    {
        m_State.m_uCurrentRow = row;
        m_State.m_uNextRow = row;
        m_State.m_uExpectedTokens = RowType(row);
        MarkStringParameters();
    }
    // Only a string row of a command with children may have marks to set.
    void MarkStringParameters()
    {
        if ((RowType(m_State.m_uCurrentRow) & CmdTree::ARG_STRG) != 0 && m_pCommand->GetOwner() != nullptr) {
            MarkStringParameterChildren();
        }
    }
    void MarkStringParameterChildren();
    // A default record at the end; false when there is no memory for it.
    bool AppendFreshRecord()
    {
        if (m_Parameters.capacity() >= kFirstRecordReserve && m_Parameters.size() < m_Parameters.capacity()) {
            m_Parameters.emplace_back();
            return true;
        }
        return GrowAndAppendRecord();
    }
    bool GrowAndAppendRecord();
    static constexpr size_t kFirstRecordReserve = 32;
    // A text of the record: the own buffer when it fits, else the long-text store.
    void SetRecordText(SScpiParameter& record, const char* text, uint64_t length);
    void SetRecordLongText(SScpiParameter& record, std::shared_ptr<const std::string> text);
    void AppendUnitText(SScpiParameter& record);
    int MatchList(int32_t firstRow, const char* text, uint64_t length, uint32_t* pRow, bool bAbbreviation) const;

    // Reuse resets each of these members: a new one is reset there too.
    FlatTable::CCommand* m_pCommand;
    const CMD_SET_RECORD* m_pRecords = nullptr;
    uint64_t m_uRecordCount = 0;
    uint32_t m_uFirstRow = 0;
    IQVScpiParserLanguage* m_pLanguage;
    SState m_State;
    std::vector<SScpiParameter> m_Parameters;
    std::vector<std::shared_ptr<const std::string>> m_LongTexts;
    String m_UserString;
};

}  // namespace QvOrvane
