// Assistance-data reader of the worker: the system's own CSV layout of acquisition
// assistance, one line per time stamp with one group of values per satellite.

#include "QVZURODirizozImpl.hpp"

#include "CsvFieldReader.hpp"

#include <cmath>
#include <cstdint>
#include <exception>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

// What the header line says about the whole file. The defaults stand for words that are absent, so
// a header that names no unit leaves both units unknown and the load still goes on.
struct AssistanceHeader {
    bool towFormat = false;
    bool hasGpsBit = false;
    AssistanceDataValues::doppler_unit dopplerUnit = AssistanceDataValues::DOPPLER_UNKNOWN;
    AssistanceDataValues::codephase_unit codePhaseUnit = AssistanceDataValues::CODEPHASE_UNKNOWN;
};

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Looks for words anywhere in the line, not column by column, and expects text already in lower
// case. For example, "tow [s],doppler [hz],phase [ms]" gives the TOW format, Hz and ms, with no
// bit column.
AssistanceHeader readHeaderWords(const std::string& lowerHeader)
{
    AssistanceHeader h;
    h.towFormat = contains(lowerHeader, "tow");
    // Both words must occur, though not necessarily side by side. This flag adds one column to
    // every satellite group, so a wrong value would shift all the fields after it.
    h.hasGpsBit = contains(lowerHeader, "bit") && contains(lowerHeader, "number");
    // Hz wins if the header carries both units.
    if (contains(lowerHeader, "[hz]"))
        h.dopplerUnit = AssistanceDataValues::DOPPLER_HZ;
    else if (contains(lowerHeader, "[m/s]"))
        h.dopplerUnit = AssistanceDataValues::DOPPLER_MPS;
    if (contains(lowerHeader, "_chips]"))
        h.codePhaseUnit = AssistanceDataValues::CODEPHASE_CHIPS;
    else if (contains(lowerHeader, "[ms]"))
        h.codePhaseUnit = AssistanceDataValues::CODEPHASE_MS;
    return h;
}

// The store key of a line's time value: milliseconds, truncated towards zero and taken
// modulo 2^32. A value whose truncation leaves the 64-bit range is refused.
unsigned int timeKey(double value, bool towFormat, const char* column)
{
    // TOW stamps come in seconds: 345600.5 becomes 345600500 ms. Other stamps are taken as
    // milliseconds already.
    const double ms = towFormat ? value * 1000.0 : value;
    // The limit lies just below 2^63 (about 9.22e18), so the cast below stays defined. NaN needs
    // the separate finite test because it compares false with any limit.
    if (!std::isfinite(ms) || std::fabs(ms) >= 9.2e18)
        throw std::runtime_error("QVZURODirizoz::initialize: Failed to read data file: time stamp out of range in " +
                                 std::string(column));
    // Going through the signed 64-bit type makes negative and large values wrap in a defined way,
    // which a direct cast from double would not: 5000000000 gives 705032704, and -2.7 gives
    // 4294967294.
    return static_cast<unsigned int>(static_cast<std::int64_t>(ms));
}

}  // namespace

// Consumes exactly one group from the row and leaves it at the start of the next, so the caller
// can repeat the call until the line ends. The units are not in the group; they come from the
// header.
unsigned int QVZURODirizozImpl::readAssistanceValues(CsvFieldReader& row, bool hasGpsBit, AssistanceDataValues& values,
                                                     AssistanceDataValues::doppler_unit dopplerUnit,
                                                     AssistanceDataValues::codephase_unit codePhaseUnit)
{
    // The reads follow the column order of the file, and each one advances the row. Keep them as
    // separate statements in this order, with elevation last, because the failure test below looks
    // at the latest read.
    const unsigned int satId = row.readU32("satId");
    const double doppler0 = row.readF64("doppler_0");
    const double doppler1 = row.readF64("doppler_1");
    const double dopplerUncertainty = row.readF64("doppler_uncertainty");
    const double codePhaseChips = row.readF64("code_phase_chip");
    const double codePhase = row.readF64("code_phase_integer");
    // Without the column nothing is consumed, and the bit is stored as 0.
    const double gpsBit = hasGpsBit ? row.readF64("gps_bit") : 0.0;
    const double searchWindow = row.readF64("code_phase_search_window");
    const double azimuth = row.readF64("azimuth");
    double elevation = row.readF64("elevation");
    // The last column is not tested: a missing or bad elevation stays unset, so the group
    // does not count as valid.
    if (row.lastValueFailed())
        elevation = UNDEF_DOUBLE;

    values.setDoppler0(doppler0);
    values.setDoppler1(doppler1);
    values.setDopplerUncertainty(dopplerUncertainty);
    values.setDopplerUnit(dopplerUnit);
    values.setCodePhaseChips(codePhaseChips);
    values.setGPSBit(gpsBit);
    values.setCodePhase(codePhase);
    values.setSearchWindow(searchWindow);
    values.setCodePhaseUnit(codePhaseUnit);
    values.setAzimuth(azimuth);
    values.setElevation(elevation);
    return satId;
}

