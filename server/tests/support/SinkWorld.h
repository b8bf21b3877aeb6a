#pragma once
// The server's command road in one process: a running root with the real SCPI device
// manager, remote operation started, one FakeChannel connected as remote path 0, the GNSS
// database over the Corvel stand-in (its plug-in wrapped so that tests can script the
// plug-in's error text), and the GNSS execution sink registered through the administration
// template. A small extra command set answers SYSTem:ERRor? from the manager's error queue,
// since the IEEE 488.2 kernel is not part of this world.
//
//   SinkWorld world;
//   world.Start();                       // or Start(factory) for a derived sink
//   EXPECT_EQ(world.Ask("FETC:GNSS:MEAS:CNR?"), "0");
//   EXPECT_EQ(world.Errors(), (std::vector<std::string>{}));
//
// Threading: the test thread drives it; the manager's input thread runs the sink. Every wait
// is bounded. The destructor disconnects the channel, releases the database, stops the
// device manager and only then destroys the sink, which the device manager must not outlive.

#include <Taviron/GnssDatabase.h>
#include <Taviron/GnssScpiExecutionSink.h>

#include <Corvel/SimulatedDevice.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FakeChannel.h"
#include "MockDeviceManager.h"
#include "QvScpiChannelInterfaces.h"
#include "TestHost.h"

namespace QvOrvane {
class CQVScpiDeviceManager;
class CQVScpiManager;
}  // namespace QvOrvane

namespace TavironTest {

class ErrorQuerySink;

// The stand-in's device behind a plug-in whose error text a test can override.
class ScriptedErrorPlugin : public ServerPluginInterface {
public:
    ScriptedErrorPlugin();
    ~ScriptedErrorPlugin() override;

    // GetErrorString answers these texts in turn (the last one stays); none: the device's.
    // The measurement thread (the caller of the last session start) always gets the
    // device's answer, so that its polling neither sees nor uses up the script.
    void ScriptErrors(std::vector<std::string> texts);
    unsigned ErrorQueries();
    corvel::SimulatedDevice& Device() { return *m_device; }

    int PreStartCheck() override { return m_device->PreStartCheck(); }
    void Initialize(LppGlobalParams& params) override { m_device->Initialize(params); }
    void StartMonitor() override { m_device->StartMonitor(); }
    void StartSession() override
    {
        NoteSessionThread();
        m_device->StartSession();
    }
    void StopSession() override { m_device->StopSession(); }
    void AbortSession() override { m_device->AbortSession(); }
    void Log(int level, const std::string& text) override { m_device->Log(level, text); }
    void ResetConfiguration() override { m_device->ResetConfiguration(); }
    std::string GetLogDirectory() override { return m_device->GetLogDirectory(); }
    std::string GetErrorString() override;
    std::vector<std::uint32_t> GetStatus() override { return m_device->GetStatus(); }
    void Reserved1() override { m_device->Reserved1(); }
    void StartSessionUserPlane() override
    {
        NoteSessionThread();
        m_device->StartSessionUserPlane();
    }
    void GetPositionResponses(std::vector<LbsPositionResponse>& responses) override
    {
        m_device->GetPositionResponses(responses);
    }
    void GetMessages(std::vector<std::string>& messages) override { m_device->GetMessages(messages); }
    void GetSmsData(std::string& text) override { m_device->GetSmsData(text); }
    void PushBinaryData(const std::string& data) override { m_device->PushBinaryData(data); }
    void ReInitializeAssistanceData(std::uint32_t value, std::int16_t& error) override
    {
        m_device->ReInitializeAssistanceData(value, error);
    }
    void Reserved2() override { m_device->Reserved2(); }
    std::uint64_t GetSystemTimeOfScenarioStart(std::int32_t delayMs) override
    {
        return m_device->GetSystemTimeOfScenarioStart(delayMs);
    }

private:
    void NoteSessionThread();

    std::unique_ptr<corvel::SimulatedDevice> m_device;
    std::mutex m_lock;
    std::vector<std::string> m_errors;  // GUARDED_BY(m_lock)
    size_t m_next = 0;                  // GUARDED_BY(m_lock)
    unsigned m_errorQueries = 0;        // GUARDED_BY(m_lock): scripted answers given
    std::thread::id m_sessionThread;    // GUARDED_BY(m_lock)
};

// Hands out the one scripted plug-in; a protocol switch keeps it.
class ScriptedLoader : public ILoadPlugin {
public:
    void LoadPlugin(std::string) override {}
    void UnloadPlugin() override {}
    std::shared_ptr<ServerPluginInterface> GetPlugin() override { return plugin; }
    std::shared_ptr<ScriptedErrorPlugin> plugin = std::make_shared<ScriptedErrorPlugin>();
};

class SinkWorld {
public:
    using SinkFactory = std::function<std::unique_ptr<Taviron::CGnssScpiExecutionSink>(Taviron::CGnssDatabase*)>;

    SinkWorld();
    ~SinkWorld();
    SinkWorld(const SinkWorld&) = delete;
    SinkWorld& operator=(const SinkWorld&) = delete;

    // Builds everything; false (with a gtest failure) when a step did not work.
    bool Start(SinkFactory factory = {});

    // Sends one program message (a line feed is added) and waits until it was processed;
    // the reply bytes written for it, "" for none.
    std::string Ask(const std::string& message);
    // As Ask, with the bytes as written, terminator included ("" when nothing was written).
    std::string AskRaw(const std::string& message);
    // Every queued error, oldest first, as SYSTem:ERRor? answers it; the queue is empty after.
    std::vector<std::string> Errors();
    // The STATus:QUEStionable condition register of remote path 0.
    uint16_t QuestionableCondition();
    // The parser-language switch that accepts any abbreviation of a long mnemonic.
    void SetAbbreviation(bool on);

    Taviron::CGnssDatabase& Database() { return *m_database; }
    Taviron::CGnssScpiExecutionSink& Sink() { return *m_sink; }
    ScriptedErrorPlugin& Plugin() { return *m_loader->plugin; }
    corvel::SimulatedDevice& Device() { return m_loader->plugin->Device(); }
    std::shared_ptr<QvOrvane::CQVScpiManager> Manager();
    QvTest::TestHost& Host() { return m_host; }

private:
    QvTest::TestHost& m_host = QvTest::TestHost::Installed();
    QvTest::RunningRoot m_root;
    QvOrvane::CQVScpiDeviceManager* m_dm = nullptr;
    std::unique_ptr<ErrorQuerySink> m_errorSink;
    std::shared_ptr<ScriptedLoader> m_loader = std::make_shared<ScriptedLoader>();
    std::unique_ptr<Taviron::CGnssDatabase> m_database;
    std::unique_ptr<Taviron::CGnssScpiExecutionSink> m_sink;  // destroyed after the device manager
    QvTest::FakeChannel m_channel{"sink"};
    QvOrvane::SConnectionInfo m_info;
    bool m_connected = false;
    int m_processed = 0;
};

}  // namespace TavironTest
