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
    bool GetLockFlag() override;
    void SetLockFlag(bool bLockFlag) override;

    void ClearErrorQueue();
    uint64_t GetErrorCount();
    void GetQueueSizes(uint64_t* pQueueSize, uint64_t* pInfoLength);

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
