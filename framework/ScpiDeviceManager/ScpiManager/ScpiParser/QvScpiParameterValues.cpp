// Parameter values of the SCPI parser: each data token of a unit is turned
// into a value (numbers normalised to decimal text) and handed to every
// surviving candidate, which accepts or refuses it.

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "QvConversions.h"
#include "QvLargeInteger.h"
#include "QvScpiBlockData.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParser.h"
#include "QvShortBytes.h"
#include "QvSystemError.h"

namespace QvOrvane {

using namespace ScpiToken;

namespace {

constexpr uint32_t kMaskEndOnly = UNIT | MESS;
constexpr uint32_t kMaskMessageEnd = MESS;
constexpr size_t kMaxMantissa = 40;
constexpr size_t kMaxExponentDigits = 5;
constexpr size_t kMaxDecimalText = 1024;
const char kOverflowText[] = "9.91E37";
// A value of more bits than this has at least kMaxDecimalText decimal digits.
constexpr size_t kBitsOfLongDecimal = 3402;

// Applies step to every candidate and drops those it leaves with an error;
// answers the last such error (0 when none failed). The expected tokens of the
// survivors, or of all candidates when withFailed is set, are added to mask.
template <typename List, typename Step>
int16_t FilterCandidates(List& candidates, uint32_t& mask, bool withFailed, Step step)
{
    int16_t lastError = 0;
    for (auto it = candidates.begin(); it != candidates.end();) {
        step(*it);
        if (withFailed) {
            mask |= it->GetExpectedTokens();
        }
        if (it->GetError() != 0) {
            lastError = it->GetError();
            it = candidates.erase(it);
        } else {
            if (!withFailed) {
                mask |= it->GetExpectedTokens();
            }
            ++it;
        }
    }
    return lastError;
}

enum class ESmallNumber { Read, TooLong, Invalid };

// The digits of radix 2, 8 or 16 as CLargeInteger::FromText reads them, when
// they fit in 64 bits whatever their values.
ESmallNumber ReadSmallRadixNumber(int radix, const char* digits, uint64_t count, uint64_t& value)
{
    const unsigned bits = radix == 16 ? 4 : (radix == 8 ? 3 : 1);
    if (count * bits > 64) {
        return ESmallNumber::TooLong;
    }
    value = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const char c = digits[i];
        int v = -1;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (bits == 4 && c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (bits == 4 && c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        }
        if (v < 0 || v >= (1 << bits)) {
            return ESmallNumber::Invalid;
        }
        value = value << bits | static_cast<uint64_t>(v);
    }
    return ESmallNumber::Read;
}

}  // namespace

void CScpiParser::FailWithMask(int16_t error, uint32_t mask)
{
    SetErrorIfNone(error);
    SetExpectedTokens(mask);
}

inline uint32_t CScpiParser::UnionOfExpectedTokens()
{
    uint32_t mask = 0;
    for (CCommandCandidate& c : m_Candidates) {
        mask |= c.UpdateExpectedTokens();
    }
    return mask;
}

void CScpiParser::ForEachCandidate(uint32_t tokenClass)
{
    ForgetKnownStates();
    if (tokenClass != HDR) {
        NextParameterOfEach();
        return;
    }
    // The header separator begins the parameters: no value to hand on.
    SLookUpCacheEntry* const reused = m_pReusedEntry;
    m_pReusedEntry = nullptr;
    if (m_bParametersBegun) {
        // The look-up took the candidates as this would leave them.
        m_bParametersBegun = false;
        SetExpectedTokens(reused->begunMask);
        m_pBegunEntry = reused;
        return;
    }
    BeginParametersOfEach(reused);
}

// Apart from ForEachCandidate, whose look-up mostly began the parameters.
[[gnu::noinline]] void CScpiParser::BeginParametersOfEach(SLookUpCacheEntry* reused)
{
    uint32_t mask = 0;
    const bool query = m_bQuery;
    const size_t count = m_Candidates.size();
    const int16_t lastError =
        FilterCandidates(m_Candidates, mask, false, [query](CCommandCandidate& c) { c.BeginParameters(query); });
    SetExpectedTokens(mask);
    if (m_Candidates.empty()) {
        FailWithMask(lastError, kMaskEndOnly);
    } else if (reused != nullptr && reused->endingToken == HDR && m_Candidates.size() == count) {
        KeepBegunState(*reused);
        m_pBegunEntry = reused;
    }
}

// Apart from ForEachCandidate, whose header separator builds no snapshot.
[[gnu::noinline]] void CScpiParser::NextParameterOfEach()
{
    uint32_t mask = 0;
    const CParameterText snapshot(GetTokenStart(), GetTokenLength(), GetStringBuffer(), m_bQuery);
    const int16_t lastError =
        FilterCandidates(m_Candidates, mask, false, [&](CCommandCandidate& c) { c.NextParameter(snapshot); });
    SetExpectedTokens(mask);
    if (m_Candidates.empty()) {
        FailWithMask(lastError, kMaskEndOnly);
    }
}

void CScpiParser::OnCharacterData()
{
    // The same word as the first parameter, or as the unit of a first
    // parameter, takes the candidates from the state they hold to the one it
    // took them to the time before.
    SWordStep* const step = m_pBegunEntry != nullptr    ? &m_pBegunEntry->word
                            : m_pNumberEntry != nullptr ? &m_pNumberEntry->unitWord
                                                        : nullptr;
    ForgetKnownStates();
    const char* const word = GetTokenStart();
    const uint64_t length = word != nullptr ? GetTokenLength() : 0;
    if (step != nullptr && step->valid && step->abbreviation == m_bAbbreviation &&
        step->states.size() == m_Candidates.size() && step->word.size() == length &&
        ShortBytes::Same(step->word.data(), word, length)) {
        GiveCandidateStates(step->states);
        SetExpectedTokens(step->mask);
        return;
    }
    ParseWordOfEach(step, word, length);
}

// Apart from OnCharacterData, which mostly knows the outcome.
[[gnu::noinline]] void CScpiParser::ParseWordOfEach(SWordStep* step, const char* word, uint64_t length)
{
    const size_t count = m_Candidates.size();
    uint32_t mask = 0;
    const int16_t lastError = FilterCandidates(m_Candidates, mask, false, [&](CCommandCandidate& c) {
        try {
            c.ParseCharacterData(c.GetCharDataClass(), GetTokenStart(), GetTokenLength(), m_bAbbreviation);
        } catch (const std::exception&) {
            QV_SYSTEM_ERROR("false", this, "Corrupt scpi parser", -1);
        }
    });
    SetExpectedTokens(mask);
    if (m_Candidates.empty()) {
        FailWithMask(lastError, kMaskEndOnly);
        return;
    }
    // A word kept as a user string is held outside the state: not kept.
    const bool keep = step != nullptr && word != nullptr && m_Candidates.size() == count &&
                      std::none_of(m_Candidates.begin(), m_Candidates.end(), [](const CCommandCandidate& c) {
                          return c.GetPendingKind() == CCommandCandidate::kPendingString;
                      });
    if (keep) {
        KeepCandidateStates(step->states);
        step->word.assign(word, length);
        step->abbreviation = m_bAbbreviation;
        step->mask = mask;
        step->valid = true;
    }
}

void CScpiParser::OnUnitSuffix()
{
    ForgetKnownStates();
    uint32_t mask = 0;
    const int16_t lastError = FilterCandidates(m_Candidates, mask, true, [&](CCommandCandidate& c) {
        c.ParseUnitSuffix(GetTokenStart(), GetTokenLength(), m_bAbbreviation);
    });
    SetExpectedTokens(mask);
    if (m_Candidates.empty()) {
        SetErrorIfNone(lastError);
    }
    ClearToken();
}

void CScpiParser::OnNumberDelivered()
{
    // A number as the first parameter takes the candidates from their begun
    // state to the one it took them to the time before.
    SLookUpCacheEntry* const begun = m_pBegunEntry;
    ForgetKnownStates();
    if (begun != nullptr && begun->numberBegun && begun->numberStates.size() == m_Candidates.size()) {
        GiveCandidateStates(begun->numberStates);
        SetExpectedTokens(begun->numberMask);
        m_pNumberEntry = begun;
        return;
    }
    BeginNumberOfEach(begun);
}

// Apart from OnNumberDelivered, which mostly knows the outcome.
[[gnu::noinline]] void CScpiParser::BeginNumberOfEach(SLookUpCacheEntry* begun)
{
    const size_t count = m_Candidates.size();
    uint32_t mask = UnionOfExpectedTokens();
    const int16_t lastError =
        FilterCandidates(m_Candidates, mask, false, [](CCommandCandidate& c) { c.BeginNumericParameter(); });
    SetExpectedTokens(mask);
    if (m_Candidates.empty()) {
        SetErrorIfNone(lastError);
    } else if (begun != nullptr && m_Candidates.size() == count) {
        KeepCandidateStates(begun->numberStates);
        begun->numberMask = mask;
        begun->numberBegun = true;
        begun->unitWord.valid = false;
        m_pNumberEntry = begun;
    }
}

void CScpiParser::OnDecimalNumber(uint32_t tokenClass)
{
    std::string& text = GetStringBuffer();
    const char* const token = GetTokenStart();
    const size_t size = token != nullptr ? GetTokenLength() : 0;
    size_t i = 0;
    bool negative = false;
    if (size != 0 && token[0] == '-') {
        negative = true;
        i = 1;
    } else if (tokenClass == ARG_NINT) {
        negative = true;
    }
    while (i < size && token[i] == '0') {
        ++i;
    }
    if (i == size) {
        text.assign(1, '0');
    } else {
        const bool leadingPoint = token[i] == '.';
        if (size - i + (leadingPoint ? 1 : 0) > kMaxMantissa) {
            text.assign(negative ? 1 : 0, '-');
            FailWithMask(-124, kMaskEndOnly);
            return;
        }
        if (!negative && !leadingPoint) {
            // Most numbers: the digits as they stand.
            text.assign(token + i, size - i);
        } else {
            text.clear();
            if (negative) {
                text.push_back('-');
            }
            if (leadingPoint) {
                text.push_back('0');
            }
            text.append(token + i, size - i);
        }
        // An integer's token holds no point.
        if (tokenClass != ARG_PINT && tokenClass != ARG_NINT && std::count(token + i, token + size, '.') > 1) {
            FailWithMask(-121, kMaskEndOnly);
            return;
        }
    }
    ClearToken();
    OnNumberDelivered();
}

void CScpiParser::OnExponent()
{
    const char* const token = GetTokenStart();
    const size_t size = token != nullptr ? GetTokenLength() : 0;
    size_t i = 0;
    bool negative = false;
    if (size != 0 && token[0] == '-') {
        negative = true;
        i = 1;
    }
    while (i < size && token[i] == '0') {
        ++i;
    }
    int32_t value = 0;
    if (i < size) {
        const std::string_view digits(token + i, size - i);
        if (digits.size() > kMaxExponentDigits) {
            FailWithMask(-123, kMaskEndOnly);
            return;
        }
        std::string& text = GetStringBuffer();
        text.push_back('E');
        if (negative) {
            text.push_back('-');
        }
        text += digits;
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            // At most five digits: the value std::stoi gives.
            for (const char c : digits) {
                value = value * 10 + (c - '0');
            }
        } else {
            value = std::stoi(std::string(digits));
        }
        if (negative) {
            value = -value;
        }
    }
    ClearToken();
    ForgetKnownStates();
    uint32_t mask = UnionOfExpectedTokens();
    for (CCommandCandidate& c : m_Candidates) {
        c.SetExponent(value);
        mask |= c.GetExpectedTokens();
    }
    SetExpectedTokens(mask);
}

