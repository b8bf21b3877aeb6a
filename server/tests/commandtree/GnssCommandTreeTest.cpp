// Every header of the server's tree, in short and long form, parsed by the
// real SCPI parser: the forms it has reach the sink with their ids, the forms
// it lacks reach no command.
#include "ParserFixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvCommandTree.h"
#include "Taviron/GnssCommandTree.h"

namespace QvParserTest {
namespace {

struct SHeaderCase {
    const char* longForm;
    const char* shortForm;
    int32_t nodataId;  // -1: no form without parameter
    int32_t dataId;    // -1: no form with parameter
    bool query;
    bool set;
    const char* argument;  // a valid parameter, "" for none
};

const SHeaderCase kHeaders[] = {
    {"CONFigure:GNSS:WITS:LPORt", "CONF:GNSS:WITS:LPOR", 0, 0, true, true, "5"},
    {"CONFigure:GNSS:WITS:PORT", "CONF:GNSS:WITS:PORT", 10, 10, true, true, "5"},
    {"CONFigure:GNSS:WITS:APIType", "CONF:GNSS:WITS:APIT", 16, 16, true, true, "VER"},
    {"CONFigure:GNSS:TBETween", "CONF:GNSS:TBET", 11, 11, true, true, "5"},
    {"CONFigure:GNSS:PERiodic:TOUT", "CONF:GNSS:PER:TOUT", 12, 12, true, true, "5"},
    {"CONFigure:GNSS:NFIXes", "CONF:GNSS:NFIX", 13, 13, true, true, "5"},
    {"CONFigure:GNSS:UNC:HORizontal", "CONF:GNSS:UNC:HOR", 14, 14, true, true, "5"},
    {"CONFigure:GNSS:UNC:VERTical", "CONF:GNSS:UNC:VERT", 15, 15, true, true, "5"},
    {"CONFigure:GNSS:ACCuracy", "CONF:GNSS:ACC", 17, 17, true, true, "COAR"},
    {"CONFigure:GNSS:RSTGps", "CONF:GNSS:RSTG", 18, 18, true, true, "5"},
    {"CONFigure:GNSS:UDPul:PORT", "CONF:GNSS:UDP:PORT", 26, 26, true, true, "5"},
    {"CONFigure:GNSS:UDPul:BITRate", "CONF:GNSS:UDP:BITR", 27, 27, true, true, "5"},
    {"CONFigure:GNSS:PROFile:INDex", "CONF:GNSS:PROF:IND", 38, 38, true, true, "5"},
    {"CONFigure:GNSS:LBS:ACC:HORizontal", "CONF:GNSS:LBS:ACC:HOR", 43, 43, true, true, "5"},
    {"CONFigure:GNSS:LBS:RESPonsetime", "CONF:GNSS:LBS:RESP", 44, 44, true, true, "5"},
    {"CONFigure:GNSS:LBS:TOD", "CONF:GNSS:LBS:TOD", 45, 45, true, true, "5"},
    {"CONFigure:GNSS:LBS:TOD:OFFSet", "CONF:GNSS:LBS:TOD:OFFS", 46, 46, true, true, "5"},
    {"CONFigure:GNSS:LBS:FRAMe:OFFSet", "CONF:GNSS:LBS:FRAM:OFFS", 47, 47, true, true, "5"},
    {"CONFigure:GNSS:LBS:SCENario:STARttime", "CONF:GNSS:LBS:SCEN:STAR", 48, 48, true, true, "5"},
    {"CONFigure:GNSS:LBS:SCENario:TIME", "CONF:GNSS:LBS:SCEN:TIME", 73, 73, true, true, "\"x\""},
    {"CONFigure:GNSS:LBS:LOCMode", "CONF:GNSS:LBS:LOCM", 49, 49, true, true, "UEB"},
    {"CONFigure:GNSS:LBS:MESSage:INITiator", "CONF:GNSS:LBS:MESS:INIT", 50, 50, true, true, "NETW"},
    {"CONFigure:GNSS:LBS:REFLocation", "CONF:GNSS:LBS:REFL", 61, 61, true, true, "\"x\""},
    {"CONFigure:GNSS:LBS:CELL:ARFCn", "CONF:GNSS:LBS:CELL:ARFC", 66, 66, true, true, "5"},
    {"CONFigure:GNSS:LBS:MARKer:SFN", "CONF:GNSS:LBS:MARK:SFN", 67, 67, true, true, "5"},
    {"CONFigure:GNSS:LBS:TRANsport:PLANe", "CONF:GNSS:LBS:TRAN:PLAN", 76, 76, true, true, "CPL"},
    {"CONFigure:GNSS:LBS:ADERror", "CONF:GNSS:LBS:ADER", 85, 85, true, true, "\"x\""},
    {"CONFigure:GNSS:IPVersion", "CONF:GNSS:IPV", 51, 51, true, true, "IPV4"},
    {"CONFigure:GNSS:SUPL:SLPaddress", "CONF:GNSS:SUPL:SLP", 52, 52, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:UEIPaddress", "CONF:GNSS:SUPL:UEIP", 53, 53, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:INITiation:METHod", "CONF:GNSS:SUPL:INIT:METH", 55, 55, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:POSMethod", "CONF:GNSS:SUPL:POSM", 56, 56, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:POSTech", "CONF:GNSS:SUPL:POST", 57, 57, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:SSL", "CONF:GNSS:SUPL:SSL", 63, 63, true, true, "5"},
    {"CONFigure:GNSS:SUPL:MESSage:INITiator", "CONF:GNSS:SUPL:MESS:INIT", 64, 64, true, true, "NETW"},
    {"CONFigure:GNSS:SUPL:EMERgency", "CONF:GNSS:SUPL:EMER", 68, 68, true, true, "5"},
    {"CONFigure:GNSS:SUPL:FQDN:ESLP", "CONF:GNSS:SUPL:FQDN:ESLP", 69, 69, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:FQDN:SLP", "CONF:GNSS:SUPL:FQDN:SLP", 70, 70, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:SLPPort", "CONF:GNSS:SUPL:SLPP", 71, 71, true, true, "5"},
    {"CONFigure:GNSS:SUPL:RELease:NUMBer", "CONF:GNSS:SUPL:REL:NUMB", 80, 80, true, true, "\"x\""},
    {"CONFigure:GNSS:ASSistance:DATA:PATH", "CONF:GNSS:ASS:DATA:PATH", 54, 54, true, true, "\"x\""},
    {"CONFigure:GNSS:LPP:LTEDl:EARFcn", "CONF:GNSS:LPP:LTED:EARF", 65, 65, true, true, "5"},
    {"CONFigure:GNSS:LPP:RELease:NUMBer", "CONF:GNSS:LPP:REL:NUMB", 78, 78, true, true, "5"},
    {"CONFigure:GNSS:WCDMa:RELease:NUMBer", "CONF:GNSS:WCDM:REL:NUMB", 72, 72, true, true, "5"},
    {"CONFigure:GNSS:PROCess:STOP", "CONF:GNSS:PROC:STOP", 74, -1, false, true, ""},
    {"CONFigure:GNSS:GSM:RELease:NUMBer", "CONF:GNSS:GSM:REL:NUMB", 77, 77, true, true, "5"},
    {"CONFigure:GNSS:LPPE:RELease:NUMBer", "CONF:GNSS:LPPE:REL:NUMB", 79, 79, true, true, "\"x\""},
    {"CONFigure:POSitioning:LBS:METHod", "CONF:POS:LBS:METH", 1, 1, true, true, "\"x\""},
    {"CONFigure:POSitioning:LBS:CALCulate", "CONF:POS:LBS:CALC", 3, 3, true, true, "\"x\""},
    {"CONFigure:ASSist:FORCe", "CONF:ASS:FORC", 2, 2, true, true, "\"x\""},
    {"CONFigure:LBS:LBS:SIGProtocol", "CONF:LBS:LBS:SIGP", 4, 4, true, true, "LPP"},
    {"CONFigure:LBS:CSV:PARSing", "CONF:LBS:CSV:PARS", 6, 6, true, true, "abc"},
    {"CONFigure:LBS:PROTocol:SUPL:NOTification", "CONF:LBS:PROT:SUPL:NOT", 37, 37, true, true, "\"x\""},
    {"CONFigure:LBS:PROTocol:SPLBehavior:ENDafterspi", "CONF:LBS:PROT:SPLB:END", 40, 40, true, true, "5"},
    {"CONFigure:LBS:PROTocol:MDL:ENABle", "CONF:LBS:PROT:MDL:ENAB", 81, 81, true, true, "5"},
    {"CONFigure:LBS:GNSS:ASSistance", "CONF:LBS:GNSS:ASS", 36, 36, true, true, "\"x\""},
    {"CONFigure:LBS:GNSS:SIGNaling", "CONF:LBS:GNSS:SIGN", 41, 41, true, true, "\"x\""},
    {"CONFigure:LBS:GNSS:SCENario", "CONF:LBS:GNSS:SCEN", 42, 42, true, true, "\"x\""},
    {"CONFigure:LBS:CALLflow:METHod", "CONF:LBS:CALL:METH", 39, 39, true, true, "5"},
    {"CONFigure:LBS:RRC:STACk:CONFig", "CONF:LBS:RRC:STAC:CONF", 82, 82, true, true, "\"x\""},
    {"CONFigure:LBS:CONNectivity:OPTion", "CONF:LBS:CONN:OPT", 84, 84, true, true, "5"},
    {"CONFigure:CPL:TRANsport:METHod", "CONF:CPL:TRAN:METH", 7, 7, true, true, "abc"},
    {"CONFigure:ECID:MEASurement:RSRP", "CONF:ECID:MEAS:RSRP", 8, 8, true, true, "5"},
    {"CONFigure:ECID:MEASurement:RSRQ", "CONF:ECID:MEAS:RSRQ", 9, 9, true, true, "5"},
    {"CONFigure:OTDoa:BS:REFLocation", "CONF:OTD:BS:REFL", 62, 62, true, true, "\"x\""},
    {"FETCh:POSitioning:LBS:FIXes", "FETC:POS:LBS:FIX", 5, 5, true, true, "GNSS"},
    {"FETCh:GNSS:MEASurement:FIXes", "FETC:GNSS:MEAS:FIX", 21, -1, true, false, ""},
    {"FETCh:GNSS:MEASurement:CNR", "FETC:GNSS:MEAS:CNR", 24, -1, true, false, ""},
    {"FETCh:GNSS:MEASurement:UDPul:BIDirect", "FETC:GNSS:MEAS:UDP:BID", 30, -1, true, false, ""},
    {"FETCh:GNSS:BINary:DATA", "FETC:GNSS:BIN:DATA", -1, 22, true, false, "\"x\""},
    {"FETCh:GNSS:LOGDir", "FETC:GNSS:LOGD", 33, -1, true, false, ""},
    {"INITiate:GNSS:MEASurement:FIXes", "INIT:GNSS:MEAS:FIX", 19, -1, false, true, ""},
    {"INITiate:GNSS:MEASurement:UDPul", "INIT:GNSS:MEAS:UDP", 28, -1, false, true, ""},
    {"INITiate:GNSS:STARtmonitor", "INIT:GNSS:STAR", 32, -1, false, true, ""},
    {"INITiate:GNSS:SUPL:MEASurement:SESSion", "INIT:GNSS:SUPL:MEAS:SESS", 58, -1, false, true, ""},
    {"INITiate:GNSS:LBS:ASSistdata", "INIT:GNSS:LBS:ASS", 75, 75, true, true, "5"},
    {"STOP:GNSS:MEASurement:FIXes", "STOP:GNSS:MEAS:FIX", 20, -1, false, true, ""},
    {"STOP:GNSS:MEASurement:UDPul", "STOP:GNSS:MEAS:UDP", 29, -1, false, true, ""},
    {"STOP:GNSS:SUPL:MEASurement:SESSion", "STOP:GNSS:SUPL:MEAS:SESS", 59, -1, false, true, ""},
    {"PUSH:GNSS:BINary:DATA", "PUSH:GNSS:BIN:DATA", -1, 23, false, true, "\"x\""},
    {"ABORt:GNSS:MEASurement:FIXes", "ABOR:GNSS:MEAS:FIX", 25, -1, false, true, ""},
    {"ABORt:GNSS:MEASurement:UDPul", "ABOR:GNSS:MEAS:UDP", 31, -1, false, true, ""},
    {"ABORt:GNSS:SUPL:MEASurement:SESSion", "ABOR:GNSS:SUPL:MEAS:SESS", 60, -1, false, true, ""},
};

class GnssCommandTreeTest : public ParserTest {
protected:
    GnssCommandTreeTest()
    {
        const auto* first = Taviron::CommandSetTables;
        gnss.assign(first, first + Taviron::CommandSetTableSize / sizeof(CMD_SET_RECORD));
        AddSet("ExampleScpiCommands", gnss, gnssSink, 1);
    }

    // The calls the message leaves in the GNSS sink.
    std::vector<SSinkCall> Calls(const std::string& message)
    {
        gnssSink.calls.clear();
        Run(message + "\n");
        TakeErrors();
        return gnssSink.calls;
    }

    std::vector<CMD_SET_RECORD> gnss;
    RecordingSink gnssSink;
};

TEST(GnssCommandTree, HoldsFourHundredFortyFiveRecordsAndPassesTheTreeCheck)
{
    EXPECT_EQ(Taviron::CommandSetTableSize, 17800u);
    QvOrvane::CCommandTree view(Taviron::CommandSetTables, Taviron::CommandSetTableSize);
    std::string error;
    EXPECT_TRUE(view.Check(error)) << error;
    EXPECT_EQ(sizeof(kHeaders) / sizeof(kHeaders[0]), 83u);
}

TEST(GnssCommandTree, MnemonicTextsAreIndexedByTheirIds)
{
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[0], "NOT USED");
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[4], "FINE");
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[19], "GNSS_otdoa_ecid");
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[29], "DEFault");
}

