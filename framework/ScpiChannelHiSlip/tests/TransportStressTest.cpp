// A randomized stress of the transports: raw-socket, control-port and HiSLIP
// clients at once against the one SCPI manager of single mode, over real
// sockets of the transport test world, for a bounded time. The clients
// connect, query, send long messages, lock and unlock, clear, close abruptly
// (half-written messages, resets) and reconnect beside two well-behaved
// witnesses (one raw, one HiSLIP).
//
// What must hold: every reply a client reads is whole and its own query's; a
// witness is answered within kAnswerMs every round; every clear and lock
// request is answered; at the end the instrument lock is free, every
// connection is gone, the world stops and nothing was reported.
//
// A control-port DCL clears every raw data connection: a raw reply that a DCL
// may have overlapped can be cut or lost, and is excused then (the client
// starts afresh on a new connection), but it never holds bytes that are not
// its own query's.
//
// The run is repeatable in its choices: QV_STRESS_SEED sets the seed (printed
// at the start), QV_STRESS_SECONDS the time the clients run (default 10).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EndToEndSupport.h"
#include "ScpiChannelHiSlip/QvHiSlipServer.h"

using namespace QvOrvane;
using namespace QvHiSlipTest;

namespace {

using Clock = std::chrono::steady_clock;

// No digit and no quote: bytes of other replies ("1", error texts) show.
const std::string kIdentity = "Stress Maker,Stress Device,SN,V";
const std::string kIdnLine = kIdentity + "\n";
// The bound of a round for a well-behaved client, and of a clear or a lock.
constexpr int kAnswerMs = 10000;
constexpr int kClearMs = 15000;
// How long after a DCL's answer a raw reply counts as overlapped by it: the
// DCL's reply comes with the first data connection's clear acknowledged.
constexpr auto kClearTail = std::chrono::milliseconds(2000);
// How long a raw client that a clear overlapped waits without a byte once the
// clears are answered, before it takes its reply as dropped.
constexpr auto kDroppedAfter = std::chrono::milliseconds(1000);
// AsyncLockResponse control codes.
constexpr uint8_t kLockFailure = 0;
constexpr uint8_t kLockSuccess = 1;

uint64_t StressSeed()
{
    if (const char* p = std::getenv("QV_STRESS_SEED"); p != nullptr && *p != '\0') {
        return std::strtoull(p, nullptr, 10);
    }
    return std::random_device{}();
}

int StressSeconds()
{
    const char* p = std::getenv("QV_STRESS_SECONDS");
    const int seconds = p != nullptr ? std::atoi(p) : 0;
    return seconds > 0 ? seconds : 10;
}

bool IsErrorLine(const std::string& line)
{
    const size_t comma = line.find(",\"");
    return comma != std::string::npos && comma > 0 && line.size() >= comma + 4 &&
           line.compare(line.size() - 2, 2, "\"\n") == 0 && line.find_first_not_of("-+0123456789") == comma;
}

// count queries of the lock time-out, "SYST:LOCK:TIM?" and then "TIM?" on its
// path, and the reply they must get: a constant answer that another session's
// lock allows (no query may follow *IDN?'s arbitrary ASCII response in its
// message).
const std::string kLockTimeout = "2000";
std::string LongQuery(size_t count)
{
    std::string text = "SYST:LOCK:TIM?;";
    for (size_t i = 1; i < count; ++i) {
        text += "TIM?;";
    }
    text.back() = '\n';
    return text;
}
std::string LongReply(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += kLockTimeout + (i + 1 < count ? ";" : "\n");
    }
    return text;
}

// What every client thread shares: the time, the failures, the counts, and
// the control-port clears in flight.
class StressRun {
public:
    StressRun(uint64_t seed, Clock::time_point end) : seed(seed), end(end) {}

