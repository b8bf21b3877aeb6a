/*
 * Lets a test run the error and status parts together and see what leaves them. Both parts are
 * base classes of one object that serves as their manager and, through the fakes, as their
 * context, so one IsScpi answer holds for both. Replies go to the output member, which joins them
 * into one string with ';' and newlines. PropagateStatusByte appends the current STB and SRE to a
 * list under a lock and sets the service request event from bit 6. Construction has a fixed order:
 * the parts, then Connect, then the two standard registers.
 */
#pragma once
// A manager made of the real error and status parts, a recording output
// buffer and the fakes of the two parts' contexts (FakeErrorContext: language
// values, error texts, observer signals; FakeStatusContext: language values,
// global operations), with one parser language for both; it records the
// status byte handed to the channels.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeClearSource.h"
#include "FakeErrorContext.h"
#include "FakeStatusContext.h"
#include "QvEvent.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorManagement.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiOutputBuffer.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiStatusManagement.h"

namespace QvStatusTest {

using namespace QvOrvane;

// Response units as the output buffer's final write would join them.
class RecordingOutput : public IQVScpiOutputBuffer, public IResponseWriter {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        // The cast picks the output buffer base: the class has two bases and void* keeps no type,
        // so the address must be that of the interface the caller casts to.
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiOutputBuffer*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    // Ends the open unit, so the next write starts with ';'. WriteData("1,"), WriteUnit("2") and
    // WriteUnit("3") give "1,2;3". The unit is counted even when m_iResult makes the write fail.
    int32_t WriteUnit(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        Append(count, pBytes, pWritten);
        m_bUnitOpen = false;
        ++m_iUnits;
        return m_iResult;
    }
    int32_t WriteData(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        Append(count, pBytes, pWritten);
        return m_iResult;
    }
    int32_t WriteUnitDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteUnit(count, pBytes, pWritten);
    }
    int32_t WriteDataDirect(uint64_t count, const char* pBytes, uint64_t* pWritten) override
    {
        return WriteData(count, pBytes, pWritten);
    }
    int32_t EndMessage() override
    {
        // After a newline Append adds no ';', so the next message begins without one.
        m_sReply += '\n';
        return 0;
    }
    int32_t FlushPartial() override { return 0; }
    void Clear() override {}
    uint64_t GetCapacity() override { return 0; }
    uint64_t GetFreeSpace() override { return 0; }
    bool SetTerminator(const char*) override { return true; }
    void SuppressTerminator() override {}
    char* GetWritePointer(char** pp) override { return *pp = nullptr; }
    void SetWritePointer(char*) override {}
    bool HasData() override { return !m_sReply.empty(); }

    std::string m_sReply;
    int m_iUnits = 0;
    // A value other than 0 also makes the writes drop their bytes and report 0 written.
    int32_t m_iResult = 0;  // what every write answers

private:
    void Append(uint64_t count, const char* pBytes, uint64_t* pWritten)
    {
        if (m_iResult == 0) {
            if (!m_bUnitOpen && !m_sReply.empty() && m_sReply.back() != '\n') {
                m_sReply += ';';
            }
            m_bUnitOpen = true;
            m_sReply.append(pBytes, count);
        }
        *pWritten = m_iResult == 0 ? count : 0;
    }
    bool m_bUnitOpen = false;
};

struct SStatusSent {
    uint8_t stb;
    uint8_t sre;
};

// The fakes are listed before the parts because bases are constructed in this order and each
// part's constructor receives a pointer to its fake.
class TestManager : public QvManagerTest::FakeErrorContext,
                    public QvManagerTest::FakeStatusContext,
                    public CScpiErrorManagement,
                    public CScpiStatusManagement {
public:
    explicit TestManager(uint64_t queueSize = 16, uint64_t infoLength = 128)
        : CScpiErrorManagement(static_cast<FakeErrorContext*>(this), queueSize, infoLength),
          CScpiStatusManagement(static_cast<FakeStatusContext*>(this))
    {
        // Done in the body because output, clearSource and stop are members, constructed only
        // after the base classes.
        CScpiErrorManagement::Connect(this, &output);
        CScpiStatusManagement::Connect(this, &clearSource, &stop);
        CreateRegister(GetStandardStatusRegister("STATus:OPERation"));
        CreateRegister(GetStandardStatusRegister("STATus:QUEStionable"));
    }

    // IQVInterfaceBase of the whole manager.
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        switch (id) {
        case IQVScpiErrorManagement::InterfaceId: return static_cast<IQVScpiErrorManagement*>(this);
        case IQVScpiStatusManagement::InterfaceId: return static_cast<IQVScpiStatusManagement*>(this);
        case IQVScpiOutputBuffer::InterfaceId: return static_cast<IQVScpiOutputBuffer*>(&output);
        default: return nullptr;
        }
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    // Both parts see one parser language.
    bool IsScpi() override { return scpi; }
    void PropagateStatusByte() override
    {
        // Read before sentLock is taken, and the event is set after its release, so no call into
        // the status part runs under the lock.
        const SChannelStatus status = GetChannelStatus();
        {
            std::lock_guard<std::mutex> lock(sentLock);
            sent.push_back({status.m_iSTB, status.m_iSRE});
        }
        SetServiceRequestEvent((status.m_iSTB & 0x40) != 0);
    }

    SStatusSent LastSent()
    {
        std::lock_guard<std::mutex> lock(sentLock);
        // With nothing sent yet the answer is 0, 0, which looks the same as a sent pair of zeros.
        return sent.empty() ? SStatusSent{0, 0} : sent.back();
    }

    bool scpi = true;
    QvManagerTest::FakeClearSource clearSource;
    // Refers into clearSource, which therefore has to stay declared above it.
    CQvEvent& deviceClear = clearSource.event;  // the waiting message's clear signal
    CQvEvent stop{true, false};
    RecordingOutput output;
    std::mutex sentLock;
    std::vector<SStatusSent> sent;
};

// The next entry in response form.
inline std::string NextError(IQVScpiErrorManagement& errors)
{
    int16_t code = 0;
    IQVScpiErrorManagement::Text text;
    errors.GetNextError(&code, text);
    return text.c_str();
}

}  // namespace QvStatusTest
