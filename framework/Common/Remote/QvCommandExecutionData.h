#pragma once
// CCommandExecutionData: what every SCPI command handler receives. The
// execution sink builds one on its stack per command, calls the handler,
// then CompleteExecution with the handler's result. Through it the handler
// reads parameters and numeric suffixes with typed, range-checked getters
// that record the standard SCPI errors themselves, writes reply values with
// IEEE 488.2 separators and quoting, records one SCPI error (the last one
// wins) with an optional detail text, and finds the interfaces of its SCPI
// manager and of the device manager.
//
// Results: Done; ErrorRecorded, an SCPI error was recorded (the handler
// returns it); Finished, done, nothing more; NotMine, not this handler's; the
// buffers' input results, passed on. Getters leave their out-value alone on
// a refusal (GetDoubleParameter stores the value it reports -222 for,
// GetNumericSuffixWithRangeCheck hands out the suffix before its check).
// Numbers are read with the C locale's rules.
//
// Threading: none; one object per command on the manager's input thread.

#include <cstdint>
#include <string>

#include "QvScpiParameter.h"
#include "QvScpiResultCodes.h"
#include "QvVarType.h"

namespace QvOrvane {

class IQVInterfaceBase;
class IQVScpiBlockData;
class IQVScpiChannel;
class IQVScpiChannelManagement;
class IQVScpiCommonCommands;
class IQVScpiDeviceManagement;
class IQVScpiErrorManagement;
class IQVScpiMultichannelAdministration;
class IQVScpiMultichannelFunctionality;
class IQVScpiMultichannelStatusManagement;
class IQVScpiOutputBuffer;
class IQVScpiParser;
class IQVScpiParserLanguage;
class IQVScpiParserManagement;
class IQVScpiRemoteControl;
class IQVScpiStatusManagement;
class IQVScpiStatusRegister;
class IQVScpiSubsystemFormat;
class CQvVariant;

class CCommandExecutionData {
public:
    static constexpr int32_t Done = QvScpiExecution_Done;
    static constexpr int32_t ErrorRecorded = QvScpiExecution_ErrorRecorded;
    static constexpr int32_t Finished = QvScpiExecution_Finished;
    static constexpr int32_t NotMine = QvScpiExecution_NotMine;
    static constexpr uint64_t SuffixCount = 32;

    CCommandExecutionData();
    // The manager is the output buffer's object; the keyword table is the
    // one set by SetDefaultKeywordTable (the IEEE 488.2 command tree's).
    CCommandExecutionData(IQVScpiParser* pParser, uint32_t remotePath, uint32_t subInstrument, uint32_t command,
                          bool bQuery, const uint32_t* pSuffixes, uint64_t parameterCount,
                          const SScpiParameter* pParameters, const char* pCommandText, IQVScpiOutputBuffer* pOutput);
    virtual ~CCommandExecutionData();
    CCommandExecutionData(const CCommandExecutionData&) = delete;
    CCommandExecutionData& operator=(const CCommandExecutionData&) = delete;

    // The keyword table that the full constructor takes.
    static void SetDefaultKeywordTable(const char* const* ppEnums);

    // For sinks of other command trees, after the default constructor.
    void SetParser(IQVScpiParser* pParser) { m_pParser = pParser; }
    void SetRemotePath(uint32_t remotePath) { m_iRemotePath = remotePath; }
    void SetSubInstrument(uint32_t subInstrument) { m_iSubInstrument = subInstrument; }
    void SetCommand(uint32_t command, bool bQuery)
    {
        m_iCommand = command;
        m_bQuery = bQuery;
    }
    void SetSuffixes(const uint32_t* pSuffixes);
    void SetParameters(uint64_t count, const SScpiParameter* pParameters)
    {
        m_iParameterCount = count;
        m_pParams = pParameters;
    }
    void SetCommandText(const char* pText) { m_pCommandText = pText; }
    void SetOutputBuffer(IQVScpiOutputBuffer* pOutput);
    void SetKeywordTable(const char* const* ppEnums) { m_ppEnums = ppEnums; }

    // Hands the recorded error to the error queue and ends the reply unit.
    int32_t CompleteExecution(int32_t result);

    bool IsQuery() const { return m_bQuery; }
    bool IsSetting() const { return !m_bQuery; }
    uint64_t GetParameterCount() const { return m_iParameterCount; }
    uint32_t GetRemotePath() const { return m_iRemotePath; }
    uint32_t GetSubInstrument() const { return m_iSubInstrument; }
    uint32_t GetCommand() const { return m_iCommand; }
    IQVScpiParser* GetParser() const { return m_pParser; }
    IQVScpiOutputBuffer* GetOutputBuffer() const { return m_pOutput; }
    int16_t GetScpiError() const { return m_iScpiError; }
    const std::string& GetErrorDetail() const { return m_sErrorDetail; }

    int32_t SetScpiError(int16_t code);
    int32_t SetScpiErrorText(int16_t code, const char* pDetail);
    int32_t SetExecutionError();
    int32_t SetExecutionErrorText(const char* pDetail);
    int32_t SetQueryOnlyError();
    int32_t SetNoQueryError();
    int32_t SetParameterTypeError(uint64_t index);
    int32_t SetMissingParameterError();