    bool Running() const { return Clock::now() < end && !m_bAbandon.load(); }
    void Fail(const std::string& who, const std::string& what)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_aFailures.push_back(who + ": " + what);
    }
    std::vector<std::string> Failures()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_aFailures;
    }
    void Abandon() { m_bAbandon = true; }

    // Control-port clears: a mark taken when a raw query goes out tells later
    // whether a clear may have overlapped it.
    struct SMark {
        uint64_t issued = 0;
        bool bActive = false;
    };
    void ClearBegins()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        ++m_iClearsIssued;
        ++m_nClearsInFlight;
    }
    void ClearEnds()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        --m_nClearsInFlight;
        m_LastClearEnd = Clock::now();
    }
    SMark Mark()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return {m_iClearsIssued, ActiveLocked()};
    }
    bool Overlapped(const SMark& mark)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return mark.bActive || m_iClearsIssued != mark.issued || ActiveLocked();
    }
    // No clear in flight, and neither a clear's end nor progress (a byte
    // received) within kDroppedAfter: what a clear dropped will not come.
    bool QuietSince(Clock::time_point progress)
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_nClearsInFlight == 0 && Clock::now() - std::max(progress, m_LastClearEnd) > kDroppedAfter;
    }
    // No clear in flight or in its tail: a cut reply will not go on.
    bool ClearsSettled()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return !ActiveLocked();
    }

    const uint64_t seed;
    const Clock::time_point end;
    std::atomic<uint64_t> rounds{0};
    std::atomic<uint64_t> excused{0};
    std::atomic<uint64_t> clears{0};
    std::atomic<uint64_t> locks{0};
    std::atomic<uint64_t> abrupt{0};

private:
    bool ActiveLocked() const { return m_nClearsInFlight > 0 || Clock::now() - m_LastClearEnd < kClearTail; }

    std::mutex m_Lock;
    std::vector<std::string> m_aFailures;
    std::atomic<bool> m_bAbandon{false};
    uint64_t m_iClearsIssued = 0;
    int m_nClearsInFlight = 0;
    Clock::time_point m_LastClearEnd{};
};

// The base of a client thread: its name, its random choices, the step it is
// at (for the hang report).
class Actor {
public:
    Actor(StressRun& run, std::string name, uint64_t salt)
        : m_Run(run), m_sName(std::move(name)), m_Random(run.seed + salt)
    {
    }
    virtual ~Actor() = default;
    // Until the run ends or this client fails; closes what it holds.
    virtual void Play() = 0;
    const std::string& Name() const { return m_sName; }
    const char* Step() const { return m_pStep.load(); }
    bool Failed() const { return m_bFailed; }
    // The longest round so far, in ms (reported, never asserted).
    int64_t Slowest() const { return m_iSlowestMs.load(); }

protected:
    void At(const char* pStep) { m_pStep = pStep; }
    // Runs one round and keeps its duration.
    template <class F>
    bool Timed(F round)
    {
        const Clock::time_point start = Clock::now();
        const bool result = round();
        const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (ms > m_iSlowestMs.load()) {
            m_iSlowestMs = ms;
        }
        return result;
    }
    bool Fail(const std::string& what)
    {
        m_Run.Fail(m_sName, std::string(m_pStep.load()) + ": " + what);
        m_bFailed = true;
        return false;
    }
    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_Random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    void Pause(int maxMs) { std::this_thread::sleep_for(std::chrono::milliseconds(Pick(maxMs + 1))); }

    StressRun& m_Run;

private:
    std::string m_sName;
    std::mt19937_64 m_Random;
    std::atomic<const char*> m_pStep{"start"};
    std::atomic<int64_t> m_iSlowestMs{0};
    bool m_bFailed = false;
};

// ---- Raw-socket clients ------------------------------------------------------

// A data connection that reads its replies line by line, with the control
// port's clears in mind.
class RawLine {
public:
    enum class EReply { Right, Excused, Wrong };

    bool Connect(uint16_t port)
    {
        m_Peer = RawPeer();
        return m_Peer.Connect(port);
    }
    bool Send(const std::string& text) { return m_Peer.SendBytes(text); }
    void Reset() { m_Peer.Reset(); }
    void Close() { m_Peer.Close(); }
    RawPeer& Peer() { return m_Peer; }

