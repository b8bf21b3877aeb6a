// The log streams' fast number formatting writes exactly what the classic locale writes.

#include "LogNumberFormat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace QVZURODirizoz;

namespace {

std::string written(const std::locale& locale, const std::function<void(std::ostream&)>& write)
{
    std::ostringstream out;
    out.imbue(locale);
    write(out);
    return out.str();
}

} // namespace

TEST(LogNumberFormat, TextsEqualThoseOfTheClassicLocale)
{
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        -2.5,
                                        0.1,
                                        1.0 / 3.0,
                                        12345.678901234,
                                        20200000.123456789,
                                        -7.786395763209e-09,
                                        6.02214076e23,
                                        1e300,
                                        -1e-300,
                                        5e-324,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        std::nan(""),
                                        99999999.0,
                                        0.000123456,
                                        123456.5,
                                        2.5e-5,
                                        -42.0,
                                        9.0,
                                        10.0,
                                        100000.0,
                                        999999.0,
                                        1000000.0,
                                        -1234567.0,
                                        123456789012345.0,
                                        999999999999999.0,
                                        1e15,
                                        4503599627370496.0};
    const std::vector<std::function<void(std::ostream&)>> settings = {
        [](std::ostream&) {},
        [](std::ostream& s) { s << std::setprecision(0); },
        [](std::ostream& s) { s << std::setprecision(1); },
        [](std::ostream& s) { s << std::setprecision(2); },
        [](std::ostream& s) { s << std::setprecision(9); },
        [](std::ostream& s) { s << std::setprecision(17); },
        [](std::ostream& s) { s << std::setprecision(20); },
        [](std::ostream& s) { s << std::fixed; },
        [](std::ostream& s) { s << std::fixed << std::setprecision(0); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(3); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(9); },
        [](std::ostream& s) { s << std::fixed << std::setprecision(60); },
        [](std::ostream& s) { s << std::scientific; },
        [](std::ostream& s) { s << std::scientific << std::setprecision(12); },
        [](std::ostream& s) { s << std::setw(14); },
        [](std::ostream& s) { s << std::setw(3) << std::setprecision(9); },
        [](std::ostream& s) { s << std::left << std::setw(20) << std::setfill('*'); },
        [](std::ostream& s) { s << std::right << std::fixed << std::setw(30); },
        [](std::ostream& s) { s << std::internal << std::setw(20); },  // left to the standard
        [](std::ostream& s) { s << std::showpos << std::uppercase; },  // left to the standard
        [](std::ostream& s) { s << std::hexfloat; },                   // left to the standard
    };
    const std::locale fast = logNumberLocale();
    const std::locale classic = std::locale::classic();
    for (std::size_t i = 0; i < settings.size(); ++i)
        for (double v : values) {
            const auto write = [&](std::ostream& s) {
                settings[i](s);
                s << v << '|' << static_cast<float>(v) << '|' << 42 << '|' << -7L << '|' << v;
            };
            EXPECT_EQ(written(fast, write), written(classic, write)) << "setting " << i << ", value " << v;
        }
}
