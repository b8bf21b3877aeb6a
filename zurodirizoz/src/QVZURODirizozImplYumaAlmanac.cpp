// The worker's Yuma almanac load, shared by the GPS, Galileo and BeiDou almanacs.

#include "QVZURODirizozImpl.hpp"

#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <memory>
#include <string>

namespace QVZURODirizoz {

gpstk::CommonTime QVZURODirizozImpl::loadYumaAlmanac(std::unique_ptr<gpstk::YumaAlmanacStore>& slot,
                                                     const std::string& fileName)
{
    CLogger* logger = CLogger::getInstance();
    if (fileName.empty()) {
        logger->getNormal() << "WARN: QVZURODirizoz::initialize(): You didn't provide a valid Yuma almanac file."
                            << std::endl;
        return gpstk::CommonTime();
    }
    try {
        // The store's time of interest resolves the file's 10-bit weeks: the handler's
        // reference time once an initialiser has given one.
        if (slot)
            slot = std::make_unique<gpstk::YumaAlmanacStore>(m_referenceTime);
        slot->loadFile(fileName);
        logger->getDebug() << "QVZURODirizoz::initialize(): Loaded almanac file '" << fileName << "'" << std::endl;
        if (slot->size() != 0)
            return gpstk::GPSWeekSecond(slot->getInitialTime()).convertToCommonTime();
    } catch (const gpstk::Exception& e) {
        logger->getNormal() << "ERROR: QVZURODirizoz::initialize(): Caught gpstk::Exception while loading Yuma "
                               "almanac file '"
                            << fileName << "'. Details: " << e.getText() << std::endl;
        throw;
    }
    fail("QVZURODirizoz::initialize(): Failed to load Yuma almanac file '" + fileName +
         "': Almanac is still empty after reading the file");
}

}  // namespace QVZURODirizoz