    // Sends the query and reads its reply. Without a clear overlapping it the
    // reply must be expected exactly and come within kAnswerMs; with one it may
    // be cut or missing, but holds only bytes of charset (empty: any).
    EReply Ask(StressRun& run, const std::string& query, const std::string& expected, const std::string& charset,
               std::string& failure)
    {
        const StressRun::SMark mark = run.Mark();
        if (!Send(query)) {
            return Excuse(run, mark, "", charset, failure, "send failed");
        }
        std::string got;
        const Clock::time_point start = Clock::now();
        Clock::time_point progress = start;
        for (;;) {
            pollfd p{m_Peer.Socket().Get(), POLLIN, 0};
            const int ready = ::poll(&p, 1, 20);
            if (ready > 0) {
                char buffer[65536];
                const ssize_t n = ::recv(p.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return Excuse(run, mark, got, charset, failure, "closed by the server");
                }
                got.append(buffer, static_cast<size_t>(n));
                progress = Clock::now();
                const size_t lf = got.find('\n');
                if (lf != std::string::npos) {
                    if (got == expected) {
                        return EReply::Right;
                    }
                    return Excuse(run, mark, got, charset, failure, "wrong reply");
                }
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (run.Overlapped(mark) && run.QuietSince(progress)) {
                return Excuse(run, mark, got, charset, failure, "lost");
            }
            if (now - start > std::chrono::milliseconds(kAnswerMs)) {
                return Excuse(run, mark, got, charset, failure, "not answered in time");
            }
        }
    }

private:
    static std::string Show(const std::string& text)
    {
        return "'" + (text.size() > 120 ? text.substr(0, 60) + "..." + text.substr(text.size() - 60) : text) + "' (" +
               std::to_string(text.size()) + " bytes)";
    }
    EReply Excuse(StressRun& run, const StressRun::SMark& mark, const std::string& got, const std::string& charset,
                  std::string& failure, const char* pWhat)
    {
        if (!run.Overlapped(mark)) {
            failure = std::string(pWhat) + ", no clear near it: " + Show(got);
            return EReply::Wrong;
        }
        if (!charset.empty() && got.find_first_not_of(charset) != std::string::npos) {
            failure = std::string(pWhat) + " beside a clear, with foreign bytes: " + Show(got);
            return EReply::Wrong;
        }
        ++run.excused;
        return EReply::Excused;
    }

    RawPeer m_Peer;
};

const std::string kIdnCharset = kIdentity + ";\n";
const std::string kLongCharset = kLockTimeout + ";\n";

// The raw witness (bChaos false) asks and reconnects only when a clear
// excused a reply; a chaos client also locks, writes half messages, resets
// and drops connections mid-reply.
class RawClient : public Actor {
public:
    RawClient(StressRun& run, std::string name, uint64_t salt, uint16_t port, bool bChaos)
        : Actor(run, std::move(name), salt), m_Port(port), m_bChaos(bChaos)
    {
    }

    void Play() override
    {
        while (m_Run.Running() && !Failed()) {
            At("connect");
            if (!m_Line.Connect(m_Port)) {
                Fail("no connection");
                return;
            }
            while (m_Run.Running() && !Failed() && Timed([this] { return Round(); })) {
                ++m_Run.rounds;
            }
            if (m_bChaos && Chance(50)) {
                m_Line.Reset();
            } else {
                m_Line.Close();
            }
        }
    }

private:
    // One action; false when the connection is to be made afresh.
    bool Round()
    {
        const int action = m_bChaos ? Pick(100) : Pick(60);
        if (action < 30) {
            return Ask("*IDN?", "*IDN?\n", kIdnLine, kIdnCharset);
        }
        if (action < 45) {
            At("SYST:ERR?");
            // The error queue is the instrument's: any entry may come.
            const StressRun::SMark mark = m_Run.Mark();
            if (!m_Line.Send("SYST:ERR?\n")) {
                return m_Run.Overlapped(mark) || Fail("send failed");
            }
            return ReadErrorLine(mark);
        }
        if (action < 60) {
            const size_t units = 1000 + static_cast<size_t>(Pick(3000));
            return Ask("long message", LongQuery(units), LongReply(units), kLongCharset);
        }
        if (action < 75) {
            return LockStorm();
        }
        return Abrupt();
    }

    bool Ask(const char* pStep, const std::string& query, const std::string& expected, const std::string& charset)
    {
        At(pStep);
        std::string failure;
        switch (m_Line.Ask(m_Run, query, expected, charset, failure)) {
        case RawLine::EReply::Right: return true;
        case RawLine::EReply::Excused: return false;
        case RawLine::EReply::Wrong: return Fail(failure);
        }
        return false;
    }

