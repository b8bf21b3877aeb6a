#pragma once
// Fakes of the services the parser calls: the connection's input buffer (a
// real in-memory one, with the manager's handling of the header path), and
// GoogleMock fakes of the error, device and channel management, the
// instrument locking, the parser-language settings and the trace sink.

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "CopyingInputReads.h"
#include "QvEvent.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParameter.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/QvScpiInstrumentLocking.h"
#include "ScpiDeviceManager/QvScpiParserLanguage.h"

#include <functional>
#include <stdexcept>

#include "NotCountedObject.h"
#include "NullTraceSink.h"

namespace QvParserTest {

using namespace QvOrvane;

class MockErrorManagement : public IQVScpiErrorManagement {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiErrorManagement*>(this) : nullptr;
    }
    MOCK_METHOD(void, AddError, (int16_t code, const char* pInfo), (override));
    MOCK_METHOD(void, AddErrorNoNotify, (int16_t code, const char* pInfo), (override));
    MOCK_METHOD(void, GetNextError, (int16_t * pCode, Text& text), (override));
    MOCK_METHOD(void, ClearErrorQueue, (), (override));
    MOCK_METHOD(uint64_t, GetErrorCount, (), (override));
    MOCK_METHOD(int32_t, WriteErrorResponse, (bool bCodesOnly, bool bAll), (override));
    MOCK_METHOD(void, AddErrorEx, (int16_t code, const char* pInfo, const QvUuid& id, const char* pExtra), (override));
    MOCK_METHOD(void, GetNextErrorEx, (int16_t * pCode, Text& text, QvUuid& id, Text& extra), (override));
    MOCK_METHOD(void, GetQueueSizes, (uint64_t * pQueueSize, uint64_t* pInfoLength), (override));
    MOCK_METHOD(void, SetQueueSizes, (uint64_t queueSize, uint64_t infoLength), (override));
    MOCK_METHOD(bool, IsLockWaitAllowed, (), (override));
    MOCK_METHOD(void, SetLockWaitAllowed, (bool bAllowed), (override));
    MOCK_METHOD(const std::atomic<bool>*, GetLockWaitWord, (), (override));
};

class MockDeviceManagement : public IQVScpiDeviceManagement {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiDeviceManagement*>(this) : nullptr;
    }
    MOCK_METHOD(void, Trigger, (bool), (override));
    MOCK_METHOD(void, DeviceClear, (bool), (override));
    MOCK_METHOD(int32_t, Calibrate, (), (override));
    MOCK_METHOD(bool, Selftest, (), (override));
    MOCK_METHOD(std::string&, GetOptions, (std::string&), (override));
    MOCK_METHOD(void, SetText, (const char*), (override));
    MOCK_METHOD(std::string&, GetText, (std::string&), (override));
    MOCK_METHOD(CQvEvent*, GetDeviceClearEvent, (), (override));
    MOCK_METHOD(CQvEvent*, GetStopEvent, (), (override));
    MOCK_METHOD(uint32_t, GetRemotePath, (), (override));
    MOCK_METHOD(void, SetRemotePath, (uint32_t), (override));
    MOCK_METHOD(uint32_t, GetInstrument, (), (override));
    MOCK_METHOD(void, SetInstrument, (uint32_t), (override));
    MOCK_METHOD(uint32_t, GetLockTimeout, (), (override));
    MOCK_METHOD(void, SetLockTimeout, (uint32_t), (override));
    MOCK_METHOD(void, NotifyReset, (), (override));
    MOCK_METHOD(void, NotifyPreset, (), (override));
    MOCK_METHOD(ELockWaitMode, GetLockWaitMode, (), (override));
};

class MockChannelManagement : public IQVScpiChannelManagement {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiChannelManagement*>(this) : nullptr;
    }
    MOCK_METHOD(bool, GetCurrentConnection, (std::string & name, IQVScpiChannel** ppChannel), (override));
    MOCK_METHOD(void, GetConnections, (std::vector<CInterfacePtr<IQVScpiChannel>> & channels), (override));
};

