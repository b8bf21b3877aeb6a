#pragma once
// Enumerations and small records shared by the signalling library and the server: session
// settings, GNSS numbering, forced assistance states and release versions. All enumerations
// are 32 bits wide; values outside the named ones are stored and handed back unchanged.

#include <cstdint>

namespace LbsCommon {

// GNSS numbering of the session parameters, the measurements and the fix replies.
enum Gnss_ID : std::int32_t { GPS = 0, SBAS = 1, QZSS = 2, GALILEO = 3, GLONASS = 4, BEIDOU = 5, MODERNIZED_GPS = 6 };

// Combinations of positioning methods; 7 WLAN and 8 none complete the calculation methods.
enum PositioningMethods : std::int32_t {
    GNSS = 0,
    oTDOA = 1,
    eCID = 2,
    GNSS_oTDOA = 3,
    GNSS_eCID = 4,
    GNSS_oTDOA_eCID = 5,
    oTDOA_eCID = 6,
    WLAN = 7,
    NONE_METHOD = 8
};

enum PositioningModes : std::int32_t { UE_STANDALONE = 0, UE_BASED = 1, UE_ASSISTED = 2 };

enum MessageInitiator : std::int32_t { NetworkInitiated = 0, UeInitiated = 1 };

// Sequence of an LPP hybrid position request; the values are the library's.
enum HybridPositionRequestSequence : std::int32_t {};

// NR deployment option (the server accepts 1 to 5 and 7).
enum NR_DEPLOYEMENT_OPTION : std::int32_t {};

enum GnssScenarioType : std::int32_t { GNSS_SCENARIO_3GPP = 0, GNSS_SCENARIO_USER = 1 };

enum ParsingMode : std::int32_t { PARSING_OFF = 0, PARSING_PARSE = 1, PARSING_DUAL = 2 };

// Positioning error of a response; 0 is no error. The server itself sets 12 (device out of
// sync) and 16 (hand-over timing error).
enum PositioningErrorCode : std::uint32_t {
    NO_POSITIONING_ERROR = 0,
    UE_OUT_OF_SYNC_ERROR = 12,
    HANDOVER_TIMING_ERROR = 16
};

}  // namespace LbsCommon

namespace WcdmaLbs {

// WCDMA reporting interval in milliseconds.
enum ReportingInterval : std::int32_t {
    ril0 = 0,
    ril0_25 = 250,
    ril0_5 = 500,
    ril1 = 1000,
    ril2 = 2000,
    ril3 = 3000,
    ril4 = 4000,
    ril6 = 6000,
    ril8 = 8000,
    ril12 = 12000,
    ril16 = 16000,
    ril20 = 20000,
    ril24 = 24000,
    ril28 = 28000,
    ril32 = 32000,
    ril64 = 64000
};

}  // namespace WcdmaLbs

// Signalling protocol of the plug-in.
enum PluginType : std::int32_t { PLUGIN_VZW = 0, PLUGIN_LPP = 1, PLUGIN_RRC = 2, PLUGIN_RRLP = 3, PLUGIN_DUMMY = 5 };

enum LbsTransportPlane : std::int32_t { C_PLANE_TRANSPORT = 0, U_PLANE_TRANSPORT = 1 };

// Number of position responses of a session; 100000 reports until the session is stopped.
enum ReportingAmount : std::int32_t {
    NoneRa = 0,
    ra1 = 1,
    ra2 = 2,
    ra4 = 4,
    ra8 = 8,
    ra16 = 16,
    ra32 = 32,
    ra64 = 64,
    ra_Infinity = 100000
};

// Reporting interval of a session in milliseconds (the value, not the name, is the time).
enum ReportingInterval : std::int32_t {
    noPeriodicalReporting = 0,
    ri0_25 = 1000,
    ri0_5 = 2000,
    ri1 = 4000,
    ri2 = 8000,
    ri4 = 10000,
    ri8 = 16000,
    ri16 = 20000,
    ri32 = 32000,
    ri64 = 64000
};

// Location protocol that delivered a measurement; the values are the library's.
enum LocPosProtocol : std::int32_t {};

// Forced state of one assistance element.
enum forceMode : std::int32_t { FORCE_NONE = 0, FORCE_OFF = 1, FORCE_ON = 2 };

// Release version major.minor.patch.
struct s_Version {
    std::int32_t majorNumber = 0;
    std::int32_t minorNumber = 0;
    std::int32_t patchNumber = 0;
};
