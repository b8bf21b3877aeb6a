// The administration: error texts, parsers and their clones, command sets,
// parser language, channels and remote operation.
#include "DeviceManagerWorld.h"

#include "../../Common/tests/component/FatalReport.h"
#include "NotCountedObject.h"
#include "QvCommandTreeRecord.h"

namespace QvDeviceManagerTest {
namespace {

// The queue code and text are kept under the registered code. A registered text wins over the
// built-in ones, and an unknown code such as 4321 gives an empty string, not a failure.
TEST_F(DeviceManagerTest, RegisteredErrorTextComesFirstAndGoesWithItsUnregistration)
{
    Create({});
    Admin().RegisterErrorText(1234, -200, "custom");
    EXPECT_EQ(Admin().GetErrorText(1234), "custom");
    int16_t queueCode = 0;
    std::string text;
    ASSERT_TRUE(dm->FindErrorText(1234, queueCode, text));
    EXPECT_EQ(queueCode, -200);
    Admin().RegisterErrorText(1234, -222, "second");
    ASSERT_TRUE(dm->FindErrorText(1234, queueCode, text));
    EXPECT_EQ(queueCode, -222) << "the second registration replaces the first";
    EXPECT_EQ(text, "second");
    // One call removes code 1234 although it was registered twice, because the second registration
    // replaced the first and was not stacked on it. The built-in text of -350 is not touched.
    Admin().UnregisterErrorText(1234);
    EXPECT_EQ(Admin().GetErrorText(1234), "");
    EXPECT_EQ(Admin().GetErrorText(-350), "Queue overflow");
    EXPECT_EQ(Admin().GetErrorText(4321), "");
}

TEST_F(DeviceManagerTest, ErrorOfARegisteredCodeIsQueuedUnderItsQueueCodeAndText)
{
    Create({});
    Admin().RegisterErrorText(1234, -200, "custom");
    const auto pErrors = Functionality().GetErrorManagement(0);
    ASSERT_NE(pErrors, nullptr);
    // No text is passed with the error, so the queue entry is built from the registration alone:
    // 1234 turns into -200, and the text reads as the queue code, a comma and the quoted text.
    pErrors->AddError(1234, nullptr);
    int16_t code = 0;
    IQVScpiErrorManagement::Text text;
    pErrors->GetNextError(&code, text);
    EXPECT_EQ(code, -200);
    EXPECT_STREQ(text.c_str(), "-200,\"custom\"");
}

TEST_F(DeviceManagerTest, RegisteringAnEmptyErrorTextIsFatal)
{
    Create({});
    EXPECT_FATAL_REPORT(Admin().RegisterErrorText(1, -200, ""), "Missing error text",
                        "(csErrorText != 0) && (csErrorText[0] != '\\0')", -3);
}

// Follows one parser through two managers: the pre-made manager takes the parser itself, the one
// added for the second connection takes a clone. Removing a manager must lower the clone count,
// and only a real clone may go back to ReleaseParserClone.
TEST_F(DeviceManagerTest, SecondManagerGetsAParserCloneThatGoesBackWithIt)
{
    // The short idle period of 20 ms lets the idle manager be removed while the test runs.
    Create({.multichannel = true, .boundary = 1, .idlePeriod = std::chrono::milliseconds(20)});
    CloneableParser& parser = NewParser(true);
    EXPECT_TRUE(Admin().RegisterParser(&parser, "P", 0, false));
    EXPECT_EQ(dm->GetParserList().GetCloneCount("P"), 1u) << "the pre-made manager uses the parser itself";
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    ASSERT_TRUE(ConnectChannel(second));
    ASSERT_EQ(parser.m_clones.size(), 1u);
    EXPECT_EQ(dm->GetParserList().GetCloneCount("P"), 2u);
    IQVScpiParser* pFound = nullptr;
    EXPECT_TRUE(Admin().FindParser("P", &pFound));
    EXPECT_EQ(pFound, static_cast<IQVScpiParser*>(&parser));

    // The older idle manager (the one with the parser itself) goes after the period.
    CloseChannel(first);
    // The first manager must be idle before the second connection closes. That makes it the older
    // one, so the manager removed below is surely path 0 and not the one holding the clone.
    ASSERT_TRUE(WaitForIdle(*dm, 1));
    CloseChannel(second);
    ASSERT_TRUE(events.WaitFor("ManagerDestroyed 0"));
    // The count is read only after the cleanup has ended; the event alone does not show that the
    // parser has been given back.
    ASSERT_TRUE(dm->GetManagerList().WaitForIdleCleanup(10000));
    EXPECT_EQ(dm->GetParserList().GetCloneCount("P"), 1u);
    // The manager with the clone survives the idle cleanup, so its clone is handed back only when
    // the device manager is torn down. The parser and its clones belong to the fixture and can
    // still be examined afterwards.
    Destroy();
    ASSERT_EQ(parser.released.size(), 1u) << "only the clone is handed back";
    EXPECT_EQ(parser.released[0], static_cast<IQVScpiParser*>(parser.m_clones[0].get()));
    EXPECT_EQ(parser.GetInstrumentNumber(), 0xFFFFFFFFu);
}

TEST_F(DeviceManagerTest, ParserWithoutCloneFactoryServesOnlyOneManager)
{
    Create({.multichannel = true, .boundary = 1});
    // With false, the parser's GetInterface answers null for the multichannel interface.
    // Registration and the first connection need no clone and succeed; the lack shows when the
    // second connection needs another manager.
    CloneableParser& parser = NewParser(false);
    Admin().RegisterParser(&parser, "P", 0, false);
    Start();
    Connection& first = NewConnection("first");
    Connection& second = NewConnection("second");
    ASSERT_TRUE(ConnectChannel(first));
    EXPECT_FATAL_REPORT(ConnectChannel(second),
                        "Parser \"P\" must implement IQVScpiMultichannelParser interface for multi-channel operation.",
                        "m_pMcParser != NULL", -1);
    Destroy();
}

TEST_F(DeviceManagerTest, DuplicateOrEmptyParserNamesAreReportedAndTheFirstStays)
{
    Create({});
    CloneableParser& first = NewParser(true);
    CloneableParser& second = NewParser(true);
    EXPECT_TRUE(Admin().RegisterParser(&first, "P", 0, false));
    // Drops the reports made so far, so that the next Take holds just the two rejections.
    host.Take();
    // RegisterParser returns true even when it rejects the parser. The rejection can be seen in
    // the report and in the lookup, not in the return value.
    EXPECT_TRUE(Admin().RegisterParser(&second, "P", 0, false));
    EXPECT_TRUE(Admin().RegisterParser(&second, "", 0, false));
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message,
              "Registration of parser is rejected: a parser with name (ID) \"P\" is already registered.");
    EXPECT_EQ(reports[1].message, "Registration of parser is rejected: missing parser name (ID)");
    IQVScpiParser* pFound = nullptr;
    Admin().FindParser("P", &pFound);
    EXPECT_EQ(pFound, static_cast<IQVScpiParser*>(&first));
    // The second parser was never stored under "P", so nothing takes the first one's place after
    // the unregistration.
    Admin().UnregisterParser("P");
    EXPECT_FALSE(Admin().FindParser("P", &pFound));
}

// A sink that accepts a command without doing anything. The test below needs two of them only as
// distinct addresses, to tell which registration was kept.
class NullSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override { return id == InterfaceId ? this : nullptr; }
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t, uint8_t, const uint32_t (&)[QvScpiSuffixCount],
                    uint64_t, const SScpiParameter*, const char*, IQVScpiOutputBuffer*) override
    {
        return QvScpiParser_MessageComplete;
    }
};

