/*
 * Runs SCPI messages through a real device manager and collects what comes back. Start builds the
 * manager, registers the error query, creates the database and the sink, connects the channel, and
 * then joins the database to the status and error management of path 0. After that, Ask and AskRaw
 * deliver one message at a time and gather the channel writes that followed it, and Errors repeats
 * the error query until the queue is empty. ScriptedErrorPlugin sits under the database and
 * chooses between scripted and device error texts by calling thread. The destructor takes the
 * parts down in an order that keeps each one alive while another still uses it.
 */
#include "SinkWorld.h"

#include <Corvel/LppGlobalParams.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Common/Remote/QvCommandExecutionData.h"
#include "QvBComponentManagement.h"
#include "QvCommandTreeRecord.h"
#include "QvScpiAdministrationTemplate.h"
#include "QvScpiManagerInterfaces.h"
#include "ScpiDeviceManager/QvQVScpiDeviceManager.h"
#include "ScpiDeviceManager/ScpiManager/QvQVScpiManager.h"

namespace TavironTest {

using namespace QvOrvane;

namespace {

// The tree stores this id in ERRor and ErrorQuerySink::Execute compares against it. 0 is a real id
// here, since -1 marks a form that does not exist.
constexpr uint32_t kErrorQueryId = 0;

// SYSTem:ERRor? as one tree: SYSTem with the query-only leaf ERRor.
std::vector<CMD_SET_RECORD> ErrorQueryTree()
{
    // The zero fill also ends the keyword, because memcpy copies strlen bytes without the
    // terminator; the keyword must therefore be shorter than its field. DataMode is -1 for both
    // headers, so neither has a form with a parameter.
    auto header = [](const char* keyword, int32_t nodata, uint32_t sub, uint32_t length, uint32_t follow) {
        CMD_SET_RECORD r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.Hdr.Keyword, keyword, std::strlen(keyword));
        r.Hdr.NoDataMode = nodata;
        r.Hdr.DataMode = -1;
        r.Hdr.SubStart = sub;
        r.Hdr.Length = length;
        r.Hdr.Follow = follow;
        return r;
    };
    auto undefined = [] {
        CMD_SET_RECORD r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.Hdr.Keyword, "undef", 5);
        return r;
    };
    // SubStart is an index into this list: SYSTem is record 0, its undef record 1, and ERRor
    // record 2, hence the 2. Length counts the headers of a group without the undef record that
    // follows them, so it is 1 for both groups. Inserting a record means adjusting SubStart.
    return {header("SYSTem", -1, 2, 1, CmdTree::COMP), undefined(),
            header("ERRor", kErrorQueryId, 0, 1, CmdTree::QMARK), undefined()};
}

}  // namespace

// Answers SYSTem:ERRor? with the oldest queued error, as the IEEE 488.2 kernel does.
class ErrorQuerySink : public IQVScpiExecutionSink {
public:
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        // Both ids get the address of the IQVScpiExecutionSink part, as the conversion to void*
        // would otherwise start from the class itself.
        return id == InterfaceId || id == IQVInterfaceBase::InterfaceId ? static_cast<IQVScpiExecutionSink*>(this)
                                                                        : nullptr;
    }
    // No count is kept. A unique_ptr owns the sink, first in Start and then in SinkWorld, so
    // neither Release nor ObjectFactoryDelete may free it.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}
    int32_t Execute(IQVScpiParser* pParser, uint32_t remotePath, uint32_t instrument, uint32_t command, uint8_t query,
                    const uint32_t (&suffixes)[QvScpiSuffixCount], uint64_t count, const SScpiParameter* pParameters,
                    const char* pText, IQVScpiOutputBuffer* pReply) override
    {
        if (command != kErrorQueryId) {
            return QvScpiParser_NotTaken;
        }
        CCommandExecutionData data(pParser, remotePath, instrument, command, query != 0, suffixes, count, pParameters,
                                   pText, pReply);
        // WriteErrorResponse produces the answer, and its result code goes through
        // CompleteExecution to become the result of the command.
        return data.CompleteExecution(data.GetErrorManagement()->WriteErrorResponse(false, false));
    }
    // Kept as a member so that the records passed to RegisterCmdSet live as long as the sink
    // itself.
    std::vector<CMD_SET_RECORD> tree = ErrorQueryTree();
};

