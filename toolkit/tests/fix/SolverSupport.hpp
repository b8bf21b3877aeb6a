#pragma once
// What the solver tests share: the receiver site, weight matrices and the
// solved position.

#include "SyntheticSky.hpp"

#include "gpstk/Matrix.hpp"
#include "gpstk/PRSolutionOtdoa.hpp"

#include <cstddef>
#include <vector>

namespace fixtest
{

   /// The receiver site of the solver tests (degrees, metres).
   inline constexpr double kLat = 48.1, kLon = 11.5, kHeight = 520.0;

   /// No E-CID rows.
   inline const gpstk::Matrix<double> kNoEcid(0, 4);

   inline gpstk::Matrix<double> diagonal(const std::vector<double>& w)
   {
      gpstk::Matrix<double> m(w.size(), w.size(), 0.0);
      for (std::size_t i = 0; i < w.size(); ++i)
         m(i, i) = w[i];
      return m;
   }

   inline gpstk::Matrix<double> identity(std::size_t n, double w = 1.0)
   {
      return diagonal(std::vector<double>(n, w));
   }

   inline Vec3 solvedPosition(const gpstk::PRSolutionOtdoa& s)
   {
      return {s.Solution[0], s.Solution[1], s.Solution[2]};
   }

}  // namespace fixtest