TEST_F(DeviceManagerTest, CommandSetsKeepTheFirstOfANameAndAnUpperCaseDefaultHeader)
{
    Create({});
    NullSink firstSink;
    NullSink secondSink;
    const CMD_SET_RECORD tree[1] = {};
    // The default header is given in lower case and stored in upper case: "syst:err" is found as
    // "SYST:ERR" in sExtraText below.
    EXPECT_TRUE(Admin().RegisterCmdSet(&firstSink, sizeof tree, tree, "Set", 0, false, true, false, "syst:err"));
    host.Take();
    // Everything but the name differs from the first registration, so any mixing of the two sets
    // would show. This call also returns true although the set is ignored.
    EXPECT_TRUE(Admin().RegisterCmdSet(&secondSink, sizeof tree, tree, "Set", 1, true, true, false, nullptr));
    const auto reports = host.Take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "Registering two SCPI command sets with ID \"Set\". Second command set is ignored.");
    IQVScpiExecutionSink* pSink = nullptr;
    EXPECT_TRUE(Admin().FindCmdSetExecutionSink("Set", &pSink));
    EXPECT_EQ(pSink, &firstSink);
    SCmdSet set;
    ASSERT_TRUE(dm->GetCmdSetList().FindCommandSet("Set", set));
    EXPECT_EQ(std::string(set.sExtraText.c_str()), "SYST:ERR");
    EXPECT_EQ(set.m_uSetType, static_cast<uint32_t>(CmdSetType_AlwaysActive));
    EXPECT_TRUE(set.m_bActive) << "type 2 is always active";
    // Unregistering a name that is not in the list leaves the list as it is.
    Admin().UnregisterCmdSet("");
    Admin().UnregisterCmdSet("Unknown");
    EXPECT_EQ(dm->GetCmdSetList().GetCount(), 1u);
    Admin().UnregisterCmdSet("Set");
    EXPECT_FALSE(Admin().FindCmdSetExecutionSink("Set", &pSink));
    // A failed lookup also clears the result: pSink still pointed to firstSink before the call.
    EXPECT_EQ(pSink, nullptr);
}

