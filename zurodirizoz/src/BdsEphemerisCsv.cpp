#include "BdsEphemerisCsv.hpp"

#include "EphemerisCsvFields.hpp"

#include "CsvFieldReader.hpp"

#include <gpstk/BDSWeekSecond.hpp>

#include <cstdint>
#include <limits>

namespace QVZURODirizoz {

namespace {

struct BdsCsvRow {
    std::uint32_t satId = 0, svHealth = 0, IODnav = 0, toc = 0;
    double af2 = 0, af1 = 0, af0 = 0, tgd13 = 0, uraindex = 0, toe = 0;
    double w = 0, deltaN = 0, mo = 0, omegaAdot = 0, e = 0, idot = 0, apowerHalf = 0, io = 0, omegaA0 = 0;
    double crs = 0, cis = 0, cus = 0, crc = 0, cic = 0, cuc = 0;
};

BdsCsvRow readRow(CsvFieldReader& in)
{
    BdsCsvRow r;
    r.satId = in.readU32("satId");
    r.svHealth = in.readU32("svHealth");
    r.IODnav = in.readU32("IODnav");
    r.toc = in.readU32("toc");
    r.af2 = in.readF64("af2");
    r.af1 = in.readF64("af1");
    r.af0 = in.readF64("af0");
    r.tgd13 = in.readF64("tgd13");
    r.uraindex = in.readF64("uraindex");
    r.toe = in.readF64("toe");
    readOrbitColumns(in, r);
    return r;
}

}  // namespace

gpstk::BDSEphemeris bdsEphemerisFromCsvRow(const std::string& line, const GPSFullWeek& week)
{
    CsvFieldReader in(line);
    const BdsCsvRow r = readRow(in);
    const unsigned int wk = week.getFullWeek();

    gpstk::BDSEphemeris eph;
    eph.satID = gpstk::SatID(static_cast<int>(r.satId), gpstk::SatID::systemBeiDou);
    eph.ctToe = gpstk::BDSWeekSecond(wk, r.toe, gpstk::TimeSystem::BDT).convertToCommonTime();
    eph.transmitTime = eph.ctToe;
    eph.ctToc = gpstk::BDSWeekSecond(wk, static_cast<double>(r.toc), gpstk::TimeSystem::BDT).convertToCommonTime();
    eph.HOWtime = truncatedSeconds(r.toe);
    eph.IODC = low16(r.IODnav);
    eph.IODE = static_cast<short>(r.IODnav & 0xFFu);
    eph.health = low16(r.svHealth);
    eph.accuracy = r.uraindex;
    eph.Tgd13 = r.tgd13;
    eph.fitDuration = 4;
    setClockAndOrbit(eph, r);
    requireUsableClockAndOrbit(eph, r, "BeiDou");
    return eph;
}

}  // namespace QVZURODirizoz
