// Header matching of the SCPI parser: header levels with their numeric
// suffixes, the look-up of the candidates in the flat command table, the
// compound-header path from one program message unit to the next, and the
// relaxed syntax in which digits glued to the last mnemonic are a parameter.

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "QvMnemonicForms.h"
#include "QvNumericSuffixExpression.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParser.h"
#include "QvShortBytes.h"
#include "QvSystemError.h"

namespace QvOrvane {

using namespace ScpiToken;

namespace {

constexpr uint64_t kMaxSuffixDigits = 5;
constexpr uint32_t kMaxSuffixValue = 32767;
constexpr uint32_t kNsuff = CmdTree::NSUFF;
constexpr uint32_t kNsuffExt = CmdTree::NSUFF_EXT;
constexpr uint32_t kMaskEndOnly = UNIT | MESS;

// The abbreviation rule for one typed piece against one node: at least the
// node's capitals, and the first min(length, 15) characters equal the
// mnemonic's, ignoring ASCII case.
bool AbbreviationMatches(const CMnemonicForms& m, const char* piece, size_t length)
{
    const size_t n = std::min<size_t>(length, 15);
    return length >= m.GetCapitals().ByteLength() && n <= m.GetName().ByteLength() &&
           strncasecmp(piece, m.GetName().c_str(), n) == 0;
}

bool IsAsciiText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// CMnemonicForms::Matches for a typed level, without building strings when
// the level is ASCII (mnemonic tokens always are).
bool LevelMatches(const CMnemonicForms& forms, std::string_view typed)
{
    if (!IsAsciiText(typed)) {
        return forms.Matches(CScpiParser::String(std::string(typed)));
    }
    const CScpiParser::String& form = typed.size() < 5 ? forms.GetShortForm() : forms.GetLongForm();
    if (form.ByteLength() != typed.size()) {
        return false;
    }
    const char* f = form.c_str();
    for (size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i] >= 'a' && typed[i] <= 'z' ? static_cast<char>(typed[i] - ('a' - 'A')) : typed[i];
        if (c != f[i]) {
            return false;
        }
    }
    return true;
}

bool HasDigit(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SameBytes(const CScpiParser::String& text, const char* bytes, size_t length)
{
    return text.ByteLength() == length && ShortBytes::Same(text.c_str(), bytes, length);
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

// The spare candidates serve every unit once the list has grown.
inline CCommandCandidate& CScpiParser::AddCandidate(FlatTable::CCommand* command, uint8_t spellingValue,
                                                    const CCommandCandidate::SBinding& binding)
{
    if (!m_Candidates.HasSpare()) {
        return AddNewCandidate(command, spellingValue);
    }
    CCommandCandidate& reused = m_Candidates.AppendSpare();
    reused.Reuse(command, 1, m_pScpiParserLanguage, spellingValue, binding, m_Flags.modeBits, false);
    return reused;
}

CCommandCandidate& CScpiParser::AddCandidate(FlatTable::CCommand* command, uint8_t spellingValue)
{
    return AddCandidate(command, spellingValue, CCommandCandidate::Bind(command));
}

CCommandCandidate& CScpiParser::AddNewCandidate(FlatTable::CCommand* command, uint8_t spellingValue)
{
    CCommandCandidate& added = m_Candidates.emplace_back(command, 1, m_pScpiParserLanguage, spellingValue);
    added.SetModeBits(m_Flags.modeBits);
    return added;
}

CCommandCandidate& CScpiParser::SetOnlyCandidate(FlatTable::CCommand* command)
{
    m_pReusedEntry = nullptr;
    m_bParametersBegun = false;
    ForgetKnownStates();
    ReleaseCandidateBlocks();
    ClearCandidates();
    return AddCandidate(command, 0);
}

bool CScpiParser::RefuseLongMnemonic()
{
    SetErrorIfNone(-112);
    // The rest of the unit is skipped: a following ':' must not open a new
    // header and clear the error.
    m_bNewHeader = false;
    SetExpectedTokens(kMaskEndOnly);
    return false;
}

// No command has that many levels: the header is undefined here.
[[gnu::noinline]] void CScpiParser::RefuseLevel()
{
    if (GetPendingError() == 0 || GetPendingError() == -114) {
        SetPendingError(-113);
    }
    m_bStop = true;
}

// The buffer keeps its storage from unit to unit: no reallocation once it
// has grown to the longest header seen.
[[gnu::noinline]] void CScpiParser::GrowTypedLevels(size_t size)
{
    m_TypedLevels.resize(std::max<size_t>(2 * size, 64));
}

void CScpiParser::StoreLevel()
{
    // m_uLevelIndex 0 wraps round to a count no command reaches.
    if (m_uLevelIndex - 1 >= kMaxLevels || m_uLevelCount >= kMaxLevels) {
        RefuseLevel();
        return;
    }
    const char* const suffix = GetSuffixStart();
    const uint64_t suffixLength = suffix != nullptr ? GetSuffixLength() : 0;
    if (suffixLength > kMaxSuffixDigits) {
        SetErrorIfNone(-114);
    } else if (suffixLength != 0) {
        m_aLevelSuffixes[m_uLevelIndex - 1] = DigitsValue(suffix, suffixLength);
    }
    const int16_t error = GetPendingError();
    if (error != 0 && error != -114) {
        return;
    }
    const char* const text = GetTokenStart();
    const size_t length = text != nullptr ? GetTokenLength() : 0;
    const size_t start = TypedSize();
    if (m_TypedLevels.size() < start + length + 1) {
        GrowTypedLevels(start + length + 1);
    }
    char* const out = m_TypedLevels.data() + start;
    out[0] = ':';
    ShortBytes::Copy(out + 1, text, length);
    SLevel& level = m_aLevels[m_uLevelCount];
    level.start = start;
    level.length = length + 1;
    level.mnemonicLength = length - std::min<size_t>(length, suffixLength);
    ++m_uLevelCount;
    m_bShortHeaderValid = false;
}

bool CScpiParser::LevelsAreShortForms() const
{
    // A mnemonic of at most 4 bytes is its own short form.
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        if (m_aLevels[i].mnemonicLength > 4 || !IsAsciiText(Mnemonic(i))) {
            return false;
        }
    }
    return true;
}

CScpiParser::String CScpiParser::TypedHeader() const
{
    String header;
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        if (i != 0) {
            header.Append(':');
        }
        const std::string_view mnemonic = Mnemonic(i);
        header.Append(mnemonic.data(), mnemonic.size(), 0, SIZE_MAX);
    }
    header.MakeUpper();
    return header;
}

const CScpiParser::String& CScpiParser::ShortHeader() const
{
    if (m_bShortHeaderValid) {
        return m_ShortHeader;
    }
    String& header = m_ShortHeader;
    header.Clear();
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        if (i != 0) {
            header.Append(':');
        }
        const std::string_view mnemonic = Mnemonic(i);
        if (IsAsciiText(mnemonic)) {
            header.Append(mnemonic.data(), ShortFormLength(mnemonic.data(), mnemonic.size()), 0, SIZE_MAX);
        } else {
            header.Append(MakeShortForm(String(std::string(mnemonic))).c_str());
        }
    }
    header.MakeUpper();
    m_bShortHeaderValid = true;
    return header;
}

