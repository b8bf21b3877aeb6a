// The logger is one instance per process whose own file is opened at most once, so each
// scenario runs in a fresh process (a re-executed death-test child) in a fresh folder.

#include <QVZURODirizoz/CLogger.hpp>
#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace QVZURODirizoz;
namespace fs = std::filesystem;

namespace {

const char* const kLogFile = "QV-ZURODirizoz.log";
const std::string kOpening =
    R"(=== Logger for QV-ZURODirizoz v 2\.01 \(Build [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}\) ===)";
const std::string kDebugOpening =
    R"(=== Debug Logger for QV-ZURODirizoz v 2\.01 \(Build [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}\) ===)";
const std::string kStamp = R"([0-9]{1,2}:[0-9]{1,2}:[0-9]{1,3}:)";

// Failures of a scenario; reported on stderr by the child.
class Scenario {
public:
    void check(bool condition, const std::string& what)
    {
        if (!condition)
            m_failures += "FAILED: " + what + "\n";
    }
    void matches(const std::string& text, const std::string& pattern, const std::string& what)
    {
        check(std::regex_match(text, std::regex(pattern)), what + ": '" + text + "' !~ " + pattern);
    }
    const std::string& failures() const { return m_failures; }

private:
    std::string m_failures;
};

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::string fileText(const char* name)
{
    std::ifstream in(name);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the scenario in a new folder and exits with 0 when it found nothing wrong.
[[noreturn]] void runScenario(const std::function<void(Scenario&)>& body)
{
    char folder[] = "logger-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::fputs("cannot make a folder\n", stderr);
        std::exit(2);
    }
    Scenario scenario;
    body(scenario);
    if (chdir("..") == 0)
        fs::remove_all(folder);
    std::fputs(scenario.failures().c_str(), stderr);
    std::exit(scenario.failures().empty() ? 0 : 1);
}

#define EXPECT_SCENARIO(...) EXPECT_EXIT(runScenario(__VA_ARGS__), ::testing::ExitedWithCode(0), "")

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace

TEST_F(LoggerTest, FacadeWithoutStreamsWritesTheOwnFile)
{
    EXPECT_SCENARIO([](Scenario& s) {
        std::ofstream(kLogFile) << "left over from an earlier run\n";
        {
            QVZURODirizoz::QVZURODirizoz facade;
            facade.initializeCommon("");
            s.check(facade.isInitialized(false), "initialised without the check");
        }
        const std::vector<std::string> log = lines(fileText(kLogFile));
        s.check(log.size() == 3, "three lines, got " + std::to_string(log.size()));
        if (log.size() != 3)
            return;
        // The worker's first line goes to the debug log, which opens the file.
        s.matches(log[0], kDebugOpening, "opening line");
        s.matches(log[1], kStamp + R"(=== QV-ZURODirizoz v 2\.01 \(Build .*\) running ===)", "running line");
        s.matches(log[2], kStamp + R"(QVZURODirizoz::initializeCommon\(\): Reading data\.)", "initialise line");
    });
}

TEST_F(LoggerTest, TwoCallerStreamsCreateNoFile)
{
    EXPECT_SCENARIO([](Scenario& s) {
        std::ostringstream normal, debug;
        {
            QVZURODirizoz::QVZURODirizoz facade(&normal, &debug);
            facade.initializeCommon("common.txt");
            s.check(!facade.isInitialized(true), "no ephemerides loaded");
        }
        s.check(!fs::exists(kLogFile), "no own file");
        const std::vector<std::string> debugLines = lines(debug.str());
        s.check(debugLines.size() == 1, "one debug line");
        if (!debugLines.empty())
            s.matches(debugLines[0], kStamp + "=== QV-ZURODirizoz v 2\\.01 .* running ===", "running line");
        const std::vector<std::string> normalLines = lines(normal.str());
        s.check(normalLines.size() == 2, "two normal lines");
        if (normalLines.size() == 2) {
            s.matches(normalLines[0], kStamp + R"(QVZURODirizoz::initializeCommon\(common\.txt\): Reading data\.)",
                      "initialise line");
            s.matches(normalLines[1],
                      kStamp +
                          "ERROR: QVZURODirizozImpl::isInitialized: not all initialization requirements are "
                          "met, m_isInitialized:1; m_rinEphemeris->size\\(gpstk::SatID::systemGPS\\): 0; "
                          "m_rinEphemeris->size\\(gpstk::SatID::systemGlonass\\):0; "
                          "m_rinEphemeris->size\\(gpstk::SatID::systemGalileo\\): 0; "
                          "m_rinEphemeris->size\\(gpstk::SatID::systemBeiDou\\): 00",
                      "counts line");
        }
    });
}

TEST_F(LoggerTest, OwnFileServesBothLogsWithOneOpeningLine)
{
    EXPECT_SCENARIO([](Scenario& s) {
        CLogger* logger = CLogger::getInstance();
        logger->getNormal() << "first" << std::endl;
        logger->getDebug() << "second" << std::endl;
        // Two takes of a stream for one line give two prefixes.
        logger->getNormal() << "a ";
        logger->getNormal() << "b" << std::endl;
        const std::vector<std::string> log = lines(fileText(kLogFile));
        s.check(log.size() == 4, "four lines");
        if (log.size() != 4)
            return;
        s.matches(log[0], kOpening, "opening line");
        s.matches(log[1], kStamp + "first", "normal line");
        s.matches(log[2], kStamp + "second", "debug line");
        s.matches(log[3], kStamp + "a " + kStamp + "b", "two prefixes");
    });
}

TEST_F(LoggerTest, StreamsHandedInAndTakenOver)
{
    EXPECT_SCENARIO([](Scenario& s) {
        CLogger* logger = CLogger::getInstance();
        std::ostringstream debug;
        logger->setDebugStream(&debug);
        logger->setNormalStream(nullptr);  // ignored
        logger->getNormal() << "to the debug stream" << std::endl;
        logger->getNormal() << "again" << std::endl;
        const std::vector<std::string> got = lines(debug.str());
        s.check(got.size() == 3, "three lines in the debug stream");
        if (got.size() == 3) {
            s.matches(got[0], kOpening, "opening line");
            s.matches(got[1], kStamp + "to the debug stream", "first line");
            s.matches(got[2], kStamp + "again", "second line");
        }

        // With only a normal stream the debug log takes it over with its own opening line.
        std::ostringstream normal;
        logger->setNormalStream(&normal);
        logger->releaseStream(&debug);
        logger->getDebug() << "traced" << std::endl;
        const std::vector<std::string> traced = lines(normal.str());
        s.check(traced.size() == 2, "two lines in the normal stream");
        if (traced.size() == 2) {
            s.matches(traced[0], R"(=== Debug Logger for QV-ZURODirizoz v 2\.01 \(Build .*\) ===)", "debug opening");
            s.matches(traced[1], kStamp + "traced", "debug line");
        }
        s.check(!fs::exists(kLogFile), "no own file");
        logger->releaseStream(&normal);
    });
}

TEST_F(LoggerTest, SecondFacadeRedirectsEveryFacade)
{
    EXPECT_SCENARIO([](Scenario& s) {
        QVZURODirizoz::QVZURODirizoz first;
        std::ostringstream normal, debug;
        QVZURODirizoz::QVZURODirizoz second(&normal, &debug);
        first.initializeCommon("by the first");
        s.check(normal.str().find("initializeCommon(by the first)") != std::string::npos,
                "the first facade logs to the second's stream");
        s.check(fileText(kLogFile).find("by the first") == std::string::npos, "not to the own file");
        CLogger::getInstance()->releaseStream(&normal);
        CLogger::getInstance()->releaseStream(&debug);
    });
}

TEST_F(LoggerTest, ReleasedStreamIsNeverWrittenAgain)
{
    // Without the release the next line would go through a destroyed stream.
    EXPECT_SCENARIO([](Scenario& s) {
        auto normal = std::make_unique<std::ostringstream>();
        auto debug = std::make_unique<std::ostringstream>();
        {
            QVZURODirizoz::QVZURODirizoz facade(normal.get(), debug.get());
        }
        CLogger::getInstance()->releaseStream(normal.get());
        CLogger::getInstance()->releaseStream(debug.get());
        normal.reset();
        debug.reset();

        QVZURODirizoz::QVZURODirizoz later;
        later.initializeCommon("after the release");
        const std::string log = fileText(kLogFile);
        s.check(log.find("initializeCommon(after the release)") != std::string::npos, "logged to the own file");
        s.matches(lines(log).at(0), kDebugOpening, "own file opens normally");
    });
}

TEST_F(LoggerTest, DebugLogOpeningTheOwnFileWritesTheDebugBanner)
{
    EXPECT_SCENARIO([](Scenario& s) {
        CLogger* logger = CLogger::getInstance();
        logger->getDebug() << "traced" << std::endl;
        logger->getNormal() << "reported" << std::endl;
        const std::vector<std::string> log = lines(fileText(kLogFile));
        s.check(log.size() == 3, "three lines, got " + std::to_string(log.size()));
        if (log.size() != 3)
            return;
        s.matches(log[0], kDebugOpening, "debug opening line");
        s.matches(log[1], kStamp + "traced", "debug line");
        s.matches(log[2], kStamp + "reported", "normal line without a second opening");
    });
}

TEST_F(LoggerTest, DestroyedFacadeTakesItsStreamsAlong)
{
    // A facade and its streams in one scope, then a facade without streams: the second
    // must not write into the streams of the first.
    EXPECT_SCENARIO([](Scenario& s) {
        {
            std::ostringstream normal, debug;
            QVZURODirizoz::QVZURODirizoz facade(&normal, &debug);
            facade.initializeCommon("in the scope");
            s.check(normal.str().find("initializeCommon(in the scope)") != std::string::npos, "scoped log");
        }
        QVZURODirizoz::QVZURODirizoz later;
        later.initializeCommon("after the scope");
        CLogger::getInstance()->getDebug() << "traced after the scope" << std::endl;
        const std::string log = fileText(kLogFile);
        s.check(log.find("initializeCommon(after the scope)") != std::string::npos, "normal line in the own file");
        s.check(log.find("traced after the scope") != std::string::npos, "debug line in the own file");
    });
}

TEST_F(LoggerTest, StreamsOfLivingFacadesStayInUse)
{
    EXPECT_SCENARIO([](Scenario& s) {
        std::ostringstream sharedNormal, sharedDebug, otherNormal, otherDebug;
        QVZURODirizoz::QVZURODirizoz first(&sharedNormal, &sharedDebug);
        {
            // A second facade on the same streams leaves them to the first when it goes.
            QVZURODirizoz::QVZURODirizoz second(&sharedNormal, &sharedDebug);
        }
        first.initializeCommon("shared streams");
        s.check(sharedNormal.str().find("initializeCommon(shared streams)") != std::string::npos,
                "still the shared stream");
        {
            // A newer facade with streams of its own redirects the logs while it lives ...
            QVZURODirizoz::QVZURODirizoz other(&otherNormal, &otherDebug);
            first.initializeCommon("while the other lives");
            s.check(otherNormal.str().find("initializeCommon(while the other lives)") != std::string::npos,
                    "the newer facade's stream");
        }
        // ... and the logs return to the streams of the facade still alive.
        first.initializeCommon("after the other");
        CLogger::getInstance()->getDebug() << "traced after the other" << std::endl;
        s.check(sharedNormal.str().find("initializeCommon(after the other)") != std::string::npos,
                "back to the shared normal stream");
        s.check(sharedDebug.str().find("traced after the other") != std::string::npos,
                "back to the shared debug stream");
        s.check(!fs::exists(kLogFile), "no own file");

        // A moved facade hands its streams on with it.
        QVZURODirizoz::QVZURODirizoz moved(std::move(first));
        moved.initializeCommon("moved");
        s.check(sharedNormal.str().find("initializeCommon(moved)") != std::string::npos, "moved facade logs");
    });
}

namespace {

// A string buffer that counts the flushes reaching it.
class CountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
    int sync() override
    {
        ++syncs;
        return std::stringbuf::sync();
    }
};

}  // namespace

