/*
 * Converts between the flat Rinex3NavData record and the ephemeris classes of GPS, Galileo, BeiDou
 * and GLONASS. Each constructor copies an ephemeris into the record and sets its system letter;
 * each conversion operator checks that letter before it builds an ephemeris back. The three
 * Keplerian kinds share helpers for orbit and broadcast fields and add their own issue numbers and
 * group delays. GLONASS bypasses these helpers, since it carries position, velocity and
 * acceleration instead of orbital elements.
 */
#include <gpstk/Rinex3NavData.hpp>

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <cmath>
#include <iomanip>
#include <ostream>

namespace gpstk
{
   namespace
   {
      // Leaves satSys, Toe and weeknum alone, because the week count depends on the system; the
      // calling constructor sets them.
      void copyOrbit(Rinex3NavData& d, const OrbitEph& e)
      {
         d.PRNID = static_cast<short>(e.satID.id);
         d.sat = e.satID;
         d.time = e.ctToc;
         d.ctToe = e.ctToe;
         d.af0 = e.af0;
         d.af1 = e.af1;
         d.af2 = e.af2;
         d.Crs = e.Crs;
         d.dn = e.dn;
         d.M0 = e.M0;
         d.Cuc = e.Cuc;
         d.ecc = e.ecc;
         d.Cus = e.Cus;
         // A stored root wins; otherwise it is derived from A, so A = 25000000 gives 5000.
         // Clamping a negative A to zero keeps NaN out of the record.
         d.Ahalf = (e.Ahalf != 0.0) ? e.Ahalf : std::sqrt(std::max(e.A, 0.0));
         d.Cic = e.Cic;
         d.OMEGA0 = e.OMEGA0;
         d.Cis = e.Cis;
         d.i0 = e.i0;
         d.Crc = e.Crc;
         d.w = e.w;
         d.OMEGAdot = e.OMEGAdot;
         d.idot = e.idot;
      }

      // The satellite's system comes from `sys`, not from the record, so callers must pass the one
      // that matches the letter they have just checked.
      void fillOrbit(OrbitEph& e, const Rinex3NavData& d, SatID::SatelliteSystem sys)
      {
         e.satID = SatID(d.PRNID, sys);
         e.ctToc = d.time;
         e.ctToe = d.ctToe;
         e.af0 = d.af0;
         e.af1 = d.af1;
         e.af2 = d.af2;
         e.Crs = d.Crs;
         e.dn = d.dn;
         e.M0 = d.M0;
         e.Cuc = d.Cuc;
         e.ecc = d.ecc;
         e.Cus = d.Cus;
         e.Ahalf = d.Ahalf;
         // Recomputed from the root so that the two cannot disagree: 5000 gives 25000000.
         e.A = d.Ahalf * d.Ahalf;
         e.Cic = d.Cic;
         e.OMEGA0 = d.OMEGA0;
         e.Cis = d.Cis;
         e.i0 = d.i0;
         e.Crc = d.Crc;
         e.w = d.w;
         e.OMEGAdot = d.OMEGAdot;
         e.idot = d.idot;
         e.dataLoadedFlag = true;
      }

      // Fields the Keplerian broadcast kinds all carry under the same names.
      template <class Eph>
      void copyBroadcast(Rinex3NavData& d, const Eph& e)
      {
         d.health = e.health;
         d.accuracy = e.accuracy;
         d.HOWtime = e.HOWtime;
         d.fitDuration = e.fitDuration;
         d.xmitTime = e.transmitTime;
      }

      // Mirror of copyBroadcast: a field added to one must be added to the other, or it is lost on
      // a round trip.
      template <class Eph>
      void fillBroadcast(Eph& e, const Rinex3NavData& d)
      {
         e.health = d.health;
         e.accuracy = d.accuracy;
         e.HOWtime = d.HOWtime;
         e.fitDuration = d.fitDuration;
         e.transmitTime = d.xmitTime;
      }

      // Throws InvalidRequest on a mismatch. The operators call it first, so a record of another
      // system never gets as far as a half-filled ephemeris.
      void requireSystem(const Rinex3NavData& d, const char* sys, const char* what)
      {
         if (d.satSys != sys)
         {
            InvalidRequest e(std::string("A navigation record of system '") + d.satSys +
                             "' is no " + what);
            GPSTK_THROW(e);
         }
      }
   }

   Rinex3NavData::Rinex3NavData(const GPSEphemeris& e)
   {
      copyOrbit(*this, e);
      copyBroadcast(*this, e);
      satSys = "G";
      // Seconds and week both come from ctToe, so they stay a matching pair even when the transmit
      // time falls in another week.
      const GPSWeekSecond ws(e.ctToe);
      Toe = ws.getSOW();
      weeknum = ws.getWeek();
      IODE = e.IODE;
      IODC = e.IODC;
      accuracyFlag = e.accuracyFlag;
      Tgd = e.Tgd;
      codeflags = e.codeflags;
      L2Pdata = e.L2Pdata;
      fitint = e.fitint;
      for (int i = 0; i < 4; ++i)
         reserved[i] = e.get3GPP(i);
   }

