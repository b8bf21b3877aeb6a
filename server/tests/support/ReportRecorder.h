#pragma once
// Records what the database reports through the mocked status and error management, for
// tests that watch a running measurement: the condition bits of each register, how often
// each bit was set, and the errors entered in order.
//
// Threading: thread-safe; the measurement thread reports while the test waits. Attach it
// before the database starts a measurement (ON_CALL must not change while calls arrive)
// and keep it alive until the database is gone. Every wait is bounded.

#include "MockReports.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace TavironTest {

class ReportRecorder {
public:
    static constexpr const char* kQuestionable = "STATus:QUEStionable";
    using Error = std::pair<std::int16_t, std::string>;

    void Attach(MockStatusManagement& status, MockErrorManagement& errors)
    {
        using ::testing::_;
        ON_CALL(status, SetConditionBit(_, _, _)).WillByDefault([this](const char* name, std::uint32_t bit, bool set) {
            std::lock_guard<std::mutex> hold(m_lock);
            std::uint32_t& value = m_registers[name];
            value = set ? value | (1u << bit) : value & ~(1u << bit);
            if (set) {
                ++m_timesSet[std::string(name) + "/" + std::to_string(bit)];
            }
            m_changed.notify_all();
            return true;
        });
        ON_CALL(errors, AddError(_, _)).WillByDefault([this](std::int16_t code, const char* text) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_errors.emplace_back(code, text ? text : "");
            m_changed.notify_all();
        });
    }

    bool IsSet(std::uint32_t bit, const std::string& name = kQuestionable)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return (m_registers[name] >> bit) & 1u;
    }

    unsigned TimesSet(std::uint32_t bit, const std::string& name = kQuestionable)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_timesSet[name + "/" + std::to_string(bit)];
    }

    std::vector<Error> Errors()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_errors;
    }

    bool WaitForBit(std::uint32_t bit, bool value, std::chrono::milliseconds bound = std::chrono::seconds(15))
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, bound, [&] { return ((m_registers[kQuestionable] >> bit) & 1u) == value; });
    }

    // Waits until the bit has been set count times in all.
    bool WaitForTimesSet(std::uint32_t bit, unsigned count, std::chrono::milliseconds bound = std::chrono::seconds(15))
    {
        const std::string key = std::string(kQuestionable) + "/" + std::to_string(bit);
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, bound, [&] { return m_timesSet[key] >= count; });
    }

    bool WaitForErrors(std::size_t count, std::chrono::milliseconds bound = std::chrono::seconds(15))
    {
        std::unique_lock<std::mutex> hold(m_lock);
        return m_changed.wait_for(hold, bound, [&] { return m_errors.size() >= count; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::uint32_t> m_registers;  // GUARDED_BY(m_lock)
    std::map<std::string, unsigned> m_timesSet;        // GUARDED_BY(m_lock)
    std::vector<Error> m_errors;                       // GUARDED_BY(m_lock)
};

}  // namespace TavironTest
