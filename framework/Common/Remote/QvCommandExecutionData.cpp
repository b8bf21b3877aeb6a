#include "QvCommandExecutionData.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "Platform/QvNumberLocale.h"
#include "QvFrameworkStatics.h"
#include "QvInterfaceRegistration.h"
#include "QvQuoteScpiString.h"
#include "QvSafeArray.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "QvSystemError.h"
#include "QvVariant.h"

namespace QvOrvane {

namespace {

constexpr uint32_t kNoValue = 0xFFFFFFFFu;
constexpr const char* kNumericKeywords[8] = {"MINimum", "MAXimum", "DEFault", "UP", "DOWN", "ON", "OFF", "KEEP"};

std::atomic<const char* const*> s_ppDefaultEnums{nullptr};

bool IsReplyClosedCode(int32_t result)
{
    return result >= QvScpiInput_Stopping && result <= QvScpiInput_DeviceClear;
}

template <class T>
T* FromManager(IQVInterfaceBase* pManager)
{
    return pManager != nullptr ? static_cast<T*>(pManager->GetInterface(T::InterfaceId)) : nullptr;
}

template <class T>
T* FromRoot()
{
    IQVInterfaceRegistration* pRegistration = GetRootInterfaceRegistration();
    return pRegistration != nullptr ? QvQueryInterface<T>(pRegistration->GetRegisteredInterface(T::InterfaceId))
                                    : nullptr;
}

}  // namespace

CCommandExecutionData::CCommandExecutionData()
{
    Reset();
}

CCommandExecutionData::CCommandExecutionData(IQVScpiParser* pParser, uint32_t remotePath, uint32_t subInstrument,
                                             uint32_t command, bool bQuery, const uint32_t* pSuffixes,
                                             uint64_t parameterCount, const SScpiParameter* pParameters,
                                             const char* pCommandText, IQVScpiOutputBuffer* pOutput)
{
    Reset();
    m_pParser = pParser;
    m_iRemotePath = remotePath;
    m_iSubInstrument = subInstrument;
    m_iCommand = command;
    m_bQuery = bQuery;
    SetSuffixes(pSuffixes);
    m_iParameterCount = parameterCount;
    m_pParams = pParameters;
    m_pCommandText = pCommandText;
    SetOutputBuffer(pOutput);
    m_ppEnums = s_ppDefaultEnums.load();
}

CCommandExecutionData::~CCommandExecutionData()
{
    Reset();
}

void CCommandExecutionData::Reset()
{
    m_pParser = nullptr;
    m_iRemotePath = kNoValue;
    m_iSubInstrument = kNoValue;
    m_iScpiError = 0;
    m_pScpiManager = nullptr;
    m_iSuffixCount = 0;
    m_pSuffixes = nullptr;
    m_pOutput = nullptr;
    m_iParameterCount = 0;
    m_pParams = nullptr;
    m_pCommandText = nullptr;
    m_sErrorDetail.clear();
    m_sErrorDetail.shrink_to_fit();
    m_bQuery = false;
    m_iCommand = kNoValue;
    m_ppEnums = nullptr;
    m_bValueWritten = false;
    m_bReplyClosed = false;
}

void CCommandExecutionData::SetDefaultKeywordTable(const char* const* ppEnums)
{
    s_ppDefaultEnums.store(ppEnums);
}

void CCommandExecutionData::SetSuffixes(const uint32_t* pSuffixes)
{
    m_pSuffixes = pSuffixes;
    m_iSuffixCount = pSuffixes != nullptr ? SuffixCount : 0;
}

void CCommandExecutionData::SetOutputBuffer(IQVScpiOutputBuffer* pOutput)
{
    m_pOutput = pOutput;
    // The output buffer is a part of its manager: the shared virtual base leads to all parts.
    m_pScpiManager = pOutput != nullptr ? static_cast<IQVInterfaceBase*>(pOutput) : nullptr;
}

// ---- errors ---------------------------------------------------------------

int32_t CCommandExecutionData::SetScpiError(int16_t code)
{
    if (code == 0) {
        return Done;
    }
    m_iScpiError = code;
    return ErrorRecorded;
}

int32_t CCommandExecutionData::SetScpiErrorText(int16_t code, const char* pDetail)
{
    if (code == 0) {
        QV_SYSTEM_ERROR("iScpiError != E_SCPI_NO_ERROR", nullptr, "0 is no SCPI error code. It indicates success.", -1);
    }
    m_iScpiError = code;
    m_sErrorDetail = pDetail != nullptr ? pDetail : "";
    return ErrorRecorded;
}

int32_t CCommandExecutionData::SetExecutionError()
{
    m_sErrorDetail.clear();
    m_iScpiError = -200;
    return ErrorRecorded;
}

int32_t CCommandExecutionData::SetExecutionErrorText(const char* pDetail)
{
    return SetScpiErrorText(-200, pDetail);
}

int32_t CCommandExecutionData::SetQueryOnlyError()
{
    return SetScpiErrorText(-103, "query only");
}

int32_t CCommandExecutionData::SetNoQueryError()
{
    return SetScpiErrorText(-103, "no query");
}

int32_t CCommandExecutionData::SetMissingParameterError()
{
    return SetScpiError(-109);
}

int32_t CCommandExecutionData::SetParameterTypeError(uint64_t index)
{
    if (index >= m_iParameterCount || m_pParams == nullptr) {
        return SetScpiError(-109);
    }
    switch (m_pParams[index].m_uKind) {
    case ScpiParameter_None: return SetScpiError(-109);
    case ScpiParameter_Numeric: return SetScpiError(-128);
    case ScpiParameter_Keyword:
    case ScpiParameter_NumericKeyword: return SetScpiError(-148);
    case ScpiParameter_String: return SetScpiError(-158);
    case ScpiParameter_Block: return SetScpiError(-168);
    case ScpiParameter_Expression: return SetScpiError(-178);
    default: return SetScpiError(-100);
    }
}

// ---- parameter checks -----------------------------------------------------

const SScpiParameter* CCommandExecutionData::Parameter(uint64_t index)
{
    if (index >= m_iParameterCount) {
        SetMissingParameterError();
        return nullptr;
    }
    if (m_pParams == nullptr) {
        QV_SYSTEM_ERROR("m_pParams != NULL", nullptr, "Missing array of SCPI command parameters.", -3);
    }
    return &m_pParams[index];
}

int32_t CCommandExecutionData::CheckNoParameter()
{
    return m_iParameterCount == 0 ? Done : SetScpiError(-108);
}

int32_t CCommandExecutionData::CheckParameterCount(uint64_t count, bool bExact)
{
    if (m_iParameterCount < count) {
        return SetScpiError(-109);
    }
    if (bExact && m_iParameterCount != count) {
        return SetScpiError(-115);
    }
    return Done;
}

int32_t CCommandExecutionData::CheckParameterType(uint64_t index, uint32_t expectedType)
{
    const SScpiParameter* p = Parameter(index);
    if (p == nullptr) {
        return ErrorRecorded;
    }
    return p->m_uKind == expectedType ? Done : SetParameterTypeError(index);
}

int32_t CCommandExecutionData::GetParameterType(uint32_t* pType, uint64_t index)
{
    const SScpiParameter* p = Parameter(index);
    if (p == nullptr) {
        return ErrorRecorded;
    }
    if (pType != nullptr) {
        *pType = p->m_uKind;
    }
    return Done;
}

// ---- typed getters --------------------------------------------------------

int32_t CCommandExecutionData::GetDoubleParameter(double* pValue, uint64_t index)
{
    const int32_t check = CheckParameterType(index, ScpiParameter_Numeric);
    if (check != Done) {
        return check;
    }
    const SScpiParameter& p = m_pParams[index];
    const std::string text(p.m_pText != nullptr ? std::string(p.m_pText, p.m_uTextLength) : std::string());
    errno = 0;
    char* end = nullptr;
    const double value = QvPlatform::StrToDoubleC(text.c_str(), &end);
    const bool rangeError = errno == ERANGE;
    if (pValue != nullptr) {
        *pValue = value;
    }
    return rangeError ? SetScpiError(-222) : Done;
}

namespace {

// The number truncated toward zero when lowest <= value <= highest (or
// < highest when bHighestOpen); NaN is out of every range.
template <class T>
bool InRange(double value, double lowest, double highest, bool bHighestOpen, T* pOut)
{
    if (std::isnan(value) || value < lowest || (bHighestOpen ? value >= highest : value > highest)) {
        return false;
    }
    *pOut = static_cast<T>(std::trunc(value));
    return true;
}

// A numeric parameter truncated into T; -222 outside [lo, hi] (hi excluded when
// hiExclusive), with *pValue unchanged.
template <typename T>
int32_t GetIntegerParameter(CCommandExecutionData& data, T* pValue, uint64_t index, double lo, double hi,
                            bool hiExclusive)
{
    double value = 0;
    const int32_t check = data.GetDoubleParameter(&value, index);
    if (check != CCommandExecutionData::Done) {
        return check;
    }
    T out = 0;
    if (!InRange(value, lo, hi, hiExclusive, &out)) {
        return data.SetScpiError(-222);
    }
    if (pValue != nullptr) {
        *pValue = out;
    }
    return CCommandExecutionData::Done;
}

}  // namespace

int32_t CCommandExecutionData::GetInt32Parameter(int32_t* pValue, uint64_t index)
{
    return GetIntegerParameter(*this, pValue, index, -2147483648.0, 2147483647.0, false);
}

int32_t CCommandExecutionData::GetUInt32Parameter(uint32_t* pValue, uint64_t index)
{
    return GetIntegerParameter(*this, pValue, index, 0.0, 4294967295.0, false);
}

int32_t CCommandExecutionData::GetInt64Parameter(int64_t* pValue, uint64_t index)
{
    return GetIntegerParameter(*this, pValue, index, -9223372036854775808.0, 9223372036854775808.0, true);
}

int32_t CCommandExecutionData::GetUInt64Parameter(uint64_t* pValue, uint64_t index)
{
    return GetIntegerParameter(*this, pValue, index, 0.0, 18446744073709551616.0, true);
}

int32_t CCommandExecutionData::GetEnumParameter(uint32_t* pValue, uint64_t index)
{
    const int32_t check = CheckParameterType(index, ScpiParameter_Keyword);
    if (check != Done) {
        return check;
    }
    if (pValue != nullptr) {
        *pValue = m_pParams[index].m_uValue;
    }
    return Done;
}

const char* CCommandExecutionData::KeywordText(uint32_t index)
{
    if (m_ppEnums == nullptr) {
        QV_SYSTEM_ERROR("m_ppEnums != NULL", nullptr, "missing initialisation of m_ppEnums", -3);
    }
    const char* text = m_ppEnums[index];
    return text != nullptr ? text : "";
}

int32_t CCommandExecutionData::GetNumericKeywordParameter(uint32_t* pCode, uint64_t index)
{
    const SScpiParameter* p = Parameter(index);
    if (p == nullptr) {
        return ErrorRecorded;
    }
    if (p->m_uKind == ScpiParameter_NumericKeyword) {
        if (pCode != nullptr) {
            *pCode = p->m_uValue;
        }
        return Done;
    }
    if (p->m_uKind != ScpiParameter_Keyword) {
        return SetParameterTypeError(index);
    }
    const char* text = KeywordText(p->m_uValue);
    for (uint32_t code = 1; code <= 8; ++code) {
        if (std::strcmp(text, kNumericKeywords[code - 1]) == 0) {
            if (pCode != nullptr) {
                *pCode = code;
            }
            return Done;
        }
    }
    return SetScpiError(-141);
}

int32_t CCommandExecutionData::GetCharacterDataParameter(std::string& text, uint64_t index)
{
    const SScpiParameter* p = Parameter(index);
    if (p == nullptr) {
        return ErrorRecorded;
    }
    if (p->m_uKind == ScpiParameter_Keyword) {
        text = KeywordText(p->m_uValue);
        return Done;
    }
    if (p->m_uKind == ScpiParameter_NumericKeyword) {
        if (p->m_uValue < 1 || p->m_uValue > 8) {
            return SetExecutionErrorText("Internal error evaluating character data.");
        }
        text = kNumericKeywords[p->m_uValue - 1];
        return Done;
    }
    return SetParameterTypeError(index);
}

int32_t CCommandExecutionData::GetBooleanParameter(bool* pValue)
{
    const SScpiParameter* p = Parameter(0);
    if (p == nullptr) {
        return ErrorRecorded;
    }
    bool value = false;
    if (p->m_uKind == ScpiParameter_Keyword) {
        const char* text = KeywordText(p->m_uValue);
        if (std::strcmp(text, "ON") == 0) {
            value = true;
        } else if (std::strcmp(text, "OFF") != 0) {
            return SetScpiError(-141);
        }
    } else if (p->m_uKind == ScpiParameter_NumericKeyword) {
        if (p->m_uValue == ScpiKeyword_On) {
            value = true;
        } else if (p->m_uValue != ScpiKeyword_Off) {
            return SetScpiError(-141);
        }
    } else {
        double number = 0;
        const int32_t check = GetDoubleParameter(&number, 0);
        if (check != Done) {
            return check;
        }
        value = number <= -0.5 || number >= 0.5;
    }
    if (pValue != nullptr) {
        *pValue = value;
    }
    return Done;
}

int32_t CCommandExecutionData::GetStringParameter(std::string& text, uint64_t index)
{
    const int32_t check = CheckParameterType(index, ScpiParameter_String);
    if (check != Done) {
        return check;
    }
    const SScpiParameter& p = m_pParams[index];
    text.assign(p.m_pText != nullptr ? p.m_pText : "", p.m_pText != nullptr ? p.m_uTextLength : 0);
    return Done;
}

int32_t CCommandExecutionData::GetExpressionParameter(std::string& text)
{
    const int32_t check = CheckParameterType(0, ScpiParameter_Expression);
    if (check != Done) {
        return check;
    }
    const SScpiParameter& p = m_pParams[0];
    text.assign(p.m_pText != nullptr ? p.m_pText : "", p.m_pText != nullptr ? p.m_uTextLength : 0);
    return Done;
}

int32_t CCommandExecutionData::GetBlockDataParameter(IQVScpiBlockData** ppBlock, uint64_t* pLength)
{
    if (ppBlock == nullptr) {
        QV_SYSTEM_ERROR("ppIScpiBlockData != NULL", nullptr, "Missing block data interface", -3);
    }
    if (m_iParameterCount < 2) {
        return SetMissingParameterError();
    }
    const int32_t check = CheckParameterType(1, ScpiParameter_Block);
    if (check != Done) {
        return check;
    }
    const SScpiParameter& p = m_pParams[1];
    if (p.m_pBlockData == nullptr) {
        return SetExecutionError();
    }
    *ppBlock = p.m_pBlockData;
    if (pLength != nullptr) {
        *pLength = p.m_uBlockLength;
    }
    return Done;
}

// ---- numeric suffixes -----------------------------------------------------

bool CCommandExecutionData::CheckSuffixIndex(int32_t suffixIndex)
{
    if (suffixIndex >= 0 && static_cast<uint64_t>(suffixIndex) < m_iSuffixCount && m_pSuffixes != nullptr) {
        return true;
    }
    QV_REPORT_ERROR("(iSuffixIndex >= 0) && (iSuffixIndex < m_iSuffixCount)",
                    "QvOrvane::CCommandExecutionData::GetNumericSuffix", nullptr, "Invalid numeric suffix index.", 1);
    SetExecutionErrorText("Internal error: command implementation broken.");
    return false;
}

int32_t CCommandExecutionData::GetNumericSuffix(int32_t* pValue, int32_t suffixIndex)
{
    if (!CheckSuffixIndex(suffixIndex)) {
        return ErrorRecorded;
    }
    if (pValue != nullptr) {
        *pValue = static_cast<int32_t>(m_pSuffixes[suffixIndex]);
    }
    return Done;
}

int32_t CCommandExecutionData::GetNumericSuffixWithRangeCheck(int32_t* pValue, int32_t suffixIndex, int32_t lowest,
                                                              int32_t highest)
{
    if (!CheckSuffixIndex(suffixIndex)) {
        return ErrorRecorded;
    }
    const int32_t value = static_cast<int32_t>(m_pSuffixes[suffixIndex]);
    if (pValue != nullptr) {
        *pValue = value;
    }
    return value >= lowest && value <= highest ? Done : SetScpiError(-114);
}

// ---- reply writing --------------------------------------------------------

int32_t CCommandExecutionData::Judge(int32_t result)
{
    if (IsReplyClosedCode(result)) {
        m_bReplyClosed = true;
        return result;
    }
    return result != 0 ? SetExecutionError() : Done;
}

int32_t CCommandExecutionData::WriteDataText(const char* pText, uint64_t length)
{
    if (m_pOutput == nullptr) {
        return Judge(QvScpiInput_Closed);
    }
    uint64_t written = 0;
    return Judge(m_pOutput->WriteData(length, pText, &written));
}

int32_t CCommandExecutionData::BeginValue()
{
    if (m_bValueWritten) {
        return WriteDataText(",", 1);
    }
    m_bValueWritten = true;
    return Done;
}

int32_t CCommandExecutionData::WriteSeparatedValue(const std::string& text)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    const int32_t separator = BeginValue();
    if (separator != Done) {
        return separator;
    }
    return WriteDataText(text.data(), text.size());
}

