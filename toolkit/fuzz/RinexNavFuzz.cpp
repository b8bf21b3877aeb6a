// libFuzzer target of the RINEX navigation reader. The input is a navigation file; what
// it loads is then asked for satellite states at the times of its ephemerides, and its
// time-system corrections are expanded and applied. A refusal is a gpstk::Exception;
// anything else (a crash, a sanitizer report, another exception) is a finding.

#include <gpstk/CommonTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/Rinex3EphemerisStore.hpp>

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace
{

   std::string scratchFile() { return "/tmp/rinex_nav_fuzz_" + std::to_string(getpid()) + ".rnx"; }

   void ask(const gpstk::Rinex3EphemerisStore& store)
   {
      const gpstk::OrbitEphStore& orbits = store.getOrbitEphStore();
      for (const gpstk::SatID& sat : orbits.getSatList())
         for (const gpstk::OrbitEph* eph : orbits.getEphemerides(sat))
         {
            try
            {
               store.getXvt(sat, eph->ctToe);
               gpstk::CommonTime later(eph->ctToe);
               later.addSeconds(3600.0);
               store.getXvt(sat, later);
            }
            catch (const gpstk::Exception&)
            {
            }
         }
      const gpstk::GloEphemerisStore& glonass = store.getGLOEphemerisStore();
      for (const gpstk::SatID& sat : glonass.getSatList())
         for (const gpstk::GloEphemeris* eph : glonass.getEphemerides(sat))
         {
            try
            {
               store.getXvt(sat, eph->getEpochTime());
            }
            catch (const gpstk::Exception&)
            {
            }
         }
   }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
   std::cout.rdbuf(nullptr);  // loadFile's dumps
   return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   static const std::string path = scratchFile();
   {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
   }
   gpstk::Rinex3EphemerisStore store;
   try
   {
      store.loadFile(path);
   }
   catch (const gpstk::Exception&)
   {
      return 0;
   }
   ask(store);
   try
   {
      store.expandTimeCorrMap();
      const gpstk::CommonTime t = store.getInitialTime();
      for (gpstk::TimeSystem to :
           {gpstk::TimeSystem::UTC, gpstk::TimeSystem::GAL, gpstk::TimeSystem::GLO})
      {
         try
         {
            gpstk::CommonTime gps(t);
            gps.setTimeSystem(gpstk::TimeSystem::GPS);
            store.convertTimeSystem(gps, to);
         }
         catch (const gpstk::Exception&)
         {
         }
      }
   }
   catch (const gpstk::Exception&)
   {
   }
   // The same name again is refused; once removed it loads again.
   try
   {
      store.loadFile(path);
   }
   catch (const gpstk::Exception&)
   {
   }
   store.removeFile(path);
   return 0;
}
