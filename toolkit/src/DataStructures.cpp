#include "gpstk/DataStructures.hpp"

#include "gpstk/Exception.hpp"

#include <sstream>

namespace gpstk
{

   std::set<TypeID> typeValueMap::getTypeID() const
   {
      std::set<TypeID> types;
      for (const auto& [type, value] : *this)
         types.insert(type);
      return types;
   }

   double typeValueMap::getValue(const TypeID& type) const
   {
      const auto it = find(type);
      if (it == end())
         throw InvalidRequest("TypeID " + type.asString() + " not found");
      return it->second;
   }

   std::size_t satTypeValueMap::numElements() const
   {
      std::size_t n = 0;
      for (const auto& [sat, values] : *this)
         n += values.size();
      return n;
   }

   std::set<SatID> satTypeValueMap::getSatID() const
   {
      std::set<SatID> sats;
      for (const auto& [sat, values] : *this)
         sats.insert(sat);
      return sats;
   }

   std::vector<SatID> satTypeValueMap::getVectorOfSatID() const
   {
      std::vector<SatID> sats;
      sats.reserve(size());
      for (const auto& [sat, values] : *this)
         sats.push_back(sat);
      return sats;
   }

   std::set<TypeID> satTypeValueMap::getTypeID() const
   {
      std::set<TypeID> types;
      for (const auto& [sat, values] : *this)
         for (const auto& [type, value] : values)
            types.insert(type);
      return types;
   }

   double satTypeValueMap::getValue(const SatID& sat, const TypeID& type) const
   {
      const auto it = find(sat);
      if (it == end())
      {
         std::ostringstream text;
         text << "SatID " << sat << " not found";
         throw InvalidRequest(text.str());
      }
      return it->second.getValue(type);
   }

   std::vector<double> satTypeValueMap::getVectorOfTypeID(const TypeID& type) const
   {
      std::vector<double> values;
      for (const auto& [sat, tv] : *this)
      {
         const auto it = tv.find(type);
         if (it != tv.end())
            values.push_back(it->second);
      }
      return values;
   }

   satTypeValueMap& satTypeValueMap::removeSatID(const SatID& sat)
   {
      erase(sat);
      return *this;
   }

   satTypeValueMap& satTypeValueMap::removeSatID(const std::set<SatID>& sats)
   {
      for (const SatID& s : sats)
         erase(s);
      return *this;
   }

}  // namespace gpstk
