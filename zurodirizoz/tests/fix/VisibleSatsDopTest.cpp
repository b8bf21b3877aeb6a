#include "FixTestSupport.hpp"
