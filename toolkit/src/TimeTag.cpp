#include <gpstk/TimeTag.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

namespace gpstk
{
   namespace
   {
      bool isFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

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

      // "%[0][width]ld" without printf: the sign, then zeros (flag 0) or spaces before it
      // up to the width.
      void appendWhole(std::string& out, long value, bool zeros, int width)
      {
         char digits[24];
         const unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value)
                                                   : static_cast<unsigned long>(value);
         char* const end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
         const int length = static_cast<int>(end - digits) + (value < 0 ? 1 : 0);
         const int pad = width > length ? width - length : 0;
         if (!zeros)
            out.append(static_cast<std::size_t>(pad), ' ');
         if (value < 0)
            out += '-';
         if (zeros)
            out.append(static_cast<std::size_t>(pad), '0');
         out.append(digits, end);
      }

      // Longest width or precision taken as part of a code.
      constexpr std::size_t maxDigits = 3;
   }  // namespace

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
             widthEnd - widthFrom > maxDigits || precisionDigits > maxDigits ||
             !lookup(fmt[j], value))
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
         // The common plain codes skip printf: "%ld" with flag 0 and a width, and "%f".
         const std::size_t flagCount = widthFrom - flagsFrom;
         const bool zeroFlag = flagCount == 1 && fmt[flagsFrom] == '0';
         if (auto* l = std::get_if<long>(&value);
             l && !hasPrecision && (flagCount == 0 || zeroFlag))
         {
            int width = 0;
            for (std::size_t k = widthFrom; k < widthEnd; ++k)
               width = width * 10 + (fmt[k] - '0');
            appendWhole(out, *l, zeroFlag, width);
            i = j + 1;
            continue;
         }
         if (auto* d = std::get_if<double>(&value);
             d && !hasPrecision && flagCount == 0 && widthEnd == widthFrom && std::isfinite(*d))
         {
            char text[400];  // the longest %f text of a double has 309 digits before the point
            const std::to_chars_result r =
                std::to_chars(text, text + sizeof text, *d, std::chars_format::fixed, 6);
            out.append(text, r.ptr);
            i = j + 1;
            continue;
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

   std::ostream& operator<<(std::ostream& s, const TimeTag& t) { return s << t.asString(); }

}  // namespace gpstk
