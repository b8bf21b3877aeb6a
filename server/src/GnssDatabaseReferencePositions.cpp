// Reference positions of the GNSS database: the session's reference location and the base
// station's, each set from a comma list of decimal values and answered as the values that
// LppGlobalParams holds afterwards. A list with a field that holds no number, a value that is
// not finite or one written in hexadecimal is refused whole: nothing is written and the
// answer stays the last accepted one.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include "Platform/QvNumberLocale.h"

#include <cmath>
#include <initializer_list>
#include <locale>
#include <sstream>
#include <vector>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// One field's value: its leading decimal number as atof reads it in the C locale, 0 for a
// blank field. A field with text but no number ("abc") reads as NaN, and so do hexadecimal
// numbers (0x10, 0x1p3), which are no decimal numbers.
double ReadField(const std::string& field)
{
    if (field.find_first_not_of(" \t\r\n") == std::string::npos) {
        return 0.0;
    }
    char* end = nullptr;
    const double value = QvPlatform::StrToDoubleC(field.c_str(), &end);
    const std::string read(field.c_str(), static_cast<std::size_t>(end - field.c_str()));
    if (end == field.c_str() || read.find_first_of("xX") != std::string::npos) {
        return std::nan("");
    }
    return value;
}

// Up to count values from the pieces between commas; an empty piece is a field, a final
// comma adds none; values without a field are 0.
std::vector<double> ReadValues(const std::string& text, std::size_t count)
{
    std::vector<double> values(count, 0.0);
    std::istringstream in(text);
    std::string field;
    for (std::size_t i = 0; i < count && std::getline(in, field, ','); ++i) {
        values[i] = ReadField(field);
    }
    return values;
}

// 0 when every value is finite; else -224 for a value that is not a decimal number and -222
// for an infinite one (also what an overflowing field such as 1e999 reads as).
std::int16_t NonFiniteError(const std::vector<double>& values)
{
    std::int16_t error = 0;
    for (double value : values) {
        if (std::isnan(value)) {
            return -224;
        }
        if (std::isinf(value)) {
            error = -222;
        }
    }
    return error;
}

std::string JoinValues(std::initializer_list<double> values)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    bool first = true;
    for (double value : values) {
        if (!first) {
            out << ',';
        }
        out << value;
        first = false;
    }
    return out.str();
}

}  // namespace

std::string CGnssDatabase::GetReferenceLocation()
{
    Locker hold(&m_settingsLock, true);
    return m_referenceLocationText;
}

bool CGnssDatabase::SetReferenceLocation(std::string text, std::int16_t& error)
{
    const std::vector<double> v = ReadValues(text, 8);
    error = NonFiniteError(v);
    if (error != 0) {
        return false;
    }
    Locker hold(&m_settingsLock, true);
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setRefLatitude(v[0]);
    p.setRefLongitude(v[1]);
    p.setRefAltitude(v[2]);
    p.setSimuLatitude(v[3]);
    p.setSimuLongitude(v[4]);
    p.setSimuAltitude(v[5]);
    p.setLocUncert(v[6]);
    p.setMaxVelocity(v[7]);
    m_referenceLocationText =
        JoinValues({p.getRefLatitude(), p.getRefLongitude(), p.getRefAltitude(), p.getSimuLatitude(),
                    p.getSimuLongitude(), p.getSimuAltitude(), p.getLocUncert(), p.getMaxVelocity()});
    return true;
}

std::string CGnssDatabase::GetBsReferenceLocation()
{
    Locker hold(&m_settingsLock, true);
    return m_bsReferenceLocationText;
}

bool CGnssDatabase::SetBsReferenceLocation(std::string text, std::int16_t& error)
{
    const std::vector<double> v = ReadValues(text, 3);
    error = NonFiniteError(v);
    if (error != 0) {
        return false;
    }
    Locker hold(&m_settingsLock, true);
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setBSRefLatitude(v[0]);
    p.setBSRefLongitude(v[1]);
    p.setBSRefAltitude(v[2]);
    m_bsReferenceLocationText = JoinValues({p.getBSRefLatitude(), p.getBSRefLongitude(), p.getBSRefAltitude()});
    return true;
}

}  // namespace Taviron
