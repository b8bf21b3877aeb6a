// The lock, device-selection, remote/local and identity commands of the
// kernel on the real device manager in multichannel mode: sessions A, B and C
// (remote paths 0, 1, 2) with three sub-instruments.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "DeviceManagerWorld.h"
#include "QvEvent.h"
#include "QvObjectFactory.h"
#include "ScpiKernel4882/QvQVScpiKernel4882.h"

namespace {

using namespace QvOrvane;
using namespace QvDeviceManagerTest;
using Errors = std::vector<std::string>;

// The full queue text for a command refused because another session holds the lock. Tests compare
// it whole, so a change in wording or punctuation fails them. Its detail is the reason, where
// ExecutionError puts the command itself.
constexpr const char* kLocked = "-200,\"Execution error;Instrument locked\"";

// The queue's text of -200 for the command, without detail.
std::string ExecutionError(const std::string& command)
{
    return "-200,\"Execution error;" + command + "\"";
}

// A channel with a connection name of its own and an unlocked event, as the
// real channels have.
class NamedChannel : public CountingChannel {
public:
    explicit NamedChannel(const std::string& name) : CountingChannel(name, nullptr), m_name(name) {}
    void GetConnectionInfo(SConnectionInfo& info) override
    {
        // The base fills the struct first and the four fields are set afterwards; in the other
        // order the base's values could replace the test's.
        CountingChannel::GetConnectionInfo(info);
        info.m_sProtocol = "SESSION-" + m_name;
        // For channel A this gives ("SOCKET",'A'), the text that OWN:DET? and NAME:DET? reply
        // without further quoting.
        info.m_sInterface = "(\"SOCKET\",'" + m_name + "')";
        // The struct carries a pointer into this object, so the channel has to outlive whoever
        // still uses the info.
        info.m_pConnectionEvent = &m_unlocked;
        // Read anew on each call, so a test can change the assignment after the session is
        // connected. It is atomic because the call may come from another thread than the test's.
        info.m_iAssignedInstrument = assigned.load();
    }
    // The instrument the channel reports as its own.
    std::atomic<uint32_t> assigned{0};

private:
    std::string m_name;
    CQvEvent m_unlocked{false, false};
};

// A quoted reply "{8-4-4-4-12}" of upper-case hex digits with version 4 and
// the RFC 4122 variant.
bool IsQuotedRandomGuid(const std::string& reply)
{
    // An x stands for one upper-case hex digit and v for the variant digit; all other characters,
    // the quotes, the braces, the 4 and the newline included, must match literally.
    const std::string pattern = "\"{xxxxxxxx-xxxx-4xxx-vxxx-xxxxxxxxxxxx}\"\n";
    // Equal lengths are settled first, because the loop indexes the reply by the pattern's
    // positions.
    if (reply.size() != pattern.size()) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = reply[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // The variant digit must be 8, 9, A or B, the four hex digits whose top two bits are 10;
        // for any other character find returns npos.
        if (pattern[i] == 'x'   ? !hex
            : pattern[i] == 'v' ? std::string("89AB").find(c) == std::string::npos
                                : c != pattern[i]) {
            return false;
        }
    }
    return true;
}

// One remote client: its channel, the connection data that Connect and Disconnect work on, and the
// two marks that Post sets and Finish reads.
struct Session {
    explicit Session(const std::string& name) : channel(name) {}
    NamedChannel channel;
    SConnectionInfo info;
    int pending = 0;     // messages processed before the posted one
    size_t replies = 0;  // replies written before the posted one
};

// Fixture with one kernel and three connected sessions. Tests talk through Send, or through Post
// and Finish when a command is expected to block, and then check the error queue with TakeErrors
// or TakeCodes. The sessions share the device manager, so a lock taken by one is seen by the
// others.
class LockCommandsTest : public DeviceManagerTest {
protected:
    LockCommandsTest()
    {
        SOptions options;
        options.multichannel = true;
        // Sub-instruments 0, 1 and 2 exist; 3 is the first number that *DEV refuses.
        options.boundary = 3;
        Create(options);
        // The factory must be registered before CreateObject can find the class, and the kernel is
        // started up before Start and before a session connects.
        RegisterFactoryFunction(CLSID_ScpiKernel4882, CreateScpiKernel4882);
        m_pKernel = CreateObject(CLSID_ScpiKernel4882, true);
        // EXPECT and not ASSERT: a fatal gtest assertion returns from the function, which a
        // constructor does not allow.
        EXPECT_NE(m_pKernel, nullptr);
        EXPECT_TRUE(QvStartupComponent(m_pKernel));
        Start();
        // The order of connecting matters: it gives A, B and C the remote paths 0, 1 and 2, and
        // the accessors below use the same indices.
        for (const char* name : {"A", "B", "C"}) {
            m_sessions.push_back(std::make_unique<Session>(name));
            Session& s = *m_sessions.back();
            s.channel.GetConnectionInfo(s.info);
            s.info.m_bCountedConnection = true;
            s.info.m_iAssignedInstrument = 0;
            // Connect is relied on to replace this value with the session's real path, since
            // TakeErrors looks up the error queue by it.
            s.info.m_iRemotePath = 0xFFFFFFFFu;
            EXPECT_TRUE(Admin().Connect(&s.channel, s.info)) << name;
        }
    }
    ~LockCommandsTest() override
    {
        // Tears down in the reverse order of the constructor: remote operation ends before the
        // kernel it uses is shut down and deleted, and the factory goes last.
        Admin().StopRemoteOperation();
        QvShutdownComponent(m_pKernel);
        DeleteCreatedObject(m_pKernel);
        UnregisterFactoryFunction(CLSID_ScpiKernel4882);
        // The device manager goes while the sessions' channels live.
        Destroy();
    }

