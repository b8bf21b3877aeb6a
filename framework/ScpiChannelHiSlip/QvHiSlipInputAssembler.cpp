#include "ScpiChannelHiSlip/QvHiSlipInputAssembler.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace QvOrvane {

void CHiSlipInputAssembler::Append(const uint8_t* pBytes, size_t size, bool bEnd, uint32_t messageId)
{
    if (m_bDropping) {
        m_bDropping = !bEnd;
        return;
    }
    m_bBegun = true;
    for (size_t i = 0; i < size; ++i) {
        if (m_Scanner.InBlockBytes()) {
            ++m_nBlockBytes;
        } else {
            ++m_nCounted;
        }
        m_Scanner.Step(static_cast<char>(pBytes[i]));
        if (m_nCounted == kMessageLimit || m_nBlockBytes == kBlockLimit) {
            m_sPartial.append(reinterpret_cast<const char*>(pBytes), i + 1);
            const bool bWhole = bEnd && i + 1 == size;
            // At a limit without the end: the rest up to the DataEnd goes.
            HandOver(messageId, !bWhole);
            m_bDropping = !bEnd;
            return;
        }
    }
    m_sPartial.append(reinterpret_cast<const char*>(pBytes), size);
    if (bEnd) {
        HandOver(messageId);
    }
}

void CHiSlipInputAssembler::HandOver(uint32_t messageId, bool bCut)
{
    SMessage message;
    message.bCut = bCut;
    message.bytes = std::exchange(m_sPartial, std::string());
    message.messageId = messageId;
    m_Whole.push_back(std::move(message));
    m_bBegun = false;
    m_nCounted = 0;
    m_nBlockBytes = 0;
    m_Scanner.Reset();
}

size_t CHiSlipInputAssembler::WholeSize() const
{
    return m_Whole.empty() ? 0 : m_Whole.front().bytes.size() - m_Whole.front().readOffset;
}

uint32_t CHiSlipInputAssembler::WholeMessageId() const
{
    return m_Whole.empty() ? 0 : m_Whole.front().messageId;
}

size_t CHiSlipInputAssembler::Read(uint8_t* pBuffer, size_t maximum, bool& bEnd)
{
    bool bCut = false;
    return Read(pBuffer, maximum, bEnd, bCut);
}

size_t CHiSlipInputAssembler::Read(uint8_t* pBuffer, size_t maximum, bool& bEnd, bool& bCut)
{
    bEnd = false;
    bCut = false;
    if (m_Whole.empty()) {
        return 0;
    }
    SMessage& message = m_Whole.front();
    const size_t count = std::min(maximum, message.bytes.size() - message.readOffset);
    if (count > 0) {
        std::memcpy(pBuffer, message.bytes.data() + message.readOffset, count);
    }
    message.readOffset += count;
    if (message.readOffset == message.bytes.size()) {
        bEnd = true;
        bCut = message.bCut;
        m_Whole.pop_front();
    }
    return count;
}

void CHiSlipInputAssembler::Clear()
{
    m_Whole.clear();
    m_sPartial.clear();
    m_sPartial.shrink_to_fit();
    m_bBegun = false;
    m_bDropping = false;
    m_nCounted = 0;
    m_nBlockBytes = 0;
    m_Scanner.Reset();
}

bool CHiSlipInputAssembler::HoldsProgramData() const
{
    const auto graphic = [](const std::string& bytes, size_t from) {
        for (size_t i = from; i < bytes.size(); ++i) {
            if (static_cast<unsigned char>(bytes[i]) > 0x20) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = IsWholeBegun() ? 1 : 0; i < m_Whole.size(); ++i) {
        if (graphic(m_Whole[i].bytes, m_Whole[i].readOffset)) {
            return true;
        }
    }
    return graphic(m_sPartial, 0);
}

}  // namespace QvOrvane
