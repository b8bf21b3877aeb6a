// *IDN? round trips against Velgor over raw socket (5045) and HiSLIP (48810, hislip10), each
// reported also as a ratio to a bare loopback TCP round trip of the same sizes measured in
// the same run; the median and 99th percentile of the round trips of 1, 16, 20 and 64 raw
// clients (1 and 20 HiSLIP ones) at once, and their rate; the same of one client beside ten
// misbehaving ones (drippers, a client that never reads its replies, a pipeliner), where a
// round trip unanswered within 3 s counts as failed; and the CPU time the idle program uses
// over 10 s (from /proc/<pid>/stat).
// A Velgor already listening on 5045 is used; otherwise the one beside this benchmark is
// started in a temporary folder and ended with SIGTERM at the end.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kReplyWaitMs = 3000;
constexpr const char* kRequest = "*IDN?\n";
constexpr const char* kIdn = "Ostrand,Taviron,999999/999999,12.53.3\n";

int Connect(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveExactly(int fd, char* p, size_t size)
{
    size_t done = 0;
    while (done < size) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, kReplyWaitMs) <= 0) {
            return false;
        }
        const ssize_t n = recv(fd, p + done, size - done, 0);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to and with the line feed, as many bytes a call as have arrived; bytes after the
// line feed stay in pending for the next line.
bool ReceiveLine(int fd, std::string& pending, std::string& line)
{
    for (;;) {
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            line.assign(pending, 0, end + 1);
            pending.erase(0, end + 1);
            return true;
        }
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, kReplyWaitMs) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return false;
        }
        pending.append(chunk, static_cast<size_t>(n));
    }
}

bool IsListening(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding fails while some socket listens there.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
    close(fd);
    return taken;
}

