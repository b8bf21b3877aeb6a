// The scanner of program-message ends: strings and blocks only in data
// position, a quote or '#' in header position an ordinary byte, and NL ending
// an indefinite block over the raw socket only.
#include "RemoteCommon/QvScpiMessageScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using QvOrvane::CScpiMessageScanner;

namespace {

using EIndefiniteEnd = CScpiMessageScanner::EIndefiniteEnd;

// The messages the scanner ends, and what is left without an end.
struct SSplit {
    std::vector<std::string> ended;
    std::string rest;
};

SSplit Split(const std::string& input, EIndefiniteEnd indefiniteEnd)
{
    CScpiMessageScanner scanner(indefiniteEnd);
    SSplit split;
    for (char c : input) {
        split.rest += c;
        if (scanner.Step(c)) {
            split.ended.push_back(split.rest);
            split.rest.clear();
        }
    }
    return split;
}

struct SScanCase {
    const char* pName;
    std::string input;
    std::vector<std::string> ended;
    std::string rest;
};

}  // namespace

TEST(ScpiMessageScanner, StringsAndBlocksExistOnlyInDataPosition)
{
    const std::vector<SScanCase> cases = {
        {"a query", "*IDN?\n", {"*IDN?\n"}, ""},
        {"quote in a header", "FOO'\n*OPC?\n", {"FOO'\n", "*OPC?\n"}, ""},
        {"double quote in a header", "FOO\"\n*OPC?\n", {"FOO\"\n", "*OPC?\n"}, ""},
        {"quote at a message's start", "'x\n", {"'x\n"}, ""},
        {"quote in a later unit's header", "A \"x\";'y\nB\n", {"A \"x\";'y\n", "B\n"}, ""},
        {"hash in a header", "*ESE#15\n\n\n\n\n", {"*ESE#15\n", "\n", "\n", "\n", "\n"}, ""},
        {"hash at a message's start", "#13\n\n\n", {"#13\n", "\n", "\n"}, ""},
        {"leading white space stays header position", "  'x\n", {"  'x\n"}, ""},
        {"string after the header", "A \"x\ny\"\n", {"A \"x\ny\"\n"}, ""},
        {"single-quoted string", "A 'x\ny'\n", {"A 'x\ny'\n"}, ""},
        {"tab separates the header", "A\t'x\ny'\n", {"A\t'x\ny'\n"}, ""},
        {"doubled quotes stay inside", "A \"a\"\"\nb\"\n", {"A \"a\"\"\nb\"\n"}, ""},
        {"string after a comma", "A 1,'x\ny'\n", {"A 1,'x\ny'\n"}, ""},
        {"string in the next unit's data", "A 1;B 'x\ny'\n", {"A 1;B 'x\ny'\n"}, ""},
        {"unclosed string waits", "A \"x\n", {}, "A \"x\n"},
        {"definite block", "A #15a\nbcd\n", {"A #15a\nbcd\n"}, ""},
        {"block holds quotes", "A #13\"'\n\n", {"A #13\"'\n\n"}, ""},
        {"zero-length block", "A #10\n", {"A #10\n"}, ""},
        {"block not yet through", "A #15ab\n", {}, "A #15ab\n"},
        {"radix number", "A #H1F\nB\n", {"A #H1F\n", "B\n"}, ""},
        {"hash before a quote", "A #\"x\ny\"\n", {"A #\"x\ny\"\n"}, ""},
        {"block header cut by a letter", "A #3a\n", {"A #3a\n"}, ""},
        {"block header cut by a unit's end", "A #3;'x\n", {"A #3;'x\n"}, ""},
        {"hash inside a string", "A \"#15\"\n", {"A \"#15\"\n"}, ""},
        {"block inside parentheses", "A (#12\n\n)\n", {"A (#12\n\n)\n"}, ""},
        {"indefinite block ends at NL", "A #0x'y\nB\n", {"A #0x'y\n", "B\n"}, ""},
    };
    for (const SScanCase& c : cases) {
        const SSplit split = Split(c.input, EIndefiniteEnd::AtLf);
        EXPECT_EQ(split.ended, c.ended) << c.pName;
        EXPECT_EQ(split.rest, c.rest) << c.pName;
    }
}

