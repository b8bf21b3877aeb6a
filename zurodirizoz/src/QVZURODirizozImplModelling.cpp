// Atmosphere and satellite-clock modelling of the pseudo-ranges before the solver.

#include "QVZURODirizozImpl.hpp"

#include "LastFixSatelliteTable.hpp"
#include "LogLine.hpp"

#include <gpstk/IonoModelStore.hpp>
#include <gpstk/ModeledPR.hpp>

#include <algorithm>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

namespace QVZURODirizoz {

// Puts the observations through GPSTk's pseudo-range modeller and turns the satellites it accepts
// into parallel lists for the solver, in which range, weight and satellite share one index. A
// failed preparation or too few remaining measurements is not thrown here: flags and a report text
// carry it back, and computePositionFix refuses the fix. The corrected ranges take a side path
// into the last-fix table, where reportFix later adds the receiver clock. The worker must already
// hold an ionospheric model, because it is dereferenced unconditionally.
ModelledRanges QVZURODirizozImpl::modelPseudoranges(const ModellingInput& in) const
{
    CLogger* logger = CLogger::getInstance();
    ModelledRanges out;
    // The report's texts, made only for a failing stage.
    std::string report;
    gpstk::IonoModelStore ionoStore;
    ionoStore.addIonoModel(in.time, *m_ionoModel);
    gpstk::ModeledPR modeller(ionoStore, in.tropModel, in.ephemeris, gpstk::TypeID(1), true);

    // Stays 0 when the preparation fails, so the count test below then sees only the OTDOA and
    // ECID rows and may add a second text: with 2 OTDOA rows, 0 + 2 + 0 is below 3 and both texts
    // appear.
    std::size_t modelled = 0;
    const int code = modeller.Prepare(in.reference);
    if (code != 0) {
        std::ostringstream text;
        text << "ModeledPR::Prepare failed with error code " << code << '\n';
        report += text.str();
        out.prepared = false;
    } else {
        modeller.setMinElev(0);
        logger->getDebug() << "Doing ionospheric modeling using minimum satellite elevation of " << 0 << " degrees"
                           << '\n';
        modeller.modelResults(in.time, in.observations);
        modelled = modeller.availableSV.size();
        logger->getDebug() << "Process Model done: " << modelled << " satellite(s) modeled, "
                           << modeller.rejectedSV.size() << " satellite(s) rejected" << '\n';
    }

    // Counted again after refuseTooFewRows because the modeller may have rejected satellites
    // since. ECID rows count here: 2 modelled satellites and 1 ECID row reach 3 and pass.
    if (static_cast<int>(modelled) + in.nOtdoa + in.nEcid < 3) {
        std::ostringstream text;
        text << "Too few satellites/rstds/ecids (" << modelled << "/" << in.nOtdoa << "/" << in.nEcid
             << ") remaining after atmospheric modeling: Cannot do position solution";
        report += text.str();
        out.enough = false;
    }

    if (out.usable()) {
        LastFixSatelliteTable& table = LastFixSatelliteTable::instance();
        out.pseudoRanges.reserve(modelled);
        out.weights.reserve(modelled);
        out.satellites.reserve(modelled);
        // The modelling results are one record: its lines share the stamp of its first, and
        // on the plain path they are collected for one write.
        std::string_view stamp;
        std::ostream* first = nullptr;
        std::optional<LogLine> record;
        for (std::size_t i = 0; i < modelled; ++i) {
            const gpstk::SatID& satellite = modeller.availableSV[i];
            const PerGNSSSatelliteResult* found = findSatelliteResult(in.measurements, satellite);
            // A satellite without a measured result gets sigma 1 and so weight 1; a sigma of 2
            // gives 1 / (2 * 2) = 0.25 further down.
            const double sigma = found != nullptr ? found->getRMSErrorFractional() : 1.0;
            // The terms are all added, each with the sign the modeller gave it: 22000000 m
            // observed with clock bias 30000, relativity 5, ionosphere -4 and troposphere -3 gives
            // 22029998 m.
            const double corrected = modeller.observedPseudorange[i] + modeller.svClockBiases[i] +
                                     modeller.svRelativity[i] + modeller.ionoCorrections[i] +
                                     modeller.tropoCorrections[i];
            // The row of this satellite, so that the row's position and pseudo-range agree.
            const int row = table.rowOf(satellite);
            if (row >= 0)
                table.pseudoRange[row] = corrected;

            if (i == 0) {
                first = &logger->getDebugUnstamped(stamp);
                if (writesPlainNumbers(*first))
                    record.emplace(*first, 9);
                else
                    writeStamp(*first, stamp);
            }
            if (record) {
                // The text of the stream's own path below.
                long day = 0, msOfDay = 0;
                double fraction = 0.0;
                gpstk::TimeSystem system;
                modeller.svTxTime[i].getInternal(day, msOfDay, fraction, system);
                // Texts, widths and order have to change together with the stream branch, or the
                // log would depend on the path taken.
                LogLine& text = *record;
                text << stamp << "Modeling result ";
                text.width(6) << satellite << ": obsPR=";
                text.width(20) << modeller.observedPseudorange[i] << " m ===> modeled PR=";
                text.width(20) << corrected << " m --- iono corr=";
                text.width(14) << modeller.ionoCorrections[i] << " m, tropo corr=";
                text.width(14) << modeller.tropoCorrections[i] << " m, clock bias=";
                text.width(20) << modeller.svClockBiases[i] << " m, sv relativity=";
                text.width(14) << modeller.svRelativity[i] << " m, sv TGD=";
                text.width(14) << modeller.svTGD[i] << " m, sv TX Time=";
                text.width(14) << day << ' ' << msOfDay << ' ' << fraction << ' ' << system.asString();
                text << " s, RMSError=" << sigma << '\n';
            } else {
                std::ostream& line = i == 0 ? *first : logger->getDebugOfSameMoment();
                // The logger's stream outlives this line, so its format is put back afterwards and
                // does not leak into other messages.
                const auto flags = line.flags();
                const auto precision = line.precision(9);
                line << "Modeling result " << std::setw(6) << satellite << ": obsPR=" << std::setw(20)
                     << modeller.observedPseudorange[i] << " m ===> modeled PR=" << std::setw(20) << corrected
                     << " m --- iono corr=" << std::setw(14) << modeller.ionoCorrections[i]
                     << " m, tropo corr=" << std::setw(14) << modeller.tropoCorrections[i]
                     << " m, clock bias=" << std::setw(20) << modeller.svClockBiases[i]
                     << " m, sv relativity=" << std::setw(14) << modeller.svRelativity[i]
                     << " m, sv TGD=" << std::setw(14) << modeller.svTGD[i] << " m, sv TX Time=" << std::setw(14)
                     << modeller.svTxTime[i] << " s, RMSError=" << sigma << '\n';
                line.flags(flags);
                line.precision(precision);
            }

            // The solver gets the observed range; the corrected one goes only to the table and the
            // log.
            out.pseudoRanges.push_back(modeller.observedPseudorange[i]);
            out.weights.push_back(1.0 / (sigma * sigma));
            out.satellites.push_back(satellite);
            // Each system is listed once, in order of first appearance, and that place selects its
            // clock in the solution: GPS, GPS, Galileo gives the list GPS, Galileo, and reportFix
            // reads the Galileo clock from element 4.
            if (std::find(out.systems.begin(), out.systems.end(), satellite.system) == out.systems.end())
                out.systems.push_back(satellite.system);
        }
    }
    out.report = report;
    return out;
}

}  // namespace QVZURODirizoz
