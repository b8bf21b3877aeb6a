#pragma once
// CScpiParserHp: the parser of program messages in the flat HP style. A
// header is the longest prefix of the input that an entry of the HP command
// table matches (no colons, no tree walk), a fixed number of suffix digits may
// follow the mnemonic directly, parameters may follow without a space, and a
// command may take further parameters in the next unit without its header.
// Everything else (candidates, parameter records, execution, error reports)
// is CScpiParser's.
//
// Threading: as CScpiParser, it runs only on its manager's input thread and
// takes no lock; command sets change under the manager's input lock.
//
// Its pieces: the parser object, units and parameters (QvScpiParserHp.cpp)
// and the table-driven scanner with its reads (QvScpiParserHpScan.cpp).

#include <array>
#include <cstdint>
#include <string>

#include "QvHpCommandTable.h"
#include "QvScpiParser.h"

namespace QvOrvane {

class CScpiParserHp : public CScpiParser {
public:
    // Token codes of the scanner.
    enum EHpToken : int32_t {
        kNotHpSyntax = 0,
        kReadFailed = 1,
        kNoSuchHeader = 2,
        kMessageEnd = 3,
        kUnitEnded = 4,  // by a separator, or by an own terminator
        kHeaderMatched = 5,
        kBlockData = 6,  // byte 0x1F
        kBlockA = 7,     // "#A"
        kBlockI = 8,     // "#I"
        kCharacterData = 9,
        kNumber = 10,
        kString = 11,
        kUnitMatched = 12,
        kBadBlockHeader = 13,  // "#" and another character; -161 is pending
    };

    // Start states of the scanner.
    static constexpr uint32_t kStartHeader = 0;
    static constexpr uint32_t kStartValue = 1;  // number, keyword or quoted text
    static constexpr uint32_t kStartUnit = 2;
    static constexpr uint32_t kStartRawText = 8;
    static constexpr uint32_t kStartParameter = 15;
    static constexpr uint32_t kStartContinued = 18;

    // A mnemonic that no entry begins with is refused at this length.
    static constexpr size_t kMaxUnmatched = 12;
    // The header text holds at most this many bytes.
    static constexpr size_t kMaxHeaderText = 15;

    CScpiParserHp();
    ~CScpiParserHp() override;

    // The header of the unit as received (empty before a match).
    String GetCommandHeader() override;

    // As CScpiParser's; a continued command is forgotten, since the table
    // it points into is rebuilt.
    void AddCmdSet(const SCmdSet& set);
    void RemoveCmdSet(const char* pSetName);

protected:
    void ParseTokens() override;
    void ResetParser() override;
    int32_t ExecuteCommand() override;

private:
    struct SHpChar {
        int c = '\n';
        uint32_t cls = 11;
        bool consumed = false;  // a byte of the input (not the message end)
        bool failed = false;    // the input buffer reported an abort
    };
    // The list a unit or keyword scan searches: rows [first, first + count).
    struct SHpList {
        const CMD_SET_RECORD* records = nullptr;
        int32_t first = 0;
        int32_t count = 0;
        bool IsEmpty() const { return records == nullptr || count <= 0; }
    };

    // Units and parameters
    void ParseHpMessageUnit();
    bool ContinueSavedCommand();
    void ReadHeaderSuffix(const SHpCmdTableEntry& entry);
    void ReadQueryMark();
    void EndHpUnit();
    void ParseHpParameters(bool bContinuing);
    // One parameter of the current row; false ends the parameter loop.
    bool ParseOneParameter(CCommandCandidate& candidate, uint32_t startState, bool bContinuing);
    bool ParseNumber(CCommandCandidate& candidate, const SCmdParameterRow& row);
    bool ParseCharacterData(CCommandCandidate& candidate, const SCmdParameterRow& row, bool bContinuing);
    bool ParseHpBlock(CCommandCandidate& candidate, int32_t token);
    bool HandOver(CCommandCandidate& candidate);
    // At a message end: true when one more byte came within the settings' wait.
    bool WaitForMoreParameters();
    void ForgetSavedCommand();
    SHpList ListOf(const CCommandCandidate& candidate, int32_t firstRow) const;
    const SCmdParameterRow* CurrentRow(const CCommandCandidate& candidate) const;

    // Scanner (QvScpiParserHpScan.cpp)
    int32_t ScanHp(uint32_t startState, uint32_t wait);
    SHpChar ReadHpChar(uint32_t wait);
    uint32_t ClassifyHpChar(int c) const;
    bool MapHpScanResult(int32_t token);
    void UnRead(uint64_t count);
    void UnReadCurrent();
    void UnReadToken();
    void MarkTokenStart();
    void TakeCurrent();
    // Actions of the scanner that need more than a line; each answers
    // whether the scan ends at once.
    bool HeaderCharacter(int32_t& token);
    bool HeaderEnd(int32_t& token, bool bAppend);
    bool ListCharacter(const SHpList& list, int32_t matchedToken, int32_t& token);
    bool ExponentBegins(int32_t& token);
    void ExponentEnds();

    // Settings, refreshed from the parser language at the start of each pass.
    bool m_bContinuationAllowed = false;
    std::string m_OwnTerminators;
    uint32_t m_uHeaderWait = 0;
    uint32_t m_uParameterWait = 100;

    // The matched header as received, and the entry of the longest match.
    std::string m_HeaderText;
    const SHpCmdTableEntry* m_pCurrentEntry = nullptr;
    // The key the scanner matches (header, unit or keyword) and the length
    // of its longest match.
    std::string m_Key;
    size_t m_uMatchLength = 0;
    // The value of the last number with an exponent.
    int32_t m_iExponent = 0;
    bool m_bNumberHasExponent = false;
    // Offset of the exponent digits in the number's token.
    uint64_t m_uExponentOffset = 0;

    // The list searched by keyword characters (empty: take them as they come)
    // and by unit characters, and the rows they matched (0: none).
    SHpList m_KeywordList;
    SHpList m_UnitList;
    int32_t m_iMatchedKeyword = 0;
    int32_t m_iMatchedUnit = 0;
    // The quote character of an open string, 0 when none.
    char m_cOpenQuote = 0;

    // The token being scanned: a pointer into the input and its length.
    const char* m_pTokenStart = nullptr;
    uint64_t m_uTokenLength = 0;
    // The character the scanner acts on, and the bytes read since the
    // current token began (what un-reading the token gives back).
    SHpChar m_Char;
    uint64_t m_uTokenRead = 0;

    // The last executed command, for continuation.
    const SHpCmdTableEntry* m_pSavedEntry = nullptr;
    std::string m_SavedHeader;
    std::array<uint32_t, kMaxLevels> m_aSavedSuffixes{};
};

}  // namespace QvOrvane
