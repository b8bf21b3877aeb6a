// The IEEE 1174 kernel on a running device manager: FakeChannels send
// program messages, the kernel's parser (and its clones) serve them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceManagerWorld.h"
#include "QvCoClassData.h"
#include "QvObjectFactory.h"
#include "QvScpiAdministrationTemplate.h"
#include "ScpiKernel1174/QvQVScpiKernel1174.h"

namespace {

using namespace QvOrvane;
using QvDeviceManagerTest::Connection;
using QvDeviceManagerTest::CountingChannel;

// A channel whose remote enable cannot be commanded.
class NoRemoteEnableChannel : public CountingChannel {
public:
    using CountingChannel::CountingChannel;
    // Refusing the command is the only difference from the counting channel; it drives the kernel
    // into the error path of &NREN and &RLSD.
    bool SetRemoteEnable(bool) override { return false; }
};

// A test calls StartWorld first, then drives the kernel through Send and checks the replies, the
// error queues and the remote state. The kernel, the channels and the device manager depend on
// each other, so the destructor takes them down in a fixed order.
class Kernel1174Test : public QvDeviceManagerTest::DeviceManagerTest {
protected:
    ~Kernel1174Test() override
    {
        // The pointer is still null when a test ends before StartWorld has made the kernel; there
        // is nothing to stop then.
        if (m_pKernel != nullptr) {
            // Managers first, so that no clone is in use when the kernel goes.
            Admin().StopRemoteOperation();
            // The shutdown comes while the device manager still exists, so the kernel can withdraw
            // from a live partner.
            QvShutdownComponent(m_pKernel);
        }
        // The device manager goes while the channels of this fixture live.
        Destroy();
        // The object is deleted last: Destroy() above still runs with the kernel's memory valid.
        DeleteCreatedObject(m_pKernel);
    }

    // Device manager with boundary 3, the kernel made by its class id, and
    // connections A, B, C (remote paths 0, 1, 2 in multichannel mode).
    void StartWorld(bool bMultichannel)
    {
        SOptions options;
        options.multichannel = bMultichannel;
        options.boundary = 3;
        Create(options);
        // The class id has to be known to the factory before CreateObject can make the kernel from
        // it.
        RegisterFactoryFunction(CLSID_ScpiKernel1174, &CreateScpiKernel1174);
        m_pKernel = CreateObject(CLSID_ScpiKernel1174, true);
        ASSERT_NE(m_pKernel, nullptr);
        // The kernel starts before Start() and before the first connection, so its parser is in
        // place when the managers need one.
        ASSERT_TRUE(QvStartupComponent(m_pKernel));
        Start();
        for (const char* name : {"A", "B", "C"}) {
            Connection& c = NewConnection(name);
            ASSERT_TRUE(ConnectChannel(c));
            m_abc.push_back(&c);
        }
    }
    // The index follows the connection order in StartWorld, so the three accessors are valid only
    // after it has connected all the channels.
    CountingChannel& A() { return m_abc[0]->channel; }
    CountingChannel& B() { return m_abc[1]->channel; }
    CountingChannel& C() { return m_abc[2]->channel; }

    // Sends one program message and waits until it has been processed; the
    // replies of the message (empty when there was none).
    std::string Send(CountingChannel& channel, const std::string& message)
    {
        // Both counters are read before the delivery. Read afterwards, they could already include
        // this message, and the wait below would then expect one message too many.
        const size_t before = channel.Replies().size();
        const int processed = channel.MessagesProcessed();
        channel.Deliver(message, true);
        // The wait is for processing and not for a reply, because many commands answer nothing.
        EXPECT_TRUE(channel.WaitForMessagesProcessed(processed + 1)) << message;
        const std::vector<std::string> replies = channel.Replies();
        std::string reply;
        // Several replies to one message are joined in order: with 2 replies before and 4 after,
        // the result is replies[2] followed by replies[3].
        for (size_t i = before; i < replies.size(); ++i) {
            reply += replies[i];
        }
        return reply;
    }

