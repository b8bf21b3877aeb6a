/*
 * Checks the conversion between the C position record and the position class, the distance and
 * offset calls, and the calls that set, get or randomly pick a position through a handler. The
 * record keeps the signs of latitude and altitude in flags of their own, so at() builds records
 * from signed values for the tests. The distance calls need no handler; the HandlerPositions
 * fixture initializes one for the rest and disposes of it afterwards. Refused calls are checked
 * for status 1 and their text, and several also for an output record left as it was.
 */
#include "CallResult.hpp"

#include <Wrapper.hpp>

#include <QVZURODirizoz/Position.hpp>

#include <WrapperDll.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace WrapperDll;

namespace {

// Latitude and altitude are split into a flag and a magnitude, with 0 counting as positive; the
// longitude keeps its sign. Nothing is checked or folded, so tests can pass on 91 degrees,
// infinity or NaN.
_POSITION at(double latitude, double longitude, double altitude)
{
    _POSITION p{};
    p.latitudeSign = latitude >= 0 ? 1 : 0;
    p.latitude = std::fabs(latitude);
    p.longitude = longitude;
    p.altitudeSign = altitude >= 0 ? 1 : 0;
    p.altitude = std::fabs(altitude);
    p.uncertainty = 123.0;  // never read
    return p;
}

TEST(PositionRecord, ConversionsSplitAndJoinTheSigns)
{
    _POSITION out;
    // The longitude is folded into the range around zero: 200 - 360 = -160. A position built
    // without an uncertainty is written with -1.
    Wrapper::transformToPOSITIONStruct(QVZURODirizoz::Position(-33.9, 200.0, -12.5), &out);
    EXPECT_EQ(out.latitudeSign, 0);
    EXPECT_DOUBLE_EQ(out.latitude, 33.9);
    EXPECT_DOUBLE_EQ(out.longitude, -160.0);
    EXPECT_EQ(out.altitudeSign, 0);
    EXPECT_DOUBLE_EQ(out.altitude, 12.5);
    EXPECT_EQ(out.uncertainty, -1.0);
    // Latitude 0 gets the flag 1, and the negative zero of the longitude keeps its sign bit.
    // EXPECT_EQ could not see the latter, since -0.0 == 0.0.
    Wrapper::transformToPOSITIONStruct(QVZURODirizoz::Position(0.0, -0.0, 1.0, 4.0), &out);
    EXPECT_EQ(out.latitudeSign, 1);
    EXPECT_TRUE(std::signbit(out.longitude));
    EXPECT_EQ(out.uncertainty, 4.0);

    // Flag 0 makes the latitude negative. The uncertainty of 99 is not carried over on the way
    // into the class.
    _POSITION in{0, 10.0, 20.0, 1, 5.0, 99.0};
    const QVZURODirizoz::Position p = Wrapper::transformToPositionClass(&in);
    EXPECT_EQ(p.getLatitude(), -10.0);
    EXPECT_EQ(p.getAltitude(), 5.0);
    EXPECT_FALSE(p.isRSSAvailable());
}

TEST(Distances, HeightOnlyDifferences)
{
    // At the equator geodetic and geocentric latitude agree; at 45 degrees they are about 0.19
    // degrees apart. A frame along the geocentric direction would turn 1000 m of height into some
    // 3 m of horizontal offset there, so the second latitude is the one that tells.
    for (double latitude : {0.0, 45.0}) {
        const _POSITION high = at(latitude, 11.0, 1000.0), ground = at(latitude, 11.0, 0.0);
        CallResult r;
        EXPECT_EQ(CallComputeDistance3D(&r.status, &r.error, &high, &ground), 1000) << latitude;
        EXPECT_EQ(r.status, 0u);
        // The local frame follows the geodetic latitude: no horizontal offset.
        EXPECT_EQ(CallComputeDistance2D(&r.status, &r.error, &high, &ground), 0) << latitude;
        _LOCATION_3D_ERROR e{};
        CallComputeDistances3D(&r.status, &r.error, &high, &ground, &e);
        EXPECT_NEAR(e.height, 1000.0, 1e-6);
        EXPECT_NEAR(e.east, 0.0, 1e-6);
    }
}

TEST(Distances, OffsetsSwapSignWithTheOrigin)
{
    const _POSITION a = at(48.0, 11.0, 0.0), b = at(48.001, 11.002, 0.0);
    _LOCATION_2D_ERROR ab{}, ba{};
    CallResult r;
    CallComputeDistances2D(&r.status, &r.error, &a, &b, &ab);
    CallComputeDistances2D(&r.status, &r.error, &b, &a, &ba);
    ASSERT_EQ(r.status, 0u);
    // The two offsets are taken in local frames at different origins, which are tilted slightly
    // against each other, so they are opposite only to within a centimetre.
    EXPECT_NEAR(ab.east, -ba.east, 0.01);
    EXPECT_NEAR(ab.north, -ba.north, 0.01);
    // 0.001 degrees of latitude are about 111.2 m. The sign shows that the offset is that of the
    // first position as seen from the second.
    EXPECT_NEAR(ab.north, -111.2, 0.5);  // a lies about 111 m south of b
    // The 2D distance is the length of the horizontal offset, rounded to whole metres.
    EXPECT_EQ(CallComputeDistance2D(&r.status, &r.error, &a, &b), std::llround(std::hypot(ab.east, ab.north)));
}

TEST(Distances, BadInputGivesMinusOneAndAText)
{
    const _POSITION bad = at(91.0, 0.0, 0.0), good = at(0.0, 0.0, 0.0);
    CallResult r;
    // -1 cannot be a distance, so a caller can spot the failure from the return value as well as
    // from the status.
    EXPECT_EQ(CallComputeDistance2D(&r.status, &r.error, &bad, &good), -1);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(),
              "[Wrapper::CallComputeDistance2D]Exception caught: PositionCalc: The value '91' is not a "
              "valid latitude. Valid values must be in range [-90;90]\n");
    r.reset();
    EXPECT_EQ(CallComputeDistance3D(&r.status, &r.error, &good, nullptr), -1);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("null pointer"), std::string::npos);
    r.reset();
    // 270 degrees east and 90 degrees west are the same meridian, so a longitude beyond 180 is
    // folded and not refused.
    _POSITION folded = at(0.0, 270.0, 0.0), west = at(0.0, -90.0, 0.0);
    EXPECT_EQ(CallComputeDistance3D(&r.status, &r.error, &folded, &west), 0);
}

