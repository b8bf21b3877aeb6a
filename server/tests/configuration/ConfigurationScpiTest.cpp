// The CONFigure commands as a client sends them: program messages through the SCPI manager
// to the execution sink and the stand-in, replies and SYSTem:ERRor? read back.
#include "SinkWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using TavironTest::SinkWorld;

namespace {

// Every test gets its own SinkWorld, started in SetUp; a failed start ends the test before its
// body runs. Tests send program messages with world.Ask, which hands back the reply, and read the
// error queue through world.Errors. Reading has to leave the queue empty, because the helpers
// compare the whole list: a code left over from one message would fail the check of the next.
class ConfigurationScpiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.Start()); }

    // The code of each queued error, oldest first.
    std::vector<int> Codes()
    {
        std::vector<int> codes;
        for (const std::string& e : world.Errors()) {
            // atoi stops at the first character that is not part of the number, so only the code
            // at the start of an entry counts and the text behind it is dropped.
            codes.push_back(std::atoi(e.c_str()));
        }
        return codes;
    }
    // For set commands: no reply and an empty queue. Both are checked, since a refused command
    // also answers nothing and shows only in the queue.
    void ExpectOk(const std::string& message)
    {
        EXPECT_EQ(world.Ask(message), "") << message;
        EXPECT_EQ(world.Errors(), std::vector<std::string>{}) << message;
    }
    // The reply is dropped; exactly one queued error with this code is required, so a second error
    // from the same message fails too. Where the empty reply matters, tests call Ask and Codes
    // themselves.
    void ExpectError(const std::string& message, int code)
    {
        world.Ask(message);
        EXPECT_EQ(Codes(), std::vector<int>{code}) << message;
    }

    SinkWorld world;
};

TEST_F(ConfigurationScpiTest, ReferenceLocations)
{
    EXPECT_EQ(world.Ask("CONF:OTD:BS:REFL?"), "");
    ExpectOk("CONF:GNSS:LBS:REFL \"48.1,11.5,520\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:REFL?"), "48.1,11.5,520,0,0,0,0,0");
    // The empty text is accepted and zeroes all eight fields, because a missing field reads as 0.
    ExpectOk("CONF:GNSS:LBS:REFL \"\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:REFL?"), "0,0,0,0,0,0,0,0");
    // The reply carries six significant digits, so 48.1234567 comes back as 48.1235.
    ExpectOk("CONF:GNSS:LBS:REFL \"48.1234567\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:REFL?"), "48.1235,0,0,0,0,0,0,0");
    ExpectOk("CONF:OTD:BS:REFL \"1,2,3,4\"");
    EXPECT_EQ(world.Ask("CONF:OTD:BS:REFL?"), "1,2,3");
    // Values that are not finite never reach a fix reply: refused, the old ones stay.
    ExpectError("CONF:GNSS:LBS:REFL \"nan,11.5,520\"", -224);
    ExpectError("CONF:GNSS:LBS:REFL \"48.1,inf\"", -222);
    // In the last refused text 48.1 was readable and only the second field was infinite. The first
    // field still answers 48.1235, so nothing is written until all fields have passed.
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:REFL?"), "48.1235,0,0,0,0,0,0,0");
    ExpectError("CONF:OTD:BS:REFL \"1,-inf,3\"", -222);
    EXPECT_EQ(world.Ask("CONF:OTD:BS:REFL?"), "1,2,3");
}

