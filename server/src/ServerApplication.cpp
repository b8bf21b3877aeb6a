// The application object: start-up order, console loop and shutdown order.
#include <Taviron/ServerApplication.h>

#include <Taviron/GnssDatabase.h>
#include <Taviron/GnssScpiExecutionSink.h>
#include <Taviron/LoadPlugin.h>
#include <Taviron/OrvaneCallbackHandler.h>

#include <Platform/QvDebugOutput.h>
#include <QvErrorObject.h>
#include <QvScpiAdministrationTemplate.h>

#include <exception>
#include <ostream>
#include <string>
#include <system_error>

namespace Taviron {

// A framework report gives its message.
std::string CServerApplication::CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (const QvOrvane::CErrorObject* pError) {
        if (pError != nullptr && !pError->GetAdditionalInfo().IsEmpty()) {
            return pError->GetAdditionalInfo().c_str();
        }
        return "framework report without message";
    } catch (...) {
        return "unknown exception";
    }
}

CServerApplication::CServerApplication() : CServerApplication(std::make_shared<LoadPluginNr>()) {}

CServerApplication::CServerApplication(std::shared_ptr<ILoadPlugin> loader)
    : CServerApplication(std::move(loader), [](QvOrvane::CEmbeddedShell::CDeviceCallbacks* pCallbacks) {
          return std::make_unique<QvOrvane::CEmbeddedRemote>(pCallbacks);
      })
{
}

CServerApplication::CServerApplication(std::shared_ptr<ILoadPlugin> loader, FrontEndFactory makeFrontEnd)
    : m_loader(std::move(loader)), m_makeFrontEnd(std::move(makeFrontEnd))
{
}

CServerApplication::~CServerApplication()
{
    try {
        Stop();
    } catch (...) {
        // Stop kept the reason.
    }
    if (IsFrontEndRunning()) {
        // A partly started front end could not be stopped: its components may still run
        // threads that call the handler and the sink (the device manager keeps a plain
        // pointer to it), so these are kept alive for the ending process. The handler's
        // reference keeps the database, which the sink uses. The listen-failure handler
        // points into this object and is put back.
        try {
            QvPlatform::WriteToStandardError("Velgor: cannot stop remote control: " + m_stopFailure + "\n");
            if (m_bListenHandlerSet) {
                m_bListenHandlerSet = false;
                QvOrvane::SetListenFailureHandler(std::move(m_previousListenHandler));
            }
        } catch (...) {
        }
        (void)m_sink.release();
        (void)m_callbackHandler.release();
        (void)m_remote.release();
        return;
    }
    try {
        m_sink.reset();
        m_database.reset();
        m_loader.reset();
        m_callbackHandler.reset();
        m_remote.reset();
    } catch (...) {
    }
}

int CServerApplication::Run(const StopRequested& stopRequested, std::ostream& out, std::ostream& err, bool spinner)
{
    Start();
    RunConsoleLoop(stopRequested, out, spinner);
    const std::vector<QvOrvane::SListenFailure> failures = ListenFailures();
    for (const QvOrvane::SListenFailure& failure : failures) {
        err << FormatListenFailure(failure) << std::endl;
    }
    return failures.empty() ? 0 : kExitListenFailure;
}

std::vector<QvOrvane::SListenFailure> CServerApplication::ListenFailures() const
{
    QvOrvane::CCritSectionLocker guard(&m_failureLock, true);
    return m_listenFailures;
}

std::string CServerApplication::FormatListenFailure(const QvOrvane::SListenFailure& failure)
{
    std::string line = "Velgor: cannot listen on port " + std::to_string(failure.port) + ": " +
                       std::system_category().message(failure.error);
    if (!failure.description.empty()) {
        line += " (" + failure.description + ")";
    }
    return line;
}

QvOrvane::CEmbeddedRemoteSettings CServerApplication::StartSettings()
{
    QvOrvane::CEmbeddedRemoteSettings settings;
    settings.bHiSlipChannel = true;
    settings.bTcpSocketsChannel = true;
    settings.bKernel1174 = true;
    settings.bKernel4882 = true;
    settings.uMaxRemoteConnections = 1;
    settings.bChildProcess = true;
    settings.usChildInstance = 10;
    return settings;
}

void CServerApplication::Start()
{
    m_settings = StartSettings();

    m_database = std::make_shared<CGnssDatabase>(m_loader);
    m_callbackHandler = std::make_unique<COrvaneCallbackHandler>(m_database);
    m_remote = m_makeFrontEnd(m_callbackHandler.get());
    // Before the start: the listeners start on the framework's thread right after it.
    m_previousListenHandler = QvOrvane::SetListenFailureHandler([this](const QvOrvane::SListenFailure& failure) {
        QvOrvane::CCritSectionLocker guard(&m_failureLock, true);
        m_listenFailures.push_back(failure);
        m_bListenFailed.store(true);
    });
    m_bListenHandlerSet = true;
    m_remote->Start(m_settings);

    QvOrvane::CScpiAdministrationTemplate::RegisterMultichannelEventObserver(m_callbackHandler.get());
    m_bObserverRegistered = true;

    // Registers the server's command tree at the device manager.
    m_sink = std::make_unique<CGnssScpiExecutionSink>(m_database.get());

    m_database->SetStatusManagement(QvOrvane::CScpiAdministrationTemplate::GetStatusManagement(0));
    m_database->SetErrorManagement(QvOrvane::CScpiAdministrationTemplate::GetErrorManagement(0));
}

void CServerApplication::Stop()
{
    if (m_bStopped) {
        return;
    }
    m_bStopped = true;
    try {
        if (m_callbackHandler && m_bObserverRegistered) {
            m_bObserverRegistered = false;
            QvOrvane::CScpiAdministrationTemplate::UnregisterMultichannelEventObserver(m_callbackHandler.get());
        }
        if (m_database) {
            // The managers go with the front end; the database must not report to them after.
            m_database->SetStatusManagement(nullptr);
            m_database->SetErrorManagement(nullptr);
        }
        if (m_remote) {
            m_remote->Stop();
            m_bFrontEndStopped = true;
        }
        if (m_bListenHandlerSet) {
            m_bListenHandlerSet = false;
            QvOrvane::SetListenFailureHandler(std::move(m_previousListenHandler));
        }
    } catch (...) {
        m_stopFailure = CurrentExceptionText();
        throw;
    }
}

void CServerApplication::RunConsoleLoop(const StopRequested& stopRequested, std::ostream& out, bool spinner)
{
    out << "\n" << std::endl;
    const std::string text = kLoopText;
    if (!spinner) {
        // One line, so that a file or pipe does not grow while the program runs.
        out << text << std::endl;
        while (!stopRequested(kSpinnerPeriod) && !m_bListenFailed.load()) {
        }
        return;
    }
    const std::string erase(text.size() + 1, '\b');
    char c = '-';
    do {
        c = NextSpinnerChar(c);
        out << erase << text << c << std::flush;
    } while (!stopRequested(kSpinnerPeriod) && !m_bListenFailed.load());
    out << std::endl;
}

char CServerApplication::NextSpinnerChar(char c)
{
    switch (c) {
    case '-': return '\\';
    case '\\': return '/';
    default: return '-';
    }
}

}  // namespace Taviron
