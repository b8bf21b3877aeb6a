// The signalling-protocol switch, which re-initialises the bound plug-in or binds one.
#include <Taviron/GnssDatabase.h>
#include <Taviron/QuestionableBits.h>

#include <Corvel/LppGlobalParams.h>

namespace Taviron {

// Switches the signalling protocol in two steps: the name for the index is stored, then either the
// plug-in already bound is initialised again or the loader is asked for one by that name. The
// control lock is held from start to end, while the settings lock is taken inside it in separate
// stretches, so the order is control first, settings second.
bool CGnssDatabase::setSignalingProtocol(std::uint32_t index, std::int16_t& error)
{
    QvOrvane::CCritSectionLocker control(&m_controlLock, true);
    bool bound = false;
    {
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        switch (index) {
        case 21: m_protocol = "LPP"; break;
        case 22: m_protocol = "VzW"; break;
        case 23: m_protocol = "RRLP"; break;
        case 24: m_protocol = "RRC"; break;
        // An index outside 21 to 24 keeps the stored name, and the steps below then run with it.
        default: break;
        }
        bound = m_plugin != nullptr;
    }
    const std::string prefix = std::string("*INFO: ") + "setSignalingProtocol" + " **: ";
    if (bound) {
        // Outside the settings lock, which the measurement thread takes once per cycle.
        ResetMeasurementThreadParams(error);
        QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
        // The end and arrival bits describe the previous measurement, so they are lowered before
        // the plug-in starts afresh.
        SetStatusBit(Questionable::kRegister, Questionable::kTestEnded, false);
        SetStatusBit(Questionable::kRegister, Questionable::kFixArrived, false);
        SetStatusBit(Questionable::kRegister, Questionable::kFixesArrived, false);
        SetStatusBit("ESR", 3, false);
        ApplyPluginType();
        m_plugin->Initialize(LppGlobalParams::instance());
        // The snapshot comes last, so it holds the settings as they stand after Initialize.
        LoadSettingsSnapshot();
        return true;
    }
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    m_loader->LoadPlugin(m_protocol);
    SetPlugin(m_loader->GetPlugin());
    error = 0;
    if (m_plugin) {
        ApplyPluginType();
        m_plugin->Initialize(LppGlobalParams::instance());
        LoadSettingsSnapshot();
        return true;
    }
    AppendErrorLog(prefix);
    // Still unbound: say so rather than answer success.
    ReportScpiError(-300, "no signalling plug-in");
    return false;
}

std::string CGnssDatabase::GetSignalingProtocol()
{
    QvOrvane::CCritSectionLocker hold(&m_settingsLock, true);
    return m_protocol;
}

}  // namespace Taviron
