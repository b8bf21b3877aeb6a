/*
 * Flat C interface over the A-GNSS handler.
 *
 * Compiles as C11 and as C++; in C++ every name lives in namespace WrapperDll.
 * Records are plain caller-allocated structures in natural alignment; their
 * byte layouts are fixed (other programs store and copy them whole).
 *
 * Calling convention of the framed functions: the first argument points to a
 * status word that the function sets to 1 on entry and to 0 on success; the
 * second points to a char* that a failure overwrites with a new error text
 * (tag, kind of failure, message, line feed). A success leaves that char*
 * untouched. Release every error text with CallReleaseErrorText. A null status
 * pointer is tolerated (the status is then not reported); a null error
 * pointer drops the text.
 *
 * The library is not re-entrant: callers issue one call at a time.
 *
 * What the library writes, and where:
 * - the normal and the debug log, the two files named in CallInitialize (loading
 *   summaries, the steps of each call, the fix and its residuals);
 * - standard output, only these lines, each ended by a line feed: every failure's error
 *   text (the same text handed out through the error pointer), preceded for the
 *   ephemeris, almanac, acquisition, time and UE position calls by the inner function's
 *   "[Wrapper::...] Exception caught: ..." line; "p_numGnss: <numGnss>" twice per
 *   CallComputeUEPosition_tow24b (none for _tod22b); and CallTestStruct's four lines.
 *   A successful call other than these two writes nothing there;
 * - standard error: nothing.
 */
#ifndef WRAPPER_DLL_H
#define WRAPPER_DLL_H

#include <stdint.h>

