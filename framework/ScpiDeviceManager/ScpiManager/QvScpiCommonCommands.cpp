#include "QvScpiCommonCommands.h"

#include <algorithm>
#include <cctype>

#include "Common/Remote/QvQuoteScpiString.h"
#include "QvFrameworkStatics.h"
#include "QvScpiErrorManagement.h"
#include "QvScpiInputBuffer.h"
#include "QvScpiParserInterfaces.h"

namespace QvOrvane {

namespace {

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool IsWhite(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u <= 32 || u == 127;
}

bool IsLabelChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) != 0 || c == '&' || c == '*' || c == ':' || c == '@' || c == '_';
}

void ReplaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

CScpiCommonCommands::CScpiCommonCommands(ICommonCommandsContext* pContext) : m_pContext(pContext)
{
    RecomputeLimits();
}

bool CScpiCommonCommands::DefineMacroText(const char* pLabel, const char* pDefinition)
{
    return DefineMacro(pLabel ? pLabel : "", pDefinition ? pDefinition : "");
}

bool CScpiCommonCommands::SetMacrosEnabled(bool bEnabled)
{
    m_bEnabled = bEnabled;
    return true;
}

bool CScpiCommonCommands::GetMacrosEnabled(bool& bEnabled)
{
    bEnabled = m_bEnabled;
    return true;
}

bool CScpiCommonCommands::GetMacroDefinition(const std::string& label, std::string& definition)
{
    const auto it = m_Macros.find(Upper(label));
    if (it == m_Macros.end()) {
        definition.clear();
        return false;
    }
    definition = it->second;
    return true;
}

bool CScpiCommonCommands::GetMacroCatalog(std::string& catalog)
{
    catalog.clear();
    for (const auto& [label, definition] : m_Macros) {
        if (!catalog.empty()) {
            catalog += ',';
        }
        catalog += QuoteScpiString(label);
    }
    if (catalog.empty()) {
        catalog = "\"\"";
    }
    return true;
}

bool CScpiCommonCommands::PurgeMacros()
{
    m_Macros.clear();
    RecomputeLimits();
    return true;
}

bool CScpiCommonCommands::RemoveMacro(const std::string& label)
{
    m_Macros.erase(Upper(label));
    RecomputeLimits();
    return true;
}

bool CScpiCommonCommands::DefineMacro(const std::string& label, const std::string& definition)
{
    if (label.empty()) {
        return true;
    }
    if (definition.empty()) {
        m_Macros.erase(Upper(label));
    } else {
        m_Macros[Upper(label)] = definition;
    }
    RecomputeLimits();
    return true;
}

void CScpiCommonCommands::GetMacroData(const std::string& label, uint64_t& size, const char*& pData)
{
    const auto it = m_Macros.find(Upper(label));
    if (it == m_Macros.end()) {
        size = 0;
        pData = nullptr;
        return;
    }
    size = it->second.size();
    pData = it->second.data();
}

void CScpiCommonCommands::GetMacroLimits(SMacroLimits& limits)
{
    limits = m_Limits;
}

void CScpiCommonCommands::RecomputeLimits()
{
    m_iLongestLabel = 0;
    uint64_t used = 0;
    for (const auto& [label, definition] : m_Macros) {
        m_iLongestLabel = std::max<uint64_t>(m_iLongestLabel, label.size());
        used += label.size() + definition.size();
    }
    m_Limits.m_iCount = m_Macros.size();
    m_Limits.m_iBytesUsed = used;
    m_Limits.m_iMaxMacroSize = kMaxMacroSize;
    m_Limits.m_iMaxBytes = kMaxBytes;
    m_Limits.m_iMaxCount = kMaxCount;
    m_Limits.m_iBytesFree = used >= kMaxBytes ? 0 : kMaxBytes - used;
}

void CScpiCommonCommands::QueueError(int16_t code, const char* pInfo)
{
    if (m_pErrors != nullptr) {
        m_pErrors->AddError(code, pInfo);
    }
}

int32_t CScpiCommonCommands::Peek(IQVScpiInputBuffer* pInput, SWindow& window, char& c)
{
    if (window.m_iIndex < window.m_iCount) {
        c = window.m_aBlock[window.m_iIndex];
        return 1;
    }
    if (window.m_bEnd || window.m_bLineFeedSeen) {
        return 0;
    }
    if (window.m_iCount == sizeof window.m_aBlock) {
        window.m_iOffset += window.m_iCount;
        window.m_iCount = 0;
        window.m_iIndex = 0;
    }
    uint64_t read = 0;
    uint8_t bEnd = 0;
    uint8_t bReset = 0;
    const int32_t result =
        pInput->ReadLine(window.m_iOffset + window.m_iCount, sizeof window.m_aBlock - window.m_iCount,
                         window.m_aBlock + window.m_iCount, &read, &bEnd, &bReset);
    if (result < 0) {
        return result;
    }
    window.m_iCount += read;
    if (read == 0) {
        window.m_bEnd = true;
        return 0;
    }
    if (window.m_aBlock[window.m_iCount - 1] == '\n') {
        window.m_bLineFeedSeen = true;
    }
    c = window.m_aBlock[window.m_iIndex];
    return 1;
}

