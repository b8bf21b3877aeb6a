/*
 * Handlers that list, read, define, delete and switch the macros of one session. Each fetches the
 * store through Macros, and a failed store call becomes an execution error, except an unknown
 * label, which has its own code. A command in a form its handler does not serve returns Done
 * without touching the store; *DMC passes its query form on to the contents query, and the enable
 * handler serves both forms. Defining runs in the order limits, label, body, size, store, and the
 * first failure ends it.
 */
#include "QvScpiCommandTemplates.h"

// The IEEE 488.2 macro commands over the session's macro store
// (IQVScpiCommonCommands). The store checks no limit; *DMC checks the three.

#include <algorithm>
#include <string>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiBlockData.h"

namespace QvOrvane {

namespace {

using Data = CCommandExecutionData;

constexpr int16_t kMacroError = -180;
constexpr int16_t kIllegalMacroLabel = -273;

// The store of the session, or null with -200 recorded.
IQVScpiCommonCommands* Macros(Data& data)
{
    IQVScpiCommonCommands* pMacros = data.GetCommonCommands();
    if (pMacros == nullptr) {
        data.SetExecutionError();
    }
    return pMacros;
}

// Turns the store's yes or no into a handler result, so a refused store call ends with an error
// recorded in data.
int32_t Judge(Data& data, bool bDone)
{
    return bDone ? Data::Done : data.SetExecutionError();
}

// The body of *DMC: a string, or a block read piece by piece. Only the first
// limit + 1 bytes are kept, so a huge block costs no more memory than that;
// the rest is still read so the block completes.
int32_t ReadBody(Data& data, uint64_t limit, std::string& body, uint64_t& length)
{
    uint32_t type = 0;
    int32_t result = data.GetParameterType(&type, 1);
    if (result != Data::Done) {
        return result;
    }
    // Anything but a block goes to the string getter, which also records the error for a wrong
    // type such as a number.
    if (type != ScpiParameter_Block) {
        result = data.GetStringParameter(body, 1);
        length = body.size();
        return result;
    }
    IQVScpiBlockData* pBlock = nullptr;
    result = data.GetBlockDataParameter(&pBlock, nullptr);
    if (result != Data::Done) {
        return result;
    }
    length = 0;
    while (true) {
        const char* pPiece = nullptr;
        uint64_t count = 0;
        result = pBlock->GetNextData(&pPiece, &count);
        if (result != 0) {
            break;
        }
        // With a limit of 10 and two pieces of 8 bytes, the first is kept whole, the second adds
        // 11 - 8 = 3 bytes, and later pieces add nothing.
        if (pPiece != nullptr && body.size() <= limit) {
            body.append(pPiece, static_cast<size_t>(std::min<uint64_t>(count, limit + 1 - body.size())));
        }
        // Counts the whole piece even when part of it was dropped. In the example length becomes
        // 16 while body holds 11 bytes, so the caller must test length to learn the real size.
        length += count;
    }
    // The loop ends on the first non-zero result, and this one is the normal end of the block.
    if (result == CScpiBlockData::kNoMoreData) {
        return Data::Done;
    }
    if (result == CScpiBlockData::kTerminationBroken) {
        // The block reader queued its own error.
        return Data::ErrorRecorded;
    }
    // Other results, such as a closed input, go back unchanged for the caller to pass on.
    return result;
}

}  // namespace

int32_t CScpiCommandTemplates::MacroCatalogQuery(CCommandExecutionData& data)
{
    if (!data.IsQuery()) {
        return Data::Done;
    }
    IQVScpiCommonCommands* pMacros = Macros(data);
    if (pMacros == nullptr) {
        return Data::ErrorRecorded;
    }
    std::string catalog;
    if (!pMacros->GetMacroCatalog(catalog)) {
        return data.SetExecutionError();
    }
    return data.WriteRawValue(catalog.data(), catalog.size(), true);
}

int32_t CScpiCommandTemplates::RemoveMacro(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        return Data::Done;
    }
    std::string label;
    const int32_t result = data.GetStringParameter(label, 0);
    if (result != Data::Done) {
        return result;
    }
    IQVScpiCommonCommands* pMacros = Macros(data);
    // With no store the error is already recorded by Macros, so the result alone is enough.
    return pMacros != nullptr ? Judge(data, pMacros->RemoveMacro(label)) : Data::ErrorRecorded;
}