TEST_F(LoggerTest, FlushesWaitForTheLastHold)
{
    EXPECT_SCENARIO([](Scenario& s) {
        CountingBuffer normalBuffer, debugBuffer;
        std::ostream normal(&normalBuffer), debug(&debugBuffer);
        CLogger* logger = CLogger::getInstance();
        logger->setNormalStream(&normal);
        logger->setDebugStream(&debug);
        {
            const CLogger::FlushHold outer;
            {
                const CLogger::FlushHold inner;
                logger->getDebug() << "held line\n";
                logger->flush();
                logger->flush();
            }
            s.check(normalBuffer.syncs == 0 && debugBuffer.syncs == 0, "no flush while a hold lives");
        }
        s.check(normalBuffer.syncs == 1 && debugBuffer.syncs == 1, "one flush when the last hold ends");
        s.check(debugBuffer.str().find("held line") != std::string::npos, "the held line arrived");
        {
            const CLogger::FlushHold unused;
        }
        s.check(debugBuffer.syncs == 1, "a hold nobody asked to flush flushes nothing");
        logger->flush();
        s.check(normalBuffer.syncs == 2 && debugBuffer.syncs == 2, "without a hold a flush is at once");
        logger->releaseStream(&normal);
        logger->releaseStream(&debug);
    });
}