    Session& A() { return *m_sessions[0]; }
    Session& B() { return *m_sessions[1]; }
    Session& C() { return *m_sessions[2]; }

    // Delivers one program message without waiting for it.
    void Post(Session& s, const std::string& message)
    {
        // Both marks are taken before Deliver. Taken afterwards, they could already include a
        // quick reply, and Finish would then wait for a message that never comes.
        s.pending = s.channel.MessagesProcessed();
        s.replies = s.channel.Replies().size();
        s.channel.Deliver(message, true);
    }
    // Waits, with a bound, until the posted message was processed; its replies.
    std::string Finish(Session& s)
    {
        // Waits for exactly one message beyond the mark, so a session can have only one posted
        // message open: a second Post would overwrite the marks of the first.
        EXPECT_TRUE(s.channel.WaitForMessagesProcessed(s.pending + 1)) << "message not processed";
        const std::vector<std::string> replies = s.channel.Replies();
        std::string reply;
        // Joins what was written since the mark. With a mark of 4 and six replies now, elements 4
        // and 5 are returned as one string; a command without a reply gives "".
        for (size_t i = s.replies; i < replies.size(); ++i) {
            reply += replies[i];
        }
        return reply;
    }
    // Blocks until the message is processed, so a setting of a shut-out session returns only after
    // its lock time-out has run.
    std::string Send(Session& s, const std::string& message)
    {
        Post(s, message);
        return Finish(s);
    }
    // True when the posted message has written nothing within a short while.
    bool StillWaiting(Session& s)
    {
        // A true result takes the full 300 ms. The requests tested with it wait 5000 ms or without
        // limit, so they cannot have timed out by themselves in that span.
        return !s.channel.WaitForWrites(s.channel.Writes().size() + 1, std::chrono::milliseconds(300));
    }