#if defined(__cplusplus)
#define WRAPPER_ENUM(name) enum name : int32_t
#define WRAPPER_EXPORT extern "C" __attribute__((visibility("default")))
namespace WrapperDll {
#else
#define WRAPPER_ENUM(name) enum name
#define WRAPPER_EXPORT __attribute__((visibility("default")))
#endif

/* Constellations on the C side (BeiDou is 4; 3 is unassigned). */
typedef WRAPPER_ENUM(GNSS){GPS = 0, GLO = 1, GAL = 2, BDS = 4} GNSS;

/* Time systems on the C side. */
typedef WRAPPER_ENUM(TIMESYSTEM){TS_GPS = 0, TS_GLO = 1, TS_GAL = 2, TS_BDT = 4, TS_UTC = 5} TIMESYSTEM;

/* Behaviour switches of CallSetParameter. */
typedef WRAPPER_ENUM(behaviourparameter){
    SAT_KICKOUT = 0,       /* satellite kick-out in the position fix: on for any value but 0 */
    IGNORED_PARAMETER = 1, /* accepted, no effect */
    ITERATIVE_FIX = 2      /* iterative observation-time search: on for the value 1 exactly */
} behaviourparameter;

/* Encodings of the acquisition-assistance record. */
typedef WRAPPER_ENUM(scalingFormat){RRLP_GPS = 0, RRLP_GANSS = 1, LPP_GNSS = 2} scalingFormat;

/* Geodetic position, 48 bytes. */
typedef struct _POSITION {
    uint8_t latitudeSign; /* 1: latitude >= 0 (north), 0: south */
    double latitude;      /* magnitude, degrees */
    double longitude;     /* signed, degrees (-180..180) */
    uint8_t altitudeSign; /* 1: altitude >= 0, 0: below the ellipsoid */
    double altitude;      /* magnitude, metres */
    double uncertainty;   /* written: residual sum of squares of a fix, or -1; never read */
} _POSITION;

typedef struct _LOCATION_2D_ERROR {
    double east;  /* metres */
    double north; /* metres */
} _LOCATION_2D_ERROR;

typedef struct _LOCATION_3D_ERROR {
    double east;   /* metres */
    double north;  /* metres */
    double height; /* metres */
} _LOCATION_3D_ERROR;

/* Civil date and time, 24 bytes; the bytes between minute and second are never read. */
typedef struct _DAYTIME {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    double second;
} _DAYTIME;

/* GNSS reference time, 36 bytes. */
typedef struct _REF_TIME {
    uint32_t dayNumber;         /* whole days since the constellation's epoch date */
    int32_t secondOfDay;        /* truncated, plus the day offset (10800 s for GLONASS), mod 86400 */
    int32_t msOfSecond;         /* millisecond within the second */
    uint32_t day13b;            /* dayNumber mod 8192 */
    uint32_t dayCycle;          /* dayNumber / 8192 */
    int32_t secondOfDayRounded; /* rounded, plus the day offset, mod 86400 */
    uint16_t week10b;           /* GPS week mod 1024 */
    uint16_t weekCycle;         /* GPS week / 1024 */
    int32_t tow80ms;            /* GPS time of week in 80 ms units */
    int32_t towMs;              /* GPS time of week in ms */
} _REF_TIME;

/* Acquisition assistance of one satellite, 26 bytes. */
typedef struct _ACQUISELEMENT {
    uint16_t svid;
    int16_t doppler0;
    uint16_t doppler1;
    uint16_t dopplerUncertainty;
    uint16_t codePhase;
    uint16_t intCodePhase;
    uint16_t gpsBitNumber;
    uint16_t codePhaseSearchWindow;
    uint16_t azimuth;
    uint16_t elevation;
    uint8_t codePhase1023;
    uint8_t codePhase1023Present;
    uint8_t dopplerUncertaintyExtPresent;
    uint16_t dopplerUncertaintyExt;
} _ACQUISELEMENT;

/* Capacities of the measurement and fix-information records. */
#define WRAPPER_MAX_GNSS 8
#define WRAPPER_MAX_SIGNALS 6
#define WRAPPER_MAX_SATS 64
#define WRAPPER_MAX_OTDOA_NEIGHBORS 24
#define WRAPPER_MAX_ECID_NEIGHBORS 24

/* One satellite's code measurement, 32 bytes. */
typedef struct _MEAS_SAT_ELEMENT {
    int32_t satId;              /* satellite number minus 1 (0..63) */
    int32_t cno;                /* C/N0, dB-Hz */
    int32_t doppler;            /* steps of 0.2 Hz */
    uint64_t codePhase;         /* steps of 2^-21 ms */
    int32_t multipathIndicator; /* 0..3 */
    int32_t rmsError;           /* pseudo-range RMS-error code 0..63 */
} _MEAS_SAT_ELEMENT;

typedef struct _MEAS_SIGNAL_ELEMENT {
    int32_t signalId;
    int32_t numSats; /* 0..64 */
    _MEAS_SAT_ELEMENT meas_sat_element[WRAPPER_MAX_SATS];
} _MEAS_SIGNAL_ELEMENT;

typedef struct _MEAS_GNSS_ELEMENT {
    int32_t gnssId;  /* GNSS value: GPS, GLO, GAL or BDS */
    int32_t numSigs; /* 0..6 */
    _MEAS_SIGNAL_ELEMENT meas_signal_element[WRAPPER_MAX_SIGNALS];
} _MEAS_GNSS_ELEMENT;

typedef struct _MEAS_OTDOA_NEIGHCELL {
    uint16_t physCellId;
    uint16_t mnc;
    uint16_t mcc;
    uint32_t earfcn;
    uint32_t cellidentity;
    uint16_t errorResolution;
    uint16_t errorValue;
    uint16_t errorNumSamples;
    uint16_t rstd;
} _MEAS_OTDOA_NEIGHCELL;

typedef struct _MEAS_OTDOA_ELEMENT {
    uint16_t systemFrameNumber;
    uint16_t physCellId;
    uint16_t mnc;
    uint16_t mcc;
    uint32_t earfcn;
    uint32_t cellidentity;
    uint16_t errorResolution;
    uint16_t errorValue;
    uint16_t errorNumSamples;
    uint16_t numNeighbors; /* 0..24 */
    _MEAS_OTDOA_NEIGHCELL meas_neighcell[WRAPPER_MAX_OTDOA_NEIGHBORS];
} _MEAS_OTDOA_ELEMENT;

typedef struct _MEAS_ECID_NEIGHCELL {
    uint16_t physCellId;
    uint16_t mnc;
    uint16_t mcc;
    uint32_t earfcn;
    uint32_t cellidentity;
    uint16_t rsrp;
    uint16_t rsrq;
    uint16_t uerxtxtimediff;
} _MEAS_ECID_NEIGHCELL;

typedef struct _MEAS_ECID_ELEMENT {
    uint16_t systemFrameNumber;
    uint16_t physCellId;
    uint16_t mnc;
    uint16_t mcc;
    uint32_t earfcn;
    uint32_t cellidentity;
    uint16_t rsrp;
    uint16_t rsrq;
    uint16_t uerxtxtimediff;
    uint16_t numNeighbors; /* 0..24 */
    _MEAS_ECID_NEIGHCELL meas_neighcell[WRAPPER_MAX_ECID_NEIGHBORS];
} _MEAS_ECID_ELEMENT;

/* Measurements that a UE reported (GNSS, OTDOA, E-CID). */
typedef struct _MEASUREMENTS {
    int32_t numGnss; /* 0..8 */
    _MEAS_GNSS_ELEMENT meas_gnss_element[WRAPPER_MAX_GNSS];
    uint8_t otdoaPresent; /* non-zero: meas_otdoa_element is valid */
    _MEAS_OTDOA_ELEMENT meas_otdoa_element;
    uint8_t ecidPresent; /* non-zero: meas_ecid_element is valid */
    _MEAS_ECID_ELEMENT meas_ecid_element;
} _MEASUREMENTS;

/* Satellites of the last position fix, grouped per constellation and signal. */
typedef struct _FIX_SAT_ELEMENT {
    int32_t satId; /* satellite number, from 1 */
    double x;      /* ECEF, metres */
    double y;
    double z;
    double pseudorange; /* metres */
    double residual;    /* metres */
} _FIX_SAT_ELEMENT;

typedef struct _FIX_SIGNAL_ELEMENT {
    int32_t signalId;
    int32_t numSats;
    _FIX_SAT_ELEMENT fix_sat_element[WRAPPER_MAX_SATS];
} _FIX_SIGNAL_ELEMENT;

typedef struct _FIX_GNSS_ELEMENT {
    int32_t gnssId; /* 0 GPS, 1 GLONASS, 2 Galileo, 3 QZSS, 4 BeiDou, -1 other */
    int32_t numSigs;
    _FIX_SIGNAL_ELEMENT fix_signal_element[WRAPPER_MAX_SIGNALS];
} _FIX_GNSS_ELEMENT;

typedef struct _FIX_INFO {
    int32_t numGnss;
    int32_t reserved; /* written as -1 */
    _FIX_GNSS_ELEMENT fix_gnss_element[WRAPPER_MAX_GNSS];
} _FIX_INFO;

/* ---- Ephemeris records ----
 * Integers carry the 3GPP scalings: RRLP UncompressedEphemeris for GPS, the LPP
 * Galileo and BDS clock models for those systems, LPP CNAV for _EPHEMERIS_CNAV and the
 * LPP GLONASS clock and ECEF orbit models for _EPHEMERIS_GLO. A filler writes only the
 * fields of its case. */

/* One satellite's broadcast ephemeris of GPS, Galileo or BDS, 100 bytes.
 * The 16-bit fields keep the RRLP layout that other programs rely on, so some Galileo
 * and BDS values can exceed them: Galileo af1 (-1048576..1048575), BDS toc and toe
 * (0..131071, 8 s steps: from 524288 s of week on, Saturday 01:38 BDT), BDS af1
 * (-2097152..2097151) and the BDS harmonic terms crs, cuc, cus, cic, cis and crc
 * (-131072..131071, in the GPS steps 2^-5 m and 2^-29 rad). Such a record is refused:
 * status 1, the record untouched, and an error text naming the satellite and the field,
 * as "BDS satellite 7 toe 70200 does not fit its 16-bit field (0..65535)". */
typedef struct _EPHEMERIS {
    uint16_t codeOnL2; /* GPS and Galileo 0; BDS not written */
    uint16_t ura;      /* GPS URA index, Galileo SISA index (255: no accuracy prediction), BDS accuracy in metres */
    uint16_t svHealth;
    uint16_t iodc;      /* GPS IODC, Galileo IODnav, BDS IODC (0..31) */
    uint16_t l2PFlag;   /* GPS L2 P data flag, Galileo 0; BDS not written */
    uint32_t reserved1; /* 0x2AAAAA */
    uint32_t reserved2; /* 0xAAAAAA */
    uint32_t reserved3; /* 0xAAAAAA */
    uint16_t reserved4; /* 0xAAAA */
    int16_t tgd;        /* GPS 2^-31 s, Galileo BGD E1-E5a 2^-32 s, BDS TGD1 0.1 ns */
    uint16_t toc;       /* GPS 16 s, Galileo 60 s, BDS 8 s */
    int16_t af2;
    int16_t af1;
    int32_t af0;
    int16_t crs;
    int16_t deltaN;
    int32_t m0;
    int16_t cuc;
    uint32_t e;
    int16_t cus;
    uint32_t aPowerHalf;
    uint16_t toe;     /* as toc */
    uint16_t fitFlag; /* GPS fit-interval flag, Galileo 0; BDS not written */
    uint16_t aoda;    /* 10 */
    int16_t cic;
    int32_t omegaA0;
    int16_t cis;
    int32_t i0;
    int16_t crc;
    int32_t w;
    int32_t omegaADot;
    int16_t iDot;
} _EPHEMERIS;

/* One GPS satellite's ephemeris in the LPP CNAV clock and Keplerian models, 152 bytes. */
typedef struct _EPHEMERIS_CNAV {
    int16_t tgd;  /* 2^-31 s */
    uint16_t toc; /* 300 s */
    uint16_t top; /* 0 */
    int16_t af2;
    int32_t af1;
    int32_t af0;
    int16_t uraOc0; /* uraOc0 .. iscL5Q5 and uraIndex: 0 */
    uint16_t uraOc1;
    uint16_t uraOc2;
    int16_t iscL1Cp;
    int16_t iscL1Cd;
    int16_t iscL1Ca;
    int16_t iscL2C;
    int16_t iscL5I5;
    int16_t iscL5Q5;
    int16_t uraIndex;
    int32_t deltaA; /* A - 26559710 m, 2^-9 m */
    int32_t aDot;   /* 0 */
    int32_t deltaN0;
    int32_t deltaN0Dot; /* 0 */
    int64_t m0;
    uint64_t e;
    int64_t omega;
    int64_t omega0;
    int32_t deltaOmegaDot; /* against -2.6e-9 semicircles/s */
    int64_t i0;
    int32_t i0Dot;
    int16_t cis;
    int16_t cic;
    int32_t crs;
    int32_t crc;
    int32_t cus;
    int32_t cuc;
} _EPHEMERIS_CNAV;

/* One GLONASS satellite's ephemeris, 60 bytes. */
typedef struct _EPHEMERIS_GLO {
    uint16_t health;
    uint16_t tb;      /* 15-minute interval of the Moscow day of the epoch, 0..95 */
    int32_t tau;      /* -tau_n as stored, 2^-30 s */
    int16_t gamma;    /* 2^-40 */
    int16_t deltaTau; /* 0 */
    uint16_t en;      /* age of the data, days */
    uint16_t p1;      /* 0 */
    uint16_t p2;      /* parity of the 15-minute interval of the epoch */
    uint16_t m;       /* 1 */
    int32_t x;        /* km, 2^-11 */
    int32_t xDot;     /* km/s, 2^-20 */
    int32_t xDotDot;  /* km/s^2, 2^-30 */
    int32_t y;
    int32_t yDot;
    int32_t yDotDot;
    int32_t z;
    int32_t zDot;
    int32_t zDotDot;
    int32_t channel; /* frequency channel, -7..24 */
} _EPHEMERIS_GLO;

/* GLONASS auxiliary information of one satellite, 8 bytes. */
typedef struct _GLO_AUX {
    uint16_t signalsAvailable; /* 128 */
    int32_t channelNumber;     /* frequency channel */
} _GLO_AUX;

/* ---- Almanac records ----
 * LPP almanac sets: NAV Keplerian for GPS, Keplerian for Galileo, BDS almanac for BDS in
 * _ALMANACELEMENT; the GLONASS almanac set in _ALMANACELEMENT_GLO. An integer wider than
 * its field arrives as its low bits (BDS e and omegaDot can exceed 16 bits). */

/* One satellite's almanac of GPS, Galileo or BDS, 32 bytes. */
typedef struct _ALMANACELEMENT {
    uint16_t svId;    /* satellite number minus 1 */
    uint16_t e;       /* GPS and BDS 2^-21, Galileo 2^-16 */
    uint16_t toa;     /* 4096 s */
    int16_t deltaI;   /* semicircles, 2^-19, from 0.3 (54 deg); BDS GEO (1..5, 59..63) from 0;
                         Galileo 2^-14, from 56 deg */
    int16_t omegaDot; /* semicircles/s, 2^-38; Galileo 2^-33 */
    uint16_t svHealth;
    int32_t aPowerHalf; /* sqrt(m), 2^-11; Galileo: from sqrt(29600000), 2^-9 */
    int32_t omega0;     /* semicircles, 2^-23; Galileo 2^-15 */
    int32_t w;
    int32_t m0;
    int16_t af0; /* s, 2^-20; Galileo 2^-19 */
    int16_t af1; /* s/s, 2^-38 */
} _ALMANACELEMENT;

/* One GLONASS slot's almanac, 44 bytes. */
typedef struct _ALMANACELEMENT_GLO {
    uint16_t svId;           /* slot nA, 1..24 */
    uint16_t dayOfFourYears; /* N_A, 1..1461 */
    uint16_t slot;           /* nA */
    uint16_t channel;        /* HA, negative channels plus 32 (-7 gives 25) */
    int32_t lambda;          /* 2^-20 */
    uint32_t tLambda;        /* 2^-5 */
    int32_t deltaI;          /* 2^-20 */
    int32_t deltaT;          /* 2^-9 */
    int32_t deltaTDot;       /* 2^-14 */
    uint32_t epsilon;        /* 2^-20 */
    int32_t omega;           /* 2^-15 */
    int32_t tau;             /* 2^-18 */
    uint16_t cA;             /* health, 0..1 */
    uint16_t mA;             /* 1 */
} _ALMANACELEMENT_GLO;

/* ---- Model records (LPP; the time model also in RRLP's numbering) ---- */

/* GNSS-to-GPS time model, 28 bytes. */
typedef struct _GNSS_TIME_MOD {
    uint32_t refTime;  /* s of week, 16 s */
    int32_t tA0;       /* s, 2^-35 */
    int32_t tA1;       /* s/s, 2^-51 */
    int32_t tA2;       /* s/s^2, 2^-68 */
    uint16_t toIdRrlp; /* RRLP identifier, 0 for GPS */
    uint16_t toId;     /* LPP gnss-TO-ID, 1 for GPS */
    uint16_t weekNumber;
    int32_t deltaT; /* leap seconds */
} _GNSS_TIME_MOD;

/* UTC model set 1 (GPS, Galileo), 28 bytes. Leap seconds are GPS-UTC; with no leap second
 * announced in the navigation file deltaTLsf equals deltaTLs, and wnLsf and dn name the end
 * of the current half-year (30 June or 31 December). */
typedef struct _UTC_MOD_1 {
    int32_t a1;        /* s/s, 2^-50 */
    int32_t a0;        /* s, 2^-30 */
    uint16_t tot;      /* 4096 s */
    uint16_t wnT;      /* week mod 256 */
    int32_t deltaTLs;  /* s */
    uint16_t wnLsf;    /* week mod 256 */
    int32_t dn;        /* day of that week, 1..7 */
    int32_t deltaTLsf; /* s */
} _UTC_MOD_1;

/* UTC model set 3 (GLONASS), 20 bytes. */
typedef struct _UTC_MOD_3 {
    uint16_t dayOfFourYears; /* N_A, 1..1461 */
    int32_t tauC;            /* s, 2^-31 */
    int32_t b1;              /* 0 */
    int32_t b2;              /* 0 */
    int32_t kp;              /* 0..3 */
} _UTC_MOD_3;

/* UTC model set 5 (BDS), 20 bytes. Leap seconds are BeiDou time minus UTC (GPS-UTC less
 * 14 s); weeks and days count BeiDou weeks. With no leap second announced deltaTLsf equals
 * deltaTLs. */
typedef struct _UTC_MOD_5 {
    int32_t a0;        /* s, 2^-30 */
    int32_t a1;        /* s/s, 2^-50 */
    int32_t deltaTLs;  /* s */
    uint16_t wnLsf;    /* BeiDou week mod 256 */
    uint16_t dn;       /* day of that week, 0..6 */
    int16_t deltaTLsf; /* s */
} _UTC_MOD_5;

/* Klobuchar model, 32 bytes; every field -128..127. */
typedef struct _IONO_KLUBUCHAR {
    int32_t alpha0; /* s, 2^-30 */
    int32_t alpha1; /* s/semicircle, 2^-27 */
    int32_t alpha2; /* 2^-24 */
    int32_t alpha3; /* 2^-24 */
    int32_t beta0;  /* s, 2^11 */
    int32_t beta1;  /* 2^14 */
    int32_t beta2;  /* 2^16 */
    int32_t beta3;  /* 2^16 */
} _IONO_KLUBUCHAR;

/* NeQuick model, 24 bytes. */
typedef struct _IONO_NEQUICK {
    int32_t ai0;         /* sfu, 2^-2 */
    int32_t ai1;         /* sfu/degree, 2^-8 */
    int32_t ai2;         /* sfu/degree^2, 2^-15 */
    uint16_t stormFlag1; /* 0..1 */
    uint16_t stormFlag2;
    uint16_t stormFlag3;
    uint16_t stormFlag4;
    uint16_t stormFlag5;
} _IONO_NEQUICK;

/* ---- Releasing what the library hands out ---- */

/* Frees an error text handed out through the error pointer (null is ignored). */
WRAPPER_EXPORT void CallReleaseErrorText(char* text);
/* Frees an int array handed out by the library, such as a satellite list (null is ignored). */
WRAPPER_EXPORT void CallReleaseIntArray(int* list);

/* ---- Handlers ----
 * A handler is ready once it holds at least four ephemerides of one constellation. The
 * ephemeris, almanac, model, acquisition and visible-satellite calls fail on a handler
 * that is missing (no such identifier) or not ready, with a text ending in "ZAZARuriver
 * Not Initialized!" (the almanac calls: "... Not Initialized or Almanac not Available!"),
 * and leave their records and out-arguments untouched. */

/* Creates a handler; returns its identifier (0 after a failure, which is also a valid id:
 * tell them apart by the status). Opens (truncates) both log files. A log file that cannot
 * be opened (an empty path, a missing folder, no write permission) is no failure: the call
 * succeeds and that log's lines are dropped. Null paths are a failure. */
WRAPPER_EXPORT unsigned CallInitialize(uint32_t* status, char** error, const char* normalLogPath,
                                       const char* debugLogPath, unsigned refMjd, unsigned refMsOfDay);
/* Loads the files of one constellation into a handler; an empty path loads nothing. */
WRAPPER_EXPORT void CallAddGNSS(uint32_t* status, char** error, unsigned id, GNSS gnss, const char* ephemerisPath,
                                const char* almanacPath, const char* assistancePath, const char* ionoPath,
                                const char* timeCorrectionPath);
/* Loads a base-station almanac with its reference position into a handler. */
WRAPPER_EXPORT void CallAddOTDOA(uint32_t* status, char** error, unsigned id, const char* almanacPath,
                                 const _POSITION* reference);
/* Closes the logs and deletes every handler; identifiers start again at 0. */
WRAPPER_EXPORT void DisposeWrapper(uint32_t* status, char** error);
/* Switches a behaviour; touches no status and reports nothing. */
WRAPPER_EXPORT void CallSetParameter(behaviourparameter parameter, unsigned value);

/* ---- Positions ---- */

WRAPPER_EXPORT void CallSetReferencePosition(uint32_t* status, char** error, unsigned id, const _POSITION* position);
/* The reference position last set by CallSetReferencePosition or CallAddOTDOA; a handler
 * without one is a failure ("no reference position has been set"), the record untouched. */
WRAPPER_EXPORT void CallGetReferencePosition(uint32_t* status, char** error, unsigned id, _POSITION* position);
/* Position on the handler's way-point track at currentTow (ms), the track started at startTow. */
WRAPPER_EXPORT void CallGetUEPosition(uint32_t* status, char** error, unsigned id, _POSITION* position,
                                      unsigned startTow, unsigned currentTow);
/* A test position at randomRadius metres and angle radians from centre (ECEF X-Y plane);
 * the result is written only when it lies within radius metres. */
WRAPPER_EXPORT void CallGetRandomPosition(uint32_t* status, char** error, unsigned id, const _POSITION* centre,
                                          _POSITION* result, unsigned radius, double altitude, double angle,
                                          double randomRadius);
/* Distances in whole metres (rounded); -1 after a failure. */
WRAPPER_EXPORT int64_t CallComputeDistance2D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b);
WRAPPER_EXPORT int64_t CallComputeDistance3D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b);
/* East/north (and height) of a seen from b. */
WRAPPER_EXPORT void CallComputeDistances2D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b,
                                           _LOCATION_2D_ERROR* out);
