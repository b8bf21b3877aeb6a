#include "QvScpiParserHp.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "QvNumericSuffixExpression.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kClassDigit = 1;
constexpr uint32_t kClassWhite = 8;
// Bytes that end a message when they are the last one of the block.
bool EndsMessageAlone(int c)
{
    return c == '\n' || c == ' ' || c == ',' || c == ';';
}

}  // namespace

CScpiParserHp::CScpiParserHp()
{
    m_aSavedSuffixes.fill(1);
}

CScpiParserHp::~CScpiParserHp()
{
    try {
        m_OwnTerminators.clear();
        m_pSavedEntry = nullptr;
        m_pCurrentEntry = nullptr;
    } catch (...) {
        QV_REPORT_ERROR("false", "QvOrvane::CScpiParserHp::~CScpiParserHp", nullptr,
                        "exception occured during destructor", 1);
    }
}

CScpiParserHp::String CScpiParserHp::GetCommandHeader()
{
    try {
        return String(m_HeaderText.c_str());
    } catch (...) {
        // A header of bytes that are no UTF-8 text.
        return String();
    }
}

void CScpiParserHp::AddCmdSet(const SCmdSet& set)
{
    ForgetSavedCommand();
    CScpiParser::AddCmdSet(set);
}

void CScpiParserHp::RemoveCmdSet(const char* pSetName)
{
    ForgetSavedCommand();
    CScpiParser::RemoveCmdSet(pSetName);
}

void CScpiParserHp::ForgetSavedCommand()
{
    m_pSavedEntry = nullptr;
    m_SavedHeader.clear();
}

void CScpiParserHp::ResetParser()
{
    CScpiParser::ResetParser();
    TakeHeaderPath();
    m_iExponent = 0;
}

int32_t CScpiParserHp::ExecuteCommand()
{
    if (m_bContinuationAllowed && m_pCurrentEntry != nullptr) {
        m_pSavedEntry = m_pCurrentEntry;
        m_SavedHeader = m_HeaderText;
        m_aSavedSuffixes = GetLevelSuffixBlock();
    }
    return CScpiParser::ExecuteCommand();
}

void CScpiParserHp::ParseTokens()
{
    SetStopFlag(false);
    m_pCurrentEntry = nullptr;
    m_HeaderText.clear();
    IQVScpiParserLanguage* pLanguage = GetParserLanguage();
    if (pLanguage != nullptr) {
        pLanguage->GetHpReadWaits(&m_uHeaderWait, &m_uParameterWait);
        m_bContinuationAllowed = pLanguage->GetHpCommandContinuation();
        m_OwnTerminators = pLanguage->GetHpTerminators();
    }
    if (!m_bContinuationAllowed) {
        ForgetSavedCommand();
    }
    ParseHpMessageUnit();
}

bool CScpiParserHp::ContinueSavedCommand()
{
    m_pCurrentEntry = m_pSavedEntry;
    CCommandCandidate& candidate = SetOnlyCandidate(m_pSavedEntry->command);
    m_HeaderText = m_SavedHeader.substr(0, kMaxUnmatched);
    GetLevelSuffixBlock() = m_aSavedSuffixes;
    SetQueryFlag(false);
    candidate.SetQuery(false);
    ParseHpParameters(true);
    if (GetInputState() < 0) {
        return false;
    }
    CCommandCandidate* pCandidate = GetFirstCandidate();
    if (pCandidate != nullptr && !pCandidate->GetParameters().empty()) {
        EndHpUnit();
        return false;
    }
    // Nothing for the saved command: it is forgotten.
    const bool ended = GetInputState() == kInputEnded;
    if (!ended) {
        UnRead(GetUngetCount());
    }
    ForgetSavedCommand();
    m_pCurrentEntry = nullptr;
    m_HeaderText.clear();
    ReleaseCandidateBlocks();
    ResetParser();
    return !ended;
}

void CScpiParserHp::ParseHpMessageUnit()
{
    if (m_pSavedEntry != nullptr && !ContinueSavedCommand()) {
        return;
    }
    const int32_t token = ScanHp(kStartHeader, m_uHeaderWait);
    if (token != kHeaderMatched || m_pCurrentEntry == nullptr) {
        MapHpScanResult(token);
        EndHpUnit();
        return;
    }
    const SHpCmdTableEntry& entry = *m_pCurrentEntry;
    CCommandCandidate& candidate = SetOnlyCandidate(entry.command);
    candidate.SetQuery(false);
    SetQueryFlag(false);
    ReadHeaderSuffix(entry);
    if (GetPendingError() == 0 || GetPendingError() == -114) {
        ReadQueryMark();
    }
    if (GetPendingError() == 0 && GetInputState() >= 0) {
        ParseHpParameters(false);
    }
    EndHpUnit();
}

