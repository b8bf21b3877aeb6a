// The remote/local transition of every event code from the states that matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Remote/QvRemoteLocalState.h"

using namespace QvOrvane;

namespace {

// One transition. The three bools are the notices due for remote enable, for remote or local, and
// for lockout; they are not flags and may be set although the flag did not change.
struct Case {
    const char* name;
    SRemoteLocalFlags before;
    int32_t code;
    SRemoteLocalFlags after;
    bool ren, gotoRemoteOrLocal, llo;
};

// The positions are remote enable, remote and local lockout, as in the braces of the test's other
// flag values.
constexpr SRemoteLocalFlags kNone{false, false, false};
constexpr SRemoteLocalFlags kRen{true, false, false};
constexpr SRemoteLocalFlags kRenRemote{true, true, false};
constexpr SRemoteLocalFlags kRenLlo{true, false, true};
constexpr SRemoteLocalFlags kAll{true, true, true};

// Covers the codes -3 to 6 and one beyond each end. Enable is told on a change only, while the
// explicit codes for lockout and for going local are told even if the flag already stands. For
// example, code 5 on enabled and remote adds the lockout and tells just that; code 0 on all flags
// clears the three but tells enable alone.
const std::vector<Case> kCases = {
    {"lockout released always tells", kAll, -3, kRenRemote, false, false, true},
    {"lockout released without lockout still tells", kNone, -3, kNone, false, false, true},
    {"message without REN does nothing", kNone, -2, kNone, false, false, false},
    {"message with REN goes to remote", kRen, -2, kRenRemote, false, true, false},
    {"message while remote does nothing", kRenRemote, -2, kRenRemote, false, false, false},
    {"device went local tells nobody", kAll, -1, kRenLlo, false, false, false},
    {"disable remote tells REN when it was set", kAll, 0, kNone, true, false, false},
    {"disable remote after lockout keeps quiet on LLO", kRenLlo, 0, kNone, true, false, false},
    {"disable remote without REN tells nobody", kNone, 0, kNone, false, false, false},
    {"enable remote tells once", kNone, 1, kRen, true, false, false},
    {"enable remote again tells nobody", kRen, 1, kRen, false, false, false},
    {"disable and go to local", kAll, 2, kNone, true, true, false},
    {"disable and go to local without REN", kNone, 2, kNone, false, true, false},
    {"enable and go to remote", kNone, 3, kRenRemote, true, true, false},
    {"enable and go to remote while remote", kRenRemote, 3, kRenRemote, false, false, false},
    {"enable and lock out", kNone, 4, kRenLlo, true, false, true},
    {"enable and lock out with REN", kRen, 4, kRenLlo, false, false, true},
    {"enable, remote and lock out", kNone, 5, kAll, true, true, true},
    {"enable, remote and lock out while remote", kRenRemote, 5, kAll, false, false, true},
    {"go to local", kAll, 6, kRenLlo, false, true, false},
    {"go to local while local still tells", kNone, 6, kNone, false, true, false},
    {"code below the range is ignored", kAll, -4, kAll, false, false, false},
    {"code above the range is ignored", kNone, 7, kNone, false, false, false},
};

}  // namespace

TEST(RemoteLocalState, EveryCodeChangesTheFlagsAndNamesTheDueNotifications)
{
    for (const Case& c : kCases) {
        // The result holds both the new flags and the notices due, so the rules are tested without
        // a channel or mocks.
        const SRemoteLocalTransition t = ApplyRemoteLocalEvent(c.before, c.code);
        EXPECT_EQ(t.flags, c.after) << c.name;
        EXPECT_EQ(t.bNotifyRemoteEnable, c.ren) << c.name;
        EXPECT_EQ(t.bNotifyRemoteOrLocal, c.gotoRemoteOrLocal) << c.name;
        EXPECT_EQ(t.bNotifyLocalLockout, c.llo) << c.name;
    }
}
