#pragma once
// CCommands1174: the header and syntax listings of the IEEE 1174 commands
// for the SCPI manager's help commands. The kernel has no command tree.
//
// Header list: each listed row of the wanted kind (diagnostic or not) as its
// name followed by "/qonly/" (reply only) or "/nquery/" (no reply), sorted
// in byte order, a line feed after each entry. Syntax list: the same rows,
// names only. The set name is not read; the exclusion text is left as passed.
//
// Threading: reads constant data only; safe from any thread.

#include <cstdint>

#include "QvObjectData.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

class CCommands1174 : public IQVScpiCommands, public CObjectDataReference {
public:
    // pOwner answers the interface lookup.
    explicit CCommands1174(IQVInterfaceBase* pOwner) : m_pOwner(pOwner) {}
    ~CCommands1174() override = default;

    // IQVScpiCommands
    bool GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput) override;
    bool GetCommandHeaders(const char* pSetName, Text& text, Text& exclusion) override;
    bool GetCommandSyntax(const char* pSetName, Text& text, Text& exclusion) override;
    // The row whose name equals the upper-cased header; flags 0 and empty
    // texts when there is none. Returns true.
    bool ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                     bool* pDiagnostic, Text& header, Text& syntax) override;
    bool GetDiagCommandHeaders(const char* pSetName, Text& text) override;
    bool GetDiagCommandSyntax(const char* pSetName, Text& text) override;

    // IQVInterfaceBase: forwarded to the owner.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override { return m_pOwner != nullptr ? m_pOwner->GetInterface(id) : nullptr; }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

private:
    IQVInterfaceBase* m_pOwner;
};

}  // namespace QvOrvane
