#include <gpstk/IonoCorr.hpp>

namespace gpstk
{
   namespace
   {
      const char* const names[] = {"GAL",  "GPSA", "GPSB", "QZSA", "QZSB",
                                   "BDSA", "BDSB", "IRNA", "IRNB"};
   }

   void IonoCorr::fromString(const std::string& name)
   {
      std::string n = name;
      while (!n.empty() && n.back() == ' ')
         n.pop_back();
      type = Unknown;
      for (int i = 0; i < static_cast<int>(Unknown); ++i)
         if (n == names[i])
            type = static_cast<CorrType>(i);
   }

   std::string IonoCorr::asString() const
   {
      return type == Unknown ? std::string("UNKN") : std::string(names[type]);
   }
}
