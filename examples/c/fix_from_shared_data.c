/* A position fix through the C interface, from a GPS broadcast navigation file.
 *
 *   fix_from_shared_data <GPS RINEX navigation file of 2012-10-31, e.g. brdc3050.12n>
 *
 * The program loads the file into a handler, reads each satellite's ephemeris back as an
 * _EPHEMERIS record, computes from it the code measurements that a receiver at a known
 * place (45 N, 10 E, 300 m) would report at 12:10:00 GPS time, and asks the library for the
 * fix from a reference position about 2 km off. It prints the fix and its distance to the
 * true place, and exits 0 when the fix lies within 50 m of it.
 *
 * Written from WrapperDll.h and docs/c-interface.md only. */
#include <WrapperDll.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PI_ICD 3.1415926535898  /* pi of the interface documents */
#define GM 3.986005e14          /* m^3/s^2 */
#define OMEGA_E 7.2921151467e-5 /* rad/s */
#define LIGHT 299792458.0       /* m/s */

/* 2012-10-31 12:10:00 GPS time: Wednesday of GPS week 1712. */
#define SECOND_OF_WEEK (3 * 86400.0 + 12 * 3600.0 + 600.0)

static void ecefOf(double latDeg, double lonDeg, double h, double xyz[3])
{
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2.0 - f);
    const double lat = latDeg * M_PI / 180.0, lon = lonDeg * M_PI / 180.0;
    const double n = a / sqrt(1.0 - e2 * sin(lat) * sin(lat));
    xyz[0] = (n + h) * cos(lat) * cos(lon);
    xyz[1] = (n + h) * cos(lat) * sin(lon);
    xyz[2] = (n * (1.0 - e2) + h) * sin(lat);
}

static _POSITION positionOf(double latDeg, double lonDeg, double h)
{
    _POSITION p;
    memset(&p, 0, sizeof p);
    p.latitudeSign = latDeg >= 0.0 ? 1 : 0; /* sign flag and magnitude */
    p.latitude = fabs(latDeg);
    p.longitude = lonDeg; /* signed */
    p.altitudeSign = h >= 0.0 ? 1 : 0;
    p.altitude = fabs(h);
    p.uncertainty = -1.0;
    return p;
}

/* Seconds from toe (or toc), folded into the week. */
static double sinceEpoch(double t, double epoch)
{
    double d = t - epoch;
    if (d > 302400.0)
        d -= 604800.0;
    if (d < -302400.0)
        d += 604800.0;
    return d;
}

/* The satellite's ECEF position at GPS second of week t and its clock offset (s), from the
 * record's integers with the steps of the header (IS-GPS-200 user algorithm). */
static void satelliteAt(const _EPHEMERIS* e, double t, double xyz[3], double* clock)
{
    const double sqrtA = e->aPowerHalf * pow(2.0, -19);
    const double a = sqrtA * sqrtA;
    const double ecc = e->e * pow(2.0, -33);
    const double toe = e->toe * 16.0, toc = e->toc * 16.0;
    const double tk = sinceEpoch(t, toe);
    const double n = sqrt(GM / (a * a * a)) + e->deltaN * pow(2.0, -43) * PI_ICD;
    const double m = e->m0 * pow(2.0, -31) * PI_ICD + n * tk;
    double big = m;
    for (int i = 0; i < 20; ++i)
        big = m + ecc * sin(big);
    const double nu = atan2(sqrt(1.0 - ecc * ecc) * sin(big), cos(big) - ecc);
    const double phi = nu + e->w * pow(2.0, -31) * PI_ICD;
    const double s2 = sin(2.0 * phi), c2 = cos(2.0 * phi);
    const double u = phi + e->cus * pow(2.0, -29) * s2 + e->cuc * pow(2.0, -29) * c2;
    const double r = a * (1.0 - ecc * cos(big)) + e->crs * pow(2.0, -5) * s2 + e->crc * pow(2.0, -5) * c2;
    const double inc = e->i0 * pow(2.0, -31) * PI_ICD + e->iDot * pow(2.0, -43) * PI_ICD * tk +
                       e->cis * pow(2.0, -29) * s2 + e->cic * pow(2.0, -29) * c2;
    const double omega =
        e->omegaA0 * pow(2.0, -31) * PI_ICD + (e->omegaADot * pow(2.0, -43) * PI_ICD - OMEGA_E) * tk - OMEGA_E * toe;
    const double x = r * cos(u), y = r * sin(u);
    xyz[0] = x * cos(omega) - y * cos(inc) * sin(omega);
    xyz[1] = x * sin(omega) + y * cos(inc) * cos(omega);
    xyz[2] = y * sin(inc);
    const double dt = sinceEpoch(t, toc);
    const double relativity = -4.442807633e-10 * ecc * sqrtA * sin(big);
    *clock = e->af0 * pow(2.0, -31) + e->af1 * pow(2.0, -43) * dt + e->af2 * pow(2.0, -55) * dt * dt + relativity;
}

