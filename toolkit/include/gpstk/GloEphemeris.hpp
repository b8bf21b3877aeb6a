#pragma once
// GLONASS broadcast ephemeris, propagated by integrating the equations of motion.

#include <gpstk/CommonTime.hpp>
#include <gpstk/SatID.hpp>
#include <gpstk/Triple.hpp>
#include <gpstk/Xvt.hpp>

#include <iosfwd>
#include <string>

namespace gpstk
{
   /// GLONASS broadcast ephemeris: state vector in PZ-90 at its epoch with
   /// the luni-solar acceleration, propagated by integrating the equations
   /// of motion (fourth-order Runge-Kutta). Positions in km, velocities in
   /// km/s and accelerations in km/s^2 as broadcast; svXvt answers in metres.
   class GloEphemeris
   {
   public:
      GloEphemeris() = default;
      virtual ~GloEphemeris() = default;

      /// Sets every field. clkbias is the value a navigation file gives
      /// (-tau_n, seconds), gamma the relative frequency offset gamma_n;
      /// mftime the message frame time (s of day), step the integration step (s).
      void setRecord(std::string svSys, short prn, const CommonTime& epoch, Triple pos, Triple vel,
                     Triple acc, double clkbias, double gamma, double mftime, short health,
                     short freqNum, double ageOfInfo, double step = 1.0);

      /// True when `t` lies within 900 s of the epoch.
      bool isValid(const CommonTime& t) const;

      /// State at `t` (m, m/s), clock bias -tau_n + gamma_n (t - epoch) and
      /// drift gamma_n. Throws InvalidRequest when no data are set, when `t`
      /// is in another time system or more than a day from the epoch.
      Xvt svXvt(const CommonTime& t) const;

      void dump(std::ostream& s) const;
      void dumpTerse(std::ostream& s) const;

      const CommonTime& getEpochTime() const { return ephTime; }
      const CommonTime& getEphemerisEpoch() const { return ephTime; }
      const CommonTime& getTransmitTime() const { return ephTime; }
      CommonTime getBeginningOfValidity() const;
      CommonTime getEndOfValidity() const;
      const SatID& getSatID() const { return satID; }
      short getPRNID() const { return static_cast<short>(satID.id); }
      const std::string& getSatSys() const { return satSys; }
      Triple getPos() const { return x; }
      Triple getVel() const { return v; }
      Triple getAcc() const { return a; }
      /// The stored clock bias as set (-tau_n), seconds.
      double getTauN() const { return clkbias; }
      double getGammaN() const { return gammaN; }
      double getMFtime() const { return MFtime; }
      short getHealth() const { return health; }
      short getfreqNum() const { return freqNum; }
      double getAgeOfInfo() const { return ageOfInfo; }
      double getStep() const { return step; }
      void setStep(double s) { step = s; }
      bool isDataLoaded() const { return dataLoaded; }

   private:
      SatID satID{-1, SatID::systemGlonass};
      std::string satSys;
      CommonTime ephTime;
      Triple x, v, a;
      double clkbias = 0, gammaN = 0, MFtime = 0;
      short health = 0, freqNum = 0;
      double ageOfInfo = 0;
      double step = 1.0;
      bool dataLoaded = false;
   };

   std::ostream& operator<<(std::ostream& s, const GloEphemeris& eph);
}