void CScpiParserHp::ReadHeaderSuffix(const SHpCmdTableEntry& entry)
{
    const FlatTable::CCommand& command = *entry.command;
    const uint32_t follow = command.GetFollow();
    std::array<uint32_t, kMaxLevels>& suffixes = GetLevelSuffixBlock();
    if ((follow & (CmdTree::NSUFF | CmdTree::NSUFF_EXT)) == 0) {
        suffixes[0] = 1;
        return;
    }
    const bool extended = (follow & CmdTree::NSUFF_EXT) != 0 && command.GetSuffixRecord() > 0;
    const uint32_t digits = extended ? entry.suffixRow->Nse.DigitCount : 1;
    uint64_t value = 0;
    for (uint32_t i = 0; i < digits; ++i) {
        m_Char = ReadHpChar(m_uHeaderWait);
        if (m_Char.failed) {
            SetPendingError(-100);
            return;
        }
        if (m_Char.consumed && m_Char.cls == kClassDigit) {
            // Beyond 32 bits the value stays out of every range.
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(m_Char.c - '0'), UINT32_MAX + 1ULL);
            continue;
        }
        IQVScpiParserLanguage* pLanguage = GetParserLanguage();
        UnReadCurrent();
        if (pLanguage != nullptr && pLanguage->GetUseDefaultSuffix()) {
            // The digits read so far are dropped.
            suffixes[0] = pLanguage->GetDefaultSuffix();
            return;
        }
        SetPendingError(-113);
        SetStopFlag(true);
        return;
    }
    suffixes[0] = static_cast<uint32_t>(std::min<uint64_t>(value, UINT32_MAX));
    if (extended) {
        const char* text = entry.suffixRow->Nse.Expression;
        const std::string bounded(text, strnlen(text, CmdTree::kExpressionField));
        CNumericSuffixExpression expression;
        size_t offset = 0;
        std::string error;
        if (expression.Parse(bounded.c_str(), offset, error, 0, CNumericSuffixExpression::kNoMaximum) &&
            (value > UINT32_MAX || !expression.Contains(value))) {
            SetPendingError(-114);
        }
    }
}

void CScpiParserHp::ReadQueryMark()
{
    if ((m_pCurrentEntry->command->GetFollow() & CmdTree::QMARK) == 0) {
        return;
    }
    do {
        m_Char = ReadHpChar(m_uHeaderWait);
        if (m_Char.failed) {
            return;
        }
    } while (m_Char.consumed && m_Char.cls == kClassWhite);
    if (m_Char.consumed && m_Char.c == '?') {
        SetQueryFlag(true);
        if (CCommandCandidate* pCandidate = GetFirstCandidate()) {
            pCandidate->SetQuery(true);
        }
        return;
    }
    UnReadCurrent();
}

void CScpiParserHp::EndHpUnit()
{
    if (GetInputState() != 0) {
        return;
    }
    uint64_t left = GetChunkCount();
    IQVScpiInputBuffer* pInput = GetInputBuffer();
    if (left == 0 && pInput != nullptr && pInput->GetFillLevel() > GetInpBufOffs()) {
        // A block hand-over dropped the block: what follows it is still unread.
        left = pInput->GetFillLevel() - GetInpBufOffs();
    }
    if (left == 0) {
        SetInputState(kInputEnded);
        return;
    }
    if (left == 1) {
        m_Char = ReadHpChar(m_uParameterWait);
        if (m_Char.failed) {
            return;
        }
        if (m_Char.consumed && EndsMessageAlone(m_Char.c)) {
            SetInputState(kInputEnded);
            return;
        }
        UnReadCurrent();
    }
}

const SCmdParameterRow* CScpiParserHp::CurrentRow(const CCommandCandidate& candidate) const
{
    const FlatTable::CCommand* command = candidate.GetCommand();
    const uint32_t row = candidate.GetCurrentRow();
    if (command == nullptr || command->GetSet() == nullptr || row == 0) {
        return nullptr;
    }
    const FlatTable::SParserTree& tree = command->GetSet()->GetTree();
    if (row >= tree.size / CmdTree::kRecordSize) {
        return nullptr;
    }
    return &tree.records[row].Par;
}