int32_t CCommandExecutionData::WriteRawValue(const char* pText, uint64_t length, bool bSeparatorAfter)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    int32_t result = BeginValue();
    if (result == Done) {
        result = WriteDataText(pText != nullptr ? pText : "", pText != nullptr ? length : 0);
    }
    m_bValueWritten = bSeparatorAfter;
    return result;
}

int32_t CCommandExecutionData::WriteArbitraryAscii(const std::string& text)
{
    const int32_t result = WriteRawValue(text.c_str(), text.size(), true);
    if (IQVScpiResponseMessage* pResponse = FromManager<IQVScpiResponseMessage>(m_pScpiManager)) {
        pResponse->EndWithArbitraryAscii();
    }
    return result;
}

int32_t CCommandExecutionData::WriteInteger(int64_t value)
{
    return WriteSeparatedValue(std::to_string(value));
}

int32_t CCommandExecutionData::WriteUnsignedInteger(uint64_t value)
{
    return WriteSeparatedValue(std::to_string(value));
}

int32_t CCommandExecutionData::WriteBoolean(bool value)
{
    return WriteSeparatedValue(value ? "1" : "0");
}

int32_t CCommandExecutionData::WriteString(const char* pText)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    int32_t result = BeginValue();
    const std::string quoted = QuoteScpiString(pText != nullptr ? pText : "");
    // Opening quote, doubled text, closing quote.
    if (result == Done) {
        result = WriteDataText(quoted.data(), 1);
    }
    if (result == Done) {
        result = WriteDataText(quoted.data() + 1, quoted.size() - 2);
    }
    if (result == Done) {
        result = WriteDataText(quoted.data() + quoted.size() - 1, 1);
    }
    return result;
}

