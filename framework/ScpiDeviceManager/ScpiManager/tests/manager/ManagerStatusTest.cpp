// The error queue, the status registers and the command execution data of a
// whole manager: errors and replies travel from the handlers through the
// manager's parts to the FakeChannel, and the status byte the channel gets is
// the one the registers compute.
#include <gmock/gmock.h>

#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "Common/Remote/QvCommandExecutionData.h"
#include "ManagerWorld.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiResultCodes.h"

namespace QvManagerTest {

using namespace QvOrvane::CmdTree;
using ::testing::ElementsAre;

namespace {

// The numbers are written into the command tree and come back as the command argument of
// StatusSink::Execute, which switches on them.
enum ECommand : int32_t {
    Command_Errors = 10,    // ERRor?  SYSTem:ERRor:ALL?
    Command_Values = 11,    // VALues? 3, a"b and true
    Command_Fail = 12,      // FAIL?   a handler result the sink does not know
    Command_Busy = 13,      // FOO <n> refused as busy
    Command_Complete = 14,  // WAIT?   *OPC?
};

CMD_SET_RECORD Record()
{
    CMD_SET_RECORD r;
    // Every byte is zeroed, so fields the builders do not set read as 0, and keywords copied
    // without their terminator still end in one.
    std::memset(&r, 0, sizeof r);
    return r;
}

// A form that a command lacks gets -1: ERRor has query 10 and setting -1, FOO has query -1 and
// setting 13. The last argument is the index of the parameter record in the tree, or 0 for the
// commands without one.
CMD_SET_RECORD Header(const char* keyword, int32_t query, int32_t setting, int32_t length, int32_t parameter)
{
    CMD_SET_RECORD r = Record();
    std::memcpy(r.Hdr.Keyword, keyword, std::strlen(keyword));
    r.Hdr.NoDataMode = query;
    r.Hdr.DataMode = setting;
    r.Hdr.Length = length;
    r.Hdr.DataType = parameter;
    // What may follow the keyword depends on the form: the flags for a setting when there is one,
    // else those for a query.
    r.Hdr.Follow = setting >= 0 ? (HDR | HDR_SET) : (QMARK | UNIT | MESS);
    return r;
}

// Positions in this vector matter. Headers take indexes 0 to 4, fillers 5 to 9, and the parameter
// record sits at 10, the index FOO names. Whoever adds a header must take away a filler or change
// that index.
std::vector<CMD_SET_RECORD> StatusTree()
{
    std::vector<CMD_SET_RECORD> t;
    t.push_back(Header("ERRor", Command_Errors, -1, 5, 0));
    t.push_back(Header("VALues", Command_Values, -1, 0, 0));
    t.push_back(Header("FAIL", Command_Fail, -1, 0, 0));
    t.push_back(Header("FOO", -1, Command_Busy, 0, 10));
    t.push_back(Header("WAIT", Command_Complete, -1, 0, 0));
    for (int i = 0; i < 5; ++i) {
        CMD_SET_RECORD undefined = Record();
        std::memcpy(undefined.Hdr.Keyword, "undef", 5);
        t.push_back(undefined);
    }
    CMD_SET_RECORD parameter = Record();
    std::memcpy(parameter.Par.InternalName, "n", 1);
    parameter.Par.Type = ARG_SFLOAT;
    parameter.Par.Count = 1;
    t.push_back(parameter);  // 10
    return t;
}

// Handlers written as the IEEE 488.2 kernel writes them: one execution data
// per command, completed with the handler's result.
class StatusSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    // The handler picks a result by command and passes it to CompleteExecution, whose value is
    // what the parser gets. The execution data lives for this one call.
    int32_t Execute(IQVScpiParser* pParser, uint32_t remotePath, uint32_t instrument, uint32_t command, uint8_t query,
                    const uint32_t (&suffixes)[32], uint64_t count, const SScpiParameter* pParameters,
                    const char* pText, IQVScpiOutputBuffer* pReply) override
    {
        CCommandExecutionData data(pParser, remotePath, instrument, command, query != 0, suffixes, count, pParameters,
                                   pText, pReply);
        int32_t result = 0;
        switch (command) {
        case Command_Errors: result = data.GetErrorManagement()->WriteErrorResponse(false, true); break;
        case Command_Values:
            // The results of the first two writes are dropped; the last one stands for the
            // command. The quote inside the string is doubled on output, so the reply is
            // 3,"a""b",1.
            data.WriteInteger(3);
            data.WriteString("a\"b");
            result = data.WriteBoolean(true);
            break;
        // The unknown result ends up in the queue as -200, with the command's text "FAIL?" as its
        // info.
        case Command_Fail: result = 42; break;
        // The text set here stands before the command's own in the queued error: "busy,FOO 1".
        case Command_Busy: result = data.SetExecutionErrorText("busy"); break;
        case Command_Complete: {
            bool complete = false;
            // With nothing pending the result is 0 and "1" is written. With an operation pending
            // the call can return QvScpiParser_LockParked; then nothing is written, the result is
            // handed on, and the message waits in its connection.
            result = data.GetStatusManagement()->OperationCompleteQuery(&complete);
            completeResults.push_back(result);
            if (result == 0) {
                result = data.WriteInteger(1);
            }
            break;
        }
        // Returns without completing the execution data, as the command is left to others.
        default: return QvScpiParser_NotTaken;
        }
        return data.CompleteExecution(result);
    }

