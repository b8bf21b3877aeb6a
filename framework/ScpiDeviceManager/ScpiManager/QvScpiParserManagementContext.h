#pragma once
// IScpiParserManagementContext: what the parser-management part of an SCPI
// manager asks of the manager: its external parser list, its two table
// parsers, the parser chain's measurement parsers and active command sets,
// and the output buffer that the parser-table block goes to. The manager
// implements it; tests fake it. Every operation is pure virtual: the answers
// are the manager's own parts, which a manager without them would not have.
//
// Threading: called from any thread. The parser list takes its own lock; the
// chain and command-set operations take the manager's input lock after it
// (see QvScpiManager.h); no operation is called with a lock of the caller held.

#include <memory>
#include <vector>

namespace QvOrvane {

class CParser;
class CParserList;
class CQVScpiParser;
class CQVScpiParserHp;
class IQVScpiOutputBuffer;

class IScpiParserManagementContext {
public:
    virtual CParserList& GetParserList() = 0;
    // The table parsers the manager embeds: the standard and the HP-syntax one.
    virtual CQVScpiParser& GetStandardParser() = 0;
    virtual CQVScpiParserHp& GetHpParser() = 0;
    // Both table parsers; true when either holds the set.
    virtual bool SetCmdSetActive(const char* pName, bool bActive) = 0;
    // The standard parser's set only.
    virtual bool SetStandardCmdSetActive(const char* pName, bool bActive) = 0;
    virtual bool IsStandardCmdSetActive(const char* pName) = 0;
    // The chain: a parser joins or leaves it; the measurement parsers leave
    // it all at once or are listed, most recently activated first.
    virtual void InsertParser(const std::shared_ptr<CParser>& pParser) = 0;
    virtual void RemoveParser(const std::shared_ptr<CParser>& pParser) = 0;
    virtual void DeactivateAllMeasParsers() = 0;
    virtual std::vector<std::shared_ptr<CParser>> GetMeasParsers() = 0;
    virtual IQVScpiOutputBuffer* GetOutputBuffer() = 0;

protected:
    ~IScpiParserManagementContext() = default;
};

}  // namespace QvOrvane