int32_t CCommandExecutionData::WriteDefiniteLengthBlock(const void* pData, uint64_t length)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    const std::string digits = std::to_string(length);
    const std::string header = "#" + std::to_string(digits.size()) + digits;
    int32_t result = BeginValue();
    if (result == Done) {
        result = WriteDataText(header.data(), header.size());
    }
    if (result == Done && length != 0) {
        result = WriteDataText(static_cast<const char*>(pData), length);
    }
    return result;
}

int32_t CCommandExecutionData::WriteFormatted(const CQvVariant& value, uint64_t minimumDigits, bool bArray)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    IQVScpiSubsystemFormat* format = GetSubsystemFormat();
    if (format == nullptr) {
        return SetExecutionError();
    }
    if (m_bValueWritten) {
        const int32_t separator = Judge(format->WriteSeparator());
        if (separator != Done) {
            return separator;
        }
    } else {
        m_bValueWritten = true;
    }
    return Judge(bArray ? format->WriteArray(0, value, 1) : format->WriteValue(value, minimumDigits));
}

int32_t CCommandExecutionData::WriteDouble(double value, uint64_t minimumDigits)
{
    return WriteFormatted(CQvVariant(value), minimumDigits, false);
}

int32_t CCommandExecutionData::WriteFloat(float value, uint64_t minimumDigits)
{
    return WriteFormatted(CQvVariant(value), minimumDigits, false);
}

