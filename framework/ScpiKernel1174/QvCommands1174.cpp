/*
 * Turns the command table into text for help queries. The four listing methods differ in the two
 * switches they pass to FillListing, which filters, sorts and joins the rows. ListHeaders instead
 * looks up one row by its whole name and reports its flags. No state is kept between calls, and
 * the owner pointer is not used by the listings.
 */
#include "QvCommands1174.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QvCommandTable1174.h"

namespace QvOrvane {

namespace {

// The listing of the rows of one kind, with or without the form suffixes.
void FillListing(bool bDiagnostic, bool bWithForms, IQVScpiCommands::Text& text)
{
    std::vector<std::string> entries;
    for (const SCommand1174& row : GetCommandTable1174()) {
        if (row.m_bListed == 0 || (row.m_bDiagnostic != 0) != bDiagnostic) {
            continue;
        }
        std::string entry(row.m_pszName);
        if (bWithForms && row.m_bQueryForm != 0 && row.m_bCommandForm == 0) {
            entry += "/qonly/";
        } else if (bWithForms && row.m_bCommandForm != 0 && row.m_bQueryForm == 0) {
            entry += "/nquery/";
        }
        entries.push_back(std::move(entry));
    }
    // The table is in match order, so the entries are sorted here. '&' (0x26) sorts before '@'
    // (0x40), which puts @LLO, @LOC and @REM last.
    std::sort(entries.begin(), entries.end());
    std::string listing;
    for (const std::string& entry : entries) {
        listing += entry;
        listing += '\n';
    }
    text.Assign(listing.c_str());
}

void Put(bool* pOut, bool value)
{
    // A caller may pass null for a flag it does not need.
    if (pOut != nullptr) {
        *pOut = value;
    }
}

}  // namespace

bool CCommands1174::GetParserTableBlock(const char*, IQVScpiOutputBuffer*)
{
    return false;
}

bool CCommands1174::GetCommandHeaders(const char*, Text& text, Text&)
{
    FillListing(false, true, text);
    return true;
}

bool CCommands1174::GetCommandSyntax(const char*, Text& text, Text&)
{
    FillListing(false, false, text);
    return true;
}

bool CCommands1174::GetDiagCommandHeaders(const char*, Text& text)
{
    FillListing(true, true, text);
    return true;
}

bool CCommands1174::GetDiagCommandSyntax(const char*, Text& text)
{
    FillListing(true, false, text);
    return true;
}

bool CCommands1174::ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                                bool* pDiagnostic, Text& header, Text& syntax)
{
    // strnlen stops at byteCount or at a terminator, whichever comes first, so the header need not
    // be terminated within byteCount. A null header becomes an empty string, which equals no row.
    std::string wanted = pHeader != nullptr ? std::string(pHeader, strnlen(pHeader, byteCount)) : std::string();
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    for (const SCommand1174& row : GetCommandTable1174()) {
        if (wanted == row.m_pszName) {
            Put(pFound, row.m_bListed != 0);
            Put(pQuery, row.m_bQueryForm != 0);
            Put(pSetting, row.m_bCommandForm != 0);
            Put(pDiagnostic, row.m_bDiagnostic != 0);
            header.Assign(row.m_pszName);
            syntax.Assign(row.m_pszName);
            return true;
        }
    }
    // The outputs are overwritten on a miss too, so a caller's old values do not survive.
    Put(pFound, false);
    Put(pQuery, false);
    Put(pSetting, false);
    Put(pDiagnostic, false);
    header.Assign("");
    syntax.Assign("");
    return true;
}

}  // namespace QvOrvane