CScpiParser::String CScpiParser::PathPrefixed(const String& header) const
{
    String full;
    AppendPathPrefixed(full, header);
    return full;
}

// out holds nothing that upper-casing changes (empty, or ":").
void CScpiParser::AppendPathPrefixed(String& out, const String& header) const
{
    const String& path = HeaderPath();
    if (!m_bCommonTree && !path.IsEmpty()) {
        out.Append(path.c_str(), path.ByteLength(), 0, SIZE_MAX);
        out.MakeUpper();
        out.Append(':');
    }
    out.Append(header.c_str(), header.ByteLength(), 0, SIZE_MAX);
}

uint64_t CScpiParser::LookUpKeyHash(uint32_t endingToken, bool mode2) const
{
    // From the fields and a few bytes of each text: entries are compared in
    // full on a match.
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t value) {
        hash = (hash ^ value) * 1099511628211ull;
        hash ^= hash >> 29;
    };
    auto textWord = [](const char* p, size_t n) -> uint64_t {
        if (n == 0) {
            return 0;
        }
        return n | static_cast<uint64_t>(static_cast<uint8_t>(p[0])) << 32 |
               static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 40 |
               static_cast<uint64_t>(static_cast<uint8_t>(p[n - 1])) << 48;
    };
    const String& path = LookUpKeyPath();
    mix(endingToken | static_cast<uint64_t>(m_uLevelCount) << 32);
    mix(m_uRestoredLevelCount | static_cast<uint64_t>(LookUpFlags(mode2)) << 32);
    mix(textWord(path.c_str(), path.ByteLength()));
    for (uint32_t i = 0; i < m_uLevelCount; ++i) {
        const std::string_view typed = Typed(i);
        mix(textWord(typed.data(), typed.size()));
    }
    return hash;
}

