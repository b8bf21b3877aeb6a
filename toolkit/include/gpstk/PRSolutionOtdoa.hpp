// Position solution from GNSS pseudo-ranges, LTE OTDOA range differences and
// E-CID cells, by iterated weighted least squares with RAIM.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/Matrix.hpp"
#include "gpstk/SatID.hpp"
#include "gpstk/TropModel.hpp"
#include "gpstk/Vector.hpp"
#include "gpstk/XvtStore.hpp"

#include <vector>

namespace gpstk
{

   /// Receiver position (ECEF X, Y, Z in metres) and one receiver clock term
   /// (metres) per satellite system, solved by Gauss-Newton iterations of a
   /// weighted least-squares problem. Each kind of row:
   ///
   /// GNSS rows, one per satellite: the pseudo-range corrected for the satellite
   ///   clock and relativity equals |S' - X| + b_sys + T(el), where S' is the
   ///   satellite's transmit-time position turned with the Earth during the
   ///   flight, b_sys the clock term of the satellite's system (its position in
   ///   the system list) and T the tropospheric delay at the elevation seen
   ///   from the current estimate (no delay without a model). Partials: minus
   ///   the line-of-sight unit vector, 1 in the clock column.
   ///
   /// OTDOA rows, one per neighbour cell. The OTDOA matrix has one row per cell
   ///   (X, Y, Z of its base station, RSTD in metres); row 0 is the reference
   ///   cell (its RSTD is ignored). Neighbour k's RSTD must equal
   ///   |X - B_k| - |X - B_0|. No clock enters. A matrix of fewer than two rows
   ///   adds no row.
   ///
   /// Height row (the under-determined case): when the flag is set, one row
   ///   holds the geodetic height of X at the height of the a-priori/start
   ///   position (0 m when that position is all zeros); its partial is the
   ///   ellipsoid normal at X.
   ///
   /// E-CID rows: each row of the E-CID matrix (X, Y, Z of a base station; the
   ///   fourth column is ignored) adds three rows X_k = B_k, each with weight
   ///   1 / 1000^2 (a 1 km cell), so E-CID pulls the position towards the cells;
   ///   alone they give the centroid of the cells (with the height held when
   ///   the flag is set).
   ///
   /// Weights: the inverse measurement covariance `invMC` covers, in this
   ///   order, the GNSS rows, the OTDOA rows and the height row. Its size may be
   ///   (GNSS + OTDOA + height): used as given; (OTDOA + height): the GNSS rows
   ///   get weight 1; 0: every row gets weight 1. Any other size throws
   ///   gpstk::Exception. E-CID rows always carry their fixed weight.
   ///
   /// Unknowns are 3 + the number of systems; observations the GNSS, OTDOA,
   /// height and 3 x E-CID rows. With fewer observations than unknowns there is
   /// no solution (code -3). The iteration starts at the a-priori/start
   /// position when it is not all zeros, else at the centroid of the cells,
   /// else on the ellipsoid below the mean satellite position; it has converged
   /// when the correction is below ConvergenceLimit, or below 1e-4 m and no
   /// longer shrinking (the numerical floor of ECEF doubles lies near 1e-8 m).
   ///
   /// RAIM (RAIMCompute): the solution of all satellites is tested; when its
   /// RMS residual exceeds RMSLimit, subsets without 1, 2, ... satellites
   /// (at most NSatsReject, -1: any number, as long as the subset keeps more
   /// observations than unknowns) are tried, and the first number of rejected
   /// satellites for which a subset passes gives the solution (the subset with
   /// the smallest RMS residual). With ResidualCriterion false, the distance of
   /// the solution from the a-priori position takes the place of the RMS
   /// residual. Rejected satellites are removed from the satellite list, and
   /// systems left without satellites from the system list.
   ///
   /// Transmit times: Tr - pseudo-range / c - satellite clock offset (the
   /// receiver clock offset cancels, since Tr is read on the receiver's clock).
   ///
   /// Read-backs after a run: Solution (X, Y, Z, then the clock terms in the
   /// order of the system list), Covariance, NIterations, Convergence,
   /// RMSResidual (RMS of the GNSS and OTDOA residuals, metres), MaxSlope
   /// (largest RAIM slope of those rows; 0 without redundancy), Nsvs (GNSS
   /// satellites used), isValid(). Residual vectors hold the GNSS rows of the
   /// satellites used (in satellite-list order), then the OTDOA rows.
   class PRSolutionOtdoa
   {
   public:
      PRSolutionOtdoa() = default;

