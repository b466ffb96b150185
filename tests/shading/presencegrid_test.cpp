// The occupancy grid may only answer "nothing within r" when a brute-force
// scan with the searches' float distance finds nothing; it must still
// answer so away from the photons, and keep to its memory budget.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "shading/presencegrid.h"

namespace {

float dist(vec const &q, vec const &p)
{
    float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool anywithin(std::vector<vec> const &v, vec const &q, float r)
{
    for (vec const &p : v)
        if (dist(q, p) <= r) return true;
    return false;
}

TEST(PresenceGrid, NothingOnlyWhereNothingIs)
{
    struct {
        const char *name;
        float spread, cell;
        vec centre;
        bool answers; // whether any "nothing" is to be expected
    } table[] = {
        {"room", 100, 5, vec(0, 0, 0), true},
        {"fine cells", 100, 0.01f, vec(0, 0, 0), true}, // over the budget: the cells grow
        {"huge", 3e37f, 1e36f, vec(0, 0, 0), true},
        // Below 2^-60 the margin for squares that underflow spans the whole
        // window: the grid leaves every answer to the walk.
        {"tiny", 1e-20f, 1e-21f, vec(0, 0, 0), false},
        {"far off", 2, 0.5f, vec(1e7f, -1e7f, 3e6f), true},
    };
    for (auto const &row : table) {
        SCOPED_TRACE(row.name);
        std::mt19937 g(4);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<vec> v;
        for (int i = 0; i < 2000; i++) v.push_back(row.centre + vec(u(g) * row.spread, 0.0f, u(g) * row.spread));
        // Photons exactly a cell apart along an axis, and not finite ones.
        v.push_back(row.centre + vec(row.cell, 0.0f, 0.0f));
        v.push_back(vec(INFINITY, 0.0f, 0.0f));
        v.push_back(vec(std::nanf(""), 1.0f, 1.0f));
        presencegrid grid;
        ASSERT_TRUE(grid.build((int)v.size(), row.cell, [&v](int i) -> vec const & { return v[(size_t)i]; }));
        EXPECT_GE(grid.cellsize(), row.cell);
        int nothing = 0;
        for (int t = 0; t < 4000; t++) {
            vec q = row.centre + vec(u(g) * row.spread * 1.5f, t % 2 ? 0.0f : u(g) * row.cell, u(g) * row.spread * 1.5f);
            // Radii that put photons right on the border as well.
            float r = t % 5 == 0 ? dist(q, v[(size_t)t % v.size()]) : row.cell * (0.5f + (float)(t % 3));
            bool none = grid.nothingwithin(q, r);
            if (none) {
                ASSERT_FALSE(anywithin(v, q, r)) << t;
            }
            nothing += none;
        }
        EXPECT_EQ(nothing > 0, row.answers);
        // Far away from everything.
        EXPECT_EQ(row.answers, grid.nothingwithin(row.centre + vec(0, row.spread * 10.0f, 0), row.cell)) << "far";
    }
}

TEST(PresenceGrid, NotFiniteQueriesAndEmptyGridsAsTheWalkWould)
{
    std::vector<vec> v = {vec(INFINITY, 0, 0), vec(0, std::nanf(""), 0)};
    presencegrid grid;
    ASSERT_TRUE(grid.build((int)v.size(), 1.0f, [&v](int i) -> vec const & { return v[(size_t)i]; }));
    EXPECT_TRUE(grid.nothingwithin(vec(0, 0, 0), 5.0f));
    // An infinite radius holds an infinite distance: only the walk can tell.
    EXPECT_FALSE(grid.nothingwithin(vec(0, 0, 0), INFINITY));
    EXPECT_FALSE(grid.nothingwithin(vec(INFINITY, 0, 0), 5.0f));
    presencegrid unbuilt;
    EXPECT_FALSE(unbuilt.nothingwithin(vec(0, 0, 0), 1.0f));
}

} // namespace