// The real settings, with the options the SCPI parser reads mocked.
class MockParserLanguage : public CScpiParserLanguage {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiParserLanguage*>(this) : nullptr;
    }
    MOCK_METHOD(bool, GetRelaxedSyntax, (), (override));
    MOCK_METHOD(bool, GetConsumeTrailingWhiteSpace, (), (override));
    MOCK_METHOD(bool, GetStreamBlockData, (), (override));
    MOCK_METHOD(bool, GetAbbreviation, (), (override));
    MOCK_METHOD(bool, IsModeSet, (uint32_t mask), (override));
};

// Only the execution-time notification is mocked; the others are ignored.
class MockTraceSink : public QvTest::NullTraceSink {
public:
    MOCK_METHOD(void, TraceCommandExecuted, (uint32_t cookie, SQvCommandTiming* pRecord), (override));
};

// The real locking, with the parser's lock check mocked; it also answers the
// parser-language settings and the trace sink.
class MockInstrumentLocking : public CScpiInstrumentLocking {
public:
    MockInstrumentLocking() : CScpiInstrumentLocking(nullptr) {}
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == InterfaceId || id == -10) {
            return static_cast<IQVScpiInstrumentLocking*>(this);
        }
        if (id == IQVScpiParserLanguage::InterfaceId) {
            return static_cast<IQVScpiParserLanguage*>(language);
        }
        if (id == IQVScpiTraceNotificationSink::InterfaceId) {
            return static_cast<IQVScpiTraceNotificationSink*>(traceSink);
        }
        return nullptr;
    }
    MOCK_METHOD(bool, GetUnlockEvents, (uint32_t instrument, const SQvLockSource& source, CQvEvent** ppUnlockEvent),
                (override));
    // No word of its own: the mocked check is asked for every command.
    const std::atomic<uint64_t>* GetFreeWord() override { return nullptr; }

    MockParserLanguage* language = nullptr;
    MockTraceSink* traceSink = nullptr;
};

// One connection's input buffer over a message held in memory. Consumed
// bytes are discarded from the front; the header path is committed by the
// parser and handed back, as the manager does, before the next unit.
class MessageBuffer : public IQVScpiInputBuffer {
public:
    QV_NOT_COUNTED_OBJECT

    void* GetInterface(int32_t id) override
    {
        switch (id) {
        case -10:
        case IQVScpiInputBuffer::InterfaceId: return static_cast<IQVScpiInputBuffer*>(this);
        case IQVScpiErrorManagement::InterfaceId:
            return errors != nullptr ? static_cast<IQVScpiErrorManagement*>(errors) : nullptr;
        case IQVScpiDeviceManagement::InterfaceId:
            return device != nullptr ? static_cast<IQVScpiDeviceManagement*>(device) : nullptr;
        case IQVScpiChannelManagement::InterfaceId:
            return channels != nullptr ? static_cast<IQVScpiChannelManagement*>(channels) : nullptr;
        default: return nullptr;
        }
    }

    void SetMessage(const std::string& message)
    {
        m_data.assign(message.begin(), message.end());
        m_committedPath.clear();
        m_workingPath.clear();
    }
    // What the manager does before offering the next unit.
    void NextUnit()
    {
        m_workingPath = m_committedPath;
        m_committedPath.clear();
    }
    // The end of the message: the path starts at the root again.
    void EndMessage() { m_committedPath.clear(); }

