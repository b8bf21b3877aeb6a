// Builds the flat table of a fixture tree and checks every header spelling
// against an enumeration made here from the tree's description: each node
// spelled in short form, in long form, or (when optional) left out.

#include "PrintString.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvFlatCommandTable.h"
#include "TestHost.h"
#include "TreeBuilder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace QvOrvaneTest;
using QvOrvane::CFlatCommandTable;
using QvOrvane::FlatTable::CCommand;
using QvOrvane::FlatTable::SCandidate;
using String = QvUtilityLib::CQvStringEx<64>;

namespace {
const std::vector<SNode>& Fixture()
{
    static const std::vector<SNode> tree = {
        {"CONFigure",
         -1,
         {{"GNSS", 10, {{"[LBS]", -1, {{"MODE", 11, {}}, {"[SUPL]", 12, {{"VERSion", 13, {}}}}}}}},
          {"[POSitioning]", 14, {{"METHod", 15, {}}}},
          {"OTDoa", 23, {}}}},
        {"INITiate", -1, {{"[IMMediate]", 16, {}}}},
        {"STATus", 20, {{"QUEStionable", 21, {{"[EVENt]", 22, {}}, {"CONDition", 24, {}}}}}},
    };
    return tree;
}

struct SSpelling {
    std::string text;       // as typed: each node short, long or left out
    std::string shortText;  // the same choice with every typed node in short form
    int omitted;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Join(const std::string& a, const std::string& b)
{
    return a.empty() ? b : b.empty() ? a : a + ":" + b;
}

// Every spelling of every command of the fixture, keyed by command number.
void Enumerate(const std::vector<SNode>& group, const std::vector<SSpelling>& above,
               std::map<int, std::vector<SSpelling>>& out)
{
    for (const SNode& node : group) {
        std::string word = node.keyword;
        const bool optional = word.front() == '[';
        if (optional)
            word = word.substr(1, word.size() - 2);
        std::string capitals;
        for (char c : word) {
            if (!std::isupper(static_cast<unsigned char>(c)))
                break;
            capitals += c;
        }
        const std::string longForm = Upper(word);
        std::vector<SSpelling> forms = {{capitals, capitals, 0}};
        if (longForm != capitals)
            forms.push_back({longForm, capitals, 0});
        if (optional)
            forms.push_back({"", "", 1});

        std::vector<SSpelling> here;
        for (const SSpelling& p : above.empty() ? std::vector<SSpelling>{{"", "", 0}} : above)
            for (const SSpelling& f : forms)
                here.push_back({Join(p.text, f.text), Join(p.shortText, f.shortText), p.omitted + f.omitted});
        if (node.command != -1)
            out[node.command] = here;
        Enumerate(node.children, here, out);
    }
}
}  // namespace

TEST(SpellingEnumeration, EverySpellingOfTheFixtureTreeAndNoOther)
{
    QvTest::TestHost::Installed();
    const std::vector<CMD_SET_RECORD> records = LayTree(Fixture());
    CFlatCommandTable table;
    ASSERT_TRUE(table.AddCmdSet(QvOrvane::SCmdSet::Build(nullptr, records.size() * sizeof(CMD_SET_RECORD),
                                                         records.data(), "Fixture", 0, true, true, false, nullptr)));
    std::map<int, std::vector<SSpelling>> expected;
    Enumerate(Fixture(), {}, expected);
    ASSERT_EQ(expected.size(), 12u);

    // The command nodes by command number.
    std::map<int, const CCommand*> commands;
    for (const CCommand& c : *table.GetCommandList(String("FIXTURE")))
        if (c.HasCommandId()) {
            EXPECT_FALSE(c.GetMnemonic().IsIrregular()) << c.GetMnemonic().GetName().c_str();
            commands[c.GetNoDataId()] = &c;
        }
    ASSERT_EQ(commands.size(), expected.size());

    std::set<std::pair<std::string, int>> expectedEntries;
    for (const auto& [id, spellings] : expected) {
        const CCommand& command = *commands.at(id);
        std::map<std::string, int> want;
        for (const SSpelling& s : spellings) {
            want[s.text] = s.omitted;
            expectedEntries.insert({s.shortText, id});
        }
        std::map<std::string, int> have;
        for (const auto& node : command.GetSpellingMap())
            have[node.m_key.c_str()] = node.m_value;
        EXPECT_EQ(have, want) << "command " << id;

        // Every spelling, as the parser sends it (short forms, upper case),
        // finds this command with the number of nodes it leaves out.
        for (const SSpelling& s : spellings) {
            std::vector<SCandidate> found;
            table.FindCandidates(table.GetRootMaps(), String(s.shortText.c_str()), found, true, false);
            bool hit = false;
            for (const SCandidate& c : found)
                if (c.command == &command) {
                    hit = true;
                    EXPECT_EQ(c.spellingValue, s.omitted) << s.text;
                }
            EXPECT_TRUE(hit) << s.text << " as " << s.shortText;
        }
    }

    // The regular map holds exactly the short spellings, each once per command.
    std::multiset<std::pair<std::string, int>> entries;
    for (const auto& node : *table.GetRootMaps().regular)
        entries.insert({node.m_key.c_str(), node.m_value.Get().GetNoDataId()});
    using Entries = std::set<std::pair<std::string, int>>;
    EXPECT_EQ(Entries(entries.begin(), entries.end()), expectedEntries);
    EXPECT_EQ(entries.size(), expectedEntries.size());
    // Regular keywords give no alternative spellings; the common tree is empty.
    EXPECT_TRUE(table.GetRootMaps().alternative->IsEmpty());
    EXPECT_TRUE(table.GetCommonMaps().regular->IsEmpty());
}
