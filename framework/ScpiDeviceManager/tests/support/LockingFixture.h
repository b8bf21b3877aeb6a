/*
 * Turns calls to the instrument locking into one-line helpers that return the result instead of
 * filling an out parameter. A helper builds the lock source from a counted identity and a source
 * type, passes it to the locking part and hands back what that part wrote. Meanwhile the
 * notifications of category 13 collect in a recording sink, registered for the lifetime of the
 * fixture.
 */
#pragma once
// The instrument locking behind the test root, with a sink that records the
// locking notifications and short forms of the calls the tests make.

#include <gtest/gtest.h>

#include <string>

#include "TestDeviceManagerParts.h"
#include "TestHost.h"

namespace QvDeviceManagerTest {

// The defaults describe an exclusive request on instrument 0 with no key, a timeout of 0 and no
// events. Shared fills the first two fields by position, so their order matters.
struct SRequest {
    bool shared = false;
    const char* key = nullptr;
    int32_t timeout = 0;
    uint32_t instrument = 0;
    CQvEvent* unlocked = nullptr;
    CQvEvent* abort = nullptr;
    CQvEvent* disconnect = nullptr;
};

class LockingTest : public ::testing::Test {
protected:
    LockingTest()
    {
        QvTest::TestHost::Installed();
        parts.Configuration().RegisterTraceSink(&sink, 7);
    }
    ~LockingTest() override { parts.Configuration().RemoveAllTraceSinks(); }

    // The detailed name of a source is "client " and its name.
    uint32_t Acquire(CountedSource& who, int32_t type, const char* name, const SRequest& r)
    {
        // Preset to 99 so that a call which leaves the result untouched is not mistaken for a real
        // outcome.
        uint32_t result = 99;
        const std::string detailed = std::string("client ") + name;
        locking.AquireLock(r.instrument, r.timeout, r.abort, r.disconnect, r.unlocked, r.shared, r.key,
                           SQvLockSource{&who, type}, name, detailed.c_str(), &result);
        return result;
    }
    uint32_t Exclusive(CountedSource& who, const char* name, int32_t type = QvLockSourceType_ScpiCommand)
    {
        return Acquire(who, type, name, SRequest{});
    }
    uint32_t Shared(CountedSource& who, const char* name, const char* key, int32_t type = QvLockSourceType_ScpiCommand)
    {
        return Acquire(who, type, name, SRequest{true, key});
    }
    uint32_t Release(CountedSource& who, bool shared, int32_t type = QvLockSourceType_ScpiCommand,
                     uint32_t instrument = 0)
    {
        uint32_t result = 99;
        locking.ReleaseLock(instrument, shared, SQvLockSource{&who, type}, &result);
        return result;
    }
    uint32_t State(uint32_t instrument = 0)
    {
        uint32_t state = 99;
        locking.PeekLockState(instrument, &state);
        return state;
    }
    bool LockedOut(CountedSource& who, int32_t type = QvLockSourceType_Any, uint32_t instrument = 0)
    {
        bool out = false;
        locking.IsLockedOut(instrument, SQvLockSource{&who, type}, &out);
        return out;
    }
    CQvEvent* UnlockEvent(CountedSource& who, int32_t type = QvLockSourceType_Any)
    {
        // Stays null when the call hands out no event.
        CQvEvent* event = nullptr;
        locking.GetUnlockEvents(0, SQvLockSource{&who, type}, &event);
        return event;
    }

    // The order of these members matters: the root and the locking reference are built from the
    // parts, and on destruction the root lets go of the parts before they disappear.
    TestDeviceManagerParts parts;
    TestRootWithParts root{parts};
    IQVScpiInstrumentLocking& locking = parts.Locking();
    RecordingTraceSink sink{{13}};
    CountedSource a, b, c;
};

}  // namespace QvDeviceManagerTest
