#pragma once
// The real device manager (single mode) with the IEEE 488.2 kernel created
// through its factory and connected, remote operation started, and one
// FakeChannel connected. Send delivers a message and waits, with a bound,
// until it was processed; Reply gives the last final write.

#include "DeviceManagerWorld.h"
#include "ScpiKernel4882/QvQVScpiKernel4882.h"

namespace QvKernel4882Test {

using namespace QvOrvane;
using namespace QvDeviceManagerTest;

class KernelTest : public DeviceManagerTest {
protected:
    // The kernel comes from factory; the device manager is made with options.
    explicit KernelTest(const SOptions& options = {}, IQVInterfaceBase* (*factory)() = CreateScpiKernel4882);
    ~KernelTest() override;

    void Send(const std::string& message);
    // The replies written since the last call.
    std::vector<std::string> TakeReplies();
    // The queued error codes of a session, oldest first; the queue is emptied.
    std::vector<int16_t> TakeErrorCodes(uint32_t remotePath = 0);
    bool SetKernelProperty(int32_t id, const CQvVariant& value);

    IQVInterfaceBase* m_pKernelBase = nullptr;
    CQVScpiKernel4882* kernel = nullptr;
    Connection* connection = nullptr;
    int m_processed = 0;
    size_t m_repliesSeen = 0;
};

}  // namespace QvKernel4882Test
