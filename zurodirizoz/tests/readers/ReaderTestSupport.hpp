#pragma once
// Shared pieces of the reader tests: access to the worker's stores and readers, a worker
// with captured logs, and files of the test's own.

#include "QVZURODirizozImpl.hpp"
#include "TestText.hpp"
#include "WorkerAccess.hpp"

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace QVZURODirizoz {

namespace readertest {

using Access = QVZURODirizozImplTestAccess;
using QVZURODirizozTest::thrownText;

inline std::string dataFile(const std::string& name)
{
    return std::string(QV_TEST_DATA_DIR) + "/" + name;
}

// 2014-10-31 12:00 GPS, in GPS week 1816 like the records of gps_76193040.14n.
inline gpstk::CommonTime epoch2014()
{
    return gpstk::CivilTime(2014, 10, 31, 12, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
}

inline gpstk::CommonTime epoch2023()
{
    return gpstk::CivilTime(2023, 3, 14, 0, 0, 0.0, gpstk::TimeSystem::GPS).convertToCommonTime();
}

// A file in the working folder, removed at the end.
class TempFile {
public:
    TempFile(std::string path, const std::string& text) : m_path(std::move(path))
    {
        const std::filesystem::path parent = std::filesystem::path(m_path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent);
        std::ofstream(m_path, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// A worker whose logs are captured, taken back from the process-wide logger afterwards.
class WorkerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        m_workers.clear();
        CLogger::getInstance()->releaseStream(&m_normal);
        CLogger::getInstance()->releaseStream(&m_debug);
    }

    QVZURODirizozImpl& worker(std::size_t index = 0)
    {
        while (m_workers.size() <= index)
            m_workers.push_back(std::make_unique<QVZURODirizozImpl>(&m_normal, &m_debug));
        return *m_workers[index];
    }

    gpstk::Rinex3EphemerisStore& combined(std::size_t index = 0) { return Access::combined(worker(index)); }

    std::ostringstream m_normal;
    std::ostringstream m_debug;
    std::vector<std::unique_ptr<QVZURODirizozImpl>> m_workers;
};

template <typename F>
std::string toolkitErrorText(F&& f)
{
    try {
        f();
    } catch (const gpstk::Exception& e) {
        return e.getText(0);
    }
    return "<nothing thrown>";
}

}  // namespace readertest
}  // namespace QVZURODirizoz
