#pragma once
// The label of the terrestrial reference frame that coordinates are given in.

#include <iosfwd>
#include <string>

namespace gpstk
{
   /// Names the terrestrial reference frame that coordinates are given in.
   /// Only labels the data; nothing converts between frames.
   class ReferenceFrame
   {
   public:
      enum Frames
      {
         Unknown = 0,
         WGS84,
         PZ90,
         ITRF,
         CGCS2000,
         GTRF
      };

      ReferenceFrame(Frames f = Unknown) : frame(f) {}

      Frames getFrame() const { return frame; }
      void setReferenceFrame(Frames f) { frame = f; }
      std::string asString() const;

      bool operator==(const ReferenceFrame& right) const { return frame == right.frame; }
      bool operator!=(const ReferenceFrame& right) const { return frame != right.frame; }

   private:
      Frames frame;
   };

   std::ostream& operator<<(std::ostream& s, const ReferenceFrame& f);

}  // namespace gpstk
