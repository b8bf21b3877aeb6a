// The enumerator texts with their fallback, the SUPL dump, the scenario date, the leap-second
// table and the GNSS id check.
#include <Taviron/LbsEnumerationTexts.h>

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Taviron;

namespace {

// Writes values to a string stream and compares the whole text, fill characters included, so a
// change in padding or in a prefix shows up at once. Text does this with a new stream for each
// value, which keeps format flags from one case out of the next. The adjustment test uses its own
// streams instead, because it has to see what one output leaves behind for the next. The
// leap-second and id checks at the end call plain functions and use no stream.
template <class T>
std::string Text(T value)
{
    std::ostringstream os;
    os << value;
    return os.str();
}

// Forty characters: three question marks and 37 blanks, the same width that the labels of the dump
// and of the scenario date are padded to.
const std::string kPaddedUnknown = "???" + std::string(37, ' ');

TEST(LbsEnumerationTextsTest, NamedValuesWriteTheirEnumeratorText)
{
    // The prefix belongs to the text and tells apart equal names from different groups, such as
    // LBS_COMMON:: and LPP_SUPL::. These enumerators convert to int, so without its own output
    // operator a value would still compile and be written as a number.
    EXPECT_EQ(Text(LbsCommon::MODERNIZED_GPS), "LBS_COMMON::MODERNIZED_GPS");
    EXPECT_EQ(Text(LbsCommon::GPS), "LBS_COMMON::GPS");
    EXPECT_EQ(Text(LbsCommon::oTDOA_eCID), "LBS_COMMON::oTDOA_eCID");
    EXPECT_EQ(Text(LbsCommon::UE_ASSISTED), "LBS_COMMON::UE_ASSISTED");
    EXPECT_EQ(Text(LbsCommon::UeInitiated), "LBS_COMMON::UeInitiated");
    EXPECT_EQ(Text(ra_Infinity), "ra_Infinity");
    EXPECT_EQ(Text(ri4), "ri4");
    EXPECT_EQ(Text(WcdmaLbs::ril0_25), "WCDMA_LBS::ril0_25");
    // The text need not be the enumerator's own name: here the PLUGIN_ part is left out.
    EXPECT_EQ(Text(PLUGIN_RRLP), "RRLP");
    EXPECT_EQ(Text(U_PLANE_TRANSPORT), "U_PLANE_TRANSPORT");
    EXPECT_EQ(Text(Formatv2), "Formatv2");
    EXPECT_EQ(Text(Uplane::GALILEO), "LPP_SUPL::GALILEO");
    EXPECT_EQ(Text(Uplane::ver2_sessioninfoquery), "LPP_SUPL::ver2_sessioninfoquery");
    EXPECT_EQ(Text(Uplane::MT_SMS_IMS), "LPP_SUPL::MT_SMS_IMS");
    EXPECT_EQ(Text(Uplane::IPV6), "LPP_SUPL::IPV6");
    EXPECT_EQ(Text(Uplane::NetworkInitiated), "LPP_SUPL::NetworkInitiated");
}

TEST(LbsEnumerationTextsTest, UnnamedValuesWriteThePaddedFallback)
{
    EXPECT_EQ(Text(static_cast<LbsCommon::Gnss_ID>(7)), kPaddedUnknown);
    EXPECT_EQ(Text(static_cast<ReportingAmount>(3)), kPaddedUnknown);
    // A declared enumerator can also end in the fallback; the other values here are casts from
    // numbers without a text.
    EXPECT_EQ(Text(PLUGIN_DUMMY), kPaddedUnknown);
    EXPECT_EQ(Text(static_cast<Uplane::Gnss_ID>(-1)), kPaddedUnknown);
    EXPECT_EQ(Text(static_cast<WcdmaLbs::ReportingInterval>(1)), kPaddedUnknown);
}

TEST(LbsEnumerationTextsTest, PositioningMethodsFallbackHasNoFill)
{
    // This enumeration writes the bare three characters, unlike the others with their 40 columns,
    // so the padded constant can't be used here.
    EXPECT_EQ(Text(static_cast<LbsCommon::PositioningMethods>(7)), "???");
    EXPECT_EQ(Text(static_cast<LbsCommon::PositioningMethods>(-1)), "???");
}

TEST(LbsEnumerationTextsTest, FallbackRestoresTheStreamsAdjustment)
{
    std::ostringstream os;
    // The fallback is left-adjusted. If that setting stayed on the stream, the 5 would come out as
    // "5   " and not as "   5".
    os << static_cast<LbsCommon::Gnss_ID>(7) << "|" << std::setw(4) << 5;
    EXPECT_EQ(os.str(), kPaddedUnknown + "|   5");

    std::ostringstream left;
    // The opposite case: a stream that was left-adjusted before must stay so. Together the two
    // cases show that the old setting is put back, not that right adjustment is forced.
    left << std::left << static_cast<ReportingAmount>(3) << std::setw(4) << 5;
    EXPECT_EQ(left.str(), kPaddedUnknown + "5   ");
}

TEST(LbsEnumerationTextsTest, ScenarioDateIsPaddedLabelAndPlainNumbers)
{
    LbsScenarioTime time;
    time.setYear(2020);
    time.setMonth(3);
    time.setDay(5);
    time.setHour(7);
    time.setMinutes(8);
    time.setSeconds(9);
    // The label has 38 characters and is filled to 40, hence two blanks before the year. Month,
    // day and time have no leading zeros.
    EXPECT_EQ(Text(time), "UTC Scenario Date (YY/MM/DD HH/MM/SS):  2020/3/5 7:8:9\n");
}

TEST(LbsEnumerationTextsTest, SuplDumpWritesElevenPaddedLines)
{
    Uplane::SUPL_Settings settings;
    settings.setSsl(true);
    settings.setSLP_Address("10.0.0.1");
    settings.setESLP_FQDN("e.example");
    settings.setPositioningTechnology(Uplane::GLONASS);
    // Builds one expected line. The label must not be longer than 40 characters, because the
    // subtraction is unsigned and would wrap to a huge count.
    const auto line = [](const std::string& label, const std::string& value) {
        return label + std::string(40 - label.size(), ' ') + value + "\n";
    };
    // Only four settings are set above; the other seven lines pin the defaults, for example IPV4,
    // MT_SMS and an empty UE address. The line order is part of the expected text.
    EXPECT_EQ(Text(settings), line("SUPL Secure Socket Layer: ", "1") + line("SUPL SLP Address: ", "10.0.0.1") +
                                  line("SUPL UE IP Address: ", "") +
                                  line("SUPL Message Initiator: ", "LPP_SUPL::NetworkInitiated") +
                                  line("SUPL Initiation Method: ", "LPP_SUPL::MT_SMS") + line("SUPL SLP FQDN: ", "") +
                                  line("SUPL E-SLP FQDN: ", "e.example") + line("SUPL IP Version: ", "LPP_SUPL::IPV4") +
                                  line("SUPL Pos Mode: ", "LPP_SUPL::agpsSETbased") +
                                  line("SUPL Pos Tech: ", "LPP_SUPL::GLONASS") + line("SUPL Emergency: ", "0"));
}

TEST(LbsEnumerationTextsTest, LeapSecondsFollowTheStepTableToEighteen)
{
    struct Case {
        int year;
        int month;
        int count;
    };
    // Most pairs stand on both sides of a step: June 1981 gives 0 and July 1981 gives 1, December
    // 2016 gives 17 and January 2017 gives 18. The new count holds from the start of the month,
    // and 2020 shows that the last value carries on.
    const Case cases[] = {{1980, 1, 0},  {1981, 6, 0},  {1981, 7, 1},   {1985, 6, 3},  {1985, 7, 4},
                          {1988, 1, 5},  {1999, 1, 13}, {2008, 12, 14}, {2012, 6, 15}, {2012, 7, 16},
                          {2015, 6, 16}, {2015, 7, 17}, {2016, 12, 17}, {2017, 1, 18}, {2020, 1, 18}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetGpsUtcLeapSeconds(c.year, c.month), c.count) << c.year << "-" << c.month;
    }
}

TEST(LbsEnumerationTextsTest, CheckGnssIdPassesBelowSevenAndThrowsOtherwise)
{
    EXPECT_EQ(CheckGnssId(0), 0u);
    EXPECT_EQ(CheckGnssId(6), 6u);
    // 7 is the first refused id. The cast of -1 gives 4294967295, so a negative id from a caller
    // falls under the same upper limit.
    for (std::uint32_t id : {7u, 100u, static_cast<std::uint32_t>(-1)}) {
        try {
            CheckGnssId(id);
            // Reached only when nothing was thrown; without it, an id that passes would go
            // unnoticed.
            ADD_FAILURE() << id << " passed";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Invalid GnssID enum argument received from ProvideCapabilities.");
        }
    }
}

}  // namespace
