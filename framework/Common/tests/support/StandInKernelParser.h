#pragma once
// StandInKernelParser: a parser registered at the real device manager that
// answers a few IEEE 488.2 common commands for the transport tests while the
// world runs without the command kernels. It reads whole program messages
// from the SCPI manager's input buffer and answers through its output buffer,
// with the manager's real status part:
//   "*IDN?" -> the identity, "*OPC?" -> "1", "*STB?", "*SRE <n>", "*SRE?",
//   "*CLS"; "HOLD" waits (at most 10 s) until Release(), without reading on,
//   so that a device clear stays pending behind it.
// Every other message is recorded per channel in Lines() and left to the
// manager (its unknown-command parser queues -113, which sets the status
// byte's error bit). Each SCPI manager gets its own clone
// (IQVScpiMultichannelParser); the clones share the record.
//
// Threading: RunParser on each manager's input thread; the record's
// accessors from any thread (one lock, never held across a manager call).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvInterfaceIds.h"
#include "QvScpiChannelInterfaces.h"
#include "QvScpiDeviceManagerInterfaces.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiParserInterfaces.h"
#include "ScpiDeviceManager/ScpiManager/ScpiParser/QvBScpiParser.h"

namespace QvTest {

// What the stand-in parsers of one world share.
class StandInKernelRecord {
public:
    explicit StandInKernelRecord(std::string identity) : m_identity(std::move(identity)) {}

    const std::string& Identity() const { return m_identity; }
    // Messages not taken, per channel, oldest first.
    std::vector<std::string> Lines(QvOrvane::IQVScpiChannel* pChannel)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_lines.find(pChannel);
        return it == m_lines.end() ? std::vector<std::string>{} : it->second;
    }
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

    void Add(QvOrvane::IQVScpiChannel* pChannel, std::string line)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines[pChannel].push_back(std::move(line));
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
    const std::string m_identity;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<QvOrvane::IQVScpiChannel*, std::vector<std::string>> m_lines;  // GUARDED_BY(m_lock)
    int m_holding = 0;                                                     // GUARDED_BY(m_lock)
    bool m_released = false;                                               // GUARDED_BY(m_lock)
};

class StandInKernelParser : public QvOrvane::CBScpiParser, public QvOrvane::IQVScpiMultichannelParser {
public:
    explicit StandInKernelParser(StandInKernelRecord& record) : m_record(record) {}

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
        m_clones.push_back(std::make_unique<StandInKernelParser>(m_record));
        return m_clones.back().get();
    }
    void ReleaseParserClone(QvOrvane::IQVScpiParser* pClone) override
    {
        std::lock_guard<std::mutex> guard(m_cloneLock);
        for (auto it = m_clones.begin(); it != m_clones.end(); ++it) {
            if (it->get() == pClone) {
                m_clones.erase(it);
                return;
            }
        }
    }

    int32_t RunParser(QvOrvane::IQVScpiInputBuffer* pInput, QvOrvane::IQVScpiOutputBuffer* pReply) override
    {
        // The whole message up to its line feed or END.
        std::string message;
        for (;;) {
            char buffer[256];
            uint64_t read = 0;
            uint8_t end = 0;
            uint8_t reset = 0;
            const int32_t result = pInput->ReadLine(message.size(), sizeof buffer, buffer, &read, &end, &reset);
            if (result < 0) {
                return result;
            }
            message.append(buffer, static_cast<size_t>(read));
            if (read == 0 || end != 0 || (!message.empty() && message.back() == '\n')) {
                break;
            }
        }
        const uint64_t length = message.size();
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
            message.pop_back();
        }
        if (!Execute(message, pReply)) {
            if (!message.empty()) {
                m_record.Add(CurrentChannel(pReply), message);
            }
            return QvOrvane::QvScpiParser_NotTaken;
        }
        pInput->Discard(length, 1);
        return QvOrvane::QvScpiParser_MessageComplete;
    }

protected:
    int32_t OnAttach() override { return 0; }
    int32_t OnDetach() override { return 0; }

private:
    static void Answer(QvOrvane::IQVScpiOutputBuffer* pReply, const std::string& text)
    {
        uint64_t written = 0;
        pReply->WriteUnit(text.size(), text.data(), &written);
    }

    // False for a message the stand-in does not know.
    bool Execute(const std::string& line, QvOrvane::IQVScpiOutputBuffer* pReply)
    {
        auto* pStatus = static_cast<QvOrvane::IQVScpiStatusManagement*>(
            pReply->GetInterface(QvOrvane::QvIID_IQVScpiStatusManagement));
        if (line == "*IDN?") {
            Answer(pReply, m_record.Identity());
        } else if (line == "*OPC?") {
            Answer(pReply, "1");
        } else if (line == "*STB?" && pStatus != nullptr) {
            Answer(pReply, std::to_string(pStatus->GetStatusByte()));
        } else if (line.rfind("*SRE ", 0) == 0 && pStatus != nullptr) {
            pStatus->SetServiceRequestEnable(static_cast<uint8_t>(std::atoi(line.c_str() + 5)));
        } else if (line == "*SRE?" && pStatus != nullptr) {
            Answer(pReply, std::to_string(pStatus->GetServiceRequestEnable()));
        } else if (line == "*CLS" && pStatus != nullptr) {
            pStatus->ClearStatus();
        } else if (line == "HOLD") {
            m_record.Hold();
        } else {
            return false;
        }
        return true;
    }

    // The channel the message came from; the reference is not kept.
    static QvOrvane::IQVScpiChannel* CurrentChannel(QvOrvane::IQVScpiOutputBuffer* pReply)
    {
        auto* pManagement = static_cast<QvOrvane::IQVScpiChannelManagement*>(
            pReply->GetInterface(QvOrvane::QvIID_IQVScpiChannelManagement));
        QvOrvane::IQVScpiChannel* pChannel = nullptr;
        if (pManagement != nullptr) {
            pManagement->GetCurrentChannel(&pChannel);
        }
        if (pChannel != nullptr) {
            pChannel->Release();
        }
        return pChannel;
    }

    StandInKernelRecord& m_record;
    std::mutex m_cloneLock;
    std::vector<std::unique_ptr<StandInKernelParser>> m_clones;  // GUARDED_BY(m_cloneLock)
};

}  // namespace QvTest
