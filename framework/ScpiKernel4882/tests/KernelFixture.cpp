/*
 * Brings up a complete remote session for each test and takes it down in reverse. The constructor
 * sets the host identity, creates the device manager, then the kernel through its registered
 * factory, and starts operation before it connects the first channel. Send hands a message to that
 * channel and blocks until it is processed, so replies and errors can be read straight afterwards.
 * Two counters remember how much of the channel was already seen, and must be zeroed when a test
 * switches to another connection.
 */
#include "KernelFixture.h"

#include "QvComponentServiceInterfaces.h"
#include "QvObjectFactory.h"

namespace QvKernel4882Test {

KernelTest::KernelTest(const SOptions& options, IQVInterfaceBase* (*factory)())
{
    host.deviceName = "DEV";
    host.materialNumber = "1234.5678k90";
    host.serialNumber = "100001";
    Create(options);
    // Must precede CreateObject, which finds the factory by this class id.
    RegisterFactoryFunction(CLSID_ScpiKernel4882, factory);
    m_pKernelBase = CreateObject(CLSID_ScpiKernel4882, true);
    kernel = dynamic_cast<CQVScpiKernel4882*>(m_pKernelBase);
    EXPECT_NE(kernel, nullptr);
    EXPECT_TRUE(QvStartupComponent(m_pKernelBase));
    Start();
    connection = &NewConnection("first");
    EXPECT_TRUE(ConnectChannel(*connection));
}

KernelTest::~KernelTest()
{
    // Remote operation ends before the kernel is shut down and deleted.
    Admin().StopRemoteOperation();
    QvShutdownComponent(m_pKernelBase);
    DeleteCreatedObject(m_pKernelBase);
    UnregisterFactoryFunction(CLSID_ScpiKernel4882);
    Destroy();
    // The host outlives the test, so the names are put back for later ones.
    host.deviceName = "TestDevice";
    host.materialNumber = "0000.0000k00";
    host.serialNumber = "000000";
}

void KernelTest::Send(const std::string& message)
{
    connection->channel.Deliver(message, true);
    // The channel counts messages in total, so the expected number grows with each Send.
    ++m_processed;
    ASSERT_TRUE(connection->channel.WaitForMessagesProcessed(m_processed)) << "not processed: " << message;
}

std::vector<std::string> KernelTest::TakeReplies()
{
    std::vector<std::string> all = connection->channel.Replies();
    // The channel keeps its replies; copying starts behind those already returned.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_repliesSeen), all.end());
    m_repliesSeen = all.size();
    return fresh;
}

std::vector<int16_t> KernelTest::TakeErrorCodes(uint32_t remotePath)
{
    std::vector<int16_t> codes;
    auto pErrors = CScpiAdministrationTemplate::GetErrorManagement(remotePath);
    if (!pErrors) {
        return codes;
    }
    while (true) {
        int16_t code = 0;
        IQVScpiErrorManagement::Text text;
        pErrors->GetNextError(&code, text);
        // Code 0 marks the empty queue.
        if (code == 0) {
            return codes;
        }
        codes.push_back(code);
    }
}

bool KernelTest::SetKernelProperty(int32_t id, const CQvVariant& value)
{
    return static_cast<IQVScalarPropertyAccess*>(kernel)->SetScalarValue(id, value);
}

}  // namespace QvKernel4882Test
