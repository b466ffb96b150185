// The patch table of the radiosity solution: which mapping a shape cut more
// than once keeps for each of its grids, and whose colours it reads.
#include <gtest/gtest.h>

#include "geometry/shapes.h"
#include "rendering/radiosity.h"

namespace {

// A shape cut twice keeps the mapping its first cut made for a grid that is
// not renewed and takes a new one for a renewed grid; its colours are those
// of the last cut. Nothing is found for a shape never cut, nor after clear().
TEST(RadiosityPatchTable, KeepsTheFirstGridUnlessRenewed)
{
    patch_table table;
    sh_tube t(vec(0, 0, 0), axis(), 1.0f, 2.0f);
    sh_sphere other(vec(0, 0, 0), 1.0f);
    rgb first[4], second[4];
    patch_grid_frame g[max_patch_grids];
    ASSERT_GT(t.discretize(nullptr, 1.0f), 0);
    int n = t.patchgrids(g);
    ASSERT_EQ(n, 2);
    table.add(&t, first, g, n);
    mapping *side = table.grid(patch_grid_ref{&t, 0});
    mapping *caps = table.grid(patch_grid_ref{&t, 1});
    ASSERT_NE(side, nullptr);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(table.colours(&t), first);

    ASSERT_GT(t.discretize(nullptr, 0.5f), 0);
    patch_grid_frame h[max_patch_grids];
    ASSERT_EQ(t.patchgrids(h), 2);
    table.add(&t, second, h, 2);
    EXPECT_EQ(table.grid(patch_grid_ref{&t, 0}), side);
    EXPECT_NE(table.grid(patch_grid_ref{&t, 1}), nullptr);
    EXPECT_EQ(table.colours(&t), second);

    EXPECT_EQ(table.colours(&other), nullptr);
    EXPECT_EQ(table.grid(patch_grid_ref{&other, 0}), nullptr);
    EXPECT_EQ(table.grid(patch_grid_ref{&t, 2}), nullptr);
    table.add(&other, nullptr, g, 0);
    EXPECT_EQ(table.colours(&other), nullptr);
    table.clear();
    EXPECT_EQ(table.colours(&t), nullptr);
    EXPECT_EQ(table.grid(patch_grid_ref{&t, 0}), nullptr);
}

} // namespace
