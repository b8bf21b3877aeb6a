/*
 * Drives the exported C functions against the one Wrapper instance of the process and checks
 * identifiers, status values, error texts and log contents. Handlers and settings live in that
 * instance and the logs are files in the working directory, so both outlast a single call. The
 * fixture therefore disposes after each of its tests, and a test that needs a handler calls
 * initialize() first. The enum mapping test at the end creates no handler and does without the
 * fixture.
 */
#include "CallResult.hpp"

#include <Wrapper.hpp>

#include <WrapperDll.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace WrapperDll;

namespace {

class Registry : public ::testing::Test {
protected:
    // Runs even when an ASSERT ended the test early. Disposing restarts the identifiers at 0, so
    // the numbers a test expects do not depend on which tests ran before it. Tests that dispose
    // themselves rely on a second dispose succeeding.
    void TearDown() override
    {
        CallResult r;
        DisposeWrapper(&r.status, &r.error);
        EXPECT_EQ(r.status, 0u);
    }

    unsigned initialize()
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        CallResult r;
        const unsigned id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 51544, 0);
        EXPECT_EQ(r.status, 0u) << r.text();
        return id;
    }
};

TEST_F(Registry, IdentifiersCountUpAndRestartAfterDispose)
{
    EXPECT_EQ(initialize(), 0u);
    EXPECT_EQ(initialize(), 1u);
    EXPECT_EQ(initialize(), 2u);
    CallResult r;
    DisposeWrapper(&r.status, &r.error);
    ASSERT_EQ(r.status, 0u);
    DisposeWrapper(&r.status, &r.error);  // a second dispose is harmless
    ASSERT_EQ(r.status, 0u);
    EXPECT_EQ(initialize(), 0u);
}

TEST_F(Registry, EveryInitializeTruncatesTheLogs)
{
    initialize();
    CallResult r;
    // Same file names but another start time, 51545;7 instead of 51544;0, so the entries of the
    // two calls can be told apart. The first must be gone, and the second must be readable while
    // the handler is still alive.
    CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 51545, 7);
    ASSERT_EQ(r.status, 0u);
    const std::string normal = readFile("normal.log");
    EXPECT_EQ(normal.find("[Wrapper::Initialize] '51544;0"), std::string::npos) << normal;
    EXPECT_NE(normal.find("[Wrapper::Initialize] '51545;7\n"), std::string::npos) << normal;
    EXPECT_NE(readFile("debug.log").find("[Wrapper::Initialize] done."), std::string::npos);
}

TEST_F(Registry, UnsupportedSystemIsRefusedWithTheInterfaceText)
{
    const unsigned id = initialize();
    // 3 and 5 are gaps in the GNSS enumeration. The caller gets a general text behind the name of
    // the exported function, while the offending number goes to normal.log.
    for (int gnss : {3, 5}) {
        CallResult r;
        CallAddGNSS(&r.status, &r.error, id, static_cast<GNSS>(gnss), "", "", "", "", "");
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.text(), "[Wrapper::CallAddGNSS]Exception caught: [Wrapper::AddGNSS] gnss_id not supported!\n");
        EXPECT_NE(readFile("normal.log")
                      .find("[Wrapper::AddGNSS] p_gnss: " + std::to_string(gnss) +
                            " not supported! Supported values: GPS, GLO, GAL, BDS\n"),
                  std::string::npos);
    }
}

TEST_F(Registry, MissingHandlerIsRefusedByAddGnssAndAddOtdoa)
{
    // The one handler has id 0, so id 5 is unknown although the registry is not empty.
    initialize();
    CallResult r;
    CallAddGNSS(&r.status, &r.error, 5, GPS, "", "", "", "", "");
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("no handler is registered under id 5"), std::string::npos) << r.text();
    r.reset();
    const _POSITION reference{1, 48.0, 11.0, 1, 500.0, -1.0};
    CallAddOTDOA(&r.status, &r.error, 5, "", &reference);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("[Wrapper::CallAddOTDOA]Exception caught: [Wrapper::AddOTDOA] no handler"),
              std::string::npos)
        << r.text();
}

TEST_F(Registry, HandlerLibraryErrorsReachTheCallerUnchanged)
{
    const unsigned id = initialize();
    CallResult r;
    CallAddGNSS(&r.status, &r.error, id, GPS, "missing-ephemeris.rnx", "", "", "", "");
    EXPECT_EQ(r.status, 1u);
    // rfind with position 0 tests for a prefix: the text must begin with the name of the exported
    // function, whatever the library's own message says.
    EXPECT_EQ(r.text().rfind("[Wrapper::CallAddGNSS]", 0), 0u) << r.text();
    EXPECT_EQ(r.text().back(), '\n');
}

