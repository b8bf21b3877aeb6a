/*
 * Plays a prepared script to the code that drives a plug-in and records how it was driven. The
 * test fills the script through the setters, the plug-in calls consume it, and one mutex guards
 * both sides. Each plug-in call raises its counter and wakes the condition variable, which is what
 * the two wait methods sleep on. The GetStatus counter doubles as the clock of the script: the
 * finished flag and the error texts are looked up by it. The loader shares ownership of the
 * plug-in, so a test that keeps its own pointer can still read counts and log after an unload.
 */
#pragma once
// A scripted signalling plug-in for the measurement tests that need exact counts: the
// responses that each GetPositionResponses call hands out, the poll from which GetStatus
// answers finished, the error text of a poll, SMS text and protocol messages. It counts
// every call and keeps the log lines; its loader hands it out without destroyServerPlugin.
//
// Threading: thread-safe; the measurement thread and the test call it at once. Every wait
// is bounded.

#include <Taviron/LoadPlugin.h>

#include <Corvel/LbsPositionResponse.h>
#include <Corvel/Scenario.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TavironTest {

using corvel::PluginCall;

class FakePlugin : public ServerPluginInterface {
public:
    // Call k of GetPositionResponses (from 1) hands out batches[k-1]; later calls nothing.
    void ScriptResponses(std::vector<std::vector<LbsPositionResponse>> batches)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Replaces the batches not yet handed out. The script starts with the next call, so after
        // two calls the first new batch answers call 3; set it before the run to keep the
        // numbering.
        m_batches.assign(batches.begin(), batches.end());
    }
    // GetStatus answers finished from its call number poll on (0: never).
    void FinishedFromPoll(unsigned poll)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_finishedFrom = poll;
    }
    // GetErrorString answers text while the last GetStatus call was number poll.
    void ErrorInPoll(unsigned poll, std::string text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Texts for several polls can stand side by side; a second text for the same poll replaces
        // the first. Poll 0 covers the time before the first GetStatus.
        m_errorPolls[poll] = std::move(text);
    }
    void SetSms(std::string text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sms = std::move(text);
    }
    void AddMessage(std::string text)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_messages.push_back(std::move(text));
    }

    unsigned Count(PluginCall call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_counts[static_cast<std::size_t>(call)];
    }
    bool WaitForCount(PluginCall call, unsigned count, std::chrono::milliseconds bound = std::chrono::seconds(15))
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The condition is tested before the first sleep, so a count already reached returns true
        // at once. False means that the bound ran out. The count may have gone past the wanted
        // number.
        return m_changed.wait_for(hold, bound, [&] { return m_counts[static_cast<std::size_t>(call)] >= count; });
    }
    std::vector<std::string> LogLines()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_log;
    }
    unsigned LogCount(const std::string& line)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return static_cast<unsigned>(std::count(m_log.begin(), m_log.end(), line));
    }
    bool WaitForLog(const std::string& line, unsigned count = 1,
                    std::chrono::milliseconds bound = std::chrono::seconds(15))
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // Compares whole lines and counts from the start of the log, which is never cleared, so a
        // repeated wait needs a higher count.
        return m_changed.wait_for(
            hold, bound, [&] { return static_cast<unsigned>(std::count(m_log.begin(), m_log.end(), line)) >= count; });
    }

    // ---- ServerPluginInterface ----
    int PreStartCheck() override { return Enter(PluginCall::PreStartCheck), 0; }
    void Initialize(LppGlobalParams&) override { Enter(PluginCall::Initialize); }
    void StartMonitor() override { Enter(PluginCall::StartMonitor); }
    void StartSession() override { Enter(PluginCall::StartSession); }
    void StopSession() override { Enter(PluginCall::StopSession); }
    void AbortSession() override { Enter(PluginCall::AbortSession); }
    void Log(int, const std::string& text) override
    {
        // Does not go through Enter, so that the count and the line change under one lock and a
        // waiter never sees one without the other.
        std::lock_guard<std::mutex> hold(m_lock);
        ++m_counts[static_cast<std::size_t>(PluginCall::Log)];
        m_log.push_back(text);
        m_changed.notify_all();
    }
    void ResetConfiguration() override { Enter(PluginCall::ResetConfiguration); }
    std::string GetLogDirectory() override { return Enter(PluginCall::GetLogDirectory), "."; }
    std::string GetErrorString() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally(hold, PluginCall::GetErrorString);
        // Looks up the latest poll: a text set for poll 3 is given on each call between the third
        // and the fourth GetStatus, and is not used up.
        const auto it = m_errorPolls.find(m_counts[static_cast<std::size_t>(PluginCall::GetStatus)]);
        return it == m_errorPolls.end() ? std::string() : it->second;
    }
    std::vector<std::uint32_t> GetStatus() override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const unsigned poll = Tally(hold, PluginCall::GetStatus);
        // The first element is the finished flag. With FinishedFromPoll(3), polls 1 and 2 give {0,
        // 0, 0} and later ones {1, 0, 0}.
        return {m_finishedFrom != 0 && poll >= m_finishedFrom ? 1u : 0u, 0, 0};
    }
    void Reserved1() override { Enter(PluginCall::Reserved1); }
    void StartSessionUserPlane() override { Enter(PluginCall::StartSessionUserPlane); }
    void GetPositionResponses(std::vector<LbsPositionResponse>& responses) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally(hold, PluginCall::GetPositionResponses);
        if (!m_batches.empty()) {
            for (LbsPositionResponse& response : m_batches.front()) {
                // Appends and leaves the caller's earlier entries in place. Moving is fine because
                // the batch is dropped right after the loop.
                responses.push_back(std::move(response));
            }
            // An empty batch is used up too, so it scripts a call that brings nothing.
            m_batches.pop_front();
        }
    }
    void GetMessages(std::vector<std::string>& messages) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally(hold, PluginCall::GetMessages);
        messages.insert(messages.end(), m_messages.begin(), m_messages.end());
        // Messages are handed out once; the next call brings just those added since.
        m_messages.clear();
    }
    void GetSmsData(std::string& text) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally(hold, PluginCall::GetSmsData);
        text = std::move(m_sms);
        // A moved-from string has an unspecified value, so it is cleared to make the next call
        // return empty text.
        m_sms.clear();
    }
    void PushBinaryData(const std::string&) override { Enter(PluginCall::PushBinaryData); }
    void ReInitializeAssistanceData(std::uint32_t, std::int16_t& error) override
    {
        Enter(PluginCall::ReInitializeAssistanceData);
        error = 0;
    }
    void Reserved2() override { Enter(PluginCall::Reserved2); }
    std::uint64_t GetSystemTimeOfScenarioStart(std::int32_t) override
    {
        return Enter(PluginCall::GetSystemTimeOfScenarioStart), 0;
    }

