#include <QVZURODirizoz/BSAlmanac.hpp>
#include <QVZURODirizoz/CLogger.hpp>

#include "WorkerAccess.hpp"

#include "TestText.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace QVZURODirizoz;
using QVZURODirizozOtdoa::BSAlmanac;
using QVZURODirizozTest::thrownText;
using ::testing::HasSubstr;

namespace {

const char* const kHeader = "phycellID,mcc,mnc,cellidentity,earfcn,transmissionP,east,north,up\n";

std::string writeFile(const std::string& name, const std::string& content)
{
    std::ofstream(name) << content;
    return name;
}

const Position kMunich(48.1, 11.5, 520.0);

}  // namespace

TEST(BSAlmanacTest, ZeroOffsetIsTheReferencePosition)
{
    ::testing::internal::CaptureStdout();
    const BSAlmanac almanac(writeFile("one.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n"), kMunich);
    const std::string out = ::testing::internal::GetCapturedStdout();

    const auto records = almanac.getAlm();
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_NEAR(r.latitude, 48.1, 1e-9);
    EXPECT_NEAR(r.longitude, 11.5, 1e-9);
    EXPECT_NEAR(r.height, 520.0, 1e-4);
    EXPECT_EQ(r.phycellID, 1);
    EXPECT_EQ(r.mcc, 2);
    EXPECT_EQ(r.mnc, 3);
    EXPECT_EQ(r.cellidentity, 4);
    EXPECT_EQ(r.earfcn, 5);
    EXPECT_DOUBLE_EQ(r.transmissionP, 6.0);
    EXPECT_EQ(out, "") << "the coordinates go to the debug log, not to the caller's standard output";
}

TEST(BSAlmanacTest, EastOffsetIsTangentToTheEllipsoid)
{
    ::testing::internal::CaptureStdout();
    const BSAlmanac almanac(writeFile("east.csv", std::string(kHeader) + "1,2,3,4,5,6,1000,0,0\n"),
                            Position(0.0, 0.0, 0.0));
    ::testing::internal::GetCapturedStdout();
    const auto r = almanac.getAlm().at(0);
    EXPECT_NEAR(r.latitude, 0.0, 1e-9);
    EXPECT_NEAR(r.longitude, 0.0089832, 5e-8);
    EXPECT_NEAR(r.height, 0.078, 5e-4);
}

TEST(BSAlmanacTest, LinesAndRecords)
{
    struct Case {
        const char* name;
        std::string body;
        std::size_t records;
    };
    const std::string longLine = std::string(3000, ' ') + "7,2,3,4,5,6,0,0,0\n";
    const Case cases[] = {
        {"header only", "", 0},
        {"skipped lines", "1,2,3,4,5,6,0,0,0\n\nno commas here\n2,2,3,4,5,6,0,0,0\n", 2},
        {"two records on a line", "1,2,3,4,5,6,0,0,0,2,2,3,4,5,6,10,20,30\n", 2},
        {"CRLF line ends", "1,2,3,4,5,6,0,0,0\r\n2,2,3,4,5,6,0,0,0\r\n", 2},
        {"blanks before values", " 1, 2, 3, 4, 5, 6.5, 0, 0, 0\n", 1},
        // A line longer than the skips between values still yields its record and the ones after it.
        {"long line", longLine + "8,2,3,4,5,6,0,0,0\n", 2},
        {"line of 16383 characters", std::string(16383 - 17, ' ') + "7,2,3,4,5,6,0,0,0\n8,2,3,4,5,6,0,0,0\n", 2},
        {"16382 characters and a carriage return",
         std::string(16382 - 17, ' ') + "7,2,3,4,5,6,0,0,0\r\n8,2,3,4,5,6,0,0,0\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStdout();
        const BSAlmanac almanac(writeFile("lines.csv", kHeader + c.body), kMunich);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(almanac.getAlm().size(), c.records);
    }

    ::testing::internal::CaptureStdout();
    const BSAlmanac two(writeFile("two.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0,9,8,7,6,5,4,0,0,100\n"),
                        kMunich);
    ::testing::internal::GetCapturedStdout();
    const auto records = two.getAlm();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].phycellID, 9);
    EXPECT_EQ(records[1].earfcn, 5);
    EXPECT_NEAR(records[1].height, 620.0, 1e-4);

    // The first line is a header even when it looks like a record.
    ::testing::internal::CaptureStdout();
    const BSAlmanac headerless(writeFile("headerless.csv", "1,2,3,4,5,6,0,0,0\n"), kMunich);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(headerless.getAlm().empty());

    // Copies are whole and independent.
    BSAlmanac copy = two;
    EXPECT_EQ(copy.getAlm().size(), 2u);
    copy = headerless;
    EXPECT_TRUE(copy.getAlm().empty());
    EXPECT_EQ(two.getAlm().size(), 2u);
}

