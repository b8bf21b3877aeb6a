#pragma once
// CParser: one parser registered with an SCPI manager by name, and
// CParserList: the manager's external parsers in registration order. Type-0
// (permanent) parsers join the parser chain at once; type-1 (measurement)
// parsers when they are activated by name. The list asks the parts it is
// connected to (the manager's, which outlive it) for the remote path each
// parser learns and to add a parser to the chain or take it out.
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

class IParserChain;
class IQVScpiCommands;
class IQVScpiParser;
class IScpiRemotePath;
class CParser;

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

// The external parsers as the parser management registers, finds and lists
// them; any thread.
class IParserRegistry {
public:
    // A null parser is fatal; type 2 and a name already present are refused
    // (false, with a non-fatal report).
    virtual bool AddParser(const char* pName, uint32_t type, IQVScpiParser* pParser) = 0;
    virtual bool RemoveParser(const char* pName) = 0;
    // Exact, case-sensitive name; empty when absent.
    virtual CParserPtr FindParser(const char* pName) = 0;
    virtual std::vector<CParserPtr> GetParsers() = 0;
    virtual size_t GetParserCount() = 0;

protected:
    ~IParserRegistry() = default;
};

class CParserList : public std::vector<CParserPtr>, public IParserRegistry {
public:
    CParserList();
    virtual ~CParserList();

    // The remote path a registered parser is told and the chain a parser
    // joins and leaves (with the list's lock held: the chain takes the
    // manager's input lock after it); connected once by the manager, before
    // the first registration.
    void Connect(IScpiRemotePath& identity, IParserChain& chain);

    bool AddParser(const char* pName, uint32_t type, IQVScpiParser* pParser) override;
    bool RemoveParser(const char* pName) override;
    CParserPtr FindParser(const char* pName) override;
    std::vector<CParserPtr> GetParsers() override;
    size_t GetParserCount() override;
    std::vector<CParserPtr> GetParsersOfType(uint32_t type);
    size_t CountParsersOfType(uint32_t type);
    void Clear();

private:
    IScpiRemotePath* m_pIdentity = nullptr;
    IParserChain* m_pChain = nullptr;

    CCritSection m_ParserListLock;
};

}  // namespace QvOrvane
