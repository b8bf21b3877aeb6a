#pragma once
// Stand-in for the FORMat part of an SCPI manager until it comes: every write
// answers 0 and is recorded. Threading: safe from any thread.

#include "QvObjectData.h"
#include "QvPlaceholderCalls.h"
#include "QvScpiManagerInterfaces.h"

namespace QvOrvane {

class CScpiSubsystemFormatPlaceholder : public IQVScpiSubsystemFormat, public CObjectDataReference {
public:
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

protected:
    ~CScpiSubsystemFormatPlaceholder() override = default;
};

}  // namespace QvOrvane
