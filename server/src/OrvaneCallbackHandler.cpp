// The device callbacks and the reset observer of the server.
#include <Taviron/OrvaneCallbackHandler.h>

#include <Taviron/GnssDatabase.h>

#include <Platform/QvDebugOutput.h>
#include <QvErrorObject.h>

#include <cstdlib>

namespace Taviron {

namespace {

// The value of the variable, or null when it is unset or empty.
const char* NonEmptyVariable(const char* name)
{
    // The pointer leads into the process environment and is not a copy, so a caller must copy the
    // text before the environment changes; GetTempDir does so by returning a std::string.
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The text with every control character replaced by a blank.
std::string OneLine(const char* text)
{
    std::string line = text != nullptr ? text : "";
    for (char& c : line) {
        // The cast keeps bytes from 0x80 up, as in UTF-8 text, out of this test: where char is
        // signed they would compare as negative and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

// The file name without its folders.
std::string BaseName(const char* path)
{
    std::string name = path != nullptr ? path : "";
    // "a/b/x.cpp" gives "x.cpp". A path that ends in a slash gives an empty name, and
    // FormatErrorReport then leaves out the file and its line number.
    const std::size_t slash = name.find_last_of('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

COrvaneCallbackHandler::COrvaneCallbackHandler(std::shared_ptr<CGnssDatabase> database, ErrorLineSink errorLines)
    : m_database(std::move(database)), m_errorLines(std::move(errorLines))
{
}

COrvaneCallbackHandler::~COrvaneCallbackHandler() = default;

std::string COrvaneCallbackHandler::GetDeviceName()
{
    return kDeviceName;
}

std::string COrvaneCallbackHandler::GetMaterialNumber()
{
    return GetSerialNumber();
}

std::string COrvaneCallbackHandler::GetSerialNumber()
{
    return kSerialNumber;
}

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
    // TEMP wins over TMP, and a variable that is set but empty counts as unset.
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

void COrvaneCallbackHandler::OnErrorReport(QvOrvane::CErrorObject* pError)
{
    if (pError == nullptr) {
        return;
    }
    const std::string line = FormatErrorReport(*pError);
    if (m_errorLines) {
        m_errorLines(line);
    } else {
        QvPlatform::WriteToStandardError(line);
    }
}

std::string COrvaneCallbackHandler::FormatErrorReport(const QvOrvane::CErrorObject& error)
{
    std::string text = OneLine(error.GetAdditionalInfo().c_str());
    if (text.empty() && !error.GetCondition().IsEmpty()) {
        text = "(" + OneLine(error.GetCondition().c_str()) + ") failed";
    }
    if (text.empty()) {
        text = "no message";
    }
    std::string origin;
    const auto add = [&origin](const std::string& part) {
        if (!part.empty()) {
            origin += (origin.empty() ? "" : ", ") + part;
        }
    };
    add(OneLine(error.GetFunction().c_str()));
    std::string object = OneLine(error.GetObjectName().c_str());
    // The component stands in only when the object has no name, so the two are not shown together.
    if (object.empty()) {
        object = OneLine(error.GetComponent().c_str());
    }
    add(object);
    const std::string file = OneLine(BaseName(error.GetSourceFile().c_str()).c_str());
    if (!file.empty()) {
        add(file + ":" + std::to_string(error.GetLine()));
    }
    std::string line = std::string("Velgor: ") + (error.IsNonFatal() ? "error: " : "fatal error: ") + text;
    if (!origin.empty()) {
        line += " [" + origin + "]";
    }
    return line + "\n";
}

uint32_t COrvaneCallbackHandler::GetEventMask()
{
    return QvOrvane::MultichannelEvent_Reset | QvOrvane::MultichannelEvent_Preset;
}

// The database is reset as a whole, whichever path or instrument the event names. Without a
// database the event has no effect.
void COrvaneCallbackHandler::Reset(uint32_t /*remotePath*/, uint32_t /*subInstrument*/)
{
    if (m_database) {
        m_database->ResetConfig();
    }
}

void COrvaneCallbackHandler::Preset(uint32_t remotePath, uint32_t subInstrument)
{
    Reset(remotePath, subInstrument);
}

}  // namespace Taviron
