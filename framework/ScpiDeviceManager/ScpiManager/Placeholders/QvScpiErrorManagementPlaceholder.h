#pragma once
// Stand-in for the error-management part of an SCPI manager until the error
// queue comes: it keeps every added error as given (code and info) in a list,
// answers the lock-wait switch and the two sizes, and records its calls.
// Threading: safe from any thread; m_Lock guards m_Errors.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiErrorManagementPlaceholder : public IQVScpiErrorManagement, public CObjectDataReference {
public:
    struct SError {
        int16_t m_iCode;
        std::string m_sInfo;
    };

    // The sizes with the minimums 5 entries and 30 bytes.
    CScpiErrorManagementPlaceholder(uint32_t queueSize, uint32_t infoSize);

    // IQVScpiErrorManagement
    void AddError(int16_t code, const char* pDetail) override;
    void AddErrorNoNotify(int16_t code, const char* pDetail) override;
    void GetNextError(int16_t* pCode, Text& text) override;
    void ClearErrorQueue() override;
    uint64_t GetErrorCount() override;
    int32_t WriteErrorResponse(bool bCodesOnly, bool bAll) override;
    void AddErrorEx(int16_t code, const char* pDetail, const QvUuid& identifier, const char* pExtra) override;
    void GetNextErrorEx(int16_t* pCode, Text& text, QvUuid& identifier, Text& extra) override;
    void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength) override;
    void SetQueueSizes(uint64_t queueSize, uint64_t infoLength) override;
    bool IsLockWaitAllowed() override;
    void SetLockWaitAllowed(bool bAllowed) override;

    std::vector<SError> GetErrors();
    CPlaceholderCalls m_ErrorCalls;

protected:
    ~CScpiErrorManagementPlaceholder() override = default;

private:
    std::mutex m_Lock;
    std::vector<SError> m_Errors;
    bool m_bLockFlag = true;
    uint64_t m_iQueueSize;
    uint64_t m_iInfoSize;
};

}  // namespace QvOrvane
