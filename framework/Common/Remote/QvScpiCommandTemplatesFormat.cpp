/*
 * Lets a client set and query the session's byte order, data format and length, register format
 * and a boolean option. The settings live in the session's FORMat part, fetched afresh from the
 * command data on each call. Constant tables link each keyword to a numeric code and a short
 * reply: commands search them by keyword and store the code, queries search them by code and send
 * the reply. A keyword that is not in the table records an error before any setting changes.
 */
#include <cstring>
#include <string>

#include "QvScpiCommandTemplates.h"
#include "QvScpiManagerInterfaces.h"
#include "QvSystemError.h"

// The FORMat settings of the session (its FORMat part). Keywords are read as
// texts of the tree's keyword table and compared without regard to case.

namespace QvOrvane {

namespace {

// One table row serves both directions, so a code changed here changes what is stored as well as
// what a query recognises. Codes must be unique within a table, because ReplyOf returns the first
// match.
struct SKeywordCode {
    const char* keyword;  // mnemonic case, as a tree lays it
    const char* reply;    // the short form a query answers
    uint32_t code;
};

constexpr SKeywordCode kByteOrders[] = {{"NORMal", "NORM", 1}, {"SWAPped", "SWAP", 2}};
constexpr SKeywordCode kDataFormats[] = {{"ASCii", "ASC", 1},  {"INTeger", "INT", 2},     {"UINTeger", "UINT", 3},
                                         {"REAL", "REAL", 4},  {"HEXadecimal", "HEX", 5}, {"OCTal", "OCT", 6},
                                         {"BINary", "BIN", 7}, {"PACKed", "PACK", 8}};
constexpr SKeywordCode kRegisterFormats[] = {
    {"ASCii", "ASC", 1}, {"BINary", "BIN", 2}, {"HEXadecimal", "HEX", 3}, {"OCTal", "OCT", 4}};

bool SameNoCase(const std::string& text, const char* pKeyword)
{
    // Lengths must be equal, so a short form such as NORM does not match NORMal here. The test
    // also keeps the loop below within both texts.
    if (text.size() != std::strlen(pKeyword)) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the process locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(pKeyword[i])) {
            return false;
        }
    }
    return true;
}

// The code of the keyword parameter 0, or ErrorRecorded with -141 (or the
// parameter's own error) recorded.
template <size_t N>
int32_t ReadKeyword(CCommandExecutionData& data, const SKeywordCode (&table)[N], uint32_t* pCode)
{
    // The output code is written only on a match; on any error the caller's variable is left
    // untouched.
    std::string text;
    const int32_t result = data.GetCharacterDataParameter(text, 0);
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    for (const SKeywordCode& entry : table) {
        if (SameNoCase(text, entry.keyword)) {
            *pCode = entry.code;
            return CCommandExecutionData::Done;
        }
    }
    return data.SetScpiError(-141);
}

// Reverse lookup for queries. An unknown code gives nullptr, which callers must catch before
// WriteReply, as that takes the text's length with strlen.
template <size_t N>
const char* ReplyOf(const SKeywordCode (&table)[N], uint32_t code)
{
    for (const SKeywordCode& entry : table) {
        if (entry.code == code) {
            return entry.reply;
        }
    }
    return nullptr;
}

// Callers use the returned reference without a test, so a missing part has to end in the system
// error here. FormatData does not use this helper and records an execution error instead.
IQVScpiSubsystemFormat& RequireFormat(CCommandExecutionData& data)
{
    IQVScpiSubsystemFormat* pScpiSubsystemFormat = data.GetSubsystemFormat();
    if (pScpiSubsystemFormat == nullptr) {
        QV_SYSTEM_ERROR("pScpiSubsystemFormat != NULL", nullptr, "Missing interface", -3);
    }
    return *pScpiSubsystemFormat;
}

int32_t WriteReply(CCommandExecutionData& data, const char* pText)
{
    return data.WriteRawValue(pText, std::strlen(pText), true);
}

}  // namespace

