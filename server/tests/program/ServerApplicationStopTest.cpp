// The application object over a front end whose stop fails half way, while the device manager
// still serves a connected client: the application leaves the parts that the front end calls
// to the ending process (the execution sink among them), takes its listen-failure handler
// back and says on standard error that remote control could not be stopped.
#include <Taviron/EmbeddedRemote.h>
#include <Taviron/GnssScpiExecutionSink.h>
#include <Taviron/OrvaneCallbackHandler.h>
#include <Taviron/ServerApplication.h>

#include "FakeComponents.h"
#include "FakePlugin.h"

#include <QvCoClassData.h>
#include <QvFwManagementEventControl.h>
#include <QvObjectFactory.h>
#include <QvScpiDeviceManagerInterfaces.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace QvProgramTest;
using ::testing::HasSubstr;

constexpr const char* kRefusal = "the start of remote operation has not finished";

// How many stops of remote operation the HiSLIP stand-in still refuses.
int g_stopsToRefuse = 0;

// A HiSLIP channel without sockets that takes part in the start and stop of remote operation
// and refuses a stop while g_stopsToRefuse says so. It comes last but one in the front end's
// list, so its refusal ends the front end's stop before the device manager stops.
class StopRefusingChannel : public FakeComponent {
public:
    StopRefusingChannel() : FakeComponent("HiSlip", Kind::Channel) {}

    void* GetInterface(int32_t id) override
    {
        if (id == QvIID_IQVFwManagementEventControl) {
            return static_cast<IQVFwManagementEventControl*>(this);
        }
        return FakeComponent::GetInterface(id);
    }

protected:
    int32_t OnStopRemote() override
    {
        if (g_stopsToRefuse > 0) {
            --g_stopsToRefuse;
            throw std::runtime_error(kRefusal);
        }
        return FakeComponent::OnStopRemote();
    }
};

IQVInterfaceBase* CreateStopRefusingChannel()
{
    return AsBase(new StopRefusingChannel);
}

// The framework's device manager and kernels with socketless channels, the HiSLIP one
// refusing its stop. A client channel, connected straight to the device manager, sends
// program messages that the device manager's input thread executes.
class FakeFrontEnd : public QvOrvane::CEmbeddedRemote {
public:
    explicit FakeFrontEnd(CEmbeddedShell::CDeviceCallbacks* pCallbacks) : CEmbeddedRemote(pCallbacks)
    {
        RegisterFactoryFunction(CLSID_ScpiChannelHiSlip, &CreateStopRefusingChannel);
        RegisterFactoryFunction(CLSID_ScpiChannelEthernet, &CreateFakeTcpSockets);
    }

    // After the start of remote operation has run; false (with a failure) when it did not.
    bool ConnectClient()
    {
        auto* pControl = QvQueryInterface<IQVFwManagementEventControl>(GetScpiDeviceManager());
        EXPECT_NE(pControl, nullptr);
        if (pControl == nullptr || !static_cast<CFwManagementEventControl*>(pControl)->WaitForStartRemote(10000)) {
            ADD_FAILURE() << "remote operation did not start";
            return false;
        }
        m_client.GetConnectionInfo(m_info);
        m_info.m_bCountedConnection = true;
        m_info.m_iAssignedInstrument = 10;  // the program's child instance
        m_info.m_iRemotePath = 0xFFFFFFFFu;
        m_bConnected = Administration().Connect(&m_client, m_info);
        EXPECT_TRUE(m_bConnected) << "the device manager refused the client";
        return m_bConnected;
    }

    // Sends one program message and waits until it was processed; the reply without its
    // line feed, "" for none.
    std::string Ask(const std::string& message)
    {
        const size_t before = m_client.Writes().size();
        m_client.Deliver(message + "\n", true);
        ++m_processed;
        EXPECT_TRUE(m_client.WaitForMessagesProcessed(m_processed)) << "not processed: " << message;
        std::string reply;
        const auto writes = m_client.Writes();
        for (size_t i = before; i < writes.size(); ++i) {
            reply += writes[i].bytes;
        }
        if (!reply.empty() && reply.back() == '\n') {
            reply.pop_back();
        }
        return reply;
    }

