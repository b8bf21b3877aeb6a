/*
 * Checks how a keyword is split into its long form, short form and capitals, and how received text
 * is compared with them. The short form is the whole keyword up to four bytes; a longer one is cut
 * to four, or to three if the fourth is a vowel. A keyword is irregular when its capitals differ
 * from that short form. MakeShortForm and MakeShortHeader apply the same cut to plain text and to
 * each part of a header.
 */
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvMnemonicForms.h"

#include "PrintString.h"

#include <gtest/gtest.h>

using QvOrvane::CMnemonicForms;
using String = QvUtilityLib::CQvStringEx<64>;

TEST(MnemonicForms, FormsOfKeywords)
{
    struct Case {
        const char* keyword;
        const char* name;
        const char* longForm;
        const char* shortForm;
        const char* capitals;
        bool optional;
        bool irregular;
    };
    // AREAs shows the rules together: five bytes with a vowel in fourth place give ARE, while the
    // capitals are AREA, so it is irregular. Capitals are read from the start and end at the first
    // other character, so "[OPEN" has none.
    const Case cases[] = {
        {"CONFigure", "CONFigure", "CONFIGURE", "CONF", "CONF", false, false},
        {"OTDoa", "OTDoa", "OTDOA", "OTD", "OTD", false, false},
        {"ABcdef", "ABcdef", "ABCDEF", "ABCD", "AB", false, true},
        {"[EVENt]", "EVENt", "EVENT", "EVEN", "EVEN", true, false},
        {"IDN", "IDN", "IDN", "IDN", "IDN", false, false},
        {"FREq", "FREq", "FREQ", "FREQ", "FRE", false, true},  // 4 bytes: its own short form
        {"AREA", "AREA", "AREA", "AREA", "AREA", false, false},
        {"AREAs", "AREAs", "AREAS", "ARE", "AREA", false, true},
        {"[x]", "x", "X", "X", "", true, true},
        {"[]", "", "", "", "", true, false},
        {"", "", "", "", "", false, false},
        {"[OPEN", "[OPEN", "[OPEN", "[OP", "", false, true},  // no closing bracket: not optional
    };
    for (const Case& c : cases) {
        const CMnemonicForms m{String(c.keyword)};
        EXPECT_EQ(m.GetName(), c.name) << c.keyword;
        EXPECT_EQ(m.GetLongForm(), c.longForm) << c.keyword;
        EXPECT_EQ(m.GetShortForm(), c.shortForm) << c.keyword;
        EXPECT_EQ(m.GetCapitals(), c.capitals) << c.keyword;
        EXPECT_EQ(m.IsOptional(), c.optional) << c.keyword;
        EXPECT_EQ(m.IsIrregular(), c.irregular) << c.keyword;
    }
}

TEST(MnemonicForms, MatchesComparesShortOrLongFormByReceivedLength)
{
    const CMnemonicForms conf{String("CONFigure")};
    // Up to four received bytes are compared with the short form, more with the long form, so
    // CONFIGU with its seven bytes fails against CONFIGURE.
    EXPECT_TRUE(conf.Matches(String("CONF")));
    EXPECT_TRUE(conf.Matches(String("conf")));
    EXPECT_TRUE(conf.Matches(String("configure")));
    EXPECT_FALSE(conf.Matches(String("CONFIGU")));
    EXPECT_FALSE(conf.Matches(String("CON")));
    const CMnemonicForms otd{String("OTDoa")};
    EXPECT_TRUE(otd.Matches(String("otd")));
    EXPECT_FALSE(otd.Matches(String("OTDO")));  // 4 bytes compare with the short form only
}

TEST(MnemonicForms, PrefixMatchLengthSplitsGluedSuffixDigits)
{
    const CMnemonicForms conf{String("CONFigure")};
    // The result is the number of bytes that belong to the keyword, so the digits start there: 9
    // leaves "12". The long form has to be tried before the short one, which would give 4.
    EXPECT_EQ(conf.PrefixMatchLength(String("configure12")), 9u);
    EXPECT_EQ(conf.PrefixMatchLength(String("CONF3")), 4u);
    EXPECT_EQ(conf.PrefixMatchLength(String("CON")), 0u);
    // Empty forms must count as no match.
    EXPECT_EQ(CMnemonicForms{}.PrefixMatchLength(String("X")), 0u);
}

TEST(MnemonicForms, ShortFormsAndShortHeaders)
{
    using QvOrvane::MakeShortForm;
    using QvOrvane::MakeShortHeader;
    EXPECT_EQ(MakeShortForm(String("CONFigure")), "CONF");
    // The case of the input is kept; only the length changes.
    EXPECT_EQ(MakeShortForm(String("measure")), "meas");
    EXPECT_EQ(MakeShortForm(String("OTDOA")), "OTD");
    EXPECT_EQ(MakeShortForm(String("GNSYS")), "GNSY");  // Y is no vowel
    EXPECT_EQ(MakeShortForm(String("AREA")), "AREA");
    // Empty parts from leading or doubled colons are dropped, so a header of colons alone becomes
    // empty.
    EXPECT_EQ(MakeShortHeader(String(":CONFigure:gnss::MEASurement")), "CONF:gnss:MEAS");
    EXPECT_EQ(MakeShortHeader(String("")), "");
    EXPECT_EQ(MakeShortHeader(String(":::")), "");
    EXPECT_TRUE(QvOrvane::EndsWithBracket(String("[EVENt]")));
    EXPECT_FALSE(QvOrvane::EndsWithBracket(String("")));
    EXPECT_FALSE(QvOrvane::EndsWithBracket(String("EVENt")));
}

TEST(MnemonicForms, CopiesKeepAllFields)
{
    const CMnemonicForms source{String("[ABcdef]")};
    // Starts from an empty object, so any field the assignment missed would still show its
    // default.
    CMnemonicForms copy;
    copy = source;
    EXPECT_EQ(copy.GetLongForm(), "ABCDEF");
    EXPECT_EQ(copy.GetCapitals(), "AB");
    EXPECT_TRUE(copy.IsOptional());
    EXPECT_TRUE(copy.IsIrregular());
}
