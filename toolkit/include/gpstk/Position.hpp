#pragma once
// A point in geodetic, geocentric, Cartesian or spherical coordinates, with the conversions.

#include <gpstk/EllipsoidModel.hpp>
#include <gpstk/ReferenceFrame.hpp>
#include <gpstk/Triple.hpp>
#include <gpstk/Xvt.hpp>

#include <iosfwd>
#include <string>

namespace gpstk
{
   /// A point of the Earth-fixed space in one of four coordinate systems,
   /// with the ellipsoid (semi-major axis and eccentricity squared) that
   /// geodetic coordinates refer to. The Triple elements hold the coordinates
   /// of the current system:
   /// - Geodetic: geodetic latitude (deg), longitude (deg E, 0 to 360), height above the ellipsoid
   /// (m)
   /// - Geocentric: geocentric latitude (deg), longitude (deg E, 0 to 360), radius (m)
   /// - Cartesian: Earth-centred X, Y, Z (m)
   /// - Spherical: polar angle theta (deg from +Z), longitude phi (deg), radius (m)
   /// Angles are in degrees throughout. Without an ellipsoid WGS 84 is used.
   class Position : public Triple
   {
   public:
      enum CoordinateSystem
      {
         Unknown = 0,
         Geodetic,
         Geocentric,
         Cartesian,
         Spherical
      };

      static constexpr double ONE_CM_TOLERANCE = 0.01;
      static constexpr double ONE_MM_TOLERANCE = 0.001;
      static constexpr double ONE_UM_TOLERANCE = 0.000001;

      /// Distance (m) below which two positions compare equal; default 1 mm.
      static double POSITION_TOLERANCE;
      static double setPositionTolerance(double tol);
      static double getPositionTolerance() { return POSITION_TOLERANCE; }
      Position& setTolerance(double tol);

      /// The origin, Cartesian, WGS 84.
      Position();

      /// Coordinates a, b, c in system s; throws GeometryException for
      /// coordinates outside their range (latitude beyond +-90 deg, negative
      /// radius, theta outside 0 to 180 deg, non-finite angles, s Unknown).
      Position(double a, double b, double c, CoordinateSystem s = Cartesian,
               const EllipsoidModel* ell = nullptr, ReferenceFrame frame = ReferenceFrame::Unknown);
      Position(const double ABC[3], CoordinateSystem s = Cartesian,
               const EllipsoidModel* ell = nullptr, ReferenceFrame frame = ReferenceFrame::Unknown);
      Position(const Triple& ABC, CoordinateSystem s = Cartesian,
               const EllipsoidModel* ell = nullptr, ReferenceFrame frame = ReferenceFrame::Unknown);
      /// The satellite position of an Xvt, Cartesian, in the Xvt's frame.
      Position(const Xvt& xvt);

      /// Converts this position into system sys in place.
      Position& transformTo(CoordinateSystem sys);
      /// Copies converted to another system.
      Position asGeodetic() const;
      /// Converts to geodetic coordinates of another ellipsoid (through Cartesian).
      Position asGeodetic(const EllipsoidModel* ell) const;
      Position asECEF() const;

      CoordinateSystem getCoordinateSystem() const { return system; }
      std::string getSystemName() const;
      static std::string convertSystemToString(CoordinateSystem sys);

      const ReferenceFrame& getReferenceFrame() const { return refFrame; }
      void setReferenceFrame(const ReferenceFrame& frame) { refFrame = frame; }

      /// Semi-major axis and eccentricity squared in use.
      double getSemiMajorAxis() const { return AEarth; }
      double getEccSquared() const { return eccSquared; }
      /// Takes the ellipsoid's axis and eccentricity; the coordinates are kept
      /// as they are. A null pointer throws GeometryException.
      Position& setEllipsoidModel(const EllipsoidModel* ell);

      // Coordinates in any system, converted as needed.
      double X() const;
      double Y() const;
      double Z() const;
      double geodeticLatitude() const;
      double geocentricLatitude() const;
      double latitude() const { return geocentricLatitude(); }
      double longitude() const;
      double theta() const;
      double phi() const;
      double radius() const;
      double height() const;

      double getX() const { return X(); }
      double getY() const { return Y(); }
      double getZ() const { return Z(); }
      double getGeodeticLatitude() const { return geodeticLatitude(); }
      double getGeocentricLatitude() const { return geocentricLatitude(); }
      double getLongitude() const { return longitude(); }
      double getAltitude() const { return height(); }
      double getHeight() const { return height(); }
      double getTheta() const { return theta(); }
      double getPhi() const { return phi(); }
      double getRadius() const { return radius(); }

