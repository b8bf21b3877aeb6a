// The binary encoding, the session record with its take-session command, and
// the parsing of the management commands.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ScpiChannelHiSlip/QvBinaryStream.h"
#include "ScpiChannelHiSlip/QvHiSlipManagementCommands.h"
#include "ScpiChannelHiSlip/QvHiSlipSessionRecord.h"

using namespace QvOrvane;

namespace {

// Checks the text and byte formats by which a HiSLIP session is described and handed over, without
// any network or server. Sample() is the valid record the record tests start from: it is written,
// read back, wrapped into the take-session command, and damaged through Patched() or by cutting it
// short. The command tests feed literal strings to the parsers and compare the results. Several
// expected values are fixed byte offsets, so a change to the layout shows up here even if writer
// and reader still agree with each other.
SHiSlipSessionRecord Sample()
{
    SHiSlipSessionRecord r;
    r.processId = 812;
    // 0 is a valid handle and must read back as Ok; only kInvalidHandle is refused.
    r.syncHandle = 0;
    r.asyncHandle = 1;
    r.instrument = 10;
    r.versionMajor = 1;
    r.versionMinor = 0;
    r.clientVendorId = 0x5445;
    r.sessionId = 0x1234;
    return r;
}

// The record with the text at the offset replaced.
std::string Patched(size_t at, const std::string& text)
{
    // As many bytes are replaced as are put in, so the record keeps its size and all later
    // offsets.
    return WriteHiSlipSessionRecord(Sample()).replace(at, text.size(), text);
}

}  // namespace

TEST(BinaryStream, ValuesComeBackAsWritten)
{
    std::ostringstream out;
    CBinaryWriter w(&out);
    const uint8_t block[] = {1, 2, 3};
    SBinaryIdentifier id{};
    // Only the last byte is set, so a read that stopped short of it would be noticed.
    id[15] = 0xAB;
    ASSERT_TRUE(w.Write(std::string("text")) && w.Write(true) && w.Write(false) && w.Write(int8_t{-2}) &&
                w.Write(uint16_t{0xBEEF}) && w.Write(int32_t{-7}) && w.Write(uint64_t{1} << 40) && w.Write(block, 3) &&
                w.Write(id));
    // A string is a four-byte count, low byte first, and then its characters; a bool is the
    // character 1 or 0. That makes 4 + 4 + 2 = 10 bytes. The length is passed explicitly because
    // the literal contains zeros.
    EXPECT_EQ(out.str().substr(0, 10), std::string("\x04\0\0\0text10", 10));
    std::istringstream in(out.str());
    CBinaryReader r(&in);
    std::string text;
    // Both start with the opposite of the value expected, so a read that sets nothing fails the
    // test.
    bool t = false, f = true;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    std::vector<uint8_t> bytes;
    SBinaryIdentifier readId{};
    ASSERT_TRUE(r.Read(text) && r.Read(t) && r.Read(f) && r.Read(i8) && r.Read(u16) && r.Read(i32) && r.Read(u64) &&
                r.Read(bytes) && r.Read(readId));
    EXPECT_EQ(text, "text");
    EXPECT_TRUE(t);
    EXPECT_FALSE(f);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -7);
    EXPECT_EQ(u64, uint64_t{1} << 40);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(readId, id);
    // Everything written has been consumed, so a further read must fail.
    EXPECT_FALSE(r.Read(u16));
}

TEST(BinaryStream, CountBeyondTheStreamFailsTheRead)
{
    // The count says 0x7FFFFFFF, over two thousand million characters, but only three follow. The
    // read must report failure instead of relying on the count.
    std::istringstream in(
        std::string("\xFF\xFF\xFF\x7F"
                    "abc",
                    7));
    CBinaryReader r(&in);
    std::string text;
    EXPECT_FALSE(r.Read(text));
    // The same for a byte block: 5 announced, 2 present.
    std::istringstream in2(std::string("\x05\0\0\0ab", 6));
    CBinaryReader r2(&in2);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(r2.Read(bytes));
    // A bool character other than 1 is no error: 2 reads successfully as false.
    std::istringstream in3(std::string("2", 1));
    CBinaryReader r3(&in3);
    bool b = true;
    EXPECT_TRUE(r3.Read(b));
    EXPECT_FALSE(b);
}