int32_t CCommandExecutionData::WriteVector(const void* pValues, uint64_t count, VARTYPE vt, uint32_t elementSize)
{
    if (count > UINT32_MAX || (pValues == nullptr && count > 0)) {
        return SetExecutionError();
    }
    // A descriptor over the caller's values: nothing is copied.
    SAFEARRAY descriptor{};
    descriptor.cDims = 1;
    descriptor.cbElements = elementSize;
    descriptor.pvData = const_cast<void*>(pValues);
    descriptor.rgsabound[0].cElements = static_cast<uint32_t>(count);
    CQvVariant array;
    array.vt = static_cast<VARTYPE>(VT_ARRAY | vt);
    array.parray = &descriptor;
    const int32_t result = WriteFormatted(array, 0, true);
    array.vt = VT_EMPTY;  // the descriptor is not the variant's
    array.parray = nullptr;
    return result;
}

int32_t CCommandExecutionData::WriteDoubleArray(const double* pValues, uint64_t count)
{
    return WriteVector(pValues, count, VT_R8, sizeof(double));
}

int32_t CCommandExecutionData::WriteFloatArray(const float* pValues, uint64_t count)
{
    return WriteVector(pValues, count, VT_R4, sizeof(float));
}

int32_t CCommandExecutionData::WriteRegisterValue(uint16_t value)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    IQVScpiSubsystemFormat* format = GetSubsystemFormat();
    if (format == nullptr) {
        QV_SYSTEM_ERROR("pISubsystemFormat != NULL", nullptr, "Interface missing", -3);
    }
    return Judge(format->WriteRegisterValue(value));
}

