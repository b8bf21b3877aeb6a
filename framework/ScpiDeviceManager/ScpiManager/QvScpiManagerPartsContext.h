#pragma once
// CScpiManagerPartsContext: what the error, status and FORMat parts of a
// CQVScpiManager see of their manager. It answers from the manager's own
// parts (remote path, instrument, events, sibling parts, status-byte
// propagation) and forwards the rest to the owning device manager
// (CScpiManagerOwner): the observers, the language mode, the error texts and
// the device-wide pending operations. The remaining parser-language values
// and the trace notification sink are the device manager's interfaces at the
// root; without them the defaults of a manager without device manager hold.
// An error text the owner does not know is looked up in the built-in table.
//
// Threading: called from any thread, often with the error-queue lock or a
// register lock held; takes no lock of the manager itself except those of the
// parts it reads (channel management, device management, status registers),
// all of which come after the caller's locks.

#include <cstdint>
#include <string>
#include <vector>

#include "QvScpiManagerContext.h"

namespace QvOrvane {

class CQVScpiManager;
class IQVScpiChannel;
class IQVScpiParserLanguage;

class CScpiManagerPartsContext : public IScpiManagerContext {
public:
    // The manager must outlive the context; nothing is called before the
    // manager is built.
    explicit CScpiManagerPartsContext(CQVScpiManager& manager) : m_Manager(manager) {}

    uint32_t GetRemotePath() override;
    uint32_t GetSubInstrument() override;
    CQvEvent* GetDeviceClearEvent() override;
    CQvEvent* GetStopEvent() override;

    IQVScpiStatusManagement* GetStatusManagement() override;
    IQVScpiErrorManagement* GetErrorManagement() override;
    IQVScpiOutputBuffer* GetOutputBuffer() override;

    bool IsScpi() override;
    uint32_t GetErrorQueueStbBit() override;
    bool GetClearStbOnChange() override;
    bool GetClsClearsPendingOps() override;

    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override;

    bool FilterError(int16_t code, const std::string& text, const std::string& info, bool bFront) override;
    void ErrorAdded(int16_t code, const std::string& text, const std::string& info, bool bFront) override;
    void ErrorsRemoved(bool bOverflow, uint64_t removed, uint64_t left) override;
    void PendingOperationsCleared(const std::vector<uint64_t>& ids) override;

    void TraceError(int16_t code, const std::string& text, const std::string& info, bool bOverflow) override;
    void TraceStatus(const char* pName, uint32_t value) override;
    void TraceParser(const char* pName) override;

    uint64_t AddGlobalOperation() override;
    void RemoveGlobalOperation(uint64_t token) override;

    void PropagateStatusByte() override;

    // Notices of the input buffer, the output buffer, the trigger and the
    // device clear; the callers ask the trace switches first. The address is
    // that of the current channel, or of the given one ("unknown" without).
    void TraceInput(bool bEnd, const char* pBytes, uint64_t count);
    void TraceOutput(bool bEnd, const char* pBytes, uint64_t count);
    void TraceTrigger(IQVScpiChannel* pChannel);
    void TraceDeviceClear(const char* pKind, IQVScpiChannel* pChannel);

private:
    // The device manager's parser language at the root, or null.
    static IQVScpiParserLanguage* FindParserLanguage();

    CQVScpiManager& m_Manager;
};

}  // namespace QvOrvane
