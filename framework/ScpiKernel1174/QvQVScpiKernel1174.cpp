/*
 * Assembles the component from a parser, the listings and a clone factory, all held as members.
 * The parts get the kernel as owner, so an interface lookup on one of them ends in the kernel's
 * GetInterface and can reach the others. Connecting registers the member parser and disconnecting
 * withdraws it by name.
 */
#include "QvQVScpiKernel1174.h"

#include "QvScpiAdministrationTemplate.h"
#include "QvSystemError.h"

namespace QvOrvane {

CScpiMultichannelParser1174::CParser1174Clone::CParser1174Clone(const CObjectData* pKernelData)
    : m_CloneData(&sCoClassData_ScpiKernel1174)
{
    if (pKernelData != nullptr) {
        m_CloneData.m_ObjectName = pKernelData->m_ObjectName;
        m_CloneData.m_ObjectGuid = pKernelData->m_ObjectGuid;
    }
    SetObjectData(&m_CloneData, &sCoClassData_ScpiKernel1174);
}

CScpiMultichannelParser1174::CParser1174Clone::~CParser1174Clone()
{
    // Detaches the base from m_CloneData, which is destroyed before the base classes are.
    SetObjectData(nullptr, nullptr);
}

IQVScpiParser* CScpiMultichannelParser1174::CreateParserClone(uint32_t remotePath)
{
    auto* pClone = new CParser1174Clone(GetObjectData());
    if (remotePath != CBScpiParser::kNoInstrument) {
        pClone->SetInstrumentNumber(remotePath);
    }
    return pClone;
}

void CScpiMultichannelParser1174::ReleaseParserClone(IQVScpiParser* pClone)
{
    if (pClone != nullptr) {
        // Virtual call: a clone deletes itself, while the kernel's own parser has an empty body
        // here and stays alive.
        static_cast<IQVInterfaceBase*>(pClone)->ObjectFactoryDelete();
    }
}

IQVInterfaceBase* CreateScpiKernel1174()
{
    return static_cast<IQVInterfaceBase*>(static_cast<CScpiKernel1174Shell*>(new CQVScpiKernel1174()));
}

// The parts just store the Self() pointer during construction; none calls back into the unfinished
// kernel.
CQVScpiKernel1174::CQVScpiKernel1174() : m_Parser(Self()), m_Commands(Self()), m_MultichannelParser(Self())
{
    // The parts carry the kernel's identity.
    m_Parser.SetObjectData(&m_ObjectData, &sCoClassData_ScpiKernel1174);
    m_Commands.SetObjectData(&m_ObjectData, &sCoClassData_ScpiKernel1174);
    m_MultichannelParser.SetObjectData(&m_ObjectData, &sCoClassData_ScpiKernel1174);
}

void* CQVScpiKernel1174::GetInterface(int32_t id)
{
    switch (id) {
    case QvIID_IQVInterfaceBase:
    // The call must be qualified, since a plain GetInterface(id) would call this method again.
    case QvIID_IQVComponentManagement: return CScpiKernel1174Shell::GetInterface(id);
    case QvIID_IQVScpiMultichannelParser: return static_cast<IQVScpiMultichannelParser*>(&m_MultichannelParser);
    case QvIID_IQVScpiParser: return static_cast<IQVScpiParser*>(&m_Parser);
    case QvIID_IQVScpiCommands: return static_cast<IQVScpiCommands*>(&m_Commands);
    default: return nullptr;
    }
}

void CQVScpiKernel1174::OnConnect()
{
    // Registers the address of a member, so OnDisconnect has to run before the kernel is
    // destroyed.
    CScpiAdministrationTemplate::RegisterParser(&m_Parser, kParserName, 0, true);
}

void CQVScpiKernel1174::OnDisconnect()
{
    CScpiAdministrationTemplate::UnregisterParser(kParserName);
}

}  // namespace QvOrvane
