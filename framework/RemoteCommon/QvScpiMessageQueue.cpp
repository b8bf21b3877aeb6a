#include "RemoteCommon/QvScpiMessageQueue.h"

#include <algorithm>

namespace QvOrvane {

CScpiMessageQueue::CScpiMessageQueue(CScpiMessageScanner::EIndefiniteEnd indefiniteEnd, size_t limit)
    : m_nLimit(limit > 0 ? limit : 1), m_Scanner(indefiniteEnd)
{
}

size_t CScpiMessageQueue::Feed(const char* pBytes, size_t count, bool bEnd, uint32_t tag)
{
    size_t whole = 0;
    size_t runStart = 0;  // bytes of this call not yet kept begin here
    auto keep = [&](size_t end) {
        if (end > runStart) {
            m_Held.Append(pBytes + runStart, end - runStart);
            m_nPartialHeld += end - runStart;
        }
        runStart = end;
    };
    if (count == 0 && !bEnd) {
        m_bBegun = !m_bDropping;
        m_bAfterNl = false;
    }
    size_t i = 0;
    while (i < count) {
        m_bAfterNl = false;
        if (const size_t block = m_Scanner.SkipBlockBytes(count - i); block > 0) {
            if (!m_bDropping && m_nBlockBytes + block > kBlockLimit) {
                Cut(tag);
                ++whole;
            } else if (!m_bDropping) {
                m_nBlockBytes += block;
            }
            i += block;
            if (m_bDropping) {
                runStart = i;
            }
            continue;
        }
        // A run up to the message's end, a block's data, or the limit (a message being
        // dropped has none).
        const size_t room = m_bDropping ? count - i : std::min(count - i, m_nLimit - m_nCounted);
        bool bNl = false;
        const size_t run = m_Scanner.Scan(pBytes + i, room, bNl);
        i += run;
        if (m_bDropping) {
            runStart = i;
            if (bNl) {
                // The cut message's end; the next one begins behind it.
                m_bDropping = false;
                m_bAfterNl = true;
            }
            continue;
        }
        m_nCounted += run;
        const bool bLastWithEnd = bEnd && i == count;
        if (bNl) {
            keep(i);
            HandOver(tag, bLastWithEnd ? EEnd::End : EEnd::Nl);
            ++whole;
            m_bAfterNl = !bLastWithEnd;
        } else if (m_nCounted == m_nLimit && !bLastWithEnd) {
            Cut(tag);
            ++whole;
            runStart = i;
        }
    }
    if (!m_bDropping) {
        keep(count);
    }
    if (bEnd) {
        if (m_bDropping) {
            m_bDropping = false;
            ResetPartial();
        } else if (m_nPartialHeld > 0 || m_bBegun || (count == 0 && !m_bAfterNl)) {
            HandOver(tag, EEnd::End);
            ++whole;
        }
        m_bAfterNl = false;
        m_Scanner.Reset();
    }
    return whole;
}

void CScpiMessageQueue::HandOver(uint32_t tag, EEnd eEnd)
{
    m_aWhole.push_back({m_nPartialHeld, tag, eEnd, false});
    ResetPartial();
}

void CScpiMessageQueue::Cut(uint32_t tag)
{
    m_Held.DropBack(m_nPartialHeld);
    m_aWhole.push_back({0, tag, EEnd::Cut, false});
    ResetPartial();
    m_bDropping = true;
}

void CScpiMessageQueue::ResetPartial()
{
    m_nPartialHeld = 0;
    m_nCounted = 0;
    m_nBlockBytes = 0;
    m_bBegun = false;
}

CScpiMessageQueue::SRead CScpiMessageQueue::Read(char* pBuffer, size_t maximum)
{
    SRead read;
    if (m_aWhole.empty()) {
        return read;
    }
    SWhole& first = m_aWhole.front();
    read.nCount = m_Held.Take(pBuffer, std::min(maximum, first.nLeft));
    first.nLeft -= read.nCount;
    first.bBegun = first.bBegun || read.nCount > 0;
    if (first.nLeft == 0) {
        read.bEnd = true;
        read.eEnd = first.eEnd;
        m_aWhole.pop_front();
    }
    return read;
}

void CScpiMessageQueue::Clear()
{
    m_Held.Clear();
    std::deque<SWhole>().swap(m_aWhole);
    ResetPartial();
    m_bDropping = false;
    m_bAfterNl = false;
    m_Scanner.Reset();
}

}  // namespace QvOrvane
