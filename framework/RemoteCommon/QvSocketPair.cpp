#include "RemoteCommon/QvSocketPair.h"

namespace QvOrvane {

bool CSocketPair::Create()
{
    QvPlatform::CSocket sending;
    QvPlatform::CSocket receiving;
    if (!QvPlatform::CSocket::CreateUnixPair(sending, receiving)) {
        return false;
    }
    m_SendSocket = std::move(sending);
    m_ReceiveSocket = std::move(receiving);
    return true;
}

void CSocketPair::Close()
{
    m_SendSocket.Close();
    m_ReceiveSocket.Close();
}

bool CSocketPair::SendControl(char byte)
{
    return m_SendSocket.IsValid() && m_SendSocket.SendWakeByte(byte);
}

bool CSocketPair::ReceiveControl(char& byte)
{
    return m_ReceiveSocket.IsValid() && QvPlatform::ReceiveByteOn(m_ReceiveSocket.Get(), byte);
}

}  // namespace QvOrvane
