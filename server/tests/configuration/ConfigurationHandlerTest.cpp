// The CONFigure handlers: form and count checks, the negative check, database refusals,
// reply forms and the special handlers, run over parsed parameters as the execution sink's
// adapters hand them on, with the framework's real error queue.
#include <Taviron/GnssConfigurationHandlers.h>

#include <Taviron/GnssCommandTree.h>
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>
#include <Corvel/SimulatedDevice.h>

#include "Common/Remote/QvCommandExecutionData.h"
#include "ExecManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace Taviron;
using namespace QvExecTest;

namespace {

struct Outcome {
    std::string reply;
    std::vector<std::string> errors; // the error queue, oldest first, without "0,..."
};

SScpiParameter Text(const char* text) { return Param(ScpiParameter_String, text); }
SScpiParameter Keyword(std::uint32_t id) { return Param(ScpiParameter_Keyword, "", id); }

class ConfigurationHandlerTest : public ::testing::Test {
protected:
    ConfigurationHandlerTest()
    {
        ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
        LppGlobalParams::DestroyInstance();
        corvel::SetDefaultScenario(corvel::Scenario{});
        db = std::make_unique<CGnssDatabase>(std::make_shared<LoadPluginNr>());
        handlers = std::make_unique<CGnssConfigurationHandlers>(db.get());
    }

    // One command through the adapter of its form and the sink's completion rules.
    Outcome Run(std::uint32_t id, bool query, std::vector<SScpiParameter> params = {})
    {
        static const std::uint32_t suffixes[32] = {};
        ExecManager manager;
        QvOrvane::CCommandExecutionData data(nullptr, 0, 0, id, query, suffixes, params.size(),
                                             params.empty() ? nullptr : params.data(), "CMD", &manager);
        data.SetKeywordTable(GnssMnemonicTexts);
        std::int32_t result = 0;
        if (CGnssConfigurationHandlers::IsIntegerCommand(id)) {
            std::int32_t value = 0;
            if (!params.empty()) {
                if (params[0].m_uKind == ScpiParameter_Keyword) {
                    std::uint32_t mnemonic = 0;
                    result = data.GetEnumParameter(&mnemonic, 0);
                    value = static_cast<std::int32_t>(mnemonic);
                } else {
                    std::int64_t number = 0;
                    result = data.GetInt64Parameter(&number, 0);
                    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
                }
            }
            if (result == 0) {
                result = handlers->ExecuteInteger(id, data, value);
            }
        } else if (CGnssConfigurationHandlers::IsStringCommand(id)) {
            std::string text;
            if (!params.empty()) {
                result = data.GetStringParameter(text, 0);
            }
            if (result == 0) {
                result = handlers->ExecuteString(id, data, text);
            }
        } else {
            double number = -1.0;
            if (!params.empty()) {
                result = data.GetDoubleParameter(&number, 0);
            }
            if (result == 0) {
                result = handlers->ExecuteScenarioStartTime(data, number);
            }
        }
        if (result != 0 && result != -7 && data.GetScpiError() == 0) {
            data.SetExecutionError();
        }
        data.CompleteExecution(0);
        Outcome outcome;
        outcome.reply = manager.reply;
        while (manager.GetErrorCount() > 0) {
            outcome.errors.push_back(manager.NextErrorText());
        }
        return outcome;
    }
    std::string Query(std::uint32_t id)
    {
        const Outcome o = Run(id, true);
        EXPECT_TRUE(o.errors.empty()) << id << ": " << o.errors.front();
        return o.reply;
    }
    // The code of the only error, 0 for none.
    static int Code(const Outcome& o)
    {
        return o.errors.empty() ? 0 : std::atoi(o.errors.front().c_str());
    }

