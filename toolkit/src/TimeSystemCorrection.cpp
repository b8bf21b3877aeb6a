/*
 * Models the offset between two time systems as a line, A0 + A1 * dt, with dt counted from a
 * reference time. A four-letter name picks a row of the types table, which fixes the two systems;
 * fromString leaves the coefficients and reference fields alone. Correction compares the time
 * system of its argument with those two to choose the sign, and takes dt from getRefTime.
 */
#include <gpstk/TimeSystemCorrection.hpp>

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>

#include <iomanip>
#include <ostream>
#include <sstream>

namespace gpstk
{
   namespace
   {
      struct TypeInfo
      {
         TimeSystemCorrection::CorrType type;
         const char* name;
         TimeSystem::Systems from;
         TimeSystem::Systems to;
      };

      // find and fromString both search this table, so a new type needs a row here. Unknown has
      // none, and find returns nullptr for it.
      constexpr TypeInfo types[] = {
          {TimeSystemCorrection::GPUT, "GPUT", TimeSystem::GPS, TimeSystem::UTC},
          {TimeSystemCorrection::GAUT, "GAUT", TimeSystem::GAL, TimeSystem::UTC},
          {TimeSystemCorrection::SBUT, "SBUT", TimeSystem::GPS, TimeSystem::UTC},
          {TimeSystemCorrection::GLUT, "GLUT", TimeSystem::GLO, TimeSystem::UTC},
          {TimeSystemCorrection::GPGA, "GPGA", TimeSystem::GPS, TimeSystem::GAL},
          {TimeSystemCorrection::GLGP, "GLGP", TimeSystem::GLO, TimeSystem::GPS},
          {TimeSystemCorrection::QZGP, "QZGP", TimeSystem::QZS, TimeSystem::GPS},
          {TimeSystemCorrection::QZUT, "QZUT", TimeSystem::QZS, TimeSystem::UTC},
          {TimeSystemCorrection::BDUT, "BDUT", TimeSystem::BDT, TimeSystem::UTC},
          {TimeSystemCorrection::BDGP, "BDGP", TimeSystem::BDT, TimeSystem::GPS},
      };

      const TypeInfo* find(TimeSystemCorrection::CorrType t)
      {
         for (const auto& i : types)
            if (i.type == t)
               return &i;
         return nullptr;
      }
   }  // namespace

   TimeSystemCorrection::TimeSystemCorrection()
      : type(Unknown), frTS(TimeSystem::Unknown), toTS(TimeSystem::Unknown), A0(0.0), A1(0.0),
        refWeek(0), refSOW(0), refYr(0), refMon(0), refDay(0), geoUTCid(0)
   {
   }

   TimeSystemCorrection::TimeSystemCorrection(const std::string& name) : TimeSystemCorrection()
   {
      fromString(name);
   }

   void TimeSystemCorrection::fromString(const std::string& name)
   {
      // Surrounding blanks and tabs are dropped, but case counts. An empty or unlisted name
      // throws, and the object keeps its former values.
      const auto first = name.find_first_not_of(" \t");
      const auto last = name.find_last_not_of(" \t");
      const std::string n = first == std::string::npos ? "" : name.substr(first, last - first + 1);
      for (const auto& i : types)
      {
         if (n == i.name)
         {
            type = i.type;
            frTS = i.from;
            toTS = i.to;
            return;
         }
      }
      InvalidParameter e("Unknown TimeSystemCorrection type: '" + name + "'");
      GPSTK_THROW(e);
   }

   std::string TimeSystemCorrection::asString4() const
   {
      const TypeInfo* i = find(type);
      return i ? i->name : "UNKN";
   }

   std::string TimeSystemCorrection::asString() const
   {
      return frTS.asString() + " to " + toTS.asString();
   }

   bool TimeSystemCorrection::isConverterFor(const TimeSystem& in, const TimeSystem& out) const
   {
      // A default object has Unknown on both ends and would otherwise match a pair of Unknown
      // systems.
      if (type == Unknown)
         return false;
      return (frTS == in && toTS == out) || (frTS == out && toTS == in);
   }

   CommonTime TimeSystemCorrection::getRefTime() const
   {
      CommonTime ref;
      // GLUT and GLGP may carry a calendar date instead of a week; refYr above 0 marks that, and
      // midnight is used. BeiDou weeks count from another epoch than GPS weeks, hence the separate
      // class.
      if ((type == GLUT || type == GLGP) && refYr > 0)
         ref = CivilTime(int(refYr), int(refMon), int(refDay), 0, 0, 0.0).convertToCommonTime();
      else if (type == BDUT || type == BDGP)
         ref = BDSWeekSecond(unsigned(refWeek), double(refSOW)).convertToCommonTime();
      else
         ref = GPSWeekSecond(unsigned(refWeek), double(refSOW)).convertToCommonTime();
      // Set after the branches, since each of them replaces ref as a whole.
      ref.setTimeSystem(frTS);
      return ref;
   }

   double TimeSystemCorrection::Correction(const CommonTime& ct) const
   {
      const TimeSystem ts = ct.getTimeSystem();
      // A time in frTS gets the negative offset and one in toTS the positive: with A0 = 5e-9 and
      // A1 = 0, that is -5e-9 and 5e-9. Any counts as frTS.
      double sign;
      if (ts == frTS || ts == TimeSystem::Any)
         sign = -1.0;
      else if (ts == toTS)
         sign = 1.0;
      else
      {
         InvalidRequest e("Time system " + ts.asString() + " does not match correction " +
                          asString4() + " (" + asString() + ")");
         GPSTK_THROW(e);
      }
      double dt = 0.0;
      // Without a drift the reference time has no effect, so it is not built and its fields may be
      // unset.
      if (A1 != 0.0)
      {
         CommonTime t(ct);
         // The reference carries frTS while ct may carry toTS; Any removes that conflict before
         // the subtraction.
         t.setTimeSystem(TimeSystem::Any);
         dt = t - getRefTime();
      }
      return sign * (A0 + A1 * dt);
   }

   void TimeSystemCorrection::dump(std::ostream& s) const
   {
      // A separate stream keeps the scientific format and the precision from sticking to s.
      std::ostringstream o;
      o << asString4() << ", " << asString() << ", A0 = " << std::scientific
        << std::setprecision(12) << A0 << ", A1 = " << A1 << ", RefTime: week " << refWeek
        << " sow " << refSOW;
      if (refYr > 0)
         o << " date " << refYr << '-' << refMon << '-' << refDay;
      if (!geoProvider.empty())
         o << ", provider " << geoProvider << ", UTC id " << geoUTCid;
      s << o.str();
   }

   bool TimeSystemCorrection::operator==(const TimeSystemCorrection& r) const
   {
      return type == r.type && frTS == r.frTS && toTS == r.toTS && A0 == r.A0 && A1 == r.A1 &&
             refWeek == r.refWeek && refSOW == r.refSOW && refYr == r.refYr && refMon == r.refMon &&
             refDay == r.refDay && geoProvider == r.geoProvider && geoUTCid == r.geoUTCid;
   }

   // Orders by type, week and second of week only, so entries differing just in coefficients or
   // provider rank as equivalent, although operator== tells them apart.
   bool TimeSystemCorrection::operator<(const TimeSystemCorrection& r) const
   {
      if (type != r.type)
         return type < r.type;
      if (refWeek != r.refWeek)
         return refWeek < r.refWeek;
      return refSOW < r.refSOW;
   }

   std::ostream& operator<<(std::ostream& s, const TimeSystemCorrection& c)
   {
      c.dump(s);
      return s;
   }

}  // namespace gpstk