int32_t CScpiCommandTemplates::FormatByteOrder(CCommandExecutionData& data)
{
    IQVScpiSubsystemFormat& format = RequireFormat(data);
    if (data.IsQuery()) {
        const char* pReply = ReplyOf(kByteOrders, format.GetByteOrder());
        if (pReply == nullptr) {
            // A stored code outside the table is raised as a system error, whereas FormatData and
            // FormatRegister answer the same case with an execution error.
            QV_SYSTEM_ERROR("false", nullptr, "Unexpected character argument", -1);
        }
        return WriteReply(data, pReply);
    }
    uint32_t order = 0;
    const int32_t result = ReadKeyword(data, kByteOrders, &order);
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    format.SetByteOrder(order);
    return CCommandExecutionData::Done;
}

int32_t CScpiCommandTemplates::FormatData(CCommandExecutionData& data)
{
    IQVScpiSubsystemFormat* pFormat = data.GetSubsystemFormat();
    if (pFormat == nullptr) {
        return data.SetExecutionError();
    }
    if (data.IsQuery()) {
        const char* pReply = ReplyOf(kDataFormats, pFormat->GetDataFormat());
        if (pReply == nullptr) {
            return data.SetExecutionError();
        }
        const int32_t result = WriteReply(data, pReply);
        // The query answers two fields, keyword then length; the length is skipped if the keyword
        // could not be written.
        return result != CCommandExecutionData::Done ? result : data.WriteUnsignedInteger(pFormat->GetDataLength());
    }
    uint32_t type = 0;
    int32_t result = ReadKeyword(data, kDataFormats, &type);
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    // The length is optional. Without it only the type is set, and the length is whatever the part
    // then holds.
    const bool hasLength = data.GetParameterCount() > 1;
    int32_t length = 0;
    if (hasLength) {
        result = data.GetInt32Parameter(&length, 1);
        if (result != CCommandExecutionData::Done) {
            return result;
        }
        // Negative values must be stopped before the cast to uint64_t below, where -1 would turn
        // into a huge length.
        if (length < 0) {
            return data.SetScpiError(-222);
        }
    }
    // Both old values are saved before the first change, so a refused length can undo the whole
    // command.
    const uint32_t oldFormat = pFormat->GetDataFormat();
    const uint64_t oldLength = pFormat->GetDataLength();
    if (type != oldFormat) {
        pFormat->SetDataFormat(type);
    }
    // The current length is read again rather than taken from oldLength, because setting the type
    // may have altered it. An equal length needs no call.
    if (hasLength && static_cast<uint64_t>(length) != pFormat->GetDataLength() &&
        !pFormat->SetDataLength(static_cast<uint64_t>(length))) {
        // The type goes back first, then the length if it still differs. For example, if REAL with
        // length 64 is stored and INTeger,7 is refused, REAL is restored and 64 is set again
        // unless it is already back.
        pFormat->SetDataFormat(oldFormat);
        if (pFormat->GetDataLength() != oldLength) {
            pFormat->SetDataLength(oldLength);
        }
        return data.SetScpiError(-222);
    }
    return CCommandExecutionData::Done;
}

int32_t CScpiCommandTemplates::FormatRegister(CCommandExecutionData& data)
{
    IQVScpiSubsystemFormat& format = RequireFormat(data);
    if (data.IsQuery()) {
        const char* pReply = ReplyOf(kRegisterFormats, format.GetRegisterFormat());
        // An unknown stored code records an execution error, so no reply text is written.
        return pReply != nullptr ? WriteReply(data, pReply) : data.SetExecutionError();
    }
    uint32_t registerFormat = 0;
    const int32_t result = ReadKeyword(data, kRegisterFormats, &registerFormat);
    if (result != CCommandExecutionData::Done) {
        return result;
    }
    format.SetRegisterFormat(registerFormat);
    return CCommandExecutionData::Done;
}

int32_t CScpiCommandTemplates::FormatBooleanOption(CCommandExecutionData& data)
{
    IQVScpiSubsystemFormat& format = RequireFormat(data);
    if (data.IsQuery()) {
        return data.WriteBoolean(format.GetBooleanOption() != 0);
    }
    // The parameter is optional: the command without one switches the option on.
    bool value = true;
    if (data.GetParameterCount() > 0) {
        const int32_t result = data.GetBooleanParameter(&value);
        if (result != CCommandExecutionData::Done) {
            return result;
        }
    }
    format.SetBooleanOption(value ? 1 : 0);
    return CCommandExecutionData::Done;
}

}  // namespace QvOrvane
