/*
 * Holds an unsigned week as given, with no range check, and derives its comparisons and 10-bit
 * form from that one value.
 */
#pragma once
// Full GPS week number. Ordered by descending week, like SatID.

#include <iosfwd>

namespace QVZURODirizoz {

class GPSFullWeek {
public:
    explicit GPSFullWeek(unsigned int week) : m_week(week) {}

    void setFullWeek(unsigned int week) { m_week = week; }
    unsigned int getFullWeek() const { return m_week; }
    // The low ten bits are the week modulo 1024: 2200 gives 152.
    unsigned int get10BitWeek() const { return m_week & MASK_10BIT; }

    bool operator==(const GPSFullWeek& other) const { return m_week == other.m_week; }
    bool operator!=(const GPSFullWeek& other) const { return m_week != other.m_week; }
    // The operands are reversed, so 2091 < 2090 holds and a std::map keyed by week iterates from
    // the latest week down.
    bool operator<(const GPSFullWeek& other) const { return m_week > other.m_week; }
    bool operator<=(const GPSFullWeek& other) const { return m_week >= other.m_week; }
    bool operator>(const GPSFullWeek& other) const { return m_week < other.m_week; }
    bool operator>=(const GPSFullWeek& other) const { return m_week <= other.m_week; }

private:
    static const unsigned int MASK_10BIT = 1023;

    unsigned int m_week;
};

// Full week and 10-bit week, for example "2090(42)".
std::ostream& operator<<(std::ostream& os, const GPSFullWeek& week);

}  // namespace QVZURODirizoz
