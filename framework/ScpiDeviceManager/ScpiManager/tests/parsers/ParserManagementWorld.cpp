/*
 * Builds the world in which the parser management of a session is tested against a real device
 * manager. Hand-made command trees are registered as sets and scripted parsers as external
 * parsers, while messages come in through a fake channel. A PMTable? query runs from the fixture's
 * Ask through the manager to ProbeSink, which gets the management from the reply buffer and lets
 * it write the block of the named set. The fixture holds the trees, parsers and registered names,
 * because its destructor must unregister them before the manager is destroyed.
 */
#include "ParserManagementWorld.h"

#include <cstring>

#include "QvScpiAdministrationTemplate.h"
#include "QvScpiParameter.h"

namespace QvParserManagementTest {

namespace {

using namespace CmdTree;

CMD_SET_RECORD Row(const char* keyword)
{
    // The record is zeroed first, so every field that a caller leaves alone is 0. The copy stops
    // one byte short of the field, which keeps the final zero as terminator even when a long
    // keyword is cut.
    CMD_SET_RECORD r;
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.Hdr.Keyword, keyword, sizeof r.Hdr.Keyword - 1);
    return r;
}

// One query <keyword>? with command number 1, or with a string parameter.
std::vector<CMD_SET_RECORD> QueryTree(const char* keyword, bool bStringParameter)
{
    std::vector<CMD_SET_RECORD> tree;
    CMD_SET_RECORD header = Row(keyword);
    // The command number 1 stands in the mode that fits the query and -1 in the other one: with a
    // string parameter DataMode is 1 and NoDataMode -1, without it the other way round.
    header.Hdr.NoDataMode = bStringParameter ? -1 : 1;
    header.Hdr.DataMode = bStringParameter ? 1 : -1;
    header.Hdr.Length = 1;
    header.Hdr.DataType = bStringParameter ? 2 : 0;
    header.Hdr.Follow = QMARK | UNIT | MESS | (bStringParameter ? HDR : 0);
    tree.push_back(header);
    // Both forms have this row, so a tree holds two records without a parameter and three with
    // one.
    tree.push_back(Row("undef"));
    if (bStringParameter) {
        CMD_SET_RECORD parameter = Row("D_1");
        parameter.Par.Type = ARG_STRG;
        parameter.Par.Count = 1;
        parameter.Par.Exponent = ARG_FLAG_EXP | ARG_FLAG_SSR | ARG_FLAG_REP;
        tree.push_back(parameter);
    }
    return tree;
}

}  // namespace

// ---- ListingParser ----------------------------------------------------------------

void* ListingParser::GetInterface(int32_t id)
{
    // A void pointer carries no type, so each id is cast to its exact interface first. The class
    // has two interface bases at different addresses, and a caller would use the wrong one if
    // plain this were returned.
    switch (id) {
    case QvIID_IQVInterfaceBase:
    case QvIID_IQVScpiParser: return static_cast<IQVScpiParser*>(this);
    case QvIID_IQVScpiCommands: return static_cast<IQVScpiCommands*>(this);
    default: return nullptr;
    }
}

void ListingParser::Ask(const std::string& what)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_asked.push_back(what);
}

std::vector<std::string> ListingParser::Asked()
{
    // The copy is made while the lock is held, so a test may read the list while another thread
    // still logs a request.
    std::lock_guard<std::mutex> guard(m_lock);
    return m_asked;
}

bool ListingParser::GetParserTableBlock(const char* pSetName, IQVScpiOutputBuffer* pOutput)
{
    // The request is logged before the check, so a refused one appears in Asked too. With the tag
    // "P1" and the name "Set" the unit below is "P1:Set".
    Ask(std::string("block(") + pSetName + ")");
    if (!offersBlock) {
        return false;
    }
    const std::string unit = m_tag + ":" + pSetName;
    uint64_t written = 0;
    pOutput->WriteUnit(unit.size(), unit.data(), &written);
    return true;
}

bool ListingParser::GetCommandHeaders(const char* pSetName, Text& text, Text& excluded)
{
    Ask(std::string("headers(") + pSetName + ")");
    text.Assign(headers.c_str());
    // The parameter is called excluded here because the name exclusion, as in the declaration,
    // would hide the member that is read.
    excluded.Assign(exclusion.c_str());
    return true;
}

bool ListingParser::GetCommandSyntax(const char* pSetName, Text& text, Text& excluded)
{
    Ask(std::string("syntax(") + pSetName + ")");
    text.Assign(syntax.c_str());
    excluded.Assign(exclusion.c_str());
    return true;
}

bool ListingParser::ListHeaders(uint64_t byteCount, const char* pHeader, bool* pFound, bool* pQuery, bool* pSetting,
                                bool* pDiagnostic, Text& header, Text& syntaxText)
{
    const std::string asked(pHeader, byteCount);
    Ask("list(" + asked + ")");
    // An empty knownHeader means that no header is known; without this check a request of zero
    // bytes would match it. The call succeeds either way, and only *pFound tells the difference.
    const bool found = !knownHeader.empty() && asked == knownHeader;
    *pFound = found;
    *pQuery = found;
    *pSetting = false;
    *pDiagnostic = found && knownIsDiagnostic;
    header.Assign(found ? knownHeader.c_str() : "");
    syntaxText.Assign(found ? knownSyntax.c_str() : "");
    return true;
}