// ---- completion -----------------------------------------------------------

int32_t CCommandExecutionData::CompleteExecution(int32_t result)
{
    if (m_bReplyClosed) {
        return QvScpiInput_DeviceClear;
    }
    if (IsReplyClosedCode(result)) {
        m_bReplyClosed = true;
        return result;
    }
    if (result == QvScpiParser_LockParked && !m_bValueWritten && m_iScpiError == 0) {
        // The unit waits aside unread and runs again later.
        return result;
    }
    if (result != ErrorRecorded && result != Finished && result != Done && result != NotMine && m_iScpiError == 0) {
        m_iScpiError = -200;
    }
    if (m_bValueWritten) {
        int32_t unit = QvScpiInput_Closed;
        if (m_pOutput != nullptr) {
            uint64_t written = 0;
            unit = m_pOutput->WriteUnit(0, "", &written);
        }
        if (IsReplyClosedCode(unit)) {
            m_bReplyClosed = true;
            return unit;
        }
        if (unit != 0) {
            m_iScpiError = -200;
        }
    }
    if (m_iScpiError != 0) {
        if (m_pScpiManager == nullptr) {
            QV_SYSTEM_ERROR("m_pScpiManager != NULL", nullptr, "Fatal missing scpi interfaces", -3);
        }
        if (m_iRemotePath == kNoValue) {
            QV_SYSTEM_ERROR("m_iRemotePath != INVALID_REMOTE_PATH", nullptr, "Invalid remote path", -1);
        }
        IQVScpiErrorManagement* errors = GetErrorManagement();
        if (errors == nullptr) {
            QV_SYSTEM_ERROR("pIErrorManagement != NULL", nullptr,
                            "Component doesn't provide IQVScpiErrorManagement interface.", -3);
        }
        const std::string command(m_pCommandText != nullptr ? m_pCommandText : "");
        std::string info;
        if (m_sErrorDetail.empty()) {
            info = command;
        } else if (!command.empty()) {
            info = m_sErrorDetail + "," + command;
        } else {
            info = m_sErrorDetail;
        }
        errors->AddError(m_iScpiError, info.c_str());
        return ErrorRecorded;
    }
    return result == Finished ? Done : result;
}

