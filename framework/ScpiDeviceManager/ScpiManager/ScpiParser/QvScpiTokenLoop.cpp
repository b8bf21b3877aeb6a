// The token loop of the SCPI parser: one program message unit, token by
// token, dispatched on the token class and checked against the mask of the
// tokens that may come next.

#include "QvCommandTreeRecord.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiParser.h"
#include "ScpiLexerInline.h"
#include "ScpiLexerTables.h"

#include <algorithm>
#include <bit>

namespace QvOrvane {

using namespace ScpiToken;

namespace {

constexpr uint32_t kMaskUnitStart = CCMD | MNEM | COMP | UNIT | MESS;
constexpr uint32_t kMaskAfterHeader = COMP | CmdTree::NSUFF | QMARK | HDR | UNIT | MESS;
constexpr uint32_t kMaskAfterCommon = QMARK | HDR | UNIT | MESS;
constexpr uint32_t kMaskEndOnly = UNIT | MESS;
constexpr uint32_t kNumberTokens = ARG_PINT | ARG_NINT | ARG_PFLOAT_S | ARG_NFLOAT_S | ARG_HEX | ARG_BIN | ARG_OCT;
constexpr uint32_t kNumericClasses = kNumberTokens;
constexpr uint32_t kBlockTokens = ARG_IBLOCK | ARG_DBLOCK;
constexpr uint32_t kHdrSet = CmdTree::HDR_SET;

// The bit number of a token class, which is one bit: dense numbers, which a
// switch takes through a table; 32 for no class or more than one bit.
constexpr uint32_t BitOf(uint32_t token)
{
    return token != 0 && (token & (token - 1)) == 0 ? static_cast<uint32_t>(std::countr_zero(token)) : 32;
}

}  // namespace

static_assert(ParserMode_UndefinedHeaderErrors == 0x2, "ModeBit2 reads this bit");

bool CScpiParser::FirstCandidateHasNoParameter() const
{
    return m_Candidates.empty() || m_Candidates.front().GetParameters().empty();
}

void CScpiParser::ResetParser()
{
    SetExpectedTokens(kMaskUnitStart);
    SetPendingError(0);
    m_bFlushAfterUnit = 0;
    m_bHeaderLookedUp = false;
    m_uLevelIndex = 1;
    m_uRestoredLevelCount = 1;
    m_aLevelSuffixes.fill(1);
    // The header path is restored when the unit's first token shows that it
    // reads it: a unit that begins with ':' or '*' does not.
    m_pDeferredPath = nullptr;
    m_uLevelCount = 0;
    m_bShortHeaderValid = false;
    m_bPathPending = true;
    m_bPathTaken = false;
    m_bPathRestored = false;
    m_bNewHeader = true;
    m_bSeparatorTolerated = false;
    // The unit before released its candidates' blocks as it returned.
    ClearCandidates();
    m_bQuery = false;
    ResetToken();
}

void CScpiParser::TakeHeaderPath()
{
    m_bPathPending = false;
    m_bPathTaken = true;
    m_bPathRestored = true;
    RestoreHeaderPath();
    m_uLevelIndex = m_uRestoredLevelCount;
}

[[gnu::always_inline]] inline void CScpiParser::OnHeaderSeparator()
{
    LookUpHeader(HDR);
    if (GetPendingError() == 0) {
        ForEachCandidate(HDR);
    } else {
        // A failed header takes no parameters: only the end may follow.
        SetExpectedTokens(kMaskEndOnly);
    }
}

// The header separator that follows a header token in the fetched bytes is
// taken at once, as the loop's next turn would take it.
[[gnu::always_inline]] inline void CScpiParser::TakeSeparatorAfterHeader()
{
    if (!m_bStop && GetPendingError() != -113 && TakeHeaderSeparator()) {
        OnHeaderSeparator();
    }
}

// Inlined into the token loop, its only caller.
[[gnu::always_inline]] inline void CScpiParser::EndOfUnit(uint32_t tokenClass)
{
    m_bStop = true;
    if (!m_bHeaderLookedUp) {
        LookUpHeader(tokenClass);
    }
    if (GetPendingError() != 0) {
        return;
    }
    if (m_bRelaxed && GetTokenClass() == HDR && !m_bStop) {
        // The digits glued to the last mnemonic are read again as the first parameter.
        ForEachCandidate(HDR);
        return;
    }
    DeliverPendingValues();
}

void CScpiParser::ParseTokens()
{
    m_bRelaxed = m_Flags.relaxed;
    m_bAbbreviation = m_Flags.abbreviation;
    SetRelaxedSyntax(m_bRelaxed);
    if (!m_bHeaderLookedUp) {
        SkipUnitSeparators();
        if (GetInputState() < 0) {
            return;
        }
    }
    m_bStop = false;
    while (GetPendingError() != -113) {
        const int32_t result = NextToken();
        if (result != kTokenReady) {
            // The end inside a token, or the input broke the read off.
            if (result == kEndInsideToken) {
                SetErrorIfNone(-102);
            }
            m_bStop = true;
            return;
        }
        uint32_t token = GetTokenClass();
        if (m_bPathPending) {
            if (token == CCMD || token == COMP) {
                // A common command keeps the path; a ':' replaces it.
                m_bPathPending = false;
            } else {
                TakeHeaderPath();
            }
        }
        if ((token & GetExpectedTokens()) == 0) {
            const uint64_t sinceMark = GetUngetCount() - std::min(GetUngetCount(), m_uHeaderStartMark);
            if (m_bRelaxed && (GetExpectedTokens() & HDR) != 0 && !m_bSeparatorTolerated && sinceMark != 0) {
                // A missing header separator is tolerated, once per unit:
                // the token is read again as the first parameter.
                m_bSeparatorTolerated = true;
                StepBack(sinceMark);
                token = HDR;
                SetTokenClass(HDR);
            } else {
                OnUnexpectedToken(token);
                if (m_bStop) {
                    return;
                }
                if ((token & kBlockTokens) != 0) {
                    // A refused block is data all the same: its bytes run
                    // no units.
                    SkipRefusedBlock(token == ARG_IBLOCK);
                    if (m_bStop) {
                        return;
                    }
                }
                if (token != UNIT && token != MESS) {
                    continue;
                }
            }
        }
        // A token class is one bit, or none: its bit number is BitOf's.
        switch (static_cast<uint32_t>(std::countr_zero(token))) {
        case BitOf(CCMD):
            SetPendingError(0);
            m_aLevelSuffixes.fill(1);
            m_uHeaderStartMark = GetUngetCount();
            m_bCommonTree = true;
            m_uRestoredLevelCount = 1;
            // Common commands do not continue the header path.
            m_uLevelIndex = 1;
            StoreLevel();
            SetExpectedTokens(kMaskAfterCommon);
            TakeSeparatorAfterHeader();
            break;
        case BitOf(MNEM):
            m_uHeaderStartMark = GetUngetCount();
            if (!m_Candidates.empty()) {
                OnCharacterData();
                break;
            }
            if (!CheckMnemonicLength()) {
                break;
            }
            m_uLevelIndex = m_uRestoredLevelCount;
            m_bNewHeader = false;
            SetExpectedTokens(kMaskAfterHeader);
            m_bCommonTree = false;
            StoreLevel();
            TakeSeparatorAfterHeader();
            break;
        case BitOf(COMP):
            m_uHeaderStartMark = GetUngetCount();
            if (!CheckMnemonicLength()) {
                break;
            }
            if (m_bNewHeader) {
                // The unit's first header token: the level suffixes are still
                // the ones ResetParser filled, as no level has been stored.
                SetPendingError(0);
                m_RestoredPath.clear();
                m_bPathTaken = true;
                m_bPathRestored = false;
                m_pDeferredPath = nullptr;
                m_FlatTable.ClearHeaderPath();
                m_uLevelIndex = 0;
                m_uRestoredLevelCount = 1;
                m_uLevelCount = 0;
                m_bShortHeaderValid = false;
                m_bNewHeader = false;
            }
            SetExpectedTokens(kMaskAfterHeader);
            ++m_uLevelIndex;
            StoreLevel();
            m_bCommonTree = false;
            TakeSeparatorAfterHeader();
            break;
        case BitOf(QMARK): {
            m_bQuery = true;
            LookUpHeader(QMARK);
            uint32_t mask = GetExpectedTokens() & ~QMARK;
            if ((mask & kHdrSet) != 0 || (mask & HDR) == 0) {
                mask |= UNIT | MESS;
            }
            SetExpectedTokens(mask);
            break;
        }
        case BitOf(HDR): OnHeaderSeparator(); break;
        case BitOf(UNIT):
        case BitOf(MESS):
            if (token == MESS) {
                SetInputState(kInputEnded);
            }
            EndOfUnit(token);
            break;
        case BitOf(ARG_PINT):
        case BitOf(ARG_NINT):
        case BitOf(ARG_PFLOAT_S):
        case BitOf(ARG_NFLOAT_S): OnDecimalNumber(token); break;
        case BitOf(ARG_HEX): OnRadixNumber(16); break;
        case BitOf(ARG_BIN): OnRadixNumber(2); break;
        case BitOf(ARG_OCT): OnRadixNumber(8); break;
        case BitOf(ARG_IBLOCK): OnIndefiniteBlock(true); break;
        case BitOf(ARG_DBLOCK): OnDefiniteBlock(); break;
        case BitOf(ARG_STRG): OnStringOrExpression(CCommandCandidate::kPendingString); break;
        case BitOf(ARG_EXPR): OnStringOrExpression(CCommandCandidate::kPendingExpression); break;
        case BitOf(EXP): OnExponent(); break;
        case BitOf(SUFF): OnUnitSuffix(); break;
        case BitOf(DATA): OnDataSeparator(); break;
        default:
            SetErrorIfNone(-100);
            SetExpectedTokens(kMaskEndOnly);
            break;
        }
        if (m_bStop) {
            return;
        }
        // A ';' right after the token ends the unit in this turn.
        if (MayEndUnitNext() && GetPendingError() != -113 && TakeUnitSeparator()) {
            EndOfUnit(UNIT);
            if (m_bStop) {
                return;
            }
        }
    }
}

void CScpiParser::OnUnexpectedToken(uint32_t tokenClass)
{
    const int16_t error = ChooseUnexpectedError(tokenClass, GetExpectedTokens());
    SetErrorIfNone(error);
    if (error == -113) {
        m_bStop = true;
    }
    SetExpectedTokens(kMaskEndOnly);
    for (CCommandCandidate& c : m_Candidates) {
        c.SetPendingKind(0);
    }
}

int16_t CScpiParser::ChooseUnexpectedError(uint32_t token, uint32_t mask) const
{
    const bool mode2 = ModeBit2();
    if (!m_bHeaderLookedUp) {
        return mode2 && token == SYNERR ? -113 : -103;
    }
    if ((token == MNEM || token == SUFF) && !m_Candidates.empty() &&
        m_Candidates.front().GetPendingKind() == ScpiParameter_Numeric) {
        // A suffix behind a number, also after white space, that the
        // parameter does not take.
        return -138;
    }
    if ((mask & (DATA | HDR)) == 0) {
        const bool exactlyEnd = mask == kMaskEndOnly;
        const int16_t endError = FirstCandidateHasNoParameter() ? -108 : -103;
        if (token == MNEM) {
            if (exactlyEnd) {
                // Character data still pending has been received too: a
                // second one without a comma is a missing separator.
                const bool pending = !m_Candidates.empty() && m_Candidates.front().GetPendingKind() != 0;
                return FirstCandidateHasNoParameter() && !pending && !mode2 ? -108 : -103;
            }
            return -148;
        }
        if ((token & kNumberTokens) != 0) {
            if ((mask & kNumericClasses) != 0) {
                return -104;
            }
            return exactlyEnd ? endError : -128;
        }
        if ((token & (ARG_STRG | ARG_EXPR | kBlockTokens)) != 0) {
            if (exactlyEnd) {
                return endError;
            }
            if (token == ARG_STRG) {
                return -158;
            }
            if (token == ARG_EXPR) {
                return -178;
            }
            return (mask & kBlockTokens) != 0 ? -104 : -168;
        }
        if (token == DATA) {
            return -103;
        }
        if (token == MESS) {
            return mode2 && (mask & MESS) == 0 ? -113 : -103;
        }
        if (token == QMARK || token == HDR || token == UNIT) {
            return -103;
        }
        return -102;
    }
    // A parameter is still expected.
    if (token == UNIT || token == MESS) {
        if (!mode2) {
            return -109;
        }
        if (m_Candidates.empty()) {
            return (mask & HDR) != 0 ? -109 : -113;
        }
        for (const CCommandCandidate& c : m_Candidates) {
            if (c.GetFirstParameterRow() != 0) {
                return -109;
            }
        }
        return -113;
    }
    if (!mode2) {
        return -103;
    }
    if (m_Candidates.empty()) {
        const bool queryRule = m_bQuery && mask != 0 && (mask & (QMARK | UNIT | MESS)) == 0;
        const bool keptRule = !m_bCandidateKept && (mask & HDR) != 0 && (mask & QMARK) == 0;
        return queryRule || keptRule ? -103 : -113;
    }
    const bool byFollow = (mask & (QMARK | HDR)) != 0;
    for (const CCommandCandidate& c : m_Candidates) {
        const uint32_t accepted = byFollow ? c.GetCommand()->GetFollow() : c.GetExpectedTokens();
        if ((accepted & token) == 0) {
            return -113;
        }
    }
    return -103;
}

}  // namespace QvOrvane
