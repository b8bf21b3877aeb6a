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

using namespace Taviron::GnssCommand;

// Sends SCPI messages through a parser loaded with the server's command records and checks the
// calls that arrive at a recording sink. Each row of the header table says which forms a command
// has, and one test derives the messages and the expected result from it, for both spellings. The
// fixture's Calls empties the sink before it runs a message, so every message is judged alone. Two
// tests without the fixture look at the raw tables, and the last two cover what a row cannot
// express well: a command that is also a node, and words as parameters.
struct SHeaderCase {
    const char* longForm;
    const char* shortForm;
    int32_t nodataId;  // -1: no form without parameter
    int32_t dataId;    // -1: no form with parameter
    bool query;
    bool set;
    const char* argument;  // a valid parameter, "" for none
};

// The short form consists of the upper-case letters of the long form. The argument must suit the
// command: a number such as 5, a known word such as COAR, or a quoted string. Where both ids are
// equal, the plain query and the set form with a parameter share that id. FETCh:GNSS:BINary:DATA
// has -1 as its first id, so its query needs a parameter and a bare "?" must reach nothing. A new
// row also changes the row count that the first test expects.
const SHeaderCase kHeaders[] = {
    {"CONFigure:GNSS:WITS:LPORt", "CONF:GNSS:WITS:LPOR", kWitsLocalPort, kWitsLocalPort, true, true, "5"},
    {"CONFigure:GNSS:WITS:PORT", "CONF:GNSS:WITS:PORT", kWitsPort, kWitsPort, true, true, "5"},
    {"CONFigure:GNSS:WITS:APIType", "CONF:GNSS:WITS:APIT", kWitsApiType, kWitsApiType, true, true, "VER"},
    {"CONFigure:GNSS:TBETween", "CONF:GNSS:TBET", kTimeBetweenFixes, kTimeBetweenFixes, true, true, "5"},
    {"CONFigure:GNSS:PERiodic:TOUT", "CONF:GNSS:PER:TOUT", kPeriodicTimeout, kPeriodicTimeout, true, true, "5"},
    {"CONFigure:GNSS:NFIXes", "CONF:GNSS:NFIX", kNumberOfFixes, kNumberOfFixes, true, true, "5"},
    {"CONFigure:GNSS:UNC:HORizontal", "CONF:GNSS:UNC:HOR", kHorizontalUncertainty, kHorizontalUncertainty, true, true,
     "5"},
    {"CONFigure:GNSS:UNC:VERTical", "CONF:GNSS:UNC:VERT", kVerticalUncertainty, kVerticalUncertainty, true, true, "5"},
    {"CONFigure:GNSS:ACCuracy", "CONF:GNSS:ACC", kAccuracy, kAccuracy, true, true, "COAR"},
    {"CONFigure:GNSS:RSTGps", "CONF:GNSS:RSTG", kRstGps, kRstGps, true, true, "5"},
    {"CONFigure:GNSS:UDPul:PORT", "CONF:GNSS:UDP:PORT", kUdpPort, kUdpPort, true, true, "5"},
    {"CONFigure:GNSS:UDPul:BITRate", "CONF:GNSS:UDP:BITR", kUdpBitRate, kUdpBitRate, true, true, "5"},
    {"CONFigure:GNSS:PROFile:INDex", "CONF:GNSS:PROF:IND", kProfileIndex, kProfileIndex, true, true, "5"},
    {"CONFigure:GNSS:LBS:ACC:HORizontal", "CONF:GNSS:LBS:ACC:HOR", kLbsHorizontalAccuracy, kLbsHorizontalAccuracy, true,
     true, "5"},
    {"CONFigure:GNSS:LBS:RESPonsetime", "CONF:GNSS:LBS:RESP", kLbsResponseTime, kLbsResponseTime, true, true, "5"},
    {"CONFigure:GNSS:LBS:TOD", "CONF:GNSS:LBS:TOD", kLbsTimeOfDay, kLbsTimeOfDay, true, true, "5"},
    {"CONFigure:GNSS:LBS:TOD:OFFSet", "CONF:GNSS:LBS:TOD:OFFS", kLbsTimeOfDayOffset, kLbsTimeOfDayOffset, true, true,
     "5"},
    {"CONFigure:GNSS:LBS:FRAMe:OFFSet", "CONF:GNSS:LBS:FRAM:OFFS", kLbsFrameOffset, kLbsFrameOffset, true, true, "5"},
    {"CONFigure:GNSS:LBS:SCENario:STARttime", "CONF:GNSS:LBS:SCEN:STAR", kLbsScenarioStartTime, kLbsScenarioStartTime,
     true, true, "5"},
    {"CONFigure:GNSS:LBS:SCENario:TIME", "CONF:GNSS:LBS:SCEN:TIME", kLbsScenarioTime, kLbsScenarioTime, true, true,
     "\"x\""},
    {"CONFigure:GNSS:LBS:LOCMode", "CONF:GNSS:LBS:LOCM", kLbsLocationMode, kLbsLocationMode, true, true, "UEB"},
    {"CONFigure:GNSS:LBS:MESSage:INITiator", "CONF:GNSS:LBS:MESS:INIT", kLbsMessageInitiator, kLbsMessageInitiator,
     true, true, "NETW"},
    {"CONFigure:GNSS:LBS:REFLocation", "CONF:GNSS:LBS:REFL", kLbsReferenceLocation, kLbsReferenceLocation, true, true,
     "\"x\""},
    {"CONFigure:GNSS:LBS:CELL:ARFCn", "CONF:GNSS:LBS:CELL:ARFC", kLbsCellArfcn, kLbsCellArfcn, true, true, "5"},
    {"CONFigure:GNSS:LBS:MARKer:SFN", "CONF:GNSS:LBS:MARK:SFN", kLbsMarkerSfn, kLbsMarkerSfn, true, true, "5"},
    {"CONFigure:GNSS:LBS:TRANsport:PLANe", "CONF:GNSS:LBS:TRAN:PLAN", kLbsTransportPlane, kLbsTransportPlane, true,
     true, "CPL"},
    {"CONFigure:GNSS:LBS:ADERror", "CONF:GNSS:LBS:ADER", kLbsAdError, kLbsAdError, true, true, "\"x\""},
    {"CONFigure:GNSS:IPVersion", "CONF:GNSS:IPV", kIpVersion, kIpVersion, true, true, "IPV4"},
    {"CONFigure:GNSS:SUPL:SLPaddress", "CONF:GNSS:SUPL:SLP", kSuplSlpAddress, kSuplSlpAddress, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:UEIPaddress", "CONF:GNSS:SUPL:UEIP", kSuplUeIpAddress, kSuplUeIpAddress, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:INITiation:METHod", "CONF:GNSS:SUPL:INIT:METH", kSuplInitiationMethod, kSuplInitiationMethod,
     true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:POSMethod", "CONF:GNSS:SUPL:POSM", kSuplPositioningMethod, kSuplPositioningMethod, true, true,
     "\"x\""},
    {"CONFigure:GNSS:SUPL:POSTech", "CONF:GNSS:SUPL:POST", kSuplPositioningTechnology, kSuplPositioningTechnology, true,
     true, "\"x\""},
    {"CONFigure:GNSS:SUPL:SSL", "CONF:GNSS:SUPL:SSL", kSuplSsl, kSuplSsl, true, true, "5"},
    {"CONFigure:GNSS:SUPL:MESSage:INITiator", "CONF:GNSS:SUPL:MESS:INIT", kSuplMessageInitiator, kSuplMessageInitiator,
     true, true, "NETW"},
    {"CONFigure:GNSS:SUPL:EMERgency", "CONF:GNSS:SUPL:EMER", kSuplEmergency, kSuplEmergency, true, true, "5"},
    {"CONFigure:GNSS:SUPL:FQDN:ESLP", "CONF:GNSS:SUPL:FQDN:ESLP", kSuplEslpFqdn, kSuplEslpFqdn, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:FQDN:SLP", "CONF:GNSS:SUPL:FQDN:SLP", kSuplSlpFqdn, kSuplSlpFqdn, true, true, "\"x\""},
    {"CONFigure:GNSS:SUPL:SLPPort", "CONF:GNSS:SUPL:SLPP", kSuplSlpPort, kSuplSlpPort, true, true, "5"},
    {"CONFigure:GNSS:SUPL:RELease:NUMBer", "CONF:GNSS:SUPL:REL:NUMB", kSuplReleaseNumber, kSuplReleaseNumber, true,
     true, "\"x\""},
    {"CONFigure:GNSS:ASSistance:DATA:PATH", "CONF:GNSS:ASS:DATA:PATH", kAssistanceDataPath, kAssistanceDataPath, true,
     true, "\"x\""},
    {"CONFigure:GNSS:LPP:LTEDl:EARFcn", "CONF:GNSS:LPP:LTED:EARF", kLppLteDlEarfcn, kLppLteDlEarfcn, true, true, "5"},
    {"CONFigure:GNSS:LPP:RELease:NUMBer", "CONF:GNSS:LPP:REL:NUMB", kLppReleaseNumber, kLppReleaseNumber, true, true,
     "5"},
    {"CONFigure:GNSS:WCDMa:RELease:NUMBer", "CONF:GNSS:WCDM:REL:NUMB", kWcdmaReleaseNumber, kWcdmaReleaseNumber, true,
     true, "5"},
    {"CONFigure:GNSS:PROCess:STOP", "CONF:GNSS:PROC:STOP", kProcessStop, -1, false, true, ""},
    {"CONFigure:GNSS:GSM:RELease:NUMBer", "CONF:GNSS:GSM:REL:NUMB", kGsmReleaseNumber, kGsmReleaseNumber, true, true,
     "5"},
    {"CONFigure:GNSS:LPPE:RELease:NUMBer", "CONF:GNSS:LPPE:REL:NUMB", kLppeReleaseNumber, kLppeReleaseNumber, true,
     true, "\"x\""},
    {"CONFigure:POSitioning:LBS:METHod", "CONF:POS:LBS:METH", kLbsPositioningMethod, kLbsPositioningMethod, true, true,
     "\"x\""},
    {"CONFigure:POSitioning:LBS:CALCulate", "CONF:POS:LBS:CALC", kLbsCalculationMethod, kLbsCalculationMethod, true,
     true, "\"x\""},
    {"CONFigure:ASSist:FORCe", "CONF:ASS:FORC", kForcedAssistance, kForcedAssistance, true, true, "\"x\""},
    {"CONFigure:LBS:LBS:SIGProtocol", "CONF:LBS:LBS:SIGP", kSignalingProtocol, kSignalingProtocol, true, true, "LPP"},
    {"CONFigure:LBS:CSV:PARSing", "CONF:LBS:CSV:PARS", kCsvParsing, kCsvParsing, true, true, "abc"},
    {"CONFigure:LBS:PROTocol:SUPL:NOTification", "CONF:LBS:PROT:SUPL:NOT", kSuplNotification, kSuplNotification, true,
     true, "\"x\""},
    {"CONFigure:LBS:PROTocol:SPLBehavior:ENDafterspi", "CONF:LBS:PROT:SPLB:END", kSplEndAfterSpi, kSplEndAfterSpi, true,
     true, "5"},
    {"CONFigure:LBS:PROTocol:MDL:ENABle", "CONF:LBS:PROT:MDL:ENAB", kMdlEnable, kMdlEnable, true, true, "5"},
    {"CONFigure:LBS:GNSS:ASSistance", "CONF:LBS:GNSS:ASS", kLbsGnssAssistance, kLbsGnssAssistance, true, true, "\"x\""},
    {"CONFigure:LBS:GNSS:SIGNaling", "CONF:LBS:GNSS:SIGN", kLbsGnssSignaling, kLbsGnssSignaling, true, true, "\"x\""},
    {"CONFigure:LBS:GNSS:SCENario", "CONF:LBS:GNSS:SCEN", kLbsGnssScenario, kLbsGnssScenario, true, true, "\"x\""},
    {"CONFigure:LBS:CALLflow:METHod", "CONF:LBS:CALL:METH", kCallFlowMethod, kCallFlowMethod, true, true, "5"},
    {"CONFigure:LBS:RRC:STACk:CONFig", "CONF:LBS:RRC:STAC:CONF", kRrcStackConfig, kRrcStackConfig, true, true, "\"x\""},
    {"CONFigure:LBS:CONNectivity:OPTion", "CONF:LBS:CONN:OPT", kConnectivityOption, kConnectivityOption, true, true,
     "5"},
    {"CONFigure:CPL:TRANsport:METHod", "CONF:CPL:TRAN:METH", kCplTransportMethod, kCplTransportMethod, true, true,
     "abc"},
    {"CONFigure:ECID:MEASurement:RSRP", "CONF:ECID:MEAS:RSRP", kEcidRsrp, kEcidRsrp, true, true, "5"},
    {"CONFigure:ECID:MEASurement:RSRQ", "CONF:ECID:MEAS:RSRQ", kEcidRsrq, kEcidRsrq, true, true, "5"},
    {"CONFigure:OTDoa:BS:REFLocation", "CONF:OTD:BS:REFL", kOtdoaBsReferenceLocation, kOtdoaBsReferenceLocation, true,
     true, "\"x\""},
    {"FETCh:POSitioning:LBS:FIXes", "FETC:POS:LBS:FIX", kFetchPositioningFixes, kFetchPositioningFixes, true, true,
     "GNSS"},
    {"FETCh:GNSS:MEASurement:FIXes", "FETC:GNSS:MEAS:FIX", kFetchMeasurementFixes, -1, true, false, ""},
    {"FETCh:GNSS:MEASurement:CNR", "FETC:GNSS:MEAS:CNR", kFetchCarrierToNoise, -1, true, false, ""},
    {"FETCh:GNSS:MEASurement:UDPul:BIDirect", "FETC:GNSS:MEAS:UDP:BID", kFetchUdpBidirect, -1, true, false, ""},
    {"FETCh:GNSS:BINary:DATA", "FETC:GNSS:BIN:DATA", -1, kFetchBinaryData, true, false, "\"x\""},
    {"FETCh:GNSS:LOGDir", "FETC:GNSS:LOGD", kFetchLogDirectory, -1, true, false, ""},
    {"INITiate:GNSS:MEASurement:FIXes", "INIT:GNSS:MEAS:FIX", kInitiateMeasurementFixes, -1, false, true, ""},
    {"INITiate:GNSS:MEASurement:UDPul", "INIT:GNSS:MEAS:UDP", kInitiateUdpMeasurement, -1, false, true, ""},
    {"INITiate:GNSS:STARtmonitor", "INIT:GNSS:STAR", kInitiateStartMonitor, -1, false, true, ""},
    {"INITiate:GNSS:SUPL:MEASurement:SESSion", "INIT:GNSS:SUPL:MEAS:SESS", kInitiateSuplSession, -1, false, true, ""},
    {"INITiate:GNSS:LBS:ASSistdata", "INIT:GNSS:LBS:ASS", kInitiateAssistanceData, kInitiateAssistanceData, true, true,
     "5"},
    {"STOP:GNSS:MEASurement:FIXes", "STOP:GNSS:MEAS:FIX", kStopMeasurementFixes, -1, false, true, ""},
    {"STOP:GNSS:MEASurement:UDPul", "STOP:GNSS:MEAS:UDP", kStopUdpMeasurement, -1, false, true, ""},
    {"STOP:GNSS:SUPL:MEASurement:SESSion", "STOP:GNSS:SUPL:MEAS:SESS", kStopSuplSession, -1, false, true, ""},
    {"PUSH:GNSS:BINary:DATA", "PUSH:GNSS:BIN:DATA", -1, kPushBinaryData, false, true, "\"x\""},
    {"ABORt:GNSS:MEASurement:FIXes", "ABOR:GNSS:MEAS:FIX", kAbortMeasurementFixes, -1, false, true, ""},
    {"ABORt:GNSS:MEASurement:UDPul", "ABOR:GNSS:MEAS:UDP", kAbortUdpMeasurement, -1, false, true, ""},
    {"ABORt:GNSS:SUPL:MEASurement:SESSion", "ABOR:GNSS:SUPL:MEAS:SESS", kAbortSuplSession, -1, false, true, ""},
};

