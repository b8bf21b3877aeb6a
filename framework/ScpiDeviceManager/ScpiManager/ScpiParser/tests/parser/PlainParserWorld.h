#pragma once
// A parser over the fixture tree with plain (non-mock) fakes of the services
// it calls, for the fuzz target and the benchmark.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CopyingInputReads.h"
#include "FixtureTree.h"
#include "QvComponentManagement.h"
#include "QvEmbeddedShell.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiDeviceManager/QvScpiInstrumentLocking.h"
#include "ScpiDeviceManager/QvScpiParserLanguage.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParser.h"

#include "NotCountedObject.h"
#include "NullTraceSink.h"

namespace QvParserTest {

using namespace QvOrvane;

class Host : public CEmbeddedShell::CDeviceCallbacks {
public:
    std::string GetDeviceName() override { return "ParserFuzz"; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& d) override
    {
        d.clear();
        return true;
    }
    void OnErrorReport(CErrorObject*) override {}
};

// The real settings; the first input byte of the fuzz target picks the
// options the SCPI parser reads.
class Language : public CScpiParserLanguage {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiParserLanguage*>(this) : nullptr;
    }
    bool GetRelaxedSyntax() override { return (settings & 0x1) != 0; }
    bool GetConsumeTrailingWhiteSpace() override { return (settings & 0x2) != 0; }
    bool GetStreamBlockData() override { return (settings & 0x4) != 0; }
    bool GetAbbreviation() override { return (settings & 0x8) != 0; }
    bool IsModeSet(uint32_t mask) override { return ((settings >> 4) & mask & 0x7) != 0; }
    uint8_t settings = 0;
};

using TraceSink = QvTest::NullTraceSink;

// The real locking, without locks; it also answers the settings and the sink.
class Locking : public CScpiInstrumentLocking {
public:
    Locking() : CScpiInstrumentLocking(nullptr) {}
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == InterfaceId || id == -10)
            return static_cast<IQVScpiInstrumentLocking*>(this);
        if (id == IQVScpiParserLanguage::InterfaceId)
            return static_cast<IQVScpiParserLanguage*>(language);
        if (id == IQVScpiTraceNotificationSink::InterfaceId)
            return static_cast<IQVScpiTraceNotificationSink*>(&trace);
        return nullptr;
    }
    Language* language = nullptr;
    TraceSink trace;
};

class Errors : public IQVScpiErrorManagement {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiErrorManagement*>(this) : nullptr;
    }
    void AddError(int16_t, const char* text) override
    {
        // The detail text must be readable up to its terminator.
        volatile size_t n = std::strlen(text);
        (void)n;
    }
    void AddErrorNoNotify(int16_t, const char*) override {}
    void GetNextError(int16_t*, Text&) override {}
    void ClearErrorQueue() override {}
    uint64_t GetErrorCount() override { return 0; }
    int32_t WriteErrorResponse(bool, bool) override { return 0; }
    void AddErrorEx(int16_t, const char*, const QvUuid&, const char*) override {}
    void GetNextErrorEx(int16_t*, Text&, QvUuid&, Text&) override {}
    void GetQueueSizes(uint64_t*, uint64_t*) override {}
    void SetQueueSizes(uint64_t, uint64_t) override {}
    bool IsLockWaitAllowed() override { return true; }
    void SetLockWaitAllowed(bool) override {}
    // Published as the manager's is.
    const std::atomic<bool>* GetLockWaitWord() override { return &lockWaitAllowed; }
    std::atomic<bool> lockWaitAllowed{true};
};

class Input : public IQVScpiInputBuffer {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        if (id == -10 || id == IQVScpiInputBuffer::InterfaceId)
            return static_cast<IQVScpiInputBuffer*>(this);
        if (id == IQVScpiErrorManagement::InterfaceId)
            return static_cast<IQVScpiErrorManagement*>(&errors);
        return nullptr;
    }
    int32_t GetPointer(uint64_t offset, uint64_t maxCount, const char** ppData, uint64_t* pCount,
                       uint8_t* pEnd) override
    {
        *ppData = nullptr;
        *pCount = 0;
        *pEnd = 1;
        if (offset < data.size()) {
            *ppData = data.data() + offset;
            *pCount = std::min<uint64_t>(maxCount, data.size() - offset);
            *pEnd = offset + *pCount == data.size() ? 1 : 0;
        }
        return 0;
    }
    void Discard(uint64_t count, uint8_t) override
    {
        data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(count, data.size())));
    }
    void ClearEnd() override {}
    uint64_t GetMaxSize() override { return 1048576; }
    uint64_t GetFillLevel() override { return data.size(); }
    void SetHeaderPath(uint64_t lengthPlusOne, const char* text) override { committed.assign(text, lengthPlusOne - 1); }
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
    void GetHeaderPath(uint64_t* lengthPlusOne, const char** text) override
    {
        *lengthPlusOne = working.size() + 1;
        *text = working.c_str();
    }
    std::vector<char> data;
    std::string committed;
    std::string working;
    Errors errors;
};