WRAPPER_EXPORT void CallComputeDistances3D(uint32_t* status, char** error, const _POSITION* a, const _POSITION* b,
                                           _LOCATION_3D_ERROR* out);

/* ---- UE position computation ---- */

/* Position fix from measurements stamped with a 24-bit time of week (ms of a four-hour block, GPS time). */
WRAPPER_EXPORT void CallComputeUEPosition_tow24b(uint32_t* status, char** error, unsigned id, _POSITION* result,
                                                 const _POSITION* reference, int refMjd, int refMsOfDay, int tow24b,
                                                 const _MEASUREMENTS* measurements);
/* Position fix from measurements stamped with a 22-bit time of day (ms of the hour). */
WRAPPER_EXPORT void CallComputeUEPosition_tod22b(uint32_t* status, char** error, unsigned id, _POSITION* result,
                                                 const _POSITION* reference, int refMjd, int refMsOfDay, int tod22b,
                                                 TIMESYSTEM timeSystem, const _MEASUREMENTS* measurements);
/* Satellites of the last position fix of the process. */
WRAPPER_EXPORT void CallGetSatPosAndPseudoranges(uint32_t* status, char** error, _FIX_INFO* info);
/* Prints a few fields of the record to standard output; no status. */
WRAPPER_EXPORT void CallTestStruct(void* unused1, void* unused2, void* unused3, void* unused4,
                                   const _MEASUREMENTS* measurements);