/* Adds satellite svid to the measurements when it is 10 degrees or more above the horizon. */
static int addSatellite(const _EPHEMERIS* e, int svid, const double rx[3], _MEAS_SIGNAL_ELEMENT* signal)
{
    double sat[3], clock = 0.0, flight = 0.075, range = 0.0;
    for (int round = 0; round < 10; ++round) {
        satelliteAt(e, SECOND_OF_WEEK - flight, sat, &clock);
        /* The Earth turns while the signal flies. */
        const double turn = OMEGA_E * flight;
        const double x = cos(turn) * sat[0] + sin(turn) * sat[1];
        const double y = -sin(turn) * sat[0] + cos(turn) * sat[1];
        sat[0] = x;
        sat[1] = y;
        range = sqrt((sat[0] - rx[0]) * (sat[0] - rx[0]) + (sat[1] - rx[1]) * (sat[1] - rx[1]) +
                     (sat[2] - rx[2]) * (sat[2] - rx[2]));
        flight = range / LIGHT;
    }
    const double up[3] = {rx[0], rx[1], rx[2]};
    const double upLength = sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    const double sine =
        ((sat[0] - rx[0]) * up[0] + (sat[1] - rx[1]) * up[1] + (sat[2] - rx[2]) * up[2]) / (range * upLength);
    if (sine < sin(10.0 * M_PI / 180.0))
        return 0;
    const double pseudorange = range - LIGHT * clock;
    const double ms = pseudorange / LIGHT * 1000.0;
    _MEAS_SAT_ELEMENT* s = &signal->meas_sat_element[signal->numSats++];
    s->satId = svid - 1;                                            /* satellite number minus 1 */
    s->cno = 45;                                                    /* dB-Hz */
    s->doppler = 0;                                                 /* 0.2 Hz steps; not used by the fix */
    s->codePhase = (uint64_t)llround((ms - floor(ms)) * 2097152.0); /* fraction of 1 ms, 2^-21 ms */
    s->multipathIndicator = 1;                                      /* low */
    s->rmsError = 10;
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <GPS RINEX navigation file of 2012-10-31>\n", argv[0]);
        return 2;
    }
    uint32_t status = 1;
    char* error = NULL;

    const unsigned mjd = CallConvertCivilTime2MJD(&status, &error, 2012, 10, 31, 12, 0, 0.0);
    const unsigned id = CallInitialize(&status, &error, "example-normal.log", "example-debug.log", mjd, 12 * 3600000);
    if (status != 0) {
        fprintf(stderr, "CallInitialize: %s", error ? error : "failed\n");
        return 1;
    }
    CallAddGNSS(&status, &error, id, GPS, argv[1], "", "", "", "");
    if (status != 0) {
        fprintf(stderr, "CallAddGNSS: %s", error ? error : "failed\n");
        CallReleaseErrorText(error);
        return 1;
    }

    double rx[3];
    ecefOf(45.0, 10.0, 300.0, rx);
    _MEASUREMENTS* m = calloc(1, sizeof *m); /* about 100 KB: not on the stack */
    if (!m)
        return 1;
    m->numGnss = 1;
    m->meas_gnss_element[0].gnssId = GPS;
    m->meas_gnss_element[0].numSigs = 1;
    _MEAS_SIGNAL_ELEMENT* signal = &m->meas_gnss_element[0].meas_signal_element[0];
    signal->signalId = 1; /* GPS L1 C/A */
    for (int svid = 1; svid <= 32 && signal->numSats < 10; ++svid) {
        _EPHEMERIS eph;
        /* The ephemeris valid at 12:10:00 GPS time (mjd and ms of day in GPS time). */
        CallGetEphemeris(&status, &error, id, &eph, (unsigned)svid, GPS, (int)mjd, (12 * 3600 + 600) * 1000, TS_GPS);
        if (status != 0) {
            /* No ephemeris of this satellite at that time: its text went to standard output. */
            CallReleaseErrorText(error);
            error = NULL;
            continue;
        }
        addSatellite(&eph, svid, rx, signal);
    }
    printf("satellites: %d\n", (int)signal->numSats);

    /* The measurements are stamped 600000 ms into the hour (12:10:00 GPS); the reference
     * time is 12:05 and the reference place about 2 km from the true one. */
    const _POSITION reference = positionOf(45.015, 10.012, 250.0);
    _POSITION fix;
    CallComputeUEPosition_tod22b(&status, &error, id, &fix, &reference, (int)mjd, 12 * 3600000 + 300000, 600000, TS_GPS,
                                 m);
    free(m);
    if (status != 0) {
        fprintf(stderr, "CallComputeUEPosition_tod22b: %s", error ? error : "failed\n");
        CallReleaseErrorText(error);
        return 1;
    }
    const _POSITION truth = positionOf(45.0, 10.0, 300.0);
    const int64_t metres = CallComputeDistance3D(&status, &error, &fix, &truth);
    printf("fix: latitude %s%.6f deg, longitude %.6f deg, altitude %s%.1f m, %lld m from the true place\n",
           fix.latitudeSign ? "" : "-", fix.latitude, fix.longitude, fix.altitudeSign ? "" : "-", fix.altitude,
           (long long)metres);
    DisposeWrapper(&status, &error);
    return metres >= 0 && metres <= 50 ? 0 : 1;
}