TEST(Distances, NonFiniteOrUnrepresentableDistancesAreRefused)
{
    const _POSITION ground = at(45.0, 10.0, 0.0);
    struct Case {
        const char* what;
        // The altitude 1e300 is finite and passes the first check; it fails later, when the
        // distance has to become a 64-bit integer. The text of each case tells the two refusals
        // apart.
        _POSITION position;
        const char* text;
    } cases[] = {
        {"infinite altitude", at(45.0, 10.0, HUGE_VAL), "the first position is not finite"},
        {"NaN longitude", at(45.0, std::nan(""), 0.0), "the first position is not finite"},
        {"huge altitude", at(45.0, 10.0, 1e300), "does not fit a 64-bit integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions have the same signature, so one loop over their addresses covers them.
        for (auto distance : {&CallComputeDistance2D, &CallComputeDistance3D}) {
            CallResult r;
            EXPECT_EQ(distance(&r.status, &r.error, &c.position, &ground), -1);
            EXPECT_EQ(r.status, 1u);
            EXPECT_NE(r.text().find(c.text), std::string::npos) << r.text();
        }
        // The offsets refuse what is not finite as well.
        if (std::string(c.text).find("not finite") != std::string::npos) {
            CallResult r;
            // Recognizable values, to see that a refused call leaves the record alone.
            _LOCATION_3D_ERROR e{1.0, 2.0, 3.0};
            // The bad position comes second here and first in the 2D call below, and the text has
            // to name the right one.
            CallComputeDistances3D(&r.status, &r.error, &ground, &c.position, &e);
            EXPECT_EQ(r.status, 1u);
            EXPECT_NE(r.text().find("the second position is not finite"), std::string::npos) << r.text();
            EXPECT_EQ(e.east, 1.0);
            r.reset();
            _LOCATION_2D_ERROR e2{1.0, 2.0};
            CallComputeDistances2D(&r.status, &r.error, &c.position, &ground, &e2);
            EXPECT_EQ(r.status, 1u);
            EXPECT_EQ(e2.north, 2.0);
        }
    }
}

// Provides a handler for 1 January 2000, 0:00. It starts without a reference position, which
// NoReferenceBeforeOneIsSet depends on.
class HandlerPositions : public ::testing::Test {
protected:
    void SetUp() override
    {
        CallResult r;
        id = CallInitialize(&r.status, &r.error, "normal.log", "debug.log", 51544, 0);
        ASSERT_EQ(r.status, 0u) << r.text();
    }
    void TearDown() override { DisposeWrapper(nullptr, nullptr); }
    unsigned id = 0;
};

TEST_F(HandlerPositions, ReferencePositionRoundTrip)
{
    const _POSITION in = at(-33.9, 151.2, 40.0);
    CallResult r;
    CallSetReferencePosition(&r.status, &r.error, id, &in);
    ASSERT_EQ(r.status, 0u) << r.text();
    _POSITION out{};
    CallGetReferencePosition(&r.status, &r.error, id, &out);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_EQ(out.latitudeSign, 0);
    EXPECT_DOUBLE_EQ(out.latitude, 33.9);
    EXPECT_DOUBLE_EQ(out.longitude, 151.2);
    EXPECT_DOUBLE_EQ(out.altitude, 40.0);
    // at() put 123 into the record, but the uncertainty is not stored with the reference, so -1
    // comes back.
    EXPECT_EQ(out.uncertainty, -1.0);
}

TEST_F(HandlerPositions, NoReferenceBeforeOneIsSet)
{
    // Served as latitude and longitude DBL_MAX with status 0 before.
    _POSITION out;
    std::memset(&out, 0x5A, sizeof out);
    _POSITION before = out;
    CallResult r;
    CallGetReferencePosition(&r.status, &r.error, id, &out);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(),
              "[Wrapper::CallGetReferencePosition]Exception caught: [Wrapper::GetReferencePosition] no reference "
              "position has been set\n");
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
}

