#include <gpstk/Exception.hpp>

#include <ostream>
#include <sstream>

namespace gpstk
{
   std::string ExceptionLocation::asString() const
   {
      std::ostringstream s;
      s << fileName << ':' << lineNumber;
      if (!functionName.empty())
         s << " (" << functionName << ')';
      return s.str();
   }

   Exception::Exception() = default;

   Exception::Exception(const std::string& text, unsigned long id, Severity sev)
      : errorId(id), severity(sev)
   {
      texts.push_back(text);
   }

   Exception::Exception(const char* text, unsigned long id, Severity sev)
      : Exception(std::string(text ? text : ""), id, sev)
   {
   }

   Exception& Exception::addText(const std::string& text)
   {
      texts.push_back(text);
      return *this;
   }

   Exception& Exception::addLocation(const ExceptionLocation& location)
   {
      locations.push_back(location);
      return *this;
   }

   std::string Exception::getText(std::size_t index) const
   {
      return index < texts.size() ? texts[index] : std::string();
   }

   const ExceptionLocation& Exception::getLocation(std::size_t index) const
   {
      static const ExceptionLocation none;
      return index < locations.size() ? locations[index] : none;
   }

   std::string Exception::what() const
   {
      std::string all;
      for (std::size_t i = 0; i < texts.size(); ++i)
      {
         if (i)
            all += '\n';
         all += texts[i];
      }
      return all;
   }

   void Exception::dump(std::ostream& s) const
   {
      s << getName() << '\n';
      for (const auto& t : texts)
         s << "text: " << t << '\n';
      for (const auto& l : locations)
         s << "location: " << l.asString() << '\n';
   }

   std::ostream& operator<<(std::ostream& s, const Exception& e)
   {
      e.dump(s);
      return s;
   }

}  // namespace gpstk
