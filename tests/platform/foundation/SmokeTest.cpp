/*
 * Passes as soon as the test binary links and runs.
 */
#include <gtest/gtest.h>
TEST(BuildSmoke, RunsTests) { EXPECT_EQ(1 + 1, 2); }
