#include "GpsEphemerisCsv.hpp"

#include "EphemerisCsvFields.hpp"

#include "CsvFieldReader.hpp"

#include <gpstk/GPSWeekSecond.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace QVZURODirizoz {

namespace {

// Pi as the GPS interface documents define it for semicircles.
// Values of one row, whichever the layout. Group delays are read as seconds with their
// fraction: reading them as whole numbers would turn every real Tgd into 0 or -1.
struct GpsCsvRow {
    std::uint32_t satId = 0, satStatus = 0, caOrPOnL2 = 0, uraIndex = 0, svHealth = 0, iODC = 0, l2PDataFlag = 0;
    std::uint32_t reserved1 = 0, reserved2 = 0, reserved3 = 0, reserved4 = 0;
    double tgd = 0;
    std::uint32_t toc = 0;
    double af2 = 0, af1 = 0, af0 = 0;
    double crs = 0, deltaN = 0, mo = 0, cuc = 0, e = 0, cus = 0, apowerHalf = 0, toe = 0;
    std::uint32_t fitFlag = 0;
    double aodo = 0, cic = 0, omegaA0 = 0, cis = 0, io = 0, crc = 0, w = 0, omegaAdot = 0, idot = 0;
};

GpsCsvRow readAgps(CsvFieldReader& in)
{
    GpsCsvRow r;
    r.satId = in.readU32("satId");
    r.satStatus = in.readU32("satStatus");
    r.caOrPOnL2 = in.readU32("ca_or_P_on_l2");
    r.uraIndex = in.readU32("ura_Index");
    r.svHealth = in.readU32("svHealth");
    r.iODC = in.readU32("iODC");
    r.l2PDataFlag = in.readU32("l2_P_Dataflag");
    r.reserved1 = in.readU32("sf1_1Reserved1");
    r.reserved2 = in.readU32("sF1_Rsvd2");
    r.reserved3 = in.readU32("sF1Rsvd2");
    r.reserved4 = in.readU32("sF1_Rsvd4Tgd");
    r.tgd = in.readF64("tgd");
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
    r.toe = in.readF64("toe");
    r.fitFlag = in.readU32("fit_flag");
    r.aodo = in.readF64("aodo");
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

GpsCsvRow readAgnss(CsvFieldReader& in)
{
    GpsCsvRow r;
    r.satId = in.readU32("satId");
    r.toc = in.readU32("toc");
    r.af2 = in.readF64("af2");
    r.af1 = in.readF64("af1");
    r.af0 = in.readF64("af0");
    r.tgd = in.readF64("tgd");
    r.uraIndex = in.readU32("ura_Index");
    r.fitFlag = in.readU32("fit_flag");
    r.toe = in.readF64("toe");
    readOrbitColumns(in, r);
    r.caOrPOnL2 = in.readU32("ca_or_P_on_l2");
    r.l2PDataFlag = in.readU32("l2_P_Dataflag");
    r.reserved1 = in.readU32("sf1_1Reserved1");
    r.reserved2 = in.readU32("sF1_Rsvd2");
    r.reserved3 = in.readU32("sF1Rsvd2");
    r.reserved4 = in.readU32("sF1_Rsvd4Tgd");
    r.aodo = in.readF64("aodo");
    return r;
}

}  // namespace

GpsCsvLayout gpsCsvLayoutOf(const std::string& header)
{
    return toLowerCopy(header).find("health") != std::string::npos ? GpsCsvLayout::AGPS : GpsCsvLayout::AGNSS;
}

gpstk::GPSEphemeris gpsEphemerisFromCsvRow(const std::string& line, GpsCsvLayout layout, const GPSFullWeek& week)
{
    CsvFieldReader in(line);
    const GpsCsvRow r = layout == GpsCsvLayout::AGPS ? readAgps(in) : readAgnss(in);
    const unsigned int w = week.getFullWeek();

    gpstk::GPSEphemeris eph;
    eph.satID = gpstk::SatID(static_cast<int>(r.satId), gpstk::SatID::systemGPS);
    eph.ctToe = gpstk::GPSWeekSecond(w, r.toe, gpstk::TimeSystem::GPS).convertToCommonTime();
    eph.transmitTime = eph.ctToe;
    eph.ctToc = gpstk::GPSWeekSecond(w, static_cast<double>(r.toc), gpstk::TimeSystem::GPS).convertToCommonTime();
    eph.HOWtime = truncatedSeconds(r.toe - 7200.0);
    eph.IODC = low16(r.iODC);
    eph.IODE = static_cast<short>(r.iODC & 0xFFu);
    eph.health = low16(r.svHealth);
    eph.accuracyFlag = low16(r.uraIndex);
    eph.Tgd = r.tgd;
    eph.codeflags = low16(r.caOrPOnL2);
    eph.L2Pdata = low16(r.l2PDataFlag);
    eph.fitDuration = 4;
    eph.fitint = low16(r.fitFlag);
    setClockAndOrbit(eph, r);
    requireUsableClockAndOrbit(eph, r, "GPS");
    eph.set3GPP(r.reserved1, r.reserved2, r.reserved3, r.reserved4);
    return eph;
}

}  // namespace QVZURODirizoz