    int32_t GetPointer(uint64_t offset, uint64_t maxCount, const char** ppData, uint64_t* pCount,
                       uint8_t* pEndOfMessage) override
    {
        ++reads;
        if (!scriptedResults.empty()) {
            const int32_t r = scriptedResults.front();
            scriptedResults.erase(scriptedResults.begin());
            if (r != 0) {
                return r;
            }
        }
        *ppData = nullptr;
        *pCount = 0;
        *pEndOfMessage = 1;
        if (offset >= m_data.size()) {
            return 0;
        }
        if (bounded && offset >= capacity) {
            // A bounded buffer would wait here for room that never comes.
            ADD_FAILURE() << "read at " << offset << " beyond the capacity " << capacity;
            return QvScpiInput_Closed;
        }
        *ppData = m_data.data() + offset;
        *pCount = std::min<uint64_t>(maxCount, m_data.size() - offset);
        if (bounded) {
            *pCount = std::min<uint64_t>(*pCount, capacity - offset);
        }
        *pEndOfMessage = offset + *pCount == m_data.size() ? 1 : 0;
        return 0;
    }
    void Discard(uint64_t count, uint8_t) override
    {
        m_data.erase(m_data.begin(),
                     m_data.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, m_data.size())));
    }
    void ClearEnd() override {}
    uint64_t GetMaxSize() override { return capacity; }
    uint64_t GetFillLevel() override { return bounded ? std::min<uint64_t>(m_data.size(), capacity) : m_data.size(); }
    void SetHeaderPath(uint64_t lengthPlusOne, const char* pText) override
    {
        m_committedPath.assign(pText, lengthPlusOne - 1);
        storedPaths.push_back(m_committedPath);
    }
    // The copying reads, over GetPointer.
    int32_t Read(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead) override
    {
        return ParserTest::CopyingRead(*this, offset, count, pDestination, pRead);
    }
    int32_t ReadLine(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead, uint8_t* pEnd,
                     uint8_t* pReset) override
    {
        return ParserTest::CopyingReadLine(*this, offset, count, pDestination, pRead, pEnd, pReset);
    }
    bool Insert(uint64_t, const char*, uint64_t) override { return true; }
    int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t, char* pDestination, uint64_t* pRead) override
    {
        return Read(offset, count, pDestination, pRead);
    }
    void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) override
    {
        *pLengthPlusOne = m_workingPath.size() + 1;
        *ppText = m_workingPath.c_str();
    }

    std::string Remaining() const { return std::string(m_data.begin(), m_data.end()); }

    MockErrorManagement* errors = nullptr;
    MockDeviceManagement* device = nullptr;
    MockChannelManagement* channels = nullptr;
    uint64_t capacity = 1048576;
    // Holds at most capacity bytes: later bytes arrive only after a discard.
    bool bounded = false;
    std::vector<int32_t> scriptedResults;
    std::vector<std::string> storedPaths;
    int reads = 0;

private:
    std::vector<char> m_data;
    std::string m_committedPath;
    std::string m_workingPath;
};

class NullReply : public IQVScpiOutputBuffer {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiOutputBuffer*>(this) : nullptr;
    }
    int32_t WriteUnit(uint64_t, const char*, uint64_t* pWritten) override
    {
        *pWritten = 0;
        return 0;
    }
    int32_t WriteData(uint64_t, const char*, uint64_t* pWritten) override
    {
        *pWritten = 0;
        return 0;
    }
    int32_t WriteUnitDirect(uint64_t n, const char* p, uint64_t* pWritten) override
    {
        return WriteUnit(n, p, pWritten);
    }
    int32_t WriteDataDirect(uint64_t n, const char* p, uint64_t* pWritten) override
    {
        return WriteData(n, p, pWritten);
    }
    int32_t EndMessage() override
    {
        ++flushes;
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
    bool HasData() override { return false; }
    int flushes = 0;
};

// One call of an execution sink with copies of what it was handed.
struct SSinkCall {
    uint32_t command = 0;
    bool query = false;
    uint32_t instrument = 0;
    uint32_t subInstrument = 0;
    std::vector<uint32_t> suffixes;
    std::vector<SScpiParameter> parameters;
    std::vector<std::string> texts;
    std::string unitText;
};

// An execution sink that records its calls and answers a scripted result.
class RecordingSink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    int32_t Execute(IQVScpiParser* pContext, uint32_t instrument, uint32_t subInstrument, uint32_t command,
                    uint8_t bQuery, const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t parameterCount,
                    const SScpiParameter* pParameters, const char* pUnitText, IQVScpiOutputBuffer*) override
    {
        SSinkCall call;
        call.command = command;
        call.query = bQuery != 0;
        call.instrument = instrument;
        call.subInstrument = subInstrument;
        call.suffixes.assign(suffixes, suffixes + QvScpiSuffixCount);
        for (uint64_t i = 0; i < parameterCount; ++i) {
            call.parameters.push_back(pParameters[i]);
            call.texts.emplace_back(pParameters[i].m_pText, pParameters[i].m_uTextLength);
        }
        call.unitText = pUnitText != nullptr ? pUnitText : "";
        calls.push_back(call);
        if (onExecute) {
            onExecute(pContext);
        }
        if (throwOnExecute) {
            throw std::runtime_error("sink fault");
        }
        return result;
    }

    std::vector<SSinkCall> calls;
    int32_t result = 0;
    bool throwOnExecute = false;
    std::function<void(IQVScpiParser*)> onExecute;
};

}  // namespace QvParserTest
