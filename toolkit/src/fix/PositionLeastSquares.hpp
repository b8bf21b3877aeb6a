// Iterated weighted least squares for a receiver position from satellite
// pseudo-ranges, cell range differences, cell proximity and a held height.
// Internal to the toolkit library: no toolkit types, Eigen only.
#pragma once

#include <gpstk/GNSSconstants.hpp>

#include <Eigen/Dense>

#include <array>
#include <functional>
#include <vector>

namespace gpstk::fix_detail
{

   inline constexpr double kEarthRotation = 7.2921151467e-5;  // rad/s (WGS 84)
   inline constexpr double kSemiMajorAxis = WGS84_A;          // m
   inline constexpr double kEccentricitySq = WGS84_ECC_SQUARED;
   inline constexpr double kEcidSigma = 1000.0;      // m, one E-CID cell
   inline constexpr double kStagnationFloor = 1e-4;  // m, see solve()

   /// One satellite row: the satellite's ECEF position at its transmit time and
   /// the pseudo-range already corrected for the satellite clock and relativity.
   struct SatelliteRow
   {
      Eigen::Vector3d position;
      double pseudorange = 0.0;  // m
      int clock = 0;             // index of its receiver clock unknown
   };

   /// One OTDOA neighbour: its base station and the measured range difference
   /// |X - neighbour| - |X - reference| in metres.
   struct OtdoaRow
   {
      Eigen::Vector3d station;
      double rangeDifference = 0.0;
   };

   struct Problem
   {
      std::vector<SatelliteRow> satellites;
      int clocks = 0;  // number of receiver clock unknowns
      Eigen::Vector3d otdoaReference = Eigen::Vector3d::Zero();
      std::vector<OtdoaRow> otdoa;
      std::vector<Eigen::Vector3d> ecid;  // base stations of E-CID cells
      bool holdHeight = false;
      double heldHeight = 0.0;  // m above the ellipsoid
      /// Weights of the satellite rows, then the OTDOA rows, then the height row
      /// (square, symmetric; the inverse measurement covariance).
      Eigen::MatrixXd weights;
      /// Tropospheric delay (m) for an elevation in degrees; may be empty.
      std::function<double(double)> troposphere;
      bool earthRotation = true;
   };

   struct Result
   {
      int code = -3;  // 0 converged, -1 not converged, -2 singular, -3 too few rows
      bool valid = false;
      Eigen::VectorXd solution;  // X, Y, Z, then the clocks (m)
      Eigen::MatrixXd covariance;
      Eigen::VectorXd residuals;  // satellite rows, then OTDOA rows (m)
      Eigen::VectorXd slopes;     // same rows
      double rms = 0.0;           // of the residuals
      double maxSlope = 0.0;
      int iterations = 0;
      double convergence = 0.0;  // size of the last correction (m)
   };

   /// Number of observations (satellites, neighbours, height and three per E-CID
   /// cell) and of unknowns.
   int observationCount(const Problem& p);
   inline int unknownCount(const Problem& p) { return 3 + p.clocks; }

   /// Whether w is zero off its diagonal and finite on it.
   bool finiteDiagonal(const Eigen::MatrixXd& w);

   /// h' * w into htw, with the bits of Eigen's product; a w that finiteDiagonal() accepts
   /// (`diagonal`, known to the caller) takes one product per element.
   void weightedTranspose(const Eigen::MatrixXd& h, const Eigen::MatrixXd& w, bool diagonal,
                          Eigen::MatrixXd& htw);
   void weightedTranspose(const Eigen::MatrixXd& h, const Eigen::MatrixXd& w, Eigen::MatrixXd& htw);

   /// Gauss-Newton from `start` (length 3 + clocks). Converged when the
   /// correction is below `limit`, or when it is below kStagnationFloor and no
   /// longer shrinks (the numerical floor of ECEF doubles lies near 1e-8 m).
   Result solve(const Problem& p, const Eigen::VectorXd& start, int maxIterations, double limit);

   /// Geodetic latitude (rad) and height (m) of an ECEF point, and the unit normal.
   struct Geodetic
   {
      double latitude = 0.0, longitude = 0.0, height = 0.0;
      Eigen::Vector3d up = Eigen::Vector3d::UnitZ();
   };
   Geodetic toGeodetic(const Eigen::Vector3d& ecef);
   Eigen::Vector3d toEcef(double latitudeRad, double longitudeRad, double height);

   /// Elevation in degrees of `target` seen from `from` above the local horizon.
   double elevationDeg(const Eigen::Vector3d& from, const Eigen::Vector3d& target);
   /// The same with the local vertical of `from` (toGeodetic(from).up) at hand.
   double elevationDeg(const Eigen::Vector3d& from, const Eigen::Vector3d& target,
                       const Eigen::Vector3d& up);

   /// The Earth's turn during a signal's flight: the cosine and sine of its angle.
   struct FlightTurn
   {
      double c = 1.0, s = 0.0;
   };
   FlightTurn flightTurn(double seconds);

   /// A vector turned with the Earth: the frame of the signal's arrival.
   inline Eigen::Vector3d turned(const Eigen::Vector3d& v, const FlightTurn& t)
   {
      return {t.c * v.x() + t.s * v.y(), -t.s * v.x() + t.c * v.y(), v.z()};
   }

   /// The satellite position rotated by the Earth's turn during the signal's flight.
   inline Eigen::Vector3d rotateForFlight(const Eigen::Vector3d& sat, double seconds)
   {
      return turned(sat, flightTurn(seconds));
   }

}  // namespace gpstk::fix_detail