TEST_F(DeviceManagerTest, AnotherLanguagePutsTheHpParserFirstInEveryManager)
{
    Create({.multichannel = true, .boundary = 2});
    // Two managers exist without any connection, as many as the boundary. They are fetched before
    // the language changes, so the test proves that managers already there are updated.
    const auto first = dm->GetManagerList().GetAllManagers();
    ASSERT_EQ(first.size(), 2u);
    dm->GetParserLanguagePart().SetLanguage("HP", false, false, 0, 2, 0, nullptr);
    for (const auto& pManager : first) {
        EXPECT_EQ(pManager->GetInputThreadPart().GetTableParserNames(),
                  (std::vector<std::string>{"MultiTableParserHp", "MultiTableParser"}));
    }
    // Going back to SCPI takes the HP parser out again instead of moving it behind the other one.
    dm->GetParserLanguagePart().SetLanguage("SCPI", false, false, 0, 2, 0, nullptr);
    for (const auto& pManager : first) {
        EXPECT_EQ(pManager->GetInputThreadPart().GetTableParserNames(), (std::vector<std::string>{"MultiTableParser"}));
    }
}

// Registration only stores a channel while remote operation is stopped. The start opens the
// channels in the order of registration, the stop closes them backwards, and repeating either call
// has no effect.
TEST_F(DeviceManagerTest, ChannelsOpenWithRemoteOperationAndCloseInReverseOrder)
{
    Create({});
    std::vector<std::string> log;
    CountingChannel a("A", &log);
    CountingChannel b("B", &log);
    CountingChannel c("C", &log);
    for (CountingChannel* p : {&a, &b, &c}) {
        EXPECT_TRUE(Admin().RegisterExternalChannel(p));
    }
    EXPECT_TRUE(log.empty()) << "not opened while remote operation is stopped";
    Start();
    Start();
    EXPECT_EQ(log, (std::vector<std::string>{"open A", "open B", "open C"})) << "a second start changes nothing";
    log.clear();
    Admin().StopRemoteOperation();
    Admin().StopRemoteOperation();
    EXPECT_EQ(log, (std::vector<std::string>{"close C", "close B", "close A"}));
    CInterfacePtr<IQVScpiChannel> found;
    EXPECT_TRUE(Admin().FindExternalChannel("B", found));
    EXPECT_EQ(found.Get(), static_cast<IQVScpiChannel*>(&b));
    // Channel names are compared with their case.
    EXPECT_FALSE(Admin().FindExternalChannel("b", found));
    std::vector<CInterfacePtr<IQVScpiChannel>> channels;
    Admin().GetExternalChannels(channels);
    EXPECT_EQ(channels.size(), 3u);
    // The list and the found pointer hold references to the channels. They must be let go first,
    // or the reference counts checked below would not reach 0.
    channels.clear();
    found = nullptr;
    for (CountingChannel* p : {&a, &b, &c}) {
        // The channels are locals and are gone before the fixture's destructor runs Destroy, so
        // the device manager must give them up here.
        Admin().UnregisterExternalChannel(p);
        EXPECT_EQ(p->References(), 0);
    }
}

TEST_F(DeviceManagerTest, ConnectionCountIsZeroWhileRemoteOperationIsStopped)
{
    Create({});
    Connection& first = NewConnection("first");
    ASSERT_TRUE(ConnectChannel(first));
    // The connection was accepted but is not reported yet. After Start it counts without
    // connecting again.
    EXPECT_EQ(Admin().GetConnectionCount(), 0u);
    EXPECT_FALSE(Admin().HasConnections());
    Start();
    EXPECT_EQ(Admin().GetConnectionCount(), 1u);
    EXPECT_TRUE(Admin().HasConnections());
    CloseChannel(first);
    EXPECT_EQ(Admin().GetConnectionCount(), 0u);
}

TEST_F(DeviceManagerTest, ConnectionWithoutInstrumentOrWithAPathIsFatal)
{
    Create({});
    Connection& c = NewConnection("c");
    // ConnectChannel is not used here, because it would put valid values into the two fields under
    // test.
    c.channel.GetConnectionInfo(c.info);
    EXPECT_FATAL_REPORT(Admin().Connect(&c.channel, c.info), "Invalid sub-instrument assignment of remote channel.",
                        "(info.m_iAssignedInstrument != 0xffffffffui32)", -1);
    // A valid instrument gets the call past the first check. The path must still be 0xFFFFFFFF on
    // entry, since Connect itself assigns it; 3 stands for a path set too early.
    c.info.m_iAssignedInstrument = 0;
    c.info.m_iRemotePath = 3;
    EXPECT_FATAL_REPORT(Admin().Connect(&c.channel, c.info), "Invalid remote path assignment of remote connection.",
                        "(info.m_iRemotePath == 0xffffffffui32)", -1);
}

}  // namespace
}  // namespace QvDeviceManagerTest