// The key: the fields, then the path and the typed levels one after the
// other. Each typed level begins with its ':', which no token holds, and
// their count is a field: equal keys mean equal levels. The suffix digits
// as typed stand for their values, which they fix.
void CScpiParser::WriteLookUpKey(SLookUpCacheEntry& entry, uint32_t endingToken, bool mode2) const
{
    const String& path = LookUpKeyPath();
    entry.endingToken = endingToken;
    entry.levelCount = m_uLevelCount;
    entry.restoredLevelCount = m_uRestoredLevelCount;
    entry.flags = LookUpFlags(mode2);
    entry.pathLength = path.ByteLength();
    entry.bytes.assign(path.c_str(), path.ByteLength());
    entry.bytes.append(m_TypedLevels.data(), TypedSize());
}

inline bool CScpiParser::MatchesLookUpKey(const SLookUpCacheEntry& entry, uint32_t endingToken, bool mode2) const
{
    const String& path = LookUpKeyPath();
    const size_t pathLength = path.ByteLength();
    const size_t typedSize = TypedSize();
    return entry.endingToken == endingToken && entry.levelCount == m_uLevelCount &&
           entry.restoredLevelCount == m_uRestoredLevelCount && entry.flags == LookUpFlags(mode2) &&
           entry.pathLength == pathLength && entry.bytes.size() == pathLength + typedSize &&
           ShortBytes::Same(entry.bytes.data(), path.c_str(), pathLength) &&
           ShortBytes::Same(entry.bytes.data() + pathLength, m_TypedLevels.data(), typedSize);
}

inline bool CScpiParser::SetTypesHold(const SLookUpCacheEntry& entry)
{
    // A delegate look-up may since have changed a set type, and with it the
    // order of the candidates.
    for (const SLookUpCacheEntry::SCandidate& c : entry.candidates) {
        if (c.command->GetSetType() != c.setType) {
            return false;
        }
    }
    return true;
}

// Apart from ReuseLookUp, which mostly finds the entry it tries first.
[[gnu::noinline]] bool CScpiParser::FindLookUp(size_t predicted, uint32_t endingToken, bool mode2, uint64_t& hash,
                                               size_t& slot) const
{
    const uint64_t generation = m_FlatTable.GetGeneration();
    hash = LookUpKeyHash(endingToken, mode2);
    for (size_t probe = 1; probe < kLookUpCacheSize; ++probe) {
        slot = (predicted + probe) % kLookUpCacheSize;
        const SLookUpCacheEntry& entry = m_LookUpCache[slot];
        if (m_LookUpHashes[slot] == hash && entry.generation == generation &&
            MatchesLookUpKey(entry, endingToken, mode2) && SetTypesHold(entry)) {
            return true;
        }
    }
    return false;
}

