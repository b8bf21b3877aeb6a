/*
 * Gives the parser mocked surroundings and feeds it messages unit by unit. The ParserTest
 * constructor sets the default answers of the mocks, then builds the root that registers the
 * locking and language interfaces, and last the parser with the fixture command set. RunUnits
 * passes a message through the buffer to RunParser, while errors added through the
 * error-management mock collect in a list.
 */
#include "ParserFixture.h"

#include "QvComponentManagement.h"
#include "QvInterfaceRegistration.h"
#include "QvObjectFactory.h"
#include "QvRoot.h"

namespace QvParserTest {

using ::testing::_;
using ::testing::Invoke;
using ::testing::Return;

ParserTestHost& ParserTestHost::Installed()
{
    // Created on the first call and not deleted, so the registered callback pointer stays valid
    // across tests.
    static ParserTestHost* host = [] {
        auto* h = new ParserTestHost;
        CEmbeddedShell::SetDeviceCallbacks(h);
        return h;
    }();
    return *host;
}

void ParserTestHost::OnErrorReport(CErrorObject* error)
{
    messages.push_back(std::string(error->GetAdditionalInfo().c_str()));
}

TestRoot::TestRoot(IQVInterfaceBase* locking, IQVInterfaceBase* language) : m_pRoot(CQVRoot::CreateInstance())
{
    QvQueryInterface<IQVComponentManagement>(m_pRoot)->PutReferences(nullptr, nullptr, 0, 0);
    auto* registration = QvQueryInterface<IQVInterfaceRegistration>(m_pRoot);
    registration->RegisterInterface(IQVScpiInstrumentLocking::InterfaceId, locking);
    registration->RegisterInterface(IQVScpiParserLanguage::InterfaceId, language);
}

TestRoot::~TestRoot()
{
    QvQueryInterface<IQVComponentManagement>(m_pRoot)->ReleaseReferences();
    DeleteCreatedObject(m_pRoot);
}

ParserTest::ParserTest()
{
    // The host outlives each test, so reports of an earlier one would still be in it.
    ParserTestHost::Installed().messages.clear();
    locking.language = &language;
    locking.traceSink = &traceSink;
    ON_CALL(locking, GetUnlockEvents(_, _, _)).WillByDefault(Invoke([](uint32_t, const SQvLockSource&, CQvEvent** e) {
        *e = nullptr;
        return true;
    }));
    ON_CALL(errorManagement, AddError(_, _)).WillByDefault(Invoke([this](int16_t code, const char* text) {
        errors.push_back({code, text != nullptr ? text : ""});
    }));
    ON_CALL(errorManagement, IsLockWaitAllowed()).WillByDefault(Invoke([this] { return lockFlag; }));
    ON_CALL(errorManagement, SetLockWaitAllowed(_)).WillByDefault(Invoke([this](bool b) { lockFlag = b; }));
    ON_CALL(deviceManagement, GetInstrument()).WillByDefault(Return(3));
    input.errors = &errorManagement;
    input.device = &deviceManagement;
    input.channels = &channelManagement;
    root = std::make_unique<TestRoot>(static_cast<IQVScpiInstrumentLocking*>(&locking),
                                      static_cast<IQVScpiParserLanguage*>(&language));
    parser = std::make_unique<CQVScpiParser>();
    // Differs from the 3 that GetInstrument answers, so a test can tell which number reached the
    // lock query.
    parser->SetInstrumentNumber(7);
    tree = FixtureTree();
    AddSet("Fixture", tree, sink);
}

ParserTest::~ParserTest()
{
    // Reverse order of creation: the parser goes while the root and its registered interfaces
    // still exist.
    parser.reset();
    root.reset();
}

void ParserTest::AddSet(const char* name, const std::vector<CMD_SET_RECORD>& records, RecordingSink& setSink,
                        uint32_t setType, const char* extraText)
{
    // The size is in bytes, not records. Only setType 1 is passed on as 1; the default 2 becomes
    // 0.
    SCmdSet set = SCmdSet::Build(&setSink, records.size() * sizeof(CMD_SET_RECORD), records.data(), name,
                                 setType == 1 ? 1 : 0, true, true, false, extraText);
    parser->AddCmdSet(set);
}

int32_t RunUnit(IQVScpiParser& parser, MessageBuffer& input, IQVScpiOutputBuffer& reply)
{
    input.NextUnit();
    return parser.RunParser(&input, &reply);
}

std::vector<int32_t> RunUnits(IQVScpiParser& parser, MessageBuffer& input, IQVScpiOutputBuffer& reply,
                              const std::string& message)
{
    input.SetMessage(message);
    std::vector<int32_t> results;
    // The result that stops the loop is kept as the last element: two good units give 0 and then
    // the completion code. The bound ends a run whose results stay 0.
    for (int i = 0; i < 100; ++i) {
        results.push_back(RunUnit(parser, input, reply));
        if (results.back() != 0) {
            break;
        }
    }
    input.EndMessage();
    return results;
}

int32_t ParserTest::RunOnce()
{
    return RunUnit(*parser, input, reply);
}

std::vector<int32_t> ParserTest::Run(const std::string& message)
{
    return RunUnits(*parser, input, reply, message);
}

}  // namespace QvParserTest
