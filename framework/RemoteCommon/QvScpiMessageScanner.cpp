#include "RemoteCommon/QvScpiMessageScanner.h"

namespace QvOrvane {

namespace {

bool IsDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// IEEE 488.2 white space: every byte up to the blank but NL.
bool IsWhiteSpace(char byte)
{
    return static_cast<unsigned char>(byte) <= 0x20 && byte != '\n';
}

}  // namespace

bool CScpiMessageScanner::Step(char byte)
{
    switch (m_eState) {
    case EState::UnitStart:
        if (byte == '\n') {
            return true;
        }
        if (!IsWhiteSpace(byte) && byte != ';') {
            m_eState = EState::Header;
        }
        return false;
    case EState::Header:
        if (byte == '\n') {
            m_eState = EState::UnitStart;
            return true;
        }
        if (byte == ';') {
            m_eState = EState::UnitStart;
        } else if (IsWhiteSpace(byte)) {
            m_eState = EState::Data;
        }
        return false;
    case EState::Data: return StepData(byte);
    case EState::DoubleQuoted:
        if (byte == '"') {
            m_eState = EState::Data;
        }
        return false;
    case EState::SingleQuoted:
        if (byte == '\'') {
            m_eState = EState::Data;
        }
        return false;
    case EState::Hash:
        if (byte == '0') {
            m_eState = EState::Indefinite;
            return false;
        }
        if (byte > '0' && byte <= '9') {
            m_eState = EState::BlockDigits;
            m_nDigits = static_cast<uint8_t>(byte - '0');
            m_nBlockLeft = 0;
            return false;
        }
        m_eState = EState::Data;
        return StepData(byte);
    case EState::BlockDigits:
        if (!IsDigit(byte)) {
            m_eState = EState::Data;
            return StepData(byte);
        }
        m_nBlockLeft = m_nBlockLeft * 10 + static_cast<uint64_t>(byte - '0');
        if (--m_nDigits == 0) {
            m_eState = m_nBlockLeft > 0 ? EState::BlockBytes : EState::Data;
        }
        return false;
    case EState::BlockBytes:
        if (--m_nBlockLeft == 0) {
            m_eState = EState::Data;
        }
        return false;
    case EState::Indefinite:
        if (byte == '\n' && m_eIndefiniteEnd == EIndefiniteEnd::AtLf) {
            m_eState = EState::UnitStart;
            return true;
        }
        return false;
    }
    return false;
}

bool CScpiMessageScanner::StepData(char byte)
{
    switch (byte) {
    case '\n': m_eState = EState::UnitStart; return true;
    case ';': m_eState = EState::UnitStart; break;
    case '"': m_eState = EState::DoubleQuoted; break;
    case '\'': m_eState = EState::SingleQuoted; break;
    case '#': m_eState = EState::Hash; break;
    default: break;
    }
    return false;
}

size_t CScpiMessageScanner::Scan(const char* pBytes, size_t count, bool& bEnded)
{
    bEnded = false;
    size_t i = 0;
    while (i < count) {
        // The bytes a state stays in: passed without a step each.
        switch (m_eState) {
        case EState::Header:
            while (i < count && pBytes[i] != ';' && !IsWhiteSpace(pBytes[i]) && pBytes[i] != '\n') {
                ++i;
            }
            break;
        case EState::Data:
            while (i < count && pBytes[i] != '\n' && pBytes[i] != ';' && pBytes[i] != '"' && pBytes[i] != '\'' &&
                   pBytes[i] != '#') {
                ++i;
            }
            break;
        case EState::DoubleQuoted:
            while (i < count && pBytes[i] != '"') {
                ++i;
            }
            break;
        case EState::SingleQuoted:
            while (i < count && pBytes[i] != '\'') {
                ++i;
            }
            break;
        case EState::Indefinite:
            // Over the raw socket it ends at an NL; otherwise at END only.
            if (m_eIndefiniteEnd == EIndefiniteEnd::AtLf) {
                while (i < count && pBytes[i] != '\n') {
                    ++i;
                }
            } else {
                i = count;
            }
            break;
        case EState::BlockBytes: return i;
        default: break;
        }
        if (i == count) {
            break;
        }
        if (Step(pBytes[i++])) {
            bEnded = true;
            break;
        }
    }
    return i;
}

size_t CScpiMessageScanner::SkipBlockBytesInBlock(size_t available)
{
    const size_t n = m_nBlockLeft < available ? static_cast<size_t>(m_nBlockLeft) : available;
    m_nBlockLeft -= n;
    if (m_nBlockLeft == 0) {
        m_eState = EState::Data;
    }
    return n;
}

void CScpiMessageScanner::Reset()
{
    m_eState = EState::UnitStart;
    m_nDigits = 0;
    m_nBlockLeft = 0;
}

}  // namespace QvOrvane
