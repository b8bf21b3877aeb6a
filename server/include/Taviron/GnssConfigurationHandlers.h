#pragma once
// The handlers of the CONFigure commands of the GNSS command tree: each checks the form and
// the parameter count, refuses negative numbers where its command does, hands the value to
// one get or set operation of the GNSS database and writes the reply or the error into the
// command's execution data. The execution sink's table entries for these ids forward here,
// through the adapter that reads the command's parameter (integer, text or number).
//
// Result: 0 on success, else the code of CheckNoParameter, CheckParameterCount or
// SetScpiError. An id that is not a configuration command of the handler's form gives -200
// "Internal parser error: Command ID unknown.".
//
// Threading: thread-safe; calls from several SCPI managers' input threads may run at once.
// The handlers keep no state; the database takes its own locks.

#include <cstdint>
#include <string>

namespace QvOrvane {
class CCommandExecutionData;
}

namespace Taviron {

class CGnssDatabase;

class CGnssConfigurationHandlers {
public:
    explicit CGnssConfigurationHandlers(CGnssDatabase* database) : m_database(database) {}

    // Which adapter feeds an id (configuration commands only).
    static bool IsIntegerCommand(std::uint32_t id);
    static bool IsStringCommand(std::uint32_t id);
    static constexpr std::uint32_t kScenarioStartTime = 48; // the one number command

    // value: the mnemonic id of a character-data parameter, else the number's low 32 bits,
    // 0 without parameter.
    std::int32_t ExecuteInteger(std::uint32_t id, QvOrvane::CCommandExecutionData& data, std::int32_t value);
    // text: the string parameter, empty without parameter.
    std::int32_t ExecuteString(std::uint32_t id, QvOrvane::CCommandExecutionData& data, std::string text);
    // CONFigure:GNSS:LBS:SCENario:STARttime; value -1.0 without parameter.
    std::int32_t ExecuteScenarioStartTime(QvOrvane::CCommandExecutionData& data, double value);

private:
    std::int32_t Numeric(std::uint32_t id, QvOrvane::CCommandExecutionData& data, std::int32_t value);
    std::int32_t Mnemonic(std::uint32_t id, QvOrvane::CCommandExecutionData& data, std::int32_t value);
    std::int32_t Special(std::uint32_t id, QvOrvane::CCommandExecutionData& data, std::int32_t value);

    CGnssDatabase* m_database; // not owned; outlives the handlers
};

} // namespace Taviron