    std::vector<int32_t> completeResults;  // written on the input thread, read after it is done
};

// Records the error and status notices with their texts.
class StatusTraceSink : public QvDeviceManagerTest::RecordingTraceSink {
public:
    StatusTraceSink() : RecordingTraceSink({3, 6}) {}
    void TraceError(uint32_t, SQvTraceError* pRecord) override
    {
        // Notices may come from the manager's thread while a test reads the list, so both sides
        // take the lock. Each error becomes one line: number, text, info and the channel's
        // address.
        std::lock_guard<std::mutex> guard(m_lock);
        m_notices.push_back(std::to_string(pRecord->m_iErrorNumber) + "," + pRecord->m_pErrorText + "," +
                            pRecord->m_pInfoText + " at " + pRecord->m_pChannelAddress);
    }
    void TraceStatus(uint32_t, SQvTraceStatus* pRecord) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_notices.push_back(std::string(pRecord->m_pRegisterName) + "=" + std::to_string(pRecord->m_nValue));
    }
    std::vector<std::string> Notices()
    {
        // Hands out a copy, so the caller can go through it without the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        return m_notices;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_notices;
};

class ManagerStatusTest : public ManagerTest {
protected:
    // Members are built before the constructor's body runs, so the tree and the sink are ready
    // when they are handed over here. This set comes on top of the one the base fixture uses for
    // A? and B?.
    ManagerStatusTest() { AddStatusCommands(); }

