#include "Common/Remote/QvBChannelClass.h"

namespace QvOrvane {

CBChannelClass::CBChannelClass(const CBChannelClass& other)
    : IQVInterfaceBase(),
      CObjectDataReferenceBase(),
      IQVChannelClass(),
      CObjectDataReference(),
      m_sChannelName(other.m_sChannelName),
      m_iAssignedInstrument(other.m_iAssignedInstrument),
      m_bNameSet(other.m_bNameSet)
{
}

CBChannelClass& CBChannelClass::operator=(const CBChannelClass& other)
{
    m_sChannelName = other.m_sChannelName;
    m_bNameSet = other.m_bNameSet;
    m_iAssignedInstrument = other.m_iAssignedInstrument;
    return *this;
}

void CBChannelClass::GetName(std::string& name)
{
    name = m_sChannelName;
}

bool CBChannelClass::SetName(const char* pName)
{
    if (m_bNameSet) {
        return false;
    }
    if (pName != nullptr) {
        m_sChannelName = pName;
    }
    m_bNameSet = true;
    return OnNameSet();
}

uint32_t CBChannelClass::GetAssignedInstrument()
{
    return m_iAssignedInstrument;
}

bool CBChannelClass::SetAssignedInstrument(uint32_t instrument)
{
    if (m_iAssignedInstrument != 0xFFFFFFFFu) {
        return false;
    }
    m_iAssignedInstrument = instrument;
    return true;
}

uint32_t CBChannelClass::GetInstrumentCapacity()
{
    return 1;
}

bool CBChannelClass::OnNameSet()
{
    return true;
}

}  // namespace QvOrvane
