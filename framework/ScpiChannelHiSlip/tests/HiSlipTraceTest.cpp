// The HiSLIP message trace: the header and payload lines, byte for byte, the
// vendor and control-code names, and the trace's one line per output call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/QvDebugOutput.h"
#include "ScpiChannelHiSlip/QvHiSlipNames.h"
#include "ScpiChannelHiSlip/QvHiSlipTrace.h"

using namespace QvOrvane;

namespace {

// The length is written over whatever Make set, so a case can announce a payload without supplying
// any bytes. The type arrives as a plain number because some cases need values such as 30 and 200,
// which the trace reports as reserved or vendor specific.
SHiSlipMessageHeader Header(uint8_t type, uint8_t control, uint32_t parameter, uint64_t length)
{
    SHiSlipMessageHeader h = SHiSlipMessageHeader::Make(static_cast<EHiSlipMessageType>(type), control, parameter);
    h.payloadLength = length;
    return h;
}

// The decoding after the hex bytes.
std::string Decoded(const std::string& line)
{
    // A trace line itself starts with " : ", so the search begins at index 4 to skip that one and
    // stop at the separator behind the hex bytes. Without a separator the result is empty, which
    // matches no expected text and fails the comparison.
    const size_t at = line.find(" : ", 4);
    return at == std::string::npos ? std::string() : line.substr(at + 3);
}

}  // namespace

TEST(HiSlipTrace, InitializeLineMatchesTheSample)
{
    // The dump shows the parameter low byte first: 0x01005156 appears as 56 51 00 01, and the
    // length 12 as 0C followed by zeros. The decoding splits the same parameter in halves, 0x0100
    // giving version 1.0 and 0x5156 the vendor. The thread id 0x1A4 is padded to four digits.
    const std::string line = FormatHiSlipHeaderLine(false, "INIT", Header(0, 0, 0x01005156u, 12), 0x1A4);
    EXPECT_EQ(line,
              " : [HISLIP] (TID=0x01A4) INIT HDR < 48 53 00 00 56 51 00 01 0C 00 00 00 00 00 00 00 : "
              "HS.Initialize, ClientProtocolVersion=1.0, ClientVendorID=Ostrand, 12 bytes payload (subaddr)\n");
}

TEST(HiSlipTrace, DecodingByMessageType)
{
    struct Case {
        SHiSlipMessageHeader header;
        // Decoded cuts off the direction arrow, so in this table the flag can show only through
        // the decoded text.
        bool bOutgoing;
        const char* text;
    };
    // How the parameter is read depends on the type and sometimes on the control code. 0x01000007
    // in type 1 is version 1.0 and session 7, while type 17 takes all 32 bits, so 0x10005 is
    // session 65541. For type 4, control 1 makes it a timeout and control 0 a message id. Payload
    // lengths that do not fit the type add a remark: type 15 with 8 bytes has none, type 16 with 4
    // has one.
    const Case cases[] = {
        {Header(7, 1, 0xFFFFFF00u, 5), false,
         "HS.DataEnd, ControlCode=RMT delivered, MessageID=0xFFFFFF00, 5 bytes payload (counted data)\n"},
        {Header(7, 0, 0xFFFFFF00u, 5), true, "HS.DataEnd, MessageID=0xFFFFFF00, 5 bytes payload (counted data)\n"},
        {Header(6, 3, 2, 1), true,
         "HS.Data, ControlCode=3 (unexpected), MessageID=0x00000002, 1 bytes payload (counted data)\n"},
        {Header(200, 0, 0, 0), false,
         "HS.VendorSpecific(200), ControlCode=0, MessageParameter=0x00000000, PayloadSize=0\n"},
        {Header(30, 1, 2, 3), false, "HS.reserved(30), ControlCode=1, MessageParameter=0x00000002, PayloadSize=3\n"},
        {Header(15, 0, 0, 8), true, "HS.AsyncMaximumMessageSize\n"},
        {Header(16, 0, 0, 4), true, "HS.AsyncMaximumMessageSizeResponse, 4 bytes payload (8 expected)\n"},
        {Header(1, 0, 0x01000007u, 0), true,
         "HS.InitializeResponse, ControlCode=PreferSynchronized, ServerProtocolVersion=1.0, SessionID=7\n"},
        {Header(1, 5, 0x01000007u, 2), true,
         "HS.InitializeResponse, ControlCode=5 (unknown), ServerProtocolVersion=1.0, SessionID=7, 2 bytes payload "
         "(unexpected)\n"},
        {Header(2, 4, 0, 10), true, "HS.FatalError, ErrorCode=TooManyClients, 10 bytes payload (error message text)\n"},
        {Header(3, 9, 1, 0), true,
         "HS.Error, ErrorCode=Unknown (9), MessageParameter=0x00000001 (unexpected), no error message text\n"},
        {Header(4, 1, 500, 0), false, "HS.AsyncLock, ControlCode=Request, Timeout=500ms, no LockString\n"},
        {Header(4, 0, 0x10, 0), false, "HS.AsyncLock, ControlCode=Release, MessageID=0x00000010\n"},
        {Header(5, 2, 0, 0), true, "HS.AsyncLockResponse, ControlCode=Success(Shared)\n"},
        {Header(8, 1, 0, 0), false, "HS.DeviceClearComplete, ControlCode=Overlapped\n"},
        {Header(10, 6, 1, 0), false, "HS.AsyncRemoteLocalControl, ControlCode=GotoLocal, MessageID=0x00000001\n"},
        {Header(13, 0, 0xAB, 0), true, "HS.Interrupted, MessageID=0x000000AB\n"},
        {Header(17, 0, 0x10005, 0), false, "HS.AsyncInitialize, SessionID=65541\n"},
        {Header(18, 0, ('Z' << 8) | 1, 0), true, "HS.AsyncInitializeResponse, ServerVendorID=Unknown (Z.)\n"},
        {Header(20, 0x42, 0, 0), true, "HS.AsyncServiceRequest, Status=0x42\n"},
        {Header(21, 1, 4, 0), false, "HS.AsyncStatusQuery, ControlCode=RMT delivered, MessageID=0x00000004\n"},
        {Header(25, 1, 3, 0), true, "HS.AsyncLockInfoResponse, Exclusive=1, LockCount=3\n"},
    };
    for (const Case& c : cases) {
        // The thread id 1 is arbitrary, since it stands before the part compared. The expected
        // text is streamed to identify the failing row.
        EXPECT_EQ(Decoded(FormatHiSlipHeaderLine(c.bOutgoing, "CTRL", c.header, 1)), c.text) << c.text;
    }
}

