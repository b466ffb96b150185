// The blur grid: the number of its cells beyond an int, the spread's
// clamps, and the order in which its directions are visited.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "shading/blurgrid.h"

namespace {

void expect_near(vec const &a, vec const &b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
    EXPECT_NEAR(a.z, b.z, 1e-6);
}

TEST(BlurGrid, CellsAreCountedIn64Bits)
{
    struct {
        int gridsize;
        int64_t cells;
    } table[] = {
        {2, 4},
        {3, 9},
        {46340, 2147395600},            // the largest square an int holds
        {46341, 2147488281},            // one past it
        {65536, 4294967296},            // 0 in 32 bits
        {2147483647, 4611686014132420609}, // the largest int side
    };
    for (auto const &row : table) {
        EXPECT_EQ(blurgrid::cells(row.gridsize), row.cells) << row.gridsize;
        EXPECT_EQ(blurspread(0.2f, row.gridsize).cells(), row.cells) << row.gridsize;
    }
}

TEST(BlurGrid, SpreadClampsAndStep)
{
    struct {
        float spread;
        int gridsize;
        int kept;
        float halfspread, step;
    } table[] = {
        {0.3f, 3, 3, 0.15f, (0.3f / 2.0f) / (0.3f / 2.0f)},
        {0.3f, 4, 4, 0.15f, (0.3f / 3.0f) / (0.3f / 2.0f)},
        {0.3f, 1, 2, 0.15f, (0.3f / 1.0f) / (0.3f / 2.0f)},
        {0.3f, -5, 2, 0.15f, (0.3f / 1.0f) / (0.3f / 2.0f)},
        {0.0f, 5, 5, 0.0f, 2.0f / 4.0f}, // 0/0 taken at its limit
    };
    for (auto const &row : table) {
        blurspread b(row.spread, row.gridsize);
        EXPECT_EQ(b.gridsize, row.kept);
        EXPECT_EQ(b.halfspread, row.halfspread);
        EXPECT_EQ(b.gridstep, row.step);
    }
}

// Rows advance by w, columns by u, from the corner d - u - w to d + u + w
// (u and w scaled by the half spread), each direction normalised.
TEST(BlurGrid, VisitsRowsOfColumns)
{
    vec d = wersor(vec(0.5f, -1, 0.25f)), n(0, 1, 0);
    for (int g : {2, 3, 5}) {
        blurspread s(0.4f, g);
        blurgrid grid(d, n, s.halfspread, s.gridstep);
        std::vector<vec> seen;
        grid.each(g, [&](vec const &v) { seen.push_back(v); });
        ASSERT_EQ((int64_t)seen.size(), s.cells());
        vec u = normal(d, n) * s.halfspread, w = normal(normal(d, n), d) * s.halfspread;
        expect_near(seen.front(), wersor(d - u - w));
        expect_near(seen[g - 1], wersor(d + u - w));
        expect_near(seen[(size_t)g * (g - 1)], wersor(d - u + w));
        expect_near(seen.back(), wersor(d + u + w));
        for (vec const &v : seen) EXPECT_NEAR(std::sqrt(skalar(v, v)), 1.0, 1e-6);
    }
}

} // namespace
