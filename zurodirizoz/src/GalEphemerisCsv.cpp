#include "GalEphemerisCsv.hpp"

#include "EphemerisCsvFields.hpp"

#include "CsvFieldReader.hpp"

#include <gpstk/GPSWeekSecond.hpp>

#include <cstdint>
#include <limits>

namespace QVZURODirizoz {

namespace {

struct GalCsvRow {
    std::uint32_t satId = 0;
    double bgdb = 0;
    std::uint32_t svHealth = 0, IODnav = 0, l2PDataFlag = 0;
    double bgda = 0;
    std::uint32_t toc = 0;
    double af2 = 0, af1 = 0, af0 = 0, crs = 0, deltaN = 0, mo = 0, cuc = 0, e = 0, cus = 0, apowerHalf = 0;
    std::uint32_t wn = 0;
    double toe = 0;
    std::uint32_t fitFlag = 0;
    double cic = 0, omegaA0 = 0, cis = 0, io = 0, crc = 0, w = 0, omegaAdot = 0, idot = 0;
};

GalCsvRow readRow(CsvFieldReader& in)
{
    GalCsvRow r;
    r.satId = in.readU32("satId");
    r.bgdb = in.readF64("bgdb");
    r.svHealth = in.readU32("svHealth");
    r.IODnav = in.readU32("IODnav");
    r.l2PDataFlag = in.readU32("l2_P_Dataflag");
    r.bgda = in.readF64("bgda");
    r.toc = in.readU32("toc");
    r.af2 = in.readF64("af2");
    r.af1 = in.readF64("af1");
    r.af0 = in.readF64("af0");
    r.crs = in.readF64("crs");
    r.deltaN = in.readF64("deltaN");
    r.mo = in.readF64("mo");
    r.cuc = in.readF64("cuc");
    r.e = in.readF64("E");
    r.cus = in.readF64("cus");
    r.apowerHalf = in.readF64("apowerHalf");
    r.wn = in.readU32("wn");
    r.toe = in.readF64("toe");
    r.fitFlag = in.readU32("fit_flag");
    r.cic = in.readF64("cic");
    r.omegaA0 = in.readF64("omegaA0");
    r.cis = in.readF64("cis");
    r.io = in.readF64("io");
    r.crc = in.readF64("crc");
    r.w = in.readF64("w");
    r.omegaAdot = in.readF64("omegaAdot");
    r.idot = in.readF64("idot");
    return r;
}

}  // namespace

gpstk::GalEphemeris galEphemerisFromCsvRow(const std::string& line, const GPSFullWeek& week)
{
    CsvFieldReader in(line);
    const GalCsvRow r = readRow(in);
    const unsigned int wk = week.getFullWeek();

    gpstk::GalEphemeris eph;
    eph.satID = gpstk::SatID(static_cast<int>(r.satId), gpstk::SatID::systemGalileo);
    eph.ctToe = gpstk::GPSWeekSecond(wk, r.toe, gpstk::TimeSystem::GAL).convertToCommonTime();
    eph.transmitTime = eph.ctToe;
    eph.ctToc = gpstk::GPSWeekSecond(wk, static_cast<double>(r.toc), gpstk::TimeSystem::GAL).convertToCommonTime();
    eph.HOWtime = truncatedSeconds(r.toe);
    eph.IODnav = low16(r.IODnav);
    eph.health = low16(r.svHealth);
    eph.Tgda = r.bgda;
    eph.Tgdb = r.bgdb;
    eph.fitDuration = 4;
    setClockAndOrbit(eph, r);
    requireUsableClockAndOrbit(eph, r, "Galileo");
    return eph;
}

}  // namespace QVZURODirizoz
