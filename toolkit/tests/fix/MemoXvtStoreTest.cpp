// The memo view of a state store: a state asked for again is the one served before, any
// other request reaches the store, and failures are not kept.

#include <gpstk/Exception.hpp>
#include <gpstk/MemoXvtStore.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

   using gpstk::CommonTime;
   using gpstk::SatID;
   using gpstk::TimeSystem;
   using gpstk::Xvt;

   // A store whose states tell the request apart and which counts the requests; satellite 13
   // has no state.
   class CountingStore : public gpstk::XvtStore<SatID>
   {
   public:
      Xvt getXvt(const SatID& id, const CommonTime& t) const override
      {
         // Counted before the check for satellite 13, so failed requests show in the count as
         // well.
         ++requests;
         if (id.id == 13)
         {
            gpstk::InvalidRequest e("no state of " + id.toString());
            GPSTK_THROW(e);
         }
         long day = 0, msod = 0;
         double fsod = 0.0;
         TimeSystem system;
         t.getInternal(day, msod, fsod, system);
         Xvt state;
         // The three coordinates carry the satellite number, its system and the time of day, so a
         // state served for the wrong request is noticed. The sum mixes milliseconds and seconds,
         // which is harmless for a mere marker.
         state.x =
             gpstk::Triple(id.id, static_cast<double>(id.system), static_cast<double>(msod) + fsod);
         // The serial number of the request: two states with the same clkbias came from one and
         // the same call to the store.
         state.clkbias = static_cast<double>(requests);
         return state;
      }
      void dump(std::ostream& s, short) const override { s << "counting store"; }
      void edit(const CommonTime&, const CommonTime&) override {}
      void clear() override {}
      TimeSystem getTimeSystem() const override { return TimeSystem::GPS; }
      CommonTime getInitialTime() const override { return CommonTime::BEGINNING_OF_TIME; }
      CommonTime getFinalTime() const override { return CommonTime::END_OF_TIME; }
      bool hasVelocity() const override { return true; }
      bool isPresent(const SatID& id) const override { return id.id != 13; }

      // Mutable because getXvt is const yet has to count.
      mutable int requests = 0;
   };

   // Builds a time on one fixed day from whole milliseconds and a remainder in seconds, so 0.5e-3
   // is half a millisecond. Setting the internal parts directly lets a test move the remainder by
   // a single ulp.
   CommonTime at(long msod, double fsod, TimeSystem system = TimeSystem::GPS)
   {
      CommonTime t;
      t.setInternal(2456232, msod, fsod, system);
      return t;
   }

}  // namespace

// Runs one memo through a sequence of requests and watches through the store's counter which of
// them got past it.
TEST(MemoXvtStore, ServesARepeatedRequestFromTheMemoAndAnyOtherFromTheStore)
{
   const SatID gps3(3, SatID::systemGPS);
   const double fraction = 0.123456789e-3;
   struct Case
   {
      const char* what;
      SatID sat;
      CommonTime time;
      bool repeated;
   };
   // The order of the rows matters, since each relies on what the earlier ones left in the memo.
   // The last two rows need the first state and its one-ulp neighbour to be still held after the
   // requests in between, so a memo of only the latest state would fail.
   const Case cases[] = {
       {"first request", gps3, at(43800000, fraction), false},
       {"the same again", gps3, at(43800000, fraction), true},
       {"one ulp later", gps3, at(43800000, std::nextafter(fraction, 1.0)), false},
       {"another millisecond", gps3, at(43800001, fraction), false},
       {"another time system", gps3, at(43800000, fraction, TimeSystem::GAL), false},
       {"another satellite", SatID(4, SatID::systemGPS), at(43800000, fraction), false},
       {"another system", SatID(3, SatID::systemGalileo), at(43800000, fraction), false},
       {"the first again", gps3, at(43800000, fraction), true},
       {"one ulp later again", gps3, at(43800000, std::nextafter(fraction, 1.0)), true},
   };
   CountingStore store;
   const gpstk::MemoXvtStore memo(store);
   double firstBias = 0.0;
   for (const Case& c : cases)
   {
      SCOPED_TRACE(c.what);
      const int before = store.requests;
      const Xvt state = memo.getXvt(c.sat, c.time);
      // The counter is what tells the one-ulp request apart: added to 43800000, a change that
      // small is rounded away, and the x of both states is equal.
      EXPECT_EQ(store.requests, before + (c.repeated ? 0 : 1));
      // A separate store supplies the expected state without disturbing the count. Its clkbias is
      // 1 for each row, which is why only x is compared.
      CountingStore fresh;
      const Xvt expected = fresh.getXvt(c.sat, c.time);
      EXPECT_EQ(state.x, expected.x);
      if (std::string(c.what) == "first request")
         firstBias = state.clkbias;
      // By now the store has answered six requests, so a state fetched anew would carry 7 instead
      // of the 1 seen at first.
      if (std::string(c.what) == "the first again")
      {
         EXPECT_EQ(state.clkbias, firstBias);  // the very state served first
      }
   }
}

// Covers what the memo must not keep, what happens when it runs full, and which calls it refuses
// or passes on.
TEST(MemoXvtStore, RaisesAFailureEachTimeAndKeepsServingPastItsRoom)
{
   CountingStore store;
   const gpstk::MemoXvtStore memo(store);
   const SatID none(13, SatID::systemGPS);
   EXPECT_THROW(memo.getXvt(none, at(1000, 0.0)), gpstk::InvalidRequest);
   EXPECT_THROW(memo.getXvt(none, at(1000, 0.0)), gpstk::InvalidRequest);
   // Both attempts reached the store; a remembered failure would have left the count at 1.
   EXPECT_EQ(store.requests, 2);

   // More states and satellites than it keeps: every answer is still the store's.
   for (int round = 0; round < 2; ++round)
      for (int sat = 20; sat < 60; ++sat)
         for (long ms = 0; ms < 3; ++ms)
         {
            // Forty satellites with three times each make 120 distinct requests, and the second
            // round repeats them all. The expected x is worked out here from the request, so an
            // entry overwritten by another satellite or time would show.
            const Xvt state = memo.getXvt(SatID(sat, SatID::systemGPS), at(2000 + ms, 0.5e-3));
            EXPECT_EQ(state.x, gpstk::Triple(sat, static_cast<double>(SatID::systemGPS),
                                             static_cast<double>(2000 + ms) + 0.5e-3));
         }
   // The first 2 are the failures above. Without any hit the count would be 242, and with every
   // repeat served from the memo 122; a memo of limited room must land strictly between.
   EXPECT_LT(store.requests, 2 + 2 * 120);  // some came from the memo
   EXPECT_GT(store.requests, 2 + 120);      // not all did

   // The cast is needed only because the memo is declared const. Both changing calls must raise,
   // as the memo is a view and not the owner of the states.
   EXPECT_THROW(const_cast<gpstk::MemoXvtStore&>(memo).clear(), gpstk::InvalidRequest);
   EXPECT_THROW(const_cast<gpstk::MemoXvtStore&>(memo).edit(at(0, 0.0)), gpstk::InvalidRequest);
   std::ostringstream text;
   memo.dump(text);
   // The text is the store's own, with nothing added by the memo.
   EXPECT_EQ(text.str(), "counting store");
   EXPECT_TRUE(memo.isPresent(SatID(3, SatID::systemGPS)));
   EXPECT_FALSE(memo.isPresent(none));
}
