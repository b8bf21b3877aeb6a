// Time-correction reader of the worker: GPS-to-UTC or GLONASS-to-UTC corrections from the
// system's own CSV file, or, for any other name, the corrections a RINEX header left in
// the combined store, completed with those derivable from them.

#include "QVZURODirizozImpl.hpp"

#include "CsvFieldReader.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/TimeSystemCorrection.hpp>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QVZURODirizoz {

namespace {

const char* const kGpsHeader = "a_0,a_1,t_ot,wn_t,delta_t_ls,delta_t_lsf,wn_lsf,dn";
const char* const kGloHeader =
    "a_0,a_1,reference_date,tau_gps,a0_(utc-utc_su),a_1_(utc-utc_su),reference_date(utc-utc_su)";

enum class TimeCorrectionModel { GPS, GLONASS, Unknown };

bool namesUtcCsv(const std::string& fileName)
{
    return fileName.find("csv") != std::string::npos || fileName.find("qv_utc") != std::string::npos;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// The leading decimal digits of `text`, after blanks; 0 without any.
long leadingInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (value < 100000000L)
            value = value * 10 + (text[i] - '0');
    return value;
}

void readGpsLine(gpstk::Rinex3EphemerisStore& store, const std::string& line)
{
    CsvFieldReader row(line);
    const double a0 = row.readF64("a0");
    const double a1 = row.readF64("a1");
    const std::int32_t tot = row.readI32("t_ot");
    const std::int32_t wnt = row.readI32("WN_t");
    const std::int32_t leapSeconds = row.readI32("delta_t_LS");

    gpstk::TimeSystemCorrection gput("GPUT");
    gput.A0 = a0;
    gput.A1 = a1;
    gput.refWeek = wnt;
    gput.refSOW = tot;
    store.addTimeCorr(gput);
    gpstk::Rinex3EphemerisStore::LeapSeconds leap;
    leap.leapSeconds = leapSeconds;
    store.setLeapSecondRecord(leap);
    store.expandTimeCorrMap();
    store.dump(CLogger::getInstance()->getDebug(), 0);
}

void readGlonassLine(gpstk::Rinex3EphemerisStore& store, const std::string& line)
{
    const char* const offsetColumn = "a0_(utc-utc_su)";
    const char* const dateColumn = "reference_date(utc-utc_su)";
    const std::vector<std::string> fields = split(line, ',');
    if (fields.size() < 5)
        throw std::runtime_error(readFailureText(offsetColumn));
    std::istringstream offsetText(fields[4]);
    offsetText.imbue(std::locale::classic());
    double offset = 0.0;
    if (!(offsetText >> offset))
        throw std::runtime_error(readFailureText(offsetColumn));
    if (fields.size() < 7)
        throw std::runtime_error(readFailureText(dateColumn));
    const std::vector<std::string> date = split(fields[6], '-');
    const auto datePart = [&date](std::size_t i) { return i < date.size() ? leadingInteger(date[i]) : 0L; };

    gpstk::TimeSystemCorrection glut("GLUT");
    glut.A0 = -offset;
    glut.A1 = 0.0;
    glut.refYr = datePart(0);
    glut.refMon = datePart(1);
    glut.refDay = datePart(2);
    CLogger::getInstance()->getDebug() << "Reference_Date_UTC_UTC_SU_year" << glut.refDay << std::endl;
    store.addTimeCorr(glut);
    store.dump(CLogger::getInstance()->getDebug(), 0);
}

}  // namespace

void QVZURODirizozImpl::readTimeCorrection(const std::string& fileName)
{
    CLogger* logger = CLogger::getInstance();
    try {
        if (!namesUtcCsv(fileName)) {
            m_rinEphemeris->expandTimeCorrMap();
            m_rinEphemeris->dump(CLogger::getInstance()->getDebug(), 0);
        } else {
            std::ifstream in(fileName);
            if (!in)
                fail("QVZURODirizoz::initialize(): Cannot open TimeCorrection CSV file: '" + fileName + "'");
            refuseOverlongLines(fileName);
            std::string header;
            readTextLine(in, header);
            header = toLowerCopy(header);
            logger->getDebug() << "QVZURODirizoz::initialize(): Reading TimeCorrection file '" << fileName << "'"
                               << std::endl;
            const TimeCorrectionModel model = header == kGpsHeader   ? TimeCorrectionModel::GPS
                                              : header == kGloHeader ? TimeCorrectionModel::GLONASS
                                                                     : TimeCorrectionModel::Unknown;
            forEachDataLine(in, [&](const std::string& line) {
                if (model == TimeCorrectionModel::GPS) {
                    readGpsLine(*m_rinEphemeris, line);
                } else if (model == TimeCorrectionModel::GLONASS) {
                    // Only the first data line counts; initializeCommon completes the map.
                    readGlonassLine(*m_rinEphemeris, line);
                    return false;
                } else {
                    logger->getNormal() << std::endl
                                        << "QVZURODirizoz::readTimeCorrection(): Unknown time correction model in csv: "
                                        << fileName << std::endl;
                    m_rinEphemeris->expandTimeCorrMap();
                    m_rinEphemeris->dump(CLogger::getInstance()->getDebug(), 0);
                }
                return true;
            });
        }
        logger->getNormal() << std::endl
                            << "QVZURODirizoz::initialize(): Done. Time Correction Model is now available" << std::endl;
    } catch (gpstk::Exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::initialize: Failed to load time correction file '" << fileName
                            << "': Caught gpstk::Exception. Details: " << e.getText(0) << std::endl;
        throw;
    }
}

}  // namespace QVZURODirizoz
