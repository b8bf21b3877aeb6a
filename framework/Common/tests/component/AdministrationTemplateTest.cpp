// Registrations at the device manager through the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/TestHost.h"
#include "FatalReport.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiMultichannelEventObserver.h"
#include "QvScpiParserInterfaces.h"

using namespace QvOrvane;
using QvTest::TestHost;

namespace {

// Stands in for the device manager's administration and records each call.
class FakeAdministration : public IQVScpiMultichannelAdministration {
public:
    // One entry for each recorded call, in call order. The tests compare the whole list, so a
    // lost, extra or reordered call fails them.
    std::vector<std::string> calls;
    // The answer of RegisterParser and RegisterCmdSet. With false the call is still recorded, but
    // the caller sees a refused registration.
    bool accept = true;

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        // The pointer is cast to the requested interface before it becomes void*, because the
        // caller casts it straight back to that type and no adjustment is possible then.
        if (id == QvIID_IQVInterfaceBase) {
            return static_cast<IQVInterfaceBase*>(this);
        }
        return id == InterfaceId ? static_cast<IQVScpiMultichannelAdministration*>(this) : nullptr;
    }
    // Nothing is counted: the object is a member of the fixture and lives as long as the fixture,
    // whatever references are taken.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    bool Connect(IQVScpiChannel*, SConnectionInfo&) override { return true; }
    void Disconnect(IQVScpiChannel*, const SConnectionInfo&) override {}
    void RegisterMultichannelEventObserver(IQVScpiMultichannelEventObserver* pObserver) override
    {
        // A non-null id lets the test see from the observer alone that it was handed on to the
        // administration.
        pObserver->SetObserverId({1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}});
        calls.push_back("observer+");
    }
    void UnregisterMultichannelEventObserver(IQVScpiMultichannelEventObserver*) override
    {
        calls.push_back("observer-");
    }
    bool RegisterParser(IQVScpiParser*, const char* csName, int32_t type, bool bActive) override
    {
        calls.push_back("parser+ " + std::string(csName) + " " + std::to_string(type) + " " + std::to_string(bActive));
        return accept;
    }
    void UnregisterParser(const char* csName) override { calls.push_back("parser- " + std::string(csName)); }
    bool RegisterCmdSet(IQVScpiExecutionSink*, uint64_t size, const void* tree, const char* csName, int32_t type,
                        bool bActive, bool bScpi, bool bHp, const char* pExtra) override
    {
        // The entry holds the name, the size and the first byte of the tree, then the type and the
        // three flags without spaces: type 1, active, bScpi set and bHp clear give 1110. The tree
        // is read here, so it must not be null or empty.
        calls.push_back("set+ " + std::string(csName) + " " + std::to_string(size) + " " +
                        std::to_string(*static_cast<const uint8_t*>(tree)) + " " + std::to_string(type) +
                        std::to_string(bActive) + std::to_string(bScpi) + std::to_string(bHp) +
                        (pExtra == nullptr ? " no extra" : " extra " + std::string(pExtra)));
        return accept;
    }
    void UnregisterCmdSet(const char* csName) override { calls.push_back("set- " + std::string(csName)); }
    void RegisterErrorText(int16_t, int16_t, const char*) override {}
    void UnregisterErrorText(int16_t) override {}
    std::string GetErrorText(int16_t) override { return {}; }
    void StartRemoteOperation() override {}
    void StopRemoteOperation() override {}
    bool RegisterExternalChannel(IQVScpiChannel*) override { return true; }
    void UnregisterExternalChannel(IQVScpiChannel*) override {}
    bool FindExternalChannel(const char*, CInterfacePtr<IQVScpiChannel>&) override { return false; }
    bool FindParser(const char*, IQVScpiParser**) override { return false; }
    bool FindCmdSetExecutionSink(const char*, IQVScpiExecutionSink**) override { return false; }
    void GetExternalChannels(std::vector<CInterfacePtr<IQVScpiChannel>>&) override {}
    bool HasConnections() override { return false; }
    uint64_t GetConnectionCount() override { return 0; }
    int32_t GetVirtualInstrumentBoundary() override { return 1; }
    void GetChildInstanceSettings(SProcessRole&) override {}
    bool SetChildInstanceSettings(const SProcessRole&) override { return true; }
};