// ---- interface lookups ----------------------------------------------------

IQVScpiChannel* CCommandExecutionData::GetCommandClient() const
{
    return m_pParser != nullptr ? m_pParser->GetCommandClient() : nullptr;
}

IQVScpiChannelManagement* CCommandExecutionData::GetChannelManagement() const
{
    return FromManager<IQVScpiChannelManagement>(m_pScpiManager);
}

IQVScpiDeviceManagement* CCommandExecutionData::GetDeviceManagement() const
{
    return FromManager<IQVScpiDeviceManagement>(m_pScpiManager);
}

IQVScpiErrorManagement* CCommandExecutionData::GetErrorManagement() const
{
    return FromManager<IQVScpiErrorManagement>(m_pScpiManager);
}

IQVScpiParserManagement* CCommandExecutionData::GetParserManagement() const
{
    return FromManager<IQVScpiParserManagement>(m_pScpiManager);
}

IQVScpiStatusManagement* CCommandExecutionData::GetStatusManagement() const
{
    return FromManager<IQVScpiStatusManagement>(m_pScpiManager);
}

IQVScpiSubsystemFormat* CCommandExecutionData::GetSubsystemFormat() const
{
    return FromManager<IQVScpiSubsystemFormat>(m_pScpiManager);
}

IQVScpiCommonCommands* CCommandExecutionData::GetCommonCommands() const
{
    return FromManager<IQVScpiCommonCommands>(m_pScpiManager);
}

