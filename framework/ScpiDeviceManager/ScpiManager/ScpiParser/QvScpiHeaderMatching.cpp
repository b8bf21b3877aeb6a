// Header matching of the SCPI parser: header levels with their numeric
// suffixes, the look-up of the candidates in the flat command table, the
// compound-header path from one program message unit to the next, and the
// relaxed syntax in which digits glued to the last mnemonic are a parameter.

#include <algorithm>
#include <cctype>
#include <string>
#include <strings.h>

#include "QvMnemonicForms.h"
#include "QvNumericSuffixExpression.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParser.h"
#include "QvSystemError.h"

namespace QvOrvane {

using namespace ScpiToken;

namespace {

constexpr uint64_t kMaxSuffixDigits = 5;
constexpr uint32_t kMaxSuffixValue = 32767;
constexpr uint32_t kNsuff = 0x8;
constexpr uint32_t kNsuffExt = 0x8000000;
constexpr uint32_t kMaskEndOnly = 192;

// The abbreviation rule for one typed piece against one node: at least the
// node's capitals, and the first min(length, 15) characters equal the
// mnemonic's, ignoring ASCII case.
bool AbbreviationMatches(const CMnemonicForms& m, const char* piece, size_t length)
{
    const size_t n = std::min<size_t>(length, 15);
    return length >= m.GetCapitals().ByteLength() && n <= m.GetName().ByteLength() &&
           strncasecmp(piece, m.GetName().c_str(), n) == 0;
}

bool HasDigit(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint32_t DigitsValue(const char* p, uint64_t n)
{
    uint32_t v = 0;
    for (uint64_t i = 0; i < n; ++i) {
        v = v * 10 + static_cast<uint32_t>(p[i] - '0');
    }
    return v;
}

}  // namespace

bool CScpiParser::CheckMnemonicLength()
{
    const uint64_t limit = m_bAbbreviation ? 1024 : (m_bAgilent ? 24 : 12);
    if (GetTokenLength() - std::min(GetTokenLength(), GetSuffixLength()) > limit) {
        SetErrorIfNone(-112);
        // The rest of the unit is skipped: a following ':' must not open a
        // new header and clear the error.
        m_bNewHeader = false;
        SetExpectedTokens(kMaskEndOnly);
        return false;
    }
    return true;
}

void CScpiParser::StoreLevel()
{
    if (m_uLevelIndex == 0 || m_uLevelIndex > kMaxLevels || m_uLevelCount >= kMaxLevels) {
        // No command has that many levels: the header is undefined here.
        if (GetPendingError() == 0 || GetPendingError() == -114) {
            SetPendingError(-113);
        }
        m_bStop = true;
        return;
    }
    const uint64_t suffixLength = GetSuffixStart() != nullptr ? GetSuffixLength() : 0;
    if (suffixLength > kMaxSuffixDigits) {
        SetErrorIfNone(-114);
    } else if (suffixLength != 0) {
        m_aLevelSuffixes[m_uLevelIndex - 1] = DigitsValue(GetSuffixStart(), suffixLength);
    }
    if (GetPendingError() != 0 && GetPendingError() != -114) {
        return;
    }
    const std::string text = GetTokenText();
    SLevel& level = m_aLevels[m_uLevelCount];
    level.typed = ":" + text;
    level.mnemonic = text.substr(0, text.size() - std::min<size_t>(text.size(), suffixLength));
    ++m_uLevelCount;
}

CScpiParser::String CScpiParser::TypedHeader() const
{
    String header;
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        if (i != 0) {
            header.Append(':');
        }
        header.Append(m_aLevels[i].mnemonic);
    }
    header.MakeUpper();
    return header;
}

CScpiParser::String CScpiParser::ShortHeader() const
{
    String header;
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        if (i != 0) {
            header.Append(':');
        }
        header.Append(MakeShortForm(String(m_aLevels[i].mnemonic)).c_str());
    }
    header.MakeUpper();
    return header;
}