    bool ReadErrorLine(const StressRun::SMark& mark)
    {
        std::string line;
        std::string byte;
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(kAnswerMs)) {
            if (!m_Line.Peer().ReceiveRaw(byte, 1, 100)) {
                if (m_Run.Overlapped(mark) && m_Run.QuietSince(start)) {
                    ++m_Run.excused;
                    return false;
                }
                continue;
            }
            line += byte;
            if (byte == "\n") {
                if (IsErrorLine(line)) {
                    return true;
                }
                if (m_Run.Overlapped(mark)) {
                    ++m_Run.excused;
                    return false;
                }
                return Fail("not an error entry: '" + line + "'");
            }
        }
        if (m_Run.Overlapped(mark)) {
            ++m_Run.excused;
            return false;
        }
        return Fail("not answered in time");
    }

    // SYST:LOCK:REQ? with or without a wait; held, its owner's *OPC? runs at
    // once; released by SYST:LOCK:REL or by a reset.
    bool LockStorm()
    {
        const std::string request =
            Chance(50) ? std::string("SYST:LOCK:REQ?\n") : "SYST:LOCK:REQ? " + std::to_string(Pick(300)) + "\n";
        At("lock request");
        const StressRun::SMark mark = m_Run.Mark();
        // "0" or "1": read as a line of its own charset.
        if (!m_Line.Send(request)) {
            return m_Run.Overlapped(mark) || Fail("send failed");
        }
        std::string line;
        std::string byte;
        const Clock::time_point start = Clock::now();
        while (line.empty() || line.back() != '\n') {
            if (!m_Line.Peer().ReceiveRaw(byte, 1, 100)) {
                if (m_Run.Overlapped(mark) && m_Run.QuietSince(start)) {
                    ++m_Run.excused;
                    return false;
                }
                if (Clock::now() - start > std::chrono::milliseconds(kAnswerMs)) {
                    return m_Run.Overlapped(mark) ? false : Fail("lock request not answered");
                }
                continue;
            }
            line += byte;
        }
        if (line == "0\n") {
            return true;
        }
        if (line != "1\n") {
            return m_Run.Overlapped(mark) ? false : Fail("lock reply '" + line + "'");
        }
        ++m_Run.locks;
        for (int i = Pick(4); i >= 0; --i) {
            if (!Ask("*OPC? holding the lock", "*OPC?\n", "1\n", "1\n")) {
                return false;
            }
        }
        if (Chance(25)) {
            At("reset holding the lock");
            ++m_Run.abrupt;
            return false;
        }
        return Ask("lock release", "SYST:LOCK:REL;*IDN?\n", kIdnLine, kIdnCharset);
    }

    bool Abrupt()
    {
        ++m_Run.abrupt;
        switch (Pick(4)) {
        case 0:
            At("half a message");
            m_Line.Send("*IDN?;*ID");
            break;
        case 1: {
            At("half a long message");
            const std::string text = LongQuery(4000);
            m_Line.Send(text.substr(0, static_cast<size_t>(Pick(static_cast<int>(text.size())))));
            break;
        }
        case 2: {
            At("drop mid-reply");
            m_Line.Send(LongQuery(4000));
            std::string some;
            m_Line.Peer().ReceiveRaw(some, static_cast<size_t>(1 + Pick(20000)), 200);
            break;
        }
        default:
            At("query, then leave");
            m_Line.Send("*IDN?\n");
            break;
        }
        Pause(3);
        return false;
    }

    const uint16_t m_Port;
    const bool m_bChaos;
    RawLine m_Line;
};

// The control port: DCL now and then, each answered; now and then a reset
// right after a DCL, or a new control connection.
class ControlClient : public Actor {
public:
    ControlClient(StressRun& run, std::string name, uint64_t salt, uint16_t port)
        : Actor(run, std::move(name), salt), m_Port(port)
    {
    }