void CScpiParser::OnRadixNumber(int radix)
{
    const char* const token = GetTokenStart();
    const uint64_t tokenLength = token != nullptr ? GetTokenLength() : 0;
    if (tokenLength < 2) {
        FailWithMask(-102, kMaskEndOnly);
        return;
    }
    std::string& text = GetStringBuffer();
    uint64_t small = 0;
    switch (ReadSmallRadixNumber(radix, token + 2, tokenLength - 2, small)) {
    case ESmallNumber::Invalid: FailWithMask(-102, kMaskEndOnly); return;
    case ESmallNumber::Read: {
        char digits[21];
        text.assign(digits, QvUtilityLib::UInt64ToDecimalText(digits, small));
        break;
    }
    case ESmallNumber::TooLong: {
        CLargeInteger value;
        if (!value.FromText(radix, token + 2, tokenLength - 2)) {
            FailWithMask(-102, kMaskEndOnly);
            return;
        }
        text.clear();
        // A value too long for a decimal text is not divided out digit by digit.
        const std::vector<uint8_t>& bytes = value.GetDigits();
        const size_t bits = bytes.empty() ? 0 : (bytes.size() - 1) * 8 + (32 - __builtin_clz(bytes.back()));
        if (bits > kBitsOfLongDecimal) {
            text = kOverflowText;
        } else if (!value.ToText(10, &text)) {
            FailWithMask(-102, kMaskEndOnly);
            return;
        }
        if (text.size() >= kMaxDecimalText) {
            text = kOverflowText;
        }
        break;
    }
    }
    ClearToken();
    OnNumberDelivered();
    SetExpectedTokens(GetExpectedTokens() & ~EXP);
}

