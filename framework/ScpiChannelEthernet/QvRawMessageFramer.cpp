#include "ScpiChannelEthernet/QvRawMessageFramer.h"

namespace QvOrvane {

size_t CRawMessageFramer::Read(char* pBuffer, size_t maximum, bool& bEnd, bool& bCut)
{
    const CScpiMessageQueue::SRead read = m_Messages.Read(pBuffer, maximum);
    bEnd = read.bEnd;
    bCut = read.bEnd && read.eEnd == CScpiMessageQueue::EEnd::Cut;
    return read.nCount;
}

}  // namespace QvOrvane
