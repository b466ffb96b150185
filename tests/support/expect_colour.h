// The comparisons of colours and vectors in the shading and rendering tests:
// each of the three fields within a tolerance. Macros, so that a failure
// names the line of the test.
#ifndef PELLAR_TESTS_EXPECT_COLOUR_H
#define PELLAR_TESTS_EXPECT_COLOUR_H

#include <gtest/gtest.h>

#include "geometry/vectoraxis.h"

#define EXPECT_NEAR3(type, a, b, tol, f1, f2, f3)                                                                  \
    do {                                                                                                           \
        type a_ = (a), b_ = (b);                                                                                   \
        EXPECT_NEAR(a_.f1, b_.f1, tol);                                                                            \
        EXPECT_NEAR(a_.f2, b_.f2, tol);                                                                            \
        EXPECT_NEAR(a_.f3, b_.f3, tol);                                                                            \
    } while (0)
#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_NEAR3(vec, a, b, tol, x, y, z)
#define EXPECT_RGB_NEAR(a, b, tol) EXPECT_NEAR3(rgb, a, b, tol, red, green, blue)

inline void expect_rgb(rgb const &c, float r, float g, float b, float tol = 1e-6f)
{
    EXPECT_RGB_NEAR(c, rgb(r, g, b), tol);
}

inline rgb grey(float v) { return rgb(v, v, v); }

#endif
