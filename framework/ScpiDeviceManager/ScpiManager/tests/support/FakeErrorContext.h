#pragma once
// FakeErrorContext: the manager as the error part (CScpiErrorManagement and
// its queue) sees it: the language values and registered error texts the
// test chooses, one error code an observer drops, and the observers'
// notices of errors added and removed recorded. What a test does not set
// keeps the body of a manager without device manager.
//
// Threading: the recording is locked (the part calls it from its callers'
// threads); the settings are written before the part runs.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagementContext.h"

namespace QvManagerTest {

using namespace QvOrvane;

struct SAdded {
    int16_t code;
    std::string text;
    std::string info;
    bool front;
};

struct SRemoved {
    bool overflow;
    uint64_t removed;
    uint64_t left;
};

class FakeErrorContext : public IErrorManagementContext {
public:
    struct SRegistered {
        int16_t code;
        int16_t queueCode;
        std::string text;
    };

    bool IsScpi() override { return scpi; }
    uint32_t GetErrorQueueStbBit() override { return stbBit; }
    bool GetSuppressRepeatedErrors() override { return suppressRepeated; }
    bool FindErrorText(int16_t code, int16_t& queueCode, std::string& text) override
    {
        for (const auto& r : registered) {
            if (r.code == code) {
                queueCode = r.queueCode;
                text = r.text;
                return true;
            }
        }
        return IErrorManagementContext::FindErrorText(code, queueCode, text);
    }
    bool FilterError(int16_t code, const std::string&, const std::string&, bool, IQVScpiChannel*) override
    {
        return code == filtered;
    }
    void ErrorAdded(int16_t code, const std::string& text, const std::string& info, bool front) override
    {
        std::lock_guard<std::mutex> lock(signals);
        added.push_back({code, text, info, front});
    }
    void ErrorsRemoved(bool overflow, uint64_t count, uint64_t left) override
    {
        std::lock_guard<std::mutex> lock(signals);
        removed.push_back({overflow, count, left});
    }

    bool scpi = true;
    uint32_t stbBit = 2;
    bool suppressRepeated = false;
    int16_t filtered = 0;
    std::vector<SRegistered> registered;

    std::mutex signals;
    std::vector<SAdded> added;
    std::vector<SRemoved> removed;
};

}  // namespace QvManagerTest
