// The error queue and the error management: texts, overflow, info trimming,
// status bits, replies and the lock-wait switch.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/QvDebugOutput.h"
#include "QvFrameworkStatics.h"
#include "QvPerformanceDiagnose.h"
#include "QvScpiResultCodes.h"

#include "NotCountedObject.h"
#include "ScpiDeviceManager/ScpiManager/QvScpiErrorTable.h"
#include "TestHost.h"
#include "TestManager.h"

using namespace QvOrvane;
using namespace QvStatusTest;

namespace {

// The error part alone, with the interface base a manager would give it.
class LoneErrorManagement : public CScpiErrorManagement {
public:
    using CScpiErrorManagement::CScpiErrorManagement;
    QV_NOT_COUNTED_OBJECT
    void* GetInterface(int32_t id) override { return id == InterfaceId ? this : nullptr; }
};

std::string ReplyOf(TestManager& manager, bool bCodesOnly, bool bAll)
{
    // The output collects text, so the last reply is dropped first. Asking also removes the
    // reported entries from the queue: all of them with bAll, otherwise the oldest one.
    manager.output.m_sReply.clear();
    EXPECT_EQ(manager.WriteErrorResponse(bCodesOnly, bAll), 0);
    return manager.output.m_sReply;
}

}  // namespace

TEST(ErrorQueue, OverflowKeepsTheOldestAndEndsWithQueueOverflow)
{
    // The queue holds five entries. -101 to -105 fill it, then -108 finds it full: -105 is taken
    // out, which leaves four, and -350 takes its place.
    TestManager manager(5, 128);
    for (int16_t code : {-101, -102, -103, -104, -105, -108}) {
        manager.AddError(code, nullptr);
    }
    ASSERT_EQ(manager.removed.size(), 1u);
    EXPECT_TRUE(manager.removed[0].overflow);
    EXPECT_EQ(manager.removed[0].removed, 1u);
    EXPECT_EQ(manager.removed[0].left, 4u);
    const std::vector<SScpiErrorEntry> entries = manager.GetQueue().GetEntries();
    ASSERT_EQ(entries.size(), 5u) << "a copy leaves the queue alone";
    EXPECT_EQ(entries.front().m_iCode, -101);
    EXPECT_EQ(entries.back().m_iCode, -350);
    EXPECT_EQ(ReplyOf(manager, false, true),
              "-101,\"Invalid character\",-102,\"Syntax error\",-103,\"Invalid separator\","
              "-104,\"Data type error\",-350,\"Queue overflow\"");
    EXPECT_EQ(manager.output.m_iUnits, 1) << "one response message unit";

    // The reply above has emptied the queue, so it fills again from the start. -108 turns the last
    // entry into -350, and -109 then changes nothing: the marker stands only once and the four
    // oldest codes stay.
    for (int16_t code : {-101, -102, -103, -104, -105, -108, -109}) {
        manager.AddError(code, nullptr);
    }
    EXPECT_EQ(ReplyOf(manager, true, true), "-101,-102,-103,-104,-350");
}

TEST(ErrorQueue, SizesBelowTheMinimumsAreRaisedAndReported)
{
    QvTest::TestHost& host = QvTest::TestHost::Installed();
    // Reports left by earlier tests are taken out first, so that the counts below belong to this
    // manager alone.
    host.Take();
    // Both values are too small: the queue size 3 becomes 5 and the info length 10 becomes 30.
    // Each correction gives a report of its own.
    TestManager manager(3, 10);
    uint64_t size = 0;
    uint64_t length = 0;
    manager.GetQueueSizes(&size, &length);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(length, 30u);
    auto reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].condition, "m_iScpiQueueSize >= s_iMinSize");
    EXPECT_EQ(reports[1].condition, "m_iDevDepInfoSize >= s_iMinLength");
    EXPECT_TRUE(reports[0].nonFatal);

    // The setter has its own checks. Their condition texts name the parameters, those of the
    // constructor the members, which shows which of the two paths reported.
    manager.SetQueueSizes(2, 1);
    manager.GetQueueSizes(&size, &length);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(length, 30u);
    reports = host.Take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].condition, "iScpiQueueSize >= s_iMinSize");
    EXPECT_EQ(reports[1].condition, "iDevDepInfoSize >= s_iMinLength");
}