      /// Result codes: 0 solution within the limits; 1 solution with a slope
      /// above SlopeLimit; 2 best solution with its RMS residual above RMSLimit;
      /// -1 no convergence within MaxNIterations; -2 singular problem;
      /// -3 not enough data for a RAIM solution (the solution is still valid
      /// when the observations just equal the unknowns); -4 no ephemeris for one
      /// or more satellites.
      int RAIMCompute(const CommonTime& Tr, std::vector<SatID>& Satellites,
                      std::vector<SatID::SatelliteSystem>& Systems,
                      const std::vector<double>& Pseudoranges, const Matrix<double>& invMC,
                      const XvtStore<SatID>* pEph, const TropModel* pTropModel,
                      const Matrix<double>& otdoa, const Matrix<double>& ecid, bool underdetermined,
                      Vector<double>& residuals);

      /// Satellite-position matrix for SimplePRSolutionOtdoa: one row per
      /// satellite, X, Y, Z at the transmit time (from Tr - pseudo-range / c,
      /// corrected for the satellite clock), and the pseudo-range corrected for
      /// the satellite clock and relativity. A satellite without ephemeris keeps
      /// a row of zeros, which the solution skips. Returns the number of
      /// satellites with ephemeris, or -4 when none has any. A system list that
      /// is empty is filled from the satellites.
      int PreparePRSolutionOtdoa(const CommonTime& Tr, std::vector<SatID>& Satellites,
                                 std::vector<SatID::SatelliteSystem>& Systems,
                                 const std::vector<double>& Pseudoranges,
                                 const XvtStore<SatID>* pEph, Matrix<double>& SVP) const;
      int PreparePRSolutionOtdoa(const CommonTime& Tr, std::vector<SatID>& Satellites,
                                 std::vector<SatID::SatelliteSystem>& Systems,
                                 const std::vector<double>& Pseudoranges,
                                 const XvtStore<SatID>& Eph, Matrix<double>& SVP) const
      {
         return PreparePRSolutionOtdoa(Tr, Satellites, Systems, Pseudoranges, &Eph, SVP);
      }

      /// One weighted solution over all rows (no RAIM) from `startSolution`
      /// (length 3 + systems; shorter vectors are padded with zeros). Returns
      /// 0, -1, -2 or -3 as RAIMCompute; isValid() tells whether the result is
      /// usable. Slopes are written in the order of the residuals.
      int SimplePRSolutionOtdoa(const CommonTime& Tr, const std::vector<SatID>& Satellites,
                                const Matrix<double>& SVP, const Matrix<double>& otdoa,
                                const Matrix<double>& ecid, bool underdetermined,
                                const Matrix<double>& invMC, const TropModel* pTropModel,
                                const int& maxIterations, const double& convergenceLimit,
                                const std::vector<SatID::SatelliteSystem>& Systems,
                                const Vector<double>& startSolution, Vector<double>& residuals,
                                Vector<double>& slopes);

      bool isValid() const { return Valid; }

      // Settings.
      double RMSLimit = 6.5;  ///< m
      double SlopeLimit = 1000.0;
      double ConvergenceLimit = 3.e-7;  ///< m
      int MaxNIterations = 10;
      int NSatsReject = -1;  ///< -1: no limit
      bool ResidualCriterion =
          true;  ///< false: judge subsets by distance from the a-priori position
      Vector<double> APrioriSolution;  ///< X, Y, Z (m), then clocks; empty or zeros: none

      // Results of the last run.
      Vector<double> Solution;
      Matrix<double> Covariance;
      int NIterations = 0;
      double Convergence = 0.0;
      double RMSResidual = 0.0;
      double MaxSlope = 0.0;
      int Nsvs = 0;

   private:
      bool Valid = false;
   };

}  // namespace gpstk
