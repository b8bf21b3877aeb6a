#include "RemoteCommon/QvScpiMessageScanner.h"

namespace QvOrvane {

namespace {

bool IsDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

}  // namespace

bool CScpiMessageScanner::Step(char byte)
{
    switch (m_eState) {
    case EState::DoubleQuoted:
        if (byte == '"') {
            m_eState = EState::Text;
        }
        return false;
    case EState::SingleQuoted:
        if (byte == '\'') {
            m_eState = EState::Text;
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
        m_eState = EState::Text;
        break;
    case EState::BlockDigits:
        if (IsDigit(byte)) {
            m_nBlockLeft = m_nBlockLeft * 10 + static_cast<uint64_t>(byte - '0');
            if (--m_nDigits == 0) {
                m_eState = m_nBlockLeft > 0 ? EState::BlockBytes : EState::Text;
            }
            return false;
        }
        m_eState = EState::Text;
        break;
    case EState::BlockBytes:
        if (--m_nBlockLeft == 0) {
            m_eState = EState::Text;
        }
        return false;
    case EState::Indefinite:
        if (byte == '\n' && m_eIndefiniteEnd == EIndefiniteEnd::AtLf) {
            m_eState = EState::Text;
            return true;
        }
        return false;
    case EState::Text: break;
    }
    // Plain text, also the byte that cut a block header short.
    switch (byte) {
    case '\n': return true;
    case '"': m_eState = EState::DoubleQuoted; break;
    case '\'': m_eState = EState::SingleQuoted; break;
    case '#': m_eState = EState::Hash; break;
    default: break;
    }
    return false;
}

void CScpiMessageScanner::Reset()
{
    m_eState = EState::Text;
    m_nDigits = 0;
    m_nBlockLeft = 0;
}

}  // namespace QvOrvane