TEST_F(ConfigurationScpiTest, ReferenceLocationsReadDecimalNumbersOnly)
{
    ExpectOk("CONF:GNSS:LBS:REFL \"48.1,11.5,520\"");
    ExpectOk("CONF:OTD:BS:REFL \"1,2,3\"");
    // The rows run in order on one world, so each answer is the state left by the last accepted
    // row. "0xg,12x,1e2" is accepted because no hex digit follows the x: 0, 12 and 100 are read.
    // The refused row after it must therefore still answer 0,12,100. A row added in between needs
    // its successors' answers checked.
    struct {
        const char* message;
        int error;  // 0: accepted
        const char* query;
        const char* answer;
    } const cases[] = {
        {"CONF:GNSS:LBS:REFL \"0x1p3,11.5,520\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:GNSS:LBS:REFL \"48.1,11.5, -0X10\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:GNSS:LBS:REFL \"1,2,3,4,5,6,7,0x.8p1\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:OTD:BS:REFL \"0x10,2,3\"", -224, "CONF:OTD:BS:REFL?", "1,2,3"},
        {"CONF:GNSS:LBS:REFL \"abc\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:GNSS:LBS:REFL \"48.1,11.5,abc,1,2,3\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:GNSS:LBS:REFL \"48.1, -,520\"", -224, "CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:OTD:BS:REFL \"1,2,m\"", -224, "CONF:OTD:BS:REFL?", "1,2,3"},
        {"CONF:OTD:BS:REFL \"4,+0x1,6\"", -224, "CONF:OTD:BS:REFL?", "1,2,3"},
        // A decimal number followed by letters reads the number; letters alone are no number.
        {"CONF:OTD:BS:REFL \"0xg,12x,1e2\"", 0, "CONF:OTD:BS:REFL?", "0,12,100"},
        {"CONF:OTD:BS:REFL \" 4.5,abc,-6\"", -224, "CONF:OTD:BS:REFL?", "0,12,100"},
        {"CONF:OTD:BS:REFL \" 4.5, ,-6\"", 0, "CONF:OTD:BS:REFL?", "4.5,0,-6"},
        // Fields after the last one read are not looked at.
        {"CONF:OTD:BS:REFL \"7,8,9,0x10\"", 0, "CONF:OTD:BS:REFL?", "7,8,9"},
    };
    for (const auto& c : cases) {
        world.Ask(c.message);
        // Zero in the table stands for an empty queue, not for an entry with code 0.
        EXPECT_EQ(Codes(), c.error == 0 ? std::vector<int>{} : std::vector<int>{c.error}) << c.message;
        EXPECT_EQ(world.Ask(c.query), c.answer) << c.message;
    }
}

TEST_F(ConfigurationScpiTest, SlpPortAndCellArfcnAnswerWhatTheSignallingLibraryHolds)
{
    // The stand-in's SUPL record starts with the SLP port 7275.
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:SLPP?"), "7275");
    // The new port differs from the starting 7275, so a set that did nothing would show in the
    // query.
    ExpectOk("CONF:GNSS:SUPL:SLPP 7276");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:SLPP?"), "7276");
    ExpectOk("CONF:GNSS:LBS:CELL:ARFC 12");
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:CELL:ARFC?"), "12");
}

TEST_F(ConfigurationScpiTest, AssistanceCalculationAndTransport)
{
    // EPH_ON is answered as NAV and ALM_OFF as ALMANAC. Elements not named are left out, and the
    // other systems appear with an empty list.
    ExpectOk("CONF:ASS:FORC \"GPS EPH_ON ALM_OFF\"");
    EXPECT_EQ(world.Ask("CONF:ASS:FORC?"), "GPS: ALMANAC: OFF;NAV: ON; GAL:  GLO:  BDS: ");
    ExpectError("CONF:ASS:FORC \"\"", -222);
    ExpectOk("CONF:POS:LBS:CALC \"GNSS OTDOA\"");
    EXPECT_EQ(world.Ask("CONF:POS:LBS:CALC?"), "GNSS_oTDOA,");
    // The longer word is answered with the same oTDOA as plain OTDOA.
    ExpectOk("CONF:POS:LBS:CALC \"NBIOTOTDOA\"");
    EXPECT_EQ(world.Ask("CONF:POS:LBS:CALC?"), "oTDOA,");
    // A text without a known word raises no error; it replaces the earlier method with None.
    ExpectOk("CONF:POS:LBS:CALC \"xyz\"");
    EXPECT_EQ(world.Ask("CONF:POS:LBS:CALC?"), "None,");
    ExpectOk("CONF:POS:LBS:CALC \"WLAN\"");
    EXPECT_EQ(world.Ask("CONF:POS:LBS:CALC?"), "WLAN,");
    // The tree takes the transport as character data.
    ExpectOk("CONF:CPL:TRAN:METH Sap");
    EXPECT_EQ(world.Ask("CONF:CPL:TRAN:METH?"), "SAP");
    // The comparison is case-sensitive: "Sap" gives SAP, while "sap" is accepted without an error
    // and selects SCPI.
    ExpectOk("CONF:CPL:TRAN:METH sap");
    EXPECT_EQ(world.Ask("CONF:CPL:TRAN:METH?"), "SCPI");
    ExpectError("CONF:CPL:TRAN:METH", -109);

    // Two of the three steps name GNSSASTDATA, hence the count of 2. The command has no reply, so
    // the count is looked for in the device's log.
    ExpectOk("CONF:POS:LBS:METH \"10;1,5,2,GNSSASTDATA;2,8,3,LOC;3,9,4,GNSSASTDATA\"");
    const std::vector<std::string> lines = world.Device().LogLines();
    ASSERT_FALSE(lines.empty());
    const std::string tail = "AsstData Count= 2\n";
    bool found = false;
    for (const std::string& line : lines) {
        // The length test must come first: for a line shorter than the tail the subtraction would
        // wrap around and compare would throw std::out_of_range.
        found =
            found || (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0);
    }
    EXPECT_TRUE(found);
}

