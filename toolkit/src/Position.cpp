#include <gpstk/Position.hpp>

#include <gpstk/GNSSconstants.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      constexpr double DEG = std::numbers::pi / 180.0;

      // WGS 84, used when no ellipsoid is given. Plain constants, so that
      // positions built during static initialisation elsewhere are safe.
      constexpr double defaultA = WGS84_A;
      constexpr double defaultEccSquared = WGS84_ECC_SQUARED;

      /// Longitude folded into [0, 360).
      double foldLongitude(double lon)
      {
         double l = std::fmod(lon, 360.0);
         if (l < 0.0)
            l += 360.0;
         if (l >= 360.0)  // -tiny + 360 rounds to 360
            l = 0.0;
         return l;
      }

      std::string number(double v)
      {
         std::ostringstream oss;
         oss.precision(17);
         oss << v;
         return oss.str();
      }

      void checkLatitude(double lat, const char* what)
      {
         if (!(lat >= -90.0 && lat <= 90.0))
            throw GeometryException(std::string("Position: invalid ") + what + " latitude " +
                                    number(lat) + " (allowed -90 to 90 degrees)");
      }

      void checkFinite(double v, const char* what)
      {
         if (!std::isfinite(v))
            throw GeometryException(std::string("Position: ") + what + " is not a finite number");
      }

      void checkRadius(double rad)
      {
         if (!(rad >= 0.0))
            throw GeometryException("Position: invalid radius " + number(rad) +
                                    " (must not be negative)");
      }
   }

   double Position::POSITION_TOLERANCE = Position::ONE_MM_TOLERANCE;

   double Position::setPositionTolerance(double tol)
   {
      POSITION_TOLERANCE = tol;
      return POSITION_TOLERANCE;
   }

   Position& Position::setTolerance(double tol)
   {
      tolerance = tol;
      return *this;
   }

   Position::Position()
      : AEarth(defaultA), eccSquared(defaultEccSquared), tolerance(POSITION_TOLERANCE)
   {
   }

   Position::Position(double a, double b, double c, CoordinateSystem s, const EllipsoidModel* ell,
                      ReferenceFrame frame)
   {
      init(a, b, c, s, ell, frame);
   }

   Position::Position(const double ABC[3], CoordinateSystem s, const EllipsoidModel* ell,
                      ReferenceFrame frame)
   {
      init(ABC[0], ABC[1], ABC[2], s, ell, frame);
   }

   Position::Position(const Triple& ABC, CoordinateSystem s, const EllipsoidModel* ell,
                      ReferenceFrame frame)
   {
      init(ABC[0], ABC[1], ABC[2], s, ell, frame);
   }

   Position::Position(const Xvt& xvt)
   {
      init(xvt.x[0], xvt.x[1], xvt.x[2], Cartesian, nullptr, xvt.frame);
   }

   void Position::init(double a, double b, double c, CoordinateSystem s, const EllipsoidModel* ell,
                       ReferenceFrame frame)
   {
      AEarth = ell ? ell->a() : defaultA;
      eccSquared = ell ? ell->eccSquared() : defaultEccSquared;
      tolerance = POSITION_TOLERANCE;
      refFrame = frame;
      switch (s)
      {
      case Geodetic: setGeodetic(a, b, c); break;
      case Geocentric: setGeocentric(a, b, c); break;
      case Cartesian: setECEF(a, b, c); break;
      case Spherical: setSpherical(a, b, c); break;
      default:
         throw GeometryException("Position: cannot build a position in coordinate system " +
                                 convertSystemToString(s));
      }
   }

   std::string Position::convertSystemToString(CoordinateSystem sys)
   {
      switch (sys)
      {
      case Unknown: return "Unknown";
      case Geodetic: return "Geodetic";
      case Geocentric: return "Geocentric";
      case Cartesian: return "Cartesian";
      case Spherical: return "Spherical";
      }
      return "?";
   }

   std::string Position::getSystemName() const { return convertSystemToString(system); }

   Position& Position::setEllipsoidModel(const EllipsoidModel* ell)
   {
      if (!ell)
         throw GeometryException("Position::setEllipsoidModel: no ellipsoid given");
      AEarth = ell->a();
      eccSquared = ell->eccSquared();
      return *this;
   }

   Position& Position::setGeodetic(double lat, double lon, double ht, const EllipsoidModel* ell)
   {
      checkLatitude(lat, "geodetic");
      checkFinite(lon, "the longitude");
      checkFinite(ht, "the height");
      if (ell)
      {
         AEarth = ell->a();
         eccSquared = ell->eccSquared();
      }
      theArray = {lat, foldLongitude(lon), ht};
      system = Geodetic;
      return *this;
   }

   Position& Position::setGeocentric(double lat, double lon, double rad)
   {
      checkLatitude(lat, "geocentric");
      checkFinite(lon, "the longitude");
      checkRadius(rad);
      theArray = {lat, foldLongitude(lon), rad};
      system = Geocentric;
      return *this;
   }

   Position& Position::setSpherical(double th, double ph, double rad)
   {
      if (!(th >= 0.0 && th <= 180.0))
         throw GeometryException("Position: invalid theta " + number(th) +
                                 " (allowed 0 to 180 degrees)");
      checkFinite(ph, "phi");
      checkRadius(rad);
      theArray = {th, foldLongitude(ph), rad};
      system = Spherical;
      return *this;
   }

   Position& Position::setECEF(double x, double y, double z)
   {
      theArray = {x, y, z};
      system = Cartesian;
      return *this;
   }

   Position& Position::transformTo(CoordinateSystem sys)
   {
      if (sys == system)
         return *this;
      if (sys == Unknown)
         throw GeometryException(
             "Position::transformTo: cannot convert to coordinate system Unknown");
      const Triple xyz = cartesian();
      Triple out;
      switch (sys)
      {
      case Geodetic: convertCartesianToGeodetic(xyz, out, AEarth, eccSquared); break;
      case Geocentric: convertCartesianToGeocentric(xyz, out); break;
      case Spherical: convertCartesianToSpherical(xyz, out); break;
      default: out = xyz; break;
      }
      theArray = {out[0], out[1], out[2]};
      system = sys;
      return *this;
   }

   Position Position::asGeodetic() const
   {
      Position p(*this);
      p.transformTo(Geodetic);
      return p;
   }

   Position Position::asGeodetic(const EllipsoidModel* ell) const
   {
      Position p(*this);
      p.transformTo(Cartesian);
      p.setEllipsoidModel(ell);
      p.transformTo(Geodetic);
      return p;
   }

   Position Position::asECEF() const
   {
      Position p(*this);
      p.transformTo(Cartesian);
      return p;
   }

   Triple Position::cartesian() const
   {
      Triple xyz;
      switch (system)
      {
      case Geodetic: convertGeodeticToCartesian(*this, xyz, AEarth, eccSquared); break;
      case Geocentric: convertGeocentricToCartesian(*this, xyz); break;
      case Spherical: convertSphericalToCartesian(*this, xyz); break;
      default: xyz = Triple(theArray[0], theArray[1], theArray[2]); break;
      }
      return xyz;
   }

   Triple Position::geodetic() const
   {
      if (system == Geodetic)
         return Triple(theArray[0], theArray[1], theArray[2]);
      Triple llh;
      convertCartesianToGeodetic(cartesian(), llh, AEarth, eccSquared);
      return llh;
   }

   double Position::X() const { return system == Cartesian ? theArray[0] : cartesian()[0]; }
   double Position::Y() const { return system == Cartesian ? theArray[1] : cartesian()[1]; }
   double Position::Z() const { return system == Cartesian ? theArray[2] : cartesian()[2]; }

   double Position::geodeticLatitude() const { return geodetic()[0]; }

   double Position::geocentricLatitude() const
   {
      switch (system)
      {
      case Geocentric: return theArray[0];
      case Spherical: return 90.0 - theArray[0];
      default:
      {
         Triple llr;
         convertCartesianToGeocentric(cartesian(), llr);
         return llr[0];
      }
      }
   }

   double Position::longitude() const
   {
      if (system != Cartesian)
         return theArray[1];  // the same in the three angular systems
      Triple llr;
      convertCartesianToGeocentric(cartesian(), llr);
      return llr[1];
   }

   double Position::theta() const { return 90.0 - geocentricLatitude(); }
   double Position::phi() const { return longitude(); }

   double Position::radius() const
   {
      if (system == Geocentric || system == Spherical)
         return theArray[2];
      return cartesian().mag();
   }

   double Position::height() const { return geodetic()[2]; }

   double Position::radiusEarth(double geolat, double A, double eccSq)
   {
      const double s = std::sin(geolat * DEG);
      return A * std::sqrt((1.0 - eccSq * (2.0 - eccSq) * s * s) / (1.0 - eccSq * s * s));
   }

   double Position::radiusEarth() const
   {
      return radiusEarth(geodeticLatitude(), AEarth, eccSquared);
   }

   namespace
   {
      void geodeticToCartesian(const Triple& llh, Triple& xyz, double A, double eccSq)
      {
         const double lat = llh[0] * DEG, lon = llh[1] * DEG, h = llh[2];
         const double slat = std::sin(lat), clat = std::cos(lat);
         const double N = A / std::sqrt(1.0 - eccSq * slat * slat);
         xyz[0] = (N + h) * clat * std::cos(lon);
         xyz[1] = (N + h) * clat * std::sin(lon);
         xyz[2] = (N * (1.0 - eccSq) + h) * slat;
      }

      void cartesianToGeodetic(const Triple& xyz, Triple& llh, double A, double eccSq);

      /// The last answer of one conversion in this thread. A fix converts the same receiver
      /// position again and again (the reference in every stage, every satellite's geodetic
      /// elevation and azimuth); the conversion is then done once. Inputs are compared bit
      /// for bit.
      class LastConversion
      {
      public:
         template <class Convert>
         const Triple& of(const Triple& in, double A, double eccSq, Convert convert)
         {
            const std::array<std::uint64_t, 5> key = {
                std::bit_cast<std::uint64_t>(in[0]), std::bit_cast<std::uint64_t>(in[1]),
                std::bit_cast<std::uint64_t>(in[2]), std::bit_cast<std::uint64_t>(A),
                std::bit_cast<std::uint64_t>(eccSq)};
            if (!(valid && key == lastKey))
            {
               convert(in, out, A, eccSq);
               lastKey = key;
               valid = true;
            }
            return out;
         }

      private:
         std::array<std::uint64_t, 5> lastKey{};
         Triple out;
         bool valid = false;
      };
   }

   void Position::convertGeodeticToCartesian(const Triple& llh, Triple& xyz, double A, double eccSq)
   {
      thread_local LastConversion last;
      xyz = last.of(llh, A, eccSq, geodeticToCartesian);
   }

   void Position::convertCartesianToGeodetic(const Triple& xyz, Triple& llh, double A, double eccSq)
   {
      thread_local LastConversion last;
      llh = last.of(xyz, A, eccSq, cartesianToGeodetic);
   }

   namespace
   {
      void cartesianToGeodetic(const Triple& xyz, Triple& llh, double A, double eccSq)
      {
         const double X = xyz[0], Y = xyz[1], Z = xyz[2];
         const double p = std::hypot(X, Y);
         double lon = 0.0;
         if (p > 0.0)
            lon = foldLongitude(std::atan2(Y, X) / DEG);

         if (p == 0.0)
         {
            // On the polar axis: the pole (or the centre, which is put at the equator).
            const double b = A * std::sqrt(1.0 - eccSq);
            if (Z == 0.0)
               llh[0] = 0.0, llh[2] = -A;
            else
               llh[0] = Z > 0.0 ? 90.0 : -90.0, llh[2] = std::fabs(Z) - b;
            llh[1] = lon;
            return;
         }

         // Fixed-point iteration on the latitude; the height is taken from the
         // better-conditioned of the two projections.
         double lat = std::atan2(Z, p * (1.0 - eccSq));
         double h = 0.0;
         for (int i = 0; i < 20; ++i)
         {
            const double slat = std::sin(lat), clat = std::cos(lat);
            const double N = A / std::sqrt(1.0 - eccSq * slat * slat);
            if (std::fabs(clat) > std::fabs(slat))
               h = p / clat - N;
            else
               h = Z / slat - N * (1.0 - eccSq);
            const double next = std::atan2(Z, p * (1.0 - eccSq * N / (N + h)));
            const bool done = std::fabs(next - lat) < 1.0e-14;
            lat = next;
            if (done)
               break;
         }
         const double slat = std::sin(lat), clat = std::cos(lat);
         const double N = A / std::sqrt(1.0 - eccSq * slat * slat);
         h = std::fabs(clat) > std::fabs(slat) ? p / clat - N : Z / slat - N * (1.0 - eccSq);

         llh[0] = lat / DEG;
         llh[1] = lon;
         llh[2] = h;
      }
   }  // namespace

   void Position::convertGeocentricToCartesian(const Triple& llr, Triple& xyz)
   {
      const double lat = llr[0] * DEG, lon = llr[1] * DEG, r = llr[2];
      xyz[0] = r * std::cos(lat) * std::cos(lon);
      xyz[1] = r * std::cos(lat) * std::sin(lon);
      xyz[2] = r * std::sin(lat);
   }

   void Position::convertCartesianToGeocentric(const Triple& xyz, Triple& llr)
   {
      const double p = std::hypot(xyz[0], xyz[1]);
      llr[0] = (p == 0.0 && xyz[2] == 0.0) ? 0.0 : std::atan2(xyz[2], p) / DEG;
      llr[1] = p > 0.0 ? foldLongitude(std::atan2(xyz[1], xyz[0]) / DEG) : 0.0;
      llr[2] = xyz.mag();
   }

   void Position::convertSphericalToCartesian(const Triple& tpr, Triple& xyz)
   {
      const double th = tpr[0] * DEG, ph = tpr[1] * DEG, r = tpr[2];
      xyz[0] = r * std::sin(th) * std::cos(ph);
      xyz[1] = r * std::sin(th) * std::sin(ph);
      xyz[2] = r * std::cos(th);
   }

   void Position::convertCartesianToSpherical(const Triple& xyz, Triple& tpr)
   {
      Triple llr;
      convertCartesianToGeocentric(xyz, llr);
      tpr[0] = 90.0 - llr[0];
      tpr[1] = llr[1];
      tpr[2] = llr[2];
   }

   void Position::convertGeodeticToGeocentric(const Triple& llh, Triple& llr, double A,
                                              double eccSq)
   {
      Triple xyz;
      convertGeodeticToCartesian(llh, xyz, A, eccSq);
      convertCartesianToGeocentric(xyz, llr);
   }

   void Position::convertGeocentricToGeodetic(const Triple& llr, Triple& llh, double A,
                                              double eccSq)
   {
      Triple xyz;
      convertGeocentricToCartesian(llr, xyz);
      convertCartesianToGeodetic(xyz, llh, A, eccSq);
   }

   double Position::elevation(const Position& target) const
   {
      return cartesian().elvAngle(target.cartesian());
   }

   double Position::azimuth(const Position& target) const
   {
      return cartesian().azAngle(target.cartesian());
   }

   namespace
   {
      /// The sines and cosines of the last horizon of this thread: a fix takes every
      /// satellite's angles in the horizon of one receiver. Inputs are compared bit for bit.
      struct LastHorizon
      {
         std::uint64_t lat = 0, lon = 0;
         double sl = 0.0, cl = 0.0, so = 0.0, co = 0.0;
         bool valid = false;
      };

      /// East, north and up components of d in the ellipsoid horizon at
      /// geodetic latitude lat and longitude lon (deg).
      Triple localLevel(const Triple& d, double lat, double lon)
      {
         thread_local LastHorizon last;
         const std::uint64_t latBits = std::bit_cast<std::uint64_t>(lat);
         const std::uint64_t lonBits = std::bit_cast<std::uint64_t>(lon);
         if (!(last.valid && last.lat == latBits && last.lon == lonBits))
         {
            last.sl = std::sin(lat * DEG);
            last.cl = std::cos(lat * DEG);
            last.so = std::sin(lon * DEG);
            last.co = std::cos(lon * DEG);
            last.lat = latBits;
            last.lon = lonBits;
            last.valid = true;
         }
         const double sl = last.sl, cl = last.cl, so = last.so, co = last.co;
         return Triple(-so * d[0] + co * d[1], -sl * co * d[0] - sl * so * d[1] + cl * d[2],
                       cl * co * d[0] + cl * so * d[1] + sl * d[2]);
      }
   }

   double Position::elevationGeodetic(const Position& target) const
   {
      const Triple d = target.cartesian() - cartesian();
      const double len = d.mag();
      if (len == 0.0)
         throw GeometryException("Position::elevationGeodetic: target and origin coincide");
      const Triple llh = geodetic();
      const Triple enu = localLevel(d, llh[0], llh[1]);
      return std::atan2(enu[2], std::hypot(enu[0], enu[1])) / DEG;
   }

   namespace
   {
      double azimuthOf(const Triple& enu)
      {
         if (enu[0] == 0.0 && enu[1] == 0.0)
            return 0.0;  // straight up or down: no azimuth, report north
         double az = std::atan2(enu[0], enu[1]) / DEG;
         if (az < 0.0)
            az += 360.0;
         return az;
      }
   }

   double Position::azimuthGeodetic(const Position& target) const
   {
      const Triple d = target.cartesian() - cartesian();
      if (d.mag() == 0.0)
         throw GeometryException("Position::azimuthGeodetic: target and origin coincide");
      const Triple llh = geodetic();
      return azimuthOf(localLevel(d, llh[0], llh[1]));
   }

   void Position::elevationAzimuthGeodetic(const Position& target, double& elevation,
                                           double& azimuth) const
   {
      const Triple d = target.cartesian() - cartesian();
      if (d.mag() == 0.0)
         throw GeometryException("Position::elevationGeodetic: target and origin coincide");
      const Triple llh = geodetic();
      const Triple enu = localLevel(d, llh[0], llh[1]);
      elevation = std::atan2(enu[2], std::hypot(enu[0], enu[1])) / DEG;
      azimuth = azimuthOf(enu);
   }

   bool Position::operator==(const Position& right) const
   {
      if (AEarth != right.AEarth || eccSquared != right.eccSquared)
         return false;
      if (refFrame != right.refFrame)
         return false;
      return range(*this, right) < tolerance;
   }

   Position& Position::operator-=(const Position& right)
   {
      const CoordinateSystem sys = system;
      const Triple d = cartesian() - right.cartesian();
      setECEF(d);
      return transformTo(sys);
   }

   Position& Position::operator+=(const Position& right)
   {
      const CoordinateSystem sys = system;
      const Triple d = cartesian() + right.cartesian();
      setECEF(d);
      return transformTo(sys);
   }

   Position operator-(const Position& left, const Position& right)
   {
      Position p(left);
      p.setECEF(left.cartesian() - right.cartesian());
      return p;
   }

   Position operator+(const Position& left, const Position& right)
   {
      Position p(left);
      p.setECEF(left.cartesian() + right.cartesian());
      return p;
   }

   Position operator-(const Position& left, const Triple& right)
   {
      Position p(left);
      p.setECEF(left.cartesian() - right);
      return p;
   }

   Position operator+(const Position& left, const Triple& right)
   {
      Position p(left);
      p.setECEF(left.cartesian() + right);
      return p;
   }

   Position operator-(const Triple& left, const Position& right)
   {
      Position p(right);
      p.setECEF(left - right.cartesian());
      return p;
   }

   Position operator+(const Triple& left, const Position& right) { return right + left; }

   double range(const Position& A, const Position& B)
   {
      if (A.AEarth != B.AEarth || A.eccSquared != B.eccSquared)
         throw GeometryException("range: the two positions refer to different ellipsoids");
      return (A.cartesian() - B.cartesian()).mag();
   }

   std::string Position::asString() const
   {
      std::ostringstream oss;
      oss << *this;
      return oss.str();
   }

   std::ostream& operator<<(std::ostream& s, const Position& p)
   {
      switch (p.getCoordinateSystem())
      {
      case Position::Geodetic: return s << p[0] << " degN " << p[1] << " degE " << p[2] << " m";
      case Position::Geocentric: return s << p[0] << " degN " << p[1] << " degE " << p[2] << " m";
      case Position::Spherical: return s << p[0] << " deg " << p[1] << " deg " << p[2] << " m";
      case Position::Cartesian: return s << p[0] << " m " << p[1] << " m " << p[2] << " m";
      default: return s << "Unknown coordinate system";
      }
   }

}  // namespace gpstk