// Logs that cannot be opened do not stop the handler: the call succeeds and works on.
TEST(Initialize, UnopenableLogsAreNoFailure)
{
    CallResult r;
    // The normal log points into a folder that does not exist. The set and get below show that the
    // handler works without its logs.
    const unsigned id = CallInitialize(&r.status, &r.error, "no/such/folder/normal.log", "", 51544, 0);
    ASSERT_EQ(r.status, 0u) << r.text();
    const _POSITION in = at(48.1, 11.5, 520.0);
    CallSetReferencePosition(&r.status, &r.error, id, &in);
    EXPECT_EQ(r.status, 0u) << r.text();
    _POSITION out{};
    CallGetReferencePosition(&r.status, &r.error, id, &out);
    EXPECT_EQ(r.status, 0u) << r.text();
    EXPECT_DOUBLE_EQ(out.latitude, 48.1);
    DisposeWrapper(&r.status, &r.error);
}

TEST_F(HandlerPositions, UnknownHandlerIsRefusedAndTheRecordKept)
{
    _POSITION out;
    std::memset(&out, 0x5A, sizeof out);
    _POSITION before = out;
    CallResult r;
    // SetUp received id, so id + 7 is unknown. The refusal goes to the caller and also into the
    // normal log, where the text appears without the outer prefix of the call.
    CallGetReferencePosition(&r.status, &r.error, id + 7, &out);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.text(),
              "[Wrapper::CallGetReferencePosition]Exception caught: [Wrapper::GetReferencePosition] "
              "ZAZARuriver Not Initialized!\n");
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    EXPECT_NE(readFile("normal.log").find("[Wrapper::GetReferencePosition] ZAZARuriver Not Initialized!\n"),
              std::string::npos);
}

TEST_F(HandlerPositions, RandomPositionWithinAndBeyondTheRadius)
{
    const _POSITION centre = at(48.0, 11.0, 500.0);
    _POSITION out;
    std::memset(&out, 0x5A, sizeof out);
    const _POSITION before = out;
    CallResult r;
    // With a radius of 50 no drawn position is accepted. The call gives up after ten attempts,
    // counted below by their "try again" lines in the debug log, and must not hand out the last
    // rejected position.
    CallGetRandomPosition(&r.status, &r.error, id, &centre, &out, 50, 500.0, 0.7, 100.0);
    EXPECT_EQ(r.status, 1u);
    EXPECT_NE(r.text().find("Random Position out of Radius"), std::string::npos) << r.text();
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    std::string debug = readFile("debug.log");
    size_t tries = 0;
    // Resuming one character after the last hit finds the next one and lets the loop end at npos.
    for (size_t at = debug.find("try again"); at != std::string::npos; at = debug.find("try again", at + 1))
        ++tries;
    EXPECT_EQ(tries, 10u);

    r.reset();
    // With a radius of 150 the same centre succeeds. The altitude of the new position is the 300
    // passed here, not the 500 of the centre.
    CallGetRandomPosition(&r.status, &r.error, id, &centre, &out, 150, 300.0, 0.7, 100.0);
    ASSERT_EQ(r.status, 0u) << r.text();
    EXPECT_DOUBLE_EQ(out.altitude, 300.0);
    // The centre at the new position's altitude, so that the distance measures the horizontal
    // move.
    const _POSITION ground = at(48.0, 11.0, 300.0);
    const int64_t d = CallComputeDistance2D(&r.status, &r.error, &out, &ground);
    EXPECT_GT(d, 50);
    EXPECT_LE(d, 150);
}

}  // namespace