    // The queued errors of a remote path, as the queue words them, oldest first.
    std::vector<std::string> TakeErrors(uint32_t remotePath)
    {
        // Taking empties the queue, so a later call sees only newer errors. The loops in the tests
        // rely on this to check each message on its own.
        std::vector<std::string> errors;
        const auto pErrors = CScpiAdministrationTemplate::GetErrorManagement(remotePath);
        EXPECT_NE(pErrors, nullptr);
        // EXPECT_NE does not end the function, so the null check here is what keeps a failed
        // lookup from being dereferenced.
        while (pErrors != nullptr && pErrors->GetErrorCount() != 0) {
            int16_t code = 0;
            IQVScpiErrorManagement::Text text;
            pErrors->GetNextError(&code, text);
            errors.push_back(text.c_str());
        }
        return errors;
    }

    // The state is not kept per channel: what B switches is seen here as well as what A switches.
    bool IsRemote()
    {
        bool remote = false;
        bool lockout = false;
        Remote().GetState(&remote, &lockout);
        return remote;
    }
    bool IsLocalLockout()
    {
        bool remote = false;
        bool lockout = false;
        Remote().GetState(&remote, &lockout);
        return lockout;
    }

    // The exclusive command lock of instrument 0 for a channel.
    uint32_t LockExclusive(CountingChannel& channel)
    {
        uint32_t result = 0;
        // The source names the channel as holder of the lock, which is what later shuts the other
        // channels out. The result code is returned for the test to compare with the granted
        // value.
        dm->GetLockingPart().AquireLock(0, 0, nullptr, nullptr, nullptr, false, nullptr,
                                        SQvLockSource{&channel, QvLockSourceType_ScpiCommand}, "owner", "owner",
                                        &result);
        return result;
    }