// The test framework builds a new object for each TEST_F, so neither the parser nor the recorded
// calls carry over from one test to the next.
class GnssCommandTreeTest : public ParserTest {
protected:
    GnssCommandTreeTest()
    {
        const auto* first = Taviron::CommandSetTables;
        // The table size is given in bytes, while adding to the pointer steps by whole records.
        // Without the division the range would run far past the end of the table.
        gnss.assign(first, first + Taviron::CommandSetTableSize / sizeof(CMD_SET_RECORD));
        // Ties the records to the sink that Calls reads; commands found in this set are recorded
        // there.
        AddSet("ExampleScpiCommands", gnss, gnssSink, 1);
    }

    // The calls the message leaves in the GNSS sink.
    std::vector<SSinkCall> Calls(const std::string& message)
    {
        // Calls left by the previous message would otherwise be counted again, and the size checks
        // in the tests would fail.
        gnssSink.calls.clear();
        // The line feed ends the message, so the tests pass their text without one.
        Run(message + "\n");
        // The result is dropped on purpose: many messages here are meant to be refused, and the
        // tests judge them by the recorded calls.
        TakeErrors();
        // Returned as a copy, so a later call can empty the sink without changing a result that a
        // test still holds.
        return gnssSink.calls;
    }

    std::vector<CMD_SET_RECORD> gnss;
    RecordingSink gnssSink;
};

