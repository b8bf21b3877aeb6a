// Conversions between the toolkit's geometry types and Eigen vectors.
#pragma once

#include "gpstk/Position.hpp"
#include "gpstk/Triple.hpp"

#include <Eigen/Dense>

namespace gpstk::fix_detail
{

   /// ECEF coordinates (m) of a position in any coordinate system, converted once.
   inline Eigen::Vector3d ecefOf(const Position& p)
   {
      if (p.getCoordinateSystem() == Position::Cartesian)
         return {p.X(), p.Y(), p.Z()};
      const Position ecef = p.asECEF();
      return {ecef.X(), ecef.Y(), ecef.Z()};
   }

   inline Eigen::Vector3d vec(const Triple& t) { return {t[0], t[1], t[2]}; }

   inline Triple triple(const Eigen::Vector3d& v) { return Triple(v.x(), v.y(), v.z()); }

   /// A Cartesian position on the toolkit's WGS 84 ellipsoid.
   inline Position positionOf(const Eigen::Vector3d& v)
   {
      return Position(v.x(), v.y(), v.z(), Position::Cartesian);
   }

}  // namespace gpstk::fix_detail
