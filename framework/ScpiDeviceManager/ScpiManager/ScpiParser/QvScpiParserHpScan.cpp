// The scanner of the HP-syntax parser: a state machine of 21 states over 19
// character classes, with a next state and an action in each cell. It reads
// the input buffer directly, one byte at a time, waiting at most the given
// time for a byte that has not arrived.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "QvHpCommandTable.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserHp.h"
#include "QvSystemError.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kStates = 21;
constexpr uint32_t kClasses = 19;
constexpr uint32_t kClassLineFeed = 11;
constexpr uint32_t kClassNoChar = 18;

struct SHpCell {
    uint8_t next;
    uint8_t action;
};

// [state][class] = {next state, action}
constexpr SHpCell kCells[kStates][kClasses] = {
    // clang-format off
    {{4, 1}, {4, 1}, {4, 1}, {3, 0}, {3, 0}, {0, 3}, {4, 1}, {0, 3}, {4, 1}, {4, 1}, {4, 1}, {0, 5}, {3, 0}, {4, 1}, {4, 1}, {4, 1}, {4, 1}, {4, 1}, {0, 5}}, // 0
    {{11, 6}, {11, 6}, {12, 6}, {7, 11}, {7, 11}, {1, 14}, {1, 14}, {9, 1}, {1, 14}, {1, 14}, {1, 14}, {1, 5}, {9, 1}, {1, 14}, {11, 6}, {1, 14}, {1, 14}, {9, 1}, {1, 5}}, // 1
    {{6, 9}, {2, 10}, {2, 10}, {6, 9}, {6, 9}, {2, 10}, {2, 10}, {2, 10}, {5, 1}, {2, 10}, {2, 10}, {2, 5}, {2, 10}, {2, 10}, {6, 9}, {2, 10}, {5, 1}, {2, 10}, {2, 5}}, // 2
    {{0, 20}, {3, 0}, {0, 20}, {3, 0}, {3, 0}, {0, 20}, {0, 21}, {0, 20}, {0, 21}, {0, 21}, {0, 21}, {0, 21}, {0, 20}, {0, 20}, {0, 20}, {0, 20}, {0, 21}, {0, 20}, {0, 21}}, // 3
    {{4, 1}, {4, 1}, {4, 1}, {3, 0}, {3, 0}, {0, 3}, {4, 1}, {0, 3}, {4, 1}, {4, 1}, {4, 1}, {0, 5}, {3, 0}, {4, 1}, {4, 1}, {4, 1}, {4, 1}, {4, 1}, {0, 5}}, // 4
    {{6, 9}, {2, 10}, {2, 10}, {6, 9}, {6, 9}, {2, 10}, {2, 10}, {2, 10}, {5, 1}, {2, 10}, {2, 10}, {2, 5}, {2, 10}, {2, 10}, {6, 9}, {2, 10}, {5, 1}, {2, 10}, {2, 5}}, // 5
    {{2, 10}, {2, 10}, {2, 10}, {6, 9}, {6, 9}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}, {2, 10}}, // 6
    {{1, 12}, {7, 11}, {1, 12}, {7, 11}, {7, 11}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}, {1, 12}}, // 7
    {{9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {10, 1}, {9, 15}, {9, 15}, {8, 13}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {10, 1}, {9, 15}, {8, 13}}, // 8
    {{9, 6}, {9, 6}, {9, 6}, {9, 6}, {9, 6}, {9, 6}, {9, 6}, {9, 13}, {9, 6}, {9, 6}, {9, 6}, {9, 13}, {9, 13}, {9, 6}, {9, 6}, {9, 6}, {9, 6}, {9, 13}, {8, 13}}, // 9
    {{9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {10, 1}, {9, 15}, {9, 15}, {8, 13}, {9, 15}, {9, 15}, {9, 15}, {9, 15}, {10, 1}, {9, 15}, {8, 13}}, // 10
    {{1, 7}, {11, 6}, {12, 6}, {13, 19}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}}, // 11
    {{1, 7}, {12, 6}, {1, 7}, {13, 19}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 7}}, // 12
    {{14, 6}, {14, 6}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {14, 6}, {1, 18}, {1, 18}, {1, 18}, {1, 18}}, // 13
    {{1, 18}, {14, 6}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}, {1, 18}}, // 14
    {{15, 2}, {15, 2}, {15, 2}, {15, 4}, {15, 4}, {15, 14}, {15, 14}, {15, 16}, {16, 1}, {15, 14}, {16, 1}, {15, 5}, {15, 16}, {15, 14}, {15, 2}, {17, 1}, {15, 8}, {15, 16}, {15, 5}}, // 15
    {{15, 2}, {15, 2}, {15, 2}, {15, 4}, {15, 4}, {15, 14}, {15, 14}, {15, 16}, {16, 1}, {15, 14}, {16, 1}, {15, 5}, {15, 16}, {15, 14}, {15, 2}, {17, 1}, {15, 8}, {15, 16}, {15, 5}}, // 16
    {{15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}, {15, 17}}, // 17
    {{18, 2}, {18, 2}, {18, 2}, {18, 4}, {18, 4}, {18, 14}, {18, 14}, {18, 14}, {19, 1}, {19, 1}, {19, 1}, {18, 5}, {18, 16}, {18, 14}, {18, 2}, {20, 1}, {18, 8}, {18, 16}, {18, 5}}, // 18
    {{18, 2}, {18, 2}, {18, 2}, {18, 4}, {18, 4}, {18, 14}, {18, 14}, {18, 14}, {19, 1}, {19, 1}, {19, 1}, {18, 5}, {18, 16}, {18, 14}, {18, 2}, {20, 1}, {18, 8}, {18, 16}, {18, 5}}, // 19
    {{18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}, {18, 17}}, // 20
    // clang-format on
};

