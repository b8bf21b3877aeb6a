#include <gpstk/BoundedLine.hpp>

#include <streambuf>

namespace gpstk
{
   LineRead readBoundedLine(std::istream& in, std::string& line)
   {
      line.clear();
      const std::istream::sentry ready(in, true);
      if (!ready)
         return LineRead::end;
      std::streambuf* buffer = in.rdbuf();
      using Traits = std::istream::traits_type;
      bool any = false;
      for (;;)
      {
         const Traits::int_type c = buffer->sbumpc();
         if (Traits::eq_int_type(c, Traits::eof()))
         {
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any ? LineRead::line : LineRead::end;
         }
         any = true;
         if (Traits::to_char_type(c) == '\n')
            return LineRead::line;
         if (line.size() + 1 == OVERLONG_LINE_LENGTH)
            return LineRead::overlong;
         line.push_back(Traits::to_char_type(c));
      }
   }
}