int32_t CScpiCommandTemplates::PurgeMacros(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        return Data::Done;
    }
    IQVScpiCommonCommands* pMacros = Macros(data);
    return pMacros != nullptr ? Judge(data, pMacros->PurgeMacros()) : Data::ErrorRecorded;
}

int32_t CScpiCommandTemplates::MacroContentsQuery(CCommandExecutionData& data)
{
    if (!data.IsQuery()) {
        return Data::Done;
    }
    std::string label;
    const int32_t result = data.GetStringParameter(label, 0);
    if (result != Data::Done) {
        return result;
    }
    IQVScpiCommonCommands* pMacros = Macros(data);
    if (pMacros == nullptr) {
        return Data::ErrorRecorded;
    }
    uint64_t size = 0;
    const char* pDefinition = nullptr;
    pMacros->GetMacroData(label, size, pDefinition);
    // An unknown label shows in the untouched start values, so a size of 0 counts as unknown too.
    if (size == 0 || pDefinition == nullptr) {
        return data.SetScpiError(kIllegalMacroLabel);
    }
    // The block form states its byte count, so quotes and line ends in the definition need no
    // escaping.
    return data.WriteDefiniteLengthBlock(pDefinition, size);
}

int32_t CScpiCommandTemplates::EnableMacros(CCommandExecutionData& data)
{
    IQVScpiCommonCommands* pMacros = Macros(data);
    if (pMacros == nullptr) {
        return Data::ErrorRecorded;
    }
    if (data.IsQuery()) {
        bool bEnabled = false;
        if (!pMacros->GetMacrosEnabled(bEnabled)) {
            return data.SetExecutionError();
        }
        return data.WriteBoolean(bEnabled);
    }
    bool bEnabled = false;
    const int32_t result = data.GetBooleanParameter(&bEnabled);
    if (result != Data::Done) {
        return result;
    }
    return Judge(data, pMacros->SetMacrosEnabled(bEnabled));
}

int32_t CScpiCommandTemplates::DefineMacro(CCommandExecutionData& data)
{
    if (data.IsQuery()) {
        return MacroContentsQuery(data);
    }
    IQVScpiCommonCommands* pMacros = Macros(data);
    if (pMacros == nullptr) {
        return Data::ErrorRecorded;
    }
    // Read before the parameters, so a full store refuses the command without reading label or
    // body.
    SMacroLimits limits;
    pMacros->GetMacroLimits(limits);
    if (limits.m_iBytesFree == 0) {
        const std::string text = "macro buffer full, the limit is " + std::to_string(limits.m_iMaxBytes) + " bytes";
        return data.SetScpiErrorText(kMacroError, text.c_str());
    }
    if (limits.m_iCount >= limits.m_iMaxCount) {
        const std::string text =
            "too many macros, the maximum macro count is limited to " + std::to_string(limits.m_iMaxCount);
        return data.SetScpiErrorText(kMacroError, text.c_str());
    }
    std::string label;
    int32_t result = data.GetStringParameter(label, 0);
    if (result != Data::Done) {
        return result;
    }
    std::string body;
    uint64_t length = 0;
    result = ReadBody(data, limits.m_iMaxMacroSize, body, length);
    if (result != Data::Done) {
        return result;
    }
    // A body of exactly the limit passes. Past this check nothing was cut off, so body is complete
    // when it reaches the store.
    if (length > limits.m_iMaxMacroSize) {
        const std::string text = "macro size exceeds limit " + std::to_string(limits.m_iMaxMacroSize) + " bytes";
        return data.SetScpiErrorText(kMacroError, text.c_str());
    }
    return Judge(data, pMacros->DefineMacro(label, body));
}

}  // namespace QvOrvane
