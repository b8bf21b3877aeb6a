#pragma once
// The first include of a generated parser-table source: everything its
// header (PrsTab.h) and rows need, the record type and the row macros.

#include <cstdint>

#include "QvRemote.h"
