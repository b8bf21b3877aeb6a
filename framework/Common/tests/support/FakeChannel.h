#pragma once
// FakeChannel: an SCPI channel for tests. Input is scripted in chunks, each
// with or without END; Deliver posts it to the manager the channel was
// attached to. Writes, status bytes, device-clear acknowledgements and the
// other notices are recorded, and tests wait for them with a bound.
// Threading: safe from any thread (the manager's input thread reads and
// writes while the test thread delivers and inspects).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "QvScpiChannelInterfaces.h"
#include "QvScpiManagerInterfaces.h"

namespace QvTest {

class FakeChannel : public QvOrvane::IQVScpiChannel {
public:
    struct Write {
        bool end;  // WriteOutputEnd (true) or WriteOutput (false)
        std::string bytes;
    };
    struct StatusByte {
        uint8_t stb;
        uint8_t sre;
        bool flag;
    };

    // Final writes of several channels in the order they were made, each as
    // "<channel name>:<bytes>".
    struct Journal {
        std::mutex lock;
        std::vector<std::string> entries;
        std::vector<std::string> Entries()
        {
            std::lock_guard<std::mutex> guard(lock);
            return entries;
        }
    };

    explicit FakeChannel(std::string name = "fake") : m_name(std::move(name)) {}

    void SetJournal(Journal* journal)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_journal = journal;
    }

    // Queues a chunk and posts the input to the attached manager.
    void Deliver(const std::string& bytes, bool end)
    {
        Queue(bytes, end);
        Post();
    }
    // Queues a chunk without telling the manager; a chunk with its end is
    // read with endResult (0: END; QvScpiInput_MessageTerminated,
    // QvScpiInput_MessageCut).
    void Queue(const std::string& bytes, bool end, int32_t endResult = 0)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_chunks.push_back({bytes, end, endResult});
    }
    // Queues the chunks of one message at once, the last with its end, so
    // that the manager never finds the message before it is whole.
    void QueueMessage(const std::vector<std::string>& chunks)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (size_t i = 0; i < chunks.size(); ++i) {
            m_chunks.push_back({chunks[i], i + 1 == chunks.size(), 0});
        }
    }
    void Post()
    {
        QvOrvane::IQVScpiChannelServiceProvider* provider = Provider();
        if (provider != nullptr) {
            provider->PostInput(this);
        }
    }
    QvOrvane::IQVScpiChannelServiceProvider* Provider()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_provider;
    }

    // Waits until at least count writes were made; false after the bound.
    bool WaitForWrites(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, bound, [&] { return m_writes.size() >= count; });
    }
    bool WaitForAcknowledges(int count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, bound, [&] { return m_acknowledges >= count; });
    }
    bool WaitForMessagesProcessed(int count, std::chrono::milliseconds bound = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, bound, [&] { return m_messagesProcessed >= count; });
    }

    std::vector<Write> Writes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_writes;
    }
    // The bytes of every final write, in order.
    std::vector<std::string> Replies()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> replies;
        for (const auto& w : m_writes) {
            if (w.end) {
                replies.push_back(w.bytes);
            }
        }
        return replies;
    }
    std::vector<StatusByte> StatusBytes()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_statusBytes;
    }
    int Acknowledges()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_acknowledges;
    }
    int DeviceClears()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_deviceClears;
    }
    int MessagesProcessed()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messagesProcessed;
    }
    int DeferredRuns()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_deferredRuns;
    }
    int RemotePathCalls()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_remotePathCalls;
    }
    uint32_t RemotePath()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_remotePath;
    }
    size_t PendingInput()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const auto& c : m_chunks) {
            n += c.bytes.size();
        }
        return n;
    }
    int References() const { return m_references; }

    // The result of the next writes (0 by default).
    void SetWriteResult(int32_t result)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_writeResult = result;
    }

    // IQVInterfaceBase: counted, never deleted (the test owns the object).
    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        return id == QvOrvane::QvIID_IQVInterfaceBase || id == QvOrvane::QvIID_IQVScpiChannel
                   ? static_cast<QvOrvane::IQVScpiChannel*>(this)
                   : nullptr;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++m_references); }
    uint32_t Release() override { return static_cast<uint32_t>(--m_references); }
    bool IsReferenceCounted() override { return true; }
    void ObjectFactoryDelete() override {}

    // IQVScpiChannel
    bool Open() override { return true; }
    bool Close() override { return true; }
    // Copies up to the end of the first chunk with END; what is left is posted again.
    int32_t ReadInput(size_t maximum, uint8_t* pBuffer, size_t* pRead, bool* pEnd) override
    {
        bool more = false;
        int32_t result = 0;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            *pRead = 0;
            *pEnd = false;
            if (maximum == 0 || pBuffer == nullptr) {
                *pRead = WaitingLocked();
                return 0;
            }
            while (*pRead < maximum && !m_chunks.empty()) {
                Chunk& chunk = m_chunks.front();
                const size_t n = std::min(maximum - *pRead, chunk.bytes.size());
                std::memcpy(pBuffer + *pRead, chunk.bytes.data(), n);
                *pRead += n;
                chunk.bytes.erase(0, n);
                if (!chunk.bytes.empty()) {
                    break;
                }
                const bool end = chunk.end;
                const int32_t endResult = chunk.endResult;
                m_chunks.pop_front();
                if (end) {
                    *pEnd = true;
                    result = endResult;
                    break;
                }
            }
            more = !m_chunks.empty();
        }
        if (more) {
            Post();
        }
        return result;
    }
    size_t GetInputSize() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return WaitingLocked();
    }
    int32_t WriteOutputEnd(size_t count, const uint8_t* pBytes, size_t* pWritten) override
    {
        return Record(true, count, pBytes, pWritten);
    }
    int32_t WriteOutput(size_t count, const uint8_t* pBytes, size_t* pWritten) override
    {
        return Record(false, count, pBytes, pWritten);
    }
    void OnDeviceClear() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_deviceClears;
    }
    void ApplyChannelSettings(const QvOrvane::SChannelSettings&) override {}
    void ClearMessageAvailable() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_messagesProcessed;
        m_changed.notify_all();
    }
    bool SetStatusByte(uint8_t statusByte, uint8_t serviceRequestEnable, bool bClearRequest) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_statusBytes.push_back({statusByte, serviceRequestEnable, bClearRequest});
        return true;
    }
    bool GetTerminator(std::string&) override { return false; }
    void GetSeparateRepliesSupport(bool& bSupported) override { bSupported = false; }
    void DeviceClearAcknowledge() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_acknowledges;
        m_changed.notify_all();
    }
    void GoToLocal() override {}
    bool SetRemoteEnable(bool) override { return true; }
    void ReleaseLocks() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_deferredRuns;
        m_changed.notify_all();
    }
    void SetRemotePath(uint32_t remotePath, QvOrvane::CQvEvent*, QvOrvane::CQvEvent*,
                       QvOrvane::IQVScpiChannelServiceProvider* pServiceProvider) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_remotePathCalls;
        m_remotePath = remotePath;
        m_provider = pServiceProvider;
    }
    void SetAssignedInstrument(uint32_t) override {}
    void GetConnectionInfo(QvOrvane::SConnectionInfo& info) override
    {
        info.m_sConnectionName = m_name;
        info.m_sProtocol = "SOCKET";
        info.m_sInterface = "(\"SOCKET\",'localhost',5025)";
    }
    bool GetNetworkInfo(bool& listener, bool& ipv6, std::string& resource) override
    {
        listener = false;
        ipv6 = false;
        resource.clear();
        return true;
    }
    bool EnableIPv6(bool) override { return true; }
    void GetVisaResource(std::string& resource) override { resource = "TCPIP::localhost::5025::SOCKET"; }

