#pragma once
// Ephemeris store filled from RINEX navigation files, with their header corrections.

#include <gpstk/GPSEphemerisStore.hpp>
#include <gpstk/GloEphemerisStore.hpp>
#include <gpstk/IonoCorr.hpp>
#include <gpstk/OrbitEphStore.hpp>
#include <gpstk/Rinex3NavData.hpp>
#include <gpstk/TimeSystemCorrection.hpp>
#include <gpstk/XvtStore.hpp>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace gpstk
{
   /// Every broadcast ephemeris of every system in one store, filled from
   /// RINEX navigation files (versions 2.10, 2.11, 3.02 to 3.05) and by
   /// callers, with the headers' time-system and ionospheric corrections
   /// and leap seconds. GPS, Galileo and BeiDou ephemerides live in the
   /// orbit part, GLONASS ones in the GLONASS part.
   class Rinex3EphemerisStore : public XvtStore<SatID>
   {
   public:
      /// The leap seconds as a navigation header gives them.
      struct LeapSeconds
      {
         int leapSeconds = 0;  ///< current count
         int leapDelta = 0;    ///< future count (0 when none announced)
         int weekNumber = 0;   ///< week of the announced change, 0 when none
         int dayNumber = 0;    ///< day of that week
      };

      Rinex3EphemerisStore() = default;
      ~Rinex3EphemerisStore() override = default;

      /// Reads a RINEX navigation file: its records into the parts, its
      /// header corrections and leap seconds into the store, and registers
      /// its name. Returns the number of ephemerides added. Throws
      /// FileMissingException when it cannot be opened or read,
      /// Exception with "Duplicate file name" when the name is registered
      /// already, and Exception naming the line for a malformed file or a
      /// record with an orbit or clock value that is not finite or a
      /// semi-major axis that no orbit has (gpstk/OrbitValues.hpp; the
      /// store is then unchanged). With dumpFlag the header and the
      /// records read are written to `s`.
      virtual int loadFile(const std::string& filename, bool dumpFlag = false,
                           std::ostream& s = std::cout);

      /// Removes what the file of that name added (its ephemerides and its
      /// registration), so that it can be loaded again without touching
      /// the other files' data. False when the name is not registered.
      virtual bool removeFile(const std::string& filename);

      const std::vector<std::string>& getFileNames() const { return fileNames; }

      /// Adds the ephemeris the record holds (GPS, Galileo, BeiDou or
      /// GLONASS); false when it is of another system or already held.
      bool addEphemeris(const Rinex3NavData& data);

      /// Adds a correction, replacing one of the same type; true when the
      /// type was new.
      bool addTimeCorr(const TimeSystemCorrection& tsc);
      /// Adds the corrections derivable from those held (through UTC or
      /// GPS time), leaving those present as they are.
      void expandTimeCorrMap();
      const std::map<std::string, TimeSystemCorrection>& getTimeCorrMap() const
      {
         return mapTimeCorr;
      }

      /// Ionospheric corrections by name ("GPSA", "GPSB", "GAL", ...).
      void addIonoCorr(const std::string& name, const IonoCorr& corr) { ionoCorrMap[name] = corr; }
      const std::map<std::string, IonoCorr>& getIonoCorrMap() const { return ionoCorrMap; }

      const LeapSeconds& getLeapSecondRecord() const { return leapRecord; }
      void setLeapSecondRecord(const LeapSeconds& rec) { leapRecord = rec; }
      /// The satellite-system field of the last navigation header loaded
      /// ("G: GPS", "M: MIXED", ...; empty for version 2 files).
      const std::string& getHeaderSystemText() const { return headerSystemText; }

      /// `t` expressed in time system `to`: through the leap-second table
      /// and the corrections held. Same systems and Any need nothing; GPS,
      /// Galileo, QZSS and BeiDou time relate by their fixed offsets, and
      /// GLONASS time is UTC. Throws InvalidRequest "Unable to convert time
      /// systems from X to Y" when no chain of corrections connects them.
      CommonTime convertTimeSystem(const CommonTime& t, const TimeSystem& to) const;

      /// State of `sat` at `t`, `t` first converted into the satellite's
      /// time system. Throws InvalidRequest when nothing covers the time or
      /// the time cannot be converted.
      Xvt getXvt(const SatID& sat, const CommonTime& t) const override;

      /// detail 0 and 1: the files, corrections, leap seconds and counts;
      /// higher detail adds the ephemerides.
      void dump(std::ostream& s = std::cout, short detail = 0) const override;
      void edit(const CommonTime& tmin, const CommonTime& tmax = CommonTime::END_OF_TIME) override;
      /// Empties the whole store: ephemerides of every system, file names,
      /// corrections and leap seconds.
      void clear() override;
      TimeSystem getTimeSystem() const override { return TimeSystem::Any; }
      CommonTime getInitialTime() const override;
      CommonTime getFinalTime() const override;
      bool hasVelocity() const override { return true; }
      bool isPresent(const SatID& sat) const override;

      /// Number of ephemerides in all, and of one system.
      unsigned size() const;
      unsigned size(SatID::SatelliteSystem sys) const;

      /// The orbit part (GPS, Galileo and BeiDou together); its typed
      /// lookups answer for GPS satellites.
      const GPSEphemerisStore& getGPSEphemerisStore() const { return ORBstore; }
      const OrbitEphStore& getOrbitEphStore() const { return ORBstore; }
      /// The GLONASS part.
      const GloEphemerisStore& getGLOEphemerisStore() const { return GLOstore; }

   private:
      struct FileEntry
      {
         SatID sat;
         CommonTime time;
         bool glonass;
      };

      bool addEphemeris(const Rinex3NavData& data, std::vector<FileEntry>* added);

      GPSEphemerisStore ORBstore;
      GloEphemerisStore GLOstore;
      std::vector<std::string> fileNames;
      std::map<std::string, std::vector<FileEntry>> fileEntries;
      std::map<std::string, TimeSystemCorrection> mapTimeCorr;
      std::map<std::string, IonoCorr> ionoCorrMap;
      LeapSeconds leapRecord;
      std::string headerSystemText;
   };
}
