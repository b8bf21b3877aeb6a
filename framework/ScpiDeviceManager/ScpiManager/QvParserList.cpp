/*
 * Keeps the registered parsers in the vector it inherits and the parser chain in step with it: a
 * permanent parser enters the chain on registration, and removal by name takes an entry out of
 * both. Lookups hand out shared entries or copies of the list, so callers work on them without the
 * lock. The inherited vector functions do not lock, so code outside these methods should not use
 * them directly.
 */
#include "QvParserList.h"

#include <algorithm>
#include <cstdio>

#include "QvScpiAdministrationTemplate.h"
#include "QvScpiDeviceManagement.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiInputThreadServices.h"
#include "QvScpiParserInterfaces.h"
#include "QvSystemError.h"

namespace QvOrvane {

IQVScpiCommands* CParser::GetCommands()
{
    if (IQVScpiCommands* pCommands = m_pCommands.load()) {
        return pCommands;
    }
    auto* pAdministration = QvQueryInterface<IQVScpiMultichannelAdministration>(
        QvGetRegisteredInterface(nullptr, QvIID_IQVScpiMultichannelAdministration));
    IQVScpiParser* pRegistered = nullptr;
    // A failure is not remembered, so the next call searches again and can succeed once the parser
    // is registered.
    if (pAdministration == nullptr || !pAdministration->FindParser(m_sName.c_str(), &pRegistered)) {
        return nullptr;
    }
    IQVScpiCommands* pCommands = QvQueryInterface<IQVScpiCommands>(pRegistered);
    // Threads racing on first use may each do the search and store their result; a null result
    // leaves the search open for the next call.
    m_pCommands.store(pCommands);
    return pCommands;
}

CParserList::CParserList()
{
    reserve(4);
}

void CParserList::Connect(IScpiRemotePath& identity, IParserChain& chain)
{
    // AddParser uses both pointers without a null test, hence the need to connect first.
    m_pIdentity = &identity;
    m_pChain = &chain;
}

CParserList::~CParserList() = default;

bool CParserList::AddParser(const char* pName, uint32_t type, IQVScpiParser* pParser)
{
    if (pParser == nullptr) {
        QV_SYSTEM_ERROR("pIScpiParser != NULL", nullptr, "Null pointer detected (pIScpiParser)", -3);
    }
    // A null name counts as the empty name, so the two collide as duplicates.
    const std::string name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_ParserListLock, true);
    char message[512];
    // Refuses every value from 2 upwards, not just 2.
    if (type >= ParserType_Refused) {
        std::snprintf(message, sizeof message, "Parser with name '%s' can't be registered in parser list.",
                      name.c_str());
        QV_REPORT_ERROR("eParserType < 2", "QvOrvane::CParserList::AddParser", nullptr, message, 1);
        return false;
    }
    // Searched under the same lock as the push_back, so two threads cannot both add one name.
    for (const auto& entry : *this) {
        if (entry->GetName() == name) {
            std::snprintf(message, sizeof message, "Parser with name '%s' is already registered.", name.c_str());
            QV_REPORT_ERROR("FindParser(csName) == NULL", "QvOrvane::CParserList::AddParser", nullptr, message, 1);
            return false;
        }
    }
    // Comes after the refusals, so a refused parser stays untouched, and before the chain
    // insertion, so a parser in the chain already knows its number.
    pParser->SetInstrumentNumber(m_pIdentity->GetRemotePath());
    auto entry = std::make_shared<CParser>(pParser, name, type);
    push_back(entry);
    if (type == ParserType_Permanent) {
        m_pChain->InsertParser(entry);
    }
    return true;
}

bool CParserList::RemoveParser(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_ParserListLock, true);
    const auto it = std::find_if(begin(), end(), [&](const CParserPtr& p) { return p->GetName() == name; });
    if (it == end()) {
        return false;
    }
    // Keeps the entry alive beyond the erase.
    const CParserPtr entry = *it;
    // Called for either type, since a measurement parser may have joined the chain by activation.
    m_pChain->RemoveParser(entry);
    erase(it);
    return true;
}

CParserPtr CParserList::FindParser(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_ParserListLock, true);
    for (const auto& entry : *this) {
        if (entry->GetName() == name) {
            // The result keeps the CParser alive after a removal, but not the parser behind it,
            // which is not owned.
            return entry;
        }
    }
    return {};
}

std::vector<CParserPtr> CParserList::GetParsers()
{
    CCritSectionLocker locker(&m_ParserListLock, true);
    // Copies the vector part of this object while the lock is held.
    return *this;
}

size_t CParserList::GetParserCount()
{
    CCritSectionLocker locker(&m_ParserListLock, true);
    return size();
}

std::vector<CParserPtr> CParserList::GetParsersOfType(uint32_t type)
{
    CCritSectionLocker locker(&m_ParserListLock, true);
    std::vector<CParserPtr> found;
    for (const auto& entry : *this) {
        if (entry->GetType() == type) {
            found.push_back(entry);
        }
    }
    return found;
}

size_t CParserList::CountParsersOfType(uint32_t type)
{
    // Takes no lock itself; GetParsersOfType does.
    return GetParsersOfType(type).size();
}

// Empties the list alone; unlike RemoveParser it makes no call to the chain.
void CParserList::Clear()
{
    CCritSectionLocker locker(&m_ParserListLock, true);
    clear();
}

}  // namespace QvOrvane
