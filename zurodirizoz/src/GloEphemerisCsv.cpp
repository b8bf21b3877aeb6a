#include "GloEphemerisCsv.hpp"

#include "CsvFieldReader.hpp"

#include <QVZURODirizoz/CLogger.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/Triple.hpp>

#include <cstdint>
#include <ostream>
#include <stdexcept>

namespace QVZURODirizoz {

namespace {

constexpr int kMinutesPerDay = 1440;
// Moscow time, in which the IOD column counts, is three hours ahead of GLONASS time.
constexpr double kMoscowOffsetSeconds = 3 * 3600.0;

struct GloCsvRow {
    std::uint32_t satId = 0, svHealth = 0, iOD = 0;
    double tauN = 0, gammaN = 0;
    std::int32_t deltaTauN = 0, eN = 0, P1 = 0, P2 = 0, M = 0;
    double x = 0, xDot = 0, xDotDot = 0, y = 0, yDot = 0, yDotDot = 0, z = 0, zDot = 0, zDotDot = 0;
};

gpstk::CommonTime ephemerisTime(const GloCsvRow& r, GloCsvColumns columns, const gpstk::CommonTime& reference)
{
    const gpstk::CivilTime ref(reference);
    if (columns.iod) {
        if (r.iOD >= kMinutesPerDay)
            throw std::runtime_error("QVZURODirizoz::initialize: GLONASS ephemeris of satellite " +
                                     std::to_string(r.satId) + ": iOD " + std::to_string(r.iOD) +
                                     " is not a minute of the day");
        gpstk::CivilTime midnight(ref.year, ref.month, ref.day, 0, 0, 0.0, ref.getTimeSystem());
        gpstk::CommonTime t = midnight.convertToCommonTime();
        t.addSeconds(r.iOD * 60.0 - kMoscowOffsetSeconds);
        return t;
    }
    CLogger::getInstance()->getDebug() << "QVZURODirizoz::initialize(): Iod not present, using refdate "
                                       << ref.asString() << std::endl;
    gpstk::CivilTime t(ref.year, ref.month, ref.day, ref.hour, ref.minute < 30 ? 15 : 45, 0.0, ref.getTimeSystem());
    return t.convertToCommonTime();
}

}  // namespace

GloCsvColumns gloCsvColumnsOf(const std::string& header)
{
    const std::string lower = toLowerCopy(header);
    GloCsvColumns columns;
    columns.health = lower.find("health") != std::string::npos;
    columns.iod = lower.find("iod") != std::string::npos;
    return columns;
}

short signedGloChannel(short almanacChannel)
{
    return almanacChannel > 24 ? static_cast<short>(almanacChannel - 32) : almanacChannel;
}

gpstk::GloEphemeris gloEphemerisFromCsvRow(const std::string& line, GloCsvColumns columns,
                                           const gpstk::CommonTime& reference, const GloChannelLookup& channelOf)
{
    CsvFieldReader in(line);
    GloCsvRow r;
    r.satId = in.readU32("satId");
    if (columns.health) {
        r.svHealth = in.readU32("svHealth");
        r.svHealth = 0;
        CLogger::getInstance()->getDebug()
            << "enforcing GLO svHealth to 0, sicne some csvs contain incorrect data" << std::endl;
    }
    if (columns.iod)
        r.iOD = in.readU32("iOD");
    r.tauN = in.readF64("tauN");
    r.gammaN = in.readF64("gammaN");
    r.deltaTauN = in.readI32("deltaTauN");
    r.eN = in.readI32("eN");
    r.P1 = in.readI32("P1");
    r.P2 = in.readI32("P2");
    r.M = in.readI32("M");
    r.x = in.readF64("X");
    r.xDot = in.readF64("X_Dot");
    r.xDotDot = in.readF64("X_DotDot");
    r.y = in.readF64("Y");
    r.yDot = in.readF64("Y_Dot");
    r.yDotDot = in.readF64("Y_DotDot");
    r.z = in.readF64("Z");
    r.zDot = in.readF64("Z_Dot");
    r.zDotDot = in.readF64("Z_DotDot");

    gpstk::CommonTime time = ephemerisTime(r, columns, reference);
    time.setTimeSystem(gpstk::TimeSystem::GLO);
    const short prn = static_cast<short>(static_cast<std::uint16_t>(r.satId));
    const short channel = channelOf ? signedGloChannel(channelOf(prn)) : short(0);

    gpstk::GloEphemeris eph;
    eph.setRecord("M", prn, time, gpstk::Triple(r.x, r.y, r.z), gpstk::Triple(r.xDot, r.yDot, r.zDot),
                  gpstk::Triple(r.xDotDot, r.yDotDot, r.zDotDot), -r.tauN, r.gammaN, 0.0, 0, channel,
                  static_cast<double>(r.eN), 1.0);
    std::ostream& debug = CLogger::getInstance()->getDebug();
    debug << "QVZURODirizoz::initialize(): Created GLONASS ephemeris at " << gpstk::CivilTime(time).asString()
          << std::endl;
    eph.dump(debug);
    return eph;
}

}  // namespace QVZURODirizoz