// Inlined into LookUpHeader, its only caller.
[[gnu::always_inline]] inline bool CScpiParser::ReuseLookUp(uint32_t endingToken, bool mode2, uint64_t& hash)
{
    // The units of a message look up their headers in the same order again
    // and again: the entry that followed the last one taken is compared
    // first, in full; the others are found by the hash.
    // The first unit of a message is predicted to look up what the first
    // unit of the message before looked up.
    const size_t predicted = m_bMessageStart ? m_uLookUpCacheMessageStart : m_aLookUpFollowers[m_uLookUpCacheLastHit];
    size_t slot = predicted;
    const SLookUpCacheEntry& tried = m_LookUpCache[slot];
    if (!(tried.generation == m_FlatTable.GetGeneration() && MatchesLookUpKey(tried, endingToken, mode2) &&
          SetTypesHold(tried)) &&
        !FindLookUp(predicted, endingToken, mode2, hash, slot)) {
        return false;
    }
    SLookUpCacheEntry& entry = m_LookUpCache[slot];
    if (m_bMessageStart) {
        m_uLookUpCacheMessageStart = slot;
    } else {
        m_aLookUpFollowers[m_uLookUpCacheLastHit] = static_cast<uint8_t>(slot);
    }
    m_uLookUpCacheLastHit = slot;
    m_bHeaderLookedUp = true;
    if (mode2) {
        m_bCandidateKept = entry.candidateKept;
    }
    ClearCandidates();
    const bool query = m_bQuery;
    m_pReusedEntry = &entry;
    // A header that ends at the separator takes its candidates with their
    // parameters begun, as the separator would begin them.
    m_bParametersBegun = entry.begun && endingToken == HDR && entry.begunQuery == query &&
                         entry.begunModeBits == m_Flags.modeBits && m_Candidates.HasSpares(entry.candidates.size());
    if (m_bParametersBegun) {
        const CCommandCandidate::SState* state = entry.begunStates.data();
        for (const SLookUpCacheEntry::SCandidate& c : entry.candidates) {
            m_Candidates.AppendSpare().Reuse(c.command, m_pScpiParserLanguage, c.binding, *state++);
        }
    } else {
        for (const SLookUpCacheEntry::SCandidate& c : entry.candidates) {
            AddCandidate(c.command, c.spellingValue, c.binding).SetQuery(query);
        }
    }
    SetExpectedTokens(entry.expectedTokens);
    return true;
}

void CScpiParser::KeepBegunState(SLookUpCacheEntry& entry)
{
    KeepCandidateStates(entry.begunStates);
    entry.begun = true;
    entry.numberBegun = false;
    entry.word.valid = false;
    entry.unitWord.valid = false;
    entry.begunQuery = m_bQuery;
    entry.begunModeBits = m_Flags.modeBits;
    entry.begunMask = GetExpectedTokens();
}

void CScpiParser::KeepLookUp(uint32_t endingToken, bool mode2, uint64_t hash)
{
    SLookUpCacheEntry& entry = m_LookUpCache[m_uLookUpCacheNext];
    m_LookUpHashes[m_uLookUpCacheNext] = hash;
    if (m_bMessageStart) {
        m_uLookUpCacheMessageStart = m_uLookUpCacheNext;
    } else {
        m_aLookUpFollowers[m_uLookUpCacheLastHit] = static_cast<uint8_t>(m_uLookUpCacheNext);
    }
    m_aLookUpFollowers[m_uLookUpCacheNext] = static_cast<uint8_t>((m_uLookUpCacheNext + 1) % kLookUpCacheSize);
    m_uLookUpCacheLastHit = m_uLookUpCacheNext;
    m_uLookUpCacheNext = (m_uLookUpCacheNext + 1) % kLookUpCacheSize;
    entry.generation = m_FlatTable.GetGeneration();
    WriteLookUpKey(entry, endingToken, mode2);
    entry.candidateKept = m_bCandidateKept;
    entry.candidates.clear();
    for (const CCommandCandidate& c : m_Candidates) {
        entry.candidates.push_back({c.GetCommand(), c.GetSpellingValue(), c.GetCommand()->GetSetType(),
                                    CCommandCandidate::Bind(c.GetCommand())});
    }
    entry.expectedTokens = GetExpectedTokens();
    entry.begun = false;
    entry.begunStates.clear();
    entry.numberBegun = false;
    entry.word.valid = false;
    entry.unitWord.valid = false;
}

