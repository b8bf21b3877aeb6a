// The device callbacks and the reset observer of the server.
#include <Taviron/OrvaneCallbackHandler.h>

#include <Taviron/GnssDatabase.h>

#include <cstdlib>

namespace Taviron {

namespace {

// The value of the variable, or null when it is unset or empty.
const char* NonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

COrvaneCallbackHandler::COrvaneCallbackHandler(std::shared_ptr<CGnssDatabase> database)
    : m_database(std::move(database))
{
}

COrvaneCallbackHandler::~COrvaneCallbackHandler() = default;

std::string COrvaneCallbackHandler::GetDeviceName() { return kDeviceName; }

std::string COrvaneCallbackHandler::GetMaterialNumber() { return GetSerialNumber(); }

std::string COrvaneCallbackHandler::GetSerialNumber() { return kSerialNumber; }

std::string COrvaneCallbackHandler::GetSoftwareVersion()
{
    std::string version;
    for (const char* part : {"12", "53", "3"}) {
        if (!version.empty()) {
            version += '.';
        }
        version += part;
    }
    return version;
}

std::string COrvaneCallbackHandler::GetTempDir()
{
    for (const char* name : {"TEMP", "TMP"}) {
        if (const char* value = NonEmptyVariable(name)) {
            return value;
        }
    }
    return kFallbackTempDir;
}

bool COrvaneCallbackHandler::GetRuntimeDir(int32_t /*kind*/, std::string& directory)
{
    directory = GetTempDir();
    return true;
}

void COrvaneCallbackHandler::OnErrorReport(QvOrvane::CErrorObject* /*pError*/) {}

uint32_t COrvaneCallbackHandler::GetEventMask() { return QvOrvane::MultichannelEvent_Reset; }

void COrvaneCallbackHandler::Reset(uint32_t /*remotePath*/, uint32_t /*subInstrument*/)
{
    if (m_database) {
        m_database->ResetConfig();
    }
}

} // namespace Taviron
