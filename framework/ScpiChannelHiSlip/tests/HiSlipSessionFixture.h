#pragma once
// A fixture with one HiSLIP channel component (instrument 10) on a free port
// and helpers that open sessions and send and expect single messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HiSlipTestSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipErrors.h"

namespace QvHiSlipTest {

constexpr uint32_t kInstrument = 10;

class HiSlipSessionFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.AddChannel(kInstrument);
        ASSERT_TRUE(rig.lastOpen);
        port = rig.Port();
    }

    // A session on "hislip10"; n-th session of the test (0 first).
    void Open(RawSession& session)
    {
        ASSERT_TRUE(session.Open(port, "hislip10"));
        ASSERT_TRUE(rig.admin.WaitForConnections(++m_nSessions));
    }
    // The next message has the type (and control code, when not -1).
    static Message Expect(RawPeer& peer, EHiSlipMessageType type, int control = -1)
    {
        Message m;
        EXPECT_TRUE(peer.Receive(m)) << "waiting for type " << static_cast<int>(type);
        EXPECT_EQ(m.header.Type(), type) << "payload: " << m.payload;
        if (control >= 0) {
            EXPECT_EQ(m.header.controlCode, control) << "type " << static_cast<int>(type);
        }
        return m;
    }
    // A DataEnd request with RMT-delivered 1; its message ID.
    static uint32_t Send(RawSession& s, const std::string& text, uint8_t rmt = 1)
    {
        const uint32_t id = s.messageId;
        EXPECT_TRUE(s.sync.Send(EHiSlipMessageType::DataEnd, rmt, id, text));
        s.messageId += 2;
        return id;
    }
    // The reply to a request, collected up to its DataEnd.
    static std::string Reply(RawSession& s, uint32_t id)
    {
        std::string reply;
        for (;;) {
            Message m;
            if (!s.sync.Receive(m)) {
                ADD_FAILURE() << "no reply";
                return reply;
            }
            EXPECT_TRUE(m.header.Type() == EHiSlipMessageType::Data || m.header.Type() == EHiSlipMessageType::DataEnd)
                << static_cast<int>(m.header.Type());
            EXPECT_EQ(m.header.messageParameter, id);
            reply += m.payload;
            if (m.header.Type() != EHiSlipMessageType::Data) {
                return reply;
            }
        }
    }
    static std::string SizePayload(uint64_t size)
    {
        const uint64_t wire = HiSlipHostToNetwork64(size);
        return std::string(reinterpret_cast<const char*>(&wire), sizeof wire);
    }
    // Nothing arrives within a short time (shows that no message was sent).
    static void ExpectSilence(RawPeer& peer)
    {
        Message m;
        EXPECT_FALSE(peer.Receive(m, 300)) << "unexpected type " << static_cast<int>(m.header.Type());
    }

    Rig rig;
    uint16_t port = 0;

private:
    int m_nSessions = 0;
};

}  // namespace QvHiSlipTest
