// The corrected ephemeris range, under the header name the toolkit uses for it.
#pragma once

#include "gpstk/CorrectedEphemerisRange.hpp"
