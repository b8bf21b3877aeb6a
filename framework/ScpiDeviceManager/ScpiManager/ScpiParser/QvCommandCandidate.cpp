#include "QvCommandCandidate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "QvMnemonicForms.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvShortBytes.h"

namespace QvOrvane {

using namespace CmdTree;
using String = CCommandCandidate::String;

namespace {

constexpr uint64_t kMaxTokenLength = 12;

struct SNumericKeyword {
    uint32_t typeBit;
    const char* text;
    uint32_t code;
};

constexpr SNumericKeyword kNumericKeywords[] = {
    {ARG_MINMAX, "MINimum", ScpiKeyword_Minimum},
    {ARG_MINMAX, "MAXimum", ScpiKeyword_Maximum},
    {ARG_DEFAULT, "DEFault", ScpiKeyword_Default},
    {ARG_UPDOWN, "UP", ScpiKeyword_Up},
    {ARG_UPDOWN, "DOWN", ScpiKeyword_Down},
    {ARG_OFF, "OFF", ScpiKeyword_Off},
    {ARG_OFF, "ON", ScpiKeyword_On},
    {ARG_KEEP, "KEEP", ScpiKeyword_Keep},
};

// A table text of at most 15 bytes, NUL-terminated within its field.
String FieldText(const char* field, size_t size)
{
    return String(std::string(field, strnlen(field, size)));
}

// The token as a string, upper-cased; bytes that are not UTF-8 make no match.
bool UpperToken(const char* text, uint64_t length, String& out)
{
    try {
        out.Clear();
        out.Append(text, length, 0, SIZE_MAX);
        out.MakeUpper();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The unit of a number's text in the case it is written in: "dB" for a
// leading DB, and a lower-case multiplier letter.
void AdjustUnitCase(char* u, size_t length)
{
    size_t rest = 0;
    if (length >= 2 && (u[0] == 'D' || u[0] == 'd') && (u[1] == 'B' || u[1] == 'b')) {
        u[0] = 'd';
        rest = 2;
    }
    const std::string_view tail(u + rest, length - rest);
    const bool keep = tail == "U" || tail == "UNIT" || tail == "F" || tail == "PCT" || tail == "K";
    if (keep || tail.empty()) {
        return;
    }
    char& c = u[rest];
    switch (c) {
    case 'F': c = 'f'; break;
    case 'K': c = 'k'; break;
    case 'N': c = 'n'; break;
    case 'P': c = 'p'; break;
    case 'U': c = static_cast<char>(0xE6); break;
    case 'M':
        if (tail.size() == 2 && std::strchr("ASVWasvw", tail[1]) != nullptr) {
            c = 'm';
        }
        break;
    default: break;
    }
}

// SScpiParameter::SetBufferText, with a short text copied inline; the text
// never lies in the record.
inline void PutBufferText(SScpiParameter& record, const char* text, uint64_t length) noexcept
{
    if (length > 16) {
        record.SetBufferText(text, length);
        return;
    }
    ShortBytes::Copy(record.m_acText, text, length);
    record.m_acText[length] = '\0';
    record.m_pText = record.m_acText;
    record.m_uTextLength = length;
}

}  // namespace

CCommandCandidate::CCommandCandidate(FlatTable::CCommand* command, uint8_t creationFlag,
                                     IQVScpiParserLanguage* pLanguage, uint8_t spellingValue)
    : m_pCommand(command), m_pLanguage(pLanguage)
{
    m_State.m_ucCreationFlag = creationFlag;
    m_State.m_ucSpellingValue = spellingValue;
    BindRecords(Bind(command));
}

CCommandCandidate::SBinding CCommandCandidate::Bind(const FlatTable::CCommand* command) noexcept
{
    SBinding binding;
    if (command == nullptr || command->GetSet() == nullptr) {
        return binding;
    }
    const FlatTable::SParserTree& tree = command->GetSet()->GetTree();
    binding.records = tree.records;
    binding.recordCount = binding.records != nullptr ? tree.size / kRecordSize : 0;
    const int32_t record = command->GetRecord();
    if (record >= 0 && static_cast<uint64_t>(record) < binding.recordCount) {
        const int32_t dataType = binding.records[record].Hdr.DataType;
        binding.firstRow = dataType > 0 ? static_cast<uint32_t>(dataType) : 0;
    }
    return binding;
}

void CCommandCandidate::ReleaseLongTexts() noexcept
{
    m_LongTexts.clear();
}

bool CCommandCandidate::IsModeSet(uint32_t bit) const
{
    if (m_State.m_bModeBitsGiven) {
        return (m_State.m_uModeBits & bit) != 0;
    }
    return m_pLanguage != nullptr && m_pLanguage->IsModeSet(bit);
}

void CCommandCandidate::Fail(int16_t error) noexcept
{
    m_State.m_sError = error;
    m_State.m_uExpectedTokens = kMaskEnd;
}

void CCommandCandidate::MarkStringParameterChildren()
{
    if (!IsModeSet(ParserMode_StringParameterMarks)) {
        return;
    }
    String mark("_");
    mark.AppendUInt64(m_Parameters.size() + 1);
    for (uint64_t child : m_pCommand->GetChildren()) {
        if ((*m_pCommand->GetOwner())[child].GetMnemonic().GetName() == mark) {
            m_State.m_uExpectedTokens |= HDR_DIAG;
        }
    }
}

void CCommandCandidate::BeginParameters(bool bQuery)
{
    const uint32_t first = GetFirstParameterRow();
    if (first == 0 || Row(first) == nullptr) {
        Fail(-100);
        return;
    }
    MakeRowCurrent(first);
    const SCmdParameterRow& row = *Row(first);
    m_State.m_uRepeatLimit = 1;
    m_State.m_uRepeatCount = 0;
    m_State.m_bOptionalRow = 0;
    m_State.m_iMaxCount = static_cast<int32_t>(row.Count);
    if ((row.Exponent & ARG_FLAG_SSR) != 0) {
        m_State.m_uRepeatLimit = row.Count;
        m_State.m_bOptionalRow = (row.Exponent & ARG_FLAG_OPT) != 0 ? 1 : 0;
        int64_t sum = 0;
        bool open = false;
        // The chain is bounded by the record count, so a looping chain ends.
        uint32_t r = first;
        for (uint64_t steps = 0; r != 0 && Row(r) != nullptr && steps < RecordCount(); ++steps) {
            sum += Row(r)->Count;
            open = open || (Row(r)->Exponent & ARG_FLAG_OPEN_BEGIN) != 0;
            r = Row(r)->NextPar > 0 ? static_cast<uint32_t>(Row(r)->NextPar) : 0;
        }
        m_State.m_iMaxCount = open || sum > INT32_MAX ? -1 : static_cast<int32_t>(sum);
    } else if (row.Count == 0) {
        m_State.m_iMaxCount = -1;
    }
    m_State.m_uCharDataClass = kCharData;
    if (bQuery && (row.Exponent & ARG_FLAG_QSUFF) != 0) {
        m_State.m_uExpectedTokens |= SUFF;
        m_State.m_uCharDataClass = kCharDataOrUnit;
    }
}

uint32_t CCommandCandidate::UpdateExpectedTokensBelowMax()
{
    if (m_State.m_bQuery != 0 && m_pCommand != nullptr && (m_pCommand->GetFollow() & HDR_SET) != 0) {
        m_State.m_uExpectedTokens = kMaskData | kMaskEnd;
    } else {
        m_State.m_uExpectedTokens = kMaskData;
        const SCmdParameterRow* row = Row(m_State.m_uCurrentRow);
        if (row != nullptr && (row->Exponent & ARG_FLAG_SSR) != 0) {
            const uint32_t nextFlags = row->NextPar > 0 ? RowFlags(static_cast<uint32_t>(row->NextPar)) : 0;
            const bool nextOptional = (nextFlags & ARG_FLAG_SSR) != 0 && (nextFlags & ARG_FLAG_OPT) != 0;
            if (m_State.m_bOptionalRow != 0 || nextOptional || (row->Exponent & ARG_FLAG_OPEN_END) != 0) {
                m_State.m_uExpectedTokens |= kMaskEnd;
            }
        }
    }
    return m_State.m_uExpectedTokens;
}

namespace {

// MatchMnemonic for an ASCII table text of n bytes, on the bytes; t is the
// upper-cased token of length bytes.
bool MatchAsciiMnemonic(const char* t, size_t length, const char* written, size_t n, bool bAbbreviation)
{
    const size_t shortLength = ShortFormLength(written, n);
    if (!bAbbreviation && length != n && length != shortLength) {
        return false;
    }
    char upper[kKeywordField];
    for (size_t i = 0; i < n; ++i) {
        const char c = written[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    }
    if (length == n && std::memcmp(t, upper, n) == 0) {
        return true;
    }
    if (!bAbbreviation) {
        return length == shortLength && std::memcmp(t, upper, shortLength) == 0;
    }
    size_t capitals = 0;
    while (capitals < n && written[capitals] >= 'A' && written[capitals] <= 'Z') {
        ++capitals;
    }
    if (length == capitals && std::memcmp(t, written, capitals) == 0) {
        return true;
    }
    return length > capitals && length <= n && std::memcmp(t, upper, length) == 0;
}

}  // namespace

bool CCommandCandidate::MatchMnemonic(const String& token, const char* tableText, bool bAbbreviation)
{
    const size_t n = strnlen(tableText, kKeywordField);
    if (std::all_of(tableText, tableText + n, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return MatchAsciiMnemonic(token.c_str(), token.ByteLength(), tableText, n, bAbbreviation);
    }
    const String written = FieldText(tableText, kKeywordField);
    String upper = written;
    upper.MakeUpper();
    if (token == upper) {
        return true;
    }
    if (!bAbbreviation) {
        return token == MakeShortForm(upper);
    }
    size_t capitals = 0;
    while (capitals < written.ByteLength() && written.c_str()[capitals] >= 'A' && written.c_str()[capitals] <= 'Z') {
        ++capitals;
    }
    if (token == written.Mid(0, capitals)) {
        return true;
    }
    return token.ByteLength() > capitals && token.ByteLength() <= upper.ByteLength() &&
           std::memcmp(token.c_str(), upper.c_str(), token.ByteLength()) == 0;
}

int CCommandCandidate::MatchList(int32_t firstRow, const char* text, uint64_t length, uint32_t* pRow,
                                 bool bAbbreviation) const
{
    *pRow = 0;
    const SCmdListRow* first = ListRow(firstRow);
    if (first == nullptr) {
        return 0;
    }
    const int64_t count = std::max<int32_t>(first->TableLength, 0);
    // A short ASCII token, as mnemonics are, is upper-cased in place and
    // compared with the ASCII rows on the bytes, as UpperToken and
    // MatchMnemonic would.
    char upper[kKeywordField];
    if (length <= sizeof upper &&
        std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (uint64_t i = 0; i < length; ++i) {
            const char c = text[i];
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
        }
        String token;  // for a row that is not ASCII
        for (int64_t i = 0; i < count; ++i) {
            const SCmdListRow* row = ListRow(firstRow + i);
            if (row == nullptr) {
                break;
            }
            // Every match of a token compares its first byte with the row's,
            // ignoring ASCII case: a row that begins with another ASCII
            // character is passed at once.
            const char first = row->Text[0];
            if (length != 0 && first != '\0' && static_cast<unsigned char>(first) < 0x80 &&
                (first >= 'a' && first <= 'z' ? static_cast<char>(first - ('a' - 'A')) : first) != upper[0]) {
                continue;
            }
            size_t n = 0;
            bool ascii = true;
            while (n < kKeywordField && row->Text[n] != '\0') {
                ascii = ascii && static_cast<unsigned char>(row->Text[n]) < 0x80;
                ++n;
            }
            bool matches = false;
            if (ascii) {
                matches = MatchAsciiMnemonic(upper, length, row->Text, n, bAbbreviation);
            } else {
                if (token.IsEmpty() && length != 0) {
                    token.Append(upper, length, 0, SIZE_MAX);
                }
                matches = MatchMnemonic(token, row->Text, bAbbreviation);
            }
            if (matches) {
                *pRow = static_cast<uint32_t>(firstRow + i);
                return 1;
            }
        }
        return 0;
    }
    String token;
    if (!UpperToken(text, length, token)) {
        return 0;
    }
    for (int64_t i = 0; i < count; ++i) {
        const SCmdListRow* row = ListRow(firstRow + i);
        if (row == nullptr) {
            break;
        }
        if (MatchMnemonic(token, row->Text, bAbbreviation)) {
            *pRow = static_cast<uint32_t>(firstRow + i);
            return 1;
        }
    }
    return 0;
}

int CCommandCandidate::MatchUnitSuffix(uint32_t parRow, const char* text, uint64_t length, uint32_t* pRow,
                                       bool bAbbreviation) const
{
    *pRow = 0;
    const SCmdParameterRow* row = Row(parRow);
    return row != nullptr ? MatchList(row->SuffixList, text, length, pRow, bAbbreviation) : 0;
}

int CCommandCandidate::MatchKeywordList(uint32_t parRow, const char* text, uint64_t length, uint32_t* pRow,
                                        bool bAbbreviation) const
{
    *pRow = 0;
    const SCmdParameterRow* row = Row(parRow);
    if (row == nullptr) {
        return 0;
    }
    if (MatchList(row->Keywords, text, length, pRow, bAbbreviation) != 0) {
        return 1;
    }
    String token;
    if (IsModeSet(ParserMode_ShortFormRetry) && UpperToken(text, length, token)) {
        const String shortForm = MakeShortForm(token);
        return MatchList(row->Keywords, shortForm.c_str(), shortForm.ByteLength(), pRow, bAbbreviation);
    }
    return 0;
}

int CCommandCandidate::MatchNumericKeyword(uint32_t parRow, const char* text, uint64_t length, uint32_t* pCode) const
{
    *pCode = 0;
    String token;
    if (!UpperToken(text, length, token)) {
        return 0;
    }
    const uint32_t type = RowType(parRow);
    for (const SNumericKeyword& k : kNumericKeywords) {
        if ((type & k.typeBit) != 0 && MatchMnemonic(token, k.text, false)) {
            *pCode = k.code;
            return 1;
        }
    }
    return 0;
}

void CCommandCandidate::ParseCharacterData(uint32_t charClass, const char* text, uint64_t length, bool bAbbreviation)
{
    m_UserString.Clear();
    m_State.m_sError = 0;
    if (charClass == kUnitSuffix) {
        ParseUnitSuffix(text, length, bAbbreviation);
        return;
    }
    if (charClass == kCharDataOrUnit) {
        if (length > kMaxTokenLength) {
            Fail(-144);
            return;
        }
        const uint32_t before = m_State.m_uExpectedTokens;
        ParseCharacterData(kCharData, text, length, bAbbreviation);
        if (m_State.m_sError != 0) {
            m_State.m_sError = 0;
            m_State.m_uExpectedTokens = before;
            ParseUnitSuffix(text, length, bAbbreviation);
        }
        return;
    }
    const uint32_t type = RowType(m_State.m_uCurrentRow);
    m_State.m_uExpectedTokens = type;
    if (length > kMaxTokenLength && (type & ARG_STRGUD) == 0) {
        Fail(-144);
        return;
    }
    uint32_t row = 0;
    uint32_t code = 0;
    if (MatchKeywordList(m_State.m_uCurrentRow, text, length, &row, bAbbreviation) != 0) {
        m_State.m_uPendingKind = ScpiParameter_Keyword;
        m_State.m_uPendingValue = static_cast<uint32_t>(ListRow(row)->Enum);
        const char* keyword = ListRow(row)->Text;
        m_State.m_pMatchedKeyword = keyword;
        m_State.m_uMatchedKeywordLength = strnlen(keyword, kKeywordField);
        UpdateExpectedTokens();
    } else if ((type & kNumericKeywordTypes) != 0 &&
               MatchNumericKeyword(m_State.m_uCurrentRow, text, length, &code) != 0) {
        m_State.m_uPendingKind = ScpiParameter_NumericKeyword;
        m_State.m_uPendingValue = code;
        UpdateExpectedTokens();
    } else if ((type & ARG_STRGUD) != 0) {
        // Pending kind 4 is stored as a string.
        m_UserString.Clear();
        m_UserString.Append(text, length, 0, SIZE_MAX);
        m_State.m_uPendingKind = kPendingString;
        UpdateExpectedTokens();
    } else {
        Fail(length <= kMaxTokenLength ? -141 : -144);
    }
}

void CCommandCandidate::SetUnit(uint32_t suffixRow, bool bDefault)
{
    m_State.m_uPendingKind = ScpiParameter_Numeric;
    m_State.m_uUnitRow = suffixRow;
    const SCmdListRow* row = ListRow(suffixRow);
    m_State.m_iUnit = row != nullptr ? row->Enum : -1;
    m_State.m_iGivenUnit = bDefault ? -1 : m_State.m_iUnit;
    m_State.m_bDefaultUnit = bDefault ? 1 : 0;
}

void CCommandCandidate::ParseUnitSuffix(const char* text, uint64_t length, bool bAbbreviation)
{
    if (length > kMaxTokenLength) {
        Fail(-134);
        return;
    }
    uint32_t row = 0;
    if (MatchUnitSuffix(m_State.m_uCurrentRow, text, length, &row, bAbbreviation) == 0) {
        Fail(-131);
        return;
    }
    SetUnit(row, false);
    UpdateExpectedTokens();
}

void CCommandCandidate::BeginNumericParameter()
{
    const SCmdParameterRow* row = Row(m_State.m_uCurrentRow);
    const uint32_t type = row != nullptr ? row->Type : 0;
    if ((type & kNumericTypes) == 0) {
        Fail(-128);
        return;
    }
    const SCmdListRow* first = row != nullptr ? ListRow(row->SuffixList) : nullptr;
    m_State.m_uUnitRow = first != nullptr ? static_cast<uint32_t>(row->SuffixList) : 0;
    m_State.m_iUnit = first != nullptr ? first->Enum : -1;
    m_State.m_iGivenUnit = -1;
    m_State.m_bDefaultUnit = 1;
    if ((row->Exponent & ARG_FLAG_EXP) != 0) {
        m_State.m_uExpectedTokens |= kMaskExponent;
    }
    if (first != nullptr) {
        m_State.m_uExpectedTokens |= kMaskUnit;
        m_State.m_uCharDataClass = kUnitSuffix;
    }
    m_State.m_uPendingKind = ScpiParameter_Numeric;
}

void CCommandCandidate::SetExponent(int32_t value)
{
    m_State.m_iExponent = value;
    const SCmdParameterRow* row = Row(m_State.m_uCurrentRow);
    if (row != nullptr && ListRow(row->SuffixList) != nullptr) {
        m_State.m_uExpectedTokens |= kMaskUnit;
        m_State.m_uCharDataClass = kUnitSuffix;
    }
}

bool CCommandCandidate::GrowAndAppendRecord()
{
    try {
        if (m_Parameters.capacity() < kFirstRecordReserve) {
            m_Parameters.reserve(kFirstRecordReserve);
        } else if (m_Parameters.size() == m_Parameters.capacity()) {
            m_Parameters.reserve(m_Parameters.capacity() + m_Parameters.capacity() / 2);
        }
        m_Parameters.emplace_back();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CCommandCandidate::SetRecordLongText(SScpiParameter& record, std::shared_ptr<const std::string> text)
{
    record.m_pText = text->c_str();
    record.m_uTextLength = text->size();
    m_LongTexts.push_back(std::move(text));
}

void CCommandCandidate::SetRecordText(SScpiParameter& record, const char* text, uint64_t length)
{
    if (!record.SetBufferText(text, length)) {
        SetRecordLongText(record, std::make_shared<const std::string>(text, length));
    }
}

void CCommandCandidate::AppendUnitText(SScpiParameter& record)
{
    const SCmdParameterRow* row = Row(m_State.m_uCurrentRow);
    const SCmdListRow* unit = ListRow(m_State.m_uUnitRow);
    if (row == nullptr || ListRow(row->SuffixList) == nullptr || unit == nullptr) {
        return;
    }
    // Number, a space and the unit, put together here: the record's text
    // came from its own buffer (a longer one takes the long-text path).
    size_t unitLength = 0;
    while (unitLength < kKeywordField && unit->Text[unitLength] != '\0') {
        ++unitLength;
    }
    const size_t numberLength = record.m_uTextLength;
    if (numberLength >= SScpiParameter::kTextBufferSize) {
        std::string text(record.m_pText, numberLength);
        text += ' ';
        text.append(unit->Text, unitLength);
        AdjustUnitCase(text.data() + numberLength + 1, unitLength);
        SetRecordText(record, text.data(), text.size());
        return;
    }
    if (record.TextInBuffer() && numberLength + 1 + unitLength < SScpiParameter::kTextBufferSize) {
        // The unit goes behind the number where it stands.
        char* const out = record.m_acText;
        out[numberLength] = ' ';
        ShortBytes::Copy(out + numberLength + 1, unit->Text, unitLength);
        AdjustUnitCase(out + numberLength + 1, unitLength);
        record.m_uTextLength = numberLength + 1 + unitLength;
        out[record.m_uTextLength] = '\0';
        return;
    }
    char text[SScpiParameter::kTextBufferSize + 1 + kKeywordField];
    std::memcpy(text, record.m_pText, numberLength);
    text[numberLength] = ' ';
    std::memcpy(text + numberLength + 1, unit->Text, unitLength);
    AdjustUnitCase(text + numberLength + 1, unitLength);
    // A text that outgrows the record's buffer moves to the long-text store.
    SetRecordText(record, text, numberLength + 1 + unitLength);
}

void CCommandCandidate::StoreParameter(const CParameterText& snapshot)
{
    if (m_State.m_uPendingKind == kPendingBlock) {
        return;
    }
    if (!AppendFreshRecord()) {
        Fail(-225);
        return;
    }
    SScpiParameter& record = m_Parameters.back();
    switch (m_State.m_uPendingKind) {
    case ScpiParameter_Numeric:
        record.m_uKind = ScpiParameter_Numeric;
        record.m_iExponent = m_State.m_iExponent;
        record.m_iUnit = m_State.m_iUnit;
        record.m_iGivenUnit = m_State.m_iGivenUnit;
        record.m_bDefaultUnit = m_State.m_bDefaultUnit;
        if (snapshot.m_pLongText != nullptr) {
            SetRecordLongText(record, snapshot.m_pLongText);
        } else {
            // A normalised text is shorter than the record's buffer.
            PutBufferText(record, snapshot.m_pNormalised, snapshot.m_uNormalisedLength);
            // Without a unit row there is no unit to append.
            if (m_State.m_uUnitRow != 0) {
                AppendUnitText(record);
            }
        }
        record.m_pRawToken = snapshot.m_pRaw;
        record.m_uRawTokenLength = snapshot.m_uRawLength;
        break;
    case ScpiParameter_Keyword:
        record.m_uKind = ScpiParameter_Keyword;
        record.m_uValue = m_State.m_uPendingValue;
        PutBufferText(record, m_State.m_pMatchedKeyword, m_State.m_uMatchedKeywordLength);
        break;
    case kPendingString:
    case kPendingExpression:
        record.m_uKind = m_State.m_uPendingKind == kPendingString ? ScpiParameter_String : ScpiParameter_Expression;
        if (!m_UserString.IsEmpty()) {
            record.SetBufferText(m_UserString.c_str(),
                                 std::min<uint64_t>(m_UserString.ByteLength(), SScpiParameter::kTextBufferSize - 1));
            m_UserString.Clear();
        } else if (snapshot.m_pLongText != nullptr) {
            SetRecordLongText(record, snapshot.m_pLongText);
        } else if (snapshot.m_uNormalisedLength != 0) {
            PutBufferText(record, snapshot.m_pNormalised, snapshot.m_uNormalisedLength);
        } else {
            SetRecordText(record, snapshot.m_pRaw, snapshot.m_uRawLength);
        }
        break;
    case ScpiParameter_NumericKeyword:
        record.m_uKind = ScpiParameter_NumericKeyword;
        record.m_uValue = m_State.m_uPendingValue;
        break;
    default:
        m_Parameters.pop_back();
        Fail(-100);
        return;
    }
    m_State.m_uPendingKind = 0;
}

void CCommandCandidate::NextParameter(const CParameterText& snapshot)
{
    StoreParameter(snapshot);
    ++m_State.m_uRepeatCount;
    const bool rowDone = m_State.m_uRepeatCount >= m_State.m_uRepeatLimit;
    if (rowDone) {
        const SCmdParameterRow* row = Row(m_State.m_uCurrentRow);
        m_State.m_uNextRow = row != nullptr && row->NextPar > 0 ? static_cast<uint32_t>(row->NextPar) : 0;
    }
    m_State.m_uPendingKind = 0;
    if (m_State.m_sError != 0) {
        return;
    }
    if (m_State.m_uNextRow == 0 || Row(m_State.m_uNextRow) == nullptr) {
        Fail(-100);
        return;
    }
    MakeRowCurrent(m_State.m_uNextRow);
    const SCmdParameterRow& row = *Row(m_State.m_uCurrentRow);
    if (rowDone) {
        m_State.m_uRepeatLimit = 1;
        m_State.m_uRepeatCount = 0;
        m_State.m_bOptionalRow = 0;
        if ((row.Exponent & ARG_FLAG_SSR) != 0) {
            m_State.m_uRepeatLimit = row.Count;
            m_State.m_bOptionalRow = (row.Exponent & ARG_FLAG_OPT) != 0 ? 1 : 0;
        }
    }
    m_State.m_uCharDataClass = kCharData;
    if (m_State.m_bQuery != 0 && (row.Exponent & ARG_FLAG_QSUFF) != 0) {
        m_State.m_uExpectedTokens |= SUFF;
        m_State.m_uCharDataClass = kCharDataOrUnit;
    }
}

void CCommandCandidate::AppendParameter(const SScpiParameter& record)
{
    const SScpiParameter copy(record);  // the source may lie inside the array
    if (!AppendFreshRecord()) {
        Fail(-225);
        return;
    }
    m_Parameters.back() = copy;
}

std::vector<SScpiParameter> CCommandCandidate::BindParameters(const SScpiParameter* source, uint64_t count) const
{
    std::vector<SScpiParameter> bound;
    if (source == nullptr || count == 0) {
        return bound;
    }
    bound.assign(source, source + count);
    uint32_t row = GetFirstParameterRow();
    for (SScpiParameter& record : bound) {
        if (record.m_uKind == ScpiParameter_Numeric) {
            const char* blank = static_cast<const char*>(std::memchr(record.m_pText, ' ', record.m_uTextLength));
            const char* last = blank;
            while (blank != nullptr) {
                last = blank;
                const uint64_t rest = record.m_uTextLength - static_cast<uint64_t>(blank + 1 - record.m_pText);
                blank = static_cast<const char*>(std::memchr(blank + 1, ' ', rest));
            }
            uint32_t match = 0;
            if (last != nullptr) {
                const uint64_t unitLength = record.m_uTextLength - static_cast<uint64_t>(last + 1 - record.m_pText);
                if (MatchUnitSuffix(row, last + 1, unitLength, &match, false) != 0) {
                    record.m_iUnit = ListRow(match)->Enum;
                    record.m_iGivenUnit = record.m_iUnit;
                }
            }
        } else if (record.m_uKind == ScpiParameter_Keyword) {
            uint32_t match = 0;
            // An unmatched keyword keeps the value it had.
            if (MatchKeywordList(row, record.m_pText, record.m_uTextLength, &match, false) != 0) {
                record.m_uValue = static_cast<uint32_t>(ListRow(match)->Enum);
            }
        }
        const SCmdParameterRow* r = Row(row);
        row = r != nullptr && r->NextPar > 0 ? static_cast<uint32_t>(r->NextPar) : 0;
    }
    return bound;
}

}  // namespace QvOrvane
