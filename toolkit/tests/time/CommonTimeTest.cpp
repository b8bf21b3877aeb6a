#include <gpstk/CommonTime.hpp>
#include <gtest/gtest.h>
TEST(CommonTime, Placeholder) { EXPECT_EQ(gpstk::CommonTime().getDays(), 0.0); }