TEST(BSAlmanacTest, BadFilesAreRefused)
{
    const std::string prefix =
        "QVZURODirizoz::initialize: Failed to read data file: Input stream not good when trying to read ";
    struct Case {
        const char* line;
        const char* name;
    };
    const Case cases[] = {
        {"1,2,3,x,5,6,0,0,0", "earfcn"},  // a bad value is found by the check before the next one
        {"x,2,3,4,5,6,0,0,0", "mcc"},
        {"1,2,3,4,5,6,0,0", "temp_up"},
        {"1,2,3,4,5,6,0,0,up", "temp_up"},                 // the last value is checked itself
        {"1,2,3,4,5,6,0,0,0,1,2", "mnc"},                  // a second record cut short
        {"1,2,3,4,99999999999,6,0,0,0", "transmissionP"},  // beyond the int range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ::testing::internal::CaptureStdout();
        const std::string text = thrownText([&] {
            BSAlmanac(writeFile("bad.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n" + c.line + "\n"), kMunich);
        });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, prefix + c.name);
    }
    // A line that does not fit the line buffer refuses the file with its line; a carriage
    // return before the line end counts.
    const struct {
        const char* what;
        std::string text;
        int line;
    } longLines[] = {
        {"a record line of 16384", std::string(kHeader) + std::string(16384 - 17, ' ') + "1,2,3,4,5,6,0,0,0\n", 2},
        {"16383 and a carriage return",
         std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n" + std::string(16383 - 17, ' ') + "2,2,3,4,5,6,0,0,0\r\n", 3},
        {"a header of 16384 without a line end", std::string(16384, 'h'), 1},
    };
    for (const auto& c : longLines) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStdout();
        const std::string text = thrownText([&] { BSAlmanac(writeFile("long.csv", c.text), kMunich); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, "QVZURODirizoz::initialize(): Base Station Almanac file 'long.csv': line " +
                            std::to_string(c.line) + " has 16384 or more characters");
    }
    EXPECT_EQ(thrownText([] { BSAlmanac("missing/none.csv", kMunich); }),
              "QVZURODirizoz::initialize(): Cannot open Base Station Almanac file: 'missing/none.csv'");
}

TEST(BSAlmanacTest, NonFiniteCoordinatesAreRefused)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const std::string good = std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n";
    const std::string head = "QVZURODirizoz::initialize(): Base Station Almanac file 'nonfinite.csv': ";
    struct Case {
        const char* what;
        Position reference;
        std::string content;
        std::string text;
    };
    const Case cases[] = {
        {"NaN reference latitude", Position(nan, 11.5, 520.0), good,
         head + "the reference position (nan, 11.5, 520) is not finite"},
        {"infinite reference altitude", Position(48.1, 11.5, inf), good,
         head + "the reference position (48.1, 11.5, inf) is not finite"},
        {"station beyond any coordinate", kMunich, good + "7,2,3,4,5,6,1e308,1e308,1e308\n",
         head + "line 3: the station of cell 7 has no finite coordinates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::internal::CaptureStdout();
        const std::string text = thrownText([&] { BSAlmanac(writeFile("nonfinite.csv", c.content), c.reference); });
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, c.text);
    }
}

TEST(BSAlmanacTest, WorkerKeepsItsAlmanacWhenLoadingFails)
{
    std::ostringstream normal;
    std::ostringstream debug;
    {
        QVZURODirizozImpl worker(&normal, &debug);
        EXPECT_EQ(QVZURODirizozImplTestAccess::bsAlmanac(worker), nullptr);

        ::testing::internal::CaptureStdout();
        worker.setOTDOAAlmanac(writeFile("good.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n"), kMunich);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(QVZURODirizozImplTestAccess::bsAlmanac(worker), nullptr);
        EXPECT_THAT(debug.str(), HasSubstr("OTDOA Almanac initialized\n"));

        ::testing::internal::CaptureStdout();
        EXPECT_THROW(worker.setOTDOAAlmanac(writeFile("broken.csv", std::string(kHeader) + "1,2,3\n"), kMunich),
                     std::runtime_error);
        ::testing::internal::GetCapturedStdout();
        ASSERT_NE(QVZURODirizozImplTestAccess::bsAlmanac(worker), nullptr);
        EXPECT_EQ(QVZURODirizozImplTestAccess::bsAlmanac(worker)->getAlm().size(), 1u);
    }
    CLogger::getInstance()->releaseStream(&normal);
    CLogger::getInstance()->releaseStream(&debug);
}

TEST(BSAlmanacTest, WorkerCountsTheAlmanacAvailableFromTwoRecords)
{
    std::ostringstream normal;
    std::ostringstream debug;
    {
        QVZURODirizozImpl worker(&normal, &debug);
        const std::string refusal =
            "QVZURODirizoz::getBaseStationAlmanac: QVZURODirizoz::initialize() has not yet "
            "been called with almanac file";
        EXPECT_FALSE(worker.isBaseStationAlmanacAvailable()) << "before setOTDOAAlmanac";
        EXPECT_EQ(thrownText([&] { worker.getBaseStationAlmanac(); }), refusal);

        ::testing::internal::CaptureStdout();
        worker.setOTDOAAlmanac(writeFile("one_cell.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0\n"), kMunich);
        ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(worker.isBaseStationAlmanacAvailable()) << "one record is not enough";
        EXPECT_EQ(thrownText([&] { worker.getBaseStationAlmanac(); }), refusal);
        EXPECT_THAT(normal.str(), HasSubstr("ERROR: " + refusal + "\n"));

        ::testing::internal::CaptureStdout();
        worker.setOTDOAAlmanac(
            writeFile("two_cells.csv", std::string(kHeader) + "1,2,3,4,5,6,0,0,0,9,8,7,6,5,4,0,0,100\n"), kMunich);
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(worker.isBaseStationAlmanacAvailable());
        EXPECT_EQ(worker.getBaseStationAlmanac().getAlm().size(), 2u);
    }
    CLogger::getInstance()->releaseStream(&normal);
    CLogger::getInstance()->releaseStream(&debug);
}
