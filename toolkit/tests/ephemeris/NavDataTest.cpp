// Conversions between the ephemeris classes and the navigation record.

#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/Rinex3NavData.hpp>

#include <gtest/gtest.h>

using namespace gpstk;

// Fields get distinct values where possible, so that two swapped in the conversion would show.
TEST(NavData, GpsEphemerisSurvivesTheRoundTrip)
{
   GPSEphemeris e;
   e.satID = SatID(7, SatID::systemGPS);
   e.ctToe = GPSWeekSecond(2200, 0.0, TimeSystem::GPS).convertToCommonTime();
   // Four days after toe, so the two times cannot be confused.
   e.ctToc = GPSWeekSecond(2200, 345600.0, TimeSystem::GPS).convertToCommonTime();
   e.transmitTime = e.ctToe;
   e.af0 = 1e-4;
   e.af1 = -2e-12;
   e.af2 = 1e-19;
   e.M0 = 1.1;
   e.dn = 4e-9;
   e.ecc = 0.01;
   e.Ahalf = 5153.7;
   e.A = e.Ahalf * e.Ahalf;
   e.OMEGA0 = -2.0;
   e.i0 = 0.96;
   e.w = 0.5;
   e.OMEGAdot = -8e-9;
   e.idot = 1e-10;
   e.Cuc = 1e-6;
   e.Cus = 2e-6;
   e.Cic = 3e-8;
   e.Cis = 4e-8;
   e.Crc = 250.0;
   e.Crs = -30.0;
   e.IODC = 4464;
   // The low byte of the IODC: 4464 - 17 * 256 = 112.
   e.IODE = 112;
   e.health = 1;
   e.accuracyFlag = 3;
   e.Tgd = -1.2e-8;
   // Negative means before the start of the week; the sign has to survive the trip.
   e.HOWtime = -7200;
   e.codeflags = 1;
   e.L2Pdata = 1;
   e.fitDuration = 4;
   e.fitint = 1;
   e.set3GPP(0x2AAAAA, 0xAAAAAA, 0x123456, 0xAAAA);
   e.dataLoadedFlag = true;
   // Has to come before the conversion, since the validity limits are compared afterwards.
   e.adjustValidity();

   // Both directions run in one expression: the constructor fills the record and the conversion
   // operator builds a new ephemeris from it. EXPECT_EQ then compares the doubles exactly, without
   // a tolerance.
   const GPSEphemeris back = static_cast<GPSEphemeris>(Rinex3NavData(e));
   EXPECT_EQ(back.satID, e.satID);
   EXPECT_EQ(back.ctToe, e.ctToe);
   EXPECT_EQ(back.ctToc, e.ctToc);
   EXPECT_EQ(back.beginValid, e.beginValid);
   EXPECT_EQ(back.endValid, e.endValid);
   EXPECT_EQ(back.A, e.A);
   EXPECT_EQ(back.Crs, e.Crs);
   EXPECT_EQ(back.idot, e.idot);
   EXPECT_EQ(back.af2, e.af2);
   EXPECT_EQ(back.IODC, 4464);
   EXPECT_EQ(back.IODE, 112);
   EXPECT_EQ(back.health, 1);
   EXPECT_EQ(back.accuracyFlag, 3);
   EXPECT_EQ(back.Tgd, -1.2e-8);
   EXPECT_EQ(back.HOWtime, -7200);
   EXPECT_EQ(back.fitint, 1);
   // The words are counted from 0, so index 2 is the third argument of set3GPP() and 4 is past the
   // end.
   EXPECT_EQ(back.get3GPP(2), 0x123456u);
   EXPECT_THROW(back.get3GPP(4), InvalidRequest);
   EXPECT_TRUE(back.isDataLoaded());
}

TEST(NavData, GlonassEphemerisSurvivesTheRoundTrip)
{
   GloEphemeris e;
   const CommonTime epoch =
       CivilTime(2012, 10, 31, 0, 15, 0.0, TimeSystem::GLO).convertToCommonTime();
   // Positions and velocities stay in km and km/s on both sides; the getters return them without
   // scaling to metres.
   e.setRecord("R", 3, epoch, Triple(-23809.8, -8908.9, 2209.4), Triple(0.2289, 0.2536, 3.556),
               Triple(-3.7e-9, 9.3e-10, -1.9e-9), 1.236e-4, 1e-12, 10770.0, 0, 5, 2.0);
   const GloEphemeris back = static_cast<GloEphemeris>(Rinex3NavData(e));
   EXPECT_EQ(back.getEpochTime(), epoch);
   EXPECT_EQ(back.getPRNID(), 3);
   EXPECT_EQ(back.getTauN(), 1.236e-4);
   EXPECT_EQ(back.getGammaN(), 1e-12);
   EXPECT_EQ(back.getfreqNum(), 5);
   EXPECT_EQ(back.getAgeOfInfo(), 2.0);
   EXPECT_EQ(back.getAcc()[2], -1.9e-9);
   EXPECT_EQ(back.getPos()[0], -23809.8);
}

TEST(NavData, RecordOfAnotherSystemIsRefused)
{
   GloEphemeris glo;
   // The values hardly matter, as the satellite system of the record alone should cause the
   // refusals below.
   glo.setRecord("R", 3, CommonTime(TimeSystem::GLO), Triple(1, 1, 1), Triple(), Triple(), 0, 0, 0,
                 0, 0, 0);
   const Rinex3NavData rnd(glo);
   // The inner cast runs the conversion that throws; the cast to void discards its result.
   EXPECT_THROW(static_cast<void>(static_cast<GPSEphemeris>(rnd)), InvalidRequest);
   EXPECT_THROW(static_cast<void>(static_cast<GalEphemeris>(rnd)), InvalidRequest);
   EXPECT_THROW(static_cast<void>(static_cast<BDSEphemeris>(rnd)), InvalidRequest);
}
