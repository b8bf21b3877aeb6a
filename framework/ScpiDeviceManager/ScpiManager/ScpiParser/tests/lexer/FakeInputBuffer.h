/*
 * Stands in for the connection's input when lexer tests need exact control over what a read
 * returns. All reading goes through GetPointer, which logs the offset, uses up one scripted result
 * and then hands out a piece of the stored message; Read, ReadLine and ReadTimeout copy on top of
 * it. Nothing is ever consumed, so offsets count from the start of the message throughout.
 */
#pragma once
// An input buffer over one program message held in memory. The bytes live in
// an allocation of exactly their size, so a read past the message is caught by
// the address sanitizer. Read results can be scripted per call.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CopyingInputReads.h"
#include "QvScpiManagerInterfaces.h"
#include "QvScpiResultCodes.h"

namespace QvLexerTest {

class FakeInputBuffer : public QvOrvane::IQVScpiInputBuffer {
public:
    explicit FakeInputBuffer(std::string_view message = {}) { SetMessage(message); }
    virtual ~FakeInputBuffer() = default;

    // Replaces the bytes, which ends the validity of pointers handed out earlier. The script, the
    // logged offsets and a reported fill level stay as they were. An empty message is held as a
    // null pointer, and no copy is made.
    void SetMessage(std::string_view message)
    {
        m_size = message.size();
        m_data.reset(m_size != 0 ? new char[m_size] : nullptr);
        if (m_size != 0) {
            std::memcpy(m_data.get(), message.data(), m_size);
        }
    }
    // The next reads return these results (0 reads normally); afterwards
    // every read is normal.
    void ScriptResults(std::initializer_list<int32_t> results) { m_script.assign(results); }
    // Bytes held as slot 5 reports them; by default the message size.
    void SetReportedBytesHeld(uint64_t held)
    {
        m_reportedHeld = held;
        m_bHeldSet = true;
    }
    const std::vector<uint64_t>& ReadOffsets() const { return m_readOffsets; }
    // The bytes GetPointer hands out.
    const char* Data() const { return m_data.get(); }
    uint64_t Size() const { return m_size; }

    // With five bytes stored, offset 3 and a limit of 10 give two bytes and the end flag; a limit
    // of 1 gives one byte without it. Offset 5 gives a null pointer, a count of 0, the end flag
    // and result 0.
    int32_t GetPointer(uint64_t offset, uint64_t maxCount, const char** ppData, uint64_t* pCount,
                       uint8_t* pEndOfMessage) override
    {
        // Logged before the script is looked at, so failing reads are counted as well.
        m_readOffsets.push_back(offset);
        *ppData = nullptr;
        *pCount = 0;
        *pEndOfMessage = 0;
        // A scripted 0 is used up too, which lets a test place a failure at a later read.
        if (!m_script.empty()) {
            const int32_t result = m_script.front();
            m_script.pop_front();
            if (result != 0) {
                return result;
            }
        }
        if (offset >= m_size) {
            *pEndOfMessage = 1;
            return 0;
        }
        *ppData = m_data.get() + offset;
        *pCount = std::min<uint64_t>(maxCount, m_size - offset);
        *pEndOfMessage = offset + *pCount == m_size ? 1 : 0;
        return 0;
    }
    // Does nothing, so the same offset keeps naming the same byte.
    void Discard(uint64_t, uint8_t) override {}
    void ClearEnd() override {}
    uint64_t GetMaxSize() override { return 1048576; }
    // Affects only this answer; GetPointer goes by the real size.
    uint64_t GetFillLevel() override { return m_bHeldSet ? m_reportedHeld : m_size; }
    void SetHeaderPath(uint64_t, const char*) override {}
    // The copying reads, over GetPointer.
    int32_t Read(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead) override
    {
        return ParserTest::CopyingRead(*this, offset, count, pDestination, pRead);
    }
    int32_t ReadLine(uint64_t offset, uint64_t count, char* pDestination, uint64_t* pRead, uint8_t* pEnd,
                     uint8_t* pReset) override
    {
        return ParserTest::CopyingReadLine(*this, offset, count, pDestination, pRead, pEnd, pReset);
    }
    bool Insert(uint64_t, const char*, uint64_t) override { return true; }
    // The wait time is ignored: the whole message is already there.
    int32_t ReadTimeout(uint64_t offset, uint64_t count, uint32_t, char* pDestination, uint64_t* pRead) override
    {
        return Read(offset, count, pDestination, pRead);
    }
    void GetHeaderPath(uint64_t* pLengthPlusOne, const char** ppText) override
    {
        *pLengthPlusOne = 1;
        *ppText = "";
    }

    void* ForwardGetInterface(int32_t id) override { return GetInterface(id); }
    void* GetInterface(int32_t id) override
    {
        if (id == QvOrvane::IQVInterfaceBase::InterfaceId) {
            return static_cast<QvOrvane::IQVInterfaceBase*>(this);
        }
        if (id == QvOrvane::IQVScpiInputBuffer::InterfaceId) {
            return static_cast<QvOrvane::IQVScpiInputBuffer*>(this);
        }
        return nullptr;
    }
    // References aren't counted, so the test that creates the buffer owns it and must keep it
    // alive while it is in use.
    uint32_t AddRef() override { return 0; }
    uint32_t Release() override { return 0; }
    bool IsReferenceCounted() override { return false; }
    void ObjectFactoryDelete() override {}

private:
    std::unique_ptr<char[]> m_data;
    uint64_t m_size = 0;
    std::deque<int32_t> m_script;
    uint64_t m_reportedHeld = 0;
    bool m_bHeldSet = false;
    std::vector<uint64_t> m_readOffsets;
};

}  // namespace QvLexerTest