ScriptedErrorPlugin::ScriptedErrorPlugin() : m_device(std::make_unique<corvel::SimulatedDevice>(corvel::Scenario{})) {}

ScriptedErrorPlugin::~ScriptedErrorPlugin() = default;

// An empty list switches the script off. The position starts again at the first text, but
// m_errorQueries runs on, so a test that scripts twice should compare differences.
void ScriptedErrorPlugin::ScriptErrors(std::vector<std::string> texts)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_errors = std::move(texts);
    m_next = 0;
}

unsigned ScriptedErrorPlugin::ErrorQueries()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_errorQueries;
}

// Called before the start is forwarded to the device, so the thread is known by the time the
// session runs. Until the first start the id is that of no thread, and every caller gets the
// script.
void ScriptedErrorPlugin::NoteSessionThread()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_sessionThread = std::this_thread::get_id();
}

std::string ScriptedErrorPlugin::GetErrorString()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The emptiness test must stay in front: for an empty list, size() - 1 below would wrap
        // around to a huge index.
        if (!m_errors.empty() && std::this_thread::get_id() != m_sessionThread) {
            ++m_errorQueries;
            // The index stops at the last text. With two texts A and B, m_next runs 0, 1, 2, 3 and
            // the answers are A, B, B, B.
            const std::string text = m_errors[std::min(m_next, m_errors.size() - 1)];
            ++m_next;
            return text;
        }
    }
    // The device is asked after the lock is released, so a slow answer does not hold up
    // ScriptErrors or ErrorQueries.
    return m_device->GetErrorString();
}

SinkWorld::SinkWorld()
{
    ::setenv("TEMP", std::filesystem::current_path().c_str(), 1);
    // The parameters are one instance for the whole process; destroying it keeps settings of an
    // earlier world out of this one. The members, including the plug-in and its device, were
    // already built before this body runs.
    LppGlobalParams::DestroyInstance();
    corvel::SetDefaultScenario(corvel::Scenario{});
    m_host.Take();
}

bool SinkWorld::Start(SinkFactory factory)
{
    m_dm = new CQVScpiDeviceManager();
    // Going through CScpiDeviceManagerShell fixes which base part the pointer names. The
    // destructor repeats the same casts, so startup, shutdown and deletion all work on the same
    // pointer.
    IQVInterfaceBase* pBase = static_cast<IQVInterfaceBase*>(static_cast<CScpiDeviceManagerShell*>(m_dm));
    EXPECT_TRUE(QvStartupComponent(pBase));
    IQVScpiMultichannelAdministration& admin = *m_dm;
    admin.StartRemoteOperation();

    auto errorSink = std::make_unique<ErrorQuerySink>();
    // The second argument is a size in bytes, not a number of records: four records times the size
    // of one.
    CScpiAdministrationTemplate::RegisterCmdSet(errorSink.get(), errorSink->tree.size() * sizeof(CMD_SET_RECORD),
                                                errorSink->tree.data(), "TestErrorQuery", 0, true, true, false);
    m_errorSink = std::move(errorSink);

    // The database comes first because the sink is given a plain pointer to it. An empty factory
    // selects the standard sink.
    m_database = std::make_unique<Taviron::CGnssDatabase>(m_loader);
    m_sink = factory ? factory(m_database.get()) : std::make_unique<Taviron::CGnssScpiExecutionSink>(m_database.get());

    m_channel.GetConnectionInfo(m_info);
    m_info.m_bCountedConnection = true;
    m_info.m_iAssignedInstrument = 0;
    // The path goes in with all bits set, and the channel is expected to hold path 0 after
    // Connect. The lookups below and in the other methods use 0 as a fixed number, so a different
    // path would make them address another manager.
    m_info.m_iRemotePath = 0xFFFFFFFFu;
    m_connected = admin.Connect(&m_channel, m_info);
    EXPECT_TRUE(m_connected);
    EXPECT_EQ(m_channel.RemotePath(), 0u);

    auto status = CScpiAdministrationTemplate::GetStatusManagement(0);
    auto errors = CScpiAdministrationTemplate::GetErrorManagement(0);
    EXPECT_TRUE(status && errors);
    // From here on the database reports into the same error queue that ErrorQuerySink reads, which
    // is how Errors() sees its messages.
    m_database->SetStatusManagement(status);
    m_database->SetErrorManagement(errors);
    // The input thread empties the error queue when it starts; one message waits for that.
    EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");
    return m_connected && status && errors;
}

