#include "SyntheticSky.hpp"

#include "gpstk/Exception.hpp"

#include <cmath>

namespace fixtest
{

   namespace
   {

      constexpr double kA = 6378137.0;
      constexpr double kE2 = 0.00669437999014;
      constexpr double kMu = 3.986005e14;
      constexpr double kOrbitRadius = kA + 20200e3 - 18137.0;  // 26560 km
      constexpr double kRad = 3.14159265358979323846 / 180.0;

      Vec3 plus(const Vec3& a, const Vec3& b, double k = 1.0)
      {
         return {a[0] + k * b[0], a[1] + k * b[1], a[2] + k * b[2]};
      }
      double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
      Vec3 cross(const Vec3& a, const Vec3& b)
      {
         return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
      }
      Vec3 scaled(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
      Vec3 frameTurn(const Vec3& p, double seconds)
      {
         const double c = std::cos(kOmegaE * seconds), s = std::sin(kOmegaE * seconds);
         return {c * p[0] + s * p[1], -s * p[0] + c * p[1], p[2]};
      }

      void enuAxes(double latDeg, double lonDeg, Vec3& e, Vec3& n, Vec3& u)
      {
         const double lat = latDeg * kRad, lon = lonDeg * kRad;
         e = {-std::sin(lon), std::cos(lon), 0.0};
         n = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
         u = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
      }

      void ecefToLatLon(const Vec3& x, double& latDeg, double& lonDeg)
      {
         const double p = std::hypot(x[0], x[1]);
         double lat = std::atan2(x[2], p * (1 - kE2));
         for (int i = 0; i < 8; ++i)
         {
            const double n = kA / std::sqrt(1 - kE2 * std::sin(lat) * std::sin(lat));
            const double h = p / std::cos(lat) - n;
            lat = std::atan2(x[2], p * (1 - kE2 * n / (n + h)));
         }
         latDeg = lat / kRad;
         lonDeg = std::atan2(x[1], x[0]) / kRad;
      }

   }  // namespace

   Vec3 geodeticToEcef(double latDeg, double lonDeg, double h)
   {
      const double lat = latDeg * kRad, lon = lonDeg * kRad;
      const double n = kA / std::sqrt(1 - kE2 * std::sin(lat) * std::sin(lat));
      return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
              (n * (1 - kE2) + h) * std::sin(lat)};
   }

   double distance(const Vec3& a, const Vec3& b)
   {
      return std::sqrt(dot(plus(a, b, -1.0), plus(a, b, -1.0)));
   }

   Vec3 offsetEnu(double latDeg, double lonDeg, double h, double east, double north, double up)
   {
      Vec3 e, n, u;
      enuAxes(latDeg, lonDeg, e, n, u);
      return plus(plus(plus(geodeticToEcef(latDeg, lonDeg, h), e, east), n, north), u, up);
   }

   gpstk::CommonTime epoch()
   {
      return gpstk::CommonTime(2459000L, 43200L, 0.0, gpstk::TimeSystem::GPS);
   }

   void SyntheticStore::add(const gpstk::SatID& sat, double azDeg, double elDeg, double clockBias,
                            double clockDrift, double relativity)
   {
      double lat = 0.0, lon = 0.0;
      ecefToLatLon(rx, lat, lon);
      Vec3 e, n, u;
      enuAxes(lat, lon, e, n, u);
      const double az = azDeg * kRad, el = elDeg * kRad;
      const Vec3 d =
          plus(plus(scaled(e, std::cos(el) * std::sin(az)), n, std::cos(el) * std::cos(az)), u,
               std::sin(el));
      const double b = dot(rx, d), c = dot(rx, rx) - kOrbitRadius * kOrbitRadius;
      const Vec3 p0 = plus(rx, d, -b + std::sqrt(b * b - c));
      // Orbit plane through p0, tilted so that the orbits are not all polar.
      Vec3 normal = cross(p0, Vec3{0.3, -0.5, 1.0});
      normal = scaled(normal, 1.0 / std::sqrt(dot(normal, normal)));
      const Vec3 q0 = cross(normal, p0);  // a quarter turn ahead, same radius
      orbits[sat] = Orbit{p0,        q0,         std::sqrt(kMu / std::pow(kOrbitRadius, 3)),
                          clockBias, clockDrift, relativity};
   }

   Vec3 SyntheticStore::positionAt(const gpstk::SatID& sat, const gpstk::CommonTime& t) const
   {
      const auto it = orbits.find(sat);
      if (it == orbits.end())
         throw gpstk::InvalidRequest("no orbit for this satellite");
      const Orbit& o = it->second;
      const double dt = t - t0;
      const double a = o.rate * dt;
      const Vec3 inertial = plus(scaled(o.p0, std::cos(a)), o.q0, std::sin(a));
      return frameTurn(inertial, dt);
   }

   gpstk::Xvt SyntheticStore::getXvt(const gpstk::SatID& sat, const gpstk::CommonTime& t) const
   {
      const Vec3 p = positionAt(sat, t);  // throws for an unknown satellite
      const Orbit& o = orbits.at(sat);
      const Vec3 pa = positionAt(sat, t + 0.5), pb = positionAt(sat, t - 0.5);
      gpstk::Xvt x;
      x.x = gpstk::Triple(p[0], p[1], p[2]);
      x.v = gpstk::Triple(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]);
      x.clkbias = o.bias + o.drift * (t - t0);
      x.clkdrift = o.drift;
      x.relcorr = o.rel;
      return x;
   }

   gpstk::CommonTime transmitTime(const gpstk::XvtStore<gpstk::SatID>& store,
                                  const gpstk::SatID& sat, const Vec3& at,
                                  const gpstk::CommonTime& T)
   {
      double flight = 0.07;
      for (int i = 0; i < 20; ++i)
      {
         const gpstk::Triple p = store.getXvt(sat, T - flight).x;
         flight = distance(frameTurn(Vec3{p[0], p[1], p[2]}, flight), at) / kC;
      }
      return T - flight;
   }

   Measurement measure(const gpstk::XvtStore<gpstk::SatID>& store, const gpstk::SatID& sat,
                       const Vec3& at, const gpstk::CommonTime& T, double bias)
   {
      const gpstk::CommonTime tt = transmitTime(store, sat, at, T);
      const gpstk::Xvt x = store.getXvt(sat, tt);
      const double pr = kC * (T - tt) + bias - kC * (x.clkbias + x.relcorr);
      return {T + bias / kC, pr};
   }

}  // namespace fixtest
