#pragma once
// Checks of what production must never break: no serial number twice or
// missing, every chip recorded once, counts equal to records, exact lots.
// Their failure carries a mark that the test runner reads: a case that broke
// one fails the run at once and is never run again to see whether it passes.
#include <gtest/gtest.h>

#define TESVAR_INVARIANT_MARK "[invariant violated] "

#define EXPECT_INVARIANT(condition) EXPECT_TRUE(condition) << TESVAR_INVARIANT_MARK
#define ASSERT_INVARIANT(condition) ASSERT_TRUE(condition) << TESVAR_INVARIANT_MARK
#define EXPECT_INVARIANT_EQ(expected, actual) EXPECT_EQ(expected, actual) << TESVAR_INVARIANT_MARK
#define ASSERT_INVARIANT_EQ(expected, actual) ASSERT_EQ(expected, actual) << TESVAR_INVARIANT_MARK
