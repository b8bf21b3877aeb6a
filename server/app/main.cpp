// Velgor: the location test server. Takes no arguments; runs until SIGINT or SIGTERM, then
// stops in order and exits with 0. A start-up failure prints "Exception thrown!" on standard
// output and "Velgor: start-up failed: <reason>" on standard error, and exits with 1. The
// console loop's spinner is drawn only when standard output is a terminal. A port of its own
// that cannot be listened on is named on standard error; the program then stops in order and
// exits with 2. A framework thread that ends by an exception is named on standard error; the
// program then stops in order and exits with 4.
#include <Taviron/ServerApplication.h>

#include <QvThreadFailure.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM are blocked in every thread (they inherit the main thread's mask) and
// taken only by the console loop's wait, so a stop always runs on the main thread.
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Every connection costs descriptors: the soft limit goes up to the hard one, so that the
// connection limit, not the descriptor limit, decides when a client is refused.
void RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

constexpr int kExitThreadFailure = 4;
std::atomic<bool> g_threadFailed{false};

// A thread that ended by an exception leaves the program unable to serve: it stops as on
// SIGTERM, and exits with kExitThreadFailure.
void OnThreadFailure(const char* pThreadName)
{
    const std::string line =
        std::string("Velgor: fatal error: thread ") + pThreadName + " ended by an exception; stopping\n";
    if (write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nothing more can be told.
    }
    if (!g_threadFailed.exchange(true)) {
        kill(getpid(), SIGTERM);
    }
}

}  // namespace

int main(int /*argc*/, char** /*argv*/)
{
    const sigset_t stopSignals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    RaiseDescriptorLimit();
    QvOrvane::SetThreadFailureHandler(OnThreadFailure);
    const auto stopRequested = [&stopSignals](std::chrono::milliseconds wait) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        timespec ts{};
        ts.tv_sec = static_cast<time_t>(seconds.count());
        ts.tv_nsec = static_cast<long>(std::chrono::nanoseconds(wait - seconds).count());
        return sigtimedwait(&stopSignals, nullptr, &ts) > 0;
    };
    int code = 0;
    try {
        auto application = std::make_unique<Taviron::CServerApplication>();
        code = application->Run(stopRequested, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1);
        try {
            application->Stop();
        } catch (...) {
            // The destructor reports it and keeps what the front end may still use.
        }
        if (application->IsFrontEndRunning() && code == 0) {
            code = Taviron::CServerApplication::kExitStopFailure;
        }
        application.reset();
    } catch (...) {
        std::cout << "Exception thrown!" << std::endl;
        std::cerr << "Velgor: start-up failed: " << Taviron::CServerApplication::CurrentExceptionText() << std::endl;
        return 1;
    }
    if (g_threadFailed.load() && code == 0) {
        code = kExitThreadFailure;
    }
    return code;
}
