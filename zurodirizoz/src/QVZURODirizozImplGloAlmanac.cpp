// The worker's GLONASS almanac load.

#include "QVZURODirizozImpl.hpp"

#include <gpstk/CivilTime.hpp>

#include <exception>
#include <memory>
#include <string>

namespace QVZURODirizoz {

gpstk::CommonTime QVZURODirizozImpl::loadGloAlmanac(const std::string& fileName, gpstk::CommonTime date)
{
    if (fileName.empty()) {
        CLogger::getInstance()->getNormal()
            << "WARN: QVZURODirizoz::initialize(): You didn't provide a valid AGL almanac file." << std::endl;
        return gpstk::CommonTime();
    }
    try {
        const gpstk::CivilTime civil(date);
        // The new almanac replaces the held one only once it is read whole: a failed load
        // keeps the previous almanac, so the worker always holds one.
        m_gloAlmanac = std::make_unique<GloYumaData>(fileName, civil.year, civil.month, civil.day);
    } catch (const std::exception& e) {
        fail("QVZURODirizoz::initialize(): Caught std::Exception while loading GLONASS Yuma almanac file '" + fileName +
             "'. Details: " + e.what());
    }
    return date;
}

}  // namespace QVZURODirizoz
