#include <gpstk/AlmOrbit.hpp>

#include <gpstk/GPSWeekSecond.hpp>

namespace gpstk
{
   AlmOrbit::AlmOrbit(const SatID& sat, double ecc, double i_offset, double OMEGAdot, double Ahalf,
                      double OMEGA0, double w, double M0, double AF0, double AF1, long toaSOW,
                      int toaWeek, short SVhealth)
      : sat(sat), ecc(ecc), i_offset(i_offset), OMEGAdot(OMEGAdot), Ahalf(Ahalf), OMEGA0(OMEGA0),
        w(w), M0(M0), AF0(AF0), AF1(AF1), toaSOW(toaSOW), toaWeek(toaWeek), SVhealth(SVhealth)
   {
   }

   CommonTime AlmOrbit::getToaTime() const
   {
      return GPSWeekSecond(static_cast<unsigned>(toaWeek), static_cast<double>(toaSOW),
                           TimeSystem::GPS)
          .convertToCommonTime();
   }
}