// Needed as a non-null sink to register. The fake administration ignores the pointer, so the
// result of Execute plays no part in these tests.
class Sink : public IQVScpiExecutionSink {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == InterfaceId ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t, uint8_t, const uint32_t (&)[QvScpiSuffixCount],
                    uint64_t, const SScpiParameter*, const char*, IQVScpiOutputBuffer*) override
    {
        return 0;
    }
};

// The first byte is 42 and the other 39 are zero. An entry with "40 42" therefore shows that both
// the size and the tree pointer arrived unchanged.
const uint8_t kTree[40] = {42};
constexpr const char* kMissing = "Interface IQVScpiMultichannelAdministration not registered at Root.";

// A running root with the fake administration registered at it.
class AdministrationTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops the reports of earlier tests, so that a later Take returns only what this test
        // caused.
        TestHost::Installed().Take();
        ASSERT_TRUE(QvStartupComponent(root));
        interfaces->RegisterInterface(QvIID_IQVScpiMultichannelAdministration, &admin);
    }
    void TearDown() override
    {
        // The root is shut down before it is deleted. The fake may still be registered at this
        // point, which works because it is a member and is destroyed only after TearDown.
        QvShutdownComponent(root);
        DeleteCreatedObject(root);
    }
    void RemoveAdministration() { interfaces->UnregisterInterface(QvIID_IQVScpiMultichannelAdministration); }

    FakeAdministration admin;
    Sink sink;
    IQVInterfaceBase* root = CQVRoot::CreateInstance();
    // Members are initialised in the order of their declaration, so this one must stay below root,
    // which it queries.
    IQVInterfaceRegistration* interfaces = QvQueryInterface<IQVInterfaceRegistration>(root);
};

}  // namespace

TEST_F(AdministrationTemplate, RegistrationsReachTheAdministration)
{
    CBScpiMultichannelEventObserver observer;
    EXPECT_TRUE(CScpiAdministrationTemplate::RegisterMultichannelEventObserver(&observer));
    QvUuid id;
    observer.GetObserverId(&id);
    EXPECT_FALSE(id.IsNull());
    // No default header is passed, and the fake then receives a null pExtra, recorded as "no
    // extra".
    CScpiAdministrationTemplate::RegisterCmdSet(&sink, sizeof kTree, kTree, "ExampleScpiCommands", 1, true, true,
                                                false);
    EXPECT_TRUE(CScpiAdministrationTemplate::UnregisterCmdSet("ExampleScpiCommands"));
    // This name was not registered before. The fake takes any name, so the result only tells that
    // the administration was found.
    EXPECT_TRUE(CScpiAdministrationTemplate::UnregisterParser("ScpiKernel1174"));
    CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(&observer);
    const std::vector<std::string> expected = {"observer+", "set+ ExampleScpiCommands 40 42 1110 no extra",
                                               "set- ExampleScpiCommands", "parser- ScpiKernel1174", "observer-"};
    EXPECT_EQ(admin.calls, expected);
    EXPECT_TRUE(TestHost::Installed().Take().empty());
}

TEST_F(AdministrationTemplate, RegisterCmdSetHandsOnTheDefaultHeader)
{
    // Type 0 with the flags true, true, false is recorded as 0110, and the last argument arrives
    // as pExtra.
    CScpiAdministrationTemplate::RegisterCmdSet(&sink, sizeof kTree, kTree, "Set", 0, true, true, false, "syst");
    const std::vector<std::string> expected = {"set+ Set 40 42 0110 extra syst"};
    EXPECT_EQ(admin.calls, expected);
}

TEST_F(AdministrationTemplate, LookupsWithoutTheFunctionalityAreFatal)
{
    // SetUp registers the administration but not the functionality interface, so both lookups end
    // at the null check with code -3.
    EXPECT_FATAL_REPORT(CScpiAdministrationTemplate::GetStatusManagement(0),
                        "Interface IQVScpiMultichannelFunctionality not registered at Root.", "pFunc != NULL", -3);
    EXPECT_FATAL_REPORT(CScpiAdministrationTemplate::GetScpiManager(0),
                        "Interface IQVScpiMultichannelFunctionality not registered at Root.", "pFunc != NULL", -3);
}