CScpiParser::String CScpiParser::PathPrefixed(const String& header) const
{
    if (m_bCommonTree || m_FlatTable.GetHeaderPath().IsEmpty()) {
        return header;
    }
    String full(m_FlatTable.GetHeaderPath());
    full.MakeUpper();
    full.Append(':');
    full.Append(header.c_str());
    return full;
}

void CScpiParser::LookUpHeader(uint32_t endingToken)
{
    if (m_bHeaderLookedUp) {
        return;
    }
    if (GetPendingError() != 0 && GetPendingError() != -114) {
        m_bHeaderLookedUp = true;
        return;
    }
    const String shortHeader = ShortHeader();
    if (shortHeader.IsEmpty()) {
        m_bHeaderLookedUp = true;
        return;
    }
    const bool mode2 = ModeBit2();
    if (mode2) {
        m_bCandidateKept = true;
    }
    m_bHeaderLookedUp = true;
    std::vector<FlatTable::SCandidate> found;
    // Collecting also finds the spellings of keywords whose own short form
    // differs from the SCPI rule's (their alternative map).
    m_FlatTable.FindCandidates(m_bCommonTree ? m_FlatTable.GetCommonMaps() : m_FlatTable.GetRootMaps(),
                               shortHeader, found, true, !m_bCommonTree);
    m_Candidates.clear();
    for (const FlatTable::SCandidate& c : found) {
        m_Candidates.emplace_back(c.command, 1, m_pScpiParserLanguage, c.spellingValue);
        m_Candidates.back().SetQuery(m_bQuery);
    }
    if (m_Candidates.empty()) {
        SetPendingError(-113);
        m_bStop = true;
        return;
    }
    if (m_bAgilent) {
        ApplyAgilentSyntax();
        if (GetTokenClass() == HDR) {
            // The header now ends at the glued digits, which follow as data.
            endingToken = HDR;
        }
    }
    m_Candidates.remove_if([this](const CCommandCandidate& c) { return !CheckSuffixes(c); });
    if (m_Candidates.empty()) {
        SetErrorIfNone(-114);
        SetExpectedTokens(kMaskEndOnly);
        return;
    }
    if (GetPendingError() == 0) {
        uint32_t lastRemovedFollow = 0;
        uint32_t mask = 0;
        for (auto it = m_Candidates.begin(); it != m_Candidates.end();) {
            const uint32_t follow = it->GetCommand()->GetFollow();
            if ((follow & endingToken) == 0) {
                lastRemovedFollow = follow;
                if (mode2) {
                    m_bCandidateKept = false;
                }
                it = m_Candidates.erase(it);
            } else {
                mask |= follow;
                ++it;
            }
        }
        if (!m_Candidates.empty()) {
            SetExpectedTokens(mask);
        } else {
            const int16_t error = ChooseUnexpectedError(endingToken, lastRemovedFollow);
            SetErrorIfNone(error);
            if (error == -113) {
                m_bStop = true;
            }
            SetExpectedTokens(kMaskEndOnly);
        }
    }
    for (CCommandCandidate& c : m_Candidates) {
        c.SetPendingKind(0);
    }
    if (GetPendingError() != 0 || m_Candidates.empty()) {
        return;
    }
    const String typed = TypedHeader();
    if (!m_bAbbreviation && typed == shortHeader) {
        return;
    }
    const String full = PathPrefixed(typed);
    m_Candidates.remove_if([&](const CCommandCandidate& c) {
        if (m_bAbbreviation) {
            return !MatchesAbbreviated(*c.GetCommand(), full);
        }
        return c.GetCommand()->GetSpellingMap().Lookup(full) == nullptr;
    });
    if (m_Candidates.empty()) {
        SetPendingError(-113);
        m_bStop = true;
    }
}