    // The queued errors of a session as the queue words them, oldest first.
    Errors TakeErrors(Session& s)
    {
        // Reading removes the errors, so each call returns only those queued since the previous
        // one, and a test that expects an error must take it before checking for an empty queue.
        Errors errors;
        const auto pErrors = CScpiAdministrationTemplate::GetErrorManagement(s.info.m_iRemotePath);
        EXPECT_NE(pErrors, nullptr);
        // EXPECT_NE records a failure but goes on, so the loop tests the pointer again before
        // using it.
        while (pErrors != nullptr && pErrors->GetErrorCount() != 0) {
            int16_t code = 0;
            IQVScpiErrorManagement::Text text;
            pErrors->GetNextError(&code, text);
            errors.push_back(text.c_str());
        }
        return errors;
    }
    // The codes only.
    std::vector<int> TakeCodes(Session& s)
    {
        std::vector<int> codes;
        for (const std::string& error : TakeErrors(s)) {
            // stoi stops at the first character that is not part of the number: "-200,..." becomes
            // -200.
            codes.push_back(std::stoi(error));
        }
        return codes;
    }

    // Ends a session as a dropped client would: the connection is removed at the provider, if the
    // channel has one, and then at the device manager.
    void CloseSession(Session& s)
    {
        if (IQVScpiChannelServiceProvider* pProvider = s.channel.Provider()) {
            static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal))
                ->RemoveConnection(&s.channel);
        }
        Admin().Disconnect(&s.channel, s.info);
    }

    // Created in the constructor and freed by hand in the destructor with DeleteCreatedObject.
    IQVInterfaceBase* m_pKernel = nullptr;
    // Held by pointer because the device manager keeps working with each channel's address, which
    // must not move when the vector grows.
    std::vector<std::unique_ptr<Session>> m_sessions;
};

TEST_F(LockCommandsTest, ExclusiveLockAnswersOthersAtOnceAndShutsOutTheirSettings)
{
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ?\n"), "1\n");
    // Without a time-out argument the refusal comes at once, as the reply 0 and not as an error;
    // the empty queue below confirms it.
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ?\n"), "0\n");
    EXPECT_EQ(Send(B(), "SYST:LOCK:OWN?\n"), "\"SESSION-A\"\n");
    EXPECT_EQ(Send(B(), "SYST:LOCK:OWN:DET?\n"), "(\"SOCKET\",'A')\n");
    // NAME:DET? has no leading colon, so it continues at the SYST:LOCK level of the unit before
    // it.
    EXPECT_EQ(Send(B(), "SYST:LOCK:NAME?;NAME:DET?\n"), "\"SESSION-B\";(\"SOCKET\",'B')\n");
    EXPECT_TRUE(TakeErrors(B()).empty());

    // A setting of a shut-out session waits the session's lock time-out.
    EXPECT_EQ(Send(B(), "SYST:LOCK:TIM 300\n"), "");
    EXPECT_EQ(Send(B(), "*ESE 1\n"), "");
    EXPECT_EQ(TakeErrors(B()), Errors{kLocked});

    EXPECT_EQ(Send(A(), "SYST:LOCK:REL\n"), "");
    // The 0 shows that the refused *ESE 1 changed nothing.
    EXPECT_EQ(Send(B(), "*ESE?;:SYST:LOCK:OWN?\n"), "0;\"NONE\"\n");
    EXPECT_TRUE(TakeErrors(A()).empty());
    EXPECT_TRUE(TakeErrors(B()).empty());
}

