/* Byte layouts of the C records, checked by a C11 compiler. */
#include <WrapperDll.h>

#include <stddef.h>
#include <stdio.h>

/* _Static_assert is evaluated while compiling, so a wrong size stops the build instead of failing
   a run. #type turns the record's name into text, which lets the compiler's message say which
   record is off. */
#define CHECK_SIZE(type, size) _Static_assert(sizeof(type) == (size), "size of " #type)
#define CHECK_AT(type, field, offset) _Static_assert(offsetof(type, field) == (offset), #type "." #field)

CHECK_SIZE(GNSS, 4);
CHECK_SIZE(TIMESYSTEM, 4);
CHECK_SIZE(behaviourparameter, 4);

/* The sign at 0 and the one at 24 are each followed by a gap up to the next multiple of 8, where a
   double can start. That makes six slots of 8 bytes, 48 in all. */
CHECK_SIZE(_POSITION, 48);
CHECK_AT(_POSITION, latitudeSign, 0);
CHECK_AT(_POSITION, latitude, 8);
CHECK_AT(_POSITION, longitude, 16);
CHECK_AT(_POSITION, altitudeSign, 24);
CHECK_AT(_POSITION, altitude, 32);
CHECK_AT(_POSITION, uncertainty, 40);
CHECK_SIZE(_LOCATION_2D_ERROR, 16);
CHECK_SIZE(_LOCATION_3D_ERROR, 24);
CHECK_AT(_LOCATION_3D_ERROR, height, 16);

CHECK_SIZE(_DAYTIME, 24);
CHECK_AT(_DAYTIME, minute, 8);
CHECK_AT(_DAYTIME, second, 16);

CHECK_SIZE(_REF_TIME, 36);
CHECK_AT(_REF_TIME, secondOfDayRounded, 20);
CHECK_AT(_REF_TIME, week10b, 24);
CHECK_AT(_REF_TIME, weekCycle, 26);
CHECK_AT(_REF_TIME, tow80ms, 28);
CHECK_AT(_REF_TIME, towMs, 32);

/* 26 is no multiple of 4, so the record holds nothing that needs 4-byte alignment; its last three
   2-byte fields lie at 20, 22 and 24. */
CHECK_SIZE(_ACQUISELEMENT, 26);
CHECK_AT(_ACQUISELEMENT, codePhase1023, 20);
CHECK_AT(_ACQUISELEMENT, dopplerUncertaintyExtPresent, 22);
CHECK_AT(_ACQUISELEMENT, dopplerUncertaintyExt, 24);

CHECK_SIZE(_MEAS_SAT_ELEMENT, 32);
CHECK_AT(_MEAS_SAT_ELEMENT, codePhase, 16);
CHECK_AT(_MEAS_SAT_ELEMENT, multipathIndicator, 24);
CHECK_AT(_MEAS_SAT_ELEMENT, rmsError, 28);
/* The nested sizes follow from the array capacities: 8 + 64 * 32 = 2056 for a signal, then 8 + 6 *
   2056 = 12344 for a GNSS. */
CHECK_SIZE(_MEAS_SIGNAL_ELEMENT, 2056);
CHECK_AT(_MEAS_SIGNAL_ELEMENT, meas_sat_element, 8);
CHECK_SIZE(_MEAS_GNSS_ELEMENT, 12344);
CHECK_AT(_MEAS_GNSS_ELEMENT, meas_signal_element, 8);
CHECK_SIZE(_MEAS_OTDOA_NEIGHCELL, 24);
CHECK_AT(_MEAS_OTDOA_NEIGHCELL, earfcn, 8);
CHECK_AT(_MEAS_OTDOA_NEIGHCELL, rstd, 22);
/* A 24-byte head and 24 neighbours of 24 bytes: 24 + 24 * 24 = 600. */
CHECK_SIZE(_MEAS_OTDOA_ELEMENT, 600);
CHECK_AT(_MEAS_OTDOA_ELEMENT, earfcn, 8);
CHECK_AT(_MEAS_OTDOA_ELEMENT, numNeighbors, 22);
CHECK_AT(_MEAS_OTDOA_ELEMENT, meas_neighcell, 24);
CHECK_SIZE(_MEAS_ECID_NEIGHCELL, 24);
CHECK_AT(_MEAS_ECID_NEIGHCELL, uerxtxtimediff, 20);
CHECK_AT(_MEAS_ECID_ELEMENT, uerxtxtimediff, 20);
CHECK_AT(_MEAS_ECID_ELEMENT, meas_neighcell, 24);
CHECK_AT(_MEASUREMENTS, meas_gnss_element, 8);
/* Eight GNSS elements come first: 8 + 8 * 12344 = 98760. The OTDOA part then ends at 98764 + 600 =
   99364, where the next flag starts. */
CHECK_AT(_MEASUREMENTS, otdoaPresent, 98760);
CHECK_AT(_MEASUREMENTS, meas_otdoa_element, 98764);
CHECK_AT(_MEASUREMENTS, ecidPresent, 99364);
CHECK_AT(_MEASUREMENTS, meas_ecid_element, 99368);

CHECK_SIZE(_FIX_SAT_ELEMENT, 48);
CHECK_AT(_FIX_SAT_ELEMENT, x, 8);
CHECK_AT(_FIX_SAT_ELEMENT, pseudorange, 32);
CHECK_AT(_FIX_SAT_ELEMENT, residual, 40);
/* Same nesting with 48-byte satellites: 8 + 64 * 48 = 3080, 8 + 6 * 3080 = 18488, 8 + 8 * 18488 =
   147912. */
CHECK_SIZE(_FIX_SIGNAL_ELEMENT, 3080);
CHECK_SIZE(_FIX_GNSS_ELEMENT, 18488);
CHECK_AT(_FIX_INFO, reserved, 4);
CHECK_AT(_FIX_INFO, fix_gnss_element, 8);
CHECK_SIZE(_FIX_INFO, 147912);

int main(void)
{
    /* The assertions above are the test; print the sizes that other programs rely on. */
    printf("_FIX_INFO %zu, _MEASUREMENTS %zu, _POSITION %zu, _DAYTIME %zu, _REF_TIME %zu, _ACQUISELEMENT %zu\n",
           sizeof(_FIX_INFO), sizeof(_MEASUREMENTS), sizeof(_POSITION), sizeof(_DAYTIME), sizeof(_REF_TIME),
           sizeof(_ACQUISELEMENT));
    return 0;
}
