#pragma once
// How many bytes the process has read so far, as the kernel counts them ("rchar" of
// /proc/self/io: every read of a file, a pipe or a socket). A reader's share is the
// difference across its call.
// Threading: any thread; the count is the whole process's.

#include <fstream>
#include <string>

namespace readcount
{
   inline long long bytesReadSoFar()
   {
      std::ifstream io("/proc/self/io");
      std::string key;
      long long value = 0;
      while (io >> key >> value)
         if (key == "rchar:")
            return value;
      return -1;
   }

   // A file of a few megabytes more than any line bound, so that a reader that reads a
   // line whole shows in the count.
   constexpr std::size_t kHugeLine = 4u << 20;
   // What a bounded reader may read of it: the bound and a few stream buffers.
   constexpr long long kBoundedShare = 1 << 20;
}