TEST_F(LockCommandsTest, SharedLocksAreGrantedOnlyUnderTheGroupsLockString)
{
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ:SHAR? \"grp\"\n"), "1\n");
    EXPECT_EQ(Send(C(), "SYST:LOCK:REQ:SHAR? \"grp\", 0\n"), "1\n");
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ:SHAR? \"oth\"\n"), "0\n");
    // All holders of a shared lock are listed, in the order in which they were granted it.
    EXPECT_EQ(Send(A(), "SYST:LOCK:OWN?\n"), "\"SESSION-B\",\"SESSION-C\"\n");
    EXPECT_EQ(Send(C(), "SYST:LOCK:SHAR:STR?\n"), "\"grp\"\n");
    // The string is no lock-free query: a session outside the group waits.
    EXPECT_EQ(Send(A(), "SYST:LOCK:TIM 100;:SYST:LOCK:SHAR:STR?\n"), "");
    // The new time-out of 100 ms already holds for the second unit of the same message.
    EXPECT_EQ(TakeErrors(A()), Errors{kLocked});
    // The lock listing names the holders but keeps the string to itself.
    const std::string state = Send(A(), "DIAG:LOCK:STAT?\n");
    // rfind with position 0 can match only at the start, so this tests for a prefix: the reply is
    // a block that begins with #.
    EXPECT_EQ(state.rfind("#", 0), 0u) << state;
    EXPECT_NE(state.find("<MODE>SHARED</MODE>"), std::string::npos) << state;
    EXPECT_EQ(state.find("grp"), std::string::npos) << state;

    EXPECT_EQ(Send(B(), "SYST:LOCK:REL\n"), "");
    EXPECT_EQ(Send(C(), "SYST:LOCK:REL:ALL\n"), "");
    for (Session* s : {&A(), &B(), &C()}) {
        EXPECT_TRUE(TakeErrors(*s).empty());
    }
}

TEST_F(LockCommandsTest, EmptySharedLockStringBecomesANewRandomGuid)
{
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ:SHAR? \"\"\n"), "1\n");
    const std::string first = Send(A(), "SYST:LOCK:SHAR:STR?\n");
    // 38 characters for the GUID with its braces, plus two quotes and the newline, make 41.
    EXPECT_EQ(first.size(), 38u + 3u);
    EXPECT_TRUE(IsQuotedRandomGuid(first)) << first;
    // Another session's empty string makes another group, which waits.
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ:SHAR? \"\"\n"), "0\n");
    EXPECT_EQ(Send(A(), "SYST:LOCK:REL\n"), "");
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ:SHAR? \"\"\n"), "1\n");
    const std::string second = Send(A(), "SYST:LOCK:SHAR:STR?\n");
    EXPECT_TRUE(IsQuotedRandomGuid(second)) << second;
    // The release in between ended the first group, so the same empty string has to yield a new
    // GUID.
    EXPECT_NE(first, second);
    EXPECT_TRUE(TakeErrors(A()).empty());
    EXPECT_TRUE(TakeErrors(B()).empty());
}

TEST_F(LockCommandsTest, WaitingRequestIsGrantedWhenTheHolderDisconnects)
{
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ?\n"), "1\n");
    // Posted and not sent: Send would block the test here, and B could not be closed while A
    // waits.
    Post(A(), "SYST:LOCK:REQ? 5000\n");
    EXPECT_TRUE(StillWaiting(A()));
    CloseSession(B());
    // A time-out would answer 0.
    EXPECT_EQ(Finish(A()), "1\n");
    EXPECT_EQ(Send(C(), "SYST:LOCK:OWN?\n"), "\"SESSION-A\"\n");
}

TEST_F(LockCommandsTest, LockTimeoutTakesMillisecondsOrInfinite)
{
    EXPECT_EQ(Send(A(), "SYST:LOCK:TIM?\n"), "2000\n");
    EXPECT_EQ(Send(A(), "SYST:LOCK:TIM INF;:SYST:LOCK:TIM?\n"), "INF\n");
    EXPECT_EQ(Send(A(), "SYST:LOCK:TIM 0;:SYST:LOCK:TIM?\n"), "0\n");
    EXPECT_TRUE(TakeErrors(A()).empty());
    struct Case {
        const char* message;
        int code;
    };
    // Each message must queue exactly one error and write no reply. None may alter the time-out,
    // which is still the 0 set above when it is read after the loop.
    const Case cases[] = {
        {"SYST:LOCK:TIM -1\n", -224},
        {"SYST:LOCK:TIM? 5\n", -108},
        {"SYST:LOCK:TIM MAX\n", -141},
        {"SYST:LOCK:REQ? MAX\n", -141},
        {"SYST:LOCK:TIM \"x\"\n", -158},
        {"SYST:LOCK:REQ? -5\n", -222},
        {"SYST:LOCK:REQ:SHAR? \"g\",-5\n", -222},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(A(), c.message), "") << c.message;
        EXPECT_EQ(TakeCodes(A()), std::vector<int>{c.code}) << c.message;
    }
    EXPECT_EQ(Send(A(), "SYST:LOCK:TIM?\n"), "0\n");
    // B's time-out is its own.
    EXPECT_EQ(Send(B(), "SYST:LOCK:TIM?\n"), "2000\n");
}