bool ListingParser::GetDiagCommandHeaders(const char* pSetName, Text& text)
{
    Ask(std::string("diagheaders(") + pSetName + ")");
    text.Assign(diagHeaders.c_str());
    return true;
}

bool ListingParser::GetDiagCommandSyntax(const char* pSetName, Text& text)
{
    Ask(std::string("diagsyntax(") + pSetName + ")");
    // Headers and syntax of the diagnostic commands come from the same text, so a test tells the
    // two calls apart by the log entry.
    text.Assign(diagHeaders.c_str());
    return true;
}

// ---- ProbeSink --------------------------------------------------------------------

int32_t ProbeSink::Execute(IQVScpiParser*, uint32_t, uint32_t, uint32_t command, uint8_t, const uint32_t (&)[32],
                           uint64_t parameterCount, const SScpiParameter* pParameters, const char*,
                           IQVScpiOutputBuffer* pReply)
{
    // Every tree from QueryTree uses command number 1; the parameter count then separates PMTable?
    // from the plain queries.
    if (command != 1) {
        return QvScpiParser_NotTaken;
    }
    uint64_t written = 0;
    if (parameterCount == 0) {
        return pReply->WriteUnit(1, "1", &written);
    }
    // The parameter comes as pointer and length, while the management wants a terminated string,
    // hence the copy.
    const std::string name(pParameters[0].m_pText, pParameters[0].m_uTextLength);
    auto* pManagement = QvQueryInterface<IQVScpiParserManagement>(pReply);
    pManagement->WriteParserTableBlock(name.c_str());
    return 0;
}

// ---- fixture ----------------------------------------------------------------------

ParserManagementTest::ParserManagementTest()
{
    // Checks in here are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow.
    Create({});
    Start();
    connection = &NewConnection("first");
    EXPECT_TRUE(ConnectChannel(*connection));
    // The tree stays in m_trees until the fixture goes, so the records handed over remain in place
    // while the set is registered. The size passed below is in bytes, not in records.
    m_trees.push_back(std::make_unique<std::vector<CMD_SET_RECORD>>(QueryTree("PMTable", true)));
    const auto& tree = *m_trees.back();
    EXPECT_TRUE(Admin().RegisterCmdSet(&probe, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), "Probe", 0, true,
                                       true, false, ""));
    m_setNames.push_back("Probe");
    m_pSession = CScpiAdministrationTemplate::GetErrorManagement(0);
    if (m_pSession) {
        m_pManagement = static_cast<IQVScpiParserManagementInternal*>(
            m_pSession->GetInterface(QvIID_IQVScpiParserManagementInternal));
    }
    // The pointer starts as null, so this check covers a missing session as well as a missing
    // interface.
    EXPECT_NE(m_pManagement, nullptr);
}

ParserManagementTest::~ParserManagementTest()
{
    // Parsers and sets are unregistered while their objects still exist, since members die only
    // after this body. The session is then released before Destroy takes the manager down.
    for (const std::string& name : m_parserNames) {
        Admin().UnregisterParser(name.c_str());
    }
    for (const std::string& name : m_setNames) {
        Admin().UnregisterCmdSet(name.c_str());
    }
    m_pManagement = nullptr;
    m_pSession.reset();
    Destroy();
}

void ParserManagementTest::AddSwitchableSet(const std::string& name, const char* keyword)
{
    m_trees.push_back(std::make_unique<std::vector<CMD_SET_RECORD>>(QueryTree(keyword, false)));
    const auto& tree = *m_trees.back();
    // A failed ASSERT returns here, so the name is noted for removal only when the set was
    // registered.
    ASSERT_TRUE(Admin().RegisterCmdSet(&probe, tree.size() * sizeof(CMD_SET_RECORD), tree.data(), name.c_str(), 1,
                                       false, true, false, ""));
    m_setNames.push_back(name);
}

ListingParser& ParserManagementTest::AddParser(const std::string& name, int32_t type, bool bActive)
{
    m_listingParsers.push_back(std::make_unique<ListingParser>(name));
    ListingParser& parser = *m_listingParsers.back();
    EXPECT_TRUE(Admin().RegisterParser(&parser, name.c_str(), type, bActive));
    m_parserNames.push_back(name);
    return parser;
}

std::string ParserManagementTest::Ask(const std::string& message)
{
    const size_t before = connection->channel.Replies().size();
    connection->channel.Deliver(message, true);
    // The wait takes the total of messages since the fixture began, so the third call waits for 3.
    // A test that delivers a message past this method must raise the counter as well.
    ++m_processed;
    if (!connection->channel.WaitForMessagesProcessed(m_processed)) {
        ADD_FAILURE() << "not processed: " << message;
        return {};
    }
    const std::vector<std::string> replies = connection->channel.Replies();
    return replies.size() > before ? replies.back() : std::string();
}

std::vector<std::string> ParserManagementTest::MeasNames(uint64_t* pCount)
{
    // The count 99 and the name "stale" are leftovers on purpose: a call that does not overwrite
    // both outputs shows up in the result.
    uint64_t count = 99;
    std::vector<std::string> names{"stale"};
    Management().GetMeasParserNames(&count, names);
    if (pCount != nullptr) {
        *pCount = count;
    }
    return names;
}

}  // namespace QvParserManagementTest