    void AddStatusCommands()
    {
        manager->GetInputThreadPart().AddCmdSet(SCmdSet::Build(&statusSink, statusTree.size() * sizeof(CMD_SET_RECORD),
                                                               statusTree.data(), "Status", 0, true, true, false, ""));
    }
    // A fresh manager with the given sizes in place of the fixture's.
    void Rebuild(uint32_t queueSize, uint32_t infoSize)
    {
        // The old manager is released before the new one is made. The new one starts without
        // command sets, so both are added again; StartRunning needs A? from the first.
        ReleaseManager();
        manager = std::make_shared<CQVScpiManager>(&owner, queueSize, infoSize);
        manager->GetDevicePart().SetRemotePath(0);
        manager->GetDevicePart().SetInstrument(0);
        manager->GetInputThreadPart().AddCmdSet(
            SCmdSet::Build(&sink, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "Test", 0, true, true, false, ""));
        AddStatusCommands();
    }
    // The input thread runs and has emptied the queue, as it does at its start.
    void StartRunning()
    {
        StartManager();
        // This query leaves "a" as the first reply on the channel, which the tests that call
        // StartRunning have to count in.
        Send("A?\n");
    }
    // The reply to one query.
    std::string Ask(const std::string& query)
    {
        // The reply is found by its position: the first write after those already there. The wait
        // comes before the access, so a query without an answer gives a text that fails the
        // comparison, not an index past the end.
        const size_t before = channel.Writes().size();
        Send(query + "\n");
        if (!channel.WaitForWrites(before + 1)) {
            return "(no reply)";
        }
        return channel.Writes()[before].bytes;
    }
    // Waits (bounded) until *OPC? has started to wait.
    bool QueryIsWaiting()
    {
        // 2000 rounds of 5 ms bound the wait to about ten seconds. The state is asked for again
        // and again, and the outputs not needed are passed as null.
        for (int i = 0; i < 2000; ++i) {
            uint32_t waiting = 0;
            manager->GetStatusPart().GetPendingOperationState(nullptr, nullptr, nullptr, nullptr, &waiting);
            if (waiting != 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    StatusSink statusSink;
    // Filled by its initializer, so it exists before the constructor hands its data to the
    // manager.
    std::vector<CMD_SET_RECORD> statusTree = StatusTree();
};

}  // namespace

TEST_F(ManagerStatusTest, SmallSizesAreRaisedAndAFullQueueEndsWithOverflow)
{
    // Drops the reports made so far, so the two counted below come from the rebuild alone.
    host.Take();
    Rebuild(3, 10);
    EXPECT_EQ(host.Take().size(), 2u) << "both sizes are reported";
    uint64_t queueSize = 0;
    uint64_t infoLength = 0;
    manager->GetErrorPart().GetQueueSizes(&queueSize, &infoLength);
    // The sizes asked for, 3 and 10, come out as 5 entries and 30 bytes.
    EXPECT_EQ(queueSize, 5u);
    EXPECT_EQ(infoLength, 30u);
    StartRunning();
    // Six errors for five places: the first four stay, the last place goes to -350, and neither
    // -105 nor -108 is in the reply.
    for (int16_t code : {-101, -102, -103, -104, -105, -108}) {
        manager->GetErrorPart().AddError(code, nullptr);
    }
    EXPECT_EQ(Ask("ERR?"),
              "-101,\"Invalid character\",-102,\"Syntax error\",-103,\"Invalid separator\",-104,\"Data type error\","
              "-350,\"Queue overflow\"\n");
    // The reply before took every entry out, so the next query finds an empty queue.
    EXPECT_EQ(Ask("ERR?"), "0,\"No error\"\n");
}

TEST_F(ManagerStatusTest, ErrorsSetTheirBitsAndReadingTheLastClearsTheQueueBit)
{
    StartRunning();
    manager->GetErrorPart().AddError(-222, "value too big");
    IQVScpiStatusRegister* esr = nullptr;
    ASSERT_TRUE(manager->GetStatusPart().GetRegisterInterface("ESR", &esr));
    // An error of the -200 group sets 0x10 in the event status register. Its enable mask was not
    // set, so the status byte shows just 0x04 for the filled queue.
    EXPECT_EQ(esr->GetCondition(), 0x10);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x04);
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x04);
    // The info follows the standard text after a semicolon, inside the same quotes. Reading this
    // last entry takes 0x04 out of the status byte, and the channel is sent the new value.
    EXPECT_EQ(Ask("ERR?"), "-222,\"Data out of range;value too big\"\n");
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x00);
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x00);

    // Two codes that are queued as others: 7 is read back as -300 and -199 as -200. The critical
    // error is added last and yet stands first in the reply.
    manager->GetErrorPart().AddError(7, nullptr);
    manager->GetErrorPart().AddError(-199, nullptr);
    manager->GetErrorPart().AddCriticalSystemError();
    EXPECT_EQ(Ask("ERR?"), "-310,\"Critical system error\",-300,\"Device specific error\",-200,\"Execution error\"\n");
}

TEST_F(ManagerStatusTest, UndefinedHeaderReachesTheQueueWithTheBuiltInText)
{
    StartRunning();
    Send("XYZ\n");
    EXPECT_EQ(Ask("ERR?"), "-113,\"Undefined header;XYZ\"\n");
}