TEST(ErrorQueue, AnErrorSetsItsEventStatusBitAndTheQueueBitOfTheStatusByte)
{
    TestManager manager;
    // -222 is an execution error, which is bit 4 of the event status, so 0x10 is read at the end.
    // That bit outlives the queue entry, while bit 2 of the status byte follows the queue.
    manager.AddError(-222, "value too big");
    EXPECT_EQ(manager.GetStatusByte() & 0x04, 0x04);
    EXPECT_EQ(NextError(manager), "-222,\"Data out of range;value too big\"");
    EXPECT_EQ(manager.GetStatusByte() & 0x04, 0) << "reading the last entry clears STB bit 2";
    EXPECT_EQ(manager.ReadEventStatus(), 0x10);
}

TEST(ErrorQueue, EventStatusBitFollowsTheErrorClass)
{
    // The rows sit on the edges of the hundreds: -199 still gives bit 5 and -200 already bit 4.
    // Positive codes count as device errors with bit 3, and codes from -900 down fall back to bit
    // 5.
    const struct {
        int16_t code;
        uint32_t bit;
    } rows[] = {{7, 3},    {-1, 5},   {-199, 5}, {-200, 4}, {-299, 4}, {-300, 3}, {-399, 3}, {-400, 2},
                {-499, 2}, {-500, 7}, {-600, 6}, {-700, 1}, {-800, 0}, {-899, 0}, {-900, 5}, {-32000, 5}};
    for (const auto& row : rows) {
        EXPECT_EQ(CScpiErrorQueue::EventStatusBit(row.code), row.bit) << row.code;
    }
}

TEST(ErrorQueue, CodesWithoutTextBecomeDeviceSpecificOrExecutionErrors)
{
    TestManager manager;
    // 7 and -301 have no text and become -300, while -199 becomes -200. Code 0 is no error and is
    // not queued, so four calls leave three entries. The fourth read finds the queue empty and
    // answers 0.
    manager.AddError(7, nullptr);
    manager.AddError(-199, nullptr);
    manager.AddError(-301, nullptr);
    manager.AddError(0, "nothing");
    EXPECT_EQ(manager.GetErrorCount(), 3u);
    EXPECT_EQ(NextError(manager), "-300,\"Device specific error\"");
    EXPECT_EQ(NextError(manager), "-200,\"Execution error\"");
    EXPECT_EQ(NextError(manager), "-300,\"Device specific error\"");
    EXPECT_EQ(NextError(manager), "0,\"No error\"");
}

TEST(ErrorQueue, RegisteredTextsComeFirstThenTheBuiltInTable)
{
    TestManager manager;
    manager.registered.push_back({1234, 1234, "Synthesizer unlocked"});
    // A registered row may also change the code: -113 is found here first and queued as -100, with
    // its info still appended. -222 has no registered row and takes the built-in text.
    manager.registered.push_back({-113, -100, "Replaced"});
    manager.AddError(1234, nullptr);
    manager.AddError(-113, "FOO");
    manager.AddError(-222, nullptr);
    EXPECT_EQ(ReplyOf(manager, false, true),
              "1234,\"Synthesizer unlocked\",-100,\"Replaced;FOO\",-222,\"Data out of range\"");
}

TEST(ErrorQueue, WithoutDeviceManagerTheBuiltInTableGivesTheText)
{
    LoneErrorManagement plain(nullptr, 16, 128);
    // One object has no context at all, the other a context that keeps the defaults of its base.
    // The context is declared before the object that points to it, so it is destroyed after it.
    IErrorManagementContext noDeviceManager;
    LoneErrorManagement bare(&noDeviceManager, 16, 128);
    for (IQVScpiErrorManagement* errors :
         {static_cast<IQVScpiErrorManagement*>(&plain), static_cast<IQVScpiErrorManagement*>(&bare)}) {
        errors->AddError(-113, "FOO");
        EXPECT_EQ(NextError(*errors), "-113,\"Undefined header;FOO\"");
    }
}