TEST_F(Registry, SuccessLeavesTheErrorPointerAlone)
{
    CallResult r;
    char sentinel[] = "caller's";
    // A successful call must not write the error pointer, not even to null it, so a C caller has
    // to judge by the status and not by the pointer.
    r.error = sentinel;
    initialize();
    CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 51544, 0);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.error, sentinel);
    // The sentinel is a local array and not a text from the library, so it is taken out of r
    // before r goes away.
    r.error = nullptr;
}

TEST_F(Registry, NullStatusAndErrorPointersAreTolerated)
{
    EXPECT_EQ(CallInitialize(nullptr, nullptr, "normal.log", "debug.log", 51544, 0), 0u);
    CallAddGNSS(nullptr, nullptr, 0, static_cast<GNSS>(3), "", "", "", "", "");  // fails, text dropped
    CallResult r;
    CallInitialize(&r.status, &r.error, nullptr, "debug.log", 51544, 0);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("null pointer"), std::string::npos) << r.text();
    // Handler 0 exists from the first call, so the refusal comes with null file names and without
    // a place for the text; the status is still set.
    CallAddGNSS(&r.status, nullptr, 0, GPS, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r.status, 1u);  // no data loaded: the handler refuses, nothing crashes
}

TEST_F(Registry, ParametersSwitchTheIterativeSearch)
{
    CallSetParameter(ITERATIVE_FIX, 1);
    EXPECT_TRUE(Wrapper::GetInstance().iterativeFix());
    // 1 switches the search on and 2 switches it off.
    CallSetParameter(ITERATIVE_FIX, 2);
    EXPECT_FALSE(Wrapper::GetInstance().iterativeFix());
    CallSetParameter(ITERATIVE_FIX, 1);
    CallResult r;
    DisposeWrapper(&r.status, &r.error);
    // The setting does not survive a dispose: it was on just before, and the instance obtained
    // afterwards reports it off.
    EXPECT_FALSE(Wrapper::GetInstance().iterativeFix());
    CallSetParameter(SAT_KICKOUT, 0);
}

TEST_F(Registry, NothingWritesIntoTheLogsAfterDispose)
{
    initialize();
    CallResult r;
    DisposeWrapper(&r.status, &r.error);
    ASSERT_EQ(r.status, 0u);
    // The handler library logs without a handler here; its logger must not reach the
    // streams that went away with the interface object (AddressSanitizer watches).
    _FIX_INFO* info = new _FIX_INFO;
    // The status is not checked here; what counts is that normal.log gains no entry from this
    // call.
    CallGetSatPosAndPseudoranges(&r.status, &r.error, info);
    delete info;
    EXPECT_EQ(readFile("normal.log").find("GetSatPosAndPseudoranges"), std::string::npos);
    r.reset();
    const _POSITION a{1, 10.0, 20.0, 1, 0.0, -1.0};
    // The distance needs no handler, so it still works after the dispose; from a point to itself
    // it is exactly 0.
    EXPECT_EQ(CallComputeDistance3D(&r.status, &r.error, &a, &a), 0);
    EXPECT_EQ(r.status, 0u);
}

TEST(EnumMapping, UnassignedValuesMapToTheFirstEnumerator)
{
    // The interface and the handler library number their enumerators differently, so a plain cast
    // would pick the wrong one: BDS becomes 3, while a raw 3 is unassigned and falls back to 0.
    // The time systems behave alike, with TS_BDT giving 3 and a raw 3 giving 0.
    Wrapper& w = Wrapper::GetInstance();
    EXPECT_EQ(static_cast<int>(w.wrapperGNSS2AGNSSHandlerGNSS(BDS)), 3);
    EXPECT_EQ(static_cast<int>(w.wrapperGNSS2AGNSSHandlerGNSS(static_cast<GNSS>(3))), 0);
    EXPECT_EQ(static_cast<int>(w.wrapperGNSS2AGNSSHandlerGNSS(static_cast<GNSS>(5))), 0);
    EXPECT_EQ(static_cast<int>(w.wrapperTIMESYS2AGNSSHandlerTIMESYS(static_cast<TIMESYSTEM>(3))), 0);
    EXPECT_EQ(static_cast<int>(w.wrapperTIMESYS2AGNSSHandlerTIMESYS(TS_UTC)), 4);
    EXPECT_EQ(static_cast<int>(w.wrapperTIMESYS2AGNSSHandlerTIMESYS(TS_BDT)), 3);
}

}  // namespace