TEST_F(ManagerStatusTest, ServiceRequestFromAnErrorAndAnEnabledEvent)
{
    StartRunning();
    // The mask lets 0x10 and 0x20 request service. -113 sets 0x20 in the event status register,
    // where it is enabled and so raises 0x20 in the status byte; that bit passes the mask and adds
    // 0x40. With 0x04 for the queue the sum is 0x64.
    manager->GetStatusPart().SetServiceRequestEnable(0x30);
    manager->GetStatusPart().SetEventStatusEnable(0x20);
    Send("XYZ\n");
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x64);
    const auto sent = channel.StatusBytes().back();
    EXPECT_EQ(sent.stb, 0x64);
    EXPECT_EQ(sent.sre, 0x30);
    EXPECT_TRUE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
    // The request is already there, so the wait ends with 0 and needs none of its time.
    EXPECT_EQ(manager->GetStatusPart().WaitForServiceRequest(500), 0);
    // Reading the event register empties it. With it go 0x20 and the request bit 0x40, while 0x04
    // stays because the error is still queued.
    EXPECT_EQ(manager->GetStatusPart().ReadEventStatus(), 0x20);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x04);
    EXPECT_FALSE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
}

TEST_F(ManagerStatusTest, Bit6SurvivesReadsOnlyInScpiMode)
{
    manager->GetChannelPart().AddConnection(&channel);
    // The queue bit 0x04 is enabled here, so one error gives 0x04 and the request bit 0x40,
    // together 0x44.
    manager->GetStatusPart().SetServiceRequestEnable(0x04);
    manager->GetErrorPart().AddError(-113, nullptr);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x44);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x44);
    // Both halves of the test start from a cleared status; the same error is added again below.
    manager->GetStatusPart().ClearStatus();

    owner.scpi = false;
    // Called after the owner's mode has changed, so that the manager takes it over.
    manager->GetInputThreadPart().UpdateHpParserEntry();
    manager->GetErrorPart().AddError(-113, nullptr);
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x44);
    // Outside SCPI the first read takes bit 6 away. The error is still queued, so 0x04 remains,
    // and the service request event is reset with the bit.
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x04);
    EXPECT_EQ(channel.StatusBytes().back().stb, 0x04) << "the channel learns of the read";
    EXPECT_FALSE(manager->GetStatusPart().GetServiceRequestEvent().IsSet());
}

TEST_F(ManagerStatusTest, OutsideScpiTheLanguageChoosesTheQueueBit)
{
    ASSERT_TRUE(parts.Language().SetLanguage("HP", false, false, 0, 4, 0, nullptr));
    owner.scpi = false;
    manager->GetInputThreadPart().UpdateHpParserEntry();
    manager->GetErrorPart().AddError(-113, nullptr);
    // The queued error shows as 0x10 under this language, where the SCPI tests see 0x04; clearing
    // the queue takes it away again.
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x10);
    manager->GetErrorPart().ClearErrorQueue();
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x00);
}

TEST_F(ManagerStatusTest, OperationCompleteQueryAnswersAfterTheLastRemoval)
{
    StartRunning();
    EXPECT_EQ(Ask("WAIT?"), "1\n") << "nothing pending answers at once";
    uint64_t id = 0;
    manager->GetStatusPart().AddPendingOperation(&id);
    channel.Deliver("WAIT?\n", true);
    ASSERT_TRUE(QueryIsWaiting());
    // A wrong early answer gets a moment to arrive. The two replies counted next are those to A?
    // and to the first WAIT?.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(channel.Replies().size(), 2u) << "still waiting";
    // The id from AddPendingOperation names the operation to end; it was the last one, so the
    // query can now answer.
    manager->GetStatusPart().RemovePendingOperation(id);
    ASSERT_TRUE(channel.WaitForWrites(3));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n", "1\n", "1\n"));
}

