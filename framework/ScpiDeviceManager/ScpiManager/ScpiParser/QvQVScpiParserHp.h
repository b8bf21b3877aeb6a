#pragma once
// CQVScpiParserHp: the HP-syntax parser as an SCPI manager embeds it. It
// answers the base interface (-10), the parser interface (-925) and its
// command listing (-908, -20905); it is not reference counted. Threading: as
// CScpiParserHp.

#include "QvScpiCommands.h"
#include "QvScpiParserHp.h"

namespace QvOrvane {

class CQVScpiParserHp final : public CScpiParserHp, public CScpiCommands {
public:
    // The listing part is bound to the parser part for the shell's lifetime.
    CQVScpiParserHp() { SetParser(this); }
    ~CQVScpiParserHp() override { SetParser(nullptr); }

    // Both parts look sets up by name; callers of the shell get the parser's.
    using CScpiParser::GetCmdSet;
    using CScpiParser::GetCmdSetNames;
    using CScpiParser::GetExecutionSink;
    using CScpiParser::GetParserTree;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override;
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override { delete this; }
};

}  // namespace QvOrvane
