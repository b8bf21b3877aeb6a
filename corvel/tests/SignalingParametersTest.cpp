// Signalling parameters: defaults, assignment and the "Name=value;..." text form.
#include <Corvel/LbsSignalingParameters.h>

#include <gtest/gtest.h>

namespace {

// Checks the text form of LbsSignalingParameters in both directions: setSignalingParam reads
// "Name=value" pairs into the members and getSignaligParams writes them all out. This default text
// fixes the order, the spelling and the starting values, and also serves as the reference for
// proving that a refused text changed nothing. A member added, renamed or given another default
// has to be changed here too.
const char* const kDefaultText =
    "GnssTimeModelRefTimeIESet=1;GnssReferenceLocIEPresent=1;GnssRefTimeSysTOD=-1;GnssAlmanacWeekNumber=27;"
    "GnssAlmanacTOAGps=249856;GnssAlmanacTOABeidou=0;GnssReferenceTimeOneCellRefTimeUnc=24;"
    "UtranGPSReferenceTimeIEPresent=0;SfnTowUncertaintyIEPresent=0;UtranGPSDriftRateIEPresent=0;"
    "UtranGanssReferenceTimeIEPresent=0;TutranGanssDriftRateIEPresent=0;UtranGpsSVIDs=;"
    "RrlpPositionResponseTowExpected=1;RrlpPositionResponseTodExpected=1";

TEST(SignalingParametersTest, DefaultTextNamesAllFifteenMembers)
{
    EXPECT_EQ(kDefaultText, LbsSignalingParameters().getSignaligParams());
}

TEST(SignalingParametersTest, PairsSetTheirMembersAndLeaveTheOthers)
{
    LbsSignalingParameters p;
    // Spaces around names, values and list items are ignored, flags take true and false as well as
    // 1 and 0, a plus sign is allowed, and one semicolon may end the text.
    ASSERT_TRUE(
        p.setSignalingParam(" GnssAlmanacWeekNumber = 30 ;RrlpPositionResponseTowExpected=false;"
                            "UtranGpsSVIDs=1, 5,32;SfnTowUncertaintyIEPresent=true;GnssRefTimeSysTOD=+12;"));
    EXPECT_EQ(30, p.GnssAlmanacWeekNumber());
    EXPECT_FALSE(p.RrlpPositionResponseTowExpected());
    EXPECT_EQ((std::vector<int>{1, 5, 32}), p.UtranGpsSVIDs());
    EXPECT_TRUE(p.SfnTowUncertaintyIEPresent());
    EXPECT_EQ(12, p.GnssRefTimeSysTOD());
    // Neither member was named in the text, so both still hold their defaults.
    EXPECT_EQ(249856, p.GnssAlmanacTOAGps());
    EXPECT_TRUE(p.RrlpPositionResponseTodExpected());
}

TEST(SignalingParametersTest, TextReadsBackWhatItWrote)
{
    LbsSignalingParameters p;
    ASSERT_TRUE(p.setSignalingParam("UtranGpsSVIDs=3,4;GnssAlmanacTOABeidou=-7;TutranGanssDriftRateIEPresent=1"));
    LbsSignalingParameters q;
    // The writer's output must be valid input, including a negative number and a list with commas
    // inside a semicolon-separated text.
    ASSERT_TRUE(q.setSignalingParam(p.getSignaligParams()));
    EXPECT_EQ(p.getSignaligParams(), q.getSignaligParams());
    EXPECT_TRUE(q.TutranGanssDriftRateIEPresent());
    EXPECT_EQ(-7, q.GnssAlmanacTOABeidou());
}

TEST(SignalingParametersTest, RefusedTextChangesNothing)
{
    // Where a valid pair precedes the bad one, as in "GnssAlmanacWeekNumber=30;Unknown=1", the 30
    // must not be applied either: a text takes effect as a whole or not at all. 99999999999 does
    // not fit a 32-bit int, a flag of 2 is neither 0 nor 1, and the doubled semicolon at the end
    // leaves an empty pair, unlike the single one accepted above.
    const char* const refused[] = {
        "",
        ";",
        "GnssAlmanacWeekNumber",
        "GnssAlmanacWeekNumber=",
        "GnssAlmanacWeekNumber=2x",
        "GnssAlmanacWeekNumber=99999999999",
        "gnssalmanacweeknumber=3",
        "Unknown=1",
        "GnssAlmanacWeekNumber=30;Unknown=1",
        "GnssAlmanacWeekNumber=30;RrlpPositionResponseTowExpected=2",
        "UtranGpsSVIDs=1,,2",
        "UtranGpsSVIDs=1;GnssAlmanacWeekNumber=30;;",
    };
    for (const char* text : refused) {
        LbsSignalingParameters p;
        EXPECT_FALSE(p.setSignalingParam(text)) << text;
        // Comparing the full text covers every member it lists, not just the one named in the
        // refused pair.
        EXPECT_EQ(kDefaultText, p.getSignaligParams()) << text;
    }
}

TEST(SignalingParametersTest, NameGivenTwiceTakesItsLastValue)
{
    LbsSignalingParameters p;
    ASSERT_TRUE(p.setSignalingParam("GnssAlmanacWeekNumber=1;GnssAlmanacWeekNumber=2"));
    EXPECT_EQ(2, p.GnssAlmanacWeekNumber());
}

TEST(SignalingParametersTest, AssignmentCopiesEverythingAndSelfAssignmentKeepsTheList)
{
    LbsSignalingParameters source;
    ASSERT_TRUE(source.setSignalingParam("UtranGpsSVIDs=7,8;GnssAlmanacWeekNumber=5"));
    LbsSignalingParameters target;
    target = source;
    EXPECT_EQ(source.getSignaligParams(), target.getSignaligParams());
    LbsSignalingParameters& alias = target;
    // An assignment that cleared the list before copying from its source would lose 7 and 8 here,
    // since both sides are the same object.
    target = alias;
    EXPECT_EQ((std::vector<int>{7, 8}), target.UtranGpsSVIDs());
}

}  // namespace