TEST(GnssCommandTree, HoldsFourHundredFortyFiveRecordsAndPassesTheTreeCheck)
{
    // The size is in bytes: 445 records of 40 bytes make 17800. Adding or removing a record
    // changes this number and the one in the test's name.
    EXPECT_EQ(Taviron::CommandSetTableSize, 17800u);
    // Works directly on the table, with no parser or sink, so damage to the structure shows up
    // here apart from any parsing trouble. The error text is printed only when the check fails.
    QvOrvane::CCommandTree view(Taviron::CommandSetTables, Taviron::CommandSetTableSize);
    std::string error;
    EXPECT_TRUE(view.Check(error)) << error;
    // Guards the coverage of the header test: a row deleted by mistake would otherwise go
    // unnoticed, since the loop simply runs over the rows that are left.
    EXPECT_EQ(sizeof(kHeaders) / sizeof(kHeaders[0]), 83u);
}

// Samples spread over the table reveal a shift. A text inserted at index 10 would leave 0 and 4
// right but move the ones expected at 19 and 29.
TEST(GnssCommandTree, MnemonicTextsAreIndexedByTheirIds)
{
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[0], "NOT USED");
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[4], "FINE");
    // Upper and lower case count here, and PositionChoiceFromKeyword compares with exactly this
    // spelling.
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[19], "GNSS_otdoa_ecid");
    EXPECT_STREQ(Taviron::GnssMnemonicTexts[29], "DEFault");
}