      /// Setters of the whole position in one system; they throw as the constructor.
      Position& setGeodetic(double lat, double lon, double ht, const EllipsoidModel* ell = nullptr);
      Position& setGeocentric(double lat, double lon, double rad);
      Position& setSpherical(double theta, double phi, double rad);
      Position& setECEF(double X, double Y, double Z);
      Position& setECEF(const double XYZ[3]) { return setECEF(XYZ[0], XYZ[1], XYZ[2]); }
      Position& setECEF(const Triple& XYZ) { return setECEF(XYZ[0], XYZ[1], XYZ[2]); }

      /// Elevation (deg) of target seen from here, the vertical being the
      /// direction from the Earth's centre (geocentric).
      double elevation(const Position& target) const;
      /// Elevation (deg) of target above the local ellipsoid horizon.
      double elevationGeodetic(const Position& target) const;
      /// Azimuth (deg, 0 to 360 clockwise from north) of target in the geocentric horizon.
      double azimuth(const Position& target) const;
      /// Azimuth (deg, 0 to 360 clockwise from north) of target in the ellipsoid horizon.
      double azimuthGeodetic(const Position& target) const;
      /// Both of the two above (deg), the horizon found once: the same values.
      void elevationAzimuthGeodetic(const Position& target, double& elevation,
                                    double& azimuth) const;

      /// Radius of the ellipsoid (m) at a geodetic latitude (deg).
      static double radiusEarth(double geolat, double A, double eccSq);
      double radiusEarth() const;

      // Conversions between coordinate triples (angles in degrees).
      static void convertGeodeticToCartesian(const Triple& llh, Triple& xyz, double A,
                                             double eccSq);
      static void convertCartesianToGeodetic(const Triple& xyz, Triple& llh, double A,
                                             double eccSq);
      static void convertGeocentricToCartesian(const Triple& llr, Triple& xyz);
      static void convertCartesianToGeocentric(const Triple& xyz, Triple& llr);
      static void convertSphericalToCartesian(const Triple& tpr, Triple& xyz);
      static void convertCartesianToSpherical(const Triple& xyz, Triple& tpr);
      static void convertGeodeticToGeocentric(const Triple& llh, Triple& llr, double A,
                                              double eccSq);
      static void convertGeocentricToGeodetic(const Triple& llr, Triple& llh, double A,
                                              double eccSq);

      /// Equal when on the same ellipsoid and frame and closer than the
      /// tolerance of this position.
      bool operator==(const Position& right) const;
      bool operator!=(const Position& right) const { return !(*this == right); }

      /// Vector sums and differences in Cartesian coordinates; the result
      /// keeps the system of this position.
      Position& operator-=(const Position& right);
      Position& operator+=(const Position& right);
      /// Cartesian results with the ellipsoid and frame of the Position
      /// operand (of left when both are); a plain Triple counts as Cartesian.
      friend Position operator-(const Position& left, const Position& right);
      friend Position operator+(const Position& left, const Position& right);
      friend Position operator-(const Position& left, const Triple& right);
      friend Position operator+(const Position& left, const Triple& right);
      friend Position operator-(const Triple& left, const Position& right);
      friend Position operator+(const Triple& left, const Position& right);

      /// Straight-line distance (m); throws GeometryException when the two
      /// positions use different ellipsoids.
      friend double range(const Position& A, const Position& B);

      /// The text form of operator<<.
      std::string asString() const;

   private:
      void init(double a, double b, double c, CoordinateSystem s, const EllipsoidModel* ell,
                ReferenceFrame frame);
      Triple cartesian() const;
      Triple geodetic() const;

      double AEarth;
      double eccSquared;
      CoordinateSystem system = Cartesian;
      double tolerance;
      ReferenceFrame refFrame;
   };

   double range(const Position& A, const Position& B);

   /// Writes the coordinates in the current system with the stream's number
   /// format: "lat degN lon degE h m" (geodetic), "lat degN lon degE r m"
   /// (geocentric), "X m Y m Z m" (Cartesian), "theta deg phi deg r m" (spherical).
   std::ostream& operator<<(std::ostream& s, const Position& p);

}  // namespace gpstk
