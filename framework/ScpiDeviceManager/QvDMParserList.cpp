/*
 * Gives every SCPI manager its own instance of each registered parser and takes the instances
 * back. A CDMParser records in m_Clones what it has handed out, and CDMParserList keeps these
 * entries by name. Instances go out in two ways: AddNewParser supplies the managers that exist,
 * and RegisterClonesForNewManager supplies one that is being allocated. They come back when the
 * parser is removed or when a manager is destroyed, through ReleaseClones. The manager-list lock
 * covers each of these operations.
 */
#include "QvDMParserList.h"

#include <algorithm>

#include "QvManagerList.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "QvSystemError.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kNoInstrument = 0xFFFFFFFFu;

}  // namespace

CDMParser::CDMParser(std::string name, int32_t type, bool bActive, IQVScpiParser* pParser,
                     IQVScpiMultichannelParser* pMcParser)
    : m_sName(std::move(name)), m_iType(type), m_bActive(bActive), m_pParser(pParser), m_pMcParser(pMcParser)
{
}

// The registered parser itself is handed out when m_Clones is empty, and each further instance is
// a new clone. On a fresh entry a count of 3 gives the parser and two clones; a later count of 1
// gives another clone. The multichannel interface is needed only from the second instance on, so a
// parser without it still works with a single manager.
void CDMParser::CreateClones(size_t count, std::vector<IQVScpiParser*>& out)
{
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        if (m_Clones.empty()) {
            m_Clones.push_back(m_pParser);
            out.push_back(m_pParser);
            continue;
        }
        if (m_pMcParser == nullptr) {
            const std::string message =
                "Parser \"" + m_sName +
                "\" must implement IQVScpiMultichannelParser interface for multi-channel operation.";
            QV_SYSTEM_ERROR("m_pMcParser != NULL", nullptr, message.c_str(), -1);
        }
        IQVScpiParser* pParserClone = m_pMcParser->CreateParserClone(kNoInstrument);
        if (pParserClone == nullptr) {
            const std::string message = "Creating clone of parser \"" + m_sName + "\" failed.";
            QV_SYSTEM_ERROR("pParserClone != NULL", nullptr, message.c_str(), -1);
        }
        m_Clones.push_back(pParserClone);
        out.push_back(pParserClone);
    }
}

// The instrument number is reset for the registered parser too, as it may be handed out again. It
// is not passed to ReleaseParserClone, because it was not made by the factory and belongs to its
// registrant.
void CDMParser::Release(IQVScpiParser* pClone)
{
    pClone->SetInstrumentNumber(kNoInstrument);
    if (pClone != m_pParser && m_pMcParser != nullptr) {
        m_pMcParser->ReleaseParserClone(pClone);
    }
}

bool CDMParser::ReleaseClone(IQVScpiParser* pClone)
{
    const auto it = std::find(m_Clones.begin(), m_Clones.end(), pClone);
    if (it == m_Clones.end()) {
        return false;
    }
    m_Clones.erase(it);
    Release(pClone);
    return true;
}

void CDMParser::ReleaseAllClones()
{
    // The swap leaves m_Clones empty before the first release, so the entry no longer lists an
    // instance that is being handed back.
    std::vector<IQVScpiParser*> clones;
    clones.swap(m_Clones);
    for (IQVScpiParser* pClone : clones) {
        Release(pClone);
    }
}

CDMParserList::CDMParserList(CManagerList& managers) : m_Managers(managers) {}

CDMParserList::~CDMParserList() = default;

void CDMParserList::AddNewParser(IQVScpiParser* pParser, const char* pName, int32_t type, bool bActive)
{
    if (pName == nullptr || pName[0] == '\0') {
        QV_REPORT_ERROR("csName != NULL", "QvOrvane::CDMParserList::AddNewParser", nullptr,
                        "Registration of parser is rejected: missing parser name (ID)", 1);
        return;
    }
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    const std::string name = pName;
    if (m_Parsers.count(name) != 0) {
        const std::string message =
            "Registration of parser is rejected: a parser with name (ID) \"" + name + "\" is already registered.";
        QV_REPORT_ERROR("m_Parsers.find(csName) == m_Parsers.end()", "QvOrvane::CDMParserList::AddNewParser", nullptr,
                        message.c_str(), 1);
        return;
    }
    auto* pMcParser = QvQueryInterface<IQVScpiMultichannelParser>(pParser);
    CDMParser& entry = m_Parsers.emplace(name, CDMParser(name, type, bActive, pParser, pMcParser)).first->second;
    std::vector<IQVScpiParser*> instances;
    // The lock is held from this count to the registration below, because RegisterParserClones
    // treats a different number of instances and managers as fatal. With no managers yet the count
    // is 0 and nothing is created; managers allocated later are served by
    // RegisterClonesForNewManager.
    entry.CreateClones(m_Managers.GetManagerCount(), instances);
    m_Managers.RegisterParserClones(name.c_str(), type, bActive, instances);
}

void CDMParserList::RemoveParser(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    const auto it = m_Parsers.find(name);
    if (it == m_Parsers.end()) {
        return;
    }
    // The managers drop the parser first, so that none of them still has an instance registered
    // when it is handed back.
    m_Managers.UnregisterParserOfAllManagers(name.c_str());
    it->second.ReleaseAllClones();
    m_Parsers.erase(it);
}

IQVScpiParser* CDMParserList::FindParser(const char* pName)
{
    const std::string name = pName != nullptr ? pName : "";
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    const auto it = m_Parsers.find(name);
    return it != m_Parsers.end() ? it->second.GetParser() : nullptr;
}

// Called while the manager is being allocated and not yet in the manager list's set, so
// AddNewParser has not served it. Only measurement parsers registered as active are activated.
void CDMParserList::RegisterClonesForNewManager(CQVScpiManager& manager)
{
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    for (auto& [name, parser] : m_Parsers) {
        std::vector<IQVScpiParser*> instances;
        parser.CreateClones(1, instances);
        if (!manager.GetParserManagementPart().RegisterExternalParser(
                name.c_str(), static_cast<uint32_t>(parser.GetType()), instances[0])) {
            QV_SYSTEM_ERROR("pMgt->RegisterExternalParser(itP->first.c_str(), itP->second.GetType(), aParserClones[0])",
                            nullptr, "Fatal error registering parser clone", -1);
        }
        if (parser.IsActive() && parser.GetType() == ParserType_Measurement &&
            !manager.GetParserManagementPart().ActivateMeasParser(name.c_str())) {
            QV_SYSTEM_ERROR("pMgt->ActivateMeasParser(itP->first.c_str())", nullptr,
                            "Fatal error registering parser clone", -1);
        }
    }
}

void CDMParserList::ReleaseClones(const std::vector<IQVScpiParser*>& parsers)
{
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    // A pointer that no entry lists is passed over, so the caller may hand in all parsers of a
    // manager without sorting them.
    for (IQVScpiParser* pClone : parsers) {
        for (auto& entry : m_Parsers) {
            if (entry.second.ReleaseClone(pClone)) {
                break;
            }
        }
    }
}

size_t CDMParserList::GetCloneCount(const char* pName)
{
    CCritSectionLocker locker(&m_Managers.GetLock(), true);
    const auto it = m_Parsers.find(pName != nullptr ? pName : "");
    // The registered parser counts as well while it is handed out; an unknown name gives 0.
    return it != m_Parsers.end() ? it->second.GetCloneCount() : 0;
}

}  // namespace QvOrvane
