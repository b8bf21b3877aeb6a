#include <gpstk/TimeTag.hpp>

#include <algorithm>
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

      // printf of one value into out: into a stack buffer, a heap one only for long texts.
      template <typename T>
      void appendFormatted(std::string& out, const char* spec, T value)
      {
         char text[128];
         const int n = std::snprintf(text, sizeof text, spec, value);
         if (n < 0)
            return;
         if (static_cast<std::size_t>(n) < sizeof text)
         {
            out.append(text, static_cast<std::size_t>(n));
            return;
         }
         std::vector<char> buf(static_cast<std::size_t>(n) + 1);
         std::snprintf(buf.data(), buf.size(), spec, value);
         out.append(buf.data(), static_cast<std::size_t>(n));
      }

      // Longest width or precision taken as part of a code.
      constexpr std::size_t maxDigits = 3;
   } // namespace

   std::string TimeTag::formatCodes(const std::string& fmt, const FormatLookup& lookup)
   {
      std::string out;
      out.reserve(fmt.size() + 32);
      const std::size_t size = fmt.size();
      std::size_t i = 0;
      while (i < size)
      {
         if (fmt[i] != '%')
         {
            out += fmt[i++];
            continue;
         }
         if (i + 1 < size && fmt[i + 1] == '%')
         {
            out += '%';
            i += 2;
            continue;
         }
         // Parse the modifiers; only printf-safe characters make it into the format.
         std::size_t j = i + 1;
         const std::size_t flagsFrom = j;
         while (j < size && isFlag(fmt[j]))
            ++j;
         const std::size_t widthFrom = j;
         while (j < size && isDigit(fmt[j]))
            ++j;
         const std::size_t widthEnd = j;
         bool hasPrecision = false;
         std::size_t precisionFrom = j;
         if (j < size && fmt[j] == '.')
         {
            hasPrecision = true;
            precisionFrom = ++j;
            while (j < size && isDigit(fmt[j]))
               ++j;
         }
         const std::size_t precisionDigits = hasPrecision ? j - precisionFrom : 0;
         FormatValue value;
         if (j >= size || !isLetter(fmt[j]) || widthFrom - flagsFrom > 5 ||
             widthEnd - widthFrom > maxDigits || precisionDigits > maxDigits || !lookup(fmt[j], value))
         {
            out += fmt[i++];
            continue;
         }
         // "%" flags width [.precision] and the conversion: at most 1 + 5 + 3 + 4 + 2 characters.
         char spec[24];
         char* at = spec;
         *at++ = '%';
         at = std::copy(fmt.data() + flagsFrom, fmt.data() + widthEnd, at);
         if (hasPrecision)
         {
            *at++ = '.';
            at = std::copy(fmt.data() + precisionFrom, fmt.data() + j, at);
         }
         if (auto* l = std::get_if<long>(&value))
         {
            *at++ = 'l';
            *at++ = 'd';
            *at = '\0';
            appendFormatted(out, spec, *l);
         }
         else if (auto* d = std::get_if<double>(&value))
         {
            *at++ = 'f';
            *at = '\0';
            appendFormatted(out, spec, *d);
         }
         else
         {
            *at++ = 's';
            *at = '\0';
            appendFormatted(out, spec, std::get<std::string>(value).c_str());
         }
         i = j + 1;
      }
      return out;
   }

   std::ostream& operator<<(std::ostream& s, const TimeTag& t)
   {
      return s << t.asString();
   }

} // namespace gpstk