int32_t CScpiCommonCommands::ParseMacro(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer*)
{
    if (!m_bEnabled || m_Macros.empty() || !pInput) {
        return QvScpiParser_NotTaken;
    }
    if (m_pContext != nullptr && IsScpiTraceOn_Flag9()) {
        m_pContext->TraceParser("MACRO_PARSER");
    }
    enum class EState { Skip, Label, AfterLabel, Parameter, Quoted, QuoteClosed, Separator, Finish };
    SWindow window;
    EState state = EState::Skip;
    std::string label;
    std::string expansion;
    std::string parameter;
    std::vector<std::string> parameters;
    char quote = 0;

    while (state != EState::Finish) {
        char c = 0;
        const int32_t got = Peek(pInput, window, c);
        if (got < 0) {
            return got;
        }
        const bool bEndOfInput = got == 0;
        switch (state) {
        case EState::Skip:
            if (bEndOfInput) {
                return QvScpiParser_NotTaken;
            }
            if (IsWhite(c)) {
                Advance(window);
            } else {
                state = EState::Label;
            }
            break;
        case EState::Label:
            if (!bEndOfInput && IsLabelChar(c)) {
                label += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                if (label.size() > m_iLongestLabel) {
                    return QvScpiParser_NotTaken;
                }
                Advance(window);
                break;
            }
            if (!bEndOfInput && !IsWhite(c) && c != ';' && c != '?') {
                return QvScpiParser_NotTaken;
            }
            {
                const auto it = m_Macros.find(label);
                if (it == m_Macros.end()) {
                    return QvScpiParser_NotTaken;
                }
                expansion = it->second;
            }
            state = bEndOfInput ? EState::Finish : EState::AfterLabel;
            break;
        case EState::AfterLabel:
            if (bEndOfInput || c == '\n' || c == ';' || c == '?') {
                state = EState::Finish;
            } else if (IsWhite(c)) {
                Advance(window);
            } else {
                state = EState::Parameter;
            }
            break;
        case EState::Parameter:
            if (bEndOfInput) {
                parameters.push_back(parameter);
                state = EState::Finish;
            } else if (c == ',' || c == '\n') {
                parameters.push_back(parameter);
                parameter.clear();
                state = EState::Separator;
            } else if ((c == '"' || c == '\'') && parameter.empty()) {
                quote = c;
                parameter += c;
                Advance(window);
                state = EState::Quoted;
            } else {
                if (!IsWhite(c) || !parameter.empty()) {
                    parameter += c;
                }
                Advance(window);
            }
            break;
        case EState::Quoted:
            if (bEndOfInput) {
                // An unterminated string is no macro call.
                return QvScpiParser_NotTaken;
            }
            parameter += c;
            Advance(window);
            if (c == quote) {
                state = EState::QuoteClosed;
            }
            break;
        case EState::QuoteClosed:
            if (!bEndOfInput && c == quote) {
                // A doubled quote stands for one quote inside the string.
                parameter += c;
                Advance(window);
                state = EState::Quoted;
            } else if (!bEndOfInput && IsWhite(c) && c != '\n') {
                Advance(window);
            } else {
                parameters.push_back(parameter);
                parameter.clear();
                state = EState::Separator;
            }
            break;
        case EState::Separator:
            if (bEndOfInput || c == '\n' || c == ';' || c == '?') {
                state = EState::Finish;
            } else if (c == ',') {
                Advance(window);
                parameter.clear();
                state = EState::Parameter;
            } else {
                return QvScpiParser_NotTaken;
            }
            break;
        case EState::Finish: break;
        }
    }

    // The END that ended the call (if any) stays: the expansion takes the
    // call's place and ends the message there.
    pInput->Discard(Position(window), 0);
    for (size_t number = parameters.size(); number > 0; --number) {
        ReplaceAll(expansion, "$" + std::to_string(number), parameters[number - 1]);
    }

    auto* pBuffer = dynamic_cast<CScpiInputBuffer*>(pInput);
    // A buffer counts the expansions of its message itself, so that they
    // stay the message's while it waits aside.
    const uint64_t expansions = pBuffer ? pBuffer->GetExpansionCount() : m_iOwnExpansions;
    if (expansions == 0) {
        m_iExpandedBytes = 0;
    }
    const uint64_t expanded = pBuffer ? pBuffer->GetExpandedBytes() : m_iExpandedBytes;
    if (expansions > kMaxExpansions || expanded + expansion.size() > kMaxExpandedBytes) {
        // A runaway expansion is reported once; its further calls are dropped.
        if (pBuffer == nullptr || pBuffer->NoteExpansionRefused()) {
            QueueError(-180, nullptr);
        }
        return QvScpiParser_NotTaken;
    }
    if (!pInput->Insert(0, expansion.data(), expansion.size())) {
        QueueError(-180, "out of memory");
        return QvScpiParser_NotTaken;
    }
    if (pBuffer) {
        pBuffer->AddExpansion(expansion.size());
    } else {
        m_iExpandedBytes += expansion.size();
        ++m_iOwnExpansions;
    }
    return 0;
}

}  // namespace QvOrvane