// The stamps are the same whether the logger writes them or hands them out for the caller's
// line to carry.
TEST_F(LoggerTest, FurtherLinesOfOneRecordRepeatItsStamp)
{
    EXPECT_SCENARIO([](Scenario& s) {
        using Line = std::function<std::ostream&(CLogger&)>;
        const auto carried = [](std::ostream& (CLogger::*get)(std::string_view&)) {
            return [get](CLogger& logger) -> std::ostream& {
                std::string_view stamp;
                std::ostream& stream = (logger.*get)(stamp);
                return stream << stamp;
            };
        };
        const struct {
            const char* name;
            Line newRecord, sameMoment;
        } ways[] = {
            {"written by the logger", [](CLogger& l) -> std::ostream& { return l.getDebug(); },
             [](CLogger& l) -> std::ostream& { return l.getDebugOfSameMoment(); }},
            {"carried by the line", carried(&CLogger::getDebugUnstamped),
             carried(&CLogger::getDebugOfSameMomentUnstamped)},
        };
        for (const auto& way : ways) {
            const std::string name = std::string(way.name) + ": ";
            std::ostringstream debug;
            CLogger* logger = CLogger::getInstance();
            logger->setDebugStream(&debug);
            way.newRecord(*logger) << "record\n";
            usleep(20000);  // the clock's milliseconds move on; a repeated stamp does not
            way.sameMoment(*logger) << "its next line\n";
            way.newRecord(*logger) << "a new record\n";
            const std::vector<std::string> log = lines(debug.str());
            logger->releaseStream(&debug);
            s.check(log.size() == 3, name + "three lines, got " + std::to_string(log.size()));
            if (log.size() != 3)
                continue;
            s.matches(log[0], kStamp + "record", name + "record line");
            const std::string stamp = log[0].substr(0, log[0].size() - std::string("record").size());
            s.check(log[1] == stamp + "its next line", name + "same stamp: '" + log[1] + "' after '" + log[0] + "'");
            s.check(log[2].rfind(stamp, 0) != 0, name + "a new record reads the clock again: '" + log[2] + "'");
        }
    });
}

// Before any stamp of the thread, a further line of a record gets a stamp of its own.
TEST_F(LoggerTest, FurtherLineBeforeAnyStampGetsItsOwn)
{
    for (bool carried : {false, true}) {
        EXPECT_SCENARIO([carried](Scenario& s) {
            std::ostringstream debug;
            CLogger* logger = CLogger::getInstance();
            logger->setDebugStream(&debug);
            if (carried) {
                std::string_view stamp;
                logger->getDebugOfSameMomentUnstamped(stamp) << stamp << "before any stamp\n";
            } else {
                logger->getDebugOfSameMoment() << "before any stamp\n";
            }
            const std::vector<std::string> log = lines(debug.str());
            logger->releaseStream(&debug);
            s.check(log.size() == 1, "one line, got " + std::to_string(log.size()));
            if (!log.empty())
                s.matches(log[0], kStamp + "before any stamp", "a stamp of its own when none was made");
        });
    }
}