// The program under measurement: found by its listening port or started here.
class Program {
public:
    static Program& Get()
    {
        static Program program;
        return program;
    }
    pid_t Pid() const { return m_pid; }
    bool Ready() const { return m_ready; }
    ~Program()
    {
        if (m_started <= 0) {
            return;
        }
        // SIGTERM, and SIGKILL when the program has not ended 5 s later.
        kill(m_started, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(m_started, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(m_started, SIGKILL);
                waitpid(m_started, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

private:
    Program()
    {
        if (!IsListening(5045)) {
            Start();
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && !(IsListening(5045) && IsListening(48810))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        m_ready = IsListening(5045) && IsListening(48810);
        m_pid = m_started > 0 ? m_started : FindPid();
    }
    void Start()
    {
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
        path = path.substr(0, path.rfind('/') + 1) + "Velgor";
        char folder[] = "/tmp/velgor_bench.XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        m_started = fork();
        if (m_started == 0) {
            if (chdir(folder) != 0) {
                _exit(127);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // The running process named Velgor (the first one /proc lists).
    static pid_t FindPid()
    {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            std::ifstream comm(entry.path() / "comm");
            std::string command;
            if (comm && std::getline(comm, command) && command == "Velgor") {
                return static_cast<pid_t>(std::atoi(name.c_str()));
            }
        }
        return 0;
    }

    pid_t m_started = 0;
    pid_t m_pid = 0;
    bool m_ready = false;
};

std::atomic<double> g_loopbackNs{0.0};

double PerIteration(std::chrono::steady_clock::duration total, benchmark::State& state)
{
    return std::chrono::duration<double, std::nano>(total).count() / static_cast<double>(state.iterations());
}

void ReportRatio(benchmark::State& state, double perIterationNs)
{
    state.counters["us_per_round_trip"] = perIterationNs / 1000.0;
    const double loopback = g_loopbackNs.load();
    if (loopback > 0.0) {
        state.counters["ratio_to_loopback"] = perIterationNs / loopback;
    }
}

// A bare echo of the same sizes: the request in, an identification-sized line out.
void BM_LoopbackTcpRoundTrip(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread server([listener] {
        const int fd = accept(listener, nullptr, nullptr);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string pending;
        std::string line;
        while (ReceiveLine(fd, pending, line)) {
            if (!SendAll(fd, kIdn)) {
                break;
            }
        }
        close(fd);
    });
    const int fd = Connect(ntohs(a.sin_port));
    std::string pending;
    std::string reply;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!SendAll(fd, kRequest) || !ReceiveLine(fd, pending, reply)) {
            state.SkipWithError("loopback round trip failed");
            break;
        }
    }
    const double ns = PerIteration(std::chrono::steady_clock::now() - begin, state);
    close(fd);
    server.join();
    close(listener);
    g_loopbackNs = ns;
    state.counters["us_per_round_trip"] = ns / 1000.0;
}

void BM_RawSocketIdn(benchmark::State& state)
{
    if (!Program::Get().Ready()) {
        state.SkipWithError("Velgor does not listen on 5045 and 48810");
        return;
    }
    const int fd = Connect(5045);
    std::string pending;
    std::string reply;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!SendAll(fd, kRequest) || !ReceiveLine(fd, pending, reply)) {
            state.SkipWithError("no *IDN? reply over the raw socket");
            break;
        }
    }
    const auto total = std::chrono::steady_clock::now() - begin;
    close(fd);
    ReportRatio(state, PerIteration(total, state));
}

// IVI-6.1 message header: "HS", type, control code, 32-bit parameter, 64-bit payload length.
std::string HiSlipMessage(uint8_t type, uint8_t control, uint32_t parameter, const std::string& payload)
{
    std::string m = "HS";
    m.push_back(static_cast<char>(type));
    m.push_back(static_cast<char>(control));
    for (int shift = 24; shift >= 0; shift -= 8) {
        m.push_back(static_cast<char>((parameter >> shift) & 0xFF));
    }
    const uint64_t length = payload.size();
    for (int shift = 56; shift >= 0; shift -= 8) {
        m.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    return m + payload;
}

bool ReceiveHiSlip(int fd, uint8_t& type, uint32_t& parameter, std::string& payload)
{
    unsigned char h[16];
    if (!ReceiveExactly(fd, reinterpret_cast<char*>(h), sizeof h) || h[0] != 'H' || h[1] != 'S') {
        return false;
    }
    type = h[2];
    parameter = (uint32_t{h[4]} << 24) | (uint32_t{h[5]} << 16) | (uint32_t{h[6]} << 8) | h[7];
    uint64_t length = 0;
    for (int i = 8; i < 16; ++i) {
        length = (length << 8) | h[i];
    }
    payload.assign(static_cast<size_t>(length), '\0');
    return ReceiveExactly(fd, payload.data(), payload.size());
}

// One HiSLIP session on hislip10: Initialize, AsyncInitialize, then DataEnd queries.
class HiSlipClient {
public:
    ~HiSlipClient()
    {
        CloseIfOpen(m_async);
        CloseIfOpen(m_sync);
    }
    // The name of the step that failed, or nullptr.
    const char* Open()
    {
        m_sync = Connect(48810);
        uint8_t type = 0;
        uint32_t parameter = 0;
        std::string payload;
        if (m_sync < 0 || !SendAll(m_sync, HiSlipMessage(0, 0, (0x0100u << 16) | 0x5059u, "hislip10")) ||
            !ReceiveHiSlip(m_sync, type, parameter, payload) || type != 1) {
            return "HiSLIP Initialize failed";
        }
        m_async = Connect(48810);
        if (m_async < 0 || !SendAll(m_async, HiSlipMessage(17, 0, parameter & 0xFFFF, "")) ||
            !ReceiveHiSlip(m_async, type, parameter, payload) || type != 18) {
            return "HiSLIP AsyncInitialize failed";
        }
        return nullptr;
    }
    bool QueryIdn()
    {
        uint8_t type = 0;
        uint32_t parameter = 0;
        std::string payload;
        // RMT-delivered (control code 1): the whole previous response arrived (IVI-6.1), so the
        // server does not take the request for an interrupted query.
        bool ok = SendAll(m_sync, HiSlipMessage(7, 1, m_messageId, "*IDN?"));
        m_messageId += 2;
        do {
            ok = ok && ReceiveHiSlip(m_sync, type, parameter, payload);
        } while (ok && type == 6);
        return ok && type == 7;
    }

private:
    static void CloseIfOpen(int fd)
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    int m_sync = -1;
    int m_async = -1;
    uint32_t m_messageId = 0xFFFFFF00u;
};

void BM_HiSlipIdn(benchmark::State& state)
{
    if (!Program::Get().Ready()) {
        state.SkipWithError("Velgor does not listen on 5045 and 48810");
        return;
    }
    HiSlipClient client;
    if (const char* pFailure = client.Open()) {
        state.SkipWithError(pFailure);
        return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!client.QueryIdn()) {
            state.SkipWithError("no *IDN? reply over HiSLIP");
            break;
        }
    }
    const auto total = std::chrono::steady_clock::now() - begin;
    ReportRatio(state, PerIteration(total, state));
}

class RawClient {
public:
    ~RawClient()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    const char* Open()
    {
        m_fd = Connect(5045);
        return m_fd < 0 ? "raw-socket connect failed" : nullptr;
    }
    bool QueryIdn() { return SendAll(m_fd, kRequest) && ReceiveLine(m_fd, m_pending, m_reply) && m_reply == kIdn; }

private:
    int m_fd = -1;
    std::string m_pending;
    std::string m_reply;
};

constexpr int kRoundTripsPerClient = 300;

// count clients of the running program, connected one after the other, each
// served one *IDN? before the next connects; none (the benchmark skipped with
// the reason) when one is not.
template <class Client>
std::vector<std::unique_ptr<Client>> ServedClients(benchmark::State& state, size_t count)
{
    std::vector<std::unique_ptr<Client>> clients;
    if (!Program::Get().Ready()) {
        state.SkipWithError("Velgor does not listen on 5045 and 48810");
        return clients;
    }
    for (size_t i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<Client>());
        const char* pFailure = clients.back()->Open();
        if (pFailure == nullptr && !clients.back()->QueryIdn()) {
            pFailure = "a client was not served";
        }
        if (pFailure != nullptr) {
            state.SkipWithError(pFailure);
            clients.clear();
            break;
        }
    }
    return clients;
}

// body(i) for each of count clients on a thread of its own, all released at
// once; whileRunning() on the calling thread once every one has started; back
// when every thread has ended.
template <class FBody, class FWhileRunning>
void RunClientsAtOnce(size_t count, FBody body, FWhileRunning whileRunning)
{
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < count) {
                std::this_thread::yield();
            }
            body(i);
        });
    }
    while (ready.load() < count) {
        std::this_thread::yield();
    }
    whileRunning();
    for (std::thread& t : threads) {
        t.join();
    }
}