TEST_F(LockCommandsTest, ReleasesOfNothingAreErrors)
{
    for (const char* command : {"SYST:LOCK:REL", "SYST:LOCK:REL:ALL"}) {
        EXPECT_EQ(Send(A(), std::string(command) + "\n"), "");
        // The detail repeats the command without its newline, as in -200,"Execution
        // error;SYST:LOCK:REL".
        EXPECT_EQ(TakeErrors(A()), Errors{ExecutionError(command)}) << command;
    }
    // Another session's lock is not released by A, and A is told so.
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ?\n"), "1\n");
    for (const char* command : {"SYST:LOCK:REL", "SYST:LOCK:REL:ALL"}) {
        EXPECT_EQ(Send(A(), std::string(command) + "\n"), "");
        EXPECT_EQ(TakeErrors(A()), Errors{ExecutionError(command)}) << command;
        EXPECT_EQ(Send(A(), "SYST:LOCK:OWN?\n"), "\"SESSION-B\"\n") << command;
    }
    // A nested lock needs one release per request; REL:ALL drops all of them.
    EXPECT_EQ(Send(B(), "SYST:LOCK:REQ?;REQ?\n"), "1;1\n");
    // B holds the lock three times by now, once from before the loop and twice from the nested
    // request. One release leaves two, so A is still refused; REL:ALL clears both.
    EXPECT_EQ(Send(B(), "SYST:LOCK:REL\n"), "");
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ?\n"), "0\n");
    EXPECT_EQ(Send(B(), "SYST:LOCK:REL:ALL\n"), "");
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ?\n"), "1\n");
    EXPECT_TRUE(TakeErrors(B()).empty());
}

TEST_F(LockCommandsTest, LockResetWaitsForOthersAndWakesTheWaiters)
{
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ?\n"), "1\n");
    EXPECT_EQ(Send(B(), "SYST:LOCK:TIM 300\n"), "");
    // The reset is itself subject to the lock: B waits its 300 ms and is refused, and A stays the
    // owner.
    EXPECT_EQ(Send(B(), "DIAG:LOCK:RES\n"), "");
    EXPECT_EQ(TakeErrors(B()), Errors{kLocked});
    EXPECT_EQ(Send(B(), "SYST:LOCK:OWN?\n"), "\"SESSION-A\"\n");

    // With INF the wait cannot end by a time-out, so the 1 read further down can only come from
    // the reset.
    Post(C(), "SYST:LOCK:REQ? INF\n");
    EXPECT_TRUE(StillWaiting(C()));
    EXPECT_EQ(Send(A(), "DIAG:LOCK:RES\n"), "");
    EXPECT_EQ(Finish(C()), "1\n");
    const std::string state = Send(B(), "DIAG:LOCK:STAT?\n");
    EXPECT_EQ(state.rfind("#", 0), 0u) << state;
    EXPECT_NE(state.find("<MODE>EXCLUSIVE</MODE>"), std::string::npos) << state;
    // The listing is XML, so the quotes around the connection name C arrive as entities.
    EXPECT_NE(state.find("&apos;C&apos;"), std::string::npos) << state;
    EXPECT_EQ(state.find("&apos;A&apos;"), std::string::npos) << state;
    EXPECT_TRUE(TakeErrors(A()).empty());
    EXPECT_TRUE(TakeErrors(C()).empty());
}