CScpiParserHp::SHpList CScpiParserHp::ListOf(const CCommandCandidate& candidate, int32_t firstRow) const
{
    SHpList list;
    const FlatTable::CCommand* command = candidate.GetCommand();
    if (command == nullptr || command->GetSet() == nullptr || firstRow <= 0) {
        return list;
    }
    const FlatTable::SParserTree& tree = command->GetSet()->GetTree();
    const int64_t records = static_cast<int64_t>(tree.size / CmdTree::kRecordSize);
    if (firstRow >= records) {
        return list;
    }
    list.records = tree.records;
    list.first = firstRow;
    // A list never reaches beyond the tree.
    list.count =
        static_cast<int32_t>(std::clamp<int64_t>(tree.records[firstRow].List.TableLength, 0, records - firstRow));
    return list;
}

void CScpiParserHp::ParseHpParameters(bool bContinuing)
{
    CCommandCandidate* pCandidate = GetFirstCandidate();
    if (pCandidate == nullptr || pCandidate->GetQuery()) {
        return;
    }
    CCommandCandidate& candidate = *pCandidate;
    candidate.BeginParameters(false);
    if (candidate.GetError() != 0) {
        // A command without parameter rows takes none.
        candidate.ClearError();
        return;
    }
    uint32_t startState = bContinuing ? kStartContinued : kStartParameter;
    for (;;) {
        m_iMatchedKeyword = 0;
        m_iMatchedUnit = 0;
        m_KeywordList = SHpList();
        m_UnitList = SHpList();
        const bool bMore = ParseOneParameter(candidate, startState, bContinuing);
        if (GetStopFlag() || GetInputState() < 0 || (GetPendingError() != 0)) {
            return;
        }
        if (!bMore || GetInputState() == kInputEnded) {
            if (GetInputState() != kInputEnded || !WaitForMoreParameters()) {
                return;
            }
        }
        startState = kStartParameter;
    }
}

bool CScpiParserHp::ParseOneParameter(CCommandCandidate& candidate, uint32_t startState, bool bContinuing)
{
    const SCmdParameterRow* pRow = CurrentRow(candidate);
    if (pRow == nullptr) {
        return false;
    }
    const SCmdParameterRow& row = *pRow;
    m_pTokenStart = nullptr;
    m_uTokenLength = 0;
    if (!bContinuing && (row.Type & CmdTree::ARG_EXPR) != 0 && m_HeaderText != "KSe") {
        // The rest of the line is the expression.
        m_cOpenQuote = '\n';
        const int32_t token = ScanHp(kStartRawText, m_uParameterWait);
        m_cOpenQuote = 0;
        if (token != kString) {
            MapHpScanResult(token);
            return false;
        }
        if (m_uTokenLength == 0) {
            SetInputState(kInputEnded);
            return false;
        }
        GetStringBuffer().clear();
        candidate.SetPendingKind(CCommandCandidate::kPendingExpression);
        return HandOver(candidate);
    }
    const int32_t token = ScanHp(startState, m_uParameterWait);
    switch (token) {
    case kBlockData:
    case kBlockA:
    case kBlockI: return (row.Type & CmdTree::ARG_BLOCK) != 0 && ParseHpBlock(candidate, token);
    case kCharacterData: return ParseCharacterData(candidate, row, bContinuing);
    case kNumber: return (row.Type & CmdTree::ARG_SFLOAT) != 0 && ParseNumber(candidate, row);
    case kString: {
        if ((row.Type & CmdTree::ARG_STRG) == 0) {
            m_cOpenQuote = 0;
            return false;
        }
        const int32_t text = ScanHp(kStartValue, m_uParameterWait);
        m_cOpenQuote = 0;
        if (text != kString) {
            MapHpScanResult(text);
            return false;
        }
        GetStringBuffer().clear();
        candidate.SetPendingKind(CCommandCandidate::kPendingString);
        return HandOver(candidate);
    }
    default: MapHpScanResult(token); return false;
    }
}

bool CScpiParserHp::ParseNumber(CCommandCandidate& candidate, const SCmdParameterRow& row)
{
    m_bNumberHasExponent = false;
    const int32_t token = ScanHp(kStartValue, m_uParameterWait);
    if (token != kNumber) {
        MapHpScanResult(token);
        return false;
    }
    GetStringBuffer().assign(m_pTokenStart != nullptr ? m_pTokenStart : "", m_uTokenLength);
    const char* pNumber = m_pTokenStart;
    const uint64_t numberLength = m_uTokenLength;
    candidate.BeginNumericParameter();
    if (m_bNumberHasExponent) {
        candidate.SetExponent(m_iExponent);
    }
    if (row.SuffixList != 0) {
        m_UnitList = ListOf(candidate, row.SuffixList);
        const int32_t unit = ScanHp(kStartUnit, m_uParameterWait);
        if (unit == kUnitMatched) {
            candidate.SetUnit(static_cast<uint32_t>(m_iMatchedUnit), false);
        } else if (unit == kMessageEnd || unit == kUnitEnded) {
            if (unit == kMessageEnd) {
                SetInputState(kInputEnded);
            }
            candidate.SetUnit(static_cast<uint32_t>(row.SuffixList), true);
        } else if (MapHpScanResult(unit)) {
            return false;
        }
    }
    // The unit scan does not touch the number's token.
    m_pTokenStart = pNumber;
    m_uTokenLength = numberLength;
    return HandOver(candidate);
}