    void Play() override
    {
        while (m_Run.Running() && !Failed()) {
            At("connect");
            RawPeer control;
            if (!control.Connect(m_Port)) {
                Fail("no control connection");
                return;
            }
            while (m_Run.Running() && !Failed()) {
                At("pause");
                std::this_thread::sleep_for(std::chrono::milliseconds(200 + Pick(1800)));
                if (!m_Run.Running()) {
                    break;
                }
                At("DCL");
                m_Run.ClearBegins();
                const bool bSent = control.SendBytes("DCL\n");
                if (Chance(10)) {
                    At("reset after DCL");
                    control.Reset();
                    ++m_Run.abrupt;
                    m_Run.ClearEnds();
                    break;
                }
                std::string reply;
                const bool bAnswered = Timed([&] { return bSent && control.ReceiveRaw(reply, 4, kClearMs); });
                m_Run.ClearEnds();
                if (!bAnswered || reply != "DCL\n") {
                    Fail("DCL answered '" + reply + "'");
                    return;
                }
                ++m_Run.clears;
                if (Chance(15)) {
                    break;
                }
            }
        }
    }

private:
    const uint16_t m_Port;
};

// ---- HiSLIP clients ------------------------------------------------------------

// The HiSLIP witness (bChaos false) only asks; a chaos client also clears
// (with a long query under way or not), takes and releases the lock, writes
// half messages and half headers, opens half sessions and resets.
class HiSlipClient : public Actor {
public:
    HiSlipClient(StressRun& run, std::string name, uint64_t salt, uint16_t port, bool bChaos)
        : Actor(run, std::move(name), salt), m_Port(port), m_bChaos(bChaos)
    {
    }

    void Play() override
    {
        while (m_Run.Running() && !Failed()) {
            At("open");
            m_pSession = std::make_unique<RawSession>();
            if (!m_pSession->Open(m_Port, "hislip0")) {
                Fail("session not opened");
                return;
            }
            while (m_Run.Running() && !Failed() && Timed([this] { return Round(); })) {
                ++m_Run.rounds;
            }
            if (m_bChaos && Chance(50)) {
                m_pSession->sync.Reset();
                m_pSession->async.Reset();
            }
            m_pSession.reset();
        }
    }

private:
    bool Round()
    {
        const int action = m_bChaos ? Pick(100) : Pick(55);
        if (action < 30) {
            return Ask("*IDN?", "*IDN?\n", kIdnLine);
        }
        if (action < 40) {
            At("SYST:ERR?");
            std::string reply;
            if (!Receive("SYST:ERR?\n", reply)) {
                return false;
            }
            return IsErrorLine(reply) || Fail("not an error entry: '" + reply + "'");
        }
        if (action < 55) {
            const size_t units = 1000 + static_cast<size_t>(Pick(3000));
            return Ask("long message", LongQuery(units), LongReply(units));
        }
        if (action < 70) {
            return Clear();
        }
        if (action < 85) {
            return Lock();
        }
        return Abrupt();
    }

