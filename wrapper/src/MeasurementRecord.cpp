/*
 * Guards the fixed arrays of the caller's record before other code walks them. Each outer count is
 * checked before the entries it governs are read, so the check itself stays inside the arrays. The
 * first violation ends the walk with an exception whose text names the field and the entry. A
 * separate lookup turns an accepted constellation into the toolkit's number.
 */
#include "MeasurementRecord.hpp"

#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

void checkCount(long long value, long long capacity, const std::string& name, const std::string& where = "")
{
    // Both ends are allowed: 0 is an empty list, and a count equal to the capacity is a full
    // array.
    if (value < 0 || value > capacity)
        throw std::runtime_error("_MEASUREMENTS: " + name + " " + std::to_string(value) + where +
                                 " is outside the record's capacity [0;" + std::to_string(capacity) + "]");
}

}  // namespace

void checkMeasurements(const _MEASUREMENTS* m)
{
    if (!m)
        throw std::runtime_error("_MEASUREMENTS: the record is a null pointer");
    checkCount(m->numGnss, WRAPPER_MAX_GNSS, "numGnss");
    for (int i = 0; i < m->numGnss; ++i) {
        const _MEAS_GNSS_ELEMENT& gnss = m->meas_gnss_element[i];
        const std::string entry = " of GNSS entry " + std::to_string(i);
        switch (gnss.gnssId) {
        case GPS:
        case GLO:
        case GAL:
        case BDS: break;
        default:
            throw std::runtime_error("_MEASUREMENTS: gnssId " + std::to_string(gnss.gnssId) + entry +
                                     " not supported! Supported values: GPS, GLO, GAL, BDS");
        }
        checkCount(gnss.numSigs, WRAPPER_MAX_SIGNALS, "numSigs", entry);
        for (int j = 0; j < gnss.numSigs; ++j)
            checkCount(gnss.meas_signal_element[j].numSats, WRAPPER_MAX_SATS, "numSats",
                       " of signal " + std::to_string(j) + entry);
    }
    if (m->otdoaPresent)
        checkCount(m->meas_otdoa_element.numNeighbors, WRAPPER_MAX_OTDOA_NEIGHBORS, "OTDOA numNeighbors");
    if (m->ecidPresent)
        checkCount(m->meas_ecid_element.numNeighbors, WRAPPER_MAX_ECID_NEIGHBORS, "E-CID numNeighbors");
}

// The default also takes in ids that are not GPS, so the answer holds only for an id that
// checkMeasurements has accepted.
int satelliteSystemOf(int gnssId)
{
    switch (gnssId) {
    case GLO: return 3;
    case GAL: return 2;
    case BDS: return 7;
    default: return 1;
    }
}

}  // namespace WrapperDll
