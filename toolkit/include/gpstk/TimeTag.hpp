#pragma once
// Base of the time representations that convert to and from CommonTime.

#include <gpstk/CommonTime.hpp>
#include <gpstk/TimeSystem.hpp>

#include <functional>
#include <iosfwd>
#include <string>
#include <variant>

namespace gpstk
{
   class TimeTag
   {
   public:
      explicit TimeTag(TimeSystem ts = TimeSystem::Unknown) : timeSystem(ts) {}
      virtual ~TimeTag() = default;

      /// Throws InvalidRequest when the fields do not form a representable time.
      virtual CommonTime convertToCommonTime() const = 0;
      virtual void convertFromCommonTime(const CommonTime& ct) = 0;

      operator CommonTime() const { return convertToCommonTime(); }

      /// Replaces the format codes this representation knows ("%" with optional
      /// flags, width and precision, then a letter); others are left as written.
      virtual std::string printf(const std::string& fmt) const = 0;
      virtual std::string asString() const = 0;
      virtual bool isValid() const = 0;
      virtual void reset() = 0;

      TimeSystem getTimeSystem() const { return timeSystem; }
      void setTimeSystem(const TimeSystem& ts) { timeSystem = ts; }

      TimeSystem timeSystem;

      /// Value substituted for one format code.
      using FormatValue = std::variant<long, double, std::string>;
      /// Gives the value of a code letter, or false to leave the code as written.
      using FormatLookup = std::function<bool(char code, FormatValue& value)>;

      /// Substitutes "%[flags][width][.precision]<letter>" codes through `lookup`:
      /// whole numbers as integers, reals as fixed-point, texts as written.
      /// "%%" becomes "%".
      static std::string formatCodes(const std::string& fmt, const FormatLookup& lookup);
   };

   std::ostream& operator<<(std::ostream& s, const TimeTag& t);

}  // namespace gpstk
