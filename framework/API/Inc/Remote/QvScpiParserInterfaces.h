#pragma once
// Interfaces of the SCPI parsers and of the owners of command trees: the
// parser (-925), its command listing (-908, -20905), block data and the
// execution sink (-912).

#include <cstdint>
#include <string>
#include <vector>

#include "QvInterfaceBase.h"
#include "QvScpiResultCodes.h"
#include "QvStringEx.h"

namespace QvOrvane {

class CQvVariant;
class IQVScpiChannel;
class IQVScpiInputBuffer;
class IQVScpiOutputBuffer;
struct SCmdSet;
struct SScpiParameter;

// The number of numeric suffixes handed to an execution sink.
inline constexpr uint32_t QvScpiSuffixCount = 32;

class IQVScpiParser : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiParser;

    // slot 0: one program message unit; 0 more follows, or an EQvScpiParserResult
    // or EQvScpiInputResult (QvScpiResultCodes.h).
    virtual int32_t RunParser(IQVScpiInputBuffer* pInput, IQVScpiOutputBuffer* pReply) = 0;
    // slot 1
    virtual QvUtilityLib::CQvStringEx<64> GetCommandHeader() = 0;
    // slot 2: hands out the bound input buffer and the true read offset.
    virtual uint64_t GetInputOffset(IQVScpiInputBuffer** ppInput, uint64_t* pOffset) = 0;
    // slot 3: returns the number of bytes held by the input buffer.
    virtual uint64_t SetInputOffset(uint64_t offset) = 0;
    // slot 4: a null text empties the default header text.
    virtual void SetDefaultHeader(const char* pSetName, const char* pText) = 0;
    // slot 5: null names the default header text's set.
    virtual void ExecuteHeader(const char* pSetName) = 0;
    // slot 6
    virtual uint32_t GetInstrumentNumber() = 0;
    // slot 7: 0xFFFFFFFF detaches the parser from its manager.
    virtual void SetInstrumentNumber(uint32_t instrument) = 0;
    // slot 8
    virtual uint32_t GetCommandId(const char* pSetName, const char* pHeader) = 0;
    // slot 9
    virtual std::vector<std::string> GetCmdSetNames() = 0;
    // slot 10: 0 always active, 1 switchable, 2 unknown.
    virtual uint32_t GetCmdSetKind(const char* pSetName) = 0;
    // slot 11: the client whose message the command being executed belongs
    // to (its channel, no reference: valid while the command runs), or null.
    virtual IQVScpiChannel* GetCommandClient() { return nullptr; }

protected:
    ~IQVScpiParser() = default;
};

// Command listings of a parser's command sets; no IQVInterfaceBase base.
class IQVScpiCommands {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiCommands;
    using Text = QvUtilityLib::CQvStringEx<64>;

    // slot 0: the set's record tree as a block response.
    virtual bool GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput) = 0;
    // slots 1 and 2: a listing text with a line feed after each line, and an
    // exclusion text of lines that merged listings drop; a source that
    // excludes nothing leaves the exclusion text as it was passed.
    virtual bool GetCommandHeaders(const char* pSetName, Text& text, Text& exclusion) = 0;
    virtual bool GetCommandSyntax(const char* pSetName, Text& text, Text& exclusion) = 0;
    // slot 3: help on one header; the result is "found".
    virtual bool ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                             bool* pDiagnostic, Text& header, Text& syntax) = 0;
    // slot 4
    virtual bool GetDiagCommandHeaders(const char* pSetName, Text& text) = 0;
    // slot 5
    virtual bool GetDiagCommandSyntax(const char* pSetName, Text& text) = 0;

protected:
    ~IQVScpiCommands() = default;
};

class IQVScpiCommandsInternal : public IQVScpiCommands {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiCommandsInternal;

    // slot 6: either output may be null.
    virtual bool ExportParserTableSource(const char* pSetName, Text* pSource, Text* pHeader) = 0;

protected:
    ~IQVScpiCommandsInternal() = default;
};

// Block data of a parameter, read while the command executes; no base, no id.
class IQVScpiBlockData {
public:
    // slot 0
    virtual int32_t GetNextData(const char** ppData, uint64_t* pCount) = 0;
    // slot 1
    virtual int32_t GetBlockInfo(uint64_t* pInputOffset, uint64_t* pTotalLength, uint64_t* pTaken, bool* pEndSeen) = 0;
    // slot 2
    virtual int32_t SkipRemainingData() = 0;
    // slot 3: copies the reading state out.
    virtual int32_t GetState(void* pState) = 0;
    // slot 4
    virtual int32_t GetNextDataPiece(const char** ppData, uint64_t* pCount) = 0;
    // slot 5
    virtual bool HasMoreData() = 0;
    // slot 6
    virtual bool PrepareBinaryValues() = 0;
    // slot 7
    virtual bool GetNextValue(CQvVariant& value) = 0;
    // slot 8
    virtual bool GetNextDouble(double* pValue) = 0;
    // slot 9
    virtual bool GetNextInt32(int32_t* pValue) = 0;
    // slot 10
    virtual bool GetNextArray(uint64_t count, CQvVariant& values) = 0;
    // slot 11
    virtual bool GetNextScatteredArrays(uint64_t count, uint64_t arrayCount, CQvVariant* pValues) = 0;

protected:
    ~IQVScpiBlockData() = default;
};

// Implemented by every owner of a command tree; called by the parsers.
class IQVScpiExecutionSink : public virtual IQVInterfaceBase {
public:
    static constexpr int32_t InterfaceId = QvIID_IQVScpiExecutionSink;

    // slot 0: executes command number `command`; -7 lets the next candidate try.
    virtual int32_t Execute(IQVScpiParser* pContext, uint32_t instrument, uint32_t subInstrument, uint32_t command,
                            uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t parameterCount,
                            const SScpiParameter* pParameters, const char* pUnitText, IQVScpiOutputBuffer* pReply) = 0;

protected:
    ~IQVScpiExecutionSink() = default;
};

}  // namespace QvOrvane
