// Tropospheric delay models: the interface and the simple two-layer model.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/Position.hpp"

namespace gpstk
{

   /// A tropospheric delay model: the slant delay in metres is the dry zenith
   /// delay times the dry mapping function plus the wet zenith delay times the
   /// wet mapping function, both at the satellite's elevation. Elevations are in
   /// degrees; below the horizon the delay is 0.
   class TropModel
   {
   public:
      virtual ~TropModel() = default;

      bool isValid() const { return valid; }

      /// Slant delay (m) at an elevation (deg). Throws gpstk::Exception when the
      /// model holds no valid weather.
      virtual double correction(double elevation) const;
      /// Slant delay (m) of the satellite at SV seen from RX (the time is unused
      /// by models without a season term).
      virtual double correction(const Position& RX, const Position& SV, const CommonTime& tt) const;

      virtual double dry_zenith_delay() const = 0;
      virtual double wet_zenith_delay() const = 0;
      virtual double dry_mapping_function(double elevation) const = 0;
      virtual double wet_mapping_function(double elevation) const = 0;

      /// Temperature (deg C), pressure (hPa), relative humidity (%). Throws
      /// gpstk::Exception for values outside the physical range; the model is
      /// then invalid.
      virtual void setWeather(double T, double P, double H);

   protected:
      bool valid = false;
      double temp = 0.0;   // K
      double press = 0.0;  // hPa
      double humid = 0.0;  // %
   };

   /// Two-layer (dry and wet) exponential refractivity model with the
   /// elevation mapping of a thin shell at each layer's effective height.
   /// Dry layer 40136 m + 148.72 m/K above 0 deg C, wet layer 11000 m.
   class SimpleTropModel final : public TropModel
   {
   public:
      /// Standard weather: 20 deg C, 1013.25 hPa, 50 %.
      SimpleTropModel();
      /// Temperature (deg C), pressure (hPa), relative humidity (%).
      SimpleTropModel(double temp, double press, double humid);

      /// The model's delay, both layers' mappings from one cosine of the elevation.
      double correction(double elevation) const override;
      using TropModel::correction;
      double dry_zenith_delay() const override;
      double wet_zenith_delay() const override;
      double dry_mapping_function(double elevation) const override;
      double wet_mapping_function(double elevation) const override;
      void setWeather(double T, double P, double H) override;

   private:
      double dryHeight = 0.0, wetHeight = 0.0;  // m
      double dryZenith = 0.0, wetZenith = 0.0;  // m
   };

}  // namespace gpstk
