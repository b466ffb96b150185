// The colour comparison of the shading tests: each channel within a
// tolerance.
#ifndef PELLAR_TESTS_EXPECT_COLOUR_H
#define PELLAR_TESTS_EXPECT_COLOUR_H

#include <gtest/gtest.h>

#include "geometry/vectoraxis.h"

inline void expectcol(rgb const &c, float r, float g, float b, float tol = 1e-6f)
{
    EXPECT_NEAR(c.red, r, tol);
    EXPECT_NEAR(c.green, g, tol);
    EXPECT_NEAR(c.blue, b, tol);
}

#endif
