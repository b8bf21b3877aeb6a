#pragma once
// The exception of bad geometric input.

#include <gpstk/Exception.hpp>

namespace gpstk
{
   /// Bad geometric input: a coordinate out of range, a vector without
   /// direction, an index outside a triple.
   NEW_EXCEPTION_CLASS(GeometryException, Exception);
}
