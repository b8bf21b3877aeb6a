#pragma once
// CSocketPair: two connected local sockets that wake a thread waiting in poll.
// One control byte written to the sending end makes the receiving end
// readable: 'A' ends a wait loop, 'S' makes an accept loop read its listening
// sockets again.
// Threading: Create and Close by the owner while no thread waits on the pair;
// SendControl from any thread.

#include "Platform/QvPlatformSocket.h"

namespace QvOrvane {

inline constexpr char ControlByte_Abort = 'A';
inline constexpr char ControlByte_Sockets = 'S';

class CSocketPair {
public:
    CSocketPair() = default;
    virtual ~CSocketPair() = default;  // closes both ends
    CSocketPair(const CSocketPair&) = delete;
    CSocketPair& operator=(const CSocketPair&) = delete;

    // Makes a new connected pair; on success any previous pair is closed. On
    // failure nothing new stays open.
    bool Create();
    void Close();
    QvPlatform::SocketHandle GetSendSocket() const { return m_SendSocket.Get(); }
    QvPlatform::SocketHandle GetReceiveSocket() const { return m_ReceiveSocket.Get(); }
    // Writes one control byte to the sending end; never blocks.
    bool SendControl(char byte);
    // Reads one control byte from the receiving end; false unless one came.
    bool ReceiveControl(char& byte);

private:
    QvPlatform::CSocket m_SendSocket;     // the end control bytes are written to
    QvPlatform::CSocket m_ReceiveSocket;  // the end the waiting thread polls
};

}  // namespace QvOrvane
