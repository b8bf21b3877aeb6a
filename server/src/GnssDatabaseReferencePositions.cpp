// Reference positions of the GNSS database: the session's reference location and the base
// station's, each set from a comma list of decimal values and answered as the values that
// LppGlobalParams holds afterwards.
#include <Taviron/GnssDatabase.h>

#include <Corvel/LppGlobalParams.h>

#include "Platform/QvNumberLocale.h"

#include <initializer_list>
#include <locale>
#include <sstream>
#include <vector>

namespace Taviron {

namespace {

using Locker = QvOrvane::CCritSectionLocker;

// Up to count values from the pieces between commas; an empty piece is a field, a final
// comma adds none. Each field is read as atof reads it, in the C locale; values without a
// field are 0.
std::vector<double> ReadValues(const std::string& text, std::size_t count)
{
    std::vector<double> values(count, 0.0);
    std::istringstream in(text);
    std::string field;
    for (std::size_t i = 0; i < count && std::getline(in, field, ','); ++i) {
        values[i] = QvPlatform::StrToDoubleC(field.c_str(), nullptr);
    }
    return values;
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

} // namespace

std::string CGnssDatabase::GetReferenceLocation()
{
    Locker hold(&m_settingsLock, true);
    return m_referenceLocationText;
}

bool CGnssDatabase::SetReferenceLocation(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_referenceLocationText = std::move(text);
    const std::vector<double> v = ReadValues(m_referenceLocationText, 8);
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setRefLatitude(v[0]);
    p.setRefLongitude(v[1]);
    p.setRefAltitude(v[2]);
    p.setSimuLatitude(v[3]);
    p.setSimuLongitude(v[4]);
    p.setSimuAltitude(v[5]);
    p.setLocUncert(v[6]);
    p.setMaxVelocity(v[7]);
    m_referenceLocationText = JoinValues({p.getRefLatitude(), p.getRefLongitude(), p.getRefAltitude(),
                                          p.getSimuLatitude(), p.getSimuLongitude(), p.getSimuAltitude(),
                                          p.getLocUncert(), p.getMaxVelocity()});
    return true;
}

std::string CGnssDatabase::GetBsReferenceLocation()
{
    Locker hold(&m_settingsLock, true);
    return m_bsReferenceLocationText;
}

bool CGnssDatabase::SetBsReferenceLocation(std::string text, std::int16_t& error)
{
    error = 0;
    Locker hold(&m_settingsLock, true);
    m_bsReferenceLocationText = std::move(text);
    const std::vector<double> v = ReadValues(m_bsReferenceLocationText, 3);
    LppGlobalParams& p = LppGlobalParams::instance();
    p.setBSRefLatitude(v[0]);
    p.setBSRefLongitude(v[1]);
    p.setBSRefAltitude(v[2]);
    m_bsReferenceLocationText = JoinValues({p.getBSRefLatitude(), p.getBSRefLongitude(), p.getBSRefAltitude()});
    return true;
}

} // namespace Taviron
