// The control-port requests cut out of received bytes, their replies and the
// service-request notices of each protocol mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScpiChannelEthernet/QvControlPortFraming.h"

using namespace QvOrvane;

namespace {

std::vector<std::string> Replies(const std::vector<std::string>& reads, uint8_t value = 0)
{
    CControlPortFraming framing;
    std::vector<SControlRequest> requests;
    for (const std::string& read : reads) {
        framing.Feed(read.data(), read.size(), requests);
    }
    std::vector<std::string> replies;
    for (const SControlRequest& r : requests) {
        replies.push_back(r.m_eKind == EControlRequestKind::DeviceClear ? DeviceClearReply(r)
                                                                        : FormatControlReply(r, value));
    }
    return replies;
}

}  // namespace

TEST(ControlPortFraming, EachRequestOfTheTableGetsItsReply)
{
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {"DCL\n", "DCL\n"},    {"ABO\n", "DCL\n"},    {"&DCL\r\n", "&DCL\r\n"}, {"&ABO\r\n", "&DCL\r\n"},
        {"POL\n", "POL +0\n"}, {"STB\n", "STB +0\n"}, {"&POL\r\n", "&000\r\n"}, {"&STB\r\n", "&000\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Replies({c.request}), std::vector<std::string>{c.reply}) << c.request;
    }
}

TEST(ControlPortFraming, ARequestSplitOverReadsIsOneRequest)
{
    EXPECT_EQ(Replies({"DC", "L\n"}), std::vector<std::string>{"DCL\n"});
    EXPECT_EQ(Replies({"&", "P", "OL\r", "\n"}), std::vector<std::string>{"&000\r\n"});
}

TEST(ControlPortFraming, TwoRequestsInOneReadAreBothAnswered)
{
    EXPECT_EQ(Replies({"STB\nPOL\n"}, 80), (std::vector<std::string>{"STB +80\n", "POL +80\n"}));
}

TEST(ControlPortFraming, UnknownAndNearlyKnownLinesAreIgnored)
{
    EXPECT_TRUE(Replies({"XYZ\n", "DCL\r\n", "dcl\n", "&DCL\n", "DCLX\n", "\n"}).empty());
    // The line after an ignored one is still read.
    EXPECT_EQ(Replies({"junk\nSTB\n"}), std::vector<std::string>{"STB +0\n"});
}

TEST(ControlPortFraming, AnOverlongLineIsDroppedUpToItsLineFeed)
{
    CControlPortFraming framing;
    std::vector<SControlRequest> requests;
    const std::string flood(1000, 'D');
    framing.Feed(flood.data(), flood.size(), requests);
    EXPECT_LT(framing.PendingSize(), CControlPortFraming::MaxLineSize);
    // "...DDDDCL\n" ends the long line; it is no request.
    framing.Feed("CL\nSTB\n", 7, requests);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].m_eKind, EControlRequestKind::StatusByte);
}

TEST(ControlPortFraming, ValuesPrintInDecimal)
{
    const SControlRequest poll{EControlRequestKind::Poll, false};
    const SControlRequest stb1174{EControlRequestKind::StatusByte, true};
    EXPECT_EQ(FormatControlReply(poll, 255), "POL +255\n");
    EXPECT_EQ(FormatControlReply(stb1174, 7), "&007\r\n");
    EXPECT_EQ(FormatControlReply(stb1174, 200), "&200\r\n");
}

TEST(ControlPortFraming, ServiceRequestNoticeFollowsTheMode)
{
    EXPECT_EQ(FormatServiceRequestNotice(4, 64), "SRQ +64\n");
    EXPECT_EQ(FormatServiceRequestNotice(4, 80), "SRQ +80\n");
    for (uint32_t mode : {0u, 1u, 2u, 5u, 6u}) {
        EXPECT_EQ(FormatServiceRequestNotice(mode, 64), "&SRQ\r\n") << mode;
    }
    for (uint32_t mode : {3u, 7u, 100u}) {
        EXPECT_EQ(FormatServiceRequestNotice(mode, 64), "") << mode;
    }
}
