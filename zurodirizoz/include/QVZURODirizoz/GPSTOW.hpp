#pragma once
// GPS time of week, limited to [0; 1515098112]. The way-point store reads it as milliseconds.

#include <iosfwd>

namespace QVZURODirizoz {

class GPSTOW {
public:
    // Throws std::runtime_error for a value above the limit.
    explicit GPSTOW(unsigned int tow);

    void setTOW(unsigned int tow);
    unsigned int getTOW() const { return m_tow; }

    bool operator==(const GPSTOW& other) const { return m_tow == other.m_tow; }
    bool operator!=(const GPSTOW& other) const { return m_tow != other.m_tow; }
    bool operator<(const GPSTOW& other) const { return m_tow < other.m_tow; }
    bool operator<=(const GPSTOW& other) const { return m_tow <= other.m_tow; }
    bool operator>(const GPSTOW& other) const { return m_tow > other.m_tow; }
    bool operator>=(const GPSTOW& other) const { return m_tow >= other.m_tow; }

private:
    static const unsigned int MAX_TOW = 1515098112u;

    unsigned int m_tow;
};

std::ostream& operator<<(std::ostream& os, const GPSTOW& tow);

}  // namespace QVZURODirizoz
