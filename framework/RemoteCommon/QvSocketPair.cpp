#include "RemoteCommon/QvSocketPair.h"

#include <cstring>

namespace QvOrvane {

bool CSocketPair::Create()
{
    QvPlatform::CSocket sending;
    QvPlatform::CSocket receiving;
    if (!QvPlatform::CSocket::CreateUnixPair(sending, receiving)) {
        return false;
    }
    static constexpr char kProbe[] = "hello world";
    constexpr size_t kProbeSize = sizeof kProbe - 1;
    if (receiving.SendGather(kProbe, kProbeSize, nullptr, 0) != static_cast<ssize_t>(kProbeSize)) {
        return false;
    }
    char echo[20];
    if (sending.Receive(echo, sizeof echo) != static_cast<ssize_t>(kProbeSize) ||
        std::memcmp(echo, kProbe, kProbeSize) != 0) {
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