bool CScpiParser::CheckSuffixes(const CCommandCandidate& candidate) const
{
    const FlatTable::CCommand& command = *candidate.GetCommand();
    const std::vector<const FlatTable::CCommand*>& path = command.GetPath();  // command first
    const uint64_t skip = m_uRestoredLevelCount - 1;
    uint32_t level = 0;
    for (uint64_t k = skip; k < path.size() && level < m_uLevelCount; ++k) {
        const FlatTable::CCommand& node = *path[path.size() - 1 - k];
        const bool last = k + 1 == path.size();
        const std::string& typed = m_aLevels[level].mnemonic;
        // With abbreviation a typed level names its node by the abbreviation
        // rule; taking it for an omitted node would leave its suffix unchecked.
        const bool matches = m_bAbbreviation ? AbbreviationMatches(node.GetMnemonic(), typed.c_str(), typed.size())
                                             : node.GetMnemonic().Matches(String(typed));
        if (!last && !matches) {
            continue;  // an optional node left out of the typed header
        }
        const uint64_t index = skip + level;
        const uint32_t value = index < kMaxLevels ? m_aLevelSuffixes[index] : 1;
        const uint32_t follow = node.GetFollow();
        if ((follow & kNsuffExt) != 0) {
            const FlatTable::SParserTree& tree = node.GetSet()->GetTree();
            const int32_t record = node.GetSuffixRecord();
            if (record >= 0 && static_cast<uint64_t>(record) < tree.size / CmdTree::kRecordSize) {
                const char* text = tree.records[record].Nse.Expression;
                CNumericSuffixExpression expression;
                size_t offset = 0;
                std::string error;
                const std::string bounded(text, strnlen(text, CmdTree::kExpressionField));
                if (expression.Parse(bounded.c_str(), offset, error, 0, kMaxSuffixValue) &&
                    !expression.Contains(value)) {
                    return false;
                }
            }
        } else if ((follow & kNsuff) != 0) {
            if (value < 1 || value > kMaxSuffixValue) {
                return false;
            }
        } else if (value != 1) {
            return false;
        }
        ++level;
    }
    return true;
}

bool CScpiParser::MatchesAbbreviated(const FlatTable::CCommand& command, const String& typed) const
{
    std::vector<String> pieces;
    typed.Split(pieces, ':', false);
    const std::vector<const FlatTable::CCommand*>& path = command.GetPath();
    size_t node = path.size();  // walks from the root end
    for (const String& piece : pieces) {
        bool matched = false;
        while (node > 0) {
            const CMnemonicForms& m = path[--node]->GetMnemonic();
            if (AbbreviationMatches(m, piece.c_str(), piece.ByteLength())) {
                matched = true;
                break;
            }
            if (!m.IsOptional()) {
                return false;
            }
        }
        if (!matched) {
            return false;
        }
    }
    while (node > 0) {
        if (!path[--node]->GetMnemonic().IsOptional()) {
            return false;
        }
    }
    return true;
}

