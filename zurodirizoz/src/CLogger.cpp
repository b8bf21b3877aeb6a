#include <QVZURODirizoz/CLogger.hpp>

#include "VersionBanner.hpp"

#include <ctime>
#include <fstream>
#include <ostream>
#include <string>

namespace QVZURODirizoz {

CLogger* CLogger::instance = nullptr;

namespace {

void writeTimeStamp(std::ostream& os)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    os << std::to_string(utc.tm_min) << ":" << std::to_string(utc.tm_sec) << ":"
       << std::to_string(now.tv_nsec / 1000000) << ":";
}

} // namespace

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
    if (m_ownFile == nullptr)
        m_ownFile = new std::ofstream(m_fileName, std::ios::out | std::ios::trunc);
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
    writeTimeStamp(*m_normalStream);
    return *m_normalStream;
}

std::ostream& CLogger::getDebug()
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
    writeTimeStamp(*m_debugStream);
    return *m_debugStream;
}

} // namespace QVZURODirizoz
