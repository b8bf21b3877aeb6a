#include "gpstk/ModeledPR.hpp"

#include "fix/PositionLeastSquares.hpp"
#include "fix/ToolkitGeometry.hpp"
#include "gpstk/BDSEphemeris.hpp"
#include "gpstk/CorrectedEphemerisRange.hpp"
#include "gpstk/Exception.hpp"
#include "gpstk/GPSEphemeris.hpp"
#include "gpstk/GalEphemeris.hpp"
#include "gpstk/MemoXvtStore.hpp"
#include "gpstk/OrbitEphStore.hpp"
#include "gpstk/Rinex3EphemerisStore.hpp"

#include <cmath>

namespace gpstk
{

   using namespace fix_detail;

   namespace
   {

      /// Broadcast group delay (s) of the single-frequency signal (GPS L1 C/A,
      /// Galileo E1 I/NAV, BeiDou B1I) from the ephemeris in use; 0 when the store
      /// keeps no such ephemeris.
      double groupDelay(const XvtStore<SatID>& eph, const SatID& sat, const CommonTime& t)
      {
         if (const auto* memo = dynamic_cast<const MemoXvtStore*>(&eph))
            return groupDelay(memo->store(), sat, t);
         const OrbitEphStore* orbits = nullptr;
         if (const auto* rinex = dynamic_cast<const Rinex3EphemerisStore*>(&eph))
            orbits = &rinex->getOrbitEphStore();
         else
            orbits = dynamic_cast<const OrbitEphStore*>(&eph);
         if (orbits == nullptr)
            return 0.0;
         // The ephemerides are kept in their system's time.
         CommonTime own = t;
         if (t.getTimeSystem() == TimeSystem::GPS && sat.system == SatID::systemGalileo)
            own.setTimeSystem(TimeSystem::GAL);
         else if (t.getTimeSystem() == TimeSystem::GPS && sat.system == SatID::systemBeiDou)
            (own -= 14.0).setTimeSystem(TimeSystem::BDT);
         try
         {
            const OrbitEph* e = orbits->findEphemeris(sat, own);
            if (const auto* g = dynamic_cast<const GPSEphemeris*>(e))
               return g->Tgd;
            if (const auto* g = dynamic_cast<const GalEphemeris*>(e))
               return g->Tgdb;
            if (const auto* b = dynamic_cast<const BDSEphemeris*>(e))
               return b->Tgd13;
         }
         catch (const Exception&)
         {
         }
         return 0.0;
      }

   }  // namespace

   ModeledPR::ModeledPR(const IonoModelStore& ionoStore, const TropModel& tropModel,
                        const XvtStore<SatID>& ephemeris, const TypeID& obs, bool tgd)
      : iono(&ionoStore), trop(&tropModel), eph(&ephemeris), observable(obs), useTGD(tgd)
   {
   }

   ModeledPR::ModeledPR(const Position& rx, const IonoModelStore& ionoStore,
                        const TropModel& tropModel, const XvtStore<SatID>& ephemeris,
                        const TypeID& obs, bool tgd)
      : ModeledPR(ionoStore, tropModel, ephemeris, obs, tgd)
   {
      Prepare(rx);
   }

   int ModeledPR::Prepare(const Position& rx)
   {
      prepared = false;
      const Eigen::Vector3d r = ecefOf(rx);
      if (!r.allFinite() || r.norm() < 1.0e6)
         return -1;
      rxPos = positionOf(r);
      prepared = true;
      return 0;
   }

   void ModeledPR::clearResults()
   {
      availableSV.clear();
      rejectedSV.clear();
      for (auto* v : {&observedPseudorange, &geometricRho, &svClockBiases, &svRelativity,
                      &ionoCorrections, &tropoCorrections, &svTGD, &modeledPseudorange,
                      &prefitResiduals, &elevationSV, &azimuthSV})
         v->clear();
      svTxTime.clear();
      svXvt.clear();
   }

   satTypeValueMap& ModeledPR::processModel(const CommonTime& time, satTypeValueMap& gData)
   {
      model(time, gData, &gData);
      return gData;
   }

   void ModeledPR::modelResults(const CommonTime& time, const satTypeValueMap& gData)
   {
      model(time, gData, nullptr);
   }

   void ModeledPR::model(const CommonTime& time, const satTypeValueMap& gData,
                         satTypeValueMap* written)
   {
      clearResults();
      for (auto* v : {&observedPseudorange, &geometricRho, &svClockBiases, &svRelativity,
                      &ionoCorrections, &tropoCorrections, &svTGD, &modeledPseudorange,
                      &prefitResiduals, &elevationSV, &azimuthSV})
         v->reserve(gData.size());
      availableSV.reserve(gData.size());
      svTxTime.reserve(gData.size());
      svXvt.reserve(gData.size());
      std::set<SatID> reject;
      for (const auto& [sat, values] : gData)
      {
         const auto obs = values.find(observable);
         if (!prepared || obs == values.end())
         {
            reject.insert(sat);
            continue;
         }
         const double pr = obs->second;
         // The geodetic angles alone serve the models below.
         CorrectedEphemerisRange cer(CorrectedEphemerisRange::Angles::Geodetic);
         double tgd = 0.0;
         try
         {
            cer.ComputeAtTransmitTime(time, pr, rxPos, sat, *eph);
            if (useTGD)
               tgd = groupDelay(*eph, sat, cer.transmit) * C_MPS;
         }
         catch (const Exception&)
         {
            reject.insert(sat);
            continue;
         }
         if (!(cer.elevationGeodetic >= minElev))
         {
            reject.insert(sat);
            continue;
         }
         double ionoDelay = 0.0;
         if (iono->hasModel(time))
            ionoDelay =
                iono->getCorrection(time, rxPos, cer.elevationGeodetic, cer.azimuthGeodetic);
         const double tropDelay = trop->correction(cer.elevationGeodetic);
         const double modeled =
             cer.rawrange - cer.svclkbias - cer.relativity + ionoDelay + tropDelay + tgd;

         availableSV.push_back(sat);
         observedPseudorange.push_back(pr);
         geometricRho.push_back(cer.rawrange);
         svClockBiases.push_back(cer.svclkbias);
         svRelativity.push_back(cer.relativity);
         ionoCorrections.push_back(-ionoDelay);
         tropoCorrections.push_back(-tropDelay);
         svTGD.push_back(-tgd);
         modeledPseudorange.push_back(modeled);
         prefitResiduals.push_back(pr - modeled);
         elevationSV.push_back(cer.elevationGeodetic);
         azimuthSV.push_back(cer.azimuthGeodetic);
         svTxTime.push_back(cer.transmit);
         svXvt.push_back(cer.svPosVel);

         if (written == nullptr)
            continue;
         typeValueMap& out = (*written)[sat];
         out[TypeID::rho] = cer.rawrange;
         out[TypeID::dtSat] = cer.svclkbias;
         out[TypeID::rel] = cer.relativity;
         out[TypeID::ionoL1] = ionoDelay;
         out[TypeID::tropo] = tropDelay;
         out[TypeID::prefitC] = pr - modeled;
         out[TypeID::elevation] = cer.elevationGeodetic;
         out[TypeID::azimuth] = cer.azimuthGeodetic;
      }
      for (const SatID& s : reject)
         rejectedSV.push_back(s);
      if (written != nullptr)
         written->removeSatID(reject);
   }

}  // namespace gpstk
