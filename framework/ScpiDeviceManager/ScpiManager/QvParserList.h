#pragma once
// CParser: one parser registered with an SCPI manager by name, and
// CParserList: the manager's external parsers in registration order. Type-0
// (permanent) parsers join the parser chain at once; type-1 (measurement)
// parsers when they are activated by name. The list asks its context (the
// manager, which must outlive it) for the remote path each parser learns and
// to add a parser to the chain or take it out.
//
// Threading: safe from any thread. m_ParserListLock guards the vector; it is
// taken before the manager's input lock (AddParser and RemoveParser change
// the chain while they hold it).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "QvCritSection.h"

namespace QvOrvane {

class IQVScpiCommands;
class IQVScpiParser;
class CParser;

// What the parser list asks of its manager: the remote path its clones are
// told, and the parser chain an external parser joins or leaves. Called with
// the list's lock held; the chain operations take the manager's input lock
// after it.
class IParserListContext {
public:
    virtual uint32_t GetRemotePath() = 0;
    virtual void InsertParser(const std::shared_ptr<CParser>& pParser) = 0;
    virtual void RemoveParser(const std::shared_ptr<CParser>& pParser) = 0;

protected:
    ~IParserListContext() = default;
};

enum EParserType : uint32_t {
    ParserType_Permanent = 0,
    ParserType_Measurement = 1,
    ParserType_Refused = 2,
};

class CParser {
public:
    CParser(IQVScpiParser* pParser, std::string name, uint32_t type)
        : m_pParser(pParser), m_sName(std::move(name)), m_eType(type)
    {
    }

    IQVScpiParser* GetParser() const { return m_pParser; }
    const std::string& GetName() const { return m_sName; }
    uint32_t GetType() const { return m_eType; }
    // The command listing (-908) of the parser the device manager registered
    // under this name, found through its administration at the root on first
    // use and kept; null while any step fails.
    IQVScpiCommands* GetCommands();

private:
    IQVScpiParser* m_pParser;  // not owned
    std::string m_sName;
    uint32_t m_eType;
    std::atomic<IQVScpiCommands*> m_pCommands{nullptr};
};

using CParserPtr = std::shared_ptr<CParser>;

class CParserList : public std::vector<CParserPtr> {
public:
    explicit CParserList(IParserListContext* pContext);
    virtual ~CParserList();

    // A null parser is fatal; type 2 and a name already present are refused
    // (false, with a non-fatal report).
    bool AddParser(const char* pName, uint32_t type, IQVScpiParser* pParser);
    bool RemoveParser(const char* pName);
    // Exact, case-sensitive name; empty when absent.
    CParserPtr FindParser(const char* pName);
    std::vector<CParserPtr> GetParsers();
    size_t GetParserCount();
    std::vector<CParserPtr> GetParsersOfType(uint32_t type);
    size_t CountParsersOfType(uint32_t type);
    void Clear();

private:
    IParserListContext* m_pContext;  // the manager

    CCritSection m_ParserListLock;
};

}  // namespace QvOrvane
