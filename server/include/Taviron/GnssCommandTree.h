#pragma once
// The server's SCPI command tree laid in data, the names of its command ids,
// which the tree's rows, the configuration table and the execution sink's
// handler table share, and the keyword texts of its character-data
// parameters, indexed by mnemonic id.
// Threading: immutable data, read from any thread.

#include <cstdint>

#include "QvCommandTreeRecord.h"

namespace Taviron {

extern const QvOrvane::CMD_SET_RECORD CommandSetTables[];
extern const uint32_t CommandSetTableSize;

// The command id of each header, for both its forms (a question mark: the
// query form only). 34, 35 and 83 are free.
namespace GnssCommand {
enum EId : uint32_t {
    kWitsLocalPort = 0,               // CONFigure:GNSS:WITS:LPORt
    kLbsPositioningMethod = 1,        // CONFigure:POSitioning:LBS:METHod
    kForcedAssistance = 2,            // CONFigure:ASSist:FORCe
    kLbsCalculationMethod = 3,        // CONFigure:POSitioning:LBS:CALCulate
    kSignalingProtocol = 4,           // CONFigure:LBS:LBS:SIGProtocol
    kFetchPositioningFixes = 5,       // FETCh:POSitioning:LBS:FIXes
    kCsvParsing = 6,                  // CONFigure:LBS:CSV:PARSing
    kCplTransportMethod = 7,          // CONFigure:CPL:TRANsport:METHod
    kEcidRsrp = 8,                    // CONFigure:ECID:MEASurement:RSRP
    kEcidRsrq = 9,                    // CONFigure:ECID:MEASurement:RSRQ
    kWitsPort = 10,                   // CONFigure:GNSS:WITS:PORT
    kTimeBetweenFixes = 11,           // CONFigure:GNSS:TBETween
    kPeriodicTimeout = 12,            // CONFigure:GNSS:PERiodic:TOUT
    kNumberOfFixes = 13,              // CONFigure:GNSS:NFIXes
    kHorizontalUncertainty = 14,      // CONFigure:GNSS:UNC:HORizontal
    kVerticalUncertainty = 15,        // CONFigure:GNSS:UNC:VERTical
    kWitsApiType = 16,                // CONFigure:GNSS:WITS:APIType
    kAccuracy = 17,                   // CONFigure:GNSS:ACCuracy
    kRstGps = 18,                     // CONFigure:GNSS:RSTGps
    kInitiateMeasurementFixes = 19,   // INITiate:GNSS:MEASurement:FIXes
    kStopMeasurementFixes = 20,       // STOP:GNSS:MEASurement:FIXes
    kFetchMeasurementFixes = 21,      // FETCh:GNSS:MEASurement:FIXes?
    kFetchBinaryData = 22,            // FETCh:GNSS:BINary:DATA?
    kPushBinaryData = 23,             // PUSH:GNSS:BINary:DATA
    kFetchCarrierToNoise = 24,        // FETCh:GNSS:MEASurement:CNR?
    kAbortMeasurementFixes = 25,      // ABORt:GNSS:MEASurement:FIXes
    kUdpPort = 26,                    // CONFigure:GNSS:UDPul:PORT
    kUdpBitRate = 27,                 // CONFigure:GNSS:UDPul:BITRate
    kInitiateUdpMeasurement = 28,     // INITiate:GNSS:MEASurement:UDPul
    kStopUdpMeasurement = 29,         // STOP:GNSS:MEASurement:UDPul
    kFetchUdpBidirect = 30,           // FETCh:GNSS:MEASurement:UDPul:BIDirect?
    kAbortUdpMeasurement = 31,        // ABORt:GNSS:MEASurement:UDPul
    kInitiateStartMonitor = 32,       // INITiate:GNSS:STARtmonitor
    kFetchLogDirectory = 33,          // FETCh:GNSS:LOGDir?
    kLbsGnssAssistance = 36,          // CONFigure:LBS:GNSS:ASSistance
    kSuplNotification = 37,           // CONFigure:LBS:PROTocol:SUPL:NOTification
    kProfileIndex = 38,               // CONFigure:GNSS:PROFile:INDex
    kCallFlowMethod = 39,             // CONFigure:LBS:CALLflow:METHod
    kSplEndAfterSpi = 40,             // CONFigure:LBS:PROTocol:SPLBehavior:ENDafterspi
    kLbsGnssSignaling = 41,           // CONFigure:LBS:GNSS:SIGNaling
    kLbsGnssScenario = 42,            // CONFigure:LBS:GNSS:SCENario
    kLbsHorizontalAccuracy = 43,      // CONFigure:GNSS:LBS:ACC:HORizontal
    kLbsResponseTime = 44,            // CONFigure:GNSS:LBS:RESPonsetime
    kLbsTimeOfDay = 45,               // CONFigure:GNSS:LBS:TOD
    kLbsTimeOfDayOffset = 46,         // CONFigure:GNSS:LBS:TOD:OFFSet
    kLbsFrameOffset = 47,             // CONFigure:GNSS:LBS:FRAMe:OFFSet
    kLbsScenarioStartTime = 48,       // CONFigure:GNSS:LBS:SCENario:STARttime
    kLbsLocationMode = 49,            // CONFigure:GNSS:LBS:LOCMode
    kLbsMessageInitiator = 50,        // CONFigure:GNSS:LBS:MESSage:INITiator
    kIpVersion = 51,                  // CONFigure:GNSS:IPVersion
    kSuplSlpAddress = 52,             // CONFigure:GNSS:SUPL:SLPaddress
    kSuplUeIpAddress = 53,            // CONFigure:GNSS:SUPL:UEIPaddress
    kAssistanceDataPath = 54,         // CONFigure:GNSS:ASSistance:DATA:PATH
    kSuplInitiationMethod = 55,       // CONFigure:GNSS:SUPL:INITiation:METHod
    kSuplPositioningMethod = 56,      // CONFigure:GNSS:SUPL:POSMethod
    kSuplPositioningTechnology = 57,  // CONFigure:GNSS:SUPL:POSTech
    kInitiateSuplSession = 58,        // INITiate:GNSS:SUPL:MEASurement:SESSion
    kStopSuplSession = 59,            // STOP:GNSS:SUPL:MEASurement:SESSion
    kAbortSuplSession = 60,           // ABORt:GNSS:SUPL:MEASurement:SESSion
    kLbsReferenceLocation = 61,       // CONFigure:GNSS:LBS:REFLocation
    kOtdoaBsReferenceLocation = 62,   // CONFigure:OTDoa:BS:REFLocation
    kSuplSsl = 63,                    // CONFigure:GNSS:SUPL:SSL
    kSuplMessageInitiator = 64,       // CONFigure:GNSS:SUPL:MESSage:INITiator
    kLppLteDlEarfcn = 65,             // CONFigure:GNSS:LPP:LTEDl:EARFcn
    kLbsCellArfcn = 66,               // CONFigure:GNSS:LBS:CELL:ARFCn
    kLbsMarkerSfn = 67,               // CONFigure:GNSS:LBS:MARKer:SFN
    kSuplEmergency = 68,              // CONFigure:GNSS:SUPL:EMERgency
    kSuplEslpFqdn = 69,               // CONFigure:GNSS:SUPL:FQDN:ESLP
    kSuplSlpFqdn = 70,                // CONFigure:GNSS:SUPL:FQDN:SLP
    kSuplSlpPort = 71,                // CONFigure:GNSS:SUPL:SLPPort
    kWcdmaReleaseNumber = 72,         // CONFigure:GNSS:WCDMa:RELease:NUMBer
    kLbsScenarioTime = 73,            // CONFigure:GNSS:LBS:SCENario:TIME
    kProcessStop = 74,                // CONFigure:GNSS:PROCess:STOP
    kInitiateAssistanceData = 75,     // INITiate:GNSS:LBS:ASSistdata
    kLbsTransportPlane = 76,          // CONFigure:GNSS:LBS:TRANsport:PLANe
    kGsmReleaseNumber = 77,           // CONFigure:GNSS:GSM:RELease:NUMBer
    kLppReleaseNumber = 78,           // CONFigure:GNSS:LPP:RELease:NUMBer
    kLppeReleaseNumber = 79,          // CONFigure:GNSS:LPPE:RELease:NUMBer
    kSuplReleaseNumber = 80,          // CONFigure:GNSS:SUPL:RELease:NUMBer
    kMdlEnable = 81,                  // CONFigure:LBS:PROTocol:MDL:ENABle
    kRrcStackConfig = 82,             // CONFigure:LBS:RRC:STACk:CONFig
    kConnectivityOption = 84,         // CONFigure:LBS:CONNectivity:OPTion
    kLbsAdError = 85,                 // CONFigure:GNSS:LBS:ADERror
};
}  // namespace GnssCommand

// Highest command id of the tree; ids run from 0 to it.
inline constexpr uint32_t kGnssMaxCommandId = GnssCommand::kLbsAdError;

// Mnemonic ids of the character-data parameters (the enum values of the lists).
inline constexpr int32_t kGnssMnemonicCount = 30;
extern const char* const GnssMnemonicTexts[kGnssMnemonicCount];

}  // namespace Taviron