// Each spelling goes through up to three messages: the query alone, the query with a parameter
// where that is its only form, and the set form. CONF:GNSS:WITS:PORT, for example, gives
// "CONF:GNSS:WITS:PORT?" and then "CONF:GNSS:WITS:PORT 5", and both must arrive with kWitsPort.
TEST_F(GnssCommandTreeTest, EveryHeaderReachesItsIdsInShortAndLongForm)
{
    for (const SHeaderCase& c : kHeaders) {
        for (const char* header : {c.longForm, c.shortForm}) {
            const std::string h = header;
            // The blank that separates header and parameter is part of this text. With no argument
            // it stays empty, and the set message is the bare header.
            const std::string withArg = c.argument[0] != '\0' ? std::string(" ") + c.argument : "";
            // query without parameter
            auto calls = Calls(h + "?");
            // Both conditions are needed. CONFigure:GNSS:PROCess:STOP has an id without parameter
            // but no query, and FETCh:GNSS:BINary:DATA has a query but no such id; in both cases
            // the bare "?" must leave no call.
            if (c.query && c.nodataId >= 0) {
                // ASSERT leaves the test when the count is wrong, because the next lines read
                // calls[0], which does not exist in an empty list. The header in the message tells
                // which row it was.
                ASSERT_EQ(calls.size(), 1u) << h << "?";
                // The cast avoids comparing signed with unsigned values; the branch has already
                // ruled out -1.
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.nodataId)) << h << "?";
                // A query and a set form often share one id, so this flag is what tells them
                // apart.
                EXPECT_TRUE(calls[0].query) << h;
            } else {
                EXPECT_TRUE(calls.empty()) << h << "? has no id";
            }
            // query with parameter: only the parameterised query
            if (c.query && c.dataId >= 0 && !c.set) {
                // In the table this applies to FETCh:GNSS:BINary:DATA alone. Rows that also have a
                // set form are passed over, since their second id is checked with the set form
                // below.
                calls = Calls(h + "?" + withArg);
                ASSERT_EQ(calls.size(), 1u) << h << "?" << withArg;
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.dataId));
                EXPECT_TRUE(calls[0].query);
            }
            // set form
            calls = Calls(h + withArg);
            if (c.set) {
                // STOP:GNSS:MEASurement:FIXes has no argument and is expected with its first id;
                // CONFigure:GNSS:NFIXes is sent with 5 and is expected with its second.
                const int32_t id = withArg.empty() ? c.nodataId : c.dataId;
                ASSERT_EQ(calls.size(), 1u) << h << withArg;
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(id)) << h << withArg;
                EXPECT_FALSE(calls[0].query) << h;
                // Shows that the parameter reached the sink with the call, and that a command
                // without one does not get an extra entry.
                EXPECT_EQ(calls[0].parameters.size(), withArg.empty() ? 0u : 1u) << h;
            } else if (c.dataId >= 0 && !withArg.empty()) {
                // The parser does not refuse the set form of a parameterised
                // query; it arrives as a non-query call for the handler to refuse.
                ASSERT_EQ(calls.size(), 1u) << h << withArg;
                // The message is FETCh:GNSS:BINary:DATA "x" without the question mark. It carries
                // the same id as the query, so a handler has to look at the query flag to tell the
                // two apart.
                EXPECT_EQ(calls[0].command, static_cast<uint32_t>(c.dataId));
                EXPECT_FALSE(calls[0].query);
            } else {
                // Covers queries that take no parameter, such as FETCh:GNSS:LOGDir: their bare
                // header must not reach the sink.
                EXPECT_TRUE(calls.empty()) << h << withArg << " has no set form";
            }
        }
    }
}