TEST(ErrorQueue, TheBuiltInTableHoldsAllRows)
{
    const SScpiErrorText* table = GetScpiErrorTable();
    // The first and the last row are checked by position, which ties ScpiErrorTableSize to the
    // rows. A code without a row, such as -1, gives a null pointer.
    EXPECT_EQ(table[0].m_iCode, 0);
    EXPECT_STREQ(table[0].m_pText, "No error");
    EXPECT_EQ(table[ScpiErrorTableSize - 1].m_iCode, -800);
    EXPECT_STREQ(table[ScpiErrorTableSize - 1].m_pText, "Operation complete");
    EXPECT_STREQ(FindStandardScpiErrorText(-440), "Query unterminated indef response");
    EXPECT_STREQ(FindStandardScpiErrorText(-321), "Out of memory");
    EXPECT_EQ(FindStandardScpiErrorText(-1), nullptr);
}

TEST(ErrorQueue, InfoIsTrimmedEscapedQuotedAndCut)
{
    const std::string e = "\xC3\xA9";  // é
    std::string longUtf8;
    // Each character takes two bytes, so the text has 200. The cut leaves 125 bytes before the
    // dots, which would split a character; 124 bytes, that is 62 whole characters, remain.
    for (int i = 0; i < 100; ++i) {
        longUtf8 += e;
    }
    // The stored info may take 128 bytes including the three dots, so 125 of the 200 letters stay.
    const std::string longAscii(200, 'a');
    // The quote is doubled before the cut. 124 letters and the pair make 126 bytes, one too many,
    // so the pair goes as a whole; half of it would end the quoted string early.
    const std::string quoteAtCut = std::string(124, 'x') + "\"" + std::string(10, 'y');
    // Bytes that are not valid UTF-8 turn into four characters such as \xFE. After 121 letters the
    // escape ends at exactly 125 and stays; after 122 it would end at 126 and is dropped. The
    // literal with \xC3 is split because the compiler would read the b as a further hex digit.
    const struct {
        std::string info;
        std::string stored;
    } rows[] = {
        {"line\n\r", "line"},
        {"x " + e + "\r\n", "x " + e},
        {"a\"b", "a\"\"b"},
        {longAscii, std::string(125, 'a') + "..."},
        {longUtf8, longUtf8.substr(0, 124) + "..."},
        {quoteAtCut, std::string(124, 'x') + "..."},
        {"a\xFF\xC3"
         "b",
         "a\\xFF\\xC3b"},
        {std::string(121, 'z') + "\xFE" + std::string(10, 'y'), std::string(121, 'z') + "\\xFE..."},
        {std::string(122, 'z') + "\xFE" + std::string(10, 'y'), std::string(122, 'z') + "..."},
        // A line break inside stays on the entry's line, escaped; an escape
        // is never cut.
        {"FOO \"a\nb\r\"", "FOO \"\"a\\x0Ab\\x0D\"\""},
        {std::string(122, 'z') + "\n" + std::string(10, 'y'), std::string(122, 'z') + "..."},
    };
    for (const auto& row : rows) {
        TestManager manager;
        manager.AddError(-222, row.info.c_str());
        EXPECT_EQ(NextError(manager), "-222,\"Data out of range;" + row.stored + "\"") << row.info;
        // The limit holds for the info after doubling and escaping; the error text in front of it
        // does not count.
        EXPECT_LE(row.stored.size(), 128u);
    }
}

TEST(ErrorQueue, ObserversLearnTheTrimmedInfoBeforeQuotingAndCutting)
{
    TestManager manager;
    // The line break is gone in what the observer gets, but the quote is still single, because
    // doubling serves only the quoted reply. The front flag is false for an error added at the
    // end.
    manager.AddError(-222, "a\"b\n");
    ASSERT_EQ(manager.added.size(), 1u);
    EXPECT_EQ(manager.added[0].code, -222);
    EXPECT_EQ(manager.added[0].text, "Data out of range");
    EXPECT_EQ(manager.added[0].info, "a\"b");
    EXPECT_FALSE(manager.added[0].front);

    manager.AddErrorNoNotify(-101, nullptr);
    EXPECT_EQ(manager.added.size(), 1u) << "no added signal without notification";
    EXPECT_EQ(manager.GetErrorCount(), 2u);
}