class Sink : public IQVScpiExecutionSink {
public:
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override
    {
        return id == InterfaceId || id == -10 ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    int32_t Execute(IQVScpiParser* context, uint32_t instrument, uint32_t subInstrument, uint32_t command,
                    uint8_t query, const uint32_t (&suffixes)[32], uint64_t count, const SScpiParameter* parameters,
                    const char* unitText, IQVScpiOutputBuffer* reply) override
    {
        volatile size_t sum = std::strlen(unitText);
        for (uint64_t i = 0; i < count; ++i) {
            sum = sum + parameters[i].m_uTextLength + std::strlen(parameters[i].m_pText);
        }
        if (exercise && command == 11) {
            context->ExecuteHeader(nullptr);
        }
        if (exercise && command == 20) {
            IQVScpiInputBuffer* input = nullptr;
            uint64_t offset = 0;
            context->GetInputOffset(&input, &offset);
        }
        if (exercise && command == 60) {
            // Reads every block through its reader, byte by byte.
            for (uint64_t i = 0; i < count; ++i) {
                IQVScpiBlockData* block = parameters[i].m_pBlockData;
                const char* piece = nullptr;
                uint64_t size = 0;
                while (block != nullptr && block->GetNextData(&piece, &size) == 0) {
                    for (uint64_t b = 0; b < size; ++b) {
                        sum = sum + static_cast<uint8_t>(piece[b]);
                    }
                }
            }
        }
        ++calls;
        if (application != nullptr) {
            application->Execute(context, instrument, subInstrument, command, query, suffixes, count, parameters,
                                 unitText, reply);
        }
        return exercise && command == 90 ? -7 : 0;
    }
    // Calls back into the parser and declines LOCK, to reach more paths.
    bool exercise = false;
    uint64_t calls = 0;
    // Also receives every command when set (not owned).
    IQVScpiExecutionSink* application = nullptr;
};

// The fixture tree and a second set over plain fakes, with a root that
// holds the locking and the settings.
struct CPlainParserWorld {
    CPlainParserWorld()
    {
        CEmbeddedShell::SetDeviceCallbacks(&host);
        root = CQVRoot::CreateInstance();
        QvQueryInterface<IQVComponentManagement>(root)->PutReferences(nullptr, nullptr, 0, 0);
        auto* reg = QvQueryInterface<IQVInterfaceRegistration>(root);
        locking.language = &language;
        reg->RegisterInterface(IQVScpiInstrumentLocking::InterfaceId, static_cast<IQVScpiInstrumentLocking*>(&locking));
        reg->RegisterInterface(IQVScpiParserLanguage::InterfaceId, static_cast<IQVScpiParserLanguage*>(&language));
        parser = std::make_unique<CQVScpiParser>();
        tree = QvParserTest::FixtureTree();
        other = QvParserTest::TimeOnlyTree(100);
        parser->AddCmdSet(
            SCmdSet::Build(&sink, tree.size() * 40, tree.data(), "Fixture", 0, true, true, false, "Other"));
        parser->AddCmdSet(SCmdSet::Build(&sink, other.size() * 40, other.data(), "Other", 1, true, true, false, ""));
        parser->SetInstrumentNumber(1);
    }
    Host host;
    IQVInterfaceBase* root = nullptr;
    Language language;
    Locking locking;
    Sink sink;
    std::vector<CMD_SET_RECORD> tree;
    std::vector<CMD_SET_RECORD> other;
    std::unique_ptr<CQVScpiParser> parser;

    // Runs one program message unit by unit as a manager does; the number of
    // RunParser calls, or 0 when the message did not end within maxUnits.
    size_t RunMessage(const char* bytes, size_t size, size_t maxUnits)
    {
        Input input;
        input.data.assign(bytes, bytes + size);
        for (size_t units = 1; units <= maxUnits; ++units) {
            input.working = input.committed;
            input.committed.clear();
            if (parser->RunParser(&input, nullptr) != 0) {
                return units;
            }
        }
        return 0;
    }
};

}  // namespace QvParserTest
