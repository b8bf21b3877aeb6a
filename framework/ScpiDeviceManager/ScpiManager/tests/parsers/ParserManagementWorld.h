#pragma once
// The real device manager in single mode with one FakeChannel session. Its
// command set "Probe" answers PMTable? <name> with the session's
// WriteParserTableBlock (and the query of every test set with "1"), so that the reply takes the road of any other.
// Tests add switchable sets (one query each) and external parsers whose
// command listing is scripted and records what it was asked.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceManagerWorld.h"
#include "NotCountedObject.h"
#include "QvCommandTreeRecord.h"

namespace QvParserManagementTest {

using namespace QvOrvane;
using namespace QvDeviceManagerTest;
using Text = IQVScpiParserManagement::Text;

// A parser that takes no input and offers a scripted command listing (-908).
class ListingParser : public CBScpiParser, public IQVScpiCommands {
public:
    explicit ListingParser(std::string tag) : m_tag(std::move(tag)) {}

    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override;
    int32_t RunParser(IQVScpiInputBuffer*, IQVScpiOutputBuffer*) override { return QvScpiParser_NotTaken; }

    // IQVScpiCommands: the block is the unit "<tag>:<name>".
    bool GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput) override;
    bool GetCommandHeaders(const char* pSetName, Text& text, Text& exclusion) override;
    bool GetCommandSyntax(const char* pSetName, Text& text, Text& exclusion) override;
    bool ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                     bool* pDiagnostic, Text& header, Text& syntax) override;
    bool GetDiagCommandHeaders(const char* pSetName, Text& text) override;
    bool GetDiagCommandSyntax(const char* pSetName, Text& text) override;

    // Requests as "call(name)" in order.
    std::vector<std::string> Asked();

    std::string headers;
    std::string exclusion;
    std::string syntax;
    std::string diagHeaders;
    bool offersBlock = true;
    // ListHeaders knows this header (normalised) and answers its syntax.
    std::string knownHeader;
    std::string knownSyntax;
    bool knownIsDiagnostic = false;

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }

private:
    void Ask(const std::string& what);
    std::string m_tag;
    std::mutex m_lock;
    std::vector<std::string> m_asked;
};

// Answers PMTable? <name> through the parser management of the session,
// and a query without parameter with "1".
class ProbeSink : public IQVScpiExecutionSink {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvIID_IQVInterfaceBase || id == InterfaceId ? static_cast<IQVScpiExecutionSink*>(this) : nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
    int32_t Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t command, uint8_t, const uint32_t (&)[32],
                    uint64_t parameterCount, const SScpiParameter* pParameters, const char*,
                    IQVScpiOutputBuffer* pReply) override;
};

class ParserManagementTest : public DeviceManagerTest {
protected:
    ParserManagementTest();
    ~ParserManagementTest() override;

    // A set of type 1 with the query <keyword>? (command 1), inactive.
    void AddSwitchableSet(const std::string& name, const char* keyword);
    ListingParser& AddParser(const std::string& name, int32_t type, bool bActive = false);
    // Sends a message and returns its reply; "" when none came.
    std::string Ask(const std::string& message);
    IQVScpiParserManagementInternal& Management() { return *m_pManagement; }
    // The names and the count of GetMeasParserNames.
    std::vector<std::string> MeasNames(uint64_t* pCount = nullptr);

    Connection* connection = nullptr;
    ProbeSink probe;
    std::vector<std::unique_ptr<std::vector<CMD_SET_RECORD>>> m_trees;
    std::vector<std::unique_ptr<ListingParser>> m_listingParsers;
    std::vector<std::string> m_setNames;
    std::vector<std::string> m_parserNames;
    std::shared_ptr<IQVScpiErrorManagement> m_pSession;
    IQVScpiParserManagementInternal* m_pManagement = nullptr;
    int m_processed = 0;
};

}  // namespace QvParserManagementTest