TEST(ErrorQueue, AnObserverMayFilterAnError)
{
    TestManager manager;
    manager.filtered = -113;
    manager.AddError(-113, "XYZ");
    EXPECT_EQ(manager.GetErrorCount(), 0u);
    EXPECT_EQ(manager.ReadEventStatus(), 0) << "a filtered error sets no status bit";
    // The filter still stands for -113, so the different outcome comes from the call alone.
    manager.AddErrorNoNotify(-113, "XYZ");
    EXPECT_EQ(manager.GetErrorCount(), 1u) << "the filter is asked only with notification";
}

TEST(ErrorQueue, RepeatedErrorsAreSuppressedOnlyWhenSwitchedOn)
{
    TestManager manager;
    manager.AddError(-113, "X");
    manager.AddError(-113, "X");
    EXPECT_EQ(manager.GetErrorCount(), 2u);
    manager.ClearErrorQueue();
    // From here on the second X is dropped, while Y gets in although the code is the same: the
    // info is part of the comparison. That gives two entries from three calls. The list of signals
    // is cleared first because the calls above have filled it.
    manager.suppressRepeated = true;
    manager.added.clear();
    manager.AddError(-113, "X");
    manager.AddError(-113, "X");
    manager.AddError(-113, "Y");
    EXPECT_EQ(manager.GetErrorCount(), 2u);
    EXPECT_EQ(manager.added.size(), 3u) << "a suppressed error is still signalled";
}

TEST(ErrorQueue, RepliesOfTheErrorQueries)
{
    TestManager manager;
    EXPECT_EQ(ReplyOf(manager, false, false), "0,\"No error\"");
    EXPECT_EQ(ReplyOf(manager, true, true), "0");
    EXPECT_EQ(ReplyOf(manager, false, true), "0,\"No error\"");
    manager.AddError(-113, nullptr);
    manager.AddError(-222, "x");
    EXPECT_EQ(ReplyOf(manager, false, false), "-113,\"Undefined header\"");
    EXPECT_EQ(ReplyOf(manager, false, false), "-222,\"Data out of range;x\"");
    // The two single queries have removed both entries, so they are added again before each
    // further form of the query is tried.
    manager.AddError(-113, nullptr);
    manager.AddError(-222, "x");
    EXPECT_EQ(ReplyOf(manager, true, true), "-113,-222");
    manager.AddError(-113, nullptr);
    manager.AddError(-222, "x");
    EXPECT_EQ(ReplyOf(manager, false, true), "-113,\"Undefined header\",-222,\"Data out of range;x\"");
    EXPECT_EQ(manager.GetErrorCount(), 0u);
}

TEST(ErrorQueue, AFailingWriteIsHandedBack)
{
    TestManager manager;
    // The output now answers each write with this code, and the caller must get the same code back
    // unchanged.
    manager.output.m_iResult = QvScpiInput_DeviceClear;
    EXPECT_EQ(manager.WriteErrorResponse(false, false), QvScpiInput_DeviceClear);
}

TEST(ErrorQueue, CriticalSystemErrorGoesFirstAndSurvivesAFullQueue)
{
    TestManager manager(5, 128);
    manager.AddError(-113, nullptr);
    manager.AddError(-222, nullptr);
    // The critical error is put in front of the two older entries, so it is the first to be read.
    manager.AddCriticalSystemError();
    EXPECT_EQ(NextError(manager), "-310,\"Critical system error\"");
    manager.ClearErrorQueue();

    for (int16_t code : {-101, -102, -103, -104, -105}) {
        manager.AddError(code, nullptr);
    }
    // The queue is full with five codes. -105, the newest, gives way to the critical error, and no
    // -350 is added, since that would cost one more entry.
    manager.AddCriticalSystemError();
    EXPECT_EQ(ReplyOf(manager, true, true), "-310,-101,-102,-103,-104");
}