TEST(HiSlipTrace, CorruptPrologueStillDecodesTheType)
{
    SHiSlipMessageHeader h = Header(19, 0, 0, 0);
    // Only the two prologue bytes change, to 58 59 in the dump; the type 19 stays in the third
    // byte as 13 and must still be named.
    h.prologue[0] = 'X';
    h.prologue[1] = 'Y';
    // Four digits are a minimum width for the thread id: 0x12345 must come out with all five.
    const std::string line = FormatHiSlipHeaderLine(true, "DATA", h, 0x12345);
    EXPECT_EQ(line,
              " : [HISLIP] (TID=0x12345) DATA HDR > 58 59 13 00 00 00 00 00 00 00 00 00 00 00 00 00 : "
              "header prologue corrupt (should be HS), HS.AsyncDeviceClear\n");
}

TEST(HiSlipTrace, PayloadUpTo64BytesIsShownWhole)
{
    // The newline in the payload is 0A in the hex part but a dot in the text part, so the only
    // real line break is the one that ends the trace line.
    EXPECT_EQ(FormatHiSlipDataLine(false, "DATA", "*IDN?\n", 6, 7),
              " : [HISLIP] (TID=0x0007) DATA DAT < 2A 49 44 4E 3F 0A : *IDN?.\n");
    // 64 bytes is the longest payload shown without an ellipsis.
    const std::string whole(64, 'a');
    const std::string line = FormatHiSlipDataLine(true, "DATA", whole.data(), whole.size(), 7);
    EXPECT_EQ(line.find(" ... "), std::string::npos);
    EXPECT_NE(line.find(" : " + whole + "\n"), std::string::npos);
    // A null pointer with a length, or a pointer with length zero, gives an empty string instead
    // of a line with no bytes.
    EXPECT_EQ(FormatHiSlipDataLine(true, "DATA", nullptr, 3, 7), "");
    EXPECT_EQ(FormatHiSlipDataLine(true, "DATA", "x", 0, 7), "");
}

