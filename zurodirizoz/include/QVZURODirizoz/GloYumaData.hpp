#pragma once
// GLONASS almanac: one record per satellite, in file order, read from an AGL almanac
// (three text lines of 20 values per satellite) or from the almanac CSV file (one line
// of the 13 values of the LPP GLONASS almanac set). Values keep the units of the file.
// A value type; not thread-safe, like the whole handler.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace QVZURODirizoz {

struct GloYumaDataElements {
    std::int16_t dayOfReceivedAlmanac = 0;
    std::int16_t monthOfReceivedAlmanac = 0;
    std::int16_t yearOfReceivedAlmanac = 0;
    std::int16_t timeOfDay = 0;
    std::int16_t nA = 0;  // slot number, the GLONASS PRN
    std::int16_t HA = 0;  // frequency channel as the file gives it
    std::int16_t sV_health = 0;
    std::int16_t day = 0;
    std::int16_t month = 0;
    std::int16_t year = 0;
    double tlambdaA = 0.0;
    double timeCorrectionGlonassUtc = 0.0;
    double timeCorrectionGpsGlonass = 0.0;
    double timeCorrectionGlonassSystemTime = 0.0;
    double LambdaA = 0.0;
    double DeltaIa = 0.0;
    double OmegaA = 0.0;
    double EpsilonA = 0.0;
    double DeltaTA = 0.0;
    double DeltaTdotA = 0.0;
    std::int16_t MnA = 0;
    std::int16_t N_A = 0;  // day of the almanac within its four-year interval, 1 to 1461
};

class GloYumaData {
public:
    GloYumaData() = default;
    // Reads the file: CSV when the path holds ".csv" (case-sensitive), else AGL read for
    // the given date. Throws std::runtime_error for an empty path, a file that cannot be
    // opened, an AGL group without 20 values and a value that cannot be read; nothing of a
    // failed file is kept.
    GloYumaData(std::string path, int year, int month, int day);

    // HA of the first record whose nA is prn; throws std::runtime_error
    // "Cannot find PRN in the Glonass Yuma data. PRN : <prn>" when there is none.
    short GetFreqSlotNumberAtPrn(short prn) const;
    // Copy of the first record whose nA is prn; throws as GetFreqSlotNumberAtPrn.
    GloYumaDataElements GetGloYumaDataElementsAtPrn(short prn) const;

    std::size_t size() const { return m_elements.size(); }

protected:
    void ParseAGL(std::string path, int year, int month, int day);
    void ParseCSV(std::string path);
    // One AGL group: 20 comma-terminated values.
    void PopulateGloYumaDataElements(std::string values, int year, int month, int day);

    // Day number within the four-year interval that holds the date (1 January of the
    // leap year is 1).
    static int date2N_A(int year, int month, int day);
    // Rata Die: 1 January of year 1 of the proleptic Gregorian calendar is day 1.
    static int rdn(int year, int month, int day);

    std::vector<GloYumaDataElements> m_elements;

private:
    const GloYumaDataElements& elementAtPrn(short prn) const;
};

}  // namespace QVZURODirizoz
