// The CONFigure handlers on the real road: program messages through the parser, the SCPI
// manager, the execution sink's parameter adapters and its table of configuration commands
// to the database over the stand-in. Form and count checks, the negative check, database
// refusals, reply forms and the commands with rules of their own, read back as a client
// reads them (reply and error queue).
#include <Corvel/LppGlobalParams.h>

#include "SinkWorld.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using TavironTest::SinkWorld;

struct Case {
    const char* message;
    const char* reply;          // what the client reads; "" for none
    std::vector<int> errors{};  // the codes queued for it, oldest first
};

class ConfigurationHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(world.Start()); }

    // Runs the cases in order; each one's reply and error codes.
    void Expect(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            EXPECT_EQ(world.Ask(c.message), c.reply) << c.message;
            std::vector<int> codes;
            for (const std::string& e : world.Errors()) {
                codes.push_back(std::atoi(e.c_str()));
            }
            EXPECT_EQ(codes, c.errors) << c.message;
        }
    }

    SinkWorld world;
};

TEST_F(ConfigurationHandlerTest, TextSettingsCheckTheirFormsAndAnswerRawOrQuoted)
{
    Expect({
        {"CONF:GNSS:LBS:REFL \"48.1,11.5,520\"", ""},
        {"CONF:GNSS:LBS:REFL?", "48.1,11.5,520,0,0,0,0,0"},
        {"CONF:GNSS:LBS:REFL", "", {-109}},
        {"CONF:GNSS:LBS:REFL? \"1\"", "", {-108}},
        {"CONF:OTD:BS:REFL?", ""},
        {"CONF:OTD:BS:REFL \"1,2,3,4\"", ""},
        {"CONF:OTD:BS:REFL?", "1,2,3"},
        {"CONF:ASS:FORC \"GPS EPH_ON ALM_OFF\"", ""},
        {"CONF:ASS:FORC?", "GPS: ALMANAC: OFF;NAV: ON; GAL:  GLO:  BDS: "},
        {"CONF:ASS:FORC \"\"", "", {-222}},
        {"CONF:POS:LBS:METH \"\"", "", {-222}},
        {"CONF:POS:LBS:METH \"10;1,5,2,GNSSASTDATA;2,8,3,GNSSASTDATA;3,1,1,X\"", ""},
        {"CONF:POS:LBS:METH?", "GNSS,"},
        {"CONF:GNSS:SUPL:SLP \"slp\"\"x\"", ""},
        {"CONF:GNSS:SUPL:SLP?", "\"slp\"\"x\""},
        {"CONF:GNSS:SUPL:INIT:METH \"MT_SMS_IMS\"", ""},
        {"CONF:GNSS:SUPL:INIT:METH \"mt_sms_ims\"", ""},
        {"CONF:GNSS:SUPL:INIT:METH?", "\"MT_SMS_IMS\""},
        {"CONF:GNSS:ASS:DATA:PATH \"/data/a\"", ""},
        {"CONF:GNSS:ASS:DATA:PATH \"\"", ""},  // an empty path keeps the current one
        {"CONF:GNSS:ASS:DATA:PATH?", "\"/data/a\""},
        {"CONF:LBS:RRC:STAC:CONF \" 7,x\"", "", {-224}},
        {"CONF:LBS:RRC:STAC:CONF \"99999999999\"", "", {-222}},
        {"CONF:LBS:RRC:STAC:CONF?", "\"\""},
        {"CONF:GNSS:LBS:ADER \"late\"", ""},
        {"CONF:GNSS:LBS:ADER?", "\"late\""},
        {"CONF:LBS:GNSS:SIGN \"Unknown=1\"", "", {-220}},
    });
}

TEST_F(ConfigurationHandlerTest, TextSettingsWithoutCountCheckTakeWhatTheyGet)
{
    // The empty text empties the file list (without a parameter the parser refuses the
    // header already).
    LppGlobalParams::instance().setGnssAssistanceDataFiles("a.txt");
    Expect({
        {"CONF:LBS:GNSS:ASS", "", {-109}},
        {"CONF:LBS:GNSS:ASS?", "a.txt"},
        {"CONF:LBS:GNSS:ASS \"\"", ""},
        {"CONF:LBS:GNSS:ASS?", ""},
        {"CONF:LBS:GNSS:SCEN \"3gpp\"", ""},
        {"CONF:LBS:GNSS:SCEN?", "User"},
        // The notification's query takes no parameter check; a refused text is -100.
        {"CONF:LBS:PROT:SUPL:NOT \"no such type\"", "", {-100}},
    });
    const std::string notification = world.Ask("CONF:LBS:PROT:SUPL:NOT?");
    EXPECT_EQ(world.Ask("CONF:LBS:PROT:SUPL:NOT? \"x\""), notification);
    EXPECT_EQ(world.Errors(), std::vector<std::string>{});
}

