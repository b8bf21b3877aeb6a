#include "ScpiChannelHiSlip/QvHiSlipNames.h"

#include <cctype>
#include <cstddef>
#include <initializer_list>

namespace QvOrvane {

namespace {

struct SVendor {
    char code[3];
    const char* name;
};

// Searched in order; the first equal code wins.
constexpr SVendor kVendors[] = {
    {"AQ", "Acqiris"},
    {"AV", "Advantest"},
    {"AG", "Agilent Technologies"},
    {"AI", "AIM GmbH"},
    {"AM", "AMP Inc."},
    {"AN", "Analogic Corp."},
    {"AD", "Ando Electric Company Limited"},
    {"AU", "Anritsu Company"},
    {"AO", "AOIP Instrumentation"},
    {"AS", "ASCOR Inc."},
    {"AP", "Audio Precision Inc."},
    {"BB", "B&B Technologies"},
    {"BA", "BAE Systems"},
    {"BK", "Bruel & Kjaer"},
    {"BU", "Bustec Production Ltd."},
    {"CA", "CAL-AV Labs Inc."},
    {"CH", "C&H Technologies Inc."},
    {"CC", "Compressor Controls Corp."},
    {"CY", "CYTEC Corp."},
    {"DP", "Directed Perceptions Inc."},
    {"DS", "DSP Technology Inc."},
    {"EI", "EIP Microwave Inc."},
    {"FL", "Fluke Company Inc."},
    {"GR", "GenRad"},
    {"GT", "Giga-tronics Inc."},
    {"GN", "gnubi communications Inc."},
    {"HP", "Hewlett-Packard Company"},
    {"UN", "Holding \"Informtest\""},
    {"DV", "IBEKO POWER AB"},
    {"IF", "IFR"},
    {"IE", "Instrumentation Engineering Inc."},
    {"IC", "Integrated Control Systems"},
    {"KE", "Keithley Instruments"},
    {"KP", "Kepco Inc."},
    {"KI", "Kikusui"},
    {"KS", "KineticSystems Corp."},
    {"LC", "LeCroy"},
    {"MP", "MAC Panel Company"},
    {"MT", "ManTech Test Systems"},
    {"NI", "National Instruments"},
    {"NT", "NEUTRIK AG"},
    {"NH", "NH Research"},
    {"NA", "North Atlantic Instruments"},
    {"QV", "Ostrand"},
    {"PW", "Pacific MindWorks Inc."},
    {"PM", "Phase Metrics"},
    {"PI", "Pickering Interfaces"},
    {"PC", "Picotest"},
    {"PT", "Power-Tek Inc."},
    {"RI", "Racal Instruments Inc."},
    {"RA", "Radisys Corp."},
    {"SL", "Schlumberger Technologies"},
    {"SC", "Scicom"},
    {"SR", "Scientific Research Corp."},
    {"ST", "Sony/Tektronix Corp."},
    {"SS", "Spectrum Signal Processing Inc."},
    {"TA", "Talon Instruments"},
    {"TK", "Tektronix Inc."},
    {"TE", "Teradyne"},
    {"TS", "Test & Measurement Systems Inc."},
    {"TM", "Transmagnetics Inc."},
    {"TT", "TTI Testron Inc."},
    {"US", "Universal Switching Corp."},
    {"VE", "Vencon Technologies Inc."},
    {"VP", "Virginia Panel Corp."},
    {"VT", "VXI Technology Inc."},
    {"VA", "VXIbus Associates Inc."},
    {"WT", "Wavetek Corp."},
    {"WG", "Wandel & Goltermann"},
    {"YK", "Yokogawa Electric Corp."},
};

char Printable(char c)
{
    return std::isprint(static_cast<unsigned char>(c)) ? c : '.';
}

std::string Unknown(uint8_t code)
{
    return "Unknown (" + std::to_string(code) + ")";
}

std::string Pick(uint8_t code, std::initializer_list<const char*> names)
{
    return code < names.size() ? std::string(names.begin()[code]) : Unknown(code);
}

}  // namespace

std::string GetHiSlipVendorName(uint16_t vendorId)
{
    const char first = static_cast<char>(vendorId >> 8);
    const char second = static_cast<char>(vendorId & 0xFF);
    for (const SVendor& vendor : kVendors) {
        if (vendor.code[0] == first && vendor.code[1] == second) {
            return vendor.name;
        }
    }
    return std::string("Unknown (") + Printable(first) + Printable(second) + ")";
}

std::string GetHiSlipLockName(uint8_t code)
{
    return Pick(code, {"Release", "Request"});
}

std::string GetHiSlipLockResponseName(uint8_t code)
{
    return Pick(code, {"Failed", "Success", "Success(Shared)", "Error"});
}

std::string GetHiSlipRemoteLocalName(uint8_t code)
{
    return Pick(code, {"DisableRemote", "EnableRemote", "DisableRemote_GTL", "EnableRemote_GTR", "EnableRemote_LLO",
                       "EnableRemote_GTR_LLO", "GotoLocal"});
}

std::string GetHiSlipFatalErrorName(uint8_t code)
{
    return Pick(code, {"Unidentified", "InvalidHeader", "AsyncChannelNotEstablished", "InvalidInitialisationSequence",
                       "TooManyClients"});
}

std::string GetHiSlipErrorName(uint8_t code)
{
    return Pick(code, {"UnidentifiedError", "UnrecognizedMessageType", "UnrecognizedControlCode",
                       "UnrecognizedVendorDefinedMessage", "MessageTooLarge"});
}

std::string GetHiSlipFeatureName(uint8_t code)
{
    return Pick(code, {"Synchronized", "Overlapped"});
}

std::string GetHiSlipRmtName(uint8_t code)
{
    return Pick(code, {"RMT not delivered", "RMT delivered"});
}

}  // namespace QvOrvane