TEST(ScpiMessageScanner, AnIndefiniteBlockRunsToEndWhereTheTransportHasOne)
{
    CScpiMessageScanner scanner(EIndefiniteEnd::AtEnd);
    for (char c : std::string("A #0x\ny\n")) {
        EXPECT_FALSE(scanner.Step(c));
    }
    scanner.Reset();
    EXPECT_FALSE(scanner.Step('\''));
    EXPECT_TRUE(scanner.Step('\n')) << "after Reset a message starts in header position";
}

TEST(ScpiMessageScanner, BlockBytesAreSkippedInBulk)
{
    CScpiMessageScanner scanner(EIndefiniteEnd::AtLf);
    for (char c : std::string("A #210")) {
        scanner.Step(c);
    }
    EXPECT_TRUE(scanner.InBlockBytes());
    EXPECT_EQ(scanner.SkipBlockBytes(4), 4u);
    EXPECT_EQ(scanner.SkipBlockBytes(100), 6u);
    EXPECT_FALSE(scanner.InBlockBytes());
    EXPECT_EQ(scanner.SkipBlockBytes(100), 0u);
    EXPECT_TRUE(scanner.Step('\n'));
}

TEST(ScpiMessageScanner, ScanEndsWhereStepByStepWouldAndStopsBeforeBlockData)
{
    // Every case of the table above and random bytes of the grammar's own characters, fed in
    // pieces of every size: the ends found by Scan are Step's, and Scan never steps into a
    // definite block's data.
    std::vector<std::string> inputs = {
        "*IDN?\n", "A \"x\ny\"\n;B 'z'\n",  "A #15a\nbcd\nC\n", "A #0x'y\nB\n", "A #3a\n",
        "  'x\n",  "A\t#210abcdefghij;B\n", "A (#12\n\n)\n"};
    uint32_t seed = 12345;
    const std::string alphabet = "AB \t;\n\"'#0123x";
    for (int n = 0; n < 200; ++n) {
        std::string random;
        for (int k = 0; k < 60; ++k) {
            seed = seed * 1103515245u + 12345u;
            random += alphabet[(seed >> 16) % alphabet.size()];
        }
        inputs.push_back(random);
    }
    for (const EIndefiniteEnd indefiniteEnd : {EIndefiniteEnd::AtLf, EIndefiniteEnd::AtEnd}) {
        for (const std::string& input : inputs) {
            const SSplit expected = Split(input, indefiniteEnd);
            for (size_t piece = 1; piece <= 7; ++piece) {
                CScpiMessageScanner scanner(indefiniteEnd);
                SSplit split;
                size_t at = 0;
                while (at < input.size()) {
                    if (const size_t block = scanner.SkipBlockBytes(std::min(piece, input.size() - at)); block > 0) {
                        split.rest += input.substr(at, block);
                        at += block;
                        continue;
                    }
                    bool bEnded = false;
                    const size_t offered = std::min(piece, input.size() - at);
                    const size_t run = scanner.Scan(input.data() + at, offered, bEnded);
                    ASSERT_GT(run, 0u) << input;
                    if (!bEnded && run < offered) {
                        EXPECT_TRUE(scanner.InBlockBytes()) << input << ": a run stops early only at block data";
                    }
                    split.rest += input.substr(at, run);
                    at += run;
                    if (bEnded) {
                        split.ended.push_back(split.rest);
                        split.rest.clear();
                    }
                }
                EXPECT_EQ(split.ended, expected.ended) << input << " in pieces of " << piece;
                EXPECT_EQ(split.rest, expected.rest) << input << " in pieces of " << piece;
            }
        }
    }
}