private:
    struct Chunk {
        std::string bytes;
        bool end;
        int32_t endResult = 0;
    };

    // Bytes up to the end of the first chunk with END.
    size_t WaitingLocked() const
    {
        size_t n = 0;
        for (const auto& c : m_chunks) {
            n += c.bytes.size();
            if (c.end) {
                break;
            }
        }
        return n;
    }
    int32_t Record(bool end, size_t count, const uint8_t* pBytes, size_t* pWritten)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_writeResult != 0) {
            *pWritten = 0;
            return m_writeResult;
        }
        m_writes.push_back({end, std::string(reinterpret_cast<const char*>(pBytes), count)});
        if (end && m_journal != nullptr) {
            std::lock_guard<std::mutex> journalGuard(m_journal->lock);
            m_journal->entries.push_back(m_name + ":" + m_writes.back().bytes);
        }
        *pWritten = count;
        m_changed.notify_all();
        return 0;
    }

    const std::string m_name;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Chunk> m_chunks;
    std::vector<Write> m_writes;
    std::vector<StatusByte> m_statusBytes;
    QvOrvane::IQVScpiChannelServiceProvider* m_provider = nullptr;
    Journal* m_journal = nullptr;
    uint32_t m_remotePath = 0xFFFFFFFFu;
    int m_remotePathCalls = 0;
    int m_acknowledges = 0;
    int m_deviceClears = 0;
    int m_messagesProcessed = 0;
    int m_deferredRuns = 0;
    int32_t m_writeResult = 0;
    std::atomic<int> m_references{0};
};

}  // namespace QvTest
