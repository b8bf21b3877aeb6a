#pragma once
// What the stages of the worker's position fix hand each other: the measurement rows of a
// report, the modelled GNSS inputs of the solver and the solver's outcome. Plain values,
// filled by one stage and read by the next (QVZURODirizozImplPositionFix.cpp and
// QVZURODirizozImplModelling.cpp).

#include <QVZURODirizoz/AGNSSMeasuredResults.hpp>

#include <gpstk/CommonTime.hpp>
#include <gpstk/DataStructures.hpp>
#include <gpstk/Matrix.hpp>
#include <gpstk/Position.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/TropModel.hpp>
#include <gpstk/Vector.hpp>
#include <gpstk/XvtStore.hpp>

#include <string>
#include <vector>

namespace QVZURODirizoz {

// The rows of one report: pseudo-ranges of the satellites that passed the kick-out, and the
// OTDOA and E-CID base-station matrices.
struct FixRows {
    gpstk::satTypeValueMap observations;  // C1 per satellite, metres
    gpstk::Matrix<double> otdoa;          // reference cell first, then the neighbours
    std::vector<int> sigmas;              // one per OTDOA neighbour, metres
    gpstk::Matrix<double> ecid;           // serving cell first; no rows without neighbours
    int nSat = 0;
    int nOtdoa = 0;  // OTDOA neighbours (rows - 1)
    int nEcid = 0;   // E-CID rows
};

// What the pseudo-range modeller gets.
struct ModellingInput {
    const gpstk::Position& reference;
    const gpstk::CommonTime& time;
    gpstk::TropModel& tropModel;
    const gpstk::satTypeValueMap& observations;
    const AGNSSMeasuredResults& measurements;  // for each satellite's RMS error
    const gpstk::XvtStore<gpstk::SatID>& ephemeris;
    int nOtdoa = 0;
    int nEcid = 0;
};

// The modeller's answer: the solver's GNSS inputs in the modeller's satellite order.
struct ModelledRanges {
    bool prepared = true;  // the modeller accepted the reference position
    bool enough = true;    // modelled satellites and cell rows make at least three
    std::string report;    // the modeller's part of the fix report
    std::vector<double> pseudoRanges;
    std::vector<gpstk::SatID> satellites;
    std::vector<gpstk::SatID::SatelliteSystem> systems;  // each system once, by first appearance
    std::vector<double> weights;                         // 1 / sigma^2 per satellite

    bool usable() const { return prepared && enough; }
};

// The solver's outcome as the pipeline reads it.
struct SolverRun {
    bool fix = false;                // a usable solution exists
    std::string report;              // the solver's part of the fix report
    gpstk::Vector<double> solution;  // X, Y, Z, then one clock term per system (metres)
    gpstk::Vector<double> residuals;
    int iterations = 300;
    double rss = -1.0;       // -1: no RSS
    int satellitesUsed = 0;  // residuals beyond this belong to no satellite
};

}  // namespace QVZURODirizoz