TEST(HiSlipSessionRecord, RecordIs240BytesAndReadsBack)
{
    const std::string bytes = WriteHiSlipSessionRecord(Sample());
    ASSERT_EQ(bytes.size(), kHiSlipSessionRecordSize);
    EXPECT_EQ(bytes.substr(4, 21), "Hi-SLIP session begin");
    EXPECT_EQ(bytes.substr(199, 14), "OverlappedMode");
    // The offsets add up: the 14 characters from 199 end at 213, a four-byte value ends at 217,
    // the marker's count at 221, and its 19 characters at 240.
    EXPECT_EQ(bytes.substr(221), "Hi-SLIP session end");
    SHiSlipSessionRecord back;
    ASSERT_EQ(ReadHiSlipSessionRecord(bytes, back), EHiSlipRecordResult::Ok);
    const SHiSlipSessionRecord s = Sample();
    EXPECT_EQ(back.processId, s.processId);
    EXPECT_EQ(back.syncHandle, s.syncHandle);
    EXPECT_EQ(back.asyncHandle, s.asyncHandle);
    EXPECT_EQ(back.instrument, s.instrument);
    EXPECT_EQ(back.versionMajor, s.versionMajor);
    EXPECT_EQ(back.versionMinor, s.versionMinor);
    EXPECT_EQ(back.clientVendorId, s.clientVendorId);
    EXPECT_EQ(back.sessionId, s.sessionId);
}

TEST(HiSlipSessionRecord, CommandIs271BytesWithTheBlockHeader)
{
    const std::string command = BuildHiSlipTakeSessionCommand(WriteHiSlipSessionRecord(Sample()));
    // 26 characters of command word and blank, 5 of block header (#, the digit 3, the length 240)
    // and the 240 bytes of the record make 271; no line end is added.
    EXPECT_EQ(command.size(), 271u);
    EXPECT_EQ(command.substr(0, 31), "SYST:COMM:HISL:TAKE:SESS? #3240");
    std::string block;
    ASSERT_TRUE(ParseHiSlipTakeSessionBlock(command, block));
    EXPECT_EQ(block, WriteHiSlipSessionRecord(Sample()));
}

TEST(HiSlipSessionRecord, BadRecordsAreRefused)
{
    SHiSlipSessionRecord overlapped = Sample();
    overlapped.overlappedMode = 1;
    SHiSlipSessionRecord badHandle = Sample();
    badHandle.asyncHandle = SHiSlipSessionRecord::kInvalidHandle;
    const std::string record = WriteHiSlipSessionRecord(Sample());
    struct Case {
        const char* name;
        std::string bytes;
        EHiSlipRecordResult result;
    };
    // Names and markers are compared exactly, case included. The cut at 217 falls just before the
    // end marker's count and the one at 239 loses only its last character; both count as
    // Truncated, not as a wrong name. Offset 25 holds the count of the first name after the begin
    // marker.
    const Case cases[] = {
        {"OverlappedMode 1", WriteHiSlipSessionRecord(overlapped), EHiSlipRecordResult::Overlapped},
        {"invalid handle", WriteHiSlipSessionRecord(badHandle), EHiSlipRecordResult::InvalidHandle},
        {"no end marker", record.substr(0, 217), EHiSlipRecordResult::Truncated},
        {"end marker cut", record.substr(0, 239), EHiSlipRecordResult::Truncated},
        {"pid in lower case", Patched(29, "pid"), EHiSlipRecordResult::WrongName},
        {"marker in other case", Patched(4, "HI-SLIP SESSION BEGIN"), EHiSlipRecordResult::WrongName},
        {"other end marker", Patched(221, "Hi-SLIP session END"), EHiSlipRecordResult::WrongName},
        {"name length", Patched(25, std::string("\x04\0\0\0", 4)), EHiSlipRecordResult::WrongName},
        {"empty", "", EHiSlipRecordResult::Truncated},
    };
    for (const Case& c : cases) {
        SHiSlipSessionRecord r;
        EXPECT_EQ(ReadHiSlipSessionRecord(c.bytes, r), c.result) << c.name;
    }
}

TEST(HiSlipSessionRecord, TakeSessionBlocks)
{
    struct Case {
        std::string command;
        bool bOk;
        std::string block;
    };
    const std::string word = "SYST:COMM:HISL:TAKE:SESS? ";
    // After # comes one digit giving how many characters the length takes, then the length, then
    // the data. #15abcdefg therefore means one character, length 5, block abcde, with the rest
    // ignored. #0 gives an empty block and succeeds. A blank may pad the length, as in #3 02ab,
    // but cannot stand for the first digit; a negative length or too little data fails.
    const Case cases[] = {
        {word + "#15abcde", true, "abcde"}, {word + "#15abcdefg", true, "abcde"}, {word + "#15abcd", false, ""},
        {word + "#0xyz", true, ""},         {word + "#2-1ab", false, ""},         {word + "# 5abc", false, ""},
        {word + "x15abcde", false, ""},     {word + "#3 02ab", true, "ab"},       {word + "#1", false, ""},
    };
    for (const Case& c : cases) {
        // A new string for each case shows that a refused command leaves no partial block behind.
        std::string block;
        EXPECT_EQ(ParseHiSlipTakeSessionBlock(c.command, block), c.bOk) << c.command;
        EXPECT_EQ(block, c.block) << c.command;
    }
}