void CScpiParser::ApplyAgilentSyntax()
{
    if (m_uLevelCount == 0) {
        return;
    }
    SLevel& last = m_aLevels[m_uLevelCount - 1];
    const std::string typed = last.typed.substr(1);
    if (!HasDigit(typed)) {
        return;
    }
    std::string upper = typed;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const uint32_t relevant = kNsuffExt | kNsuff | HDR;
    size_t allowing = 0;
    unsigned prefix = 0;
    auto allows = [&](const CCommandCandidate& c, unsigned& length) {
        const FlatTable::CCommand& command = *c.GetCommand();
        if ((command.GetFollow() & relevant) != HDR) {
            return false;
        }
        length = command.GetMnemonic().PrefixMatchLength(String(upper));
        return length != 0 && length < upper.size() && upper[length] >= '0' && upper[length] <= '9';
    };
    for (const CCommandCandidate& c : m_Candidates) {
        unsigned length = 0;
        if (allows(c, length)) {
            ++allowing;
            prefix = std::max(prefix, length);
        }
    }
    if (allowing == 0) {
        return;
    }
    if (allowing != m_Candidates.size()) {
        QV_REPORT_ERROR("!bAmbiguous", "QvOrvane::CScpiParser::applyAgilentSyntaxToCandidateList", this,
                        "Both, candidates allowing and candidates not allowing Agilent Syntax detected.", 1);
        m_Candidates.erase(std::next(m_Candidates.begin()), m_Candidates.end());
        unsigned length = 0;
        if (!allows(m_Candidates.front(), length)) {
            return;
        }
        prefix = length;
    }
    const uint64_t digits = typed.size() - prefix;
    const uint64_t sinceMark = GetUngetCount() - std::min(GetUngetCount(), m_uHeaderStartMark);
    StepBack(std::min(GetUngetCount(), sinceMark + digits));
    m_uHeaderStartMark -= std::min(m_uHeaderStartMark, digits);
    if (m_uLevelIndex >= 1 && m_uLevelIndex <= kMaxLevels) {
        m_aLevelSuffixes[m_uLevelIndex - 1] = 1;
    }
    last.typed = ":" + typed.substr(0, prefix);
    last.mnemonic = typed.substr(0, prefix);
    m_bStop = false;
    SetTokenClass(HDR);
}

void CScpiParser::SaveHeaderPath()
{
    if (GetInputState() == kInputEnded || GetInputState() == QvScpiParser_NotTaken || m_uLevelCount == 0 ||
        GetInputBuffer() == nullptr) {
        return;
    }
    std::string path(m_RestoredPath.c_str(), m_RestoredPath.ByteLength());
    for (uint32_t i = 0; i + 1 < m_uLevelCount; ++i) {
        path += m_aLevels[i].typed;
    }
    GetInputBuffer()->StoreHeaderPath(path.size() + 1, path.c_str());
}

void CScpiParser::RestoreHeaderPath()
{
    m_uLevelCount = 0;
    m_RestoredPath.Clear();
    m_FlatTable.ClearHeaderPath();
    if (GetInputBuffer() == nullptr) {
        return;
    }
    uint64_t lengthPlusOne = 0;
    const char* text = nullptr;
    GetInputBuffer()->GetHeaderPath(&lengthPlusOne, &text);
    if (text == nullptr || lengthPlusOne <= 1) {
        m_uRestoredLevelCount = m_uLevelIndex;
        return;
    }
    m_RestoredPath = String(std::string(text, lengthPlusOne - 1));
    const bool keepAsIs = m_pScpiParserLanguage != nullptr && m_pScpiParserLanguage->GetAbbreviation();
    std::vector<String> pieces;
    m_RestoredPath.Split(pieces, ':', false);
    for (const String& piece : pieces) {
        if (GetPendingError() != 0 && GetPendingError() != -114) {
            break;
        }
        if (m_uLevelIndex > kMaxLevels - 1) {
            // A path that leaves no room for a further level names no command.
            SetPendingError(-113);
            break;
        }
        size_t digitsStart = piece.ByteLength();
        while (digitsStart > 0 && piece.c_str()[digitsStart - 1] >= '0' && piece.c_str()[digitsStart - 1] <= '9') {
            --digitsStart;
        }
        const uint64_t digits = piece.ByteLength() - digitsStart;
        m_FlatTable.AppendHeaderPath(piece.Mid(0, digitsStart), keepAsIs);
        if (digits > kMaxSuffixDigits) {
            SetErrorIfNone(-114);
        } else if (digits != 0) {
            m_aLevelSuffixes[m_uLevelIndex - 1] = DigitsValue(piece.c_str() + digitsStart, digits);
        }
        ++m_uLevelIndex;
    }
    m_uRestoredLevelCount = m_uLevelIndex;
}

}  // namespace QvOrvane