    // The execution sink registered under the server's command-set name, as the device
    // manager's parsers call it.
    IQVScpiExecutionSink* RegisteredSink()
    {
        IQVScpiExecutionSink* pSink = nullptr;
        Administration().FindCmdSetExecutionSink(Taviron::CGnssScpiExecutionSink::kSetName, &pSink);
        return pSink;
    }

    void DisconnectClient()
    {
        if (!m_bConnected) {
            return;
        }
        m_bConnected = false;
        if (IQVScpiChannelServiceProvider* pProvider = m_client.Provider()) {
            static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal))
                ->RemoveConnection(&m_client);
        }
        Administration().Disconnect(&m_client, m_info);
    }

private:
    IQVScpiMultichannelAdministration& Administration()
    {
        return *QvQueryInterface<IQVScpiMultichannelAdministration>(GetScpiDeviceManager());
    }

    QvTest::FakeChannel m_client{"client"};
    SConnectionInfo m_info;
    bool m_bConnected = false;
    int m_processed = 0;
};

// The process's device callbacks, installed before any front end: the handler of each
// application, which the test ends itself, is never the one the framework keeps.
void InstallProcessCallbacks()
{
    static Taviron::COrvaneCallbackHandler handler(nullptr);
    static const bool installed = [] {
        CEmbeddedShell::SetDeviceCallbacks(&handler);
        return true;
    }();
    (void)installed;
}

struct StopCase {
    const char* name;
    bool bExplicitStop;  // Stop called (and throwing) before the destructor
};

class FailedStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(FailedStop, LeavesTheSinkToTheFrontEndThatStillCallsItAndSaysSo)
{
    InstallProcessCallbacks();
    int listenFailuresSeen = 0;
    QvOrvane::ListenFailureHandler outside = QvOrvane::SetListenFailureHandler(
        [&listenFailuresSeen](const QvOrvane::SListenFailure&) { ++listenFailuresSeen; });

    FakeFrontEnd* pFrontEnd = nullptr;
    auto application = std::make_unique<Taviron::CServerApplication>(
        std::make_shared<TavironTest::FakeLoader>(std::make_shared<TavironTest::FakePlugin>()),
        [&pFrontEnd](CEmbeddedShell::CDeviceCallbacks* pCallbacks) {
            auto frontEnd = std::make_unique<FakeFrontEnd>(pCallbacks);
            pFrontEnd = frontEnd.get();
            return frontEnd;
        });
    application->Start();
    ASSERT_NE(pFrontEnd, nullptr);
    Taviron::COrvaneCallbackHandler* pHandler = application->GetCallbackHandler();
    ASSERT_TRUE(pFrontEnd->ConnectClient());
    ASSERT_EQ(pFrontEnd->Ask("CONF:GNSS:ASS:DATA:PATH \"before\";:CONF:GNSS:ASS:DATA:PATH?"), "\"before\"");

    g_stopsToRefuse = 1;
    if (GetParam().bExplicitStop) {
        EXPECT_THROW(application->Stop(), std::runtime_error);
    }
    EXPECT_TRUE(application->IsFrontEndRunning());
    ::testing::internal::CaptureStderr();
    application.reset();
    const std::string errorLines = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(errorLines, HasSubstr(std::string("Velgor: cannot stop remote control: ") + kRefusal + "\n"));

    // The device manager still runs the sink, which works on the database.
    EXPECT_EQ(pFrontEnd->Ask("CONF:GNSS:ASS:DATA:PATH \"after\";:CONF:GNSS:ASS:DATA:PATH?"), "\"after\"");
    // A listener that fails now no longer reaches the application.
    QvOrvane::ListenFailureHandler current = QvOrvane::SetListenFailureHandler(std::move(outside));
    ASSERT_TRUE(current);
    current(QvOrvane::SListenFailure{});
    EXPECT_EQ(listenFailuresSeen, 1);

    // What the ending process would leave, ended in the order of a stop that works.
    IQVScpiExecutionSink* pSink = pFrontEnd->RegisteredSink();
    ASSERT_NE(pSink, nullptr);
    pFrontEnd->DisconnectClient();
    pFrontEnd->Stop();
    pSink->ObjectFactoryDelete();
    delete pHandler;
    delete pFrontEnd;
}

INSTANTIATE_TEST_SUITE_P(Stops, FailedStop,
                         ::testing::Values(StopCase{"InTheDestructor", false},
                                           StopCase{"CalledBeforeTheDestructor", true}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
