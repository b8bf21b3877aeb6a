#include <gpstk/TimeTag.hpp>

#include <cstdio>
#include <ostream>
#include <vector>

namespace gpstk
{
   namespace
   {
      bool isFlag(char c)
      {
         return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
      }

      bool isDigit(char c) { return c >= '0' && c <= '9'; }

      bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

      template <typename T>
      std::string format(const std::string& spec, T value)
      {
         int n = std::snprintf(nullptr, 0, spec.c_str(), value);
         if (n < 0)
            return std::string();
         std::vector<char> buf(static_cast<std::size_t>(n) + 1);
         std::snprintf(buf.data(), buf.size(), spec.c_str(), value);
         return std::string(buf.data(), static_cast<std::size_t>(n));
      }

      // Longest width or precision taken as part of a code.
      constexpr std::size_t maxDigits = 3;
   } // namespace

   std::string TimeTag::formatCodes(const std::string& fmt, const FormatLookup& lookup)
   {
      std::string out;
      std::size_t i = 0;
      while (i < fmt.size())
      {
         if (fmt[i] != '%')
         {
            out += fmt[i++];
            continue;
         }
         if (i + 1 < fmt.size() && fmt[i + 1] == '%')
         {
            out += '%';
            i += 2;
            continue;
         }
         // Parse the modifiers; only printf-safe characters make it into the format.
         std::size_t j = i + 1;
         std::string flags, width, precision;
         bool hasPrecision = false;
         while (j < fmt.size() && isFlag(fmt[j]))
            flags += fmt[j++];
         while (j < fmt.size() && isDigit(fmt[j]))
            width += fmt[j++];
         if (j < fmt.size() && fmt[j] == '.')
         {
            hasPrecision = true;
            ++j;
            while (j < fmt.size() && isDigit(fmt[j]))
               precision += fmt[j++];
         }
         FormatValue value;
         if (j >= fmt.size() || !isLetter(fmt[j]) || flags.size() > 5 ||
             width.size() > maxDigits || precision.size() > maxDigits || !lookup(fmt[j], value))
         {
            out += fmt[i++];
            continue;
         }
         std::string spec = "%" + flags + width + (hasPrecision ? "." + precision : "");
         if (auto* l = std::get_if<long>(&value))
            out += format(spec + "ld", *l);
         else if (auto* d = std::get_if<double>(&value))
            out += format(spec + "f", *d);
         else
            out += format(spec + "s", std::get<std::string>(value).c_str());
         i = j + 1;
      }
      return out;
   }

   std::ostream& operator<<(std::ostream& s, const TimeTag& t)
   {
      return s << t.asString();
   }

} // namespace gpstk
