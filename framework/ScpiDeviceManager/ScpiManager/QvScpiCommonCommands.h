#pragma once
// CScpiCommonCommands: the macro part of an SCPI manager (IQVScpiCommonCommands,
// -20906): the macro store with its enable flag and limits, and the macro
// parser that the input thread offers a message no parser took. A recognised
// macro call is replaced by its definition, parameters substituted, in front
// of the unread input of the manager's input buffer.
//
// Refusals go to the error part it is connected to. The IQVInterfaceBase
// slots belong to the manager that owns this part. Threading: all operations
// run on the manager's input thread; no lock.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class IScpiErrorSink;

// What the macro part asks of its manager: the parser trace notice of a
// macro expanded, sent only while the parser trace switch is on. Called on
// the input thread.
class ICommonCommandsContext {
public:
    virtual ~ICommonCommandsContext() = default;
    virtual void TraceParser(const char* /*name*/) {}
};

// What the input thread (CScpiManager) does with the macros: the macro
// parser offered a message no other parser took, and after the last
// connection closed the macros purged and disabled. Input thread only.
class IMacroControl {
public:
    // 0 when a macro call was expanded into the input, -7 when the message is
    // no macro call or the expansion was refused, or a failed read's code.
    virtual int32_t ParseMacro(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pOutput) = 0;
    virtual bool PurgeMacros() = 0;
    virtual bool SetMacrosEnabled(bool bEnabled) = 0;

protected:
    ~IMacroControl() = default;
};

class CScpiCommonCommands : public IQVScpiCommonCommands, public IMacroControl {
public:
    static constexpr uint64_t kMaxMacroSize = 0x100000;
    static constexpr uint64_t kMaxBytes = 0x1000000;
    static constexpr uint64_t kMaxCount = 1024;
    // Expansions of one input before the parser refuses further ones.
    static constexpr uint64_t kMaxExpansions = 10000;
    // Bytes expanded into one input before the parser refuses further ones.
    static constexpr uint64_t kMaxExpandedBytes = 0x1000000;

    // The context must outlive this part; it may be null (no trace notice).
    explicit CScpiCommonCommands(ICommonCommandsContext* pContext);
    virtual ~CScpiCommonCommands() = default;

    // The error part the refusals go to (null: none); connected once, before
    // the first macro call, and outlives this part.
    void Connect(IScpiErrorSink* pErrors) { m_pErrors = pErrors; }

    // IQVScpiCommonCommands, slots 0 .. 9
    bool DefineMacroText(const char* pLabel, const char* pDefinition) override;
    bool SetMacrosEnabled(bool bEnabled) override;
    bool GetMacrosEnabled(bool& bEnabled) override;
    bool GetMacroDefinition(const std::string& label, std::string& definition) override;
    bool GetMacroCatalog(std::string& catalog) override;
    bool PurgeMacros() override;
    bool RemoveMacro(const std::string& label) override;
    bool DefineMacro(const std::string& label, const std::string& definition) override;
    void GetMacroData(const std::string& label, uint64_t& size, const char*& pData) override;
    void GetMacroLimits(SMacroLimits& limits) override;

    // IMacroControl
    int32_t ParseMacro(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pOutput) final;

private:
    // The read window over the input buffer.
    struct SWindow {
        char m_aBlock[2000];
        uint64_t m_iOffset = 0;
        uint64_t m_iCount = 0;
        uint64_t m_iIndex = 0;
        bool m_bEnd = false;
        bool m_bLineFeedSeen = false;
    };
    // 1 with the next character, 0 at end of input, or a negative read code.
    int32_t Peek(IQVScpiInputBuffer* pInput, SWindow& window, char& c);
    static void Advance(SWindow& window) { ++window.m_iIndex; }
    static uint64_t Position(const SWindow& window) { return window.m_iOffset + window.m_iIndex; }
    void RecomputeLimits();
    void QueueError(int16_t code, const char* pInfo);

    ICommonCommandsContext* m_pContext;
    IScpiErrorSink* m_pErrors = nullptr;
    std::map<std::string, std::string> m_Macros;
    bool m_bEnabled = false;
    uint64_t m_iLongestLabel = 0;
    SMacroLimits m_Limits;
    // Expansions and bytes for input buffers that do not count them themselves.
    uint64_t m_iOwnExpansions = 0;
    uint64_t m_iExpandedBytes = 0;
};

}  // namespace QvOrvane