TEST(ErrorQueue, ExtendedEntriesCarryIdentifierAndExtra)
{
    TestManager manager;
    QvUuid id = QvNullUuid;
    // One changed field makes the identifier differ from the null one, so that a lost identifier
    // cannot pass the comparison.
    id.Data1 = 0x12345678;
    manager.AddErrorEx(-222, "value", id, "extra");
    int16_t code = 0;
    IQVScpiErrorManagement::Text text;
    IQVScpiErrorManagement::Text extra;
    QvUuid out = QvNullUuid;
    manager.GetNextErrorEx(&code, text, out, extra);
    EXPECT_EQ(code, -222);
    // Text and info are joined by a comma here, unlike the semicolon in the replies. On the empty
    // queue the second call must also reset the identifier, or the caller would keep that of the
    // last error.
    EXPECT_STREQ(text.c_str(), "Data out of range,value");
    EXPECT_TRUE(out == id);
    EXPECT_STREQ(extra.c_str(), "extra");
    manager.GetNextErrorEx(&code, text, out, extra);
    EXPECT_EQ(code, 0);
    EXPECT_STREQ(text.c_str(), "No error");
    EXPECT_TRUE(out.IsNull());
}

TEST(ErrorQueue, OutsideScpiModeTheQueueBitIsTheLanguagesChoice)
{
    // The language gives a bit number: 4 sets 0x10 and 0 sets 0x01. A number of 8 lies outside the
    // byte and sets nothing. The mask 0xBF leaves out bit 6, so the row with 6 proves only that no
    // other bit appears.
    const struct {
        uint32_t bit;
        uint8_t expected;
    } rows[] = {{4, 0x10}, {0, 0x01}, {6, 0x00}, {8, 0x00}};
    for (const auto& row : rows) {
        TestManager manager;
        manager.scpi = false;
        // The changed mode counts only once it is applied, and this must happen before the error
        // is added.
        manager.ApplyScpiMode();
        manager.stbBit = row.bit;
        manager.AddError(-113, nullptr);
        EXPECT_EQ(manager.GetStatusByte() & 0xBF, row.expected) << row.bit;
    }
}

TEST(ErrorQueue, LockWaitIsRefusedOnlyWhileALockedErrorIsQueued)
{
    TestManager manager;
    EXPECT_TRUE(manager.IsLockWaitAllowed());
    // A refusal needs both the switch set to false and a queued "Instrument locked" error. The
    // test takes each of them away in turn, and waiting is allowed again both times.
    manager.SetLockWaitAllowed(false);
    EXPECT_TRUE(manager.IsLockWaitAllowed());
    manager.AddError(-200, "Instrument locked");
    EXPECT_FALSE(manager.IsLockWaitAllowed());
    manager.SetLockWaitAllowed(true);
    EXPECT_TRUE(manager.IsLockWaitAllowed());
    manager.SetLockWaitAllowed(false);
    manager.ClearErrorQueue();
    EXPECT_TRUE(manager.IsLockWaitAllowed());
}

TEST(ErrorQueue, ThreadsAddingAtOnceLoseNothing)
{
    // The queue has room for more than the 400 errors of the four threads, so an overflow cannot
    // hide or cause a loss.
    TestManager manager(1000, 128);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&manager] {
            for (int i = 0; i < 100; ++i) {
                manager.AddError(-222, "x");
            }
        });
    }
    // All threads are joined before the counts are read and before the manager they refer to is
    // destroyed.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(manager.GetErrorCount(), 400u);
    EXPECT_EQ(manager.added.size(), 400u);
}

TEST(ErrorQueue, RemoteTraceShowsQueuedAndFilteredErrors)
{
    std::vector<std::string> lines;
    auto previous = QvPlatform::SetDebugOutputSink([&lines](std::string_view line) { lines.emplace_back(line); });
    // Lines appear only with both the master switch and the second flag on. An error without info
    // ends after its text, with no comma behind it.
    SetDebugTraceEnabled(true);
    GetDebugTraceSwitches().SetFlags(false, true, false, false);
    TestManager manager;
    manager.AddError(-113, "X");
    manager.AddError(-222, nullptr);
    manager.filtered = -101;
    manager.AddError(-101, "Y");
    GetDebugTraceSwitches().SetFlags(false, false, false, false);
    SetDebugTraceEnabled(false);
    // The sink writes into the local vector by reference, so the former sink must be back before
    // this function ends.
    QvPlatform::SetDebugOutputSink(std::move(previous));
    EXPECT_EQ(lines, (std::vector<std::string>{"[RemoteTrace] ScpiError: -113,Undefined header,X\n",
                                               "[RemoteTrace] ScpiError: -222,Data out of range\n",
                                               "[RemoteTrace] ScpiError (filtered): -101,Invalid character,Y\n"}));
}
