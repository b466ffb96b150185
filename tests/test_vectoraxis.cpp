/*
 * Checks that wersor of the zero vector gives zero in every component, compared exactly.
 */
#include <gtest/gtest.h>

#include "geometry/vectoraxis.h"

TEST(Vec, WersorOfZeroIsZero)
{
    vec v = wersor(vec(0, 0, 0));
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}
