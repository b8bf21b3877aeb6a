#pragma once

// Broadcast Keplerian orbit of the GPS-like systems: position and velocity
// in the Earth-fixed frame from the 16 broadcast quasi-Keplerian terms.

namespace gpstk::detail
{
   struct KeplerElements
   {
      double M0 = 0, dn = 0, dndot = 0, ecc = 0, A = 0, Adot = 0;
      double OMEGA0 = 0, i0 = 0, w = 0, OMEGAdot = 0, idot = 0;
      double Cuc = 0, Cus = 0, Crc = 0, Crs = 0, Cic = 0, Cis = 0;
      double toeSOW = 0;  ///< time of ephemeris, seconds of the system's week
   };

   struct KeplerConstants
   {
      double GM;      ///< m^3/s^2
      double omegaE;  ///< Earth rotation rate, rad/s
   };

   struct KeplerState
   {
      double pos[3];  ///< m, Earth-fixed
      double vel[3];  ///< m/s, Earth-fixed
      double E;       ///< eccentric anomaly, rad
      double sinE;    ///< its sine
      double A;       ///< semi-major axis at the time, m
   };

   /// State at tk seconds from the time of ephemeris. geoRotation selects
   /// the BeiDou GEO form: the orbit is computed in an inertial-like frame
   /// and turned by -5 degrees about X and by omegaE * tk about Z.
   KeplerState keplerState(const KeplerElements& el, double tk, const KeplerConstants& k,
                           bool geoRotation);

   /// Relativistic clock term F e sqrt(A) sin E in seconds,
   /// F = -2 sqrt(GM) / c^2, from the sine of the eccentric anomaly.
   double keplerRelativity(double GM, double ecc, double A, double sinE);
}
