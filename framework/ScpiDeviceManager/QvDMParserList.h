#pragma once
// CDMParser and CDMParserList: the parsers registered at the device manager
// by unique name. Every SCPI manager gets its own instance of each: the
// registered parser itself serves the first manager that takes it, every
// other manager a clone made through the parser's IQVScpiMultichannelParser
// (-921). A parser without that interface serves exactly one manager.
//
// Threading: safe from any thread. Every operation takes the manager-list
// lock (recursive), so a registration and the allocation or destruction of a
// manager never interleave; the list may call the manager list's broadcasts
// while it holds it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace QvOrvane {

class CManagerList;
class CQVScpiManager;
class IQVScpiMultichannelParser;
class IQVScpiParser;

class CDMParser {
public:
    CDMParser(std::string name, int32_t type, bool bActive, IQVScpiParser* pParser,
              IQVScpiMultichannelParser* pMcParser);
    virtual ~CDMParser() = default;

    // Appends count instances to out (cleared first): the registered parser
    // while nobody uses it, else new clones. A missing clone factory or a
    // failed clone is fatal.
    void CreateClones(size_t count, std::vector<IQVScpiParser*>& out);
    // The clone is reset to instrument 0xFFFFFFFF and, unless it is the
    // registered parser, handed back; false when it is not among the clones.
    bool ReleaseClone(IQVScpiParser* pClone);
    void ReleaseAllClones();

    const std::string& GetName() const { return m_sName; }
    int32_t GetType() const { return m_iType; }
    bool IsActive() const { return m_bActive; }
    IQVScpiParser* GetParser() const { return m_pParser; }
    size_t GetCloneCount() const { return m_Clones.size(); }

private:
    void Release(IQVScpiParser* pClone);

    std::string m_sName;
    int32_t m_iType;
    bool m_bActive;
    IQVScpiParser* m_pParser;                // owned by its registrant
    IQVScpiMultichannelParser* m_pMcParser;  // null: no clones
    std::vector<IQVScpiParser*> m_Clones;    // handed out, one per manager
};

class CDMParserList {
public:
    explicit CDMParserList(CManagerList& managers);
    ~CDMParserList();
    CDMParserList(const CDMParserList&) = delete;
    CDMParserList& operator=(const CDMParserList&) = delete;

    // An empty or registered name is reported and refused; otherwise every
    // existing manager gets an instance (activated for type 1 when bActive).
    void AddNewParser(IQVScpiParser* pParser, const char* pName, int32_t type, bool bActive);
    // Every manager drops the parser, its clones are handed back.
    void RemoveParser(const char* pName);
    IQVScpiParser* FindParser(const char* pName);
    // One instance of every parser, in name order, for a new manager.
    void RegisterClonesForNewManager(CQVScpiManager& manager);
    // For each pointer, the first parser (in name order) that owns it as a clone releases it.
    void ReleaseClones(const std::vector<IQVScpiParser*>& parsers);
    size_t GetCloneCount(const char* pName);

private:
    CManagerList& m_Managers;
    std::map<std::string, CDMParser> m_Parsers;  // GUARDED_BY(manager-list lock), byte order
};

}  // namespace QvOrvane