    std::unique_ptr<CGnssDatabase> db;
    std::unique_ptr<CGnssConfigurationHandlers> handlers;
};

// ---- Text settings ----

TEST_F(ConfigurationHandlerTest, ReferenceLocations)
{
    EXPECT_EQ(Code(Run(61, false, {Text("48.1,11.5,520")})), 0);
    EXPECT_EQ(Query(61), "48.1,11.5,520,0,0,0,0,0");
    EXPECT_EQ(Code(Run(61, false, {Text("")})), 0);
    EXPECT_EQ(Query(61), "0,0,0,0,0,0,0,0");
    Run(61, false, {Text("48.1234567")});
    EXPECT_EQ(Query(61), "48.1235,0,0,0,0,0,0,0");

    EXPECT_EQ(Query(62), "");
    Run(62, false, {Text("1,2,3,4")});
    EXPECT_EQ(Query(62), "1,2,3");
    EXPECT_EQ(Code(Run(61, false)), -109);
    EXPECT_EQ(Code(Run(61, false, {Text("1"), Text("2")})), -115);
}

TEST_F(ConfigurationHandlerTest, AssistanceAndPositioning)
{
    EXPECT_EQ(Code(Run(2, false, {Text("GPS EPH_ON ALM_OFF")})), 0);
    EXPECT_EQ(Query(2), "GPS: ALMANAC: OFF;NAV: ON; GAL:  GLO:  BDS: ");
    EXPECT_EQ(Code(Run(2, false, {Text("")})), -222);

    struct Case {
        const char* text;
        const char* answer;
    };
    for (const Case& c : {Case{"GNSS OTDOA", "GNSS_oTDOA,"}, Case{"NBIOTOTDOA", "oTDOA,"},
                          Case{"no word", "None,"}, Case{"WLAN", "WLAN,"}}) {
        EXPECT_EQ(Code(Run(3, false, {Text(c.text)})), 0);
        EXPECT_EQ(Query(3), c.answer) << c.text;
    }
    for (const Case& c : {Case{"Sap", "SAP"}, Case{"sap", "SCPI"}, Case{"", "SAP"}}) {
        EXPECT_EQ(Code(Run(7, false, {Text(c.text)})), 0);
        EXPECT_EQ(Query(7), c.answer) << c.text;
    }

    EXPECT_EQ(Code(Run(1, false, {Text("")})), -222);
    EXPECT_EQ(Code(Run(1, false, {Text("10;1,5,2,GNSSASTDATA;2,8,3,GNSSASTDATA;3,1,1,X")})), 0);
    EXPECT_EQ(Query(1), "GNSS,");

    // Without a parameter the file list is set to the empty text.
    LppGlobalParams::instance().setGnssAssistanceDataFiles("a.txt");
    EXPECT_EQ(Code(Run(36, false)), 0);
    EXPECT_EQ(Query(36), "");
}

TEST_F(ConfigurationHandlerTest, SuplSettings)
{
    EXPECT_EQ(Code(Run(55, false, {Text("MT_SMS_IMS")})), 0);
    Run(55, false, {Text("mt_sms_ims")});
    EXPECT_EQ(Query(55), "\"MT_SMS_IMS\"");
    Run(56, false, {Text("ver2_agnssSETbasedpre")});
    EXPECT_EQ(Query(56), "\"ver2_agnssSETbasedpre\"");
    EXPECT_EQ(Code(Run(63, false, {Number("2")})), -222);
    Run(63, false, {Number("1")});
    EXPECT_EQ(Query(63), "1");
    Run(71, false, {Number("70000")});
    EXPECT_EQ(Query(71), "70000");
    Run(52, false, {Text("slp\"x")});
    EXPECT_EQ(Query(52), "\"slp\"\"x\"");
    Run(51, false, {Keyword(11)});
    EXPECT_EQ(Query(51), "IPV6");
    Run(64, false, {Keyword(9)});
    EXPECT_EQ(Query(64), "UEINit");
}

TEST_F(ConfigurationHandlerTest, ReleasesRrcScenarioAndSignalling)
{
    EXPECT_EQ(Query(79), "\"1.0.0\"");
    EXPECT_EQ(Query(80), "\"2.0.0\"");
    Run(79, false, {Text("2.1.0")});
    EXPECT_EQ(Query(79), "\"2.1.0\"");

    Run(82, false, {Text("100,")});
    EXPECT_EQ(Query(82), "\"100,10\"");
    Run(82, false, {Text("")});
    EXPECT_EQ(Query(82), "\"148,10\"");
    EXPECT_EQ(Code(Run(82, false, {Text(" 7,x")})), -224);
    EXPECT_EQ(Code(Run(82, false, {Text("99999999999")})), -222);
    EXPECT_EQ(Query(82), "\"148,10\"");

    EXPECT_EQ(Code(Run(73, false, {Text("2020,3,5,7,8,9,UTC")})), 0);
    EXPECT_EQ(Code(Run(73, false, {Text("2021,1,1,1,1,1,GPS")})), -224);
    EXPECT_EQ(Code(Run(73, false, {Text("2021,1,1,1,1,1")})), -224);
    EXPECT_EQ(Query(73), "\"2020,3,5,7,8,9,UTC\"");

    Run(42, false, {Text("3gpp")});
    EXPECT_EQ(Query(42), "User");

    Run(38, false, {Number("3")});
    EXPECT_EQ(Code(Run(41, false, {Text("Unknown=1")})), -220);
    EXPECT_EQ(Query(38), "3");
}

// ---- Handler rules ----

TEST_F(ConfigurationHandlerTest, NumericRules)
{
    Run(13, false, {Number("4")});
    EXPECT_EQ(Code(Run(13, false, {Number("-1")})), -222);
    EXPECT_EQ(Query(13), "4");

    EXPECT_EQ(Code(Run(46, false, {Number("-5")})), 0);
    EXPECT_EQ(Query(46), "-5");

    const std::string timeout = Query(12);
    EXPECT_EQ(Code(Run(12, false, {Number("1001")})), -222);
    EXPECT_EQ(Query(12), timeout);

    const Outcome tbet = Run(11, true, {Number("5")});
    EXPECT_EQ(Code(tbet), -108);
    EXPECT_EQ(tbet.reply, "");

    EXPECT_EQ(Code(Run(10, false)), -109);
    EXPECT_EQ(Code(Run(10, false, {Number("1"), Number("2")})), -115);

    EXPECT_EQ(Code(Run(16, false, {Keyword(1)})), -100);
    EXPECT_EQ(Code(Run(16, false, {Number("-1")})), -222);
    const Outcome api = Run(16, true);
    EXPECT_TRUE(api.errors.empty());
    EXPECT_EQ(api.reply, "");

    EXPECT_EQ(Code(Run(81, false, {Number("2")})), -222);
    EXPECT_EQ(Code(Run(81, false, {Number("1")})), 0);
    EXPECT_EQ(Query(81), "1");
    EXPECT_TRUE(LppGlobalParams::instance().MdlUse());

    Run(54, false, {Text("/data/a")});
    EXPECT_EQ(Code(Run(54, false, {Text("")})), 0);
    EXPECT_EQ(Query(54), "\"/data/a\"");

    EXPECT_EQ(Code(Run(84, false, {Number("6")})), -222);
    EXPECT_EQ(Code(Run(84, false, {Number("7")})), 0);
    EXPECT_EQ(Query(84), "7");
}

TEST_F(ConfigurationHandlerTest, ConcurrentSetsAndQueriesOfTheTextSettings)
{
    // Two input threads: one sets, one queries; every answer is one of the written texts.
    std::thread setter([this] {
        for (int i = 0; i < 200; ++i) {
            Run(79, false, {Text(i % 2 ? "2.1.0" : "3.0.1")});
            Run(82, false, {Text(i % 2 ? "100,5" : "7,8")});
            Run(81, false, {Number(i % 2 ? "1" : "0")});
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::string lppe = Run(79, true).reply;
        EXPECT_TRUE(lppe == "\"1.0.0\"" || lppe == "\"2.1.0\"" || lppe == "\"3.0.1\"") << lppe;
        const std::string rrc = Run(82, true).reply;
        EXPECT_TRUE(rrc == "\"\"" || rrc == "\"100,5\"" || rrc == "\"7,8\"") << rrc;
        const std::string mdl = Run(81, true).reply;
        EXPECT_TRUE(mdl == "0" || mdl == "1") << mdl;
    }
    setter.join();
}

} // namespace