   Rinex3NavData::Rinex3NavData(const GalEphemeris& e)
   {
      copyOrbit(*this, e);
      copyBroadcast(*this, e);
      satSys = "E";
      CommonTime t(e.ctToe);
      // The week is counted by GPSWeekSecond, so weeknum holds a GPS week here too.
      const GPSWeekSecond ws(t);
      Toe = ws.getSOW();
      weeknum = ws.getWeek();
      IODnav = e.IODnav;
      // The issue number is stored twice, but the conversion back to GalEphemeris reads IODnav
      // alone.
      IODE = e.IODnav;
      Tgd = e.Tgda;
      Tgd2 = e.Tgdb;
      datasources = e.datasources;
   }

   Rinex3NavData::Rinex3NavData(const BDSEphemeris& e)
   {
      copyOrbit(*this, e);
      copyBroadcast(*this, e);
      satSys = "C";
      CommonTime t(e.ctToe);
      // The label is set on a local copy, so the reading is taken as BDT for the BeiDou week count
      // while the ephemeris and the copied ctToe keep theirs.
      t.setTimeSystem(TimeSystem::BDT);
      const BDSWeekSecond ws(t);
      Toe = ws.getSOW();
      weeknum = ws.getWeek();
      IODE = e.IODE;
      IODC = e.IODC;
      Tgd = e.Tgd13;
      Tgd2 = e.Tgd23;
   }

   // Fills only what GLONASS broadcasts; the Keplerian fields, Toe and weeknum are not assigned
   // here.
   Rinex3NavData::Rinex3NavData(const GloEphemeris& e)
   {
      satSys = "R";
      PRNID = e.getPRNID();
      sat = e.getSatID();
      time = e.getEpochTime();
      TauN = e.getTauN();
      GammaN = e.getGammaN();
      MFtime = e.getMFtime();
      health = e.getHealth();
      freqNum = e.getfreqNum();
      ageOfInfo = e.getAgeOfInfo();
      step = e.getStep();
      const Triple p = e.getPos(), v = e.getVel(), a = e.getAcc();
      px = p[0];
      py = p[1];
      pz = p[2];
      vx = v[0];
      vy = v[1];
      vz = v[2];
      ax = a[0];
      ay = a[1];
      az = a[2];
   }

   Rinex3NavData::operator GPSEphemeris() const
   {
      requireSystem(*this, "G", "GPS ephemeris");
      GPSEphemeris e;
      fillOrbit(e, *this, SatID::systemGPS);
      fillBroadcast(e, *this);
      e.IODE = static_cast<short>(IODE);
      e.IODC = static_cast<short>(IODC);
      e.accuracyFlag = accuracyFlag;
      e.Tgd = Tgd;
      e.codeflags = codeflags;
      e.L2Pdata = L2Pdata;
      e.fitint = static_cast<short>(fitint);
      e.set3GPP(reserved[0], reserved[1], reserved[2], reserved[3]);
      // Comes last, once the times and the fit interval are in place.
      e.adjustValidity();
      return e;
   }

   Rinex3NavData::operator GalEphemeris() const
   {
      requireSystem(*this, "E", "Galileo ephemeris");
      GalEphemeris e;
      fillOrbit(e, *this, SatID::systemGalileo);
      fillBroadcast(e, *this);
      e.IODnav = static_cast<short>(IODnav);
      e.Tgda = Tgd;
      e.Tgdb = Tgd2;
      e.datasources = datasources;
      e.adjustValidity();
      return e;
   }

   Rinex3NavData::operator BDSEphemeris() const
   {
      requireSystem(*this, "C", "BeiDou ephemeris");
      BDSEphemeris e;
      fillOrbit(e, *this, SatID::systemBeiDou);
      fillBroadcast(e, *this);
      e.IODE = static_cast<short>(IODE);
      e.IODC = static_cast<short>(IODC);
      e.Tgd13 = Tgd;
      e.Tgd23 = Tgd2;
      e.adjustValidity();
      return e;
   }

   Rinex3NavData::operator GloEphemeris() const
   {
      requireSystem(*this, "R", "GLONASS ephemeris");
      GloEphemeris e;
      // Everything is handed over in one call, in the argument order of setRecord; satSys is
      // certain to be "R" after the check above.
      e.setRecord(satSys, PRNID, time, Triple(px, py, pz), Triple(vx, vy, vz), Triple(ax, ay, az),
                  TauN, GammaN, MFtime, health, freqNum, ageOfInfo, step);
      return e;
   }

   void Rinex3NavData::dump(std::ostream& s) const
   {
      CivilTime c(time);
      // Prints for example "G05 2024-03-07 04:00:29 GPS". The width applies to one item only and
      // is repeated, while the fill persists and is therefore set back to a blank. Seconds are
      // cut, not rounded: 29.9 prints as 29.
      s << satSys << std::setfill('0') << std::setw(2) << PRNID << ' ' << std::setw(4) << c.year
        << '-' << std::setw(2) << c.month << '-' << std::setw(2) << c.day << ' ' << std::setw(2)
        << c.hour << ':' << std::setw(2) << c.minute << ':' << std::setw(2)
        << static_cast<int>(c.second) << std::setfill(' ') << ' ' << time.getTimeSystem().asString()
        << '\n';
   }
}
