#include "ScpiChannelEthernet/QvRawMessageFramer.h"

#include <algorithm>
#include <cstring>

namespace QvOrvane {

namespace {

// Read bytes are cut off the front once they are this many and half the text.
constexpr size_t kCompactSize = 65536;

}  // namespace

CRawMessageFramer::CRawMessageFramer(size_t limit)
    : m_nLimit(limit > 0 ? limit : 1), m_Scanner(CScpiMessageScanner::EIndefiniteEnd::AtLf)
{
}

size_t CRawMessageFramer::Feed(const char* pBytes, size_t count)
{
    size_t completed = 0;
    size_t spanStart = 0;  // kept bytes of this call not yet appended
    auto flush = [&](size_t end) {
        if (end > spanStart) {
            m_sHeld.append(pBytes + spanStart, end - spanStart);
        }
        spanStart = end;
    };
    for (size_t i = 0; i < count; ++i) {
        const bool bInBlock = m_Scanner.InBlockBytes();
        const bool bEnds = m_Scanner.Step(pBytes[i]);
        if (m_bDropping) {
            spanStart = i + 1;
            if (bEnds) {
                m_bDropping = false;
            }
            continue;
        }
        if (bInBlock) {
            ++m_nBlockBytes;
        } else {
            ++m_nPartial;
        }
        if (bEnds || m_nPartial == m_nLimit || m_nBlockBytes == kBlockLimit) {
            flush(i + 1);
            m_aEnds.push_back(m_sHeld.size());
            m_aCut.push_back(!bEnds);
            m_nPartial = 0;
            m_nBlockBytes = 0;
            m_bDropping = !bEnds;
            ++completed;
        }
    }
    if (!m_bDropping) {
        flush(count);
    }
    return completed;
}

size_t CRawMessageFramer::Read(char* pBuffer, size_t maximum, bool& bEnd, bool& bCut)
{
    bEnd = false;
    bCut = false;
    if (m_aEnds.empty()) {
        return 0;
    }
    const size_t count = std::min(maximum, m_aEnds.front() - m_iStart);
    if (count > 0) {
        std::memcpy(pBuffer, m_sHeld.data() + m_iStart, count);
    }
    m_iStart += count;
    if (m_iStart == m_aEnds.front()) {
        m_aEnds.pop_front();
        bCut = m_aCut.front();
        m_aCut.pop_front();
        bEnd = true;
    }
    if (m_iStart >= kCompactSize && m_iStart * 2 >= m_sHeld.size()) {
        m_sHeld.erase(0, m_iStart);
        for (size_t& end : m_aEnds) {
            end -= m_iStart;
        }
        m_iStart = 0;
    }
    return count;
}

void CRawMessageFramer::Clear()
{
    std::string().swap(m_sHeld);
    m_iStart = 0;
    m_aEnds.clear();
    m_aCut.clear();
    m_nPartial = 0;
    m_nBlockBytes = 0;
    m_bDropping = false;
    m_Scanner.Reset();
}

bool CRawMessageFramer::HoldsProgramData(bool bSkipFirst) const
{
    const size_t from = bSkipFirst && !m_aEnds.empty() ? m_aEnds.front() : m_iStart;
    for (size_t i = from; i < m_sHeld.size(); ++i) {
        if (static_cast<unsigned char>(m_sHeld[i]) > 0x20) {
            return true;
        }
    }
    return false;
}

}  // namespace QvOrvane