// The response a parked message has written stays in its session, where it
// was written, while other clients' turns write their own; it goes out whole
// when the message goes on.
TEST_F(ManagerStatusTest, AParkedResponseStaysWholeWhileOtherClientsAreServed)
{
    StartRunning();
    manager->GetChannelPart().AddConnection(&second);
    // No turn may be running when the operation is added, or it would be counted to the client
    // being served.
    ASSERT_TRUE(WaitForNoTurn());
    uint64_t id = 0;
    manager->GetStatusPart().AddPendingOperation(&id);
    // The message stops in its middle: the first VAL? has already written its answer when WAIT?
    // parks, and the last VAL? has yet to run.
    channel.Deliver("VAL?;WAIT?;VAL?\n", true);
    ASSERT_TRUE(QueryIsWaiting());
    for (size_t i = 1; i <= 5; ++i) {
        // Odd rounds ask twice and even rounds once, so responses of different lengths are written
        // while the first client's lies waiting.
        second.Deliver(i % 2 == 0 ? "VAL?\n" : "VAL?;VAL?\n", true);
        ASSERT_TRUE(second.WaitForWrites(i));
    }
    EXPECT_THAT(second.Replies(),
                ElementsAre("3,\"a\"\"b\",1;3,\"a\"\"b\",1\n", "3,\"a\"\"b\",1\n", "3,\"a\"\"b\",1;3,\"a\"\"b\",1\n",
                            "3,\"a\"\"b\",1\n", "3,\"a\"\"b\",1;3,\"a\"\"b\",1\n"));
    EXPECT_EQ(channel.Replies().size(), 1u) << "the parked message has sent nothing";
    manager->GetStatusPart().RemovePendingOperation(id);
    ASSERT_TRUE(channel.WaitForWrites(2));
    // The parked response goes out as one reply: the values written before the wait, the 1 of
    // WAIT?, and the values asked for after it.
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n", "3,\"a\"\"b\",1;1;3,\"a\"\"b\",1\n"));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerStatusTest, DeviceClearEndsTheOperationCompleteQuery)
{
    StartRunning();
    // Added when no turn runs, the operation is no client's.
    ASSERT_TRUE(WaitForNoTurn());
    uint64_t id = 0;
    manager->GetStatusPart().AddPendingOperation(&id);
    channel.Deliver("WAIT?\n", true);
    ASSERT_TRUE(QueryIsWaiting());
    channel.Provider()->PostDeviceClear(&channel);
    ASSERT_TRUE(channel.WaitForAcknowledges(1));
    // The sink's result list has no lock, so the thread is stopped before the test reads it.
    manager->GetInputThreadPart().StopInputThread();
    // The query waited parked in its connection; the clear dropped it.
    EXPECT_THAT(statusSink.completeResults, ElementsAre(QvScpiParser_LockParked));
    EXPECT_THAT(channel.Replies(), ElementsAre("a\n")) << "no reply to the ended query";
    // Starts at 9, so the 1 checked below must have been written by the call.
    uint64_t pending = 9;
    manager->GetStatusPart().GetPendingOperationState(nullptr, &pending, nullptr, nullptr, nullptr);
    EXPECT_EQ(pending, 1u) << "a client's device clear clears only that client's pending operations";
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ManagerStatusTest, HandlerRepliesAndTheirErrors)
{
    StartRunning();
    EXPECT_EQ(Ask("VAL?"), "3,\"a\"\"b\",1\n");
    Send("FAIL?\n");
    Send("FOO 1\n");
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].ResponseForm(), "-200,\"Execution error;FAIL?\"");
    EXPECT_EQ(errors[1].ResponseForm(), "-200,\"Execution error;busy,FOO 1\"");
    // Both errors set a bit in the event register, but its enable mask was not set, so just the
    // queue bit shows.
    EXPECT_EQ(manager->GetStatusPart().GetStatusByte(), 0x04);
}

TEST_F(ManagerStatusTest, FiveCommandsThroughTheManagerAreCounted)
{
    StartRunning();
    // Takes away what was counted before, among it the A? sent by StartRunning.
    TakeCommandCount();
    Send("A?;A?;B?\n");
    Send("A?;B?\n");
    // Three queries in the first message and two in the second: units are counted, not messages.
    // Taking the count also resets it, so the next call gives 0.
    EXPECT_EQ(TakeCommandCount(), 5u);
    EXPECT_EQ(TakeCommandCount(), 0u);
}