// Replaces the contents of the store with those of the file. Lines are added as they are read, so
// a refusal halfway leaves the earlier lines in the store.
void QVZURODirizozImpl::loadAssistanceData(const std::string& fileName, AssistanceDataStore& store)
{
    CLogger* logger = CLogger::getInstance();
    // Cleared before the name is tested, so an empty name also drops data from a previous load.
    store.clear();
    if (fileName.empty()) {
        logger->getNormal() << "QVZURODirizoz::initialize(): No assistance data file specified." << std::endl;
        m_noAssistanceFile = true;
        return;
    }

    // Refusals raised inside, including those from fail, are caught below and thrown again with
    // the file name in front, so the final text contains the inner one.
    try {
        std::ifstream in(fileName);
        if (!in)
            fail("QVZURODirizoz::initialize(): Cannot open Assistance data CSV file: '" + fileName + "'");
        // Gets the name rather than the stream, so the stream is still at its start when the
        // header is read.
        refuseOverlongLines(fileName);

        std::string header;
        readTextLine(in, header);
        // The header words are searched in lower case; without this step "[Hz]" or "TOW" would be
        // missed.
        header = toLowerCopy(header);
        logger->getDebug() << "QVZURODirizoz::initialize(): Reading assistance data file '" << fileName << "'"
                           << std::endl;
        const AssistanceHeader h = readHeaderWords(header);
        if (h.towFormat)
            logger->getDebug() << "QVZURODirizoz::initialize(): found Time stamp in TOW format" << std::endl;
        if (h.hasGpsBit)
            logger->getDebug() << "QVZURODirizoz::initialize(): found bit number field" << std::endl;
        if (h.codePhaseUnit == AssistanceDataValues::CODEPHASE_CHIPS)
            logger->getNormal() << "_chips] found in headers" << std::endl;
        else if (h.codePhaseUnit == AssistanceDataValues::CODEPHASE_MS)
            logger->getNormal() << "[ms] found in headers" << std::endl;
        else
            logger->getNormal() << "no unit found in headers" << std::endl;

        // Serves only to name the column in error messages; the conversion itself depends on the
        // format flag.
        const char* timeColumn = h.towFormat ? "dTow" : "dTVal";
        forEachDataLine(in, [&](const std::string& line) {
            CsvFieldReader row(line);
            const double time = row.readF64(timeColumn);
            // The first column is read before any test could catch it: an unreadable time
            // stamp is refused here, naming its column as a failed read of any other does.
            if (row.lastValueFailed())
                throw std::runtime_error(readFailureText(timeColumn));
            const unsigned int key = timeKey(time, h.towFormat, timeColumn);
            AssistanceDataSet set;
            // The number of satellites may differ from line to line. A line with nothing after its
            // time stamp still stores an empty set.
            while (row.hasMore()) {
                AssistanceDataValues values;
                const unsigned int satId =
                    readAssistanceValues(row, h.hasGpsBit, values, h.dopplerUnit, h.codePhaseUnit);
                // Every satellite of a line carries the same key as the set that holds it, in
                // milliseconds even when the file gives seconds.
                values.setTow(key);
                set.addData(SatID(satId), values);
            }
            store.addDataSet(key, set);
            return true;
        });

        logger->getNormal() << std::endl
                            << "QVZURODirizoz::initialize(): Assistance Store now contains " << store.size()
                            << " elements" << std::endl;
    } catch (const std::exception& e) {
        fail("QVZURODirizoz::readAssistance: Failed to load assistance data file '" + fileName +
             "': Caught gpstk::Exception. Details: " + e.what());
    }
}

}  // namespace QVZURODirizoz
