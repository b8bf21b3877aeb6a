// Satellite positions from a real RINEX 3 mixed navigation file against
// reference values of an independent computation: reference/orbit_reference.py
// (pure Python: IS-GPS-200 Table 20-IV, the BeiDou ICD GEO rotation as an
// explicit matrix product, and the GLONASS equations integrated in the
// absolute frame with a 0.25 s step), run on
// data/BRDC00WRD_S_20230730000_01D_MN.rnx.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gtest/gtest.h>

#include <cmath>

using namespace gpstk;

namespace
{
   struct OrbitCase
   {
      const char* name;
      SatID sat;
      TimeSystem ts;
      int hour, minute;  // epoch of the record (toe for G/E/C), 2023-03-14
      double x, y, z;    // reference position at epoch + 900 s, m
      double tolerance;  // m
   };

   const OrbitCase cases[] = {
       {"GPS", SatID(2, SatID::systemGPS), TimeSystem::GPS, 2, 0, -10592222.6107, -12719201.7369,
        21345311.7828, 1.0},
       {"Galileo", SatID(1, SatID::systemGalileo), TimeSystem::GAL, 0, 0, -8224911.4823,
        -28116885.9721, 4272463.4505, 1.0},
       {"BeiDouIGSO", SatID(6, SatID::systemBeiDou), TimeSystem::BDT, 0, 0, -13534383.7601,
        23516156.7938, 32227503.9737, 1.0},
       {"BeiDouGEO", SatID(5, SatID::systemBeiDou), TimeSystem::BDT, 0, 0, 22060754.7429,
        36038714.9699, 180160.4894, 1.0},
       {"GLONASS", SatID(1, SatID::systemGlonass), TimeSystem::GLO, 0, 15, 4711977.2619,
        14234781.1512, 20646624.4770, 5.0},
   };

   class OrbitPosition : public ::testing::TestWithParam<OrbitCase>
   {
   protected:
      static void SetUpTestSuite()
      {
         store = new Rinex3EphemerisStore;
         store->loadFile(std::string(QV_TEST_DATA_DIR) + "/BRDC00WRD_S_20230730000_01D_MN.rnx");
      }
      static void TearDownTestSuite()
      {
         delete store;
         store = nullptr;
      }
      static CommonTime at(const OrbitCase& c, double offset)
      {
         CommonTime t = CivilTime(2023, 3, 14, c.hour, c.minute, 0.0, c.ts).convertToCommonTime();
         t.addSeconds(offset);
         return t;
      }
      /// State from the very record the reference used (the store itself
      /// might pick a neighbouring record with a nearer toe).
      static Xvt recordState(const OrbitCase& c, double offset)
      {
         const CommonTime epoch = at(c, 0.0);
         if (c.sat.system == SatID::systemGlonass)
         {
            for (const GloEphemeris* e : store->getGLOEphemerisStore().getEphemerides(c.sat))
               if (e->getEpochTime() == epoch)
                  return e->svXvt(at(c, offset));
         }
         else
         {
            for (const OrbitEph* e : store->getOrbitEphStore().getEphemerides(c.sat))
               if (e->ctToe == epoch)
                  return e->svXvt(at(c, offset));
         }
         ADD_FAILURE() << "record not loaded";
         return Xvt();
      }
      static Rinex3EphemerisStore* store;
   };

   Rinex3EphemerisStore* OrbitPosition::store = nullptr;
}

TEST_P(OrbitPosition, AgreesWithIndependentComputation)
{
   const OrbitCase& c = GetParam();
   const Xvt xvt = recordState(c, 900.0);
   const double d = std::sqrt(std::pow(xvt.x[0] - c.x, 2) + std::pow(xvt.x[1] - c.y, 2) +
                              std::pow(xvt.x[2] - c.z, 2));
   EXPECT_LT(d, c.tolerance) << "position " << xvt.x[0] << " " << xvt.x[1] << " " << xvt.x[2];
}

TEST_P(OrbitPosition, VelocityIsTheRateOfThePosition)
{
   const OrbitCase& c = GetParam();
   const Xvt mid = recordState(c, 600.0);
   const Xvt before = recordState(c, 599.0);
   const Xvt after = recordState(c, 601.0);
   for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(mid.v[i], (after.x[i] - before.x[i]) / 2.0, 0.01) << "axis " << i;
}

TEST_P(OrbitPosition, ClockTermsAreSmallAndConsistent)
{
   const OrbitCase& c = GetParam();
   const Xvt a = recordState(c, 100.0);
   const Xvt b = recordState(c, 400.0);
   EXPECT_LT(std::fabs(a.clkbias), 1e-2);
   EXPECT_LT(std::fabs(a.relcorr), 1e-6);
   // Over 300 s the bias moves by the drift (the second-order term is 0 here).
   EXPECT_NEAR(b.clkbias - a.clkbias, 300.0 * a.clkdrift, 1e-12);
}

TEST_P(OrbitPosition, StoreServesTheSatelliteAndRefusesPastValidity)
{
   const OrbitCase& c = GetParam();
   const Xvt viaStore = store->getXvt(c.sat, at(c, 60.0));
   EXPECT_LT((viaStore.x - recordState(c, 60.0).x).mag(), 1e-6);
   // A day later nothing in the file covers the satellite.
   EXPECT_THROW(store->getXvt(c.sat, at(c, 86400.0)), InvalidRequest);
}

INSTANTIATE_TEST_SUITE_P(Systems, OrbitPosition, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });
