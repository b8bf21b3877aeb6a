// The transport test host: the framework's remote transports as
// TransportTestWorld starts them, on free ports of 127.0.0.1 and the host's
// other addresses, for outside clients (PyVISA, the HiSLIP peer).
//
//   qv_transport_test_host [--max-connections N] [--mode M] [--instrument N] [--identity TEXT]
//
// Prints "DATA_PORT <port>", "CONTROL_PORT <port>", "HISLIP_PORT <port>" and
// "READY", one per line, then serves until its standard input closes or it gets SIGTERM or SIGINT.
// Exit code 0 after a clean stop, 2 for bad arguments, 1 when it cannot start.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "TestHost.h"
#include "TransportTestWorld.h"

namespace {

bool ParseArguments(int argc, char** argv, QvTest::TransportWorldOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc) {
            return false;
        }
        const char* value = argv[++i];
        char* end = nullptr;
        const unsigned long number = std::strtoul(value, &end, 10);
        const bool numeric = end != value && *end == '\0' && number <= 0xFFFFFFFFul;
        if (name == "--max-connections" && numeric) {
            options.maxRemoteConnections = static_cast<uint32_t>(number);
        } else if (name == "--mode" && numeric) {
            options.ethernetProtocolMode = static_cast<uint32_t>(number);
        } else if (name == "--instrument" && numeric && number <= 100) {
            options.instrument = static_cast<uint32_t>(number);
        } else if (name == "--identity") {
            options.identity = value;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QvTest::TransportWorldOptions options;
    options.bHiSlip = true;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--max-connections N] [--mode M] [--instrument N] [--identity TEXT]\n",
                     argv[0]);
        return 2;
    }
    // Every thread started from here on leaves the stop signals to sigtimedwait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QvTest::TestHost& host = QvTest::TestHost::Installed();
    int exitCode = 0;
    {
        QvTest::TransportTestWorld world(options);
        if (!world.Start()) {
            std::fprintf(stderr, "transport test host: start failed\n");
            return 1;
        }
        std::printf("DATA_PORT %u\nCONTROL_PORT %u\nHISLIP_PORT %u\nREADY\n", world.DataPort(), world.ControlPort(),
                    world.HiSlipPort());
        std::fflush(stdout);

        std::atomic<bool> inputClosed{false};
        std::thread stdinWatch([&] {
            char buffer[256];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
            inputClosed = true;
        });
        stdinWatch.detach();
        const timespec slice{0, 100 * 1000 * 1000};
        while (!inputClosed.load()) {
            if (sigtimedwait(&stopSignals, nullptr, &slice) > 0) {
                break;
            }
        }
        world.Stop();
    }
    for (const QvTest::Report& r : host.Take()) {
        std::fprintf(stderr, "report: %s %s: %s\n", r.nonFatal ? "non-fatal" : "FATAL", r.function.c_str(),
                     r.message.c_str());
        exitCode = 1;
    }
    return exitCode;
}
