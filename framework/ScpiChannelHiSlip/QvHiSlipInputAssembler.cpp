#include "ScpiChannelHiSlip/QvHiSlipInputAssembler.h"

namespace QvOrvane {

size_t CHiSlipInputAssembler::Read(uint8_t* pBuffer, size_t maximum, bool& bEnd, bool& bCut)
{
    const CScpiMessageQueue::SRead read = m_Messages.Read(reinterpret_cast<char*>(pBuffer), maximum);
    bEnd = read.bEnd;
    bCut = read.bEnd && read.eEnd == CScpiMessageQueue::EEnd::Cut;
    return read.nCount;
}

bool CHiSlipInputAssembler::HoldsProgramData() const
{
    return m_Messages.HoldsProgramData(m_Messages.IsFirstBegun());
}

}  // namespace QvOrvane
