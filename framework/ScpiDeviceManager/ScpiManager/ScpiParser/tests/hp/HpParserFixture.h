#pragma once
// The HP-syntax parser over a flat HP command set with a recording sink,
// driven the way an SCPI manager drives it. A probe subclass keeps what each
// pass left in the parser (pending error, input state, header).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ParserFixture.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvScpiParserHp.h"

namespace QvParserTest {

// Command numbers of the HP fixture set (nodata; data is +10).
enum EHpCommand : uint32_t { kAB = 1, kABC = 2, kXY = 3, kBLK = 4, kTXT = 5, kEX = 6, kRAW = 7 };
constexpr uint32_t kDataId = 10;

// AB (keyword D or ON, or an integer), ABC (number with unit V or MV), XY
// (one suffix digit, then a number), BLK (block data), TXT (string), EX (one
// suffix digit of 1 to 4, then a number), RAW (the rest of the line).
std::vector<CMD_SET_RECORD> HpFixtureTree();
// Two leaves of 15-character keys, ABCDEFGHIJKLMNO (8) and ABCDEFGHIJKLMNA
// (9), each with a number.
std::vector<CMD_SET_RECORD> HpLongKeyTree();

// What one ParseTokens pass left.
struct SHpPass {
    int16_t pendingError;
    int32_t inputState;
    std::string header;
};

class ProbeHpParser final : public CScpiParserHp {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVScpiParser || id == QvIID_IQVInterfaceBase ? static_cast<IQVScpiParser*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    std::vector<SHpPass> passes;

protected:
    void ParseTokens() override
    {
        CScpiParserHp::ParseTokens();
        passes.push_back({GetPendingError(), GetInputState(), GetCommandHeader().c_str()});
    }
};

// The connection's input with the waiting reads recorded.
class WaitRecordingBuffer : public MessageBuffer {
public:
    struct SWait {
        uint64_t offset;
        uint32_t wait;
    };
    int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t wait, char* pDestination, uint64_t* pRead) override
    {
        waits.push_back({offset, wait});
        return MessageBuffer::ReadTimeout(offset, count, wait, pDestination, pRead);
    }
    std::vector<SWait> waits;
};

class HpParserTest : public ::testing::Test {
protected:
    HpParserTest();
    ~HpParserTest() override;

    void AddHpSet(const char* name, const std::vector<CMD_SET_RECORD>& records, RecordingSink& setSink);
    int32_t RunOnce();
    // Sets the message and runs units until a result other than 0.
    std::vector<int32_t> Run(const std::string& message);
    std::vector<SQueuedError> TakeErrors() { return std::exchange(errors, {}); }

    ::testing::NiceMock<MockParserLanguage> language;
    ::testing::NiceMock<MockTraceSink> traceSink;
    ::testing::NiceMock<MockInstrumentLocking> locking;
    ::testing::NiceMock<MockErrorManagement> errorManagement;
    ::testing::NiceMock<MockDeviceManagement> deviceManagement;
    ::testing::NiceMock<MockChannelManagement> channelManagement;
    WaitRecordingBuffer input;
    NullReply reply;
    RecordingSink sink;
    std::vector<CMD_SET_RECORD> tree;
    std::vector<SQueuedError> errors;
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<ProbeHpParser> parser;
};

}  // namespace QvParserTest