TEST_F(ConfigurationScpiTest, SuplSettings)
{
    ExpectOk("CONF:GNSS:SUPL:POSM \"ver2_agnssSETbasedpre\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:POSM?"), "\"ver2_agnssSETbasedpre\"");
    ExpectOk("CONF:GNSS:SUPL:INIT:METH \"MT_SMS_IMS\"");
    // The lower-case text is accepted without an error but not stored, so the query still shows
    // the value set before.
    ExpectOk("CONF:GNSS:SUPL:INIT:METH \"mt_sms_ims\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:INIT:METH?"), "\"MT_SMS_IMS\"");
    ExpectError("CONF:GNSS:SUPL:SSL 2", -222);
    // 70000 does not fit into 16 bits; cut to that width it would come back as 4464.
    ExpectOk("CONF:GNSS:SUPL:SLPP 70000");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:SLPP?"), "70000");
    // Inside a SCPI string a doubled quote stands for one quote. The stored text is a"b, and the
    // reply doubles the quote again.
    ExpectOk("CONF:GNSS:SUPL:SLP \"a\"\"b\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:SLP?"), "\"a\"\"b\"");
    ExpectOk("CONF:GNSS:IPV IPV6");
    EXPECT_EQ(world.Ask("CONF:GNSS:IPV?"), "IPV6");
}

TEST_F(ConfigurationScpiTest, ReleasesRrcScenarioAndSignalling)
{
    EXPECT_EQ(world.Ask("CONF:GNSS:LPPE:REL:NUMB?"), "\"1.0.0\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:SUPL:REL:NUMB?"), "\"2.0.0\"");
    ExpectOk("CONF:GNSS:LPPE:REL:NUMB \"2.1.0\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:LPPE:REL:NUMB?"), "\"2.1.0\"");
    // An empty second part takes 10; the wholly empty text below gives 148,10.
    ExpectOk("CONF:LBS:RRC:STAC:CONF \"100,\"");
    EXPECT_EQ(world.Ask("CONF:LBS:RRC:STAC:CONF?"), "\"100,10\"");
    ExpectOk("CONF:LBS:RRC:STAC:CONF \"\"");
    EXPECT_EQ(world.Ask("CONF:LBS:RRC:STAC:CONF?"), "\"148,10\"");
    // The 7 can be read but the x cannot, and the final query shows that the 7 was not stored
    // alone. The other refused text is a number too large for an int, which has its own code.
    ExpectError("CONF:LBS:RRC:STAC:CONF \" 7,x\"", -224);
    ExpectError("CONF:LBS:RRC:STAC:CONF \"99999999999\"", -222);
    EXPECT_EQ(world.Ask("CONF:LBS:RRC:STAC:CONF?"), "\"148,10\"");

    ExpectOk("CONF:GNSS:LBS:SCEN:TIME \"2020,3,5,7,8,9,UTC\"");
    // Any zone but UTC is refused, and so is a text without one; the stored time stays.
    ExpectError("CONF:GNSS:LBS:SCEN:TIME \"2021,1,1,1,1,1,GPS\"", -224);
    ExpectError("CONF:GNSS:LBS:SCEN:TIME \"2021,1,1,1,1,1\"", -224);
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:SCEN:TIME?"), "\"2020,3,5,7,8,9,UTC\"");

    ExpectOk("CONF:LBS:GNSS:SCEN \"3gpp\"");
    EXPECT_EQ(world.Ask("CONF:LBS:GNSS:SCEN?"), "User");
    // The index is set before the refused signalling text to show that the refusal leaves it
    // alone.
    ExpectOk("CONF:GNSS:PROF:IND 3");
    ExpectError("CONF:LBS:GNSS:SIGN \"NoSuchName=1\"", -220);
    EXPECT_EQ(world.Ask("CONF:GNSS:PROF:IND?"), "3");
}