    // Sends the text as one DataEnd; the reply's payloads, all with its ID.
    bool Receive(const std::string& text, std::string& reply)
    {
        RawSession& s = *m_pSession;
        const uint32_t id = s.messageId;
        if (!s.sync.Send(EHiSlipMessageType::DataEnd, 1, id, text)) {
            return Fail("send failed");
        }
        s.messageId += 2;
        reply.clear();
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kAnswerMs);
        for (;;) {
            Message m;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !s.sync.Receive(m, static_cast<int>(left))) {
                return Fail("not answered in time, after '" + reply.substr(0, 80) + "'");
            }
            const EHiSlipMessageType type = m.header.Type();
            if (type != EHiSlipMessageType::Data && type != EHiSlipMessageType::DataEnd) {
                return Fail("message type " + std::to_string(static_cast<int>(type)) + " " + m.payload);
            }
            if (m.header.messageParameter != id) {
                return Fail("reply with ID " + std::to_string(m.header.messageParameter) + " to " + std::to_string(id) +
                            ": '" + m.payload.substr(0, 80) + "'");
            }
            reply += m.payload;
            if (type == EHiSlipMessageType::DataEnd) {
                return true;
            }
        }
    }

    bool Ask(const char* pStep, const std::string& text, const std::string& expected)
    {
        At(pStep);
        std::string reply;
        if (!Receive(text, reply)) {
            return false;
        }
        if (reply != expected) {
            return Fail("wrong reply '" + reply.substr(0, 80) + "' (" + std::to_string(reply.size()) + " bytes of " +
                        std::to_string(expected.size()) + ")");
        }
        return true;
    }

    // The next async message that is not a service request.
    bool ReceiveAsync(Message& m, int timeoutMs)
    {
        do {
            if (!m_pSession->async.Receive(m, timeoutMs)) {
                return false;
            }
        } while (m.header.Type() == EHiSlipMessageType::AsyncServiceRequest);
        return true;
    }

    // The whole clear transaction, with a long query under way or not: what
    // comes on the sync channel before the acknowledgement is that query's.
    bool Clear()
    {
        RawSession& s = *m_pSession;
        uint32_t pending = 0;
        bool bPending = false;
        if (Chance(50)) {
            At("long query before a clear");
            pending = s.messageId;
            bPending = true;
            if (!s.sync.Send(EHiSlipMessageType::DataEnd, 1, pending, LongQuery(4000))) {
                return Fail("send failed");
            }
            s.messageId += 2;
            Pause(5);
        }
        At("AsyncDeviceClear");
        Message m;
        if (!s.async.Send(EHiSlipMessageType::AsyncDeviceClear, 0, 0) || !ReceiveAsync(m, kClearMs)) {
            return Fail("no AsyncDeviceClearAcknowledge");
        }
        if (m.header.Type() != EHiSlipMessageType::AsyncDeviceClearAcknowledge) {
            return Fail("async message type " + std::to_string(static_cast<int>(m.header.Type())));
        }
        At("DeviceClearComplete");
        if (!s.sync.Send(EHiSlipMessageType::DeviceClearComplete, 0, 0)) {
            return Fail("DeviceClearComplete not sent");
        }
        for (;;) {
            if (!s.sync.Receive(m, kClearMs)) {
                return Fail("no DeviceClearAcknowledge");
            }
            const EHiSlipMessageType type = m.header.Type();
            if (type == EHiSlipMessageType::DeviceClearAcknowledge) {
                break;
            }
            if (!bPending || (type != EHiSlipMessageType::Data && type != EHiSlipMessageType::DataEnd) ||
                m.header.messageParameter != pending) {
                return Fail("before DeviceClearAcknowledge: type " + std::to_string(static_cast<int>(type)) + " ID " +
                            std::to_string(m.header.messageParameter) + " '" + m.payload.substr(0, 80) + "'");
            }
            if (m.payload.find_first_not_of(kLongCharset) != std::string::npos) {
                return Fail("foreign bytes in the cleared reply: '" + m.payload.substr(0, 80) + "'");
            }
        }
        s.messageId = kHiSlipFirstClientMessageId;
        ++m_Run.clears;
        return Ask("*IDN? after a clear", "*IDN?\n", kIdnLine);
    }

    // AsyncLock; the response's control code, 0xFF when none came.
    uint8_t LockRequest(uint8_t control, uint32_t parameter)
    {
        Message m;
        if (!m_pSession->async.Send(EHiSlipMessageType::AsyncLock, control, parameter) || !ReceiveAsync(m, kAnswerMs) ||
            m.header.Type() != EHiSlipMessageType::AsyncLockResponse) {
            return 0xFF;
        }
        return m.header.controlCode;
    }

    bool Lock()
    {
        At("AsyncLock");
        const uint32_t timeout = Chance(50) ? 0u : static_cast<uint32_t>(Pick(300));
        const uint8_t granted = LockRequest(1, timeout);
        if (granted == kLockFailure) {
            return true;
        }
        if (granted != kLockSuccess) {
            return Fail("AsyncLockResponse " + std::to_string(granted));
        }
        ++m_Run.locks;
        for (int i = Pick(4); i >= 0; --i) {
            if (!Ask("*OPC? holding the lock", "*OPC?\n", "1\n")) {
                return false;
            }
        }
        if (Chance(25)) {
            At("reset holding the lock");
            ++m_Run.abrupt;
            m_pSession->sync.Reset();
            m_pSession->async.Reset();
            return false;
        }
        At("AsyncLock release");
        const uint8_t released = LockRequest(0, m_pSession->messageId - 2);
        return released == kLockSuccess || Fail("release answered " + std::to_string(released));
    }

    bool Abrupt()
    {
        RawSession& s = *m_pSession;
        ++m_Run.abrupt;
        switch (Pick(5)) {
        case 0: {
            At("half a header");
            const std::string wire = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, s.messageId, "*IDN?\n");
            s.sync.SendBytes(wire.substr(0, static_cast<size_t>(1 + Pick(static_cast<int>(kHiSlipHeaderSize) - 1))));
            break;
        }
        case 1: {
            At("half a payload");
            const std::string wire = RawPeer::Encode(EHiSlipMessageType::DataEnd, 1, s.messageId, LongQuery(2000));
            s.sync.SendBytes(wire.substr(0, kHiSlipHeaderSize + static_cast<size_t>(Pick(1000))));
            break;
        }
        case 2:
            At("Data without its DataEnd");
            s.sync.Send(EHiSlipMessageType::Data, 1, s.messageId, "*IDN?;*ID");
            break;
        case 3: {
            At("drop mid-reply");
            s.sync.Send(EHiSlipMessageType::DataEnd, 1, s.messageId, LongQuery(4000));
            Message m;
            s.sync.Receive(m, 200);
            break;
        }
        default: {
            // Besides this session: a connection that never initializes and a
            // half session without its async channel.
            At("half sessions");
            RawPeer bare;
            bare.Connect(m_Port);
            RawSession half;
            half.OpenSync(m_Port, "hislip0");
            Pause(20);
            if (Chance(50)) {
                bare.Reset();
                half.sync.Reset();
            }
            return true;
        }
        }
        Pause(3);
        if (Chance(50)) {
            s.sync.Reset();
            s.async.Reset();
        }
        return false;
    }

    const uint16_t m_Port;
    const bool m_bChaos;
    std::unique_ptr<RawSession> m_pSession;
};

