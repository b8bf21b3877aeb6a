#pragma once
// Toolkit exception: a list of texts plus the places it passed through.
// Deliberately not derived from std::exception so callers can tell toolkit
// failures apart from standard ones.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace gpstk
{
   /// Where an exception was thrown or passed on.
   class ExceptionLocation
   {
   public:
      ExceptionLocation(const std::string& file = "", const std::string& function = "",
                        unsigned long line = 0)
         : fileName(file), functionName(function), lineNumber(line)
      {
      }

      const std::string& getFileName() const { return fileName; }
      const std::string& getFunctionName() const { return functionName; }
      unsigned long getLineNumber() const { return lineNumber; }

      /// "file:line (function)"
      std::string asString() const;

   private:
      std::string fileName;
      std::string functionName;
      unsigned long lineNumber;
   };

   class Exception
   {
   public:
      enum Severity
      {
         unrecoverable,
         recoverable
      };

      Exception();
      Exception(const std::string& text, unsigned long errorId = 0,
                Severity severity = unrecoverable);
      Exception(const char* text, unsigned long errorId = 0, Severity severity = unrecoverable);
      virtual ~Exception() = default;

      Exception(const Exception&) = default;
      Exception& operator=(const Exception&) = default;

      Exception& addText(const std::string& text);
      Exception& addLocation(const ExceptionLocation& location);

      /// Text number `index` (0 is the first one added); "" when there is none.
      std::string getText(std::size_t index = 0) const;
      std::size_t getTextCount() const { return texts.size(); }

      const ExceptionLocation& getLocation(std::size_t index = 0) const;
      std::size_t getLocationCount() const { return locations.size(); }

      /// Every text, one per line.
      std::string what() const;

      unsigned long getErrorId() const { return errorId; }
      Exception& setErrorId(unsigned long id)
      {
         errorId = id;
         return *this;
      }
      bool isRecoverable() const { return severity == recoverable; }
      Exception& setSeverity(Severity s)
      {
         severity = s;
         return *this;
      }

      /// Class name of the exception, for reports.
      virtual std::string getName() const { return "Exception"; }

      /// Name, texts and locations, one per line.
      void dump(std::ostream& s) const;

      friend std::ostream& operator<<(std::ostream& s, const Exception& e);

   private:
      std::vector<std::string> texts;
      std::vector<ExceptionLocation> locations;
      unsigned long errorId = 0;
      Severity severity = unrecoverable;
   };

/// Declares an exception class `child` derived from `parent`.
#define NEW_EXCEPTION_CLASS(child, parent)                                             \
   class child : public parent                                                         \
   {                                                                                   \
   public:                                                                             \
      child() = default;                                                               \
      child(const std::string& text, unsigned long errorId = 0,                        \
            ::gpstk::Exception::Severity severity = ::gpstk::Exception::unrecoverable) \
         : parent(text, errorId, severity)                                             \
      {                                                                                \
      }                                                                                \
      child(const char* text, unsigned long errorId = 0,                               \
            ::gpstk::Exception::Severity severity = ::gpstk::Exception::unrecoverable) \
         : parent(text, errorId, severity)                                             \
      {                                                                                \
      }                                                                                \
      std::string getName() const override { return #child; }                          \
   }

   NEW_EXCEPTION_CLASS(InvalidParameter, Exception);
   NEW_EXCEPTION_CLASS(InvalidRequest, Exception);
   NEW_EXCEPTION_CLASS(AssertionFailure, Exception);
   NEW_EXCEPTION_CLASS(AccessError, Exception);
   NEW_EXCEPTION_CLASS(IndexOutOfBoundsException, Exception);
   NEW_EXCEPTION_CLASS(InvalidArgumentException, Exception);
   NEW_EXCEPTION_CLASS(ConfigurationException, Exception);
   NEW_EXCEPTION_CLASS(FileMissingException, Exception);
   NEW_EXCEPTION_CLASS(OutOfMemory, Exception);
   NEW_EXCEPTION_CLASS(ObjectNotFound, Exception);
   NEW_EXCEPTION_CLASS(NullPointerException, Exception);
   NEW_EXCEPTION_CLASS(UnimplementedException, Exception);

}  // namespace gpstk

/// The current source location.
#define FILE_LOCATION ::gpstk::ExceptionLocation(__FILE__, __func__, __LINE__)

/// Records the current location in `exc` and throws it.
#define GPSTK_THROW(exc)                \
   do                                   \
   {                                    \
      (exc).addLocation(FILE_LOCATION); \
      throw(exc);                       \
   } while (0)

/// Records the current location in `exc` and rethrows the exception in flight.
#define GPSTK_RETHROW(exc)              \
   do                                   \
   {                                    \
      (exc).addLocation(FILE_LOCATION); \
      throw;                            \
   } while (0)