// state.range(0) clients, connected one after the other, then each making
// kRoundTripsPerClient *IDN? round trips at the same time; the median and
// the 99th percentile of all round trips. The one SCPI manager of the
// program serves every client in turn.
template <class Client>
void IdnRoundTripsOfClients(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::vector<std::unique_ptr<Client>> clients = ServedClients<Client>(state, count);
    if (clients.empty()) {
        return;
    }
    std::vector<double> all;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::vector<std::vector<double>> samples(count);
        std::atomic<bool> failed{false};
        RunClientsAtOnce(
            count,
            [&](size_t i) {
                samples[i].reserve(kRoundTripsPerClient);
                for (int n = 0; n < kRoundTripsPerClient && !failed.load(); ++n) {
                    const auto begin = std::chrono::steady_clock::now();
                    if (!clients[i]->QueryIdn()) {
                        failed = true;
                        break;
                    }
                    samples[i].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
                }
            },
            [] {});
        if (failed.load()) {
            state.SkipWithError("a round trip failed");
            return;
        }
        for (const auto& s : samples) {
            all.insert(all.end(), s.begin(), s.end());
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["round_trips"] = static_cast<double>(all.size());
    state.counters["round_trips_per_s"] = seconds > 0.0 ? static_cast<double>(all.size()) / seconds : 0.0;
}

void BM_RawSocketIdnClients(benchmark::State& state)
{
    IdnRoundTripsOfClients<RawClient>(state);
}

void BM_HiSlipIdnClients(benchmark::State& state)
{
    IdnRoundTripsOfClients<HiSlipClient>(state);
}

constexpr auto kShareTime = std::chrono::seconds(3);

// state.range(0) raw-socket clients, connected one after the other, each
// making *IDN? round trips for kShareTime at once: the replies of the
// client served least and most (a share of the loop's rounds that depends
// on the place in the connection order shows as fewest/most well below 1),
// and the median of the per-client counts.
void BM_RawSocketIdnShare(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const std::vector<std::unique_ptr<RawClient>> clients = ServedClients<RawClient>(state, count);
    if (clients.empty()) {
        return;
    }
    std::vector<size_t> replies(count, 0);
    for (auto _ : state) {
        std::atomic<bool> failed{false};
        std::atomic<bool> stop{false};
        RunClientsAtOnce(
            count,
            [&](size_t i) {
                while (!stop.load() && !failed.load()) {
                    if (!clients[i]->QueryIdn()) {
                        failed = true;
                        break;
                    }
                    ++replies[i];
                }
            },
            [&] {
                std::this_thread::sleep_for(kShareTime);
                stop = true;
            });
        if (failed.load()) {
            state.SkipWithError("a round trip failed");
            return;
        }
    }
    std::vector<size_t> sorted = replies;
    std::sort(sorted.begin(), sorted.end());
    state.counters["fewest_per_most"] = static_cast<double>(sorted.front()) / std::max<size_t>(sorted.back(), 1);
    state.counters["median_replies"] = static_cast<double>(sorted[sorted.size() / 2]);
    // The first connected against the last: the order the loop once served them in.
    state.counters["first_per_last"] = static_cast<double>(replies.front()) / std::max<size_t>(replies.back(), 1);
}

constexpr int kMisbehavingRoundTrips = 300;
constexpr auto kMisbehavingCaseBound = std::chrono::seconds(30);
constexpr size_t kDrippers = 8;
constexpr auto kDripInterval = std::chrono::milliseconds(100);
constexpr size_t kBigMacroSize = 900000;
constexpr int kBigMacroQueries = 12;

// Sends what the socket takes now; false when the connection failed.
bool SendSome(int fd, const std::string& bytes, size_t& done)
{
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Ten clients that misbehave until Stop: drippers sending one byte of a long message to each
// in turn every 100 ms, one client with a small receive window that asks for about 10 MB of
// replies and never reads, and one that sends *IDN? back to back and reads what comes.
class MisbehavingClients {
public:
    ~MisbehavingClients() { Stop(); }
    // The name of the step that failed, or nullptr.
    const char* Start()
    {
        if (const char* pFailure = StartNonReader()) {
            return pFailure;
        }
        for (size_t i = 0; i < kDrippers; ++i) {
            m_drippers.push_back(Connect(5045));
            if (m_drippers.back() < 0) {
                return "a dripper cannot connect";
            }
        }
        m_pipeliner = Connect(5045);
        if (m_pipeliner < 0) {
            return "the pipeliner cannot connect";
        }
        m_threads.emplace_back([this] { Drip(); });
        m_threads.emplace_back([this] { Pipeline(); });
        return nullptr;
    }
    void Stop()
    {
        m_stop = true;
        for (std::thread& t : m_threads) {
            t.join();
        }
        m_threads.clear();
        for (int fd : m_drippers) {
            if (fd >= 0) {
                close(fd);
            }
        }
        m_drippers.clear();
        for (int* pFd : {&m_pipeliner, &m_nonReader}) {
            if (*pFd >= 0) {
                close(*pFd);
                *pFd = -1;
            }
        }
    }

private:
    // Defines a macro of about 900 kB and asks for its definition kBigMacroQueries times in one
    // message.
    const char* StartNonReader()
    {
        m_nonReader = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        setsockopt(m_nonReader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5045);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(m_nonReader, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            return "the non-reader cannot connect";
        }
        const std::string length = std::to_string(kBigMacroSize);
        const std::string define =
            "*DMC \"NRBIG\",#" + std::to_string(length.size()) + length + std::string(kBigMacroSize, 'A') + ";*OPC?\n";
        std::string pending;
        std::string line;
        if (!SendAll(m_nonReader, define) || !ReceiveLine(m_nonReader, pending, line) || line != "1\n") {
            return "the non-reader's macro is not defined";
        }
        // One message: a message behind an unread reply would interrupt that reply.
        std::string queries = "*GMC? \"NRBIG\"";
        for (int i = 1; i < kBigMacroQueries; ++i) {
            queries += ";*GMC? \"NRBIG\"";
        }
        queries += "\n";
        size_t done = 0;
        if (!SendSome(m_nonReader, queries, done) || done != queries.size()) {
            return "the non-reader's queries are not sent";
        }
        return nullptr;
    }
    void Drip()
    {
        std::string message;
        while (message.size() < 100000) {
            message += "*ESE 0;";
        }
        for (size_t at = 0; !m_stop.load() && at < message.size(); ++at) {
            for (int fd : m_drippers) {
                send(fd, &message[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            std::this_thread::sleep_for(kDripInterval);
        }
    }
    void Pipeline()
    {
        std::string burst;
        for (int i = 0; i < 64; ++i) {
            burst += kRequest;
        }
        size_t done = burst.size();
        char sink[65536];
        while (!m_stop.load()) {
            if (done == burst.size()) {
                done = 0;
            }
            pollfd pfd{m_pipeliner, POLLIN | POLLOUT, 0};
            if (poll(&pfd, 1, 100) < 0) {
                return;
            }
            if ((pfd.revents & POLLIN) != 0 && recv(m_pipeliner, sink, sizeof sink, MSG_DONTWAIT) == 0) {
                return;
            }
            if ((pfd.revents & POLLOUT) != 0 && !SendSome(m_pipeliner, burst, done)) {
                return;
            }
            if ((pfd.revents & (POLLERR | POLLHUP)) != 0) {
                return;
            }
        }
    }

    std::atomic<bool> m_stop{false};
    std::vector<int> m_drippers;
    int m_nonReader = -1;
    int m_pipeliner = -1;
    std::vector<std::thread> m_threads;
};

// One well-behaved client's *IDN? round trips beside MisbehavingClients. A round trip not
// answered within kReplyWaitMs fails, counts with the time it waited, and the client
// reconnects so that a late reply is not taken for the next one; the case ends after
// kMisbehavingCaseBound at the latest, the round trips not made counting as failed.
void BM_RawSocketIdnBesideMisbehaving(benchmark::State& state)
{
    if (!Program::Get().Ready()) {
        state.SkipWithError("Velgor does not listen on 5045 and 48810");
        return;
    }
    auto client = std::make_unique<RawClient>();
    if (const char* pFailure = client->Open(); pFailure != nullptr || !client->QueryIdn()) {
        state.SkipWithError(pFailure != nullptr ? pFailure : "the client was not served");
        return;
    }
    std::vector<double> all;
    int failed = 0;
    for (auto _ : state) {
        MisbehavingClients others;
        if (const char* pFailure = others.Start()) {
            state.SkipWithError(pFailure);
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kMisbehavingCaseBound;
        for (int n = 0; n < kMisbehavingRoundTrips; ++n) {
            if (std::chrono::steady_clock::now() >= deadline) {
                failed += kMisbehavingRoundTrips - n;
                break;
            }
            const auto begin = std::chrono::steady_clock::now();
            const bool answered = client->QueryIdn();
            all.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
            if (!answered) {
                ++failed;
                client = std::make_unique<RawClient>();
                client->Open();
            }
        }
        others.Stop();
    }
    if (all.empty()) {
        state.SkipWithError("no round trip was made");
        return;
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all[std::min(all.size() - 1, static_cast<size_t>(q * all.size()))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["round_trips"] = static_cast<double>(all.size());
    state.counters["failed"] = failed;
}

// utime + stime of the process, in clock ticks.
bool CpuTicks(pid_t pid, uint64_t& ticks)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t utime = 0;
    uint64_t stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    ticks = utime + stime;
    return true;
}

void BM_IdleCpuOver10s(benchmark::State& state)
{
    const pid_t pid = Program::Get().Pid();
    if (!Program::Get().Ready() || pid <= 0) {
        state.SkipWithError("Velgor is not running");
        return;
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        uint64_t before = 0;
        uint64_t after = 0;
        if (!CpuTicks(pid, before)) {
            state.SkipWithError("cannot read /proc/<pid>/stat");
            break;
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        CpuTicks(pid, after);
        state.counters["cpu_ms_per_10s"] = static_cast<double>(after - before) * 1000.0 / tick;
        state.counters["cpu_percent"] = static_cast<double>(after - before) / tick / 10.0 * 100.0;
    }
}

}  // namespace

BENCHMARK(BM_LoopbackTcpRoundTrip);
BENCHMARK(BM_RawSocketIdn);
BENCHMARK(BM_HiSlipIdn);
BENCHMARK(BM_RawSocketIdnClients)
    ->Arg(1)
    ->Arg(16)
    ->Arg(20)
    ->Arg(64)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HiSlipIdnClients)->Arg(1)->Arg(20)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocketIdnShare)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpuOver10s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
// Last: on a program whose serving thread waits on one client, the misbehaving clients may
// leave it stuck until they close.
BENCHMARK(BM_RawSocketIdnBesideMisbehaving)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