TEST_F(GnssCommandTreeTest, EveryHeaderReachesItsIdsInShortAndLongForm)
{
    for (const SHeaderCase& c : kHeaders) {
        for (const char* header : {c.longForm, c.shortForm}) {
            const std::string h = header;
            const std::string withArg = c.argument[0] != '\0' ? std::string(" ") + c.argument : "";
            // query without parameter
            auto calls = Calls(h + "?");
            if (c.query && c.nodataId >= 0) {
                ASSERT_EQ(calls.size(), 1u) << h << "?";
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.nodataId)) << h << "?";
                EXPECT_TRUE(calls[0].query) << h;
            } else {
                EXPECT_TRUE(calls.empty()) << h << "? has no id";
            }
            // query with parameter: only the parameterised query
            if (c.query && c.dataId >= 0 && !c.set) {
                calls = Calls(h + "?" + withArg);
                ASSERT_EQ(calls.size(), 1u) << h << "?" << withArg;
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.dataId));
                EXPECT_TRUE(calls[0].query);
            }
            // set form
            calls = Calls(h + withArg);
            if (c.set) {
                const int32_t id = withArg.empty() ? c.nodataId : c.dataId;
                ASSERT_EQ(calls.size(), 1u) << h << withArg;
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(id)) << h << withArg;
                EXPECT_FALSE(calls[0].query) << h;
                EXPECT_EQ(calls[0].parameters.size(), withArg.empty() ? 0u : 1u) << h;
            } else if (c.dataId >= 0 && !withArg.empty()) {
                // The parser does not refuse the set form of a parameterised
                // query; it arrives as a non-query call for the handler to refuse.
                ASSERT_EQ(calls.size(), 1u) << h << withArg;
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.dataId));
                EXPECT_FALSE(calls[0].query);
            } else {
                EXPECT_TRUE(calls.empty()) << h << withArg << " has no set form";
            }
        }
    }
}

TEST_F(GnssCommandTreeTest, TimeOfDayIsLeafAndNode)
{
    auto calls = Calls("CONF:GNSS:LBS:TOD 5");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, 45u);
    calls = Calls("CONF:GNSS:LBS:TOD:OFFS -5");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, 46u);
}

TEST_F(GnssCommandTreeTest, CharacterDataArrivesWithItsMnemonicId)
{
    struct {
        const char* message;
        uint32_t id;
    } const cases[] = {{"CONF:GNSS:ACC FINE", 17}, {"CONF:LBS:LBS:SIGP RRLP", 4}, {"CONF:GNSS:NFIX MAX", 13}};
    for (const auto& c : cases) {
        auto calls = Calls(c.message);
        ASSERT_EQ(calls.size(), 1u) << c.message;
        EXPECT_EQ(calls[0].command, c.id) << c.message;
        ASSERT_EQ(calls[0].parameters.size(), 1u) << c.message;
    }
}

}  // namespace
}  // namespace QvParserTest