TEST_F(LockCommandsTest, DeviceSelectionStaysWithinTheBoundary)
{
    struct Case {
        const char* message;
        const char* reply;
        int code;
    };
    // The rows depend on their order, as each starts from the selection the one before left: after
    // *DEV 2, UP stays at 2 and DOWN then gives 1. A refused value keeps the selection, so 1.5
    // after 2e0 still answers 2, while 1.0 and 2e0 pass as whole numbers. Code 0 stands for an
    // empty queue.
    const Case cases[] = {
        {"*DEV?\n", "0\n", 0},
        {"*DEV? DOWN\n", "0\n", 0},
        {"*DEV? UP\n", "1\n", 0},
        {"*DEV? MAX\n", "2\n", 0},
        {"*DEV? MIN;*DEV? DEF\n", "0;0\n", 0},
        {"*DEV 2;*DEV?\n", "2\n", 0},
        {"*DEV? UP\n", "2\n", 0},
        {"*DEV UP;*DEV?\n", "2\n", 0},
        {"*DEV DOWN;*DEV?\n", "1\n", 0},
        {"*DEV MAX;*DEV?\n", "2\n", 0},
        {"*DEV DEF;*DEV?\n", "0\n", 0},
        {"*DEV? DOWN\n", "0\n", 0},
        {"*DEV DOWN;*DEV?\n", "0\n", 0},
        {"*DEV 3\n", "", -222},
        {"*DEV -1\n", "", -222},
        {"*DEV\n", "", -109},
        {"*DEV 0.6;*DEV?\n", "0\n", -222},
        {"*DEV 1.0;*DEV?\n", "1\n", 0},
        {"*DEV 2e0;*DEV?\n", "2\n", 0},
        {"*DEV 1.5;*DEV?\n", "2\n", -222},
        {"*DEV 0;*DEV?\n", "0\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(A(), c.message), c.reply) << c.message;
        EXPECT_EQ(TakeCodes(A()), c.code == 0 ? std::vector<int>{} : std::vector<int>{c.code}) << c.message;
    }
    EXPECT_EQ(Send(A(), "*DEV 1;*DEV?\n"), "1\n");
    // The selection belongs to the session: A's move to 1 leaves B on 0.
    EXPECT_EQ(Send(B(), "*DEV?\n"), "0\n");
}

TEST_F(LockCommandsTest, DeviceSelectionIsRefusedWhileTheSessionHoldsALock)
{
    for (const char* request : {"SYST:LOCK:REQ?\n", "SYST:LOCK:REQ:SHAR? \"g\"\n"}) {
        EXPECT_EQ(Send(A(), request), "1\n");
        // The refused *DEV 1 does not end the message; the query after it still runs and shows the
        // old selection.
        EXPECT_EQ(Send(A(), "*DEV 1;*DEV?\n"), "0\n");
        EXPECT_EQ(TakeErrors(A()), Errors{"-200,\"Execution error;*DEV not allowed if session has locks!,*DEV 1\""})
            << request;
        // Releases before the next round, so that the shared request is tested with no exclusive
        // lock left over.
        EXPECT_EQ(Send(A(), "SYST:LOCK:REL\n"), "");
    }
    // Without locks the session may switch.
    EXPECT_EQ(Send(A(), "*DEV 1;*DEV?\n"), "1\n");
    EXPECT_TRUE(TakeErrors(A()).empty());
}

// DEFault is the channel's own instrument only where that is a sub-instrument:
// a child process's channels carry its instance number.
TEST_F(LockCommandsTest, DefaultSubInstrumentIsTheAssignedOneWithinTheBoundary)
{
    struct Case {
        uint32_t assigned;
        const char* reply;
    };
    // With a boundary of 3, the assignments 1 and 2 are used as they are; 3 is the first outside,
    // and it and the larger values fall back to 0.
    const Case cases[] = {{2, "2;2\n"}, {1, "1;1\n"}, {3, "0;0\n"}, {10, "0;0\n"}, {0xFFFFFFFEu, "0;0\n"}};
    for (const Case& c : cases) {
        // Starts each round from 1, so that a result of 0 or 2 proves that DEF really changed the
        // selection.
        EXPECT_EQ(Send(A(), "*DEV 1\n"), "");
        // The session connected with assignment 0, so the expected replies require the channel to
        // be asked again when the command runs.
        A().channel.assigned = c.assigned;
        EXPECT_EQ(Send(A(), "*DEV? DEF;*DEV DEF;*DEV?\n"), c.reply) << c.assigned;
        EXPECT_TRUE(TakeErrors(A()).empty()) << c.assigned;
    }
}

// *DEV checks the session's own locks itself, so another session's lock does
// not hold it up: a shut-out session moves to a free sub-instrument.
TEST_F(LockCommandsTest, ShutOutSessionSelectsAFreeSubInstrument)
{
    EXPECT_EQ(Send(A(), "SYST:LOCK:REQ?\n"), "1\n");
    EXPECT_EQ(Send(B(), "SYST:LOCK:TIM 300\n"), "");
    EXPECT_EQ(Send(B(), "*DEV?\n"), "0\n");
    // Answered without an error although A holds sub-instrument 0, because B itself has no lock.
    EXPECT_EQ(Send(B(), "*DEV 1;*DEV?\n"), "1\n");
    EXPECT_TRUE(TakeErrors(B()).empty());
    EXPECT_EQ(Send(B(), "*ESE 4;*ESE?\n"), "4\n") << "sub-instrument 1 is free";
    EXPECT_TRUE(TakeErrors(B()).empty());
    // Back on the locked one, settings wait and are refused again.
    EXPECT_EQ(Send(B(), "*DEV 0;*ESE 8\n"), "");
    // Only *ESE 8 is refused; the *DEV 0 before it succeeds, and so exactly one error is queued.
    EXPECT_EQ(TakeErrors(B()), Errors{kLocked});
    EXPECT_EQ(Send(A(), "SYST:LOCK:REL\n"), "");
    EXPECT_TRUE(TakeErrors(A()).empty());
}

TEST_F(LockCommandsTest, KeyLockAndDisplayUpdateSetTheRemoteControl)
{
    EXPECT_EQ(Send(A(), "SYST:KLOC 1;:SYST:KLOC?\n"), "1\n");
    bool remote = false;
    bool lockout = false;
    // Checks the remote control object itself, so that a kernel which merely remembered the value
    // for its own query would fail.
    Remote().GetState(&remote, &lockout);
    EXPECT_TRUE(lockout);
    // Device-wide: every session sees it.
    EXPECT_EQ(Send(B(), "SYST:KLOC?;KLOC OFF;KLOC?\n"), "1;0\n");
    EXPECT_EQ(Send(A(), "SYST:DISP:UPD ON;UPD?\n"), "1\n");
    EXPECT_TRUE(Remote().GetDisplayUpdate());
    EXPECT_EQ(Send(A(), "SYST:DISP:UPD 0;UPD?\n"), "0\n");
    EXPECT_TRUE(TakeErrors(A()).empty());
    EXPECT_TRUE(TakeErrors(B()).empty());
}

TEST_F(LockCommandsTest, IdentityQueries)
{
    // The identity strings are replied in quotes, whereas the version below is a bare number.
    EXPECT_EQ(Send(A(), "SYST:DID?\n"), "\"n/a\"\n");
    EXPECT_EQ(Send(A(), "SYST:DEV:ID?\n"), "\"n/a\"\n");
    EXPECT_EQ(Send(A(), "SYST:VERS?\n"), "1999.0\n");
    EXPECT_TRUE(TakeErrors(A()).empty());
}

}  // namespace
