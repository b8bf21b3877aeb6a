// Model records of the interface object: the handler's time, UTC and ionospheric model
// arrays, asked for at one instant and scaled into the caller's record. The arrays are the
// handler's and go back to it through its release function on every path. A missing or
// unready handler and a gnss a call does not serve are refused.

#include <Wrapper.hpp>

#include "CallFrame.hpp"
#include "ModelRecords.hpp"

#include <QVZURODirizoz/QVZURODirizoz.hpp>

#include <gpstk/MJD.hpp>
#include <gpstk/TimeSystem.hpp>

#include <memory>
#include <ostream>

namespace WrapperDll {

namespace {

// Lets unique_ptr hand the array back to the handler instead of calling delete[]. unique_ptr does
// not call it for a null pointer.
struct ReleaseModel {
    void operator()(const double* array) const { QVZURODirizoz::QVZURODirizoz::releaseArray(array); }
};
using ModelArray = std::unique_ptr<const double[], ReleaseModel>;

// mjd + msOfDay as a toolkit time, labelled (not converted) with system.
gpstk::CommonTime modelTime(int mjd, int msOfDay, gpstk::TimeSystem system)
{
    // The milliseconds become a fraction of a day: 43200000 ms gives 0.5, so mjd 58000 turns into
    // 58000.5. The value is built under the neutral system Any, and the label is put on
    // afterwards.
    gpstk::CommonTime t =
        gpstk::MJD(static_cast<double>(mjd) + static_cast<double>(msOfDay) / 86400000.0, gpstk::TimeSystem::Any)
            .convertToCommonTime();
    t.setTimeSystem(system);
    return t;
}

}  // namespace

// The checks run in a fixed order: handler, gnss, output record. The handler is asked for a model
// only after they pass. gnss selects the target system, while the instant itself is labelled GPS
// time. The last argument is unnamed and has no effect.
void Wrapper::GetGNSSTimeModel(unsigned id, _GNSS_TIME_MOD* out, int mjd, int msOfDay, GNSS gnss, GNSS)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetGNSSTimeModel]");
    m_debugLogFile << "[Wrapper::GetGNSSTimeModel] ZAZARuriver Initialized!" << std::endl;
    gpstk::TimeSystem target;
    switch (static_cast<int>(gnss)) {
    case GLO: target = gpstk::TimeSystem::GLO; break;
    case BDS: target = gpstk::TimeSystem::BDT; break;
    // refuse must not return: target has no value on this path and is used below.
    default: refuse("[Wrapper::GetGNSSTimeModel] gnss_id not supported!");
    }
    requireRecord(out, "[Wrapper::GetGNSSTimeModel]", "the time-model record");
    // The array is owned as soon as the handler returns it, so it is released even if building the
    // record throws. The caller's record is assigned from the finished result.
    const ModelArray a(handler.GetGNSSTimeModel(modelTime(mjd, msOfDay, gpstk::TimeSystem::GPS), target));
    *out = timeModelRecord(a.get());
}

// One system value serves twice here, as the label of the instant and as the choice of the model.
// GPS and GAL are served; any other gnss is refused before the record is checked.
void Wrapper::GetUTCMod1(unsigned id, _UTC_MOD_1* out, GNSS gnss, int mjd, int msOfDay)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetUTCMod1]");
    m_debugLogFile << "[Wrapper::GetUTCMod1] ZAZARuriver Initialized!" << std::endl;
    gpstk::TimeSystem system;
    switch (static_cast<int>(gnss)) {
    case GPS: system = gpstk::TimeSystem::GPS; break;
    case GAL: system = gpstk::TimeSystem::GAL; break;
    default: refuse("[Wrapper::GetUTCMod1] gnss_id not supported!");
    }
    requireRecord(out, "[Wrapper::GetUTCMod1]", "the UTC-model record");
    const ModelArray a(handler.getUTCMod1(modelTime(mjd, msOfDay, system), system));
    *out = utcModel1Record(a.get());
}

// Takes no gnss because the instant is fixed to GLONASS time; mjd and msOfDay must therefore
// already be given in that system, since modelTime only labels them.
void Wrapper::GetUTCMod3(unsigned id, _UTC_MOD_3* out, int mjd, int msOfDay)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetUTCMod3]");
    m_debugLogFile << "[Wrapper::GetUTCMod3] ZAZARuriver Initialized!" << std::endl;
    requireRecord(out, "[Wrapper::GetUTCMod3]", "the UTC-model record");
    const ModelArray a(handler.getUTCMod3(modelTime(mjd, msOfDay, gpstk::TimeSystem::GLO)));
    *out = utcModel3Record(a.get());
}

// Works like GetUTCMod3 with the instant labelled BeiDou time, so the caller supplies mjd and
// msOfDay in BDT.
void Wrapper::GetUTCMod5(unsigned id, _UTC_MOD_5* out, int mjd, int msOfDay)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetUTCMod5]");
    m_debugLogFile << "[Wrapper::GetUTCMod5] ZAZARuriver Initialized!" << std::endl;
    requireRecord(out, "[Wrapper::GetUTCMod5]", "the UTC-model record");
    const ModelArray a(handler.getUTCMod5(modelTime(mjd, msOfDay, gpstk::TimeSystem::BDT)));
    *out = utcModel5Record(a.get());
}

// Served for GPS alone. BDS is refused as well, although GetGNSSTimeModel accepts it.
void Wrapper::GetIonoKlobuchar(unsigned id, _IONO_KLUBUCHAR* out, GNSS gnss, int mjd, int msOfDay)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetIonoKlobuchar]");
    m_debugLogFile << "[Wrapper::GetIonoKlobuchar] ZAZARuriver Initialized!" << std::endl;
    // The enum is compared as int, so a value outside its enumerators is refused like any other.
    if (static_cast<int>(gnss) != GPS)
        refuse("[Wrapper::GetIonoKlobuchar] gnss_id not supported!");
    requireRecord(out, "[Wrapper::GetIonoKlobuchar]", "the Klobuchar record");
    const ModelArray a(handler.getIonoKlobuchar(modelTime(mjd, msOfDay, gpstk::TimeSystem::GPS)));
    *out = klobucharRecord(a.get());
}

// The counterpart of GetIonoKlobuchar for GAL: any other gnss is refused, and mjd and msOfDay are
// taken as Galileo time without conversion.
void Wrapper::GetIonoNeQuick(unsigned id, _IONO_NEQUICK* out, GNSS gnss, int mjd, int msOfDay)
{
    QVZURODirizoz::QVZURODirizoz& handler = requireReadyHandler(id, true, "[Wrapper::GetIonoNeQuick]");
    m_debugLogFile << "[Wrapper::GetIonoNeQuick] ZAZARuriver Initialized!" << std::endl;
    if (static_cast<int>(gnss) != GAL)
        refuse("[Wrapper::GetIonoNeQuick] gnss_id not supported!");
    requireRecord(out, "[Wrapper::GetIonoNeQuick]", "the NeQuick record");
    const ModelArray a(handler.getIonoNeQuick(modelTime(mjd, msOfDay, gpstk::TimeSystem::GAL)));
    *out = neQuickRecord(a.get());
}

}  // namespace WrapperDll
