/*
 * Answers the help queries with command headers or syntax gathered from the session's parsers. The
 * Read functions fetch a listing as text and raise a system error if that fails; the handlers then
 * send it as a block or, for a single header, as a string. A bad parameter is reported to the
 * client as an ordinary SCPI error instead.
 */
#include "QvScpiCommandTemplates.h"

#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

// The help listings over every parser of the session (its parser management).

namespace QvOrvane {

namespace {

// The Read functions use the reference without a test, so a missing interface has to stop here.
IQVScpiParserManagement& RequireParserManagement(CCommandExecutionData& data)
{
    IQVScpiParserManagement* pParserManagement = data.GetParserManagement();
    if (pParserManagement == nullptr) {
        QV_SYSTEM_ERROR("pParserManagement != NULL", nullptr, "Missing interface", -3);
    }
    return *pParserManagement;
}

}  // namespace

std::string CScpiCommandTemplates::ReadHeaderListing(CCommandExecutionData& data)
{
    IQVScpiParserManagement::Text text;
    if (!RequireParserManagement(data).GetCommandHeaders(nullptr, text)) {
        QV_SYSTEM_ERROR("bResult", nullptr, "Error reading command headers from all parsers", -1);
    }
    return std::string(text.c_str(), text.ByteLength());
}

// A null header asks for the syntax of all commands, as HelpSyntaxAll does.
std::string CScpiCommandTemplates::ReadSyntaxListing(CCommandExecutionData& data, const char* pHeader)
{
    IQVScpiParserManagement::Text text;
    if (!RequireParserManagement(data).GetCommandSyntax(nullptr, pHeader, text)) {
        QV_SYSTEM_ERROR("bResult", nullptr, "Error reading command syntax from all parsers", -1);
    }
    return std::string(text.c_str(), text.ByteLength());
}

int32_t CScpiCommandTemplates::WriteListingBlock(CCommandExecutionData& data, const std::string& listing)
{
    // The line feed is part of the block and counts towards its length: a listing of 10 bytes is
    // sent as a block of 11.
    const std::string block = "\n" + listing;
    return data.WriteDefiniteLengthBlock(block.data(), block.size());
}

int32_t CScpiCommandTemplates::HelpHeaders(CCommandExecutionData& data)
{
    if (!data.IsQuery()) {
        return CCommandExecutionData::Done;
    }
    return WriteListingBlock(data, ReadHeaderListing(data));
}

int32_t CScpiCommandTemplates::HelpSyntaxAll(CCommandExecutionData& data)
{
    return WriteListingBlock(data, ReadSyntaxListing(data, nullptr));
}

int32_t CScpiCommandTemplates::HelpSyntax(CCommandExecutionData& data)
{
    std::string header;
    const int32_t result = data.GetStringParameter(header, 0);
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    // A header of nothing but blanks, colons and question marks names no
    // command: it is not taken for the request of the whole listing.
    if (header.find_first_not_of(" \t\r\n:?") == std::string::npos) {
        // An empty header also ends up here, and the client gets an empty string, not an error.
        return data.WriteString("");
    }
    return data.WriteString(ReadSyntaxListing(data, header.c_str()).c_str());
}

}  // namespace QvOrvane
