// Per-satellite maps of typed values (observables and modelled terms).
#pragma once

#include "gpstk/SatID.hpp"
#include "gpstk/TypeID.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <vector>

namespace gpstk
{

   /// Values of one satellite, keyed by their type.
   struct typeValueMap : std::map<TypeID, double>
   {
      std::size_t numTypes() const { return size(); }
      std::set<TypeID> getTypeID() const;
      /// Throws gpstk::Exception when the type is absent.
      double getValue(const TypeID& type) const;
      /// The value of the type, inserted as 0.0 when absent.
      double& operator()(const TypeID& type) { return (*this)[type]; }
   };

   /// Values of several satellites, in SatID order.
   struct satTypeValueMap : std::map<SatID, typeValueMap>
   {
      std::size_t numSats() const { return size(); }
      /// Number of (satellite, type) values held.
      std::size_t numElements() const;
      std::set<SatID> getSatID() const;
      std::vector<SatID> getVectorOfSatID() const;
      std::set<TypeID> getTypeID() const;
      /// Throws gpstk::Exception when the satellite or the type is absent.
      double getValue(const SatID& sat, const TypeID& type) const;
      /// The values of one type, in satellite order (satellites without it are skipped).
      std::vector<double> getVectorOfTypeID(const TypeID& type) const;
      satTypeValueMap& removeSatID(const SatID& sat);
      satTypeValueMap& removeSatID(const std::set<SatID>& sats);
      /// The values of one satellite, inserted empty when absent.
      typeValueMap& operator()(const SatID& sat) { return (*this)[sat]; }
   };

}  // namespace gpstk
