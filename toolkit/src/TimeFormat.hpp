/*
 * Expands printf-like codes such as "%04Y" by asking a lookup callable for the value behind each
 * letter. formatWith walks the format once, copies plain text through, checks a code's flags,
 * width and precision, and then calls the lookup. The type of the value, not the letter, decides
 * whether it prints as a whole number, a floating point number or a string. Frequent plain codes
 * are written by hand or with to_chars, the rest through snprintf with a rebuilt spec. Output
 * gathers in a Text, which stays on the stack until it outgrows 256 characters.
 */
#pragma once

// Substitution of format codes in the texts of times.

#include <gpstk/TimeTag.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gpstk::detail
{
   namespace time_format
   {
      inline bool isFlag(char c)
      {
         return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
      }

      inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

      inline bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

      // Longest width or precision taken as part of a code.
      constexpr std::size_t maxDigits = 3;

      /// A text put together in a stack buffer; what does not fit goes on
      /// into a string.
      class Text
      {
      public:
         void put(char c)
         {
            if (used == sizeof buffer)
               spill();
            buffer[used++] = c;
         }

         void put(const char* from, std::size_t n)
         {
            // used never exceeds the buffer size, so this subtraction cannot wrap.
            if (n > sizeof buffer - used)
               return putLong(from, n);
            std::memcpy(buffer + used, from, n);
            used += n;
         }

         void put(std::size_t n, char c)
         {
            if (n > sizeof buffer - used)
               return putLong(n, c);
            std::memset(buffer + used, c, n);
            used += n;
         }

         /// Room for `n` more characters in the buffer, or nullptr; what is
         /// written there counts once `commit` says so.
         char* room(std::size_t n) { return n <= sizeof buffer - used ? buffer + used : nullptr; }
         // Does no check itself: n must not exceed what the preceding room call granted.
         void commit(std::size_t n) { used += n; }

         std::string take()
         {
            // An empty spilled means the whole text still sits in the buffer; otherwise the
            // buffered tail has to be appended to it.
            if (spilled.empty())
               return std::string(buffer, used);
            spill();
            return std::move(spilled);
         }

      private:
         void spill()
         {
            spilled.append(buffer, used);
            used = 0;
         }

         // Spilling first keeps the characters in order. It also empties the buffer, so the put
         // call below finds room for up to 256 characters and cannot come back here.
         [[gnu::noinline]] void putLong(const char* from, std::size_t n)
         {
            spill();
            if (n > sizeof buffer)
               spilled.append(from, n);
            else
               put(from, n);
         }

         [[gnu::noinline]] void putLong(std::size_t n, char c)
         {
            spill();
            if (n > sizeof buffer)
               spilled.append(n, c);
            else
               put(n, c);
         }

         char buffer[256];
         std::size_t used = 0;
         std::string spilled;
      };

      // printf of one value: into a stack buffer, a heap one only for long texts.
      template <typename T>
      void putFormatted(Text& out, const char* spec, T value)
      {
         char text[128];
         const int n = std::snprintf(text, sizeof text, spec, value);
         if (n < 0)
            return;
         // snprintf returns the length of the full text without its terminating zero, so n equal
         // to 128 already means a cut-off text and takes the heap path, with one extra byte for
         // the zero.
         if (static_cast<std::size_t>(n) < sizeof text)
         {
            out.put(text, static_cast<std::size_t>(n));
            return;
         }
         std::vector<char> buf(static_cast<std::size_t>(n) + 1);
         std::snprintf(buf.data(), buf.size(), spec, value);
         out.put(buf.data(), static_cast<std::size_t>(n));
      }

      // "%[0][width]ld" without printf: the sign, then zeros (flag 0) or spaces before it
      // up to the width.
      inline void putWhole(Text& out, long value, bool zeros, int width)
      {
         const bool negative = value < 0;
         // Negating in unsigned arithmetic gives the right magnitude even for the smallest long,
         // whose negation does not fit in a long.
         unsigned long magnitude =
             negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
         int digits = 1;
         for (unsigned long rest = magnitude; rest >= 10; rest /= 10)
            ++digits;
         const int length = digits + (negative ? 1 : 0);
         // Example: -5 at width 4 has length 2 and pad 2, giving "-005" with zeros and two spaces
         // before "-5" without. A width below the length adds no padding, and nothing is cut.
         const std::size_t pad = width > length ? static_cast<std::size_t>(width - length) : 0;
         const std::size_t total = pad + static_cast<std::size_t>(length);
         char* const at = out.room(total);
         if (at == nullptr)
         {
            // Without room in the buffer, the digits go to a local array and the pieces out
            // through put, which spills as needed. The sign comes after padding spaces but before
            // padding zeros. The array has space to spare for the 19 digits of a 64-bit long.
            char text[24];
            char* const end = text + sizeof text;
            char* first = end;
            do
            {
               *--first = static_cast<char>('0' + magnitude % 10);
               magnitude /= 10;
            } while (magnitude != 0);
            if (!zeros)
               out.put(pad, ' ');
            if (negative)
               out.put('-');
            if (zeros)
               out.put(pad, '0');
            out.put(first, static_cast<std::size_t>(end - first));
            return;
         }
         // Written backwards from the end: digits, zeros, sign, spaces.
         char* p = at + total;
         do
         {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
         } while (magnitude != 0);
         if (zeros)
         {
            // Stops one place short of the front for a negative value, leaving room for the sign.
            while (p > at + (negative ? 1 : 0))
               *--p = '0';
            if (negative)
               *--p = '-';
         }
         else
         {
            if (negative)
               *--p = '-';
            while (p > at)
               *--p = ' ';
         }
         out.commit(total);
      }
   }  // namespace time_format

   /// TimeTag::formatCodes with any callable as the lookup.
   template <class Lookup>
   std::string formatWith(std::string_view fmt, const Lookup& lookup)
   {
      time_format::Text out;
      const std::size_t size = fmt.size();
      std::size_t i = 0;
      while (i < size)
      {
         if (fmt[i] != '%')
         {
            // The text up to the next code as it is.
            const std::size_t to = std::min(fmt.find('%', i), size);
            out.put(fmt.data() + i, to - i);
            i = to;
            continue;
         }
         if (i + 1 < size && fmt[i + 1] == '%')
         {
            out.put('%');
            i += 2;
            continue;
         }
         // Parse the modifiers; only printf-safe characters make it into the format.
         std::size_t j = i + 1;
         const std::size_t flagsFrom = j;
         while (j < size && time_format::isFlag(fmt[j]))
            ++j;
         const std::size_t widthFrom = j;
         while (j < size && time_format::isDigit(fmt[j]))
            ++j;
         const std::size_t widthEnd = j;
         bool hasPrecision = false;
         std::size_t precisionFrom = j;
         if (j < size && fmt[j] == '.')
         {
            hasPrecision = true;
            precisionFrom = ++j;
            while (j < size && time_format::isDigit(fmt[j]))
               ++j;
         }
         const std::size_t precisionDigits = hasPrecision ? j - precisionFrom : 0;
         TimeTag::FormatValue value;
         // A code is refused for a missing letter, more than five flags, more than three digits of
         // width or precision, or a letter the lookup does not know. The lookup stands last, so it
         // sees only well-formed codes. The limits also keep the text built in spec within its
         // array.
         if (j >= size || !time_format::isLetter(fmt[j]) || widthFrom - flagsFrom > 5 ||
             widthEnd - widthFrom > time_format::maxDigits ||
             precisionDigits > time_format::maxDigits || !lookup(fmt[j], value))
         {
            // Only the percent sign goes out and scanning resumes right behind it, so "%5q" with
            // an unknown q appears unchanged, while in "%-%Y" the second code is still replaced.
            out.put(fmt[i++]);
            continue;
         }
         // The common plain codes skip printf: "%ld" with flag 0 and a width, and "%f".
         const std::size_t flagCount = widthFrom - flagsFrom;
         // In "%04Y" the 0 is taken as a flag and the 4 as the width, since flags are read before
         // digits.
         const bool zeroFlag = flagCount == 1 && fmt[flagsFrom] == '0';
         if (auto* l = std::get_if<long>(&value);
             l && !hasPrecision && (flagCount == 0 || zeroFlag))
         {
            int width = 0;
            for (std::size_t k = widthFrom; k < widthEnd; ++k)
               width = width * 10 + (fmt[k] - '0');
            time_format::putWhole(out, *l, zeroFlag, width);
            i = j + 1;
            continue;
         }
         // Six decimals is what printf gives for a bare "%f", so both paths agree; infinities and
         // NaN are left to snprintf.
         if (auto* d = std::get_if<double>(&value);
             d && !hasPrecision && flagCount == 0 && widthEnd == widthFrom && std::isfinite(*d))
         {
            char text[400];  // the longest %f text of a double has 309 digits before the point
            const std::to_chars_result r =
                std::to_chars(text, text + sizeof text, *d, std::chars_format::fixed, 6);
            out.put(text, static_cast<std::size_t>(r.ptr - text));
            i = j + 1;
            continue;
         }
         // "%" flags width [.precision] and the conversion: at most 1 + 5 + 3 + 4 + 2 characters.
         char spec[24];
         char* at = spec;
         *at++ = '%';
         // Flags and width lie next to each other in the format and are copied as one run. The
         // letter from the format is dropped: "%6.2g" with a double becomes "%6.2f".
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
            time_format::putFormatted(out, spec, *l);
         }
         else if (auto* d = std::get_if<double>(&value))
         {
            *at++ = 'f';
            *at = '\0';
            time_format::putFormatted(out, spec, *d);
         }
         else
         {
            *at++ = 's';
            *at = '\0';
            time_format::putFormatted(out, spec, std::get<std::string>(value).c_str());
         }
         i = j + 1;
      }
      return out.take();
   }
}
