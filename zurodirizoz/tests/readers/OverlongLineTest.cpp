// A line too long for the readers' line buffer refuses the whole file: the text names the
// file and the line, and nothing read from the file before that line is kept. A line of
// megabytes is read no further than the buffer, by every reader of outside files.

#include "ReaderTestSupport.hpp"

#include <BytesRead.hpp>
#include <QVZURODirizoz/AssistanceDataStore.hpp>
#include <QVZURODirizoz/BSAlmanac.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace QVZURODirizoz;
using namespace QVZURODirizoz::readertest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kAgnssHeader =
    "satId,toc,af2,af1,af0,tgd,ura_Index,fit_flag,toe,w,deltaN,mo,omegaAdot,E,idot,apowerHalf,io,omegaA0,crs,cis,"
    "cus,crc,cic,cuc,ca_or_P_on_l2,l2_P_Dataflag,sf1_1Reserved1,sF1_Rsvd2,sF1Rsvd2,sF1_Rsvd4Tgd,aodo\n";

// Rows differ only in satId, so each prn used once gives an entry of its own and the store's size
// tells how many rows were kept.
std::string agnssRow(int prn)
{
    return std::to_string(prn) +
           ",511200,0,1e-12,-3e-4,-1e-8,2,0,511200,0.12,1.6e-9,0.74,-2.6e-9,0.004,9.8e-11,5153.7,0.3,0.91,45.1,"
           "5.6e-9,8.6e-6,207.7,-7.3e-8,2.4e-6,1,0,0,0,0,0,0\n";
}

const std::string kIonoHeader = "alpha1,alpha2,alpha3,alpha4,beta1,beta2,beta3,beta4\n";
const std::string kGpsUtcHeader = "a_0,a_1,t_ot,wn_t,delta_t_ls,delta_t_lsf,wn_lsf,dn\n";

// A data line padded to `length` characters before its line end.
std::string padded(std::string line, std::size_t length)
{
    // The line end is taken off first so that the blanks go before it; `length` therefore does not
    // count it. padded(agnssRow(6), 16384) gives 16384 characters and then "\n", 16385 bytes in
    // all.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // The line must not be longer than `length`: the unsigned subtraction would wrap round to a
    // huge count.
    return line + std::string(length - line.size(), ' ') + "\n";
}

// The limit is written out here and again in the texts and lengths of the cases below, so a change
// of the limit has to reach all of them. Readers with a wording of their own have it spelled out
// in their case.
std::string refusalText(const std::string& file, int line)
{
    return "QVZURODirizoz::initialize(): Refusing file '" + file + "': line " + std::to_string(line) +
           " has 16384 or more characters";
}

// Tests of this fixture first load a good file, so that the worker holds something a refused file
// could damage, and then hand a bad one to expectRefused().
class OverlongLine : public WorkerTest {
protected:
    // What the worker holds, in one text, to compare before and after a refused file.
    std::string state()
    {
        // Numbers are printed with the stream's default six significant digits, so a smaller
        // change would go unnoticed; the good and bad files differ in their leading digits.
        // Coefficients are read only from a valid model, which lets this run before any
        // ionospheric file is loaded.
        std::ostringstream out;
        out << combined().size() << " " << Access::gpsStore(worker()).size() << " ";
        const gpstk::IonoModel& model = Access::ionoModel(worker());
        out << model.isValid() << " ";
        if (model.isValid())
            for (int i = 0; i < 4; ++i)
                out << model.getAlpha()[i] << " " << model.getBeta()[i] << " ";
        for (const auto& [name, c] : combined().getTimeCorrMap())
            out << name << " " << c.A0 << " " << c.A1 << " ";
        out << combined().getLeapSecondRecord().leapSeconds;
        return out.str();
    }

    void expectRefused(const std::string& file, int line, const std::function<void()>& load)
    {
        // The snapshot has to come before the load, and the log is emptied so that lines from
        // earlier loads can neither satisfy nor spoil the checks below.
        const std::string before = state();
        m_normal.str("");
        // thrownText() catches std::runtime_error only; an exception of another type leaves this
        // function and fails the test.
        EXPECT_EQ(thrownText(load), refusalText(file, line));
        EXPECT_THAT(m_normal.str(), HasSubstr("ERROR: " + refusalText(file, line) + "\n"));
        EXPECT_THAT(m_normal.str(), Not(HasSubstr("Done.")));
        EXPECT_EQ(state(), before) << "the refused file changed the worker";
    }
};

}  // namespace

