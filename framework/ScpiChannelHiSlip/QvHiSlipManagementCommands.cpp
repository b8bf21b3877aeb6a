#include "ScpiChannelHiSlip/QvHiSlipManagementCommands.h"

#include <cctype>
#include <cstring>

namespace QvOrvane {

const char kHiSlipManagementHelp[] =
    "DIAG:KREM:TMON:ENAB:RPC\n"
    "DIAG:KREM:TMON:ENAB:TRAC\n"
    "DIAG:KREM:TMON:ENAB:STAT\n"
    "DIAG:KREM:TMON:ENAB:TIM\n"
    "HELP\n"
    "INSTR\n"
    "SYST:COMM:HISL:INFO?\n"
    "SYST:HELP:HEAD?\n"
    "WHO\n"
    "WHOAMI\n";

const char kHiSlipManagementUnknown[] = "ERROR: unknown command";

namespace {

// Parameters start right after the blank that follows the 24-byte command word.
constexpr size_t kParameterAt = 25;
constexpr const char kDiagnosticStem[] = "DIAG:KREM:TMON:ENAB";

bool StartsWith(const std::string& text, const char* pPrefix)
{
    return text.compare(0, std::strlen(pPrefix), pPrefix) == 0;
}

// Reads like a text stream: white space skipped before each item; once an
// item fails, every later one fails too.
class CParameterReader {
public:
    explicit CParameterReader(const std::string& command)
        : m_sText(command.size() > kParameterAt ? command.substr(kParameterAt) : std::string())
    {
        // The text ends at its first zero byte.
        const size_t zero = m_sText.find('\0');
        if (zero != std::string::npos) {
            m_sText.resize(zero);
        }
    }
    uint32_t Number()
    {
        SkipBlanks();
        uint64_t value = 0;
        const size_t start = m_iAt;
        while (m_bGood && m_iAt < m_sText.size() && std::isdigit(static_cast<unsigned char>(m_sText[m_iAt]))) {
            value = value * 10 + static_cast<uint64_t>(m_sText[m_iAt] - '0');
            if (value > 0xFFFFFFFFull) {
                m_bGood = false;
            }
            ++m_iAt;
        }
        if (start == m_iAt) {
            m_bGood = false;
        }
        return m_bGood ? static_cast<uint32_t>(value) : 0;
    }
    void Separator()
    {
        SkipBlanks();
        if (m_bGood && m_iAt < m_sText.size()) {
            ++m_iAt;
        } else {
            m_bGood = false;
        }
    }
    std::string Word()
    {
        SkipBlanks();
        const size_t start = m_iAt;
        while (m_bGood && m_iAt < m_sText.size() && !std::isspace(static_cast<unsigned char>(m_sText[m_iAt]))) {
            ++m_iAt;
        }
        return m_bGood ? m_sText.substr(start, m_iAt - start) : std::string();
    }

private:
    void SkipBlanks()
    {
        while (m_iAt < m_sText.size() && std::isspace(static_cast<unsigned char>(m_sText[m_iAt]))) {
            ++m_iAt;
        }
    }

    std::string m_sText;
    size_t m_iAt = 0;
    bool m_bGood = true;
};

}  // namespace

std::string HiSlipUpperCase(const std::string& text)
{
    std::string upper = text;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper;
}

EHiSlipManagementCommand ChooseHiSlipManagementCommand(const std::string& upper)
{
    using E = EHiSlipManagementCommand;
    if (StartsWith(upper, "HELP") || StartsWith(upper, "SYST:HELP:HEAD?")) {
        return E::Help;
    }
    if (StartsWith(upper, "WHOAMI")) {
        return E::WhoAmI;
    }
    if (StartsWith(upper, "WHO")) {
        return E::Who;
    }
    if (StartsWith(upper, "INSTR")) {
        return E::Instruments;
    }
    if (StartsWith(upper, "SYST:COMM:HISL:INFO?")) {
        return E::Processes;
    }
    if (upper.size() > 25 && StartsWith(upper, "SYST:COMM:HISL:PROC:ATT?")) {
        return E::Attach;
    }
    if (upper.size() > 25 && StartsWith(upper, "SYST:COMM:HISL:PROC:DET?")) {
        return E::Detach;
    }
    if (upper.size() > 28 && StartsWith(upper, "SYST:COMM:HISL:TAKE:SESS?")) {
        return E::TakeSession;
    }
    if (StartsWith(upper, kDiagnosticStem)) {
        return E::Diagnostics;
    }
    return E::Unknown;
}

SHiSlipAttachParameters ParseHiSlipAttachParameters(const std::string& command)
{
    CParameterReader reader(command);
    SHiSlipAttachParameters p;
    p.processId = reader.Number();
    reader.Separator();
    p.instance = reader.Number();
    reader.Separator();
    p.port = reader.Number();
    reader.Separator();
    p.visaResource = reader.Word();
    return p;
}

uint32_t ParseHiSlipDetachParameter(const std::string& command)
{
    CParameterReader reader(command);
    return reader.Number();
}

SHiSlipDiagnosticSwitches ParseHiSlipDiagnosticSwitches(const std::string& upper)
{
    SHiSlipDiagnosticSwitches s;
    s.bTrac = upper.find("DIAG:KREM:TMON:ENAB:TRAC") != std::string::npos;
    s.bRpc = upper.find("DIAG:KREM:TMON:ENAB:RPC") != std::string::npos;
    s.bTim = upper.find("DIAG:KREM:TMON:ENAB:TIM") != std::string::npos;
    s.bStat = upper.find("DIAG:KREM:TMON:ENAB:STAT") != std::string::npos;
    return s;
}

}  // namespace QvOrvane