TEST_F(ConfigurationScpiTest, HandlerRules)
{
    ExpectOk("CONF:GNSS:NFIX 3");
    ExpectError("CONF:GNSS:NFIX -1", -222);
    EXPECT_EQ(world.Ask("CONF:GNSS:NFIX?"), "3");
    ExpectOk("CONF:GNSS:LBS:TOD:OFFS -5");
    EXPECT_EQ(world.Ask("CONF:GNSS:LBS:TOD:OFFS?"), "-5");
    ExpectError("CONF:GNSS:PER:TOUT 1001", -222);
    // The reply is checked before the code here, because a query with a surplus parameter must not
    // answer as well.
    EXPECT_EQ(world.Ask("CONF:GNSS:TBET? 5"), "");
    EXPECT_EQ(Codes(), std::vector<int>{-108});
    ExpectError("CONF:GNSS:WITS:PORT", -109);
    // Two parameters are refused by the parser already (the tree declares one).
    world.Ask("CONF:GNSS:WITS:PORT 1,2");
    // Only the number of errors is fixed here, not the code.
    EXPECT_EQ(Codes().size(), 1u);
    ExpectError("CONF:GNSS:WITS:APIT VER", -100);
    EXPECT_EQ(world.Ask("CONF:GNSS:WITS:APIT?"), "");
    EXPECT_EQ(world.Errors(), std::vector<std::string>{});
    ExpectError("CONF:LBS:PROT:MDL:ENAB 2", -222);
    ExpectOk("CONF:GNSS:ASS:DATA:PATH \"/data/x\"");
    // An empty path is no error and does not clear the setting.
    ExpectOk("CONF:GNSS:ASS:DATA:PATH \"\"");
    EXPECT_EQ(world.Ask("CONF:GNSS:ASS:DATA:PATH?"), "\"/data/x\"");
    ExpectError("CONF:LBS:CONN:OPT 6", -222);
    ExpectOk("CONF:LBS:CONN:OPT 7");
    EXPECT_EQ(world.Ask("CONF:LBS:CONN:OPT?"), "7");
}

// One typo away from a command, the header is unknown and its string is data: the unit gives
// one -113 and none of the units inside the string runs. A suffix the command does not take,
// glued to the number or after white space, is -138 and changes nothing.
TEST_F(ConfigurationScpiTest, TheStringOfAnUnknownHeaderIsDataAndAWrongSuffixIsRefused)
{
    // The 3 is a marker: each string below contains a unit that would set 5, so the query
    // afterwards shows whether one of them ran.
    ExpectOk("CONF:GNSS:NFIX 3");
    ExpectError("CONF:GNSS:LBS:REFLX \"1;CONF:GNSS:NFIX 5;\"", -113);
    ExpectError("CONF:GNSS:LBS:REFLX '1;CONF:GNSS:NFIX 5;'", -113);
    // The same check with a block as data: #2 announces two length digits, and 19 is the number of
    // bytes from the first semicolon through the x. Changing the content means changing the 19.
    ExpectError("CONF:GNSS:FOO #219;CONF:GNSS:NFIX 5;x", -113);
    EXPECT_EQ(world.Ask("CONF:GNSS:NFIX?"), "3");
    ExpectError("CONF:GNSS:NFIX 4 V", -138);
    ExpectError("CONF:GNSS:NFIX 4V", -138);
    EXPECT_EQ(world.Ask("CONF:GNSS:NFIX?"), "3");
}

}  // namespace
