#pragma once
// A parser over the fixture tree with a recording sink, driven the way an
// SCPI manager drives it: RunParser once per unit until the message is done.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FixtureTree.h"
#include "ParserFakes.h"
#include "QvEmbeddedShell.h"
#include "QvErrorObject.h"
#include "QvInterfaceBase.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvQVScpiParser.h"

namespace QvParserTest {

// One RunParser call on the next unit of what the buffer holds.
int32_t RunUnit(IQVScpiParser& parser, MessageBuffer& input, IQVScpiOutputBuffer& reply);
// Sets the message and runs units until a result other than 0 (100 at the
// most); the results of all calls.
std::vector<int32_t> RunUnits(IQVScpiParser& parser, MessageBuffer& input, IQVScpiOutputBuffer& reply,
                              const std::string& message);

// Device callbacks that keep the messages of the error reports.
class ParserTestHost : public CEmbeddedShell::CDeviceCallbacks {
public:
    static ParserTestHost& Installed();
    std::string GetDeviceName() override { return "ParserTest"; }
    std::string GetSoftwareVersion() override { return "1.0"; }
    bool GetRuntimeDir(int32_t, std::string& directory) override
    {
        directory.clear();
        return true;
    }
    void OnErrorReport(CErrorObject* error) override;
    std::vector<std::string> messages;
};

// A root with the instrument locking and the parser-language settings
// registered, for as long as it lives.
class TestRoot {
public:
    TestRoot(IQVInterfaceBase* locking, IQVInterfaceBase* language);
    ~TestRoot();

private:
    IQVInterfaceBase* m_pRoot;
};

struct SQueuedError {
    int16_t code;
    std::string text;
    bool operator==(const SQueuedError& o) const { return code == o.code && text == o.text; }
};

class ParserTest : public ::testing::Test {
protected:
    ParserTest();
    ~ParserTest() override;

    // Registers a set on the parser, as the manager does.
    void AddSet(const char* name, const std::vector<CMD_SET_RECORD>& tree, RecordingSink& sink, uint32_t setType = 2,
                const char* extraText = "");
    // One RunParser call on what the buffer holds.
    int32_t RunOnce();
    // Sets the message and runs units until a result other than 0; returns
    // the results of all calls.
    std::vector<int32_t> Run(const std::string& message);
    // The result of the last call of Run.
    int32_t RunLast(const std::string& message) { return Run(message).back(); }
    std::vector<SQueuedError> TakeErrors() { return std::exchange(errors, {}); }

    ::testing::NiceMock<MockParserLanguage> language;
    ::testing::NiceMock<MockTraceSink> traceSink;
    ::testing::NiceMock<MockInstrumentLocking> locking;
    ::testing::NiceMock<MockErrorManagement> errorManagement;
    ::testing::NiceMock<MockDeviceManagement> deviceManagement;
    ::testing::NiceMock<MockChannelManagement> channelManagement;
    MessageBuffer input;
    NullReply reply;
    RecordingSink sink;
    std::vector<CMD_SET_RECORD> tree;
    std::vector<SQueuedError> errors;
    bool lockFlag = true;
    std::unique_ptr<TestRoot> root;
    std::unique_ptr<CQVScpiParser> parser;
};

}  // namespace QvParserTest