/* ---- Acquisition assistance ----
 * A handler that is missing or not ready is a failure, as is one without assistance data
 * for the gnss (CallGetAcquis); the record, the list and the count are then untouched. */

/* Assistance of one satellite from the handler's assistance-data file, at time (ms, as the
 * file's keys); a null record only checks. */
WRAPPER_EXPORT void CallGetAcquis(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out, unsigned svid,
                                  unsigned time, GNSS gnss, scalingFormat format);
/* Dateless predicted form (ms of day); a ready handler refuses it for want of a date. */
WRAPPER_EXPORT void CallGetAcquisOnTheFly(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out,
                                          unsigned svid, unsigned time, GNSS gnss, scalingFormat format,
                                          const _POSITION* position, unsigned uncertRadius,
                                          unsigned maxReceiverVelocity);
/* Assistance predicted from the ephemerides for a position and UTC-labelled time. */
WRAPPER_EXPORT void CallGetAcquisOnTheFlyPrecise(uint32_t* status, char** error, unsigned id, _ACQUISELEMENT* out,
                                                 unsigned svid, int mjd, int msOfDay, TIMESYSTEM timeSystem, GNSS gnss,
                                                 scalingFormat format, const _POSITION* position, unsigned uncertRadius,
                                                 unsigned maxReceiverVelocity);
