#pragma once
// FakePriorityEvents: the priority queue as the parts that hand events and
// errors to the input thread see it; every event is recorded.
//
// Threading: the record is locked (parts post from their own threads).

#include <cstdint>
#include <mutex>
#include <vector>

#include "ScpiDeviceManager/ScpiManager/QvPriorityQueue.h"

namespace QvManagerTest {

using namespace QvOrvane;

// An event handed to the input thread.
struct SPosted {
    uint32_t type;
    uint32_t priority;
    IQVScpiChannel* channel;
    int16_t code;  // of an error event
};

class FakePriorityEvents : public IPriorityEventSink, public IPriorityErrorSink {
public:
    void Push(uint32_t type, uint32_t priority, IQVScpiChannel* pChannel) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_posted.push_back({type, priority, pChannel, 0});
    }
    void PushError(IQVScpiChannel* pChannel, int32_t code, const char*) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_posted.push_back({PrioEvent_Error, 0, pChannel, static_cast<int16_t>(code)});
    }

    std::vector<SPosted> Posted()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_posted;
    }

private:
    std::mutex m_lock;
    std::vector<SPosted> m_posted;
};

}  // namespace QvManagerTest
