#include <QVZURODirizoz/GloYumaData.hpp>

#include "CsvFieldReader.hpp"

#include <QVZURODirizoz/CLogger.hpp>

#include <gpstk/BoundedLine.hpp>

#include <fstream>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace QVZURODirizoz {

namespace {

const char* const kReaderName = "GloYumaData::PopulateGloYumaDataElements";

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Opens the file or refuses it with the path.
std::ifstream openAlmanac(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error(path + " cannot be converted to file stream.");
    return in;
}

}  // namespace

GloYumaData::GloYumaData(std::string path, int year, int month, int day)
{
    if (path.empty())
        throw std::runtime_error("Expected a Glonass Yuma data file input");
    if (path.find(".csv") != std::string::npos)
        ParseCSV(std::move(path));
    else
        ParseAGL(std::move(path), year, month, day);
}

void GloYumaData::ParseAGL(std::string path, int year, int month, int day)
{
    // Unlike a silent empty almanac, an unreadable file is reported: the caller would
    // otherwise see only a later failure of the GLONASS ephemeris reader.
    std::ifstream in = openAlmanac(path);
    // A line is read no further than the readers' bound on a line.
    refuseOverlongLines(path);
    int lines = 0;
    int values = 0;
    std::string accumulated;
    std::string line;
    while (gpstk::readBoundedLine(in, line) == gpstk::LineRead::line) {
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t end = line.find(' ', start);
            if (end == std::string::npos)
                end = line.size();
            std::string token;
            for (std::size_t i = start; i < end; ++i)
                if (!isWhiteSpace(line[i]))
                    token += line[i];
            if (!token.empty()) {
                accumulated += token;
                accumulated += ',';
                ++values;
            }
            start = end + 1;
        }
        if (++lines == 3) {
            if (values != 20)
                throw std::runtime_error("Format of Glonass Yuma file may be wrong. Expected 20 elements in 3 rows.");
            PopulateGloYumaDataElements(accumulated, year, month, day);
            lines = 0;
            values = 0;
            accumulated.clear();
        }
    }
}

void GloYumaData::PopulateGloYumaDataElements(std::string values, int year, int month, int day)
{
    CsvFieldReader in(values, kReaderName);
    GloYumaDataElements e;
    e.dayOfReceivedAlmanac = in.readI16("gloelements.dayOfReceivedAlmanac");
    e.monthOfReceivedAlmanac = in.readI16("gloelements.monthOfReceivedAlmanac");
    e.yearOfReceivedAlmanac = in.readI16("gloelements.yearOfReceivedAlmanac");
    e.timeOfDay = in.readI16("gloelements.timeOfDay");
    e.nA = in.readI16("gloelements.nA");
    e.HA = in.readI16("gloelements.HA");
    e.sV_health = in.readI16("gloelements.sV_health");
    e.day = in.readI16("gloelements.day");
    e.month = in.readI16("gloelements.month");
    e.year = in.readI16("gloelements.year");
    e.tlambdaA = in.readF64("gloelements.tlambdaA");
    e.timeCorrectionGlonassUtc = in.readF64("gloelements.timeCorrectionGlonassUtc");
    e.timeCorrectionGpsGlonass = in.readF64("gloelements.timeCorrectionGpsGlonass");
    e.timeCorrectionGlonassSystemTime = in.readF64("gloelements.timeCorrectionGlonassSystemTime");
    e.LambdaA = in.readF64("gloelements.LambdaA");
    e.DeltaIa = in.readF64("gloelements.DeltaIa");
    e.OmegaA = in.readF64("gloelements.OmegaA");
    e.EpsilonA = in.readF64("gloelements.EpsilonA");
    e.DeltaTA = in.readF64("gloelements.DeltaTA");
    e.DeltaTdotA = in.readF64("gloelements.DeltaTdotA");

    if (year != e.yearOfReceivedAlmanac || month != e.monthOfReceivedAlmanac || day != e.dayOfReceivedAlmanac)
        CLogger::getInstance()->getNormal()
            << "Year, month or day provided in initialization does not match year of AGL Almanac. Using "
               "value from initialization."
            << std::endl;
    e.N_A = static_cast<std::int16_t>(date2N_A(year, month, day));
    e.MnA = 1;
    m_elements.push_back(e);
}

void GloYumaData::ParseCSV(std::string path)
{
    std::ifstream in = openAlmanac(path);
    // The line buffer would end the reading at such a line as if the file ended there.
    refuseOverlongLines(path);
    std::string header;
    readTextLine(in, header);
    forEachDataLine(in, [this](const std::string& line) {
        CsvFieldReader field(line, kReaderName);
        GloYumaDataElements e;
        e.N_A = field.readI16("gloelements.N_A");
        e.nA = field.readI16("gloelements.nA");
        e.HA = field.readI16("gloelements.HA");
        e.LambdaA = field.readF64("gloelements.LambdaA");
        e.tlambdaA = field.readF64("gloelements.tlambdaA");
        e.DeltaIa = field.readF64("gloelements.DeltaIa");
        e.DeltaTA = field.readF64("gloelements.DeltaTA");
        e.DeltaTdotA = field.readF64("gloelements.DeltaTdotA");
        e.EpsilonA = field.readF64("gloelements.EpsilonA");
        e.OmegaA = field.readF64("gloelements.OmegaA");
        e.timeCorrectionGlonassSystemTime = field.readF64("gloelements.timeCorrectionGlonassSystemTime");
        e.sV_health = field.readI16("gloelements.sV_health");
        e.MnA = field.readI16("gloelements.MnA");
        m_elements.push_back(e);
        return true;
    });
}

int GloYumaData::rdn(int year, int month, int day)
{
    if (month < 3) {
        year -= 1;
        month += 12;
    }
    return 365 * year + year / 4 - year / 100 + year / 400 + (153 * month - 457) / 5 + day - 306;
}

int GloYumaData::date2N_A(int year, int month, int day)
{
    return rdn(year, month, day) - rdn(year - year % 4, 1, 1) + 1;
}

const GloYumaDataElements& GloYumaData::elementAtPrn(short prn) const
{
    for (const GloYumaDataElements& e : m_elements)
        if (e.nA == prn)
            return e;
    throw std::runtime_error("Cannot find PRN in the Glonass Yuma data. PRN : " + std::to_string(prn));
}

short GloYumaData::GetFreqSlotNumberAtPrn(short prn) const
{
    return elementAtPrn(prn).HA;
}

GloYumaDataElements GloYumaData::GetGloYumaDataElementsAtPrn(short prn) const
{
    return elementAtPrn(prn);
}

}  // namespace QVZURODirizoz
