#pragma once
// CServerApplication: owns every part of the server, creates them in a fixed order, starts
// remote control through the embedded front end and keeps the main thread in the console
// loop (an empty line, then "Execution loop is running " with a spinner redrawn in place
// every 500 ms) until a stop is requested.
//
//   Taviron::CServerApplication app;      // creates the signalling plug-in at once
//   app.Run(stopRequested);               // Start, then the console loop
//   // ~CServerApplication: Stop, then the parts are released in reverse order
//
// Start order: GNSS database (with the plug-in loader), callback handler, front end (installs
// the handler, registers the factories), front end Start, observer registration, execution
// sink, status and error management of remote path 0 handed to the database. Shutdown: Stop
// (observer unregistered, front end stopped: listeners closed, components deleted, pool
// threads ended), then sink, the application's database and loader references, the handler
// (its reference is the database's last, so the database and its measurement thread end,
// and then the loader destroys the plug-in), the front end last.
//
// Failures: every start-up failure is an exception and leaves Run or the constructor; the
// parts made so far are stopped and released by the destructor. A listener of the program
// (5045, 5145, 48810) that cannot be set up while remote operation starts ends the console
// loop: Run writes "Velgor: cannot listen on port <port>: <reason> (<listener>)" for each
// such listener to its error stream and returns kExitListenFailure; the caller then stops
// everything in order (the destructor) and exits with it. When stopping a partly started
// front end fails (in Stop, which throws the failure on, or in the destructor's Stop), the
// destructor writes "Velgor: cannot stop remote control: <reason>" to standard error, puts
// back the listen-failure handler it replaced, keeps the front end, the handler and the sink
// alive (the process is ending; the front end's threads may still call them) and lets
// nothing escape.
//
// Threading: constructor, Run, Stop and the destructor on one thread (the main thread).
// StopRequested is called on that thread only. m_failureLock guards m_listenFailures, which
// the starting thread of a listener fills (remote operation starts on a framework thread).

#include <Taviron/EmbeddedRemote.h>

#include <QvCritSection.h>
#include <QvThreadAnnotations.h>

#include "RemoteCommon/QvTcpIpServer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class ILoadPlugin;

namespace Taviron {

class CGnssDatabase;
class CGnssScpiExecutionSink;
class COrvaneCallbackHandler;

class CServerApplication {
public:
    // Waits at most the given time for a request to stop; true when one came.
    using StopRequested = std::function<bool(std::chrono::milliseconds)>;
    // Makes the front end over the device callbacks; Start calls it once.
    using FrontEndFactory =
        std::function<std::unique_ptr<QvOrvane::CEmbeddedRemote>(QvOrvane::CEmbeddedShell::CDeviceCallbacks*)>;

    static constexpr const char* kLoopText = "Execution loop is running ";
    static constexpr std::chrono::milliseconds kSpinnerPeriod{500};
    // Run's result when a listener of the program could not be set up.
    static constexpr int kExitListenFailure = 2;
    // The program's exit code when the front end could not be stopped.
    static constexpr int kExitStopFailure = 3;

    // Creates the plug-in loader (and with it the signalling plug-in).
    CServerApplication();
    // The loader to use instead (tests).
    explicit CServerApplication(std::shared_ptr<ILoadPlugin> loader);
    // The loader and the front end's maker to use instead (tests).
    CServerApplication(std::shared_ptr<ILoadPlugin> loader, FrontEndFactory makeFrontEnd);
    ~CServerApplication();
    CServerApplication(const CServerApplication&) = delete;
    CServerApplication& operator=(const CServerApplication&) = delete;

    // Start, then the console loop on out until stopRequested answers true (result 0) or a
    // listener failed (its lines on err, result kExitListenFailure).
    int Run(const StopRequested& stopRequested, std::ostream& out, std::ostream& err, bool spinner = true);
    // Builds and starts everything (Run's steps before the console loop).
    void Start();
    // Unregisters the observer and stops the front end; what does not exist is skipped.
    // Runs once; later calls do nothing. A failure is thrown on and keeps the front end
    // counted as running.
    void Stop();
    // True once Start made the front end and its Stop has not returned (not yet stopped, or
    // its stop failed).
    bool IsFrontEndRunning() const { return m_remote && !m_bFrontEndStopped; }

    // Ends when stopRequested answers true or a listener failed. Without the spinner (out is
    // no terminal) the loop text is written once, as a line of its own.
    void RunConsoleLoop(const StopRequested& stopRequested, std::ostream& out, bool spinner = true);
    // The text of the exception being handled (call inside a catch block).
    static std::string CurrentExceptionText();
    // The listener starts that failed since Start, in the order they came.
    std::vector<QvOrvane::SListenFailure> ListenFailures() const;
    // "Velgor: cannot listen on port 5045: Address already in use (TCPIP::h::5045::SOCKET)"
    static std::string FormatListenFailure(const QvOrvane::SListenFailure& failure);
    // "-" -> "\", "\" -> "/", anything else -> "-".
    static char NextSpinnerChar(char c);
    // The start configuration that Start writes into the settings.
    static QvOrvane::CEmbeddedRemoteSettings StartSettings();

    const QvOrvane::CEmbeddedRemoteSettings& GetSettings() const { return m_settings; }
    QvOrvane::CEmbeddedRemote* GetEmbeddedRemote() const { return m_remote.get(); }
    COrvaneCallbackHandler* GetCallbackHandler() const { return m_callbackHandler.get(); }
    const std::shared_ptr<CGnssDatabase>& GetDatabase() const { return m_database; }

private:
    QvOrvane::CEmbeddedRemoteSettings m_settings;               // the start configuration
    std::unique_ptr<QvOrvane::CEmbeddedRemote> m_remote;        // sole owner
    std::unique_ptr<COrvaneCallbackHandler> m_callbackHandler;  // sole owner
    std::shared_ptr<ILoadPlugin> m_loader;                      // shared with the database
    FrontEndFactory m_makeFrontEnd;                             // called by Start
    std::shared_ptr<CGnssDatabase> m_database;                  // shared with the handler
    std::unique_ptr<CGnssScpiExecutionSink> m_sink;             // sole owner; the device manager keeps a plain pointer
    bool m_bObserverRegistered = false;
    bool m_bStopped = false;
    bool m_bFrontEndStopped = false;  // the front end's Stop returned
    std::string m_stopFailure;        // why Stop failed
    bool m_bListenHandlerSet = false;
    QvOrvane::ListenFailureHandler m_previousListenHandler;  // put back by Stop
    mutable QvOrvane::CCritSection m_failureLock;
    std::vector<QvOrvane::SListenFailure> m_listenFailures QV_GUARDED_BY(m_failureLock);
    std::atomic<bool> m_bListenFailed{false};  // set with the first entry
};

}  // namespace Taviron
