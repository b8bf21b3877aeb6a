// A log line writes what its stream writes for the same texts and numbers: padded or not,
// short or long, in lines longer than its buffer.

#include "LogLine.hpp"
#include "LogNumberFormat.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <ios>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace QVZURODirizoz;

TEST(LogLine, TextEqualsThatOfTheStream)
{
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        -2.5,
                                        1.0 / 3.0,
                                        12345.678901234,
                                        -20200000.123456789,
                                        -7.786395763209e-09,
                                        6.02214076e23,
                                        1e22,
                                        -1e300,
                                        5e-324,
                                        std::numeric_limits<double>::infinity(),
                                        std::nan("")};
    // Widths up to the short items' copies and past them, and past the line's buffer.
    const std::vector<int> widths = {0, 1, 6, 14, 20, 32, 33, 40, 700, 1100, 4200};
    struct Setting {
        std::chars_format notation;
        std::streamsize precision;
        char fill;
    };
    const std::vector<Setting> settings = {
        {std::chars_format::general, -1, ' '}, {std::chars_format::general, 0, ' '},
        {std::chars_format::general, 2, '*'},  {std::chars_format::general, 9, ' '},
        {std::chars_format::general, 17, ' '}, {std::chars_format::general, 20, '0'},
        {std::chars_format::fixed, 0, ' '},    {std::chars_format::fixed, 3, '*'},
        {std::chars_format::fixed, 9, ' '},    {std::chars_format::fixed, 20, ' '},
    };
    for (const Setting& setting : settings) {
        std::ostringstream line;
        line.imbue(logNumberLocale());
        line.fill(setting.fill);
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        stream.fill(setting.fill);
        stream.precision(setting.precision);
        if (setting.notation == std::chars_format::fixed)
            stream << std::fixed;
        {
            LogLine text(line, setting.precision, setting.notation);
            for (int round = 0; round < 3; ++round)  // a line of several times the buffer
                for (int width : widths)
                    for (double v : values) {
                        text << "v=";
                        stream << "v=";
                        text.width(width) << v;
                        stream << std::setw(width) << v;
                        text.width(width) << "|" << static_cast<long>(width) << ";";
                        stream << std::setw(width) << "|" << static_cast<long>(width) << ";";
                    }
            text << '\n';
            stream << '\n';
        }
        ASSERT_EQ(line.str(), stream.str()) << "precision " << setting.precision << ", fill " << setting.fill;
    }
}

// The kept answer to "is the stream's locale the log number locale" follows every imbue and
// copyfmt, whenever the question was first asked.
TEST(LogLine, LocaleAnswerFollowsImbueAndCopyfmt)
{
    enum class Step { AskOurs, AskOther, ImbueOurs, ImbueClassic, CopyFromOurs, CopyFromClassic };
    const struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"imbued then asked", {Step::ImbueOurs, Step::AskOurs}},
        {"never imbued", {Step::AskOther}},
        {"asked, then another locale", {Step::ImbueOurs, Step::AskOurs, Step::ImbueClassic, Step::AskOther}},
        {"asked, then ours again",
         {Step::ImbueClassic, Step::AskOther, Step::ImbueOurs, Step::AskOurs, Step::ImbueOurs, Step::AskOurs}},
        {"format copied from a classic stream",
         {Step::ImbueOurs, Step::AskOurs, Step::CopyFromClassic, Step::AskOther}},
        {"format copied from ours",
         {Step::AskOther, Step::CopyFromOurs, Step::AskOurs, Step::ImbueClassic, Step::AskOther}},
        {"copied before any question", {Step::CopyFromOurs, Step::AskOurs, Step::CopyFromClassic, Step::AskOther}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream stream;
        // The sources were asked already, so that their words and callbacks come along.
        std::ostringstream ours;
        ours.imbue(logNumberLocale());
        ASSERT_TRUE(writesPlainNumbers(ours));
        std::ostringstream classic;
        ASSERT_FALSE(writesPlainNumbers(classic));
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            switch (c.steps[i]) {
            case Step::AskOurs: EXPECT_TRUE(writesPlainNumbers(stream)); break;
            case Step::AskOther: EXPECT_FALSE(writesPlainNumbers(stream)); break;
            case Step::ImbueOurs: stream.imbue(logNumberLocale()); break;
            case Step::ImbueClassic: stream.imbue(std::locale::classic()); break;
            case Step::CopyFromOurs: stream.copyfmt(ours); break;
            case Step::CopyFromClassic: stream.copyfmt(classic); break;
            }
        }
        // A line through the stream writes the stream's own text either way.
        stream << std::setprecision(9);
        {
            LogLine(stream, 9) << 1.0 / 3.0 << ' ' << 12345.678901234 << '\n';
        }
        EXPECT_EQ(stream.str(), "0.333333333 12345.6789\n");
    }
}