void CScpiParser::OnStringOrExpression(uint32_t pendingKind)
{
    ForgetKnownStates();
    for (CCommandCandidate& c : m_Candidates) {
        c.SetPendingKind(pendingKind);
    }
    SetExpectedTokens(UnionOfExpectedTokens());
}

void CScpiParser::OnDataSeparator()
{
    ForEachCandidate(DATA);
}

void CScpiParser::DeliverPendingValues()
{
    ForgetKnownStates();
    // A unit that ends with no value pending builds no snapshot.
    const bool pending = std::any_of(m_Candidates.begin(), m_Candidates.end(),
                                     [](const CCommandCandidate& c) { return c.GetPendingKind() != 0; });
    if (!pending) {
        return;
    }
    const CParameterText snapshot(GetTokenStart(), GetTokenLength(), GetStringBuffer(), m_bQuery);
    for (CCommandCandidate& c : m_Candidates) {
        if (c.GetPendingKind() != 0) {
            c.StoreParameter(snapshot);
        }
    }
}

void CScpiParser::HandOnBlock(uint64_t start, uint64_t length, uint64_t taken, bool bEndSeen, bool bIndefinite,
                              bool bNlRequired)
{
    ForgetKnownStates();
    CScpiBlockData* pcBlockData = nullptr;
    try {
        m_BlockObjects.push_back(std::make_unique<CScpiBlockData>());
        pcBlockData = m_BlockObjects.back().get();
    } catch (const std::bad_alloc&) {
    }
    if (pcBlockData == nullptr) {
        QV_SYSTEM_ERROR("pcBlockData != NULL", this, "Out of memory", -3);
    }
    pcBlockData->SetObjectData(GetObjectData(), GetClassData());
    // Parsing resumes right after the block, streamed or not.
    pcBlockData->SetBlockSource(start, length, taken, GetInputBuffer(), m_pErrorManagement, bNlRequired, bEndSeen,
                                bIndefinite, false);
    SScpiParameter record;
    record.m_uKind = ScpiParameter_Block;
    record.m_uBlockLength = bIndefinite && !bEndSeen ? CScpiBlockData::kUnknownLength : length;
    record.m_pBlockData = pcBlockData;
    SetExpectedTokens(UnionOfExpectedTokens());
    try {
        for (CCommandCandidate& c : m_Candidates) {
            c.AppendParameter(record);
        }
    } catch (...) {
        for (CCommandCandidate& c : m_Candidates) {
            c.ClearParameters();
            c.SetPendingKind(0);
        }
        m_BlockObjects.pop_back();
        FailWithMask(-108, kMaskMessageEnd);
    }
}

