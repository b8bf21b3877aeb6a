#include <gtest/gtest.h>
#include "QvCritSection.h"
TEST(Sync, Placeholder) { QvOrvane::CCritSection cs; cs.Enter(); cs.Leave(); }
