#pragma once
// Stand-in for the FORMat part of an SCPI manager until it comes: every write
// answers 0 and is recorded, the settings are kept as given. Threading: safe from any thread.

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiSubsystemFormatPlaceholder : public IQVScpiSubsystemFormat, public CObjectDataReference {
public:
    uint32_t GetByteOrder() override { return m_Settings.m_eByteOrder; }
    void SetByteOrder(uint32_t order) override { m_Settings.m_eByteOrder = order; }
    uint32_t GetDataFormat() override { return m_Settings.m_eDataFormat; }
    void SetDataFormat(uint32_t format) override { m_Settings.m_eDataFormat = format; }
    uint64_t GetDataLength() override { return m_Settings.m_iLength; }
    bool SetDataLength(uint64_t length) override
    {
        m_Settings.m_iLength = length;
        return true;
    }
    uint8_t GetBooleanOption() override { return m_Settings.m_bBooleanOption; }
    void SetBooleanOption(uint8_t value) override { m_Settings.m_bBooleanOption = value; }
    uint32_t GetRegisterFormat() override { return m_Settings.m_eRegisterFormat; }
    void SetRegisterFormat(uint32_t format) override { m_Settings.m_eRegisterFormat = format; }
    int32_t Reset() override
    {
        m_FormatCalls.Record("Reset");
        m_Settings = {1, 1, 0, 0, 1};
        return 0;
    }
    void GetSettings(FormatSettings& settings) override { settings = m_Settings; }
    bool SetSettings(const FormatSettings& settings) override
    {
        m_Settings = settings;
        return true;
    }
    int32_t WriteRegisterValueBits(uint32_t, uint64_t) override
    {
        m_FormatCalls.Record("WriteRegisterValueBits");
        return 0;
    }
    void GetSettingsText(Text& text) override { text.Clear(); }
    void GetLastError(int16_t* pCode, Text& text) override
    {
        *pCode = 0;
        text.Clear();
    }
    int32_t WriteRegisterValue(uint32_t) override
    {
        m_FormatCalls.Record("WriteRegisterValue");
        return 0;
    }
    int32_t WriteDouble(double) override
    {
        m_FormatCalls.Record("WriteDouble");
        return 0;
    }
    int32_t WriteSeparator() override
    {
        m_FormatCalls.Record("WriteSeparator");
        return 0;
    }
    int32_t GetBinaryLayout(uint32_t* pValueSize, uint32_t* pSecondSize, bool* pBinary, bool* pSwap,
                            uint16_t* pVarType) override
    {
        m_FormatCalls.Record("GetBinaryLayout");
        *pValueSize = 0;
        *pSecondSize = 0;
        *pBinary = false;
        *pSwap = false;
        *pVarType = 0;
        return 0;
    }

    CPlaceholderCalls m_FormatCalls;
    FormatSettings m_Settings{1, 1, 0, 0, 1};

protected:
    ~CScpiSubsystemFormatPlaceholder() override = default;
};

}  // namespace QvOrvane
