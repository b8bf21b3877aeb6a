#pragma once
// CScpiSubsystemFormat: the FORMat part of an SCPI manager
// (IQVScpiSubsystemFormat, -933): the data format with one length per
// format, the byte order of binary data, the register number format and a
// stored boolean option; the register-value writer, the separator, the
// binary element layout, typed values, literals, block headers and whole
// arrays. Text is made in the "C" locale. Results: 0 success; Refused
// (QvScpiFormat_Refused) with the SCPI error kept as last error (-200 unless said
// otherwise); any other value is the output buffer's and is handed back.
//
// The values go to the output buffer it is connected to (none: writes answer
// QvScpiInput_Closed). The IQVInterfaceBase slots belong to the manager that
// owns this part. Threading: no lock; every call runs on the manager's input
// thread.

#include <cstdint>
#include <string>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"
#include "QvVarType.h"

namespace QvOrvane {

class IResponseWriter;

enum ScpiDataFormat : uint32_t {
    ScpiDataFormat_Ascii = 1,
    ScpiDataFormat_Integer = 2,
    ScpiDataFormat_UInteger = 3,
    ScpiDataFormat_Real = 4,
    ScpiDataFormat_Hexadecimal = 5,
    ScpiDataFormat_Octal = 6,
    ScpiDataFormat_Binary = 7,
    ScpiDataFormat_Packed = 8,
};

enum ScpiByteOrder : uint32_t {
    ScpiByteOrder_Normal = 1,   // least significant byte first
    ScpiByteOrder_Swapped = 2,  // most significant byte first
};

enum ScpiRegisterFormat : uint32_t {
    ScpiRegisterFormat_Ascii = 1,
    ScpiRegisterFormat_Binary = 2,
    ScpiRegisterFormat_Hexadecimal = 3,
    ScpiRegisterFormat_Octal = 4,
};

class CScpiSubsystemFormat : public IQVScpiSubsystemFormat {
public:
    static constexpr int32_t Refused = QvScpiFormat_Refused;

    CScpiSubsystemFormat() = default;
    virtual ~CScpiSubsystemFormat() = default;

    // The output buffer the values are written to (null: none); connected
    // once, before the first write, and outlives this part.
    void Connect(IResponseWriter* pOutput) { m_pOutput = pOutput; }

    uint32_t GetByteOrder() override { return m_eByteOrder; }
    void SetByteOrder(uint32_t order) override { m_eByteOrder = order; }
    uint32_t GetDataFormat() override { return m_eDataFormat; }
    void SetDataFormat(uint32_t format) override { m_eDataFormat = format; }
    uint64_t GetDataLength() override;
    bool SetDataLength(uint64_t length) override;
    uint8_t GetBooleanOption() override { return m_bBooleanOption; }
    void SetBooleanOption(uint8_t value) override { m_bBooleanOption = value; }
    uint32_t GetRegisterFormat() override { return m_eRegisterFormat; }
    void SetRegisterFormat(uint32_t format) override { m_eRegisterFormat = format; }
    int32_t Reset() override;
    void GetSettings(FormatSettings& settings) override;
    bool SetSettings(const FormatSettings& settings) override;
    int32_t WriteRegisterValue(uint32_t value) override;
    int32_t WriteRegisterValueBits(uint32_t value, uint64_t minimumBits) override;
    int32_t WriteValue(const CQvVariant& value, uint64_t defaultDigits) override;
    int32_t WriteValueAs(const CQvVariant& value, uint64_t defaultDigits, uint32_t format, uint64_t length) override;
    int32_t WriteSeparator() override;
    int32_t GetBinaryElementFormat(int64_t* pElementSize, int64_t* pHeaderlessCount, uint8_t* pBinary, uint8_t* pSwap,
                                   uint16_t* pVarType) override;
    // Binary values already under one block header; the binary writers
    // count it down.
    void SetHeaderlessCount(uint64_t count) override { m_iHeaderlessCount = count; }
    void ClearHeaderlessCount() override { m_iHeaderlessCount = 0; }
    int32_t WriteBlockHeader(uint64_t count, uint64_t elementSize) override;
    void GetSettingsText(Text& text) override;
    void BeginBlock() override;
    int32_t EndBlock() override;
    int32_t WriteArray(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind) override;
    int32_t WriteArrayAs(uint8_t separatorFirst, const CQvVariant& array, uint32_t kind, uint32_t format,
                         uint64_t length) override;
    int32_t WriteArrays(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays,
                        const uint32_t* pKinds) override;
    int32_t WriteArraysAs(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays, const uint32_t* pKinds,
                          uint32_t format, uint64_t length) override;
    void GetLastError(int16_t* pCode, Text& text) override;

private:
    // Records the error and answers Refused.
    int32_t Refuse(int16_t code);
    // The length slot of a data format 1 to 8, else null.
    uint64_t* LengthOf(uint32_t format);
    int32_t Refuse(int16_t code, const std::string& text);
    int32_t WriteData(const std::string& text);
    int32_t WriteBytes(const void* pBytes, uint64_t count);
    // The element layout of format and length, as GetBinaryElementFormat.
    int32_t ElementFormat(uint32_t format, uint64_t length, int64_t* pSize, bool* pBinary, uint16_t* pVarType);
    std::string SettingsText(uint32_t format, uint64_t length) const;
    int32_t WriteBinary(const CQvVariant& value, uint32_t format, uint64_t length);
    int32_t WriteRadix(const CQvVariant& value, uint32_t format, uint64_t minimumDigits);
    int32_t WritePackedLiteral(const std::string& text);
    // Arrays: one formatter per array, all of equal length.
    int32_t WriteArrayList(uint8_t separatorFirst, uint64_t count, const CQvVariant* pArrays, const uint32_t* pKinds,
                           uint32_t format, uint64_t length);

    IResponseWriter* m_pOutput = nullptr;
    uint32_t m_eByteOrder = ScpiByteOrder_Normal;
    uint32_t m_eDataFormat = ScpiDataFormat_Ascii;
    uint64_t m_aLengths[8] = {0, 16, 16, 64, 0, 0, 0, 0};  // ASCii to PACKed
    uint8_t m_bBooleanOption = 0;
    uint32_t m_eRegisterFormat = ScpiRegisterFormat_Ascii;
    uint64_t m_iHeaderlessCount = 0;
    bool m_bCollecting = false;
    std::string m_sCollected;
    int16_t m_iLastError = 0;
    std::string m_sLastErrorText;
};

}  // namespace QvOrvane