TEST_F(ConfigurationHandlerTest, NumericSettingsRefuseNegativesAndNumbersBeyond32Bits)
{
    Expect({
        {"CONF:GNSS:NFIX 4", ""},
        {"CONF:GNSS:NFIX -1", "", {-222}},
        {"CONF:GNSS:NFIX?", "4"},
        {"CONF:GNSS:WITS:PORT 4294967297", "", {-222}},  // not its low 32 bits
        {"CONF:GNSS:WITS:PORT 7", ""},
        {"CONF:GNSS:WITS:PORT?", "7"},
        {"CONF:GNSS:WITS:PORT", "", {-109}},
        {"CONF:GNSS:TBET? 5", "", {-108}},
        {"CONF:GNSS:LBS:TOD:OFFS -5", ""},  // the one number that may be negative
        {"CONF:GNSS:LBS:TOD:OFFS?", "-5"},
        {"CONF:GNSS:PER:TOUT 1001", "", {-222}},
        {"CONF:GNSS:SUPL:SSL 2", "", {-222}},
        {"CONF:GNSS:SUPL:SSL 1", ""},
        {"CONF:GNSS:SUPL:SSL?", "1"},
        {"CONF:ECID:MEAS:RSRP 1", ""},
        {"CONF:ECID:MEAS:RSRP?", "1"},
        {"CONF:GNSS:RSTG 1", ""},
        {"CONF:GNSS:RSTG?", "1"},
        {"CONF:GNSS:SUPL:SLPP 70000", ""},
        {"CONF:GNSS:SUPL:SLPP?", "70000"},
        {"CONF:GNSS:LBS:SCEN:STAR -2", "", {-222}},
    });
}

TEST_F(ConfigurationHandlerTest, MnemonicSettingsHandTheMnemonicOnAndAnswerItsText)
{
    Expect({
        {"CONF:GNSS:IPV IPV6", ""},
        {"CONF:GNSS:IPV?", "IPV6"},
        {"CONF:GNSS:SUPL:MESS:INIT UEIN", ""},
        {"CONF:GNSS:SUPL:MESS:INIT?", "UEINit"},
        {"CONF:GNSS:LBS:TRAN:PLAN UPL", ""},
        {"CONF:GNSS:LBS:TRAN:PLAN?", "UPLAne"},  // the query's own spelling
        {"CONF:GNSS:ACC", "", {-109}},
        {"CONF:GNSS:ACC? FINE", "", {-108}},
    });
}

TEST_F(ConfigurationHandlerTest, CommandsWithRulesOfTheirOwn)
{
    Expect({
        // The WITS API type is answered empty and never stored.
        {"CONF:GNSS:WITS:APIT ANDR", "", {-100}},
        {"CONF:GNSS:WITS:APIT?", ""},
        // Profile index and call-flow method: no count check and no negative check.
        {"CONF:GNSS:PROF:IND 3", ""},
        {"CONF:GNSS:PROF:IND?", "3"},
        // End after SPI: neither form checks anything.
        {"CONF:LBS:PROT:SPLB:END -3", ""},
        {"CONF:LBS:PROT:SPLB:END? 9", "-3"},
        {"CONF:LBS:PROT:MDL:ENAB 2", "", {-222}},
        {"CONF:LBS:PROT:MDL:ENAB 1", ""},
        {"CONF:LBS:PROT:MDL:ENAB?", "1"},
        {"CONF:LBS:CONN:OPT 6", "", {-222}},
        {"CONF:LBS:CONN:OPT 7", ""},
        {"CONF:LBS:CONN:OPT?", "7"},
    });
    EXPECT_TRUE(LppGlobalParams::instance().MdlUse());
}

TEST_F(ConfigurationHandlerTest, SetsThroughTheDatabaseWhileAClientQueries)
{
    // One thread sets, the client's input thread queries; every answer is one of the
    // written texts.
    std::thread setter([this] {
        for (int i = 0; i < 200; ++i) {
            world.Database().SetLppeReleaseNumber(i % 2 ? "2.1.0" : "3.0.1");
            world.Database().SetRrcStackConfig(i % 2 ? "100,5" : "7,8");
            std::int16_t error = 0;
            world.Database().SetMdlEnabled(i % 2 ? 1u : 0u, error);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::string lppe = world.Ask("CONF:GNSS:LPPE:REL:NUMB?");
        EXPECT_TRUE(lppe == "\"1.0.0\"" || lppe == "\"2.1.0\"" || lppe == "\"3.0.1\"") << lppe;
        const std::string rrc = world.Ask("CONF:LBS:RRC:STAC:CONF?");
        EXPECT_TRUE(rrc == "\"\"" || rrc == "\"100,5\"" || rrc == "\"7,8\"") << rrc;
        const std::string mdl = world.Ask("CONF:LBS:PROT:MDL:ENAB?");
        EXPECT_TRUE(mdl == "0" || mdl == "1") << mdl;
    }
    setter.join();
    EXPECT_EQ(world.Errors(), std::vector<std::string>{});
}

}  // namespace