void CScpiParser::OnDefiniteBlock()
{
    ForgetKnownStates();
    for (CCommandCandidate& c : m_Candidates) {
        c.SetPendingKind(CCommandCandidate::kPendingBlock);
    }
    DropChunk();
    const uint64_t start = GetInpBufOffs();
    IQVScpiInputBuffer* pInput = GetInputBuffer();
    if (pInput == nullptr) {
        FailWithMask(-161, kMaskEndOnly);
        return;
    }
    const uint64_t capacity = pInput->GetMaxSize();
    const bool streaming = m_Flags.streamBlockData;
    const uint64_t length = GetBlockLength();
    // Read ahead only when the byte after the block still fits: the lexer
    // reads on there, and the buffer holds nothing at its capacity.
    if (streaming || start >= capacity || length >= capacity - start) {
        // The command runs at once and reads the block from the buffer;
        // parsing resumes after it.
        m_bStop = true;
        HandOnBlock(start, length, 0, false, false, false);
        SetErrorIfNone(kBlockContinuation);
        return;
    }
    uint64_t remaining = length;
    uint64_t offset = start;
    bool endSeen = false;
    while (remaining != 0 && !endSeen) {
        const char* data = nullptr;
        uint64_t count = 0;
        uint8_t end = 0;
        const int32_t result = pInput->GetPointer(offset, remaining, &data, &count, &end);
        if (result != 0) {
            SetInputState(result);
            m_bStop = true;
            return;
        }
        if (count == 0) {
            break;
        }
        count = std::min(count, remaining);
        offset += count;
        remaining -= count;
        endSeen = end != 0;
    }
    // The lexer goes on after the block; its bytes are never stepped back over.
    SetInpBufOffs(offset);
    if (remaining != 0) {
        FailWithMask(-161, kMaskEndOnly);
        return;
    }
    HandOnBlock(start, length, length, endSeen, false, false);
}

