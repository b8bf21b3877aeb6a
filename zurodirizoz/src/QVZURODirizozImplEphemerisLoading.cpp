// Ephemeris file loading of the worker: the choice between the system's own CSV format and
// RINEX navigation, the CSV line loop, and the logs and failures common to every GNSS.

#include "QVZURODirizozImpl.hpp"

#include "BdsEphemerisCsv.hpp"
#include "CsvFieldReader.hpp"
#include "GalEphemerisCsv.hpp"
#include "GloEphemerisCsv.hpp"
#include "GpsEphemerisCsv.hpp"

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/Rinex3NavData.hpp>

#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

namespace QVZURODirizoz {

namespace {

bool namesCsvEphemeris(const std::string& fileName)
{
    return fileName.find("csv") != std::string::npos || fileName.find("qv_nav") != std::string::npos;
}

[[noreturn]] void logAndThrow(const std::string& text)
{
    CLogger::getInstance()->getNormal() << "ERROR: " << text << std::endl;
    throw std::runtime_error(text);
}

// Handles one data row of a CSV file.
using CsvRowHandler = std::function<void(const std::string& line)>;
// Looks at the header line and returns the handler of the rows.
using CsvLayoutChooser = std::function<CsvRowHandler(const std::string& header)>;

// systemWord ("GLONASS " for that reader, else empty) names the system in the texts of
// the open failure and of the header line.
void readEphemerisCsv(const std::string& fileName, const CsvLayoutChooser& chooseLayout,
                      const std::string& systemWord = std::string())
{
    std::ifstream in(fileName);
    if (!in)
        logAndThrow("QVZURODirizoz::initialize(): Cannot open " + systemWord + "Ephemeris CSV file: '" + fileName +
                    "'");
    refuseOverlongLines(fileName);

    CLogger* logger = CLogger::getInstance();
    std::string header;
    readTextLine(in, header);
    logger->getDebug() << "QVZURODirizoz::initialize(): Reading " << systemWord << "ephemeris file '" << fileName << "'"
                       << std::endl;
    const CsvRowHandler handleRow = chooseLayout(header);

    forEachDataLine(in, [&](const std::string& line) {
        handleRow(line);
        return true;
    });
}

// Marks a freshly built ephemeris as loaded, sets its validity and writes it to the debug log.
void finishEphemeris(gpstk::OrbitEph& eph)
{
    std::ostream& debug = CLogger::getInstance()->getDebug();
    debug << "QVZURODirizoz::initialize(): Created ephemeris: " << std::endl;
    eph.dataLoadedFlag = true;
    eph.adjustValidity();
    eph.dump(CLogger::getInstance()->getDebug());
}

void readEphemerisRinex(gpstk::Rinex3EphemerisStore& store, const std::string& fileName,
                        gpstk::SatID::SatelliteSystem system)
{
    try {
        store.loadFile(fileName, false, CLogger::getInstance()->getDebug());
    } catch (gpstk::Exception& e) {
        if (e.what().find("Duplicate file name") == std::string::npos)
            throw;
        CLogger::getInstance()->getNormal()
            << std::endl
            << "Duplicate Ephemeris detected, clearing existing ephemeris and re-loading file" << std::endl;
        // Only what this file added is dropped; the other files' ephemerides, the CSV rows
        // and the corrections stay.
        store.removeFile(fileName);
        store.loadFile(fileName, false, CLogger::getInstance()->getDebug());
    }
    const unsigned count = system == gpstk::SatID::systemGlonass
                               ? store.getGLOEphemerisStore().size()
                               : store.getOrbitEphStore().size(gpstk::SatID(-1, system));
    store.dump(CLogger::getInstance()->getDebug(), count > 8 ? 0 : 4);
}

// Steps common to every GNSS: reader choice, the final count line, and the log of a
// toolkit failure, which is then passed on unchanged.
void loadEphemerisFile(gpstk::Rinex3EphemerisStore& store, const std::string& fileName,
                       gpstk::SatID::SatelliteSystem system, const char* label, const std::function<void()>& readCsv)
{
    try {
        if (namesCsvEphemeris(fileName))
            readCsv();
        else
            readEphemerisRinex(store, fileName, system);
        CLogger::getInstance()->getNormal()
            << std::endl
            << "QVZURODirizoz::initialize(): Done. " << label << " Ephemeris Store now contains " << store.size(system)
            << " elements" << std::endl;
    } catch (gpstk::Exception& e) {
        CLogger::getInstance()->getNormal()
            << "ERROR: QVZURODirizoz::initialize: Failed to load "
            << (system == gpstk::SatID::systemGlonass ? "GLONASS " : "") << "ephemeris file '" << fileName
            << "': Caught gpstk::Exception. Details: " << e.getText(0) << std::endl;
        throw;
    }
}

}  // namespace

void QVZURODirizozImpl::loadEphemerisGPS(const std::string& fileName, gpstk::CommonTime epoch)
{
    const GPSFullWeek week(static_cast<unsigned int>(gpstk::GPSWeekSecond(epoch).getWeek()));
    loadEphemerisFile(*m_rinEphemeris, fileName, gpstk::SatID::systemGPS, "GPS", [&] {
        readEphemerisCsv(fileName, [&](const std::string& header) -> CsvRowHandler {
            const GpsCsvLayout layout = gpsCsvLayoutOf(header);
            if (layout == GpsCsvLayout::AGPS)
                CLogger::getInstance()->getDebug()
                    << "QVZURODirizoz::initialize(): detected Health field, assuming AGPS format, no AGNSS"
                    << std::endl;
            return [this, layout, week](const std::string& line) {
                gpstk::GPSEphemeris eph = gpsEphemerisFromCsvRow(line, layout, week);
                finishEphemeris(eph);
                m_rinEphemeris->addEphemeris(gpstk::Rinex3NavData(eph));
                m_gpsEphemeris.addEphemeris(eph);
            };
        });
    });
}

void QVZURODirizozImpl::loadEphemerisGAL(const std::string& fileName, gpstk::CommonTime epoch)
{
    // Galileo system time counts its weeks in step with GPS time.
    const GPSFullWeek week(static_cast<unsigned int>(gpstk::GPSWeekSecond(epoch).getWeek()));
    loadEphemerisFile(*m_rinEphemeris, fileName, gpstk::SatID::systemGalileo, "GAL", [&] {
        readEphemerisCsv(fileName, [this, week](const std::string&) -> CsvRowHandler {
            return [this, week](const std::string& line) {
                gpstk::GalEphemeris eph = galEphemerisFromCsvRow(line, week);
                finishEphemeris(eph);
                m_rinEphemeris->addEphemeris(gpstk::Rinex3NavData(eph));
                m_galEphemeris.addEphemeris(eph);
            };
        });
    });
}

void QVZURODirizozImpl::loadEphemerisBDS(const std::string& fileName, gpstk::CommonTime epoch)
{
    // The CSV rows are dated in the BeiDou week of the epoch, taken before the file is
    // looked at, as for GPS.
    const GPSFullWeek week(static_cast<unsigned int>(gpstk::BDSWeekSecond(epoch).getWeek()));
    loadEphemerisFile(*m_rinEphemeris, fileName, gpstk::SatID::systemBeiDou, "BDS", [&] {
        readEphemerisCsv(fileName, [this, week](const std::string&) -> CsvRowHandler {
            return [this, week](const std::string& line) {
                gpstk::BDSEphemeris eph = bdsEphemerisFromCsvRow(line, week);
                finishEphemeris(eph);
                m_rinEphemeris->addEphemeris(gpstk::Rinex3NavData(eph));
                m_bdsEphemeris.addEphemeris(eph);
            };
        });
    });
}

void QVZURODirizozImpl::loadEphemerisGLO(const std::string& fileName, gpstk::CommonTime epoch)
{
    // The rows go to the combined store only; each takes its frequency channel from the
    // almanac, which must be loaded first.
    loadEphemerisFile(*m_rinEphemeris, fileName, gpstk::SatID::systemGlonass, "GLONASS", [&] {
        readEphemerisCsv(
            fileName,
            [this, epoch](const std::string& header) -> CsvRowHandler {
                const GloCsvColumns columns = gloCsvColumnsOf(header);
                std::ostream& debug = CLogger::getInstance()->getDebug();
                if (columns.health)
                    debug << "QVZURODirizoz::initialize(): detected Health field" << std::endl;
                if (columns.iod)
                    debug << "QVZURODirizoz::initialize(): detected IOD field" << std::endl;
                return [this, columns, epoch](const std::string& line) {
                    const GloYumaData* almanac = m_gloAlmanac.get();
                    GloChannelLookup channelOf;
                    if (almanac)
                        channelOf = [almanac](short slot) { return almanac->GetFreqSlotNumberAtPrn(slot); };
                    const gpstk::GloEphemeris eph = gloEphemerisFromCsvRow(line, columns, epoch, channelOf);
                    m_rinEphemeris->addEphemeris(gpstk::Rinex3NavData(eph));
                };
            },
            "GLONASS ");
    });
}

}  // namespace QVZURODirizoz