// Class of a byte in the fixed table (0..18; 18 for no character).
uint32_t FixedHpClass(int c) noexcept
{
    if (c < 0) {
        return kClassNoChar;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') {
        return 1;
    }
    if (u == 'E' || u == 'e') {
        return 3;
    }
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '[' || u == ']' || u == '_') {
        return 4;
    }
    switch (u) {
    case '+': return 0;
    case '.': return 2;
    case '*': return 5;
    case '?': return 6;
    case ':': return 7;
    case ' ': return 8;
    case ';': return 9;
    case ',': return 10;
    case '\n': return kClassLineFeed;
    case '@': return 12;
    case '-': return 14;
    case '#': return 15;
    case 0x1F: return 16;
    case '!':
    case '"':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '/':
    case '\\':
    case '~': return 17;
    default: break;
    }
    return u < 0x1F ? 8 : 13;
}

bool IsInputAbort(int32_t result)
{
    return result == QvScpiInput_Stopping || result == QvScpiInput_Closed || result == QvScpiInput_DeviceClear;
}

int Lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Case-insensitive comparison of a table text (at most 16 bytes, stopping at
// its NUL) with key over n bytes.
bool EqualsNoCase(const char* text, const std::string& key, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const int a = Lower(static_cast<unsigned char>(i < SHpCmdTableEntry::kKeySize ? text[i] : '\0'));
        const int b = Lower(static_cast<unsigned char>(i < key.size() ? key[i] : '\0'));
        if (a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
    }
    return true;
}

}  // namespace

uint32_t CScpiParserHp::ClassifyHpChar(int c) const
{
    if (m_cOpenQuote == 0 && !m_OwnTerminators.empty() &&
        m_OwnTerminators.find(static_cast<char>(c)) != std::string::npos) {
        return kClassLineFeed;
    }
    return FixedHpClass(c);
}

CScpiParserHp::SHpChar CScpiParserHp::ReadHpChar(uint32_t wait)
{
    SHpChar ch;
    if (GetChunkCount() == 0) {
        IQVScpiInputBuffer* pInput = GetInputBuffer();
        if (pInput == nullptr) {
            return ch;
        }
        char byte = 0;
        uint64_t count = 0;
        const int32_t result = pInput->ReadTimeout(GetInpBufOffs(), 1, wait, &byte, &count);
        if (IsInputAbort(result)) {
            SetInputState(result);
            ch.c = 0;
            ch.cls = FixedHpClass(0);
            ch.failed = true;
            return ch;
        }
        if (result != 0) {
            QV_SYSTEM_ERROR("iResult == 0", this, "Unexpected result code from input buffer.", -1);
        }
        if (count == 0) {
            // Nothing more of this message came in time.
            return ch;
        }
    }
    // The byte is there: the lexer's read makes the buffer's block current.
    ReadCharacter();
    if (GetInputState() < 0) {
        ch.c = 0;
        ch.failed = true;
        return ch;
    }
    if (!HasCurrentChar()) {
        return ch;
    }
    ch.c = GetCurrentChar();
    ch.cls = ClassifyHpChar(ch.c);
    ch.consumed = true;
    ++m_uTokenRead;
    return ch;
}

void CScpiParserHp::UnRead(uint64_t count)
{
    count = std::min(count, GetUngetCount());
    if (count == 0) {
        return;
    }
    StepBack(count);
    m_uTokenRead -= std::min(count, m_uTokenRead);
}

void CScpiParserHp::UnReadCurrent()
{
    if (m_Char.consumed) {
        UnRead(1);
        m_Char.consumed = false;
    }
}

void CScpiParserHp::UnReadToken()
{
    UnRead(m_uTokenRead);
    m_Char.consumed = false;
}

