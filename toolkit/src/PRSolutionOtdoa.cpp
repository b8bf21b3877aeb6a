#include "gpstk/PRSolutionOtdoa.hpp"

#include "fix/PositionLeastSquares.hpp"
#include "gpstk/Exception.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace gpstk
{

   using namespace fix_detail;

   namespace
   {

      using SystemList = std::vector<SatID::SatelliteSystem>;

      Eigen::MatrixXd toEigen(const Matrix<double>& m)
      {
         Eigen::MatrixXd e(m.rows(), m.cols());
         for (std::size_t i = 0; i < m.rows(); ++i)
            for (std::size_t j = 0; j < m.cols(); ++j)
               e(i, j) = m(i, j);
         return e;
      }

      Eigen::VectorXd toEigen(const Vector<double>& v)
      {
         Eigen::VectorXd e(v.size());
         for (std::size_t i = 0; i < v.size(); ++i)
            e(i) = v[i];
         return e;
      }

      Vector<double> toVector(const Eigen::VectorXd& e)
      {
         Vector<double> v(e.size(), 0.0);
         for (Eigen::Index i = 0; i < e.size(); ++i)
            v[i] = e(i);
         return v;
      }

      Matrix<double> toMatrix(const Eigen::MatrixXd& e)
      {
         Matrix<double> m(e.rows(), e.cols(), 0.0);
         for (Eigen::Index i = 0; i < e.rows(); ++i)
            for (Eigen::Index j = 0; j < e.cols(); ++j)
               m(i, j) = e(i, j);
         return m;
      }

      /// The system list, filled from the satellites when empty; every satellite's
      /// system must be in it.
      SystemList checkedSystems(const std::vector<SatID>& sats, const SystemList& given)
      {
         SystemList systems = given;
         if (systems.empty())
         {
            for (const SatID& s : sats)
               if (std::find(systems.begin(), systems.end(), s.system) == systems.end())
                  systems.push_back(s.system);
            return systems;
         }
         for (const SatID& s : sats)
            if (std::find(systems.begin(), systems.end(), s.system) == systems.end())
               throw InvalidParameter(
                   "PRSolutionOtdoa: a satellite's system is missing from the system list");
         return systems;
      }

      /// OTDOA and E-CID rows of the matrices.
      struct CellRows
      {
         Eigen::Vector3d reference = Eigen::Vector3d::Zero();
         std::vector<OtdoaRow> otdoa;
         std::vector<Eigen::Vector3d> ecid;
      };

      CellRows cellRows(const Matrix<double>& otdoa, const Matrix<double>& ecid)
      {
         CellRows c;
         if (otdoa.rows() >= 2)
         {
            if (otdoa.cols() < 4)
               throw InvalidParameter("PRSolutionOtdoa: the OTDOA matrix needs 4 columns");
            c.reference = {otdoa(0, 0), otdoa(0, 1), otdoa(0, 2)};
            for (std::size_t i = 1; i < otdoa.rows(); ++i)
               c.otdoa.push_back({{otdoa(i, 0), otdoa(i, 1), otdoa(i, 2)}, otdoa(i, 3)});
         }
         if (ecid.rows() > 0)
         {
            if (ecid.cols() < 3)
               throw InvalidParameter("PRSolutionOtdoa: the E-CID matrix needs at least 3 columns");
            for (std::size_t i = 0; i < ecid.rows(); ++i)
               c.ecid.emplace_back(ecid(i, 0), ecid(i, 1), ecid(i, 2));
         }
         return c;
      }

      /// Weights of the kept satellite rows (indices into all `nSats`), the OTDOA
      /// rows and the height row, from the inverse measurement covariance.
      Eigen::MatrixXd weightsFor(const Eigen::MatrixXd& invMC, std::size_t nSats,
                                 const std::vector<int>& kept, std::size_t nOtdoa, bool height)
      {
         const std::size_t rest = nOtdoa + (height ? 1 : 0);
         const std::size_t n = kept.size() + rest;
         Eigen::MatrixXd w = Eigen::MatrixXd::Identity(n, n);
         if (invMC.rows() != invMC.cols())
            throw InvalidParameter(
                "PRSolutionOtdoa: the inverse measurement covariance is not square");
         const std::size_t size = static_cast<std::size_t>(invMC.rows());
         if (size == 0)
            return w;
         std::vector<int> index;  // row of invMC for each row of w, -1: weight 1
         if (size == nSats + rest)
         {
            index = kept;
            for (std::size_t k = 0; k < rest; ++k)
               index.push_back(static_cast<int>(nSats + k));
         }
         else if (size == rest)
         {
            index.assign(kept.size(), -1);
            for (std::size_t k = 0; k < rest; ++k)
               index.push_back(static_cast<int>(k));
         }
         else
            throw InvalidParameter(
                "PRSolutionOtdoa: the inverse measurement covariance does not match the "
                "satellite, OTDOA and height rows");
         for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
               if (index[i] >= 0 && index[j] >= 0)
                  w(i, j) = invMC(index[i], index[j]);
         return w;
      }

      Eigen::Vector3d positionPart(const Eigen::VectorXd& v)
      {
         return v.size() >= 3 ? Eigen::Vector3d(v.head<3>()) : Eigen::Vector3d::Zero();
      }

      /// Where the iteration starts when no a-priori position is given.
      Eigen::Vector3d defaultStart(const std::vector<SatelliteRow>& sats, const CellRows& cells)
      {
         Eigen::Vector3d sum = Eigen::Vector3d::Zero();
         int n = 0;
         for (const OtdoaRow& o : cells.otdoa)
            sum += o.station, ++n;
         if (!cells.otdoa.empty())
            sum += cells.reference, ++n;
         for (const Eigen::Vector3d& e : cells.ecid)
            sum += e, ++n;
         if (n > 0)
            return sum / n;
         for (const SatelliteRow& s : sats)
            sum += s.position;
         if (sum.norm() == 0.0)
            return sum;
         return sum.normalized() * kSemiMajorAxis;
      }

      /// A solve of one set of satellite rows, with the systems it used.
      struct Attempt
      {
         Result result;
         std::vector<int> kept;     // indices into all satellites
         std::vector<int> systems;  // indices into the system list, in order
         double criterion = std::numeric_limits<double>::infinity();
      };

      struct Setup
      {
         std::vector<SatelliteRow> rows;  // one per satellite; clock = index into the system list
         std::vector<bool> usable;
         CellRows cells;
         bool holdHeight = false;
         double heldHeight = 0.0;
         Eigen::MatrixXd invMC;
         std::function<double(double)> troposphere;
         Eigen::VectorXd apriori;  // may be empty
         std::size_t systemCount = 0;
      };

      Attempt solveSubset(const Setup& s, const std::vector<int>& kept, int maxIterations,
                          double limit, bool residualCriterion)
      {
         Attempt a;
         a.kept = kept;
         Problem p;
         p.satellites.reserve(kept.size());
         std::vector<int> clockOf(s.systemCount, -1);
         for (int i : kept)
         {
            SatelliteRow r = s.rows[i];
            if (clockOf[r.clock] < 0)
            {
               clockOf[r.clock] = static_cast<int>(a.systems.size());
               a.systems.push_back(r.clock);
            }
            r.clock = clockOf[r.clock];
            p.satellites.push_back(r);
         }
         p.clocks = static_cast<int>(a.systems.size());
         p.otdoaReference = s.cells.reference;
         p.otdoa = s.cells.otdoa;
         p.ecid = s.cells.ecid;
         p.holdHeight = s.holdHeight;
         p.heldHeight = s.heldHeight;
         p.weights = weightsFor(s.invMC, s.rows.size(), kept, p.otdoa.size(), p.holdHeight);
         p.troposphere = s.troposphere;

         Eigen::VectorXd start = Eigen::VectorXd::Zero(3 + p.clocks);
         const Eigen::Vector3d given = positionPart(s.apriori);
         start.head<3>() = given.norm() > 0.0 ? given : defaultStart(p.satellites, s.cells);
         for (int k = 0; k < p.clocks; ++k)
            if (s.apriori.size() > 3 + a.systems[k])
               start(3 + k) = s.apriori(3 + a.systems[k]);

         a.result = solve(p, start, maxIterations, limit);
         if (a.result.valid)
            a.criterion = (residualCriterion || given.norm() == 0.0)
                              ? a.result.rms
                              : (a.result.solution.head<3>() - given).norm();
         return a;
      }

      /// All ways of choosing k of the n indices.
      void combinations(int n, int k, std::vector<int>& current, int from,
                        std::vector<std::vector<int>>& out)
      {
         if (static_cast<int>(current.size()) == k)
         {
            out.push_back(current);
            return;
         }
         for (int i = from; i < n; ++i)
         {
            current.push_back(i);
            combinations(n, k, current, i + 1, out);
            current.pop_back();
         }
      }

      std::function<double(double)> troposphereOf(const TropModel* model)
      {
         if (model == nullptr || !model->isValid())
            return {};
         return [model](double elevation) { return model->correction(elevation); };
      }

      double heightOf(const Eigen::Vector3d& x)
      {
         return x.norm() > 0.0 ? toGeodetic(x).height : 0.0;
      }

      // The solver's inputs: a row per satellite from its line of `svp` (x, y, z,
      // corrected range) with the clock of its system, the cell rows and the settings.
      Setup makeSetup(const std::vector<SatID>& sats, const SystemList& systems,
                      const Matrix<double>& svp, const Matrix<double>& otdoa,
                      const Matrix<double>& ecid, bool underdetermined,
                      const Vector<double>& apriori, const Matrix<double>& invMC,
                      const TropModel* pTropModel)
      {
         Setup s;
         s.systemCount = systems.size();
         s.rows.reserve(sats.size());
         for (std::size_t i = 0; i < sats.size(); ++i)
         {
            const int clock = static_cast<int>(
                std::find(systems.begin(), systems.end(), sats[i].system) - systems.begin());
            s.rows.push_back({{svp(i, 0), svp(i, 1), svp(i, 2)}, svp(i, 3), clock});
         }
         s.cells = cellRows(otdoa, ecid);
         s.apriori = toEigen(apriori);
         s.holdHeight = underdetermined;
         s.heldHeight = heightOf(positionPart(s.apriori));
         s.invMC = toEigen(invMC);
         s.troposphere = troposphereOf(pTropModel);
         return s;
      }

   }  // namespace

   int PRSolutionOtdoa::PreparePRSolutionOtdoa(const CommonTime& Tr, std::vector<SatID>& Satellites,
                                               std::vector<SatID::SatelliteSystem>& Systems,
                                               const std::vector<double>& Pseudoranges,
                                               const XvtStore<SatID>* pEph,
                                               Matrix<double>& SVP) const
   {
      if (Satellites.size() != Pseudoranges.size())
         throw InvalidParameter(
             "PRSolutionOtdoa: satellite and pseudo-range lists differ in length");
      if (pEph == nullptr)
         throw InvalidParameter("PRSolutionOtdoa: no ephemeris store");
      Systems = checkedSystems(Satellites, Systems);
      SVP = Matrix<double>(Satellites.size(), 4, 0.0);
      int good = 0;
      for (std::size_t i = 0; i < Satellites.size(); ++i)
      {
         try
         {
            // The receiver clock cancels: transmit time = Tr - pr / c - satellite clock.
            CommonTime tt = Tr - Pseudoranges[i] / C_MPS;
            Xvt state = pEph->getXvt(Satellites[i], tt);
            tt -= state.clkbias + state.relcorr;
            state = pEph->getXvt(Satellites[i], tt);
            SVP(i, 0) = state.x[0];
            SVP(i, 1) = state.x[1];
            SVP(i, 2) = state.x[2];
            SVP(i, 3) = Pseudoranges[i] + C_MPS * (state.clkbias + state.relcorr);
            ++good;
         }
         catch (const Exception&)
         {
            for (int k = 0; k < 4; ++k)
               SVP(i, k) = 0.0;
         }
      }
      return good == 0 && !Satellites.empty() ? -4 : good;
   }

   int PRSolutionOtdoa::RAIMCompute(const CommonTime& Tr, std::vector<SatID>& Satellites,
                                    std::vector<SatID::SatelliteSystem>& Systems,
                                    const std::vector<double>& Pseudoranges,
                                    const Matrix<double>& invMC, const XvtStore<SatID>* pEph,
                                    const TropModel* pTropModel, const Matrix<double>& otdoa,
                                    const Matrix<double>& ecid, bool underdetermined,
                                    Vector<double>& residuals)
   {
      Valid = false;
      Nsvs = 0;
      Matrix<double> svp;
      const SystemList systems = checkedSystems(Satellites, Systems);
      SystemList prepared = systems;
      if (PreparePRSolutionOtdoa(Tr, Satellites, prepared, Pseudoranges, pEph, svp) !=
          static_cast<int>(Satellites.size()))
         return -4;

      const Setup s = makeSetup(Satellites, systems, svp, otdoa, ecid, underdetermined,
                                APrioriSolution, invMC, pTropModel);

      const int n = static_cast<int>(Satellites.size());
      std::vector<int> all(n);
      for (int i = 0; i < n; ++i)
         all[i] = i;

      const Attempt first =
          solveSubset(s, all, MaxNIterations, ConvergenceLimit, ResidualCriterion);
      // Observations beyond the unknowns with every satellite: the room for RAIM.
      const int spare = (n + static_cast<int>(s.cells.otdoa.size() + 3 * s.cells.ecid.size()) +
                         (s.holdHeight ? 1 : 0)) -
                        (3 + static_cast<int>(first.systems.size()));
      // The attempts chosen and best so far point at `first` or at the subsets' ones kept
      // here: the best subset's so far and the first stage's best that passes.
      const Attempt* chosen = nullptr;
      const Attempt* best = nullptr;
      std::optional<Attempt> bestOfSubsets, stageBest;
      int code = 0;
      if (spare <= 0)
      {
         if (first.result.valid)
            chosen = &first;
         code = -3;
      }
      else
      {
         if (first.result.valid)
            best = &first;
         if (first.result.valid && first.criterion <= RMSLimit)
            chosen = &first;
         for (int k = 1; !chosen && (NSatsReject < 0 || k <= NSatsReject) && k < n; ++k)
         {
            std::vector<std::vector<int>> rejected;
            std::vector<int> current;
            combinations(n, k, current, 0, rejected);
            for (const std::vector<int>& out : rejected)
            {
               std::vector<int> kept;
               std::set_difference(all.begin(), all.end(), out.begin(), out.end(),
                                   std::back_inserter(kept));
               std::vector<bool> seen(s.systemCount, false);
               int clocks = 0;
               for (int i : kept)
                  if (!seen[s.rows[i].clock])
                     seen[s.rows[i].clock] = true, ++clocks;
               const int room =
                   static_cast<int>(kept.size() + s.cells.otdoa.size() + 3 * s.cells.ecid.size()) +
                   (s.holdHeight ? 1 : 0) - (3 + clocks);
               if (room <= 0)
                  continue;  // a subset without redundancy cannot be tested
               Attempt a =
                   solveSubset(s, kept, MaxNIterations, ConvergenceLimit, ResidualCriterion);
               if (!a.result.valid)
                  continue;
               const bool bestSoFar = !best || a.criterion < best->criterion;
               if (a.criterion <= RMSLimit && (!stageBest || a.criterion < stageBest->criterion))
               {
                  if (bestSoFar)
                     stageBest = a;
                  else
                     stageBest = std::move(a);
               }
               if (bestSoFar)
               {
                  bestOfSubsets = std::move(a);
                  best = &*bestOfSubsets;
               }
            }
            if (stageBest)
               chosen = &*stageBest;  // ends the stages
         }
         if (chosen)
            code = chosen->result.maxSlope > SlopeLimit ? 1 : 0;
         else if (best)
         {
            chosen = best;
            code = 2;
         }
      }

      const Attempt& out = chosen ? *chosen : first;
      Solution = toVector(out.result.solution);
      NIterations = out.result.iterations;
      Convergence = out.result.convergence;
      if (!chosen)
      {
         Covariance = Matrix<double>();
         residuals = Vector<double>();
         RMSResidual = 0.0;
         MaxSlope = 0.0;
         return code != 0 ? code : first.result.code;
      }
      Covariance = toMatrix(out.result.covariance);
      residuals = toVector(out.result.residuals);
      RMSResidual = out.result.rms;
      MaxSlope = out.result.maxSlope;
      Nsvs = static_cast<int>(out.kept.size());
      std::vector<SatID> used;
      for (int i : out.kept)
         used.push_back(Satellites[i]);
      Satellites = used;
      SystemList usedSystems;
      for (int k : out.systems)
         usedSystems.push_back(systems[k]);
      Systems = usedSystems;
      Valid = true;
      return code;
   }

   int PRSolutionOtdoa::SimplePRSolutionOtdoa(
       const CommonTime&, const std::vector<SatID>& Satellites, const Matrix<double>& SVP,
       const Matrix<double>& otdoa, const Matrix<double>& ecid, bool underdetermined,
       const Matrix<double>& invMC, const TropModel* pTropModel, const int& maxIterations,
       const double& convergenceLimit, const std::vector<SatID::SatelliteSystem>& Systems,
       const Vector<double>& startSolution, Vector<double>& residuals, Vector<double>& slopes)
   {
      Valid = false;
      Nsvs = 0;
      if (SVP.rows() != Satellites.size() || (SVP.rows() > 0 && SVP.cols() < 4))
         throw InvalidParameter(
             "PRSolutionOtdoa: the satellite-position matrix needs one row of 4 per satellite");
      const SystemList systems = checkedSystems(Satellites, Systems);

      const Setup s = makeSetup(Satellites, systems, SVP, otdoa, ecid, underdetermined,
                                startSolution, invMC, pTropModel);
      std::vector<int> kept;
      for (std::size_t i = 0; i < s.rows.size(); ++i)
         if (s.rows[i].position.norm() > 0.0)
            kept.push_back(static_cast<int>(i));  // rows of zeros: no ephemeris

      const Attempt a = solveSubset(s, kept, maxIterations, convergenceLimit, true);
      // Solution in the order of the full system list; systems without satellites keep 0.
      Eigen::VectorXd sol = Eigen::VectorXd::Zero(3 + systems.size());
      sol.head<3>() = a.result.solution.head<3>();
      for (std::size_t k = 0; k < a.systems.size(); ++k)
         sol(3 + a.systems[k]) = a.result.solution(3 + k);
      Solution = toVector(sol);
      NIterations = a.result.iterations;
      Convergence = a.result.convergence;
      RMSResidual = a.result.rms;
      MaxSlope = a.result.maxSlope;
      residuals = toVector(a.result.residuals);
      slopes = toVector(a.result.slopes);
      Covariance = a.result.valid ? toMatrix(a.result.covariance) : Matrix<double>();
      Nsvs = a.result.valid ? static_cast<int>(kept.size()) : 0;
      Valid = a.result.valid;
      return a.result.code;
   }

}  // namespace gpstk
