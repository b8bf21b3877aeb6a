/*
 * Takes "&POL" out of received bytes in place with a three-state scanner. Scanning jumps to the
 * nearer of '&' and '#'; a '#' leads through the header state into block skipping, and from there
 * back to scanning. The state lives in the object, so consecutive reads must be passed in stream
 * order.
 */
#include "ScpiChannelEthernet/QvIeee1174ReceiveFilter.h"

#include <cstring>
#include <limits>

#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScanBlockDataHeader.h"

namespace QvOrvane {

namespace {

bool IsPoll(const char* p)
{
    return p[0] == '&' && (p[1] == 'P' || p[1] == 'p') && (p[2] == 'O' || p[2] == 'o') && (p[3] == 'L' || p[3] == 'l');
}

}  // namespace

CIeee1174ReceiveFilter::SResult CIeee1174ReceiveFilter::Filter(char* pBytes, size_t& count, bool bSplit)
{
    SResult result;
    size_t pos = 0;
    while (pos < count) {
        switch (m_eState) {
        case EState::Scanning: {
            const void* pAmp = std::memchr(pBytes + pos, '&', count - pos);
            const void* pHash = std::memchr(pBytes + pos, '#', count - pos);
            if (pAmp == nullptr && pHash == nullptr) {
                return result;
            }
            const size_t amp = pAmp != nullptr ? static_cast<const char*>(pAmp) - pBytes : count;
            const size_t hash = pHash != nullptr ? static_cast<const char*>(pHash) - pBytes : count;
            if (hash < amp) {
                m_eState = EState::ReadingBlockHeader;
                m_sHeader.clear();
                m_nSkipCount = 0;
                // Stays on the '#', because the header text handed to ScanBlockDataHeader starts
                // with it.
                pos = hash;
                break;
            }
            if (count - amp >= 4 && IsPoll(pBytes + amp)) {
                // A poll at offset 0 is removed even in split mode; otherwise the held-back bytes
                // would split again without end. "A\n&POL\r\n" splits at 2 and holds back 6.
                if (bSplit && amp != 0) {
                    result.m_bSplit = true;
                    result.m_nSplitAt = amp;
                    result.m_nHeldBack = count - amp;
                    count = amp;
                    return result;
                }
                std::memmove(pBytes + amp, pBytes + amp + 4, count - amp - 4);
                count -= 4;
                ++result.m_nPolls;
                // The tail has moved down to amp, so scanning resumes there and not four bytes on.
                pos = amp;
                break;
            }
            // Steps over one byte only, so "&&POL" still matches at its second '&'.
            pos = amp + 1;
            break;
        }
        case EState::ReadingBlockHeader: {
            m_sHeader.push_back(pBytes[pos]);
            ++pos;
            int64_t length = 0;
            switch (ScanBlockDataHeader(m_sHeader, &length)) {
            case QvBlockHeader_Incomplete: break;
            case QvBlockHeader_Complete:
                m_eState = EState::SkippingBlockData;
                m_sHeader.clear();
                // A negative length marks an indefinite block; the maximum count keeps skipping
                // across reads.
                m_nSkipCount = length < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(length);
                break;
            case QvBlockHeader_NotABlock: Reset(); break;
            default:
                result.m_bInvalidState = true;
                Reset();
                break;
            }
            break;
        }
        case EState::SkippingBlockData: {
            const uint64_t remaining = count - pos;
            if (remaining >= m_nSkipCount) {
                pos += static_cast<size_t>(m_nSkipCount);
                Reset();
            } else {
                // With "#15ab" the header takes three bytes, two are passed and three remain for
                // the next read.
                m_nSkipCount -= remaining;
                return result;
            }
            break;
        }
        default:
            result.m_bInvalidState = true;
            Reset();
            break;
        }
    }
    return result;
}

void CIeee1174ReceiveFilter::Reset()
{
    m_eState = EState::Scanning;
    m_nSkipCount = 0;
    m_sHeader.clear();
}

}  // namespace QvOrvane
