// The simple tropospheric model lives beside its interface.
#pragma once

#include "gpstk/TropModel.hpp"
