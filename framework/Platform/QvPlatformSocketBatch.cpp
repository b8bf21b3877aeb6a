#include "Platform/QvPlatformSocketBatch.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace QvPlatform {

namespace {

// Enough for two operations of each of the loop's members a round; a larger
// batch is run in parts.
constexpr uint32_t kRingEntries = 256;

int SetUp(uint32_t entries, io_uring_params& params)
{
    return static_cast<int>(syscall(__NR_io_uring_setup, entries, &params));
}

int Enter(int ring, uint32_t submit, uint32_t complete)
{
    return static_cast<int>(
        syscall(__NR_io_uring_enter, ring, submit, complete, IORING_ENTER_GETEVENTS, nullptr, size_t{0}));
}

uint32_t LoadAcquire(const uint32_t* p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

void StoreRelease(uint32_t* p, uint32_t value)
{
    __atomic_store_n(p, value, __ATOMIC_RELEASE);
}

bool Knows(int ring, std::initializer_list<uint8_t> ops)
{
    constexpr size_t kProbed = 64;
    std::vector<char> storage(sizeof(io_uring_probe) + kProbed * sizeof(io_uring_probe_op), 0);
    io_uring_probe* const pProbe = reinterpret_cast<io_uring_probe*>(storage.data());
    if (syscall(__NR_io_uring_register, ring, IORING_REGISTER_PROBE, pProbe, static_cast<unsigned>(kProbed)) < 0) {
        return false;
    }
    for (const uint8_t op : ops) {
        if (op > pProbe->last_op || (pProbe->ops[op].flags & IO_URING_OP_SUPPORTED) == 0) {
            return false;
        }
    }
    return true;
}

void* MapRing(int ring, size_t size, off_t offset)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ring, offset);
    return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

CSocketBatch::CSocketBatch(bool bUseRing)
{
    if (bUseRing && !SetUpRing()) {
        TearDownRing();
    }
}

CSocketBatch::~CSocketBatch()
{
    TearDownRing();
}

bool CSocketBatch::SetUpRing()
{
    io_uring_params params;
    std::memset(&params, 0, sizeof params);
    m_iRing = SetUp(kRingEntries, params);
    if (m_iRing < 0) {
        // No ring here (an old kernel, or one that forbids it): one call each.
        m_iRing = -1;
        return false;
    }
    // Operations run inline need the completions never to be dropped, and the
    // kernel must know both operations.
    if ((params.features & IORING_FEAT_NODROP) == 0 || !Knows(m_iRing, {IORING_OP_RECV, IORING_OP_SENDMSG})) {
        return false;
    }
    m_nEntries = params.sq_entries;
    m_nRingAreaSize = params.sq_off.array + params.sq_entries * sizeof(uint32_t);
    m_nCompletionAreaSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    const bool bOneArea = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (bOneArea && m_nCompletionAreaSize > m_nRingAreaSize) {
        m_nRingAreaSize = m_nCompletionAreaSize;
    }
    m_pRingArea = MapRing(m_iRing, m_nRingAreaSize, IORING_OFF_SQ_RING);
    if (m_pRingArea == nullptr) {
        return false;
    }
    if (bOneArea) {
        m_pCompletionArea = m_pRingArea;
        m_nCompletionAreaSize = 0;
    } else {
        m_pCompletionArea = MapRing(m_iRing, m_nCompletionAreaSize, IORING_OFF_CQ_RING);
        if (m_pCompletionArea == nullptr) {
            return false;
        }
    }
    m_nEntriesSize = params.sq_entries * sizeof(io_uring_sqe);
    m_pEntries = MapRing(m_iRing, m_nEntriesSize, IORING_OFF_SQES);
    if (m_pEntries == nullptr) {
        return false;
    }
    char* const pSubmit = static_cast<char*>(m_pRingArea);
    m_pSubmitTail = reinterpret_cast<uint32_t*>(pSubmit + params.sq_off.tail);
    m_iSubmitMask = *reinterpret_cast<uint32_t*>(pSubmit + params.sq_off.ring_mask);
    m_pSubmitArray = reinterpret_cast<uint32_t*>(pSubmit + params.sq_off.array);
    char* const pComplete = static_cast<char*>(m_pCompletionArea);
    m_pCompleteHead = reinterpret_cast<uint32_t*>(pComplete + params.cq_off.head);
    m_pCompleteTail = reinterpret_cast<uint32_t*>(pComplete + params.cq_off.tail);
    m_iCompleteMask = *reinterpret_cast<uint32_t*>(pComplete + params.cq_off.ring_mask);
    m_pCompletions = pComplete + params.cq_off.cqes;
    return true;
}

void CSocketBatch::TearDownRing()
{
    if (m_pEntries != nullptr) {
        munmap(m_pEntries, m_nEntriesSize);
    }
    if (m_pCompletionArea != nullptr && m_pCompletionArea != m_pRingArea) {
        munmap(m_pCompletionArea, m_nCompletionAreaSize);
    }
    if (m_pRingArea != nullptr) {
        munmap(m_pRingArea, m_nRingAreaSize);
    }
    if (m_iRing >= 0) {
        close(m_iRing);
    }
    m_pEntries = m_pCompletionArea = m_pRingArea = nullptr;
    m_iRing = -1;
}

void CSocketBatch::RunEach(size_t from)
{
    for (size_t i = from; i < m_aOps.size(); ++i) {
        SOp& op = m_aOps[i];
        op.result = op.kind == EKind::Receive ? ReceiveNoWaitOn(op.handle, op.parts[0].iov_base, op.parts[0].iov_len)
                                              : SendGatherNoWaitOn(op.handle, op.parts[0].iov_base, op.parts[0].iov_len,
                                                                   op.parts[1].iov_base, op.parts[1].iov_len);
        op.error = op.result < 0 ? errno : 0;
    }
}

void CSocketBatch::RunOnRing()
{
    io_uring_sqe* const pEntries = static_cast<io_uring_sqe*>(m_pEntries);
    io_uring_cqe* const pCompletions = static_cast<io_uring_cqe*>(m_pCompletions);
    size_t next = 0;
    while (next < m_aOps.size()) {
        // Up to a ring's worth at a time.
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(m_aOps.size() - next, m_nEntries));
        if (m_aMessages.size() < count) {
            m_aMessages.resize(count);
        }
        uint32_t tail = *m_pSubmitTail;
        for (uint32_t i = 0; i < count; ++i) {
            SOp& op = m_aOps[next + i];
            op.result = -1;
            op.error = EIO;  // until its completion says otherwise
            const uint32_t slot = tail & m_iSubmitMask;
            io_uring_sqe& sqe = pEntries[slot];
            std::memset(&sqe, 0, sizeof sqe);
            sqe.fd = op.handle;
            sqe.user_data = next + i;
            if (op.kind == EKind::Receive) {
                sqe.opcode = IORING_OP_RECV;
                sqe.addr = reinterpret_cast<uint64_t>(op.parts[0].iov_base);
                sqe.len = static_cast<uint32_t>(op.parts[0].iov_len);
                sqe.msg_flags = MSG_DONTWAIT;
            } else {
                msghdr& message = m_aMessages[i];
                message = msghdr{};
                message.msg_iov = op.parts;
                message.msg_iovlen = op.partCount;
                sqe.opcode = IORING_OP_SENDMSG;
                sqe.addr = reinterpret_cast<uint64_t>(&message);
                sqe.len = 1;
                sqe.msg_flags = MSG_NOSIGNAL | MSG_DONTWAIT;
            }
            m_pSubmitArray[slot] = slot;
            ++tail;
        }
        StoreRelease(m_pSubmitTail, tail);
        // Each operation runs without waiting (MSG_DONTWAIT), within the call that takes it.
        uint32_t toSubmit = count;
        uint32_t done = 0;
        int failures = 0;
        while (done < count) {
            const int result = Enter(m_iRing, toSubmit, count - done);
            if (result < 0 && errno != EINTR && errno != EAGAIN && errno != EBUSY) {
                if (toSubmit == count) {
                    // Refused before any was taken: the ring is given up, and these and
                    // the rest run one call each. Their entries are withdrawn.
                    StoreRelease(m_pSubmitTail, tail - count);
                    TearDownRing();
                    RunEach(next);
                    return;
                }
                if (++failures > 3) {
                    // Taken but not told of: each stays failed (EIO), and its connection ends.
                    break;
                }
            }
            if (result > 0) {
                toSubmit -= std::min<uint32_t>(toSubmit, static_cast<uint32_t>(result));
            }
            uint32_t head = *m_pCompleteHead;
            const uint32_t completeTail = LoadAcquire(m_pCompleteTail);
            for (; head != completeTail; ++head) {
                const io_uring_cqe& cqe = pCompletions[head & m_iCompleteMask];
                SOp& op = m_aOps[static_cast<size_t>(cqe.user_data)];
                op.result = cqe.res < 0 ? -1 : cqe.res;
                op.error = cqe.res < 0 ? -cqe.res : 0;
                ++done;
            }
            StoreRelease(m_pCompleteHead, head);
        }
        next += count;
    }
}

}  // namespace QvPlatform
