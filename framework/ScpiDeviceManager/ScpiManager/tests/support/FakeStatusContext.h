#pragma once
// FakeStatusContext: the manager as the status part (CScpiStatusManagement
// and its registers) sees it: the language values the test chooses, and the
// device-wide pending operations and their observers' notice recorded.
// What a test does not set keeps the body of a manager without device
// manager; the status-byte propagation is left to the test.
//
// Threading: the settings and records are used by the test's thread only.

#include <cstdint>
#include <vector>

#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagementContext.h"

namespace QvManagerTest {

using namespace QvOrvane;

class FakeStatusContext : public IStatusManagementContext {
public:
    bool IsScpi() override { return scpi; }
    bool GetClearStbOnChange() override { return clearStbOnChange; }
    bool GetClsClearsPendingOps() override { return clsClearsPending; }
    uint64_t AddGlobalOperation() override { return ++globalTokens; }
    void RemoveGlobalOperation(uint64_t token) override { returnedTokens.push_back(token); }
    void PendingOperationsCleared(const std::vector<uint64_t>& ids) override { clearedIds = ids; }

    bool scpi = true;
    bool clearStbOnChange = true;
    bool clsClearsPending = false;

    uint64_t globalTokens = 0;
    std::vector<uint64_t> returnedTokens;
    std::vector<uint64_t> clearedIds;
};

}  // namespace QvManagerTest