void CScpiParser::LookUpHeader(uint32_t endingToken)
{
    if (m_bHeaderLookedUp) {
        return;
    }
    m_pReusedEntry = nullptr;
    m_bParametersBegun = false;
    ForgetKnownStates();
    // Only a look-up that starts without an error and cannot change the
    // token being read is kept.
    const bool keepable = !m_bRelaxed && GetPendingError() == 0 && m_uLevelCount != 0;
    if (!keepable) {
        bool reusable = false;
        MatchHeader(endingToken, reusable);
        return;
    }
    const bool mode2 = ModeBit2();
    uint64_t hash = 0;
    if (!ReuseLookUp(endingToken, mode2, hash)) {
        bool reusable = false;
        MatchHeader(endingToken, reusable);
        if (reusable && GetPendingError() == 0 && !m_Candidates.empty()) {
            KeepLookUp(endingToken, mode2, hash);
        }
    }
    m_bMessageStart = false;
}

void CScpiParser::MatchHeader(uint32_t endingToken, bool& reusable)
{
    if (m_bHeaderLookedUp) {
        return;
    }
    if (GetPendingError() != 0 && GetPendingError() != -114) {
        m_bHeaderLookedUp = true;
        return;
    }
    const String& shortHeader = ShortHeader();
    if (shortHeader.IsEmpty()) {
        m_bHeaderLookedUp = true;
        return;
    }
    const bool mode2 = ModeBit2();
    if (mode2) {
        m_bCandidateKept = true;
    }
    m_bHeaderLookedUp = true;
    std::vector<FlatTable::SCandidate>& found = m_FoundCandidates;
    // The table reads the path itself.
    ApplyDeferredPath();
    // Collecting also finds the spellings of keywords whose own short form
    // differs from the SCPI rule's (their alternative map).
    reusable = m_FlatTable.FindCandidates(m_bCommonTree ? m_FlatTable.GetCommonMaps() : m_FlatTable.GetRootMaps(),
                                          shortHeader, found, true, !m_bCommonTree);
    ClearCandidates();
    for (const FlatTable::SCandidate& c : found) {
        AddCandidate(c.command, c.spellingValue).SetQuery(m_bQuery);
    }
    if (m_Candidates.empty()) {
        SetPendingError(-113);
        m_bStop = true;
        return;
    }
    if (m_bRelaxed) {
        ApplyRelaxedSyntax();
        if (GetTokenClass() == HDR) {
            // The header now ends at the glued digits, which follow as data.
            endingToken = HDR;
        }
    }
    RemoveCandidatesIf([this](const CCommandCandidate& c) { return !CheckSuffixes(c); });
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
                it = EraseCandidate(it);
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
    if (!m_bAbbreviation && LevelsAreShortForms()) {
        return;  // the typed header equals the short header
    }
    const String typed = TypedHeader();
    if (!m_bAbbreviation && typed == shortHeader) {
        return;
    }
    const String full = PathPrefixed(typed);
    RemoveCandidatesIf([&](const CCommandCandidate& c) {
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
        const std::string_view typed = Mnemonic(level);
        // With abbreviation a typed level names its node by the abbreviation
        // rule; taking it for an omitted node would leave its suffix unchecked.
        const bool matches = m_bAbbreviation ? AbbreviationMatches(node.GetMnemonic(), typed.data(), typed.size())
                                             : LevelMatches(node.GetMnemonic(), typed);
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

void CScpiParser::ApplyRelaxedSyntax()
{
    if (m_uLevelCount == 0) {
        return;
    }
    SLevel& last = m_aLevels[m_uLevelCount - 1];
    const std::string typed(Typed(m_uLevelCount - 1).substr(1));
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
        QV_REPORT_ERROR("!bAmbiguous", "QvOrvane::CScpiParser::applyRelaxedSyntaxToCandidateList", this,
                        "Both, candidates allowing and candidates not allowing Relaxed Syntax detected.", 1);
        while (m_Candidates.size() > 1) {
            EraseCandidate(std::prev(m_Candidates.end()));
        }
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
    // The kept mnemonic is the head of the level's bytes.
    last.length = 1 + prefix;
    last.mnemonicLength = prefix;
    m_bShortHeaderValid = false;
    m_bStop = false;
    SetTokenClass(HDR);
}

void CScpiParser::SaveHeaderPath()
{
    if (GetInputState() == kInputEnded || GetInputState() == QvScpiParser_NotTaken || m_uLevelCount == 0 ||
        GetInputBuffer() == nullptr) {
        return;
    }
    if (m_uLevelCount == 1 && m_bPathRestored && m_pRestoredText != nullptr) {
        // A relative unit of one level leaves the path as it was restored
        // from the input buffer at the unit's start: it is saved back as it
        // stands.
        GetInputBuffer()->SetHeaderPath(m_uRestoredTextLength + 1, m_pRestoredText);
        return;
    }
    if (!m_bPathTaken) {
        // A common command leaves the path as the input buffer holds it.
        uint64_t lengthPlusOne = 0;
        const char* text = nullptr;
        GetInputBuffer()->GetHeaderPath(&lengthPlusOne, &text);
        GetInputBuffer()->SetHeaderPath(lengthPlusOne, text);
        return;
    }
    // The restored path, the typed levels but the last, and a terminator; a
    // path that ':' replaced restored none.
    const size_t restoredLength = m_bPathRestored ? m_uRestoredTextLength : 0;
    const size_t levels = m_aLevels[m_uLevelCount - 1].start;
    const size_t size = restoredLength + levels;
    std::vector<char>& path = m_SavedPath;
    if (path.size() < size + 1) {
        path.resize(size + 1);
    }
    char* out = path.data();
    ShortBytes::Copy(out, m_pRestoredText, restoredLength);
    ShortBytes::Copy(out + restoredLength, m_TypedLevels.data(), levels);
    out[size] = '\0';
    GetInputBuffer()->SetHeaderPath(size + 1, path.data());
}

void CScpiParser::ApplyDeferredPathNow()
{
    const String& path = *m_pDeferredPath;
    m_pDeferredPath = nullptr;
    if (!SameBytes(m_FlatTable.GetHeaderPath(), path.c_str(), path.ByteLength())) {
        m_FlatTable.SetHeaderPath(path);
    }
}

void CScpiParser::RestoreHeaderPath()
{
    m_pDeferredPath = nullptr;
    m_uLevelCount = 0;
    m_bShortHeaderValid = false;
    uint64_t lengthPlusOne = 0;
    const char* text = nullptr;
    if (GetInputBuffer() != nullptr) {
        GetInputBuffer()->GetHeaderPath(&lengthPlusOne, &text);
    }
    m_pRestoredText = nullptr;
    m_uRestoredTextLength = 0;
    if (text == nullptr || lengthPlusOne <= 1) {
        m_RestoredPath.clear();
        m_FlatTable.ClearHeaderPath();
        if (GetInputBuffer() != nullptr) {
            m_uRestoredLevelCount = m_uLevelIndex;
        }
        return;
    }
    const size_t length = lengthPlusOne - 1;
    const bool keepAsIs = m_Flags.abbreviation;
    // The units of one message restore the same paths again and again: a path
    // restored without error before is taken from the cache, the entry last
    // taken tried first, and read where the cache holds it.
    if (m_uLevelIndex == 1 && GetPendingError() == 0) {
        for (size_t probe = 0; probe < kRestoredPathCacheSize; ++probe) {
            const size_t slot = (m_uRestoredPathCacheLastHit + probe) % kRestoredPathCacheSize;
            const SRestoredPathCache& cached = m_RestoredPathCache[slot];
            if (cached.valid && cached.keepAsIs == keepAsIs && cached.text.size() == length &&
                ShortBytes::Same(cached.text.data(), text, length)) {
                m_pDeferredPath = &cached.headerPath;
                // Mostly a level or two: no library call.
                for (uint32_t i = 0; i < cached.levels; ++i) {
                    m_aLevelSuffixes[i] = cached.suffixes[i];
                }
                m_uLevelIndex = 1 + cached.levels;
                m_uRestoredLevelCount = m_uLevelIndex;
                m_uRestoredPathCacheLastHit = slot;
                m_pRestoredText = cached.text.data();
                m_uRestoredTextLength = length;
                return;
            }
        }
    }
    // The strings are rewritten only where their bytes differ.
    const bool samePath = m_RestoredPath.size() == length && ShortBytes::Same(m_RestoredPath.data(), text, length);
    if (!samePath) {
        m_RestoredPath.clear();
        m_FlatTable.ClearHeaderPath();
        // The path is UTF-8 text, which does not begin inside a character.
        if (QvUtilityLib::IsUtf8Continuation(text[0])) {
            QvUtilityLib::StringDetail::ThrowRuntime(
                "Illegal (sub-)string specified: First byte isn't an UTF-8 character.");
        }
        m_RestoredPath.assign(text, length);
    }
    m_pRestoredText = m_RestoredPath.data();
    m_uRestoredTextLength = length;
    RestorePathPieces(samePath, keepAsIs, text, length);
}

// Apart from RestoreHeaderPath, which mostly finds its path in the cache.
[[gnu::noinline]] void CScpiParser::RestorePathPieces(bool samePath, bool keepAsIs, const char* text, size_t length)
{
    const bool cacheable = m_uLevelIndex == 1 && GetPendingError() == 0;
    if (samePath) {
        m_FlatTable.ClearHeaderPath();
    }
    SRestoredPathCache& cache = m_RestoredPathCache[m_uRestoredPathCacheNext];
    // The ':'-separated pieces, empty ones left out.
    const char* const path = m_RestoredPath.data();
    const size_t pathLength = m_RestoredPath.size();
    String mnemonic;
    for (size_t start = 0; start < pathLength;) {
        const void* colon = std::memchr(path + start, ':', pathLength - start);
        const size_t end = colon != nullptr ? static_cast<size_t>(static_cast<const char*>(colon) - path) : pathLength;
        const char* piece = path + start;
        const size_t pieceLength = end - start;
        start = end + 1;
        if (pieceLength == 0) {
            continue;
        }
        if (GetPendingError() != 0 && GetPendingError() != -114) {
            break;
        }
        if (m_uLevelIndex > kMaxLevels - 1) {
            // A path that leaves no room for a further level names no command.
            SetPendingError(-113);
            break;
        }
        size_t digitsStart = pieceLength;
        while (digitsStart > 0 && piece[digitsStart - 1] >= '0' && piece[digitsStart - 1] <= '9') {
            --digitsStart;
        }
        const uint64_t digits = pieceLength - digitsStart;
        mnemonic.Clear();
        mnemonic.Append(piece, digitsStart, 0, SIZE_MAX);
        m_FlatTable.AppendHeaderPath(mnemonic, keepAsIs);
        if (digits > kMaxSuffixDigits) {
            SetErrorIfNone(-114);
        } else if (digits != 0) {
            m_aLevelSuffixes[m_uLevelIndex - 1] = DigitsValue(piece + digitsStart, digits);
        }
        ++m_uLevelIndex;
    }
    m_uRestoredLevelCount = m_uLevelIndex;
    if (cacheable && GetPendingError() == 0) {
        m_uRestoredPathCacheLastHit = m_uRestoredPathCacheNext;
        m_uRestoredPathCacheNext = (m_uRestoredPathCacheNext + 1) % kRestoredPathCacheSize;
        cache.valid = true;
        cache.text.assign(text, length);
        cache.keepAsIs = keepAsIs;
        cache.headerPath = m_FlatTable.GetHeaderPath();
        cache.levels = m_uLevelIndex - 1;
        std::copy(m_aLevelSuffixes.begin(), m_aLevelSuffixes.begin() + cache.levels, cache.suffixes.begin());
    }
}

}  // namespace QvOrvane
