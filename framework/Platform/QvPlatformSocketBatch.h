#pragma once
// CSocketBatch: non-blocking receives and sends on many sockets, run in one
// system call where the system offers a submission ring (io_uring), and one
// call each otherwise. A call costs more than the work of a short receive or
// send: the socket loop that serves many connections a round runs their
// transfers as one batch.
//
// Each operation is run as its plain call would be (MSG_DONTWAIT, and
// MSG_NOSIGNAL for a send): Run returns once every queued operation is done,
// so the buffers only need to live until then, and a socket that has no data
// or no room gives EAGAIN as the call would. The operations of one batch are
// independent: their order is not kept.
//
// Threading: one thread's object (the loop's); not thread-safe.

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/QvPlatformSocket.h"

namespace QvPlatform {

class CSocketBatch {
public:
    // bUseRing false: every operation is its own call (as on a system
    // without the ring).
    explicit CSocketBatch(bool bUseRing = true);
    ~CSocketBatch();
    CSocketBatch(const CSocketBatch&) = delete;
    CSocketBatch& operator=(const CSocketBatch&) = delete;

    // Whether Run takes one system call for the batch.
    bool IsRing() const { return m_iRing >= 0; }

    // Queue an operation; the index names its result.
    size_t AddReceive(SocketHandle handle, void* pBuffer, size_t size)
    {
        m_aOps.push_back(SOp{EKind::Receive, 1, handle, 0, 0, {iovec{pBuffer, size}, iovec{nullptr, 0}}});
        return m_aOps.size() - 1;
    }
    size_t AddSend(SocketHandle handle, const void* pFirst, size_t firstSize, const void* pSecond, size_t secondSize)
    {
        const uint8_t parts = pSecond != nullptr && secondSize > 0 ? 2 : 1;
        m_aOps.push_back(SOp{EKind::Send,
                             parts,
                             handle,
                             0,
                             0,
                             {iovec{const_cast<void*>(pFirst), firstSize},
                              iovec{const_cast<void*>(pSecond), parts == 2 ? secondSize : 0}}});
        return m_aOps.size() - 1;
    }
    size_t Size() const { return m_aOps.size(); }

    // Runs the queued operations.
    void Run()
    {
        if (m_iRing >= 0 && m_aOps.size() > 1) {
            RunOnRing();
        } else if (!m_aOps.empty()) {
            RunEach(0);
        }
    }
    // An operation's result as its call returns it: the bytes moved, or -1
    // with errno set to the operation's error (EAGAIN: nothing waits, or no
    // room). Valid after Run, until Clear.
    ssize_t Result(size_t index) const
    {
        const SOp& op = m_aOps[index];
        if (op.result < 0) {
            errno = op.error;
        }
        return op.result;
    }
    // Forgets the operations and their results.
    void Clear() { m_aOps.clear(); }

private:
    enum class EKind : uint8_t { Receive, Send };
    struct SOp {
        EKind kind;
        uint8_t partCount;
        SocketHandle handle;
        int error;
        ssize_t result;  // -1 with error set, or the bytes moved
        iovec parts[2];
    };
    void RunEach(size_t from);
    void RunOnRing();
    bool SetUpRing();
    void TearDownRing();

    std::vector<SOp> m_aOps;
    std::vector<msghdr> m_aMessages;  // the sends' on the ring, pointing at their parts
    // The ring, when set up.
    int m_iRing = -1;
    void* m_pRingArea = nullptr;
    size_t m_nRingAreaSize = 0;
    void* m_pCompletionArea = nullptr;
    size_t m_nCompletionAreaSize = 0;
    void* m_pEntries = nullptr;
    size_t m_nEntriesSize = 0;
    uint32_t m_nEntries = 0;
    // Where the ring's words are.
    uint32_t* m_pSubmitTail = nullptr;
    uint32_t m_iSubmitMask = 0;
    uint32_t* m_pSubmitArray = nullptr;
    uint32_t* m_pCompleteHead = nullptr;
    uint32_t* m_pCompleteTail = nullptr;
    uint32_t m_iCompleteMask = 0;
    void* m_pCompletions = nullptr;
};

}  // namespace QvPlatform