TEST_F(AdministrationTemplate, NullObjectsAreFatal)
{
    // A null object is reported with an empty message, so the condition text is what tells the
    // sink case from the parser case.
    EXPECT_FATAL_REPORT(
        CScpiAdministrationTemplate::RegisterCmdSet(nullptr, sizeof kTree, kTree, "Set", 0, true, true, false), "",
        "pSink != NULL", -3);
    EXPECT_FATAL_REPORT(CScpiAdministrationTemplate::RegisterParser(nullptr, "Parser", 0, true), "", "pParser != NULL",
                        -3);
    EXPECT_TRUE(admin.calls.empty());
}

TEST_F(AdministrationTemplate, RefusedRegistrationsAreFatal)
{
    // Set before the expectation, because the child process runs the test again from its start and
    // must reach the statement with the same setting.
    admin.accept = false;
    // A refusal has code -1, while a missing object or interface has -3. The expected condition
    // spells out the call with its eight argument names and no extra header, so it has to follow
    // changes to that call.
    EXPECT_FATAL_REPORT(
        CScpiAdministrationTemplate::RegisterCmdSet(&sink, sizeof kTree, kTree, "Set", 0, true, true, false),
        "could not register scpi command set",
        "pAdmin->RegisterCmdSet(pSink, uParserTreeSize, pParserTree, csName, ParserType, bActive, "
        "bScpiParser, bHpParser)",
        -1);
}

TEST_F(AdministrationTemplate, MissingAdministrationIsFatalForRegistrations)
{
    // The root itself keeps running; only the interface is gone, so the message names the
    // administration and not the root.
    RemoveAdministration();
    EXPECT_FATAL_REPORT(
        CScpiAdministrationTemplate::RegisterCmdSet(&sink, sizeof kTree, kTree, "Set", 0, true, true, false), kMissing,
        "pAdmin != NULL", -3);
    CBScpiMultichannelEventObserver observer;
    EXPECT_FATAL_REPORT(CScpiAdministrationTemplate::RegisterMultichannelEventObserver(&observer), kMissing,
                        "pAdmin != NULL", -3);
    EXPECT_FATAL_REPORT(CScpiAdministrationTemplate::UnregisterCmdSet("Set"), kMissing, "pAdmin != NULL", -3);
}

TEST_F(AdministrationTemplate, UnregisteringAfterTheDeviceManagerLeftOnlyReports)
{
    RemoveAdministration();
    CBScpiMultichannelEventObserver observer;
    // Unlike the registrations, these two calls throw nothing when the administration is missing,
    // so they can run in the test process itself and their reports can be read afterwards.
    CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(&observer);
    EXPECT_FALSE(CScpiAdministrationTemplate::UnregisterParser("Parser"));
    auto reports = TestHost::Installed().Take();
    // One report for each of the two calls, in call order; the function names below tell them
    // apart.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].nonFatal);
    EXPECT_EQ(reports[0].message, kMissing);
    EXPECT_EQ(reports[0].code, -3);
    EXPECT_EQ(reports[0].function, "QvOrvane::CScpiAdministrationTemplate::UnregisterMultichannelEventObserver");
    EXPECT_EQ(reports[1].function, "QvOrvane::CScpiAdministrationTemplate::UnregisterParser");
}

TEST_F(AdministrationTemplate, WithoutRootTheLookupReportsTheMissingRoot)
{
    QvShutdownComponent(root);
    // Two reports come from this one call: first the lookup finds no root, then the caller finds
    // no administration. The null observer causes no report of its own.
    CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(nullptr);
    auto reports = TestHost::Installed().Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Missing Root object.");
    EXPECT_EQ(reports[1].message, kMissing);
    // TearDown shuts the root down again, so it has to be running when the test ends.
    ASSERT_TRUE(QvStartupComponent(root));
}
