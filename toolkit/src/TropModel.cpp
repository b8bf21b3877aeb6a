#include "gpstk/TropModel.hpp"

#include "gpstk/Exception.hpp"
#include "gpstk/GNSSconstants.hpp"

#include <cmath>

namespace gpstk
{

   namespace
   {

      constexpr double kKelvin = 273.15;
      constexpr double kEarthRadius = WGS84_A;  // m
      constexpr double kShellFactor = 0.85;     // effective shell height / layer height
      constexpr double kWetLayer = 11000.0;     // m
      constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

      // Slant factor of a thin shell at height h above a sphere of the Earth's radius, from
      // the cosine of the elevation.
      double shellMappingOfCosine(double cosElevation, double layerHeight)
      {
         const double ratio = cosElevation / (1.0 + kShellFactor * layerHeight / kEarthRadius);
         return 1.0 / std::sqrt(1.0 - ratio * ratio);
      }

      double shellMapping(double elevationDeg, double layerHeight)
      {
         return shellMappingOfCosine(std::cos(elevationDeg * kDegToRad), layerHeight);
      }

   }  // namespace

   double TropModel::correction(double elevation) const
   {
      if (!valid)
         throw InvalidParameter("TropModel: invalid model (no valid weather)");
      if (elevation < 0.0)
         return 0.0;
      return dry_zenith_delay() * dry_mapping_function(elevation) +
             wet_zenith_delay() * wet_mapping_function(elevation);
   }

   double TropModel::correction(const Position& RX, const Position& SV, const CommonTime&) const
   {
      return correction(RX.elevationGeodetic(SV));
   }

   void TropModel::setWeather(double T, double P, double H)
   {
      if (!(T > -kKelvin && T < 100.0) || !(P > 0.0 && P < 2000.0) || !(H >= 0.0 && H <= 100.0))
      {
         valid = false;
         throw InvalidParameter(
             "TropModel: weather out of range (temperature -273.15..100 C, "
             "pressure 0..2000 hPa, humidity 0..100 %)");
      }
      temp = T + kKelvin;
      press = P;
      humid = H;
      valid = true;
   }

   SimpleTropModel::SimpleTropModel() : SimpleTropModel(20.0, 1013.25, 50.0) {}

   SimpleTropModel::SimpleTropModel(double t, double p, double h) { setWeather(t, p, h); }

   void SimpleTropModel::setWeather(double T, double P, double H)
   {
      TropModel::setWeather(T, P, H);
      dryHeight = 40136.0 + 148.72 * (temp - 273.16);
      wetHeight = kWetLayer;
      // Surface refractivities (1e-6) times layer height / 5 (quartic profile).
      const double vapour = humid / 100.0 * 6.1078 * std::exp(17.27 * T / (T + 237.3));  // hPa
      dryZenith = 77.6e-6 * press / temp * dryHeight / 5.0;
      wetZenith = 0.373 * vapour / (temp * temp) * wetHeight / 5.0;
   }

   double SimpleTropModel::correction(double elevation) const
   {
      // TropModel::correction with the mapping functions below written out.
      if (!valid)
         throw InvalidParameter("TropModel: invalid model (no valid weather)");
      if (elevation < 0.0)
         return 0.0;
      const double c = std::cos(elevation * kDegToRad);
      return dryZenith * shellMappingOfCosine(c, dryHeight) +
             wetZenith * shellMappingOfCosine(c, wetHeight);
   }

   double SimpleTropModel::dry_zenith_delay() const { return dryZenith; }

   double SimpleTropModel::wet_zenith_delay() const { return wetZenith; }

   double SimpleTropModel::dry_mapping_function(double elevation) const
   {
      return elevation < 0.0 ? 0.0 : shellMapping(elevation, dryHeight);
   }

   double SimpleTropModel::wet_mapping_function(double elevation) const
   {
      return elevation < 0.0 ? 0.0 : shellMapping(elevation, wetHeight);
   }

}  // namespace gpstk