/* Satellites visible from a position (UTC); release the list with CallReleaseIntArray. */
WRAPPER_EXPORT void CallGetVisibleSats(uint32_t* status, char** error, unsigned id, GNSS gnss, int mjd, int msOfDay,
                                       const _POSITION* position, int** list, int* count);

/* ---- Times ---- */

/* UTC instant of a measurement stamp placed nearest the reference time; all zero after a failure. */
WRAPPER_EXPORT _DAYTIME CallConvertUEFixTime_tod22b(uint32_t* status, char** error, int refMjd, int refMsOfDay,
                                                    int tod22b, TIMESYSTEM timeSystem);
WRAPPER_EXPORT _DAYTIME CallConvertUEFixTime_tow24b(uint32_t* status, char** error, int refMjd, int refMsOfDay,
                                                    int tow24b);
/* Modified Julian Date and millisecond of day of a civil time; 0 after a failure. */
WRAPPER_EXPORT unsigned CallConvertCivilTime2MJD(uint32_t* status, char** error, unsigned year, unsigned month,
                                                 unsigned day, unsigned hour, unsigned minute, double second);
WRAPPER_EXPORT unsigned CallConvertCivilTime2MSOD(uint32_t* status, char** error, unsigned year, unsigned month,
                                                  unsigned day, unsigned hour, unsigned minute, double second);