TEST_F(ManagerStatusTest, ObserversSeeTheErrorsAndCanFilterThem)
{
    class ErrorObserver : public CBScpiMultichannelEventObserver {
    public:
        uint32_t GetEventMask() override { return 0xFFFFFFFFu; }
        bool FilterError(uint32_t, uint32_t, int16_t code, const char*, const char*, bool, IQVScpiChannel*) override
        {
            // True drops the error before it is queued: -222 gives no ErrorAdded notice and is not
            // among the removed ones.
            return code == -222;
        }
        void ErrorAdded(uint32_t path, uint32_t, int16_t code, const char* text, const char* info, bool) override
        {
            // The lists have no lock, as no input thread is started and the calls come from the
            // test's own.
            added.push_back(std::to_string(path) + ":" + std::to_string(code) + "," + text + "," + info);
        }
        void ErrorsRemoved(uint32_t, uint32_t, bool overflow, uint64_t removed, uint64_t left) override
        {
            removals.push_back({overflow, removed, left});
        }
        std::vector<std::string> added;
        std::vector<std::tuple<bool, uint64_t, uint64_t>> removals;
    } observer;
    owner.observers.AddObserver(&observer);
    manager->GetErrorPart().AddError(-222, "dropped");
    manager->GetErrorPart().AddError(-113, "kept");
    manager->GetErrorPart().ClearErrorQueue();
    owner.observers.RemoveObserver(&observer);
    EXPECT_THAT(observer.added, ElementsAre("0:-113,Undefined header,kept"));
    // Clearing the queue is one notice: no overflow, one entry removed, none left.
    EXPECT_THAT(observer.removals, ElementsAre(std::make_tuple(false, 1u, 0u)));
}

// The filter is told the client whose message caused the error: the one
// whose turn runs, as the input thread handed it to the error part.
TEST_F(ManagerStatusTest, TheErrorFilterIsToldTheClientWhoseMessageRuns)
{
    class ClientObserver : public CBScpiMultichannelEventObserver {
    public:
        uint32_t GetEventMask() override { return 0xFFFFFFFFu; }
        bool FilterError(uint32_t, uint32_t, int16_t, const char*, const char*, bool, IQVScpiChannel* pClient) override
        {
            // The input thread calls the filter while the test reads the list from its own thread,
            // so both take the lock.
            const std::lock_guard<std::mutex> guard(lock);
            clients.push_back(pClient);
            // False lets the error into the queue; the observer just notes the client.
            return false;
        }
        std::vector<IQVScpiChannel*> Clients()
        {
            const std::lock_guard<std::mutex> guard(lock);
            return clients;
        }
        std::mutex lock;
        std::vector<IQVScpiChannel*> clients;
    } observer;
    StartRunning();
    manager->GetChannelPart().AddConnection(&second);
    owner.observers.AddObserver(&observer);
    Send("XYZ\n");
    second.Deliver("XYZ\n", true);
    // The second client's message must be done before the first sends again, or the order of the
    // recorded clients would be open.
    ASSERT_TRUE(second.WaitForMessagesProcessed(1));
    Send("XYZ\n");
    owner.observers.RemoveObserver(&observer);
    EXPECT_THAT(observer.Clients(), ElementsAre(&channel, &second, &channel));
}

TEST_F(ManagerStatusTest, ErrorAndDeviceStatusTracesReachTheTraceSink)
{
    StatusTraceSink sink;
    ASSERT_TRUE(parts.Configuration().RegisterTraceSink(&sink, 7));
    // Gives the error a current client, whose address then stands in the trace line.
    AttachCurrent(channel);
    manager->GetStatusPart().SetServiceRequestEnable(0x04);
    // Setting the enable mask may already have traced something, so the comparison starts behind
    // the notices that are there now.
    const size_t before = sink.Notices().size();
    manager->GetErrorPart().AddError(-113, "x");
    parts.Configuration().UnregisterTraceSink(&sink);
    const auto all = sink.Notices();
    const std::vector<std::string> notices(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // The values are decimal. ESR=32 is 0x20 for the command error, not enabled as ESE is 0.
    // STB=68 is 0x44: the queue bit 0x04, which the mask SRE=4 lets through, and the request bit
    // 0x40.
    EXPECT_THAT(notices, ElementsAre("ESR=32", "ESE=0", "-113,Undefined header,x at TCPIP::localhost::5025::SOCKET",
                                     "STB=68", "SRE=4", "PPECond=68", "PPE=0"));
}

}  // namespace QvManagerTest
