#pragma once
// Satellite number 1..64 of the handler. Ordered by descending number.

#include <iosfwd>
#include <vector>

namespace QVZURODirizoz {

class SatID {
public:
    SatID(unsigned int satId = 0);

    // Stores the number even when it is out of range; validity follows it.
    void setSatId(unsigned int satId);
    bool isValid() const { return m_valid; }
    // Throws std::runtime_error for an invalid number.
    unsigned int getSatId() const;

    bool operator==(const SatID& other) const { return m_valid == other.m_valid && m_satId == other.m_satId; }
    bool operator!=(const SatID& other) const { return !(*this == other); }
    // Descending order of the numbers; the validity flags are ignored.
    bool operator<(const SatID& other) const { return m_satId > other.m_satId; }
    bool operator<=(const SatID& other) const { return m_satId >= other.m_satId; }
    bool operator>(const SatID& other) const { return m_satId < other.m_satId; }
    bool operator>=(const SatID& other) const { return m_satId <= other.m_satId; }

    friend std::ostream& operator<<(std::ostream& os, const SatID& satId);

private:
    static const unsigned int MIN_SATID = 1;
    static const unsigned int MAX_SATID = 64;

    unsigned int m_satId;
    bool m_valid;
};

std::ostream& operator<<(std::ostream& os, const SatID& satId);
std::ostream& operator<<(std::ostream& os, const std::vector<SatID>& satIds);

}  // namespace QVZURODirizoz
