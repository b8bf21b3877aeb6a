#pragma once
// GLONASS almanac: one record per satellite, in file order. The file reading and the
// per-PRN lookups come with the GLONASS almanac reader.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QVZURODirizoz {

struct GloYumaDataElements {
    std::int16_t dayOfReceivedAlmanac = 0;
    std::int16_t monthOfReceivedAlmanac = 0;
    std::int16_t yearOfReceivedAlmanac = 0;
    std::int16_t timeOfDay = 0;
    std::int16_t nA = 0;        // slot number, the GLONASS PRN
    std::int16_t HA = 0;        // frequency channel as the file gives it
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
    std::int16_t N_A = 0;
};

class GloYumaData {
public:
    GloYumaData() = default;

    std::size_t size() const { return m_elements.size(); }

protected:
    std::vector<GloYumaDataElements> m_elements;
};

} // namespace QVZURODirizoz