    int32_t CheckNoParameter();
    int32_t CheckParameterCount(uint64_t count, bool bExact);
    int32_t CheckParameterType(uint64_t index, uint32_t expectedType);
    int32_t GetParameterType(uint32_t* pType, uint64_t index);

    int32_t GetDoubleParameter(double* pValue, uint64_t index);
    int32_t GetInt32Parameter(int32_t* pValue, uint64_t index);
    int32_t GetUInt32Parameter(uint32_t* pValue, uint64_t index);
    int32_t GetInt64Parameter(int64_t* pValue, uint64_t index);
    int32_t GetUInt64Parameter(uint64_t* pValue, uint64_t index);
    int32_t GetEnumParameter(uint32_t* pValue, uint64_t index);
    int32_t GetNumericKeywordParameter(uint32_t* pCode, uint64_t index);
    int32_t GetCharacterDataParameter(std::string& text, uint64_t index);
    // Always the first parameter.
    int32_t GetBooleanParameter(bool* pValue);
    int32_t GetStringParameter(std::string& text, uint64_t index);
    // Always the first parameter.
    int32_t GetExpressionParameter(std::string& text);
    // Always the second parameter.
    int32_t GetBlockDataParameter(IQVScpiBlockData** ppBlock, uint64_t* pLength);

    int32_t GetNumericSuffix(int32_t* pValue, int32_t suffixIndex);
    int32_t GetNumericSuffixWithRangeCheck(int32_t* pValue, int32_t suffixIndex, int32_t lowest, int32_t highest);

    // Every write answers QvScpiInput_DeviceClear at once once the reply is closed.
    int32_t WriteRawValue(const char* pText, uint64_t length, bool bSeparatorAfter);
    // The text as arbitrary ASCII response data (IEEE 488.2): a complete
    // value that ends the response message.
    int32_t WriteArbitraryAscii(const std::string& text);
    int32_t WriteInteger(int64_t value);
    int32_t WriteUnsignedInteger(uint64_t value);
    int32_t WriteBoolean(bool value);
    int32_t WriteString(const char* pText);
    int32_t WriteDefiniteLengthBlock(const void* pData, uint64_t length);
    int32_t WriteDouble(double value, uint64_t minimumDigits = 0);
    int32_t WriteFloat(float value, uint64_t minimumDigits = 0);
    // The values as one array in the current data format.
    int32_t WriteDoubleArray(const double* pValues, uint64_t count);
    int32_t WriteFloatArray(const float* pValues, uint64_t count);
    // The whole reply of its command, as a complete unit; no separator.
    int32_t WriteRegisterValue(uint16_t value);

    IQVScpiChannelManagement* GetChannelManagement() const;
    // The client whose message the command belongs to (the parser's), no
    // reference; null without one.
    IQVScpiChannel* GetCommandClient() const;
    IQVScpiDeviceManagement* GetDeviceManagement() const;
    IQVScpiErrorManagement* GetErrorManagement() const;
    IQVScpiParserManagement* GetParserManagement() const;
    IQVScpiStatusManagement* GetStatusManagement() const;
    IQVScpiSubsystemFormat* GetSubsystemFormat() const;
    IQVScpiCommonCommands* GetCommonCommands() const;
    static IQVScpiMultichannelAdministration* GetMultichannelAdministration();
    static IQVScpiMultichannelFunctionality* GetMultichannelFunctionality();
    static IQVScpiMultichannelStatusManagement* GetMultichannelStatusManagement();
    static IQVScpiParserLanguage* GetParserLanguage();
    static IQVScpiRemoteControl* GetRemoteControl();

    // 0 and the register, or ErrorRecorded with -200 recorded.
    int32_t GetRegisterInterface(const char* pName, IQVScpiStatusRegister** ppRegister);

private:
    void Reset();
    // A value or an array through the FORMat part, after a separator when a
    // value came before.
    int32_t WriteFormatted(const CQvVariant& value, uint64_t minimumDigits, bool bArray);
    int32_t WriteVector(const void* pValues, uint64_t count, VARTYPE vt, uint32_t elementSize);
    // The parameter, or null with -109 recorded (the caller returns ErrorRecorded).
    const SScpiParameter* Parameter(uint64_t index);
    // Input results close the reply and pass; other non-zero become -200.
    int32_t Judge(int32_t result);
    int32_t WriteDataText(const char* pText, uint64_t length);
    // The separator before a value, or the value-written flag.
    int32_t BeginValue();
    int32_t WriteSeparatedValue(const std::string& text);
    const char* KeywordText(uint32_t index);
    bool CheckSuffixIndex(int32_t suffixIndex);

    IQVScpiParser* m_pParser;
    uint32_t m_iRemotePath;
    uint32_t m_iSubInstrument;
    int16_t m_iScpiError;
    IQVInterfaceBase* m_pScpiManager;
    uint64_t m_iSuffixCount;
    const uint32_t* m_pSuffixes;
    IQVScpiOutputBuffer* m_pOutput;
    uint64_t m_iParameterCount;
    const SScpiParameter* m_pParams;
    const char* m_pCommandText;
    std::string m_sErrorDetail;
    bool m_bQuery;
    uint32_t m_iCommand;
    const char* const* m_ppEnums;
    bool m_bValueWritten;
    bool m_bReplyClosed;
};

}  // namespace QvOrvane
