// Writes PrsTab.cpp and PrsTab.h of the listing fixture tree into the folder
// given as the only argument.

#include <cstdio>
#include <fstream>
#include <string>

#include "ListingFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserTable.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto tree = QvListingTest::ListingFixtureTree();
    QvOrvane::CScpiParserTable table;
    table.SetTree(tree.data());
    std::ofstream source(folder + "/PrsTab.cpp", std::ios::binary);
    std::ofstream header(folder + "/PrsTab.h", std::ios::binary);
    table.GenerateParserTable(source, header, true, true);
    source.close();
    header.close();
    if (!source || !header) {
        std::fprintf(stderr, "cannot write the parser table into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