/* Civil time of one time system expressed in another. */
WRAPPER_EXPORT void CallConvertCivilTimeSystem(uint32_t* status, char** error, const _DAYTIME* in, TIMESYSTEM from,
                                               _DAYTIME* out, TIMESYSTEM to);
/* Reference time of a constellation for a UTC instant (MJD and ms of day). */
WRAPPER_EXPORT void CallGetReferenceTime(uint32_t* status, char** error, GNSS gnss, int mjd, int msOfDay,
                                         _REF_TIME* out);

/* ---- Ephemerides ----
 * svid is the satellite number (from 1). With mjd or msOfDay -1 the time is the middle of
 * the loaded ephemerides' span; else the instant mjd + msOfDay is taken in the system's
 * own time. timeSystem has no effect. A handler that is missing or not ready, an
 * unsupported gnss and a satellite without ephemeris at the time are failures; the
 * record is then untouched. */

/* GPS, Galileo or BDS (gnss GPS, GAL, BDS). */
WRAPPER_EXPORT void CallGetEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid,
                                     GNSS gnss, int mjd, int msOfDay, TIMESYSTEM timeSystem);
/* GPS only. */
WRAPPER_EXPORT void CallGetEphemerisCNAV(uint32_t* status, char** error, unsigned id, _EPHEMERIS_CNAV* out,
                                         unsigned svid, GNSS gnss, int mjd, int msOfDay, TIMESYSTEM timeSystem);
