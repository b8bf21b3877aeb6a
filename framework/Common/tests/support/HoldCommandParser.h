#pragma once
// HoldCommandParser: the test instrument's one command of its own, "HOLD",
// registered beside the command kernels. It keeps the SCPI manager busy (at
// most 10 s, until Release()) without reading on, so that a device clear
// stays pending behind it. Every other message is left to the kernels. Each
// SCPI manager gets its own clone (IQVScpiMultichannelParser); the clones
// share one HoldGate.
//
// Threading: RunParser on each manager's input thread; the gate's
// accessors from any thread (one lock, never held across a manager call).

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvInterfaceIds.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvTest {

// What the "HOLD" parsers of one world share.
class HoldGate {
public:
    // True once a "HOLD" is being executed (within the bound).
    bool WaitForHold(std::chrono::milliseconds bound = std::chrono::seconds(5))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, bound, [this] { return m_holding > 0; });
    }
    // Ends every "HOLD", running or to come.
    void Release()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    void Hold()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        ++m_holding;
        m_changed.notify_all();
        m_changed.wait_for(guard, std::chrono::seconds(10), [this] { return m_released; });
        --m_holding;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_holding = 0;        // GUARDED_BY(m_lock)
    bool m_released = false;  // GUARDED_BY(m_lock)
};

class HoldCommandParser : public QvOrvane::CBScpiParser, public QvOrvane::IQVScpiMultichannelParser {
public:
    explicit HoldCommandParser(HoldGate& gate) : m_gate(gate) {}

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvOrvane::QvIID_IQVInterfaceBase || id == QvOrvane::QvIID_IQVScpiParser) {
            return static_cast<QvOrvane::IQVScpiParser*>(this);
        }
        if (id == QvOrvane::QvIID_IQVScpiMultichannelParser) {
            return static_cast<QvOrvane::IQVScpiMultichannelParser*>(this);
        }
        return nullptr;
    }
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

    QvOrvane::IQVScpiParser* CreateParserClone(uint32_t) override
    {
        std::lock_guard<std::mutex> guard(m_cloneLock);
        m_clones.push_back(std::make_unique<HoldCommandParser>(m_gate));
        return m_clones.back().get();
    }
    void ReleaseParserClone(QvOrvane::IQVScpiParser* pClone) override
    {
        std::lock_guard<std::mutex> guard(m_cloneLock);
        m_clones.erase(std::remove_if(m_clones.begin(), m_clones.end(),
                                      [&](const std::unique_ptr<HoldCommandParser>& p) { return p.get() == pClone; }),
                       m_clones.end());
    }

    int32_t RunParser(QvOrvane::IQVScpiInputBuffer* pInput, QvOrvane::IQVScpiOutputBuffer*) override
    {
        // Only the first bytes are looked at (up to the line feed or END);
        // nothing is consumed unless the message is "HOLD".
        static constexpr char kCommand[] = "HOLD";
        std::string message;
        bool complete = false;
        while (!complete && message.size() < sizeof kCommand + 2) {
            char buffer[8];
            uint64_t read = 0;
            uint8_t end = 0;
            uint8_t reset = 0;
            const int32_t result = pInput->ReadLine(message.size(), sizeof buffer, buffer, &read, &end, &reset);
            if (result < 0) {
                return result;
            }
            message.append(buffer, static_cast<size_t>(read));
            complete = end != 0 || (!message.empty() && message.back() == '\n');
            if (read == 0) {
                break;
            }
        }
        const uint64_t length = message.size();
        while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back()))) {
            message.pop_back();
        }
        if (!complete || message != kCommand) {
            return QvOrvane::QvScpiParser_NotTaken;
        }
        m_gate.Hold();
        pInput->Discard(length, 1);
        return QvOrvane::QvScpiParser_MessageComplete;
    }

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }

private:
    HoldGate& m_gate;
    std::mutex m_cloneLock;
    std::vector<std::unique_ptr<HoldCommandParser>> m_clones;  // GUARDED_BY(m_cloneLock)
};

}  // namespace QvTest