IQVScpiMultichannelAdministration* CCommandExecutionData::GetMultichannelAdministration()
{
    return FromRoot<IQVScpiMultichannelAdministration>();
}

IQVScpiMultichannelFunctionality* CCommandExecutionData::GetMultichannelFunctionality()
{
    return FromRoot<IQVScpiMultichannelFunctionality>();
}

IQVScpiMultichannelStatusManagement* CCommandExecutionData::GetMultichannelStatusManagement()
{
    return FromRoot<IQVScpiMultichannelStatusManagement>();
}

IQVScpiParserLanguage* CCommandExecutionData::GetParserLanguage()
{
    return FromRoot<IQVScpiParserLanguage>();
}

IQVScpiRemoteControl* CCommandExecutionData::GetRemoteControl()
{
    return FromRoot<IQVScpiRemoteControl>();
}

int32_t CCommandExecutionData::GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister)
{
    IQVScpiStatusManagement* status = GetStatusManagement();
    if (status == nullptr) {
        QV_REPORT_ERROR("pIStatusManagement != NULL", "QvOrvane::CCommandExecutionData::GetRegisterInterface", nullptr,
                        "Component doesn't provide IQVScpiStatusManagement interface.", 1);
        return SetExecutionErrorText("missing status system");
    }
    IQVScpiStatusRegister* pRegister = nullptr;
    if (!status->GetRegisterInterface(pName, &pRegister) || pRegister == nullptr) {
        QV_REPORT_ERROR("pIRegister != NULL", "QvOrvane::CCommandExecutionData::GetRegisterInterface", nullptr,
                        "Scpi status register command error", 1);
        return SetExecutionErrorText("missing status register");
    }
    if (ppRegister != nullptr) {
        *ppRegister = pRegister;
    }
    return Done;
}

}  // namespace QvOrvane