WRAPPER_EXPORT void CallGetEphemerisGlo(uint32_t* status, char** error, unsigned id, _EPHEMERIS_GLO* out, unsigned svid,
                                        int mjd, int msOfDay, TIMESYSTEM timeSystem);
WRAPPER_EXPORT void CallGetAuxGlo(uint32_t* status, char** error, unsigned id, _GLO_AUX* out, unsigned svid, int mjd,
                                  int msOfDay);
/* Short forms at the middle of the loaded span. */
WRAPPER_EXPORT void CallGetGpsEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid);
WRAPPER_EXPORT void CallGetGloEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS_GLO* out,
                                        unsigned svid);
WRAPPER_EXPORT void CallGetGalEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid);
WRAPPER_EXPORT void CallGetBdsEphemeris(uint32_t* status, char** error, unsigned id, _EPHEMERIS* out, unsigned svid);

/* ---- Almanacs ----
 * svid is the satellite number (from 1); the date is read as GPS time. A handler that is
 * missing, not ready or without the constellation's almanac, and a satellite that the
 * almanac does not hold, are failures; the record is then untouched. */
WRAPPER_EXPORT void CallGetGpsAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                                      const _DAYTIME* date);
WRAPPER_EXPORT void CallGetGalAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                                      const _DAYTIME* date);
WRAPPER_EXPORT void CallGetBdsAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT* out, unsigned svid,
                                      const _DAYTIME* date);
