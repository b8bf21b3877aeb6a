#include <QVZURODirizoz/CLogger.hpp>

#include "LogLine.hpp"
#include "LogNumberFormat.hpp"
#include "VersionBanner.hpp"

#include <charconv>
#include <cstring>
#include <ctime>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>

namespace QVZURODirizoz {

CLogger* CLogger::instance = nullptr;

namespace {

// The last stamp a thread wrote, and the "minute:second:" text of its second.
struct StampText {
    time_t second = -1;
    char secondText[8] = {};
    std::size_t secondSize = 0;
    char text[16] = {};
    std::size_t size = 0;
};

StampText& lastStamp()
{
    thread_local StampText kept;
    return kept;
}

// "minute:second:millisecond:" of the current UTC time, decimal without leading zeros.
// UTC minutes and seconds follow from the count of seconds (it has no leap seconds), so no
// calendar conversion is needed. The "minute:second:" text is kept for the second it was
// made for: the lines of a second differ in their milliseconds alone.
std::string_view newTimeStamp()
{
    StampText& last = lastStamp();
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != last.second) {
        char* at = last.secondText;
        for (long part : {static_cast<long>((now.tv_sec / 60) % 60), static_cast<long>(now.tv_sec % 60)}) {
            at = std::to_chars(at, last.secondText + sizeof last.secondText, part).ptr;
            *at++ = ':';
        }
        last.secondSize = static_cast<std::size_t>(at - last.secondText);
        last.second = now.tv_sec;
    }
    std::memcpy(last.text, last.secondText, sizeof last.secondText);
    char* at = last.text + last.secondSize;
    const int ms = static_cast<int>(now.tv_nsec / 1000000);  // 0 to 999
    if (ms >= 100)
        *at++ = static_cast<char>('0' + ms / 100);
    if (ms >= 10)
        *at++ = static_cast<char>('0' + ms / 10 % 10);
    *at++ = static_cast<char>('0' + ms % 10);
    *at++ = ':';
    last.size = static_cast<std::size_t>(at - last.text);
    return {last.text, last.size};
}

// The stamp this thread made last, without reading the clock; a new one when there is none.
std::string_view lastTimeStamp()
{
    const StampText& last = lastStamp();
    if (last.size == 0)
        return newTimeStamp();
    return {last.text, last.size};
}

}  // namespace

CLogger::CLogger()
    : m_normalStream(nullptr), m_debugStream(nullptr), m_ownFile(nullptr), m_fileName("QV-ZURODirizoz.log")
{
}

CLogger::CLogger(const CLogger& other) = default;

CLogger* CLogger::getInstance()
{
    if (instance == nullptr)
        instance = new CLogger();
    return instance;
}

void CLogger::setNormalStream(std::ostream* stream)
{
    if (stream != nullptr)
        m_normalStream = stream;
}

void CLogger::setDebugStream(std::ostream* stream)
{
    if (stream != nullptr)
        m_debugStream = stream;
}

bool CLogger::releaseStream(const std::ostream* stream)
{
    if (stream == nullptr || stream == m_ownFile)
        return false;
    bool held = false;
    if (m_normalStream == stream) {
        m_normalStream = nullptr;
        held = true;
    }
    if (m_debugStream == stream) {
        m_debugStream = nullptr;
        held = true;
    }
    return held;
}

void CLogger::openOwnFile()
{
    // Opened (and truncated) once per process; it stays open until the process ends.
    if (m_ownFile == nullptr) {
        m_ownFile = new std::ofstream(m_fileName, std::ios::out | std::ios::trunc);
        useLogNumberFormat(*m_ownFile);
    }
}

std::ostream& CLogger::getNormal()
{
    if (m_normalStream == nullptr) {
        if (m_debugStream == nullptr) {
            openOwnFile();
            m_normalStream = m_ownFile;
            m_debugStream = m_ownFile;
        } else {
            m_normalStream = m_debugStream;
        }
        *m_normalStream << "=== Logger for " << s_versionBanner << " ===" << std::endl;
    }
    writeStamp(*m_normalStream, newTimeStamp());
    return *m_normalStream;
}

void CLogger::useLogNumberFormat(std::ostream& stream)
{
    stream.imbue(logNumberLocale());
}

CLogger::FlushHold::FlushHold()
{
    ++CLogger::getInstance()->m_flushHolds;
}

CLogger::FlushHold::~FlushHold()
{
    CLogger* logger = CLogger::getInstance();
    if (--logger->m_flushHolds == 0 && logger->m_flushAsked)
        logger->flush();
}

void CLogger::flush()
{
    if (m_flushHolds > 0) {
        m_flushAsked = true;
        return;
    }
    m_flushAsked = false;
    if (m_normalStream != nullptr)
        m_normalStream->flush();
    if (m_debugStream != nullptr && m_debugStream != m_normalStream)
        m_debugStream->flush();
}

bool CLogger::debugWanted() const
{
    return m_debugStream == nullptr || (m_debugStream->rdbuf() != nullptr && !m_debugStream->bad());
}

std::ostream& CLogger::getDebug()
{
    std::string_view stamp;
    std::ostream& stream = getDebugUnstamped(stamp);
    writeStamp(stream, stamp);
    return stream;
}

std::ostream& CLogger::getDebugUnstamped(std::string_view& stamp)
{
    if (m_debugStream == nullptr) {
        if (m_normalStream == nullptr) {
            openOwnFile();
            m_normalStream = m_ownFile;
            m_debugStream = m_ownFile;
        } else {
            m_debugStream = m_normalStream;
        }
        *m_debugStream << "=== Debug Logger for " << s_versionBanner << " ===" << std::endl;
    }
    stamp = newTimeStamp();
    return *m_debugStream;
}

std::ostream& CLogger::getDebugOfSameMoment()
{
    std::string_view stamp;
    std::ostream& stream = getDebugOfSameMomentUnstamped(stamp);
    writeStamp(stream, stamp);
    return stream;
}

std::ostream& CLogger::getDebugOfSameMomentUnstamped(std::string_view& stamp)
{
    if (m_debugStream == nullptr)
        return getDebugUnstamped(stamp);
    stamp = lastTimeStamp();
    return *m_debugStream;
}

}  // namespace QVZURODirizoz