void CScpiParserHp::MarkTokenStart()
{
    m_pTokenStart = GetChunkCount() != 0 ? GetChunk() : nullptr;
    m_uTokenLength = 0;
}

void CScpiParserHp::TakeCurrent()
{
    if (!m_Char.consumed) {
        return;
    }
    if (m_pTokenStart == nullptr || m_uTokenLength == 0) {
        m_pTokenStart = GetChunk() - 1;
        m_uTokenLength = 0;
    }
    ++m_uTokenLength;
}

bool CScpiParserHp::MapHpScanResult(int32_t token)
{
    switch (token) {
    case kNotHpSyntax:
        SetInputState(QvScpiParser_NotTaken);
        SetStopFlag(true);
        return true;
    case kReadFailed: SetStopFlag(true); return true;
    case kNoSuchHeader:
        SetPendingError(-113);
        SetStopFlag(true);
        return true;
    case kMessageEnd: SetInputState(kInputEnded); return false;
    case kBadBlockHeader: return true;
    default: return false;
    }
}

bool CScpiParserHp::HeaderCharacter(int32_t& token)
{
    m_Key.push_back(static_cast<char>(m_Char.c));
    const CHpCommandTable& table = GetFlatTable().GetHpTable();
    if (const SHpCmdTableEntry* e = table.Find(m_Key)) {
        m_pCurrentEntry = e;
        m_HeaderText = m_Key.substr(0, kMaxHeaderText);
        m_uMatchLength = m_Key.size();
        return false;
    }
    if (m_pCurrentEntry == nullptr) {
        if (m_Key.size() < kMaxUnmatched) {
            return false;
        }
        UnRead(m_Key.size());
        token = kNoSuchHeader;
        return true;
    }
    if (table.HasLongerKey(m_pCurrentEntry, m_Key)) {
        return false;
    }
    UnRead(m_Key.size() - m_uMatchLength);
    token = kHeaderMatched;
    return true;
}

bool CScpiParserHp::HeaderEnd(int32_t& token, bool bAppend)
{
    if (bAppend) {
        // A character that may end a key: try it as the key's last one.
        m_Key.push_back(static_cast<char>(m_Char.c));
        if (const SHpCmdTableEntry* e = GetFlatTable().GetHpTable().Find(m_Key)) {
            m_pCurrentEntry = e;
            m_HeaderText = m_Key.substr(0, kMaxHeaderText);
            m_uMatchLength = m_Key.size();
            token = kHeaderMatched;
            return true;
        }
        const uint64_t key = m_Key.size() - (m_Char.consumed ? 0 : 1);
        if (m_pCurrentEntry != nullptr) {
            UnRead(key - m_uMatchLength);
            token = kHeaderMatched;
        } else {
            UnRead(key);
            token = kNoSuchHeader;
        }
        return true;
    }
    const uint64_t current = m_Char.consumed ? 1 : 0;
    if (m_pCurrentEntry != nullptr) {
        UnRead(m_Key.size() - m_uMatchLength + current);
        token = kHeaderMatched;
    } else {
        UnRead(m_Key.size() + current);
        token = kNoSuchHeader;
    }
    return true;
}

bool CScpiParserHp::ListCharacter(const SHpList& list, int32_t matchedToken, int32_t& token)
{
    int32_t& matched = matchedToken == kUnitMatched ? m_iMatchedUnit : m_iMatchedKeyword;
    m_Key.push_back(static_cast<char>(m_Char.c));
    for (int32_t i = 0; i < list.count; ++i) {
        if (EqualsNoCase(list.records[list.first + i].List.Text, m_Key, SHpCmdTableEntry::kKeySize)) {
            matched = list.first + i;
            m_uMatchLength = m_Key.size();
            return false;
        }
    }
    if (matched == 0) {
        if (m_Key.size() < kMaxUnmatched) {
            return false;
        }
        UnReadToken();
        token = kUnitEnded;
        return true;
    }
    for (int32_t i = 0; i < list.count; ++i) {
        if (EqualsNoCase(list.records[list.first + i].List.Text, m_Key, m_Key.size())) {
            return false;
        }
    }
    UnRead(m_Key.size() - m_uMatchLength);
    token = matchedToken;
    return true;
}

bool CScpiParserHp::ExponentBegins(int32_t& token)
{
    TakeCurrent();
    m_uExponentOffset = m_uTokenLength;
    const SHpChar e = m_Char;
    m_Char = ReadHpChar(m_uParameterWait);
    if (m_Char.failed) {
        token = kReadFailed;
        return true;
    }
    const uint32_t cls = m_Char.cls;
    UnReadCurrent();
    m_Char = e;
    if (cls == 0 || cls == 1 || cls == 14) {
        m_bNumberHasExponent = true;
        return false;
    }
    // No exponent follows: the E is not part of the number.
    UnReadCurrent();
    m_uTokenLength -= std::min<uint64_t>(1, m_uTokenLength);
    token = kNumber;
    return true;
}