SinkWorld::~SinkWorld()
{
    if (m_connected) {
        // The connection is removed from the channel's provider first and from the administration
        // second, while the manager behind both still exists.
        if (IQVScpiChannelServiceProvider* pProvider = m_channel.Provider()) {
            static_cast<IQVScpiChannelManagementInternal*>(
                pProvider->GetInterface(QvIID_IQVScpiChannelManagementInternal))
                ->RemoveConnection(&m_channel);
        }
        static_cast<IQVScpiMultichannelAdministration&>(*m_dm).Disconnect(&m_channel, m_info);
    }
    // The database holds parts of manager 0; it lets go of them (and stops its thread) first.
    m_database.reset();
    // m_dm is still null when Start was never called, and then there is nothing to stop. Otherwise
    // remote operation ends before the component is shut down, and the object is deleted last.
    if (m_dm != nullptr) {
        static_cast<IQVScpiMultichannelAdministration&>(*m_dm).StopRemoteOperation();
        IQVInterfaceBase* pBase = static_cast<IQVInterfaceBase*>(static_cast<CScpiDeviceManagerShell*>(m_dm));
        QvShutdownComponent(pBase);
        DeleteCreatedObject(pBase);
        m_dm = nullptr;
    }
    m_sink.reset();
    m_errorSink.reset();
}

std::string SinkWorld::Ask(const std::string& message)
{
    std::string reply = AskRaw(message);
    // The manager ends each response with the line feed of the message end.
    if (!reply.empty() && reply.back() == '\n') {
        reply.pop_back();
    }
    return reply;
}

std::string SinkWorld::AskRaw(const std::string& message)
{
    // Writes are told apart only by position: those from this index on belong to the message sent
    // below. That holds as long as one thread sends one message at a time.
    const size_t before = m_channel.Writes().size();
    m_channel.Deliver(message + "\n", true);
    // The wait compares against a running total for the whole channel, not a count for this
    // message. Every delivery therefore has to raise m_processed by one, or later waits would end
    // too early or time out.
    ++m_processed;
    // A timeout records a test failure but does not return; the caller gets whatever was written
    // until then.
    EXPECT_TRUE(m_channel.WaitForMessagesProcessed(m_processed)) << "not processed: " << message;
    std::string reply;
    const auto writes = m_channel.Writes();
    // One response can arrive in several writes, so they are joined in order.
    for (size_t i = before; i < writes.size(); ++i) {
        reply += writes[i].bytes;
    }
    return reply;
}

std::vector<std::string> SinkWorld::Errors()
{
    std::vector<std::string> errors;
    // The limit ends the loop even if new errors keep coming in; at most 40 are returned.
    for (int i = 0; i < 40; ++i) {
        const std::string reply = Ask("SYST:ERR?");
        // rfind with position 0 tests only the start of the reply, so "0,\"No error\"" ends the
        // loop and "-222,..." does not. An empty reply ends it too, since asking again after a
        // missing answer would only repeat the wait.
        if (reply.rfind("0,", 0) == 0 || reply.empty()) {
            break;
        }
        errors.push_back(reply);
    }
    return errors;
}

void SinkWorld::SetAbbreviation(bool on)
{
    // The switch belongs to the device manager's parser, so it stays as set for all later messages
    // of this world.
    m_dm->GetParserLanguagePart().SetAbbreviation(on);
}

uint16_t SinkWorld::QuestionableCondition()
{
    IQVScpiStatusRegister* pRegister = nullptr;
    auto status = CScpiAdministrationTemplate::GetStatusManagement(0);
    // A missing register is reported as a test failure and answered with 0, which is also the
    // value of a register with no bit set.
    if (!status || !status->GetRegisterInterface("STATus:QUEStionable", &pRegister) || pRegister == nullptr) {
        ADD_FAILURE() << "no STATus:QUEStionable";
        return 0;
    }
    return pRegister->GetCondition();
}

std::shared_ptr<CQVScpiManager> SinkWorld::Manager()
{
    return CScpiAdministrationTemplate::GetScpiManager(0);
}

}  // namespace TavironTest
