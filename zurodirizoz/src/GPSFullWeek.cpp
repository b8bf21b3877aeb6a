#include <QVZURODirizoz/GPSFullWeek.hpp>

#include <ostream>
#include <string>

namespace QVZURODirizoz {

std::ostream& operator<<(std::ostream& os, const GPSFullWeek& week)
{
    return os << std::to_string(week.getFullWeek()) << "(" << std::to_string(week.get10BitWeek()) << ")";
}

}  // namespace QVZURODirizoz
