#pragma once
// Interface of a source of satellite states at a requested time.

#include <gpstk/CommonTime.hpp>
#include <gpstk/TimeSystem.hpp>
#include <gpstk/Xvt.hpp>

#include <iostream>

namespace gpstk
{
   /// A source of satellite states: position, velocity and clock of each
   /// object (a satellite) at a requested time.
   template <class IndexType>
   class XvtStore
   {
   public:
      virtual ~XvtStore() = default;

      /// State of `id` at `t`. Throws InvalidRequest when the store holds
      /// nothing for `id` that covers `t`.
      virtual Xvt getXvt(const IndexType& id, const CommonTime& t) const = 0;

      /// Writes the store's contents; higher detail writes more.
      virtual void dump(std::ostream& s = std::cout, short detail = 0) const = 0;

      /// Keeps only the data that serves times within [tmin, tmax].
      virtual void edit(const CommonTime& tmin,
                        const CommonTime& tmax = CommonTime::END_OF_TIME) = 0;

      virtual void clear() = 0;

      /// Time system of the store's times (Any when they are mixed).
      virtual TimeSystem getTimeSystem() const = 0;

      /// First and last time the store can serve; END_OF_TIME and
      /// BEGINNING_OF_TIME respectively when it is empty.
      virtual CommonTime getInitialTime() const = 0;
      virtual CommonTime getFinalTime() const = 0;

      virtual bool hasVelocity() const = 0;

      /// True when the store holds any data of `id`.
      virtual bool isPresent(const IndexType& id) const = 0;
   };
}
