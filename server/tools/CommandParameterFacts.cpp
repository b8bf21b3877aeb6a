// The parameter facts of the command reference: one row per header with parameters.
#include "CommandParameterFacts.h"

namespace Taviron::CommandTable {

namespace {

// Upper bound of the port rows, the largest signed 32-bit number. Those rows are marked Open, as
// their range text names no error for a number beyond. Refused goes with rows whose text promises
// -222: 64001 for CONFigure:GNSS:TBETween is an error. Clamped goes with a limit that is applied
// silently: 100001 for CONFigure:GNSS:NFIXes becomes 100000. The two numbers after the mark are
// the lowest and highest value, and they must agree with the range text of the same row, because
// nothing here ties the two together.
constexpr std::int64_t kInt32Max = 2147483647;

using enum EBeyond;

// clang-format off
const SParameterFacts kFacts[] = {
    // header, unit, range, power-on, after *RST, probe
    // ---- Common commands ----
    {"*RMC", "", "a macro label (string); a label no macro has is ignored", "", ""},
    {"*EMC", "", "0 or 1 (a number other than 0 is 1)", "0", "0 (the macros are kept)"},
    {"*DMC", "", "a macro label (string), then the macro's commands (string or block)", "no macros", "kept"},
    {"*GMC", "", "a macro label (string)", "", ""},
    {"*ESE", "", "0 to 255, the bits of *ESR?; -222 beyond", "0", "kept (*CLS keeps it too)"},
    {"*PRE", "", "0 to 65535; -222 beyond", "0", "kept"},
    {"*PSC", "", "0 or 1: taken, but the status is always cleared at power-on (*PSC? answers 1)", "1", "kept"},
    {"*SRE", "", "0 to 255, the bits of *STB? (bit 6 is ignored); -222 beyond", "0", "kept (*CLS keeps it too)"},
    {"*DEV", "", "the sub-instrument number: 0 (the only one); MIN, MAX, DEF give 0; -222 for any other", "0", "kept"},
    {"*SRQ", "ms", "the longest wait, 0 to 2147483647 (a negative number answers 0 at once); left out: waits without limit", "", ""},
    {"*XESE", "", "0 to 255, or an expression of the bit names of *ESR?", "()", "kept"},
    {"*XPRE", "", "0 to 65535, or an expression of bit names", "()", "kept"},
    {"*XSRE", "", "0 to 255, or an expression of the bit names of *STB?", "()", "kept"},
    // ---- SYSTem ----
    {"SYSTem:TIME", "h, min, s", "hours 0 to 23, minutes 0 to 59, seconds 0 to 59 (UTC); -222 beyond", "the host clock", "kept"},
    {"SYSTem:TIME:DSTime:RULE", "", "a time-zone name of SYSTem:TIME:DSTime:RULE:CATalog?", "the host's zone", "kept"},
    {"SYSTem:TIME:DSTime:MODE", "", "0 or 1: daylight saving time off or on", "the host's rule", "kept"},
    {"SYSTem:TIME:LOCal", "h, min, s", "hours 0 to 23, minutes 0 to 59, seconds 0 to 59 (local time); -222 beyond", "the host clock", "kept"},
    {"SYSTem:TIME:UTC", "h, min, s", "hours 0 to 23, minutes 0 to 59, seconds 0 to 59; -222 beyond", "the host clock", "kept"},
    {"SYSTem:TIME:HRTimer:ABSolute", "ms", "0 to 4294967295 after the start that SYSTem:TIME:HRTimer:ABSolute:SET took; -224 beyond; -200 without a start", "", ""},
    {"SYSTem:TIME:HRTimer:RELative", "ms", "0 to 4294967295 from now; -224 beyond", "", ""},
    {"SYSTem:DATE", "year, month, day", "a date from 1970 to 2099 (UTC); -222 for another", "the host clock", "kept"},
    {"SYSTem:DATE:LOCal", "year, month, day", "a date from 1970 to 2099 (local time); -222 for another", "the host clock", "kept"},
    {"SYSTem:DATE:UTC", "year, month, day", "a date from 1970 to 2099; -222 for another", "the host clock", "kept"},
    {"SYSTem:DISPlay:UPDate", "", "0 or 1 (the instrument has no display)", "0", "kept"},
    {"SYSTem:KLOCk", "", "0 or 1 (the instrument has no keyboard)", "0", "kept"},
    {"SYSTem:LOCK:REQuest[:EXCLusive]", "ms", "the longest wait for the lock, 0 to 2147483647, or INFinite; left out: 0, answers at once; -222 below 0", "", ""},
    {"SYSTem:LOCK:REQuest:SHARed", "ms", "a lock name (string), then the longest wait as for SYSTem:LOCK:REQuest?", "", ""},
    {"SYSTem:LOCK:TIMeout", "ms", "0 to 2147483647, or INFinite; -224 below 0", "2000", "kept (2000 again when the last client disconnects)"},
    {"SYSTem:PRESet", "", "none: a parameter is -108 unless the extended forms are switched on", "", ""},
    {"SYSTem:RESet", "", "as SYSTem:PRESet", "", ""},
    {"SYSTem:TZONe", "h, min", "hours -12 to 15, minutes -59 to 59 (the minutes take the sign of the hours); -222 beyond", "the host's zone", "kept"},
    {"SYSTem:HELP:HEADers", "", "ignored: the whole listing is answered", "", ""},
    {"SYSTem:HELP:SYNTax", "", "a header (string); an empty string answers an empty string", "", ""},
    // ---- STATus ----
    {"STATus:OPERation:BIT<n>:ENABle", "", "n 8 to 12 (-114 for another); 0 or 1", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:OPERation:BIT<n>:NTRansition", "", "n 8 to 12; 0 or 1", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:OPERation:BIT<n>:PTRansition", "", "n 8 to 12; 0 or 1", "1", "kept (STATus:PRESet: 1)"},
    {"STATus:OPERation:ENABle", "", "0 to 65535; -222 beyond", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:OPERation:PTRansition", "", "0 to 65535; -222 beyond", "65535", "kept (STATus:PRESet: 65535)"},
    {"STATus:OPERation:NTRansition", "", "0 to 65535; -222 beyond", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:QUEStionable:BIT<n>:ENABle", "", "n 9 to 12 (-114 for another); 0 or 1", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:QUEStionable:BIT<n>:NTRansition", "", "n 9 to 12; 0 or 1", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:QUEStionable:BIT<n>:PTRansition", "", "n 9 to 12; 0 or 1", "1", "kept (STATus:PRESet: 1)"},
    {"STATus:QUEStionable:ENABle", "", "0 to 65535; -222 beyond", "0", "kept (STATus:PRESet: 0)"},
    {"STATus:QUEStionable:PTRansition", "", "0 to 65535; -222 beyond", "65535", "kept (STATus:PRESet: 65535)"},
    {"STATus:QUEStionable:NTRansition", "", "0 to 65535; -222 beyond", "0", "kept (STATus:PRESet: 0)"},
    // ---- CONFigure: numbers (probed against the database) ----
    {"CONFigure:GNSS:WITS:LPORt", "", "0 to 2147483647", "", "", Open, 0, kInt32Max},
    {"CONFigure:GNSS:WITS:PORT", "", "0 to 2147483647", "", "", Open, 0, kInt32Max},
    {"CONFigure:GNSS:TBETween", "ms", "0 to 64000 (-222 beyond); under DUMMY the query answers 0, under LPP, RRLP or RRC the library's interval", "", "", Refused, 0, 64000},
    {"CONFigure:GNSS:PERiodic:TOUT", "s", "0 to 1000; -222 beyond", "", "", Refused, 0, 1000},
    {"CONFigure:GNSS:NFIXes", "fixes", "0 to 100000, a larger number is 100000; 100000 runs until STOP", "", "", Clamped, 0, 100000},
    {"CONFigure:GNSS:UNC:HORizontal", "m", "0 to 1000 (-222 beyond); below 301 sets CONFigure:GNSS:ACCuracy FINE, else COARse", "", "", Refused, 0, 1000},
    {"CONFigure:GNSS:UNC:VERTical", "m", "0 to 1000; -222 beyond", "", "", Refused, 0, 1000},
    {"CONFigure:GNSS:RSTGps", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    {"CONFigure:GNSS:UDPul:PORT", "", "0 to 2147483647", "", "", Open, 0, kInt32Max},
    {"CONFigure:GNSS:UDPul:BITRate", "bit/s", "0 to 1000000; -222 beyond", "", "", Refused, 0, 1000000},
    {"CONFigure:GNSS:PROFile:INDex", "", "0 to 15; -222 beyond", "", "", Refused, 0, 15},
    {"CONFigure:GNSS:LBS:ACC:HORizontal", "", "the accuracy code 0 to 127; -222 beyond", "", "", Refused, 0, 127},
    {"CONFigure:GNSS:LBS:RESPonsetime", "s", "0 to 128; -222 beyond", "", "", Refused, 0, 128},
    {"CONFigure:GNSS:LBS:TOD", "s", "0 to 86400; -222 beyond", "", "", Refused, 0, 86400},
    {"CONFigure:GNSS:LBS:TOD:OFFSet", "ms", "-2000 to 2000; -222 beyond", "", "", Refused, -2000, 2000},
    {"CONFigure:GNSS:LBS:FRAMe:OFFSet", "", "0 to 1000000; -222 beyond", "", "", Refused, 0, 1000000},
    {"CONFigure:GNSS:LBS:SCENario:STARttime", "", "-1 to 9.2e18 (-222 beyond): 0 starts the scenario on the hardware trigger, another value without it; the query answers the scenario start the library reports", "", ""},
    {"CONFigure:GNSS:LBS:CELL:ARFCn", "", "0 to 1000000; -222 beyond", "", "", Refused, 0, 1000000},
    {"CONFigure:GNSS:LBS:MARKer:SFN", "", "0 to 2715648; -222 beyond", "", "", Refused, 0, 2715648},
    {"CONFigure:GNSS:SUPL:SSL", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    {"CONFigure:GNSS:SUPL:EMERgency", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    {"CONFigure:GNSS:SUPL:SLPPort", "", "0 to 2147483647", "", "", Open, 0, kInt32Max},
    {"CONFigure:GNSS:LPP:LTEDl:EARFcn", "", "0 to 1000000; -222 beyond", "", "", Refused, 0, 1000000},
    {"CONFigure:GNSS:LPP:RELease:NUMBer", "", "0 to 100; -222 beyond", "", "", Refused, 0, 100},
    {"CONFigure:GNSS:WCDMa:RELease:NUMBer", "", "0 to 20; -222 beyond", "", "", Refused, 0, 20},
    {"CONFigure:GNSS:GSM:RELease:NUMBer", "", "0 to 100; -222 beyond", "", "", Refused, 0, 100},
    {"CONFigure:LBS:PROTocol:SPLBehavior:ENDafterspi", "", "any integer", "", ""},
    {"CONFigure:LBS:PROTocol:MDL:ENABle", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    {"CONFigure:LBS:CALLflow:METHod", "", "0 to 9; -222 beyond", "", "", Refused, 0, 9},
    {"CONFigure:LBS:CONNectivity:OPTion", "", "1 to 5 or 7; -222 for another", "", "", Refused, 1, 5},
    {"CONFigure:ECID:MEASurement:RSRP", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    {"CONFigure:ECID:MEASurement:RSRQ", "", "0 or 1; -222 beyond", "", "", Refused, 0, 1},
    // ---- CONFigure: choices ----
    {"CONFigure:GNSS:WITS:APIType", "", "a choice is refused with -100; the query answers an empty text", "", ""},
    {"CONFigure:GNSS:ACCuracy", "", "the choices", "", ""},
    {"CONFigure:GNSS:LBS:LOCMode", "", "the choices", "", ""},
    {"CONFigure:GNSS:LBS:MESSage:INITiator", "", "the choices", "", ""},
    {"CONFigure:GNSS:LBS:TRANsport:PLANe", "", "the choices", "", ""},
    {"CONFigure:GNSS:IPVersion", "", "the choices", "", ""},
    {"CONFigure:GNSS:SUPL:MESSage:INITiator", "", "the choices", "", ""},
    {"CONFigure:LBS:LBS:SIGProtocol", "", "the choices; the query answers DUMMY until one is chosen", "", ""},
    // ---- CONFigure: strings ----
    {"CONFigure:GNSS:LBS:SCENario:TIME", "", "\"year,month,day,hour,minute,second,UTC\": only UTC is taken (-224 for another time system); 0,0,0,0,0,0 starts the scenario at the host's time", "", ""},
    {"CONFigure:GNSS:LBS:REFLocation", "deg, deg, m, deg, deg, m, m, m/s", "eight decimal numbers: reference latitude, longitude, altitude, simulated latitude, longitude, altitude, location uncertainty, maximum velocity; a blank or missing field is 0; -224 for a field without a number, -222 for an infinite one", "", ""},
    {"CONFigure:GNSS:LBS:ADERror", "", "any text, handed to the signalling library", "", ""},
    {"CONFigure:GNSS:SUPL:SLPaddress", "", "any text (an address)", "", ""},
    {"CONFigure:GNSS:SUPL:UEIPaddress", "", "any text (an address)", "", ""},
    {"CONFigure:GNSS:SUPL:INITiation:METHod", "", "WAP_PUSH_OVER_SG, WAP_PUSH_OVER_IMS, UDP_PUSH, SIP_PUSH, MT_SMS, MT_SMS_IMS; another text keeps the setting", "", ""},
    {"CONFigure:GNSS:SUPL:POSMethod", "", "a positioning-mode name (agpsSETassisted, agpsSETbased, ...); another text keeps the setting", "", ""},
    {"CONFigure:GNSS:SUPL:POSTech", "", "a system name (GPS, ...); another text keeps the setting", "", ""},
    {"CONFigure:GNSS:SUPL:FQDN:ESLP", "", "any text (a domain name)", "", ""},
    {"CONFigure:GNSS:SUPL:FQDN:SLP", "", "any text (a domain name)", "", ""},
    {"CONFigure:GNSS:SUPL:RELease:NUMBer", "", "a version \"major.minor.service\"", "", ""},
    {"CONFigure:GNSS:ASSistance:DATA:PATH", "", "a folder; an empty string keeps the current one", "", ""},
    {"CONFigure:GNSS:LPPE:RELease:NUMBer", "", "a version \"major.minor.service\"", "", ""},
    {"CONFigure:POSitioning:LBS:METHod", "", "the positioning call flow, a non-empty text of method names (GNSS, OTDOA, ECID, ...); -222 for an empty one", "", ""},
    {"CONFigure:POSitioning:LBS:CALCulate", "", "the methods the position is calculated from, names in one text: OTDOA or NBIOTOTDOA, GNSS, ECID, ECID+RSRP, ECID+RSRQ, WLAN, BT, ...", "", ""},
    {"CONFigure:ASSist:FORCe", "", "system names (GPS, GAL, GLO, BDS) and element switches (EPH_ON/OFF, IONO_, ACQ_, UTC_, REFT_, REFL_, TIME_, AUX_, ALM_); -222 for an empty text", "", ""},
    {"CONFigure:LBS:CSV:PARSing", "", "a text holding DUAL, PARSE or OFF; another text keeps the setting", "", ""},
    {"CONFigure:LBS:PROTocol:SUPL:NOTification", "", "NoNotificationAndNoVerification, notificationOnly, notificationAndVerficationAllowed, ... (any case); -100 for another", "", ""},
    {"CONFigure:LBS:GNSS:ASSistance", "", "the assistance data files, as one text", "", ""},
    {"CONFigure:LBS:GNSS:SIGNaling", "", "name=value pairs separated by ';' as the query answers them; -220 for a name the library does not know", "", ""},
    {"CONFigure:LBS:GNSS:SCENario", "", "a text holding 3GPP, else User", "", ""},
    {"CONFigure:LBS:RRC:STACk:CONFig", "", "\"block,tti\": transport block and TTI (ms); left out: 148,10; -222 or -224 for a field that is no 32-bit integer", "", ""},
    {"CONFigure:CPL:TRANsport:METHod", "", "SAP (also an empty text) or another text for SCPI", "", ""},
    {"CONFigure:OTDoa:BS:REFLocation", "deg, deg, m", "three decimal numbers: base-station latitude, longitude, altitude, read as CONFigure:GNSS:LBS:REFLocation reads them", "", ""},
    // ---- The measurement and data commands ----
    {"FETCh:POSitioning:LBS:FIXes", "", "the choices: the position of GNSS or OTDOA; another choice writes \"Err: Not yet supported\"", "", ""},
    {"FETCh:GNSS:BINary:DATA", "", "\"LPP\", \"RRLP\", \"RRC\" or \"SMS\"; another text answers \"Invalid Choice.\"", "", ""},
    {"INITiate:GNSS:LBS:ASSistdata", "", "0 to 2147483647, handed to the signalling library; -222 below 0", "", ""},
    {"PUSH:GNSS:BINary:DATA", "", "a protocol message, handed to the signalling library", "", ""},
};
// clang-format on

}  // namespace

// Hands out a read-only view of the table, not a copy. The array has static storage, so the span
// stays valid while the program runs. Rows come grouped by subsystem, not sorted, so a lookup has
// to walk them. The header texts carry notation such as BIT<n> and [:EXCLusive], so a comparison
// with a typed command fails unless that notation is handled first. Rows that stop after the fifth
// text leave the limit fields at the defaults of SParameterFacts, so a caller must tell them from
// rows with real limits.
std::span<const SParameterFacts> ParameterFacts()
{
    // The span takes its length from the array type, so a new row is included without a count to
    // update. The limits describe one unbroken range, which does not fit every row:
    // CONFigure:LBS:CONNectivity:OPTion is listed with 1 to 5, yet its text also allows 7. There 6
    // is the refused value just above the range, while 7 is accepted, so a check beyond the upper
    // limit must step by one and not pick an arbitrary larger number.
    return kFacts;
}

}  // namespace Taviron::CommandTable