    // Made by StartWorld and deleted by the destructor; null in between means there is no kernel
    // to shut down.
    IQVInterfaceBase* m_pKernel = nullptr;
    // Addresses of the connections that NewConnection handed out, in the order A, B, C; this
    // vector does not own them.
    std::vector<Connection*> m_abc;
    // A member and not a local of its test, so that the channel still lives when the destructor
    // calls Destroy(): members go only after the destructor's body.
    std::unique_ptr<NoRemoteEnableChannel> m_pRefusing;
};

TEST_F(Kernel1174Test, KernelAnswersItsInterfacesAndServesEveryManager)
{
    StartWorld(true);
    // GetInterface gives an untyped pointer, so the cast must name exactly the interface that the
    // id stands for.
    auto* pParser = static_cast<IQVScpiParser*>(m_pKernel->GetInterface(QvIID_IQVScpiParser));
    ASSERT_NE(pParser, nullptr);
    // The kernel's own parser leads back to the kernel's interfaces.
    EXPECT_EQ(pParser->GetInterface(QvIID_IQVScpiMultichannelParser),
              m_pKernel->GetInterface(QvIID_IQVScpiMultichannelParser));
    EXPECT_NE(m_pKernel->GetInterface(QvIID_IQVScpiMultichannelParser), nullptr);
    EXPECT_NE(m_pKernel->GetInterface(QvIID_IQVScpiCommands), nullptr);
    EXPECT_NE(m_pKernel->GetInterface(QvIID_IQVComponentManagement), nullptr);
    // The kernel offers no execution sink; its commands are served by the parser itself.
    EXPECT_EQ(m_pKernel->GetInterface(QvIID_IQVScpiExecutionSink), nullptr);
    // Holding an interface pointer does not keep the kernel alive; it lives until the fixture
    // deletes it.
    EXPECT_FALSE(m_pKernel->IsReferenceCounted());
    // The registered parser and two clones, one per manager.
    EXPECT_EQ(dm->GetParserList().GetCloneCount("ScpiKernel1174"), 3u);
    auto* pFactory = static_cast<IQVScpiMultichannelParser*>(m_pKernel->GetInterface(QvIID_IQVScpiMultichannelParser));
    // The largest 32-bit number shows that the instrument number is handed through unchanged. A
    // clone answers the parser interface with itself and has no multichannel interface, so no
    // further clones can be made from it.
    IQVScpiParser* pClone = pFactory->CreateParserClone(0xFFFFFFFFu);
    EXPECT_EQ(pClone->GetInterface(QvIID_IQVScpiParser), pClone);
    EXPECT_EQ(pClone->GetInterface(QvIID_IQVScpiMultichannelParser), nullptr);
    EXPECT_EQ(pClone->GetInstrumentNumber(), 0xFFFFFFFFu);
    // The clone goes back to the factory that made it.
    pFactory->ReleaseParserClone(pClone);
}

TEST_F(Kernel1174Test, PollAndStatusByteAnswerTheStatusByteInThreeDigits)
{
    StartWorld(true);
    EXPECT_EQ(Send(A(), "&POL\n"), "&000\n");
    // An error (bit 2) with the service request enabled for it sets bit 6.
    CScpiAdministrationTemplate::GetStatusManagement(0)->SetServiceRequestEnable(4);
    // Bit 2 is worth 4 and bit 6 is worth 64, so the byte is 68 and reads &068. The second query
    // gives the same value, so polling clears nothing.
    CScpiAdministrationTemplate::GetErrorManagement(0)->AddError(-200, "x");
    EXPECT_EQ(Send(A(), "&pol\n"), "&068\n");
    EXPECT_EQ(Send(A(), "&STB\n"), "&068\n");
}

TEST_F(Kernel1174Test, DeviceClearRepliesAndDropsTheRestOfTheMessage)
{
    StartWorld(true);
    EXPECT_EQ(Send(A(), "&LLO\n"), "");
    ASSERT_TRUE(IsLocalLockout());
    EXPECT_EQ(Send(A(), "&GTR\n"), "");
    ASSERT_TRUE(IsRemote());
    // Only the difference is checked, so clears made before this point do not matter.
    const int clears = A().DeviceClears();
    // &GTL would switch to local. The remote state that is still set below therefore shows that
    // the unit behind &DCL was dropped.
    EXPECT_EQ(Send(A(), "&DCL;&GTL\n"), "&DCL\n");
    EXPECT_EQ(A().DeviceClears(), clears + 1);
    EXPECT_TRUE(IsRemote()) << "the &GTL behind &DCL ran";
    // &ABO and &BRK act as device clears too and answer with &DCL, not with their own names.
    EXPECT_EQ(Send(A(), "&ABO\n"), "&DCL\n");
    EXPECT_EQ(Send(A(), "&BRK\n"), "&DCL\n");
    EXPECT_TRUE(TakeErrors(0).empty());
}

TEST_F(Kernel1174Test, GoToLocalMatchesInAnyCaseAndLeavesWhatFollows)
{
    StartWorld(true);
    // The cases cover upper, lower and mixed case, the last one behind a blank and an empty unit.
    // Each round goes to remote first, so the local state must come from the message under test.
    for (const char* message : {"&GTL\n", "&gtl\n", " ;&GtL\n"}) {
        Send(A(), "&GTR\n");
        ASSERT_TRUE(IsRemote());
        EXPECT_EQ(Send(A(), message), "");
        EXPECT_FALSE(IsRemote()) << message;
    }
    EXPECT_TRUE(TakeErrors(0).empty());
    Send(A(), "&GTR\n");
    // The first four characters are a complete command, so it runs although no separator follows.
    Send(A(), "&GTLX\n");
    EXPECT_FALSE(IsRemote());
    // The X goes on to the other parsers, which know no such header.
    const std::vector<std::string> errors = TakeErrors(0);
    ASSERT_EQ(errors.size(), 1u);
    // Only the code is compared; the rest of the text is left open.
    EXPECT_EQ(errors[0].substr(0, 5), "-113,");
}

TEST_F(Kernel1174Test, InputThatIsNoCommandIsLeftToTheOtherParsers)
{
    StartWorld(true);
    // The cases are a command cut short, an unknown name, and the same name behind a blank.
    // Exactly one -113 each shows that the kernel adds no error of its own.
    for (const char* message : {"&GT\n", "&XYZ\n", " &XYZ\n"}) {
        Send(A(), message);
        const std::vector<std::string> errors = TakeErrors(0);
        ASSERT_EQ(errors.size(), 1u) << message;
        EXPECT_EQ(errors[0].substr(0, 5), "-113,") << message;
    }
}

TEST_F(Kernel1174Test, UnsupportedCommandsQueueCommunicationErrors)
{
    StartWorld(true);
    EXPECT_EQ(Send(A(), "&GTM\n"), "");
    // Three errors from one message show that an unsupported command does not stop the units
    // behind it, unlike &DCL.
    EXPECT_EQ(Send(A(), "&DFC;&HFC;&SFC\n"), "");
    const std::vector<std::string> expected = {
        "-360,\"Communication error;&GTM not supported\"", "-360,\"Communication error;&DFC not supported\"",
        "-360,\"Communication error;&HFC not supported\"", "-360,\"Communication error;&SFC not supported\""};
    EXPECT_EQ(TakeErrors(0), expected);
}

TEST_F(Kernel1174Test, DeviceRepliesTheRemotePath)
{
    StartWorld(true);
    // C connected third, and paths count from 0, so the answer is 2. D below is the fourth and
    // answers 3, which equals the boundary.
    EXPECT_EQ(Send(C(), "&DEV\n"), "2\n");
    Connection& d = NewConnection("D");
    ASSERT_TRUE(ConnectChannel(d));
    EXPECT_EQ(Send(d.channel, "&DEV\n"), "3\n");
}

TEST_F(Kernel1174Test, StateCommandsSetRemoteAndLockout)
{
    StartWorld(true);
    struct Case {
        const char* message;
        bool remote, lockout;
    };
    // The rows run in order on one shared state. &LWLS has to switch off the remote state left by
    // &REMS, and @LLO adds the lockout while the remote state from @REM stays on.
    const Case cases[] = {
        {"&REMS\n", true, false}, {"&LWLS\n", false, true}, {"&RWLS\n", true, true},  {"&LOCS\n", false, false},
        {"@REM\n", true, false},  {"@LLO\n", true, true},   {"@LOC\n", false, false},
    };
    for (const Case& c : cases) {
        Send(A(), c.message);
        EXPECT_EQ(IsRemote(), c.remote) << c.message;
        EXPECT_EQ(IsLocalLockout(), c.lockout) << c.message;
    }
    EXPECT_TRUE(TakeErrors(0).empty());
}

TEST_F(Kernel1174Test, RefusedRemoteEnableIsReportedAndChangesNothing)
{
    StartWorld(true);
    m_pRefusing = std::make_unique<NoRemoteEnableChannel>("N", nullptr);
    NoRemoteEnableChannel& channel = *m_pRefusing;
    // This channel does not come from NewConnection, so the test fills in the connection data and
    // connects and disconnects it by hand.
    SConnectionInfo info;
    channel.GetConnectionInfo(info);
    info.m_bCountedConnection = true;
    info.m_iAssignedInstrument = 0;
    ASSERT_TRUE(Admin().Connect(&channel, info));
    // Going to remote works on this channel; only commanding remote enable is refused. The remote
    // state set here is what the refused commands must leave alone.
    Send(channel, "&GTR\n");
    ASSERT_TRUE(IsRemote());
    for (const char* message : {"&NREN\n", "&RLSD\n"}) {
        Send(channel, message);
        const std::vector<std::string> errors = TakeErrors(info.m_iRemotePath);
        ASSERT_EQ(errors.size(), 1u) << message;
        EXPECT_EQ(errors[0], "-200,\"Execution error;Channel does't support commanded NREN. Try using HW signal.\"");
        EXPECT_TRUE(IsRemote()) << message;
    }
    // The provider forgets the channel first, then the manager side is disconnected with the same
    // connection data.
    static_cast<IQVScpiChannelManagementInternal*>(
        channel.Provider()->GetInterface(QvIID_IQVScpiChannelManagementInternal))
        ->RemoveConnection(&channel);
    Admin().Disconnect(&channel, info);
}

TEST_F(Kernel1174Test, LockedOutSessionMayNotChangeStateButMayPoll)
{
    StartWorld(true);
    // B goes to remote before A takes the lock, because B could not change the state afterwards.
    Send(B(), "&GTR\n");
    ASSERT_TRUE(IsRemote());
    ASSERT_EQ(LockExclusive(A()), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    // In multichannel mode B has its own error queue at path 1, so each refusal is read there and
    // not at path 0.
    for (const char* message : {"&GTL\n", "&LLO\n", "&GET\n", "&LOCS\n", "&NREN\n"}) {
        EXPECT_EQ(Send(B(), message), "") << message;
        EXPECT_EQ(TakeErrors(1), std::vector<std::string>{"-200,\"Execution error;Instrument locked\""}) << message;
    }
    EXPECT_TRUE(IsRemote());
    EXPECT_FALSE(IsLocalLockout());
    EXPECT_EQ(Send(B(), "&POL\n"), "&000\n");
    // A device clear of B's own manager touches no other session.
    EXPECT_EQ(Send(B(), "&DCL\n"), "&DCL\n");
    // The holder itself is not shut out.
    Send(A(), "&GTL\n");
    EXPECT_FALSE(IsRemote());
    EXPECT_TRUE(TakeErrors(0).empty());
}

TEST_F(Kernel1174Test, LockedOutSessionDoesNotClearTheSharedManager)
{
    // One manager serves every connection: a shut-out session's input is
    // read and its device clear refused with -200, not run.
    StartWorld(false);
    ASSERT_EQ(LockExclusive(A()), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    const int clears = B().DeviceClears();
    B().Deliver("&DCL\n", true);
    // This wait is meant to run out: no write within 300 ms shows that the refused clear sent no
    // &DCL reply.
    EXPECT_FALSE(B().WaitForWrites(1, std::chrono::milliseconds(300)));
    // The shared manager still serves the lock holder, and it answers path 0 because all
    // connections share one path.
    EXPECT_EQ(Send(A(), "&DEV\n"), "0\n");
    EXPECT_EQ(TakeErrors(0), std::vector<std::string>{"-200,\"Execution error;Instrument locked\""});
    EXPECT_EQ(B().DeviceClears(), clears);
    // Nothing is left pending, so B's message was consumed and not kept until the lock goes.
    EXPECT_EQ(B().PendingInput(), 0u);
}

TEST_F(Kernel1174Test, LockedOutCurrentChannelMayNotClearOrChangeTheSharedManager)
{
    // B's input makes B the shared manager's current channel; A's lock then
    // shuts B out while its input is being served.
    StartWorld(false);
    // This exchange comes before the lock, while B may still change the state; it also gives the
    // test a remote state that must survive.
    EXPECT_EQ(Send(B(), "&GTR\n"), "");
    ASSERT_TRUE(IsRemote());
    ASSERT_EQ(LockExclusive(A()), SCPI_INSTRUMENT_LOCKING_RESULT_GRANTED);
    const int clears = B().DeviceClears();
    for (const char* message : {"&DCL\n", "&GTL\n", "&LLO\n", "&GET\n"}) {
        EXPECT_EQ(Send(B(), message), "") << message;
        // B's errors are read at path 0, since the one manager has a single queue for all its
        // channels.
        EXPECT_EQ(TakeErrors(0), std::vector<std::string>{"-200,\"Execution error;Instrument locked\""}) << message;
    }
    EXPECT_EQ(B().DeviceClears(), clears);
    EXPECT_TRUE(IsRemote());
    EXPECT_FALSE(IsLocalLockout());
    EXPECT_EQ(Send(B(), "&POL\n"), "&000\n");
}

}  // namespace
