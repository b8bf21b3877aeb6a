#include <gpstk/Rinex3EphemerisStore.hpp>

#include <gpstk/BDSWeekSecond.hpp>
#include <gpstk/CivilTime.hpp>
#include <gpstk/Exception.hpp>
#include <gpstk/GPSWeekSecond.hpp>
#include <gpstk/OrbitValues.hpp>

#include "RinexNavParser.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace gpstk
{
   namespace
   {
      constexpr double halfWeek = 302400.0;
      constexpr double unknownTransmitTime = 9.0e8;  // files write 0.9999e9 for "unknown"

      /// The transmission time near toe: `sow` seconds of the week of `toe`,
      /// moved by a week when that puts it more than half a week away.
      CommonTime transmitNear(const CommonTime& toe, double toeSOW, double sow)
      {
         double d = sow - toeSOW;
         if (d > halfWeek)
            d -= 604800.0;
         else if (d < -halfWeek)
            d += 604800.0;
         return toe + d;
      }

      void needValues(const detail::RinexNavRecord& r, std::size_t n)
      {
         if (r.values.size() < n)
            throw std::runtime_error("RINEX navigation line " + std::to_string(r.lineNumber) +
                                     ": record of " + std::string(1, r.system) +
                                     std::to_string(r.prn) + " is incomplete");
      }

      /// "G02", "R13": the record's satellite as the texts name it.
      std::string recordName(const detail::RinexNavRecord& r)
      {
         std::ostringstream o;
         o << r.system << std::setfill('0') << std::setw(2) << r.prn;
         return o.str();
      }

      /// Value `index` of record `r`, for a field of type T. A value the field cannot hold
      /// (NaN included) refuses the record, naming the field and the line of the value.
      template <class T>
      T fitted(const detail::RinexNavRecord& r, std::size_t index, const char* field)
      {
         const double v = r.values[index];
         // max() + 1.0 is exact for every type used here, so the test is exclusive.
         if (!(v >= static_cast<double>(std::numeric_limits<T>::min()) &&
               v < static_cast<double>(std::numeric_limits<T>::max()) + 1.0))
         {
            std::ostringstream o;
            o << "RINEX navigation line " << r.lineNumber + static_cast<long>(index + 1) / 4
              << ": record of " << recordName(r) << ": " << field << ' ' << v
              << " does not fit its field";
            throw std::runtime_error(o.str());
         }
         return static_cast<T>(v);
      }

      /// Refuses the record with `text` about its value `index`, naming the line of the value.
      void refuseValue(const detail::RinexNavRecord& r, std::size_t index, const std::string& text)
      {
         if (text.empty())
            return;
         throw std::runtime_error("RINEX navigation line " +
                                  std::to_string(r.lineNumber + static_cast<long>(index + 1) / 4) +
                                  ": record of " + recordName(r) + ": " + text);
      }

      /// The orbit and clock values of a record, by index, must be finite.
      void requireFinite(const detail::RinexNavRecord& r,
                         std::initializer_list<std::pair<std::size_t, const char*>> fields)
      {
         for (const auto& [index, name] : fields)
            refuseValue(r, index, nonFiniteValueText(name, r.values[index]));
      }

      void orbitValues(Rinex3NavData& d, const std::vector<double>& v)
      {
         d.af0 = v[0];
         d.af1 = v[1];
         d.af2 = v[2];
         d.Crs = v[4];
         d.dn = v[5];
         d.M0 = v[6];
         d.Cuc = v[7];
         d.ecc = v[8];
         d.Cus = v[9];
         d.Ahalf = v[10];
         d.Toe = v[11];
         d.Cic = v[12];
         d.OMEGA0 = v[13];
         d.Cis = v[14];
         d.i0 = v[15];
         d.Crc = v[16];
         d.w = v[17];
         d.OMEGAdot = v[18];
         d.idot = v[19];
      }

      /// Builds the record of a parsed entry; false for systems not kept.
      bool toNavData(const detail::RinexNavRecord& r, Rinex3NavData& d)
      {
         TimeSystem ts;
         switch (r.system)
         {
         case 'G': ts = TimeSystem::GPS; break;
         case 'E': ts = TimeSystem::GAL; break;
         case 'C': ts = TimeSystem::BDT; break;
         case 'R': ts = TimeSystem::GLO; break;  // the file's UTC epoch; GLONASS time is UTC here
         default: return false;
         }
         if (r.prn < 0 || r.prn > std::numeric_limits<short>::max())
            throw std::runtime_error("RINEX navigation line " + std::to_string(r.lineNumber) +
                                     ": satellite number " + std::to_string(r.prn) +
                                     " does not fit its field");
         d.satSys = std::string(1, r.system);
         d.PRNID = static_cast<short>(r.prn);
         try
         {
            d.time = CivilTime(r.year, r.month, r.day, r.hour, r.minute, r.second, ts)
                         .convertToCommonTime();
         }
         catch (Exception& e)
         {
            throw std::runtime_error("RINEX navigation line " + std::to_string(r.lineNumber) +
                                     ": record of " + recordName(r) + ": " + e.getText());
         }
         const std::vector<double>& v = r.values;
         if (r.system == 'R')
         {
            needValues(r, 15);
            requireFinite(r, {{0, "TauN"},
                              {1, "GammaN"},
                              {3, "x"},
                              {4, "vx"},
                              {5, "ax"},
                              {7, "y"},
                              {8, "vy"},
                              {9, "ay"},
                              {11, "z"},
                              {12, "vz"},
                              {13, "az"}});
            d.sat = SatID(r.prn, SatID::systemGlonass);
            d.TauN = v[0];
            d.GammaN = v[1];
            d.MFtime = v[2];
            d.px = v[3];
            d.vx = v[4];
            d.ax = v[5];
            d.health = fitted<short>(r, 6, "health");
            d.py = v[7];
            d.vy = v[8];
            d.ay = v[9];
            d.freqNum = fitted<short>(r, 10, "frequency number");
            d.pz = v[11];
            d.vz = v[12];
            d.az = v[13];
            d.ageOfInfo = v[14];
            return true;
         }
         needValues(r, 28);
         requireFinite(r, {{0, "af0"},
                           {1, "af1"},
                           {2, "af2"},
                           {4, "Crs"},
                           {5, "dn"},
                           {6, "M0"},
                           {7, "Cuc"},
                           {8, "ecc"},
                           {9, "Cus"},
                           {10, "sqrtA"},
                           {11, "Toe"},
                           {12, "Cic"},
                           {13, "OMEGA0"},
                           {14, "Cis"},
                           {15, "i0"},
                           {16, "Crc"},
                           {17, "w"},
                           {18, "OMEGAdot"},
                           {19, "idot"}});
         // The group delays enter the ranges of single-frequency fixes as clock terms do.
         if (r.system == 'G')
            requireFinite(r, {{25, "Tgd"}});
         else
            requireFinite(r, {{25, "Tgd"}, {26, "Tgd2"}});
         orbitValues(d, v);
         fitted<int>(r, 21, "week");
         d.weeknum = std::lround(v[21]);
         const double xmit = v[27];
         if (r.system == 'G')
         {
            d.sat = SatID(r.prn, SatID::systemGPS);
            d.IODE = fitted<short>(r, 3, "IODE");
            d.codeflags = fitted<short>(r, 20, "L2 codes");
            d.L2Pdata = fitted<short>(r, 22, "L2 P data flag");
            d.accuracy = v[23];
            d.accuracyFlag = static_cast<short>(GPSEphemeris::uraIndexFromAccuracy(v[23]));
            d.health = fitted<short>(r, 24, "health");
            d.Tgd = v[25];
            d.IODC = fitted<short>(r, 26, "IODC");
            const double fit = v.size() > 28 ? v[28] : 0.0;
            if (fit > 4.0)
               fitted<short>(r, 28, "fit interval");
            d.fitDuration = static_cast<short>(fit > 4.0 ? std::lround(fit) : 4);
            d.fitint = fit > 4.0 ? 1 : 0;
            d.ctToe = GPSWeekSecond(static_cast<unsigned>(d.weeknum), d.Toe, TimeSystem::GPS)
                          .convertToCommonTime();
         }
         else if (r.system == 'E')
         {
            d.sat = SatID(r.prn, SatID::systemGalileo);
            d.IODnav = fitted<short>(r, 3, "IODnav");
            d.IODE = d.IODnav;
            d.datasources = fitted<short>(r, 20, "data sources");
            d.accuracy = v[23];
            d.health = fitted<short>(r, 24, "health");
            d.Tgd = v[25];
            d.Tgd2 = v[26];
            // Galileo weeks in navigation files count as GPS weeks do.
            d.ctToe = GPSWeekSecond(static_cast<unsigned>(d.weeknum), d.Toe, TimeSystem::GAL)
                          .convertToCommonTime();
         }
         else
         {
            d.sat = SatID(r.prn, SatID::systemBeiDou);
            d.IODE = fitted<short>(r, 3, "AODE");
            d.accuracy = v[23];
            d.health = fitted<short>(r, 24, "health");
            d.Tgd = v[25];
            d.Tgd2 = v[26];
            d.IODC = v.size() > 28 ? fitted<short>(r, 28, "AODC") : 0;
            d.ctToe = BDSWeekSecond(static_cast<unsigned>(d.weeknum), d.Toe, TimeSystem::BDT)
                          .convertToCommonTime();
         }
         if (d.weeknum < 0 || d.Ahalf <= 0.0)
            throw std::runtime_error("RINEX navigation line " + std::to_string(r.lineNumber) +
                                     ": record of " + d.satSys + std::to_string(r.prn) +
                                     " has no usable week or orbit size");
         refuseValue(r, 10, sqrtSemiMajorAxisText("sqrtA", d.Ahalf));
         if (std::fabs(xmit) < unknownTransmitTime)
         {
            d.HOWtime = static_cast<long>(xmit);
            d.xmitTime = transmitNear(d.ctToe, d.Toe, xmit);
         }
         return true;
      }

      /// Converts a header correction line; false for types not kept.
      bool toTimeCorr(const detail::RinexTimeCorrLine& l, TimeSystemCorrection& tc)
      {
         double sign = 1.0;
         std::string name = l.type;
         // Galileo minus GPS time is written as GAGP; held as its reverse, GPGA.
         if (name == "GAGP")
         {
            name = "GPGA";
            sign = -1.0;
         }
         try
         {
            tc.fromString(name);
         }
         catch (Exception&)
         {
            return false;
         }
         tc.A0 = sign * l.A0;
         tc.A1 = sign * l.A1;
         tc.refSOW = l.refSOW;
         tc.refWeek = l.refWeek;
         tc.refYr = l.refYear;
         tc.refMon = l.refMonth;
         tc.refDay = l.refDay;
         tc.geoProvider = l.source;
         return true;
      }

      CommonTime anyLabel(const CommonTime& t)
      {
         CommonTime out(t);
         out.setTimeSystem(TimeSystem::Any);
         return out;
      }

      TimeSystem systemOf(SatID::SatelliteSystem s)
      {
         switch (s)
         {
         case SatID::systemGPS: return TimeSystem::GPS;
         case SatID::systemGalileo: return TimeSystem::GAL;
         case SatID::systemBeiDou: return TimeSystem::BDT;
         case SatID::systemGlonass: return TimeSystem::GLO;
         case SatID::systemQZSS: return TimeSystem::QZS;
         default: return TimeSystem::Any;
         }
      }

      /// Offset value (frTS - toTS, leap seconds not included) of a correction at `t`.
      double offsetAt(const TimeSystemCorrection& c, const CommonTime& t)
      {
         CommonTime tt = anyLabel(t);
         return c.A0 + c.A1 * (tt - anyLabel(c.getRefTime()));
      }
   }

   int Rinex3EphemerisStore::loadFile(const std::string& filename, bool dumpFlag, std::ostream& s)
   {
      if (std::find(fileNames.begin(), fileNames.end(), filename) != fileNames.end())
      {
         Exception e("Duplicate file name: " + filename);
         GPSTK_THROW(e);
      }
      std::ifstream in(filename);
      if (!in)
      {
         FileMissingException e("Could not open navigation file " + filename);
         GPSTK_THROW(e);
      }

      detail::RinexNavContent content;
      std::vector<Rinex3NavData> records;
      try
      {
         content = detail::parseRinexNav(in);
         records.reserve(content.records.size());
         for (const detail::RinexNavRecord& r : content.records)
         {
            Rinex3NavData d;
            if (toNavData(r, d))
               records.push_back(std::move(d));
         }
      }
      catch (const std::runtime_error& err)
      {
         Exception e(std::string(err.what()) + " in " + filename);
         GPSTK_THROW(e);
      }
      catch (Exception& e)
      {
         e.addText("while reading " + filename);
         GPSTK_RETHROW(e);
      }
      if (in.bad())
      {
         FileMissingException e("Error reading navigation file " + filename);
         GPSTK_THROW(e);
      }

      // Everything is read: now change the store.
      const detail::RinexNavHeaderInfo& h = content.header;
      for (const detail::RinexIonoLine& io : h.iono)
      {
         IonoCorr corr(io.type);
         for (int i = 0; i < 4; ++i)
            corr.param[i] = io.param[i];
         ionoCorrMap[io.type] = corr;
      }
      for (const detail::RinexTimeCorrLine& l : h.timeCorr)
      {
         TimeSystemCorrection tc;
         if (toTimeCorr(l, tc))
            addTimeCorr(tc);
      }
      if (h.hasLeap)
         leapRecord = LeapSeconds{h.leapSeconds, h.leapFuture, h.leapWeek, h.leapDay};
      headerSystemText = (h.version >= 3.0) ? h.systemText : std::string();

      std::vector<FileEntry>& entries = fileEntries[filename];
      int added = 0;
      for (const Rinex3NavData& d : records)
      {
         if (addEphemeris(d, &entries))
            ++added;
         if (dumpFlag)
            d.dump(s);
      }
      fileNames.push_back(filename);
      if (dumpFlag)
         s << "Loaded " << filename << ": RINEX " << h.version << ", " << records.size()
           << " records, " << added << " added\n";
      return added;
   }

   bool Rinex3EphemerisStore::removeFile(const std::string& filename)
   {
      auto it = std::find(fileNames.begin(), fileNames.end(), filename);
      if (it == fileNames.end())
         return false;
      fileNames.erase(it);
      auto fe = fileEntries.find(filename);
      if (fe != fileEntries.end())
      {
         for (const FileEntry& e : fe->second)
         {
            if (e.glonass)
               GLOstore.removeEphemeris(e.sat, e.time);
            else
               ORBstore.removeEphemeris(e.sat, e.time);
         }
         fileEntries.erase(fe);
      }
      return true;
   }

   bool Rinex3EphemerisStore::addEphemeris(const Rinex3NavData& data)
   {
      return addEphemeris(data, nullptr);
   }

   bool Rinex3EphemerisStore::addEphemeris(const Rinex3NavData& data, std::vector<FileEntry>* added)
   {
      if (data.satSys == "R")
      {
         const GloEphemeris eph(data);
         if (!GLOstore.addEphemeris(eph))
            return false;
         if (added)
            added->push_back({eph.getSatID(), eph.getEpochTime(), true});
         return true;
      }
      const OrbitEph* stored = nullptr;
      if (data.satSys == "G")
      {
         const GPSEphemeris eph(data);
         stored = ORBstore.addEphemeris(&eph);
      }
      else if (data.satSys == "E")
      {
         const GalEphemeris eph(data);
         stored = ORBstore.addEphemeris(&eph);
      }
      else if (data.satSys == "C")
      {
         const BDSEphemeris eph(data);
         stored = ORBstore.addEphemeris(&eph);
      }
      else
      {
         return false;
      }
      if (stored == nullptr)
         return false;
      if (added)
         added->push_back({stored->satID, stored->ctToe, false});
      return true;
   }

   bool Rinex3EphemerisStore::addTimeCorr(const TimeSystemCorrection& tsc)
   {
      const std::string key = tsc.asString4();
      const bool isNew = mapTimeCorr.find(key) == mapTimeCorr.end();
      mapTimeCorr[key] = tsc;
      return isNew;
   }

   void Rinex3EphemerisStore::expandTimeCorrMap()
   {
      static const char* const names[] = {"GPUT", "GAUT", "GLUT", "GPGA", "GLGP",
                                          "QZGP", "QZUT", "BDUT", "BDGP"};
      // Sign with which correction c gives X - S: +1, -1, or 0 when c does not relate them.
      auto orient = [](const TimeSystemCorrection& c, TimeSystem x, TimeSystem s)
      {
         if (c.frTS == x && c.toTS == s)
            return 1.0;
         if (c.frTS == s && c.toTS == x)
            return -1.0;
         return 0.0;
      };
      bool grew = true;
      while (grew)
      {
         grew = false;
         for (const char* name : names)
         {
            if (mapTimeCorr.count(name))
               continue;
            TimeSystemCorrection want(name);
            const TimeSystem F = want.frTS, T = want.toTS;
            bool made = false;
            // F - T = (F - S) - (T - S) through a system S both are related to.
            for (auto i1 = mapTimeCorr.begin(); i1 != mapTimeCorr.end() && !made; ++i1)
            {
               const TimeSystemCorrection& c1 = i1->second;
               const TimeSystem S = (c1.frTS == F) ? c1.toTS : c1.frTS;
               const double o1 = orient(c1, F, S);
               if (o1 == 0.0 || S == T)
                  continue;
               for (auto i2 = mapTimeCorr.begin(); i2 != mapTimeCorr.end() && !made; ++i2)
               {
                  const TimeSystemCorrection& c2 = i2->second;
                  const double o2 = orient(c2, T, S);
                  if (o2 == 0.0 || i1 == i2)
                     continue;
                  const CommonTime ref = c1.getRefTime();
                  want.A0 = o1 * c1.A0 - o2 * offsetAt(c2, ref);
                  want.A1 = o1 * c1.A1 - o2 * c2.A1;
                  want.refWeek = c1.refWeek;
                  want.refSOW = c1.refSOW;
                  want.refYr = c1.refYr;
                  want.refMon = c1.refMon;
                  want.refDay = c1.refDay;
                  made = true;
               }
            }
            if (made)
            {
               mapTimeCorr.emplace(name, want);
               grew = true;
            }
         }
      }
   }

   CommonTime Rinex3EphemerisStore::convertTimeSystem(const CommonTime& t,
                                                      const TimeSystem& to) const
   {
      const TimeSystem from = t.getTimeSystem();
      if (from == to || from == TimeSystem::Any || to == TimeSystem::Any)
      {
         CommonTime out(t);
         if (to != TimeSystem::Any)
            out.setTimeSystem(to);
         return out;
      }

      // Edges between systems: the held corrections, and the fixed relations
      // among the GPS-aligned systems and between GLONASS time and UTC.
      struct Edge
      {
         TimeSystem a, b;
         const TimeSystemCorrection* corr;
      };
      std::vector<Edge> edges;
      for (const auto& [key, c] : mapTimeCorr)
         edges.push_back({c.frTS, c.toTS, &c});
      edges.push_back({TimeSystem::GPS, TimeSystem::GAL, nullptr});
      edges.push_back({TimeSystem::GPS, TimeSystem::QZS, nullptr});
      edges.push_back({TimeSystem::GPS, TimeSystem::BDT, nullptr});
      edges.push_back({TimeSystem::GLO, TimeSystem::UTC, nullptr});

      // Breadth-first search for the shortest chain; held corrections first.
      struct Step
      {
         TimeSystem sys;
         int prev;
         int edge;
      };
      std::vector<Step> steps{{from, -1, -1}};
      std::deque<int> queue{0};
      int found = -1;
      while (!queue.empty() && found < 0)
      {
         const int cur = queue.front();
         queue.pop_front();
         for (int i = 0; i < static_cast<int>(edges.size()); ++i)
         {
            const Edge& e = edges[i];
            TimeSystem next;
            if (e.a == steps[cur].sys)
               next = e.b;
            else if (e.b == steps[cur].sys)
               next = e.a;
            else
               continue;
            bool seen = false;
            for (const Step& s : steps)
               seen = seen || s.sys == next;
            if (seen)
               continue;
            steps.push_back({next, cur, i});
            if (next == to)
            {
               found = static_cast<int>(steps.size()) - 1;
               break;
            }
            queue.push_back(static_cast<int>(steps.size()) - 1);
         }
      }
      if (found < 0)
      {
         InvalidRequest e("Unable to convert time systems from " + from.asString() + " to " +
                          to.asString());
         GPSTK_THROW(e);
      }
      std::vector<int> chain;
      for (int i = found; steps[i].prev >= 0; i = steps[i].prev)
         chain.push_back(i);
      std::reverse(chain.begin(), chain.end());

      CommonTime out(t);
      for (int idx : chain)
      {
         const TimeSystem a = steps[steps[idx].prev].sys, b = steps[idx].sys;
         const Edge& e = edges[steps[idx].edge];
         const CivilTime c(out);
         double dt = TimeSystem::Correction(
             a, b, c.year, c.month,
             c.day + (c.hour * 3600.0 + c.minute * 60.0 + c.second) / 86400.0);
         if (e.corr)
            dt += e.corr->Correction(out);
         out.addSeconds(dt);
         out.setTimeSystem(b);
      }
      return out;
   }

   Xvt Rinex3EphemerisStore::getXvt(const SatID& sat, const CommonTime& t) const
   {
      const TimeSystem ts = systemOf(sat.system);
      const TimeSystem from = t.getTimeSystem();
      CommonTime tt(t);
      // A time in the satellite's system or in Any is only labelled anew.
      if (from == ts || from == TimeSystem::Any)
         tt.setTimeSystem(ts);
      else if (ts != TimeSystem::Any)
         tt = convertTimeSystem(t, ts);
      if (sat.system == SatID::systemGlonass)
         return GLOstore.getXvt(sat, tt);
      return ORBstore.getXvt(sat, tt);
   }

   void Rinex3EphemerisStore::dump(std::ostream& s, short detail) const
   {
      s << "Rinex3EphemerisStore: " << fileNames.size() << " files\n";
      for (const std::string& f : fileNames)
         s << "  " << f << '\n';
      s << "Time system corrections: " << mapTimeCorr.size() << '\n';
      for (const auto& [key, c] : mapTimeCorr)
      {
         s << "  ";
         c.dump(s);
         s << '\n';
      }
      s << "Ionospheric corrections: " << ionoCorrMap.size() << '\n';
      for (const auto& [key, c] : ionoCorrMap)
         s << "  " << key << ' ' << c.param[0] << ' ' << c.param[1] << ' ' << c.param[2] << ' '
           << c.param[3] << '\n';
      s << "Leap seconds " << leapRecord.leapSeconds << " future " << leapRecord.leapDelta
        << " week " << leapRecord.weekNumber << " day " << leapRecord.dayNumber << '\n';
      s << "GPS " << size(SatID::systemGPS) << ", GLONASS " << size(SatID::systemGlonass)
        << ", Galileo " << size(SatID::systemGalileo) << ", BeiDou " << size(SatID::systemBeiDou)
        << " ephemerides\n";
      if (detail >= 2)
      {
         ORBstore.dump(s, static_cast<short>(detail - 1));
         GLOstore.dump(s, static_cast<short>(detail - 1));
      }
   }

   void Rinex3EphemerisStore::edit(const CommonTime& tmin, const CommonTime& tmax)
   {
      ORBstore.edit(tmin, tmax);
      GLOstore.edit(tmin, tmax);
   }

   void Rinex3EphemerisStore::clear()
   {
      ORBstore.clear();
      GLOstore.clear();
      fileNames.clear();
      fileEntries.clear();
      mapTimeCorr.clear();
      ionoCorrMap.clear();
      leapRecord = LeapSeconds{};
      headerSystemText.clear();
   }

   CommonTime Rinex3EphemerisStore::getInitialTime() const
   {
      const CommonTime a = ORBstore.getInitialTime(), b = GLOstore.getInitialTime();
      return anyLabel(b) < anyLabel(a) ? b : a;
   }

   CommonTime Rinex3EphemerisStore::getFinalTime() const
   {
      const CommonTime a = ORBstore.getFinalTime(), b = GLOstore.getFinalTime();
      return anyLabel(b) > anyLabel(a) ? b : a;
   }

   bool Rinex3EphemerisStore::isPresent(const SatID& sat) const
   {
      return sat.system == SatID::systemGlonass ? GLOstore.isPresent(sat) : ORBstore.isPresent(sat);
   }

   unsigned Rinex3EphemerisStore::size() const { return ORBstore.size() + GLOstore.size(); }

   unsigned Rinex3EphemerisStore::size(SatID::SatelliteSystem sys) const
   {
      return sys == SatID::systemGlonass ? GLOstore.size() : ORBstore.size(sys);
   }
}
