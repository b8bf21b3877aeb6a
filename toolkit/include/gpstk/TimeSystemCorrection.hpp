#pragma once
// A broadcast offset between two time systems, as navigation headers carry
// it: frTS - toTS = A0 + A1 * (t - tref), leap seconds not included.

#include <gpstk/CommonTime.hpp>
#include <gpstk/TimeSystem.hpp>

#include <iosfwd>
#include <string>

namespace gpstk
{
   class TimeSystemCorrection
   {
   public:
      /// Named by the two systems, "from" first: GPUT is GPS to UTC.
      enum CorrType
      {
         Unknown = 0,
         GPUT,  ///< GPS to UTC
         GAUT,  ///< Galileo to UTC
         SBUT,  ///< SBAS network time (GPS-based) to UTC
         GLUT,  ///< GLONASS to UTC
         GPGA,  ///< GPS to Galileo
         GLGP,  ///< GLONASS to GPS
         QZGP,  ///< QZSS to GPS
         QZUT,  ///< QZSS to UTC
         BDUT,  ///< BeiDou to UTC
         BDGP,  ///< BeiDou to GPS
      };

      TimeSystemCorrection();
      /// From the four-letter name; throws InvalidParameter for other names.
      explicit TimeSystemCorrection(const std::string& name);

      /// Sets type and systems from the four-letter name (surrounding blanks
      /// ignored); throws InvalidParameter for other names, object unchanged.
      void fromString(const std::string& name);

      /// The four-letter name ("GPUT"); "UNKN" for Unknown.
      std::string asString4() const;
      /// "GPS to UTC"
      std::string asString() const;

      /// True when this converts between the two systems, in either direction.
      bool isConverterFor(const TimeSystem& in, const TimeSystem& out) const;

      /// Reference time of the polynomial: the reference date for GLONASS
      /// corrections that have one, otherwise reference week and second
      /// (BeiDou weeks for BDUT and BDGP, GPS weeks for the others).
      CommonTime getRefTime() const;

      /// Seconds to add to `ct`, a time of frTS (or Any) or of toTS, to get
      /// the same instant in the other system, leap seconds not included.
      /// Throws InvalidRequest for a time of any other system.
      double Correction(const CommonTime& ct) const;

      /// One line: name, systems, A0, A1 and the reference.
      void dump(std::ostream& s) const;

      bool operator==(const TimeSystemCorrection& right) const;
      bool operator!=(const TimeSystemCorrection& right) const { return !(*this == right); }
      /// Orders by type, then reference week and second.
      bool operator<(const TimeSystemCorrection& right) const;

      CorrType type;
      TimeSystem frTS;
      TimeSystem toTS;
      double A0;  ///< seconds
      double A1;  ///< seconds per second
      long refWeek;
      long refSOW;
      long refYr;
      long refMon;
      long refDay;
      std::string geoProvider;
      int geoUTCid;
   };

   std::ostream& operator<<(std::ostream& s, const TimeSystemCorrection& c);

}  // namespace gpstk
