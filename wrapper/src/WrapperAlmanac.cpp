// Almanac records of the interface object: a satellite's GPS, Galileo or BDS almanac and a
// GLONASS slot's almanac, scaled from copies of the handler's almanacs.

#include <Wrapper.hpp>

#include "AlmanacRecords.hpp"
#include "CallFrame.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/CivilTime.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/YumaAlmanacStore.hpp>

#include <cstdint>
#include <exception>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace WrapperDll {

namespace {

// Picks the handler's availability flag by system. GLONASS and unknown values end in the default,
// so a request for them is refused before any store is read.
bool almanacAvailable(const QVZURODirizoz::QVZURODirizoz& handler, GNSS gnss)
{
    switch (static_cast<int>(gnss)) {
    case GPS: return handler.isGpsAlmanacAvailable();
    case GAL: return handler.isGalAlmanacAvailable();
    case BDS: return handler.isBdsAlmanacAvailable();
    default: return false;
    }
}

// Returns the store by value, so the lookup runs on the caller's own copy. GPS has no case of its
// own and takes the default. That holds only because almanacAvailable has already turned away
// everything but GPS, GAL and BDS; a new system must be added in both switches.
gpstk::YumaAlmanacStore almanacOf(const QVZURODirizoz::QVZURODirizoz& handler, GNSS gnss)
{
    switch (static_cast<int>(gnss)) {
    case GAL: return handler.getGalAlmanac();
    case BDS: return handler.getBdsAlmanac();
    default: return handler.getGpsAlmanac();
    }
}

// Logs a failure on its way out of a filler, to the normal log and standard output.
void logPassing(std::ostream& normalLog, const std::string& tag, std::exception_ptr failure)
{
    // Rethrowing inside this try is how the type behind the exception_ptr is recovered. Nothing
    // rethrown here escapes, so the caller's own throw still passes on the original exception.
    std::string line;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        line = tag + " Exception caught: " + e.what();
    } catch (...) {
        line = tag + " Unknown Exception caught: ";
    }
    normalLog << line << std::endl;
    std::cout << line << std::endl;
}

}  // namespace

// Passes both flags on as 1 or 0: a loaded almanac on an uninitialized handler reads " Available:
// 1 Initialized: 0". The callers dereference the handler right after this call, so they rely on
// refuse not returning.
void Wrapper::refuseAlmanac(const char* tag, bool available, bool initialized)
{
    refuse(std::string(tag) + " ZAZARuriver Not Initialized or Almanac not Available!",
           std::string(" Available: ") + (available ? "1" : "0") + " Initialized: " + (initialized ? "1" : "0"));
}

void Wrapper::GetGPS_GAL_BDSAlmanac(unsigned id, _ALMANACELEMENT* out, unsigned svid, const _DAYTIME* date, GNSS gnss)
{
    static const char* const kTag = "[Wrapper::GetGpsAlmanac]";
    m_normalLogFile << "[Wrapper]: Calling GetGpsAlmanac" << std::endl;
    try {
        // An unknown id becomes a null handler, which makes both flags false and so shares the
        // refusal of a handler that is not ready.
        const auto it = m_handlers.find(id);
        const QVZURODirizoz::QVZURODirizoz* handler = it != m_handlers.end() ? it->second : nullptr;
        const bool available = handler && almanacAvailable(*handler, gnss);
        const bool initialized = handler && handler->isInitialized(true);
        if (!available || !initialized)
            refuseAlmanac(kTag, available, initialized);
        requireRecord(out, kTag, "the almanac record");
        requireRecord(date, kTag, "the date");
        const gpstk::YumaAlmanacStore store = almanacOf(*handler, gnss);
        // The date is labelled GPS time for Galileo and BDS as well, matching the GPS satellite
        // numbers used for the lookup.
        const gpstk::CommonTime time = gpstk::CivilTime(date->year, date->month, date->day, date->hour, date->minute,
                                                        date->second, gpstk::TimeSystem::GPS)
                                           .convertToCommonTime();
        // Every Yuma almanac is held under GPS satellite numbers.
        const gpstk::SatID sat(static_cast<std::uint16_t>(svid), gpstk::SatID::systemGPS);
        // If the lookup throws, the catch below logs it and the caller's record keeps its old
        // content, because out is assigned only after the conversion has succeeded.
        const gpstk::AlmOrbit orbit = store.findAlmanac(sat, time);
        *out = almanacRecord(orbit, static_cast<std::uint16_t>(svid), gnss);
        m_debugLogFile << kTag << " done." << std::endl;
        m_normalLogFile << "[Wrapper]: Calling GetGpsAlmanac Done" << std::endl;
    } catch (...) {
        logPassing(m_normalLogFile, kTag, std::current_exception());
        throw;
    }
}

// The date parameter is unnamed and unused, so a null date is accepted here, unlike in
// GetGPS_GAL_BDSAlmanac. The slot number alone selects the element.
void Wrapper::GetGloAlmanac(unsigned id, _ALMANACELEMENT_GLO* out, unsigned slot, const _DAYTIME*)
{
    static const char* const kTag = "[Wrapper::GetGloAlmanac]";
    m_normalLogFile << "[Wrapper]: Calling GetGloAlmanac" << std::endl;
    try {
        const auto it = m_handlers.find(id);
        const QVZURODirizoz::QVZURODirizoz* handler = it != m_handlers.end() ? it->second : nullptr;
        const bool initialized = handler && handler->isInitialized(true);
        const bool available = handler && handler->isGloAlmanacAvailable();
        if (!initialized || !available)
            refuseAlmanac(kTag, available, initialized);
        requireRecord(out, kTag, "the almanac record");
        // The readiness and null checks must stay ahead of this copy, since it dereferences the
        // handler.
        const QVZURODirizoz::GloYumaData almanac = handler->getGloAlmanac();
        const QVZURODirizoz::GloYumaDataElements element =
            almanac.GetGloYumaDataElementsAtPrn(static_cast<short>(static_cast<std::uint16_t>(slot)));
        *out = gloAlmanacRecord(element);
        m_debugLogFile << kTag << " done." << std::endl;
        m_normalLogFile << "[Wrapper]: Calling GetGloAlmanac Done" << std::endl;
    } catch (...) {
        // A failed call leaves its "Calling" line without a "Done" line; this entry stands in its
        // place, and the caller still receives the exception.
        logPassing(m_normalLogFile, kTag, std::current_exception());
        throw;
    }
}

}  // namespace WrapperDll