bool CScpiParserHp::ParseCharacterData(CCommandCandidate& candidate, const SCmdParameterRow& row, bool bContinuing)
{
    const bool userDefined = (row.Type & CmdTree::ARG_STRGUD) != 0;
    if (row.Keywords == 0 && !userDefined) {
        return false;
    }
    if (!(userDefined && !bContinuing)) {
        m_KeywordList = ListOf(candidate, row.Keywords);
    }
    int32_t token = ScanHp(kStartValue, m_uParameterWait);
    if (userDefined && !m_KeywordList.IsEmpty() && (token == kMessageEnd || token == kUnitEnded)) {
        m_KeywordList = SHpList();
        m_iMatchedKeyword = 0;
        token = ScanHp(kStartValue, m_uParameterWait);
    }
    if (token != kCharacterData) {
        MapHpScanResult(token);
        return false;
    }
    GetStringBuffer().clear();
    if (!m_KeywordList.IsEmpty() && m_iMatchedKeyword != 0) {
        // The candidate stores the keyword with its enum.
        const char* text = m_KeywordList.records[m_iMatchedKeyword].List.Text;
        candidate.ParseCharacterData(CCommandCandidate::kCharData, text, strnlen(text, CmdTree::kKeywordField), false);
    } else {
        candidate.SetPendingKind(CCommandCandidate::kPendingString);
    }
    return HandOver(candidate);
}

bool CScpiParserHp::ParseHpBlock(CCommandCandidate& candidate, int32_t token)
{
    IQVScpiParserLanguage* pLanguage = GetParserLanguage();
    if (token == kBlockI) {
        OnIndefiniteBlock(true);
    } else {
        uint64_t length = 0;
        if (token == kBlockData) {
            // The announcing byte is not part of the block.
            m_Char = ReadHpChar(m_uParameterWait);
            if (m_Char.failed) {
                return false;
            }
            length = pLanguage != nullptr ? pLanguage->GetHpBlockLength() : 0;
        } else {
            uint8_t bytes[2] = {};
            for (uint8_t& byte : bytes) {
                m_Char = ReadHpChar(m_uParameterWait);
                if (m_Char.failed) {
                    return false;
                }
                if (!m_Char.consumed) {
                    SetPendingError(-161);
                    return false;
                }
                byte = static_cast<uint8_t>(m_Char.c);
            }
            const bool highFirst = pLanguage != nullptr && pLanguage->GetBlockLengthHighFirst();
            length = highFirst ? (bytes[0] << 8) | bytes[1] : (bytes[1] << 8) | bytes[0];
        }
        SetBlockLength(length);
        OnDefiniteBlock();
    }
    if (GetStopFlag() || (GetPendingError() != 0)) {
        // Block continuation (9998) or a block that is cut short.
        return false;
    }
    return HandOver(candidate);
}

bool CScpiParserHp::HandOver(CCommandCandidate& candidate)
{
    SetToken(m_pTokenStart, m_uTokenLength);
    const CParameterText snapshot(GetTokenStart(), GetTokenLength(), GetStringBuffer(), false);
    candidate.NextParameter(snapshot);
    if (candidate.GetError() != 0) {
        // The last row is done (or the record could not be kept): the
        // command takes what it has.
        candidate.ClearError();
        return false;
    }
    return true;
}

bool CScpiParserHp::WaitForMoreParameters()
{
    IQVScpiParserLanguage* pLanguage = GetParserLanguage();
    IQVScpiInputBuffer* pInput = GetInputBuffer();
    if (pLanguage == nullptr || pInput == nullptr || !pLanguage->GetParameterContinuation()) {
        return false;
    }
    pInput->ClearEnd();
    m_Char = ReadHpChar(pLanguage->GetParameterContinuationWait());
    if (m_Char.failed) {
        SetPendingError(-100);
        return false;
    }
    if (!m_Char.consumed) {
        return false;
    }
    UnReadCurrent();
    SetInputState(0);
    return true;
}

}  // namespace QvOrvane