TEST_F(OverlongLine, GpsEphemerisFileIsRefusedWhole)
{
    const TempFile good("good_qv_nav.csv", kAgnssHeader + agnssRow(1) + agnssRow(2));
    Access::loadGPS(worker(), good.path(), epoch2014());
    // Two entries must be there before the bad files come, or "unchanged" could simply mean "still
    // empty".
    ASSERT_EQ(Access::gpsStore(worker()).size(), 2u);

    const struct {
        const char* what;
        std::string text;
        int line;
    } cases[] = {
        {"fourth of four rows", kAgnssHeader + agnssRow(3) + agnssRow(4) + agnssRow(5) + padded(agnssRow(6), 16384), 5},
        {"a long line without a comma", kAgnssHeader + agnssRow(3) + std::string(20000, ' ') + "\n" + agnssRow(4), 3},
        {"a long header", std::string(16384, 'h') + "\n" + agnssRow(3), 1},
        {"a long last line without a line end", kAgnssHeader + agnssRow(3) + std::string(16384, '7'), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Lives for one round only, so the file is gone before the next round writes the same
        // name.
        const TempFile bad("bad_qv_nav.csv", c.text);
        expectRefused(bad.path(), c.line, [&] { Access::loadGPS(worker(), bad.path(), epoch2014()); });
    }

    // 16383 characters still fit the buffer.
    const TempFile fits("fits_qv_nav.csv", kAgnssHeader + padded(agnssRow(9), 16383));
    Access::loadGPS(worker(), fits.path(), epoch2014());
    // 2 rows from the good file + 1 from this one = 3. A row left over from any refused file would
    // raise the count.
    EXPECT_EQ(Access::gpsStore(worker()).size(), 3u);
}

TEST_F(OverlongLine, IonosphericFileIsRefusedWhole)
{
    const TempFile good("good_qv_ion", kIonoHeader + "1e-8,2e-8,3e-8,4e-8,1e5,2e5,3e5,4e5\n");
    Access::loadIonosphere(worker(), good.path());
    const TempFile bad("bad_qv_ion",
                       kIonoHeader + "5e-8,6e-8,7e-8,8e-8,5e5,6e5,7e5,8e5\n" + padded("9e-8,0,0,0,9e5,0,0,0", 16400));
    expectRefused(bad.path(), 3, [&] { Access::loadIonosphere(worker(), bad.path()); });
}

TEST_F(OverlongLine, TimeCorrectionFileIsRefusedWhole)
{
    const TempFile good("good_qv_utc", kGpsUtcHeader + "1e-9,2e-15,405504,1816,16,16,1851,7\n");
    Access::readTimeCorrection(worker(), good.path());
    const TempFile bad("bad_qv_utc", kGpsUtcHeader + "5e-9,6e-15,405504,1816,17,17,1851,7\n" +
                                         padded("5e-9,6e-15,405504,1816,18,18,1851,7", 16384));
    expectRefused(bad.path(), 3, [&] { Access::readTimeCorrection(worker(), bad.path()); });
}

TEST_F(OverlongLine, ALineOfMegabytesIsReadNoFurtherByAnyReader)
{
    const std::string huge(readcount::kHugeLine, '1');
    const std::string rinexHeader =
        "     2              NAVIGATION DATA                         RINEX VERSION / TYPE\n";
    const std::string yumaStart = "******** Week  377 almanac for PRN-01 ********\nID:   01\n";
    // Captured by reference in the assistance case, so it must outlive the table.
    AssistanceDataStore assistance;
    const struct {
        const char* what;
        const char* name;
        std::string text;
        std::function<void(const std::string& path)> load;
        std::string expected;  // %s stands for the file's name
    } cases[] = {
        {"GPS ephemeris CSV", "huge_qv_nav.csv", kAgnssHeader + agnssRow(3) + huge + "\n" + agnssRow(4),
         [&](const std::string& path) { Access::loadGPS(worker(), path, epoch2014()); }, refusalText("%s", 3)},
        {"GPS ephemeris RINEX", "huge.14n", rinexHeader + huge,
         [&](const std::string& path) { Access::loadGPS(worker(), path, epoch2014()); },
         "RINEX navigation line 2: 16384 or more characters in %s"},
        {"ionospheric", "huge_qv_ion", kIonoHeader + huge,
         [&](const std::string& path) { Access::loadIonosphere(worker(), path); }, refusalText("%s", 2)},
        {"time correction", "huge_qv_utc", kGpsUtcHeader + huge + "\n",
         [&](const std::string& path) { Access::readTimeCorrection(worker(), path); }, refusalText("%s", 2)},
        {"assistance data", "huge_assistance.csv", huge,
         [&](const std::string& path) { Access::loadAssistance(worker(), path, assistance); }, refusalText("%s", 1)},
        {"GPS almanac (Yuma)", "huge.alm", yumaStart + huge,
         [&](const std::string& path) { worker().setGpsAlmanac(path); },
         "Yuma almanac '%s', line 3: 16384 or more characters"},
        {"GLONASS almanac (AGL)", "huge.agl", "1 2 3\n" + huge,
         [&](const std::string& path) { worker().setGloAlmanac(path, epoch2014()); }, refusalText("%s", 2)},
        {"GLONASS almanac (CSV)", "huge_glo.csv", "header\n" + huge,
         [&](const std::string& path) { worker().setGloAlmanac(path, epoch2014()); }, refusalText("%s", 2)},
        {"way-points", "huge.wp", "RESOLUTION: 100\n1,2,3\n" + huge,
         [&](const std::string& path) { worker().readWaypoints(path); }, refusalText("%s", 3)},
        {"base-station almanac", "huge_bs.csv", "header\n1,2,3,4,5,6,0,0,0\n" + huge,
         [&](const std::string& path) { worker().setOTDOAAlmanac(path, Position(48.1, 11.5, 520.0)); },
         "QVZURODirizoz::initialize(): Base Station Almanac file '%s': line 3 has 16384 or more characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TempFile file(c.name, c.text);
        std::string expected = c.expected;
        // A text without "%s" would make find() return npos and replace() throw std::out_of_range.
        expected.replace(expected.find("%s"), 2, file.path());
        // The counter is a running total, so only the difference belongs to this load. It is taken
        // after the file has been written.
        const long long before = readcount::bytesReadSoFar();
        std::string thrown = "<nothing thrown>";
        // The readers do not share one exception type, so toolkit errors are read through
        // getText() and the others through what().
        try {
            c.load(file.path());
        } catch (const gpstk::Exception& e) {
            thrown = e.getText();
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        EXPECT_LT(readcount::bytesReadSoFar() - before, readcount::kBoundedShare);
        EXPECT_THAT(thrown, HasSubstr(expected));
    }
}
