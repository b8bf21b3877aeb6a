#include "ScpiChannelHiSlip/QvHiSlipMessageReader.h"

#include <algorithm>
#include <cstdint>

namespace QvOrvane {

EHiSlipReadResult CHiSlipMessageReader::Feed(const uint8_t* pBytes, size_t size, size_t& used)
{
    used = 0;
    if (m_eStage == EStage::Done) {
        Reset();
    }
    if (m_eStage == EStage::Header) {
        const EHiSlipHeaderResult result = m_HeaderReader.Feed(pBytes, size, used);
        m_nHeaderCollected += used;
        if (result == EHiSlipHeaderResult::NeedMore) {
            return EHiSlipReadResult::NeedMore;
        }
        m_Header = m_HeaderReader.Header();
        m_eStage = EStage::Done;
        return result == EHiSlipHeaderResult::Complete ? EHiSlipReadResult::HeaderComplete
                                                       : EHiSlipReadResult::BadPrologue;
    }
    if (m_eStage == EStage::Drop) {
        used = static_cast<size_t>(std::min<uint64_t>(size, m_nDropRemaining));
        m_nDropRemaining -= used;
        if (m_nDropRemaining > 0) {
            return EHiSlipReadResult::NeedMore;
        }
        m_eStage = EStage::Done;
        return EHiSlipReadResult::PayloadDropped;
    }
    const size_t take = std::min(size, m_nPayloadLength - m_sPayload.size());
    m_sPayload.append(reinterpret_cast<const char*>(pBytes), take);
    used = take;
    if (m_sPayload.size() < m_nPayloadLength) {
        return EHiSlipReadResult::NeedMore;
    }
    m_eStage = EStage::Done;
    return EHiSlipReadResult::PayloadComplete;
}

EHiSlipReadResult CHiSlipMessageReader::ExpectPayload(uint64_t limit)
{
    return ExpectPayload(m_Header, limit);
}

EHiSlipReadResult CHiSlipMessageReader::ExpectPayload(const SHiSlipMessageHeader& header, uint64_t limit)
{
    m_Header = header;
    m_sPayload.clear();
    m_nPayloadLength = 0;
    if (header.payloadLength > limit || header.payloadLength > m_sPayload.max_size()) {
        m_eStage = EStage::Done;
        return EHiSlipReadResult::PayloadTooLong;
    }
    m_nPayloadLength = static_cast<size_t>(header.payloadLength);
    if (m_nPayloadLength == 0) {
        m_eStage = EStage::Done;
        return EHiSlipReadResult::PayloadComplete;
    }
    m_eStage = EStage::Payload;
    return EHiSlipReadResult::NeedMore;
}

EHiSlipReadResult CHiSlipMessageReader::DropPayload()
{
    m_sPayload.clear();
    m_nPayloadLength = 0;
    m_nDropRemaining = m_Header.payloadLength;
    if (m_nDropRemaining == 0) {
        m_eStage = EStage::Done;
        return EHiSlipReadResult::PayloadDropped;
    }
    m_eStage = EStage::Drop;
    return EHiSlipReadResult::NeedMore;
}

size_t CHiSlipMessageReader::Wanted() const
{
    switch (m_eStage) {
    case EStage::Header: return kHiSlipHeaderSize - m_nHeaderCollected;
    case EStage::Payload: return m_nPayloadLength - m_sPayload.size();
    case EStage::Drop: return static_cast<size_t>(std::min<uint64_t>(m_nDropRemaining, SIZE_MAX));
    case EStage::Done: break;
    }
    return kHiSlipHeaderSize;
}

void CHiSlipMessageReader::Reset()
{
    m_eStage = EStage::Header;
    m_HeaderReader.Reset();
    m_nHeaderCollected = 0;
    m_sPayload.clear();
    m_nPayloadLength = 0;
    m_nDropRemaining = 0;
}

}  // namespace QvOrvane