void CScpiParserHp::ExponentEnds()
{
    UnReadCurrent();
    const uint64_t from = std::min(m_uExponentOffset, m_uTokenLength);
    const std::string digits(m_pTokenStart != nullptr ? m_pTokenStart + from : "", m_uTokenLength - from);
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(digits.c_str(), &end, 10);
    // Out of range: the nearest 32-bit value.
    m_iExponent = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

int32_t CScpiParserHp::ScanHp(uint32_t startState, uint32_t wait)
{
    uint32_t state = startState;
    int32_t token = kNotHpSyntax;
    m_Key.clear();
    m_uMatchLength = 0;
    m_uTokenRead = 0;
    for (;;) {
        m_Char = ReadHpChar(wait);
        if (m_Char.failed) {
            return kReadFailed;
        }
        const SHpCell cell = kCells[state][m_Char.cls];
        bool bEnd = false;
        switch (cell.action) {
        case 0: bEnd = HeaderCharacter(token); break;
        case 1:
            ClearUngetCount();
            m_uTokenRead = 0;
            if (startState == kStartHeader) {
                ClearUnitText();
            }
            break;
        case 2:
        case 4:
            UnReadCurrent();
            MarkTokenStart();
            token = cell.action == 2 ? kNumber : kCharacterData;
            break;
        case 3:
            UnReadCurrent();
            token = kNoSuchHeader;
            break;
        case 5:
            if (FixedHpClass(m_Char.c) == kClassLineFeed) {
                token = kMessageEnd;
                SetInputState(kInputEnded);
            } else {
                token = kUnitEnded;
                m_bFlushAfterUnit = 1;
            }
            break;
        case 6: TakeCurrent(); break;
        case 7:
            UnReadCurrent();
            ClearUngetCount();
            m_uTokenRead = 0;
            token = kNumber;
            break;
        case 8:
            UnReadCurrent();
            token = kBlockData;
            break;
        case 9: bEnd = ListCharacter(m_UnitList, kUnitMatched, token); break;
        case 10:
            if (m_iMatchedUnit == 0) {
                UnReadToken();
                token = kUnitEnded;
            } else {
                UnRead(m_Key.size() - m_uMatchLength + (m_Char.consumed ? 1 : 0));
                token = kUnitMatched;
            }
            break;
        case 11:
            if (m_KeywordList.IsEmpty()) {
                TakeCurrent();
            } else {
                bEnd = ListCharacter(m_KeywordList, kCharacterData, token);
            }
            break;
        case 12:
            if (m_KeywordList.IsEmpty()) {
                UnReadCurrent();
                token = kCharacterData;
            } else if (m_iMatchedKeyword != 0) {
                UnRead(m_Key.size() - m_uMatchLength + (m_Char.consumed ? 1 : 0));
                token = kCharacterData;
            } else {
                UnReadToken();
                token = kUnitEnded;
            }
            break;
        case 13: {
            const bool quote = m_Char.consumed && m_Char.c == static_cast<unsigned char>(m_cOpenQuote);
            const bool lineEnd = m_Char.cls == kClassLineFeed && (m_cOpenQuote == '\n' || !m_Char.consumed);
            if (quote || lineEnd) {
                m_cOpenQuote = 0;
                ClearUngetCount();
                m_uTokenRead = 0;
                token = kString;
                bEnd = true;
            } else {
                TakeCurrent();
            }
            break;
        }
        case 14:
            UnReadToken();
            token = kUnitEnded;
            break;
        case 15:
            if (m_Char.consumed) {
                m_pTokenStart = GetChunk() - 1;
                m_uTokenLength = 1;
            }
            break;
        case 16:
            UnReadCurrent();
            m_cOpenQuote = static_cast<char>(m_Char.c);
            m_pTokenStart = GetChunk() + 1;
            m_uTokenLength = 0;
            token = kString;
            break;
        case 17:
            if (m_Char.consumed && m_Char.c == 'A') {
                token = kBlockA;
            } else if (m_Char.consumed && m_Char.c == 'I') {
                token = kBlockI;
            } else {
                if (GetPendingError() == 0) {
                    SetPendingError(-161);
                }
                token = kBadBlockHeader;
            }
            break;
        case 18:
            ExponentEnds();
            // The number ends with its exponent.
            token = kNumber;
            break;
        case 19: bEnd = ExponentBegins(token); break;
        case 20: bEnd = HeaderEnd(token, true); break;
        case 21: bEnd = HeaderEnd(token, false); break;
        default: break;
        }
        if (bEnd || cell.next == startState) {
            return token;
        }
        state = cell.next;
    }
}

}  // namespace QvOrvane