private:
    // Takes the lock itself. Calling it with m_lock held would deadlock, as std::mutex is not
    // recursive; such methods call Tally instead.
    void Enter(PluginCall call)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Tally(hold, call);
    }
    // The unused lock parameter makes the caller show a held lock. Notifying before the increment
    // is harmless, since a waiter cannot test its condition until the lock is released. Returns
    // the new count, so the first call gives 1.
    unsigned Tally(const std::lock_guard<std::mutex>&, PluginCall call)  // needs m_lock
    {
        m_changed.notify_all();
        return ++m_counts[static_cast<std::size_t>(call)];
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::array<unsigned, static_cast<std::size_t>(PluginCall::Count)> m_counts{};  // GUARDED_BY(m_lock)
    std::deque<std::vector<LbsPositionResponse>> m_batches;                        // GUARDED_BY(m_lock)
    unsigned m_finishedFrom = 0;                                                   // GUARDED_BY(m_lock)
    std::map<unsigned, std::string> m_errorPolls;                                  // GUARDED_BY(m_lock)
    std::string m_sms;                                                             // GUARDED_BY(m_lock)
    std::vector<std::string> m_messages;                                           // GUARDED_BY(m_lock)
    std::vector<std::string> m_log;                                                // GUARDED_BY(m_lock)
};

// Hands out one FakePlugin; LoadPlugin keeps it.
class FakeLoader : public ILoadPlugin {
public:
    explicit FakeLoader(std::shared_ptr<FakePlugin> plugin) : m_plugin(std::move(plugin)) {}
    void LoadPlugin(std::string) override {}
    void UnloadPlugin() override {}
    std::shared_ptr<ServerPluginInterface> GetPlugin() override { return m_plugin; }

private:
    std::shared_ptr<FakePlugin> m_plugin;
};

}  // namespace TavironTest