/* GLONASS slot 1..24; the date has no effect. A handler that is missing, not ready or
 * without GLONASS almanac, and a slot that the almanac does not hold, are failures; the
 * record is then untouched. */
WRAPPER_EXPORT void CallGetGloAlmanac(uint32_t* status, char** error, unsigned id, _ALMANACELEMENT_GLO* out,
                                      unsigned slot, const _DAYTIME* date);

/* ---- Time, UTC and ionospheric models ----
 * The instant mjd + msOfDay. A handler that is missing or not ready, and a gnss that the
 * model does not serve, are failures; the record is then untouched. */

/* Time model of GLONASS (GLO) or BDS (BDS) against GPS; the second gnss is not used. */
WRAPPER_EXPORT void CallGetGNSSTimeModel(uint32_t* status, char** error, unsigned id, _GNSS_TIME_MOD* out, int mjd,
                                         int msOfDay, GNSS gnss, GNSS secondGnss);
/* GPS or GAL. */
WRAPPER_EXPORT void CallGetUTCMod1(uint32_t* status, char** error, unsigned id, _UTC_MOD_1* out, GNSS gnss, int mjd,
                                   int msOfDay);
WRAPPER_EXPORT void CallGetUTCMod3(uint32_t* status, char** error, unsigned id, _UTC_MOD_3* out, int mjd, int msOfDay);
WRAPPER_EXPORT void CallGetUTCMod5(uint32_t* status, char** error, unsigned id, _UTC_MOD_5* out, int mjd, int msOfDay);
/* GPS only. */
WRAPPER_EXPORT void CallGetIonoKlobuchar(uint32_t* status, char** error, unsigned id, _IONO_KLUBUCHAR* out, GNSS gnss,
                                         int mjd, int msOfDay);
/* GAL only. */
WRAPPER_EXPORT void CallGetIonoNeQuick(uint32_t* status, char** error, unsigned id, _IONO_NEQUICK* out, GNSS gnss,
                                       int mjd, int msOfDay);

#if defined(__cplusplus)
} /* namespace WrapperDll */
#endif

#undef WRAPPER_ENUM

#endif /* WRAPPER_DLL_H */