void CScpiParser::SkipRefusedBlock(bool bIndefinite)
{
    ForgetKnownStates();
    DropChunk();
    IQVScpiInputBuffer* pInput = GetInputBuffer();
    if (pInput == nullptr) {
        return;
    }
    const uint64_t capacity = pInput->GetMaxSize();
    uint64_t remaining = bIndefinite ? UINT64_MAX : GetBlockLength();
    uint64_t offset = GetInpBufOffs();
    while (remaining != 0) {
        if (offset >= capacity) {
            // Nothing is held at the capacity: the skipped bytes make room.
            pInput->Discard(offset, 0);
            offset = 0;
        }
        const char* data = nullptr;
        uint64_t count = 0;
        uint8_t end = 0;
        const int32_t result = pInput->GetPointer(offset, std::min(remaining, capacity - offset), &data, &count, &end);
        if (result != 0) {
            SetInputState(result);
            m_bStop = true;
            return;
        }
        count = std::min(count, remaining);
        if (bIndefinite && (end != 0 || count == 0)) {
            // The LF that ends the message is no block byte.
            if (count != 0 && data != nullptr && data[count - 1] == '\n') {
                --count;
            }
            offset += count;
            break;
        }
        if (count == 0) {
            break;
        }
        offset += count;
        remaining -= count;
    }
    SetInpBufOffs(offset);
}

void CScpiParser::OnIndefiniteBlock(bool bStripLf)
{
    ForgetKnownStates();
    for (CCommandCandidate& c : m_Candidates) {
        c.SetPendingKind(CCommandCandidate::kPendingBlock);
    }
    DropChunk();
    const uint64_t start = GetInpBufOffs();
    IQVScpiInputBuffer* pInput = GetInputBuffer();
    const uint64_t capacity = pInput != nullptr ? pInput->GetMaxSize() : 0;
    if (pInput == nullptr || start >= capacity) {
        FailWithMask(-161, kMaskEndOnly);
        return;
    }
    const char* data = nullptr;
    uint64_t count = 0;
    uint8_t end = 0;
    const int32_t result = pInput->GetPointer(start, capacity - start, &data, &count, &end);
    if (result != 0) {
        SetInputState(result);
        m_bStop = true;
        return;
    }
    count = std::min(count, capacity - start);
    uint64_t length = count;
    if (end == 0) {
        // The end lies beyond the buffer: the command reads the block.
        m_bStop = true;
    } else if (bStripLf) {
        if (count == 0 || data == nullptr || data[count - 1] != '\n') {
            SetInpBufOffs(start + count);
            FailWithMask(-161, kMaskEndOnly);
            return;
        }
        length = count - 1;
    }
    // A final LF stays in the input and ends the message.
    SetInpBufOffs(start + length);
    HandOnBlock(start, length, length, end != 0, true, bStripLf);
    if (end == 0) {
        SetErrorIfNone(kBlockContinuation);
    }
    if (GetPendingError() != 0 && GetPendingError() != kBlockContinuation) {
        return;
    }
    ClearUnitText();
    SetExpectedTokens(kMaskMessageEnd);
}

}  // namespace QvOrvane
