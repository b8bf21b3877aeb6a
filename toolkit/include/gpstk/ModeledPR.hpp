// Modelled pseudo-ranges of the satellites seen from a known receiver position.
#pragma once

#include "gpstk/CommonTime.hpp"
#include "gpstk/DataStructures.hpp"
#include "gpstk/IonoModelStore.hpp"
#include "gpstk/Position.hpp"
#include "gpstk/SatID.hpp"
#include "gpstk/TropModel.hpp"
#include "gpstk/TypeID.hpp"
#include "gpstk/Xvt.hpp"
#include "gpstk/XvtStore.hpp"

#include <vector>

namespace gpstk
{

   /// Models, for every satellite of a satTypeValueMap, the pseudo-range that a
   /// receiver at the prepared position should observe: geometric range at the
   /// transmit time, satellite clock, relativity, ionosphere (from the store,
   /// at the receive time; 0 when the store has no model in force), troposphere
   /// and, when enabled, the satellite's group delay.
   ///
   /// The models, store and ephemerides are held by reference: they must
   /// outlive the modeller.
   ///
   /// After processModel the result vectors hold one entry per modelled
   /// satellite, in the order of availableSV. The correction terms are what is
   /// added to the observed pseudo-range to remove the effect:
   ///   observed + svClockBiases + svRelativity + ionoCorrections
   ///            + tropoCorrections + svTGD  =  geometric range (+ receiver clock)
   /// so svClockBiases = c * clock bias, svRelativity = c * relativity term,
   /// ionoCorrections and tropoCorrections are minus the delays and svTGD is
   /// minus c * TGD. modeledPseudorange is the pseudo-range expected without a
   /// receiver clock; prefitResiduals = observed - modelled.
   class ModeledPR
   {
   public:
      ModeledPR(const IonoModelStore& ionoStore, const TropModel& tropModel,
                const XvtStore<SatID>& ephemeris, const TypeID& observable, bool useTGD = true);
      ModeledPR(const Position& rx, const IonoModelStore& ionoStore, const TropModel& tropModel,
                const XvtStore<SatID>& ephemeris, const TypeID& observable, bool useTGD = true);

      /// Sets the receiver position. 0 on success; -1 when a coordinate is not
      /// finite or the point lies within 1000 km of the Earth's centre.
      int Prepare(const Position& rx);

      /// Satellites below this elevation (deg, against the ellipsoid normal) are
      /// rejected. Default 10 deg.
      ModeledPR& setMinElev(double deg)
      {
         minElev = deg;
         return *this;
      }
      double getMinElev() const { return minElev; }

      /// Models each satellite of gData at the receive time `time`. A satellite
      /// without the observable, without ephemeris, below the minimum elevation,
      /// or before Prepare succeeded, is rejected and removed from gData. For the
      /// others gData gains rho, dtSat, rel, ionoL1, tropo, prefitC, elevation
      /// and azimuth. Returns gData.
      satTypeValueMap& processModel(const CommonTime& time, satTypeValueMap& gData);

      /// The same modelling for the result vectors alone: gData stays as it is.
      void modelResults(const CommonTime& time, const satTypeValueMap& gData);

      std::vector<SatID> availableSV;
      std::vector<SatID> rejectedSV;
      std::vector<double> observedPseudorange;
      std::vector<double> geometricRho;
      std::vector<double> svClockBiases;
      std::vector<double> svRelativity;
      std::vector<double> ionoCorrections;
      std::vector<double> tropoCorrections;
      std::vector<double> svTGD;
      std::vector<double> modeledPseudorange;
      std::vector<double> prefitResiduals;
      std::vector<double> elevationSV;
      std::vector<double> azimuthSV;
      std::vector<CommonTime> svTxTime;
      std::vector<Xvt> svXvt;

   private:
      void clearResults();
      /// Models gData into the result vectors; the rejected satellites, when
      /// `written` is given, go from it and the others' values are set there.
      void model(const CommonTime& time, const satTypeValueMap& gData, satTypeValueMap* written);

      const IonoModelStore* iono;
      const TropModel* trop;
      const XvtStore<SatID>* eph;
      TypeID observable;
      bool useTGD;
      double minElev = 10.0;
      bool prepared = false;
      Position rxPos;
   };

}  // namespace gpstk