TEST(HiSlipTrace, LongerPayloadShowsBothEnds)
{
    // 32 + 1 + 32 makes 65 bytes, one more than is shown whole. The single 'm' in the middle is
    // what the ellipsis replaces, so its 6D must be missing from the expected line.
    std::string payload(32, 'A');
    payload += 'm';
    payload += std::string(32, 'Z');
    const std::string line = FormatHiSlipDataLine(true, "DATA", payload.data(), payload.size(), 7);
    std::string hexA, hexZ;
    for (int i = 0; i < 32; ++i) {
        hexA += i == 0 ? "41" : " 41";
        hexZ += i == 0 ? "5A" : " 5A";
    }
    EXPECT_EQ(line, " : [HISLIP] (TID=0x0007) DATA DAT > " + hexA + " ... " + hexZ + " : " + std::string(32, 'A') +
                        " ... " + std::string(32, 'Z') + "\n");
}

TEST(HiSlipTrace, VendorNames)
{
    EXPECT_EQ(GetHiSlipVendorName(kHiSlipVendorId), "Ostrand");
    // The first letter sits in the high byte, so 'A' and 'Q' make 0x4151.
    EXPECT_EQ(GetHiSlipVendorName(('A' << 8) | 'Q'), "Acqiris");
    EXPECT_EQ(GetHiSlipVendorName(('Y' << 8) | 'K'), "Yokogawa Electric Corp.");
    EXPECT_EQ(GetHiSlipVendorName(('U' << 8) | 'N'), "Holding \"Informtest\"");
    EXPECT_EQ(GetHiSlipVendorName(('Q' << 8) | 'Q'), "Unknown (QQ)");
    // The high byte 0x0A is not printable and becomes a dot; 0x41 is the A after it.
    EXPECT_EQ(GetHiSlipVendorName(0x0A41), "Unknown (.A)");
}

TEST(HiSlipTrace, ControlCodeNamesEndInUnknown)
{
    // Values beyond the known names fall back to the number in decimal, as with 4 for lock
    // responses, whose last name checked here is 3.
    EXPECT_EQ(GetHiSlipLockName(2), "Unknown (2)");
    EXPECT_EQ(GetHiSlipLockResponseName(3), "Error");
    EXPECT_EQ(GetHiSlipLockResponseName(4), "Unknown (4)");
    EXPECT_EQ(GetHiSlipRemoteLocalName(5), "EnableRemote_GTR_LLO");
    EXPECT_EQ(GetHiSlipRemoteLocalName(7), "Unknown (7)");
    EXPECT_EQ(GetHiSlipFatalErrorName(3), "InvalidInitialisationSequence");
    EXPECT_EQ(GetHiSlipFatalErrorName(255), "Unknown (255)");
    EXPECT_EQ(GetHiSlipErrorName(4), "MessageTooLarge");
    EXPECT_EQ(GetHiSlipFeatureName(2), "Unknown (2)");
    EXPECT_EQ(GetHiSlipRmtName(0), "RMT not delivered");
}

TEST(HiSlipTrace, EachLineIsOneOutputCallWithTheThreadsId)
{
    std::vector<std::string> lines;
    // The output switch and the sink are shared beyond this test, so both are saved here and put
    // back afterwards.
    const bool enabledBefore = QvPlatform::IsDebugOutputEnabled();
    QvPlatform::SetDebugOutputEnabled(true);
    // The sink stores a copy of the text, so the lines can still be compared after the trace calls
    // have returned.
    auto previous = QvPlatform::SetDebugOutputSink([&](std::string_view line) { lines.emplace_back(line); });
    TraceHiSlipHeader(true, "DATA", Header(7, 0, 1, 2));
    TraceHiSlipData(true, "DATA", "ab", 2);
    // A payload of length zero must cause no output call, which is why two lines are expected from
    // three calls.
    TraceHiSlipData(true, "DATA", "ab", 0);
    // Restoring comes before the first assertion: a failing ASSERT leaves the test at once, and
    // the sink would then keep a reference to the destroyed local vector.
    QvPlatform::SetDebugOutputSink(previous);
    QvPlatform::SetDebugOutputEnabled(enabledBefore);
    // This has to be an ASSERT because the checks below index both lines.
    ASSERT_EQ(lines.size(), 2u);
    char tid[32];
    // The id is formatted here separately from the trace's own formatter, so the check does not
    // merely compare that formatter with itself. The trace calls ran on this same thread, so
    // gettid gives the id they must show.
    std::snprintf(tid, sizeof tid, "(TID=0x%04X) ", static_cast<unsigned>(::gettid()));
    EXPECT_EQ(lines[0], FormatHiSlipHeaderLine(true, "DATA", Header(7, 0, 1, 2), static_cast<uint32_t>(::gettid())));
    EXPECT_NE(lines[0].find(tid), std::string::npos);
    EXPECT_EQ(lines[1], std::string(" : [HISLIP] ") + tid + "DATA DAT > 61 62 : ab\n");
}