// TOD is a command itself and also has OFFSet below it. The parser must accept the header when it
// ends at TOD and still go on when another part follows, so both are sent and must give different
// ids.
TEST_F(GnssCommandTreeTest, TimeOfDayIsLeafAndNode)
{
    auto calls = Calls("CONF:GNSS:LBS:TOD 5");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, kLbsTimeOfDay);
    // The negative number also shows that a sign is accepted in the parameter of this command.
    calls = Calls("CONF:GNSS:LBS:TOD:OFFS -5");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, kLbsTimeOfDayOffset);
}

// The words FINE, RRLP and MAX are sent without quotes, and each must arrive as one parameter of
// the right command.
TEST_F(GnssCommandTreeTest, CharacterDataArrivesWithItsMnemonicId)
{
    struct {
        const char* message;
        uint32_t id;
    } const cases[] = {{"CONF:GNSS:ACC FINE", kAccuracy},
                       {"CONF:LBS:LBS:SIGP RRLP", kSignalingProtocol},
                       {"CONF:GNSS:NFIX MAX", kNumberOfFixes}};
    for (const auto& c : cases) {
        auto calls = Calls(c.message);
        ASSERT_EQ(calls.size(), 1u) << c.message;
        EXPECT_EQ(calls[0].command, c.id) << c.message;
        // The parameter is counted only after the id has been compared, so a message that reaches
        // the wrong command is reported as such and not just as a wrong count.
        ASSERT_EQ(calls[0].parameters.size(), 1u) << c.message;
    }
}

}  // namespace
}  // namespace QvParserTest
