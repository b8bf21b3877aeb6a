/*
 * Gives tests one object that answers interface queries and records the replies written to it. The
 * constructor connects the error, status and FORMat parts to the object itself, and GetInterface
 * then hands out each part by its id. Unit and data writes both end in Append, which builds the
 * reply text, while counters note how the writes arrived. Tests set the public fields to hide a
 * part or make writes fail, then read the recorded reply. Two free functions build the parameters
 * to go with it.
 */
#pragma once
// A manager made of the real error, status and FORMat parts with a recording
// output buffer as its own part, so that the execution data finds every part
// through the output buffer, and helpers that build parsed parameters.

#include <cstring>
#include <string>
#include <vector>

#include "QvScpiManagerInterfaces.h"
#include "QvScpiParameter.h"
#include "QvVariant.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiOutputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiSubsystemFormat.h"

namespace QvExecTest {

using namespace QvOrvane;

class ExecManager : public IErrorManagementContext,
                    public IStatusManagementContext,
                    public CScpiErrorManagement,
                    public CScpiStatusManagement,
                    public CScpiSubsystemFormat,
                    public IQVScpiOutputBuffer,
                    public IResponseWriter {
public:
    // The base constructors get a pointer to an object that is not finished yet. Connecting the
    // parts waits for the body, when all bases exist.
    ExecManager() : CScpiErrorManagement(this, 16, 128), CScpiStatusManagement(this)
    {
        // The calls name their base because each of the three parts has a Connect of its own.
        CScpiErrorManagement::Connect(this, this);
        CScpiStatusManagement::Connect(this, nullptr, nullptr);
        CScpiSubsystemFormat::Connect(this);
        CreateRegister(GetStandardStatusRegister("STATus:QUEStionable"));
    }

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        case IQVInterfaceBase::InterfaceId:
            // The cast goes through the output buffer to pick one definite path to the base
            // interface. The result travels as void*, so each case must convert to exactly the
            // type its id stands for.
            return static_cast<IQVInterfaceBase*>(static_cast<IQVScpiOutputBuffer*>(this));
        case IQVScpiErrorManagement::InterfaceId: return static_cast<IQVScpiErrorManagement*>(this);
        case IQVScpiStatusManagement::InterfaceId:
            // With the flag off the part looks absent, which lets a test run the code under test
            // without it.
            return bStatusPart ? static_cast<IQVScpiStatusManagement*>(this) : nullptr;
        case IQVScpiSubsystemFormat::InterfaceId:
            return bFormatPart ? static_cast<IQVScpiSubsystemFormat*>(this) : nullptr;
        case IQVScpiOutputBuffer::InterfaceId: return static_cast<IQVScpiOutputBuffer*>(this);
        default: return nullptr;
        }
    }
    // Nothing is counted or deleted through the interface, so the test owns the object and can
    // keep it on the stack.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    // The output buffer: units joined by ';' as the final write sends them.
    int32_t WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        Append(count, pBytes, pWritten);
        // Cleared after Append, so the next write with bytes starts a new unit. WriteData "1,",
        // WriteUnit "2" and WriteUnit "3" give "1,2;3".
        bUnitOpen = false;
        ++units;
        return result;
    }
    int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        Append(count, pBytes, pWritten);
        // Keeps the caller's address, not a copy, so it is valid only as long as the caller's
        // bytes are.
        lastData = pBytes;
        ++dataWrites;
        return result;
    }
    int32_t WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteUnit(count, pBytes, pWritten);
    }
    int32_t WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteData(count, pBytes, pWritten);
    }
    int32_t EndMessage() override { return 0; }
    int32_t FlushPartial() override { return 0; }
    void Clear() override {}
    uint64_t GetCapacity() override { return 1u << 20; }
    // Stays at 1048576 however much is written, so the space never appears to shrink.
    uint64_t GetFreeSpace() override { return 1u << 20; }
    bool SetTerminator(const char*) override { return true; }
    void SuppressTerminator() override {}
    // Sets the caller's pointer to null as well as returning null, so no direct write position is
    // offered.
    char* GetWritePointer(char** ppPointer) override { return ppPointer != nullptr ? *ppPointer = nullptr : nullptr; }
    void SetWritePointer(char*) override {}
    bool HasData() override { return false; }

    std::string NextErrorText()
    {
        int16_t code = 0;
        IQVScpiErrorManagement::Text text;
        GetNextError(&code, text);
        return text.c_str();
    }

    std::string reply;
    int units = 0;
    int dataWrites = 0;
    const char* lastData = nullptr;  // the bytes of the last partial write
    // A non-zero value is returned by the write calls, which then report 0 bytes written and leave
    // the reply alone. The counters still go up.
    int32_t result = 0;
    bool bStatusPart = true;
    bool bFormatPart = true;

private:
    void Append(uint64_t count, const char* pBytes, uint64_t* pWritten)
    {
        if (result == 0) {
            // The separator goes in only before the first bytes of a later unit. An empty write
            // adds none and does not open a unit.
            if (!bUnitOpen && units > 0 && count > 0) {
                reply += ';';
            }
            bUnitOpen = bUnitOpen || count > 0;
            reply.append(pBytes, count);
        }
        *pWritten = result == 0 ? count : 0;
    }
    bool bUnitOpen = false;
};

inline SScpiParameter Param(uint32_t kind, const char* text = "", uint32_t value = 0)
{
    SScpiParameter p;
    p.m_uKind = kind;
    p.m_uValue = value;
    // The length comes from strlen, so a text with an inner NUL would be cut there.
    p.SetBufferText(text, std::strlen(text));
    return p;
}

inline SScpiParameter Number(const char* text)
{
    return Param(ScpiParameter_Numeric, text);
}

}  // namespace QvExecTest