TEST(HiSlipManagementCommands, PrefixesChooseTheCommand)
{
    using E = EHiSlipManagementCommand;
    // Only the start of the command counts, so WHOIS is Who and XDIAG is nothing. WHOAMI also
    // begins with WHO, so the longer word has to be tried first. Commands with parameters need
    // some text behind the blank: one character for ATT?, three for TAKE:SESS?, which is why #0 is
    // still Unknown and #00 is not.
    const std::pair<const char*, E> cases[] = {
        {"HELP", E::Help},
        {"HELPME", E::Help},
        {"SYST:HELP:HEAD?", E::Help},
        {"WHOAMI", E::WhoAmI},
        {"WHO", E::Who},
        {"WHOIS", E::Who},
        {"INSTR", E::Instruments},
        {"SYST:COMM:HISL:INFO?", E::Processes},
        {"SYST:COMM:HISL:PROC:ATT?", E::Unknown},
        {"SYST:COMM:HISL:PROC:ATT? ", E::Unknown},
        {"SYST:COMM:HISL:PROC:ATT? 1", E::Attach},
        {"SYST:COMM:HISL:PROC:DET? 1", E::Detach},
        {"SYST:COMM:HISL:TAKE:SESS? #", E::Unknown},
        {"SYST:COMM:HISL:TAKE:SESS? #0", E::Unknown},
        {"SYST:COMM:HISL:TAKE:SESS? #00", E::TakeSession},
        {"DIAG:KREM:TMON:ENAB:NONE", E::Diagnostics},
        {"", E::Unknown},
        {"*IDN?", E::Unknown},
        {"XDIAG:KREM:TMON:ENAB:RPC", E::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseHiSlipManagementCommand(c.first), c.second) << c.first;
    }
    // The table above holds upper-case words only; the folding of lower case is checked separately
    // here.
    EXPECT_EQ(HiSlipUpperCase("whoami"), "WHOAMI");
}

TEST(HiSlipManagementCommands, AttachParameters)
{
    // The line end is not part of the resource.
    SHiSlipAttachParameters p =
        ParseHiSlipAttachParameters("SYST:COMM:HISL:PROC:ATT? 812,10,48810,TCPIP::lab7::hislip10::INSTR\n");
    EXPECT_EQ(p.processId, 812u);
    EXPECT_EQ(p.instance, 10u);
    EXPECT_EQ(p.port, 48810u);
    EXPECT_EQ(p.visaResource, "TCPIP::lab7::hislip10::INSTR");
    // Semicolons separate as well as commas, and blanks around the numbers are skipped. A port
    // that is no number becomes 0 and does not fail the parse.
    p = ParseHiSlipAttachParameters("SYST:COMM:HISL:PROC:ATT?  7 ; 3 ;x; res more");
    EXPECT_EQ(p.processId, 7u);
    EXPECT_EQ(p.instance, 3u);
    EXPECT_EQ(p.port, 0u);
    EXPECT_EQ(p.visaResource, "");
    // The explicit length keeps the zero inside the string: 25 characters of command and blank, 6
    // of numbers, 5 for ab, the zero and cd, and the literal's closing zero make 37. The resource
    // ends at the first zero.
    p = ParseHiSlipAttachParameters(std::string("SYST:COMM:HISL:PROC:ATT? 5,6,7,ab\0cd", 37));
    EXPECT_EQ(p.visaResource, "ab");
    EXPECT_EQ(ParseHiSlipDetachParameter("SYST:COMM:HISL:PROC:DET? 4711\n"), 4711u);
    // There is no separate error result: a parameter that is not a number gives process id 0.
    EXPECT_EQ(ParseHiSlipDetachParameter("SYST:COMM:HISL:PROC:DET? x"), 0u);
}

TEST(HiSlipManagementCommands, DiagnosticWordsAnywhere)
{
    // The second word stands behind a semicolon and must still be found, so the switches are
    // searched for in the whole text, unlike the command prefixes.
    const SHiSlipDiagnosticSwitches s =
        ParseHiSlipDiagnosticSwitches("DIAG:KREM:TMON:ENAB:RPC;DIAG:KREM:TMON:ENAB:TIM");
    EXPECT_TRUE(s.bRpc);
    EXPECT_TRUE(s.bTim);
    EXPECT_FALSE(s.bTrac);
    EXPECT_FALSE(s.bStat);
    EXPECT_FALSE(ParseHiSlipDiagnosticSwitches("DIAG:KREM:TMON:ENAB:NONE").Any());
}