// Ends the process with a report of each client's step when the test hangs.
class HangWatch {
public:
    HangWatch(uint64_t seed, std::chrono::seconds bound, const std::vector<std::unique_ptr<Actor>>& actors,
              std::atomic<const char*>& phase)
    {
        m_Thread = std::thread([this, seed, bound, &actors, &phase] {
            std::unique_lock<std::mutex> guard(m_Lock);
            if (m_Done.wait_for(guard, bound, [this] { return m_bDone; })) {
                return;
            }
            std::fprintf(stderr, "stress (seed %llu) hangs at %s\n", static_cast<unsigned long long>(seed),
                         phase.load());
            for (const auto& pActor : actors) {
                std::fprintf(stderr, "  %s at %s\n", pActor->Name().c_str(), pActor->Step());
            }
            std::fflush(stderr);
            std::_Exit(1);
        });
    }
    ~HangWatch()
    {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_bDone = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_bDone = false;
    std::thread m_Thread;
};

class TransportStress : public HiSlipEndToEnd {};

TEST_F(TransportStress, ClientsThatConnectCloseClearAndLockAtRandomLeaveEveryReplyWholeAndTheirOwn)
{
    const uint64_t seed = StressSeed();
    const int seconds = StressSeconds();
    std::printf("stress seed %llu, %d s (QV_STRESS_SEED, QV_STRESS_SECONDS)\n", static_cast<unsigned long long>(seed),
                seconds);
    std::fflush(stdout);
    SCOPED_TRACE("QV_STRESS_SEED=" + std::to_string(seed));

    QvTest::TransportWorldOptions options;
    options.bEthernet = true;
    options.bHiSlip = true;
    options.bMultichannel = false;  // one manager serves every client
    options.maxRemoteConnections = 20;
    options.identity = kIdentity;
    StartWorld(options);
    const uint16_t dataPort = world->DataPort();
    const uint16_t controlPort = world->ControlPort();
    const uint16_t hislipPort = world->HiSlipPort();

    StressRun run(seed, Clock::now() + std::chrono::seconds(seconds));
    std::vector<std::unique_ptr<Actor>> actors;
    actors.push_back(std::make_unique<HiSlipClient>(run, "HiSLIP witness", 1, hislipPort, false));
    actors.push_back(std::make_unique<RawClient>(run, "raw witness", 2, dataPort, false));
    actors.push_back(std::make_unique<HiSlipClient>(run, "HiSLIP chaos 1", 3, hislipPort, true));
    actors.push_back(std::make_unique<HiSlipClient>(run, "HiSLIP chaos 2", 4, hislipPort, true));
    actors.push_back(std::make_unique<RawClient>(run, "raw chaos 1", 5, dataPort, true));
    actors.push_back(std::make_unique<RawClient>(run, "raw chaos 2", 6, dataPort, true));
    actors.push_back(std::make_unique<ControlClient>(run, "control port", 7, controlPort));
    std::atomic<const char*> phase{"clients"};
    HangWatch watch(seed, std::chrono::seconds(seconds + 90), actors, phase);
    {
        std::vector<std::thread> threads;
        for (auto& pActor : actors) {
            threads.emplace_back([&run, &pActor] {
                pActor->Play();
                if (pActor->Failed()) {
                    run.Abandon();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    std::printf("rounds %llu, excused raw replies %llu, clears %llu, locks %llu, abrupt ends %llu\n",
                static_cast<unsigned long long>(run.rounds.load()), static_cast<unsigned long long>(run.excused.load()),
                static_cast<unsigned long long>(run.clears.load()), static_cast<unsigned long long>(run.locks.load()),
                static_cast<unsigned long long>(run.abrupt.load()));
    for (const auto& pActor : actors) {
        std::printf("  %s: slowest round %lld ms\n", pActor->Name().c_str(), static_cast<long long>(pActor->Slowest()));
    }
    for (const std::string& failure : run.Failures()) {
        ADD_FAILURE() << failure;
    }

    // The lock is free for a newcomer of either kind once its owners left.
    phase = "the lock after the run";
    ASSERT_TRUE(Eventually([&] { return run.ClearsSettled(); }));
    {
        RawLine raw;
        ASSERT_TRUE(raw.Connect(dataPort));
        std::string failure;
        EXPECT_EQ(raw.Ask(run, "*IDN?\n", kIdnLine, kIdnCharset, failure), RawLine::EReply::Right) << failure;
        EXPECT_TRUE(Eventually([&] {
            return raw.Ask(run, "SYST:LOCK:REQ?\n", "1\n", "", failure) == RawLine::EReply::Right;
        })) << "the lock stayed taken";
        EXPECT_EQ(raw.Ask(run, "SYST:LOCK:REL;*IDN?\n", kIdnLine, kIdnCharset, failure), RawLine::EReply::Right)
            << failure;
        RawSession session;
        ASSERT_TRUE(session.Open(hislipPort, "hislip0"));
        ASSERT_TRUE(session.async.Send(EHiSlipMessageType::AsyncLock, 1, 0));
        Message m;
        ASSERT_TRUE(session.async.Receive(m));
        EXPECT_EQ(m.header.controlCode, kLockSuccess);
        std::string reply;
        uint32_t id = 0;
        ASSERT_TRUE(session.Query("*OPC?\n", reply, id));
        EXPECT_EQ(reply, "1\n");
    }

    // Every connection is gone, of every kind.
    phase = "the connections going";
    CHiSlipServer* pServer = CHiSlipServer::GetServer(nullptr);
    ASSERT_NE(pServer, nullptr);
    EXPECT_TRUE(Eventually([&] {
        return world->ConnectionCount() == 0 && world->EthernetListener()->GetDataConnectionCount() == 0 &&
               world->EthernetListener()->GetControlConnectionCount() == 0 && pServer->GetSessionCount() == 0 &&
               pServer->GetPendingCount() == 0;
    })) << world->ConnectionCount()
        << " connections, " << world->EthernetListener()->GetDataConnectionCount() << " data, "
        << world->EthernetListener()->GetControlConnectionCount() << " control, " << pServer->GetSessionCount()
        << " sessions, " << pServer->GetPendingCount() << " pending";
    for (const auto& channel : world->ConnectedChannels()) {
        SConnectionInfo info;
        channel->GetConnectionInfo(info);
        ADD_FAILURE() << "left: " << info.m_sConnectionName << " " << info.m_sInterface;
    }
    pServer->Release();

    phase = "the world stopping";
    world.reset();
}

}  // namespace
