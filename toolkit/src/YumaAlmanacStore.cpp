#include <gpstk/YumaAlmanacStore.hpp>

#include <gpstk/Exception.hpp>

namespace gpstk
{
   void YumaAlmanacStore::loadFile(const std::string& filename)
   {
      UnimplementedException e("Reading Yuma almanac files is not available yet (" + filename
                               + ")");
      GPSTK_THROW(e);
   }
}
