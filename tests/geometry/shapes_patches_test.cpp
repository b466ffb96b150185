// Radiosity patches of the analytic shapes: counts, areas, centres, normals,
// the grid addressing and the triangle grids.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/pi.h"
#include "geometry/shapes.h"
#include "shading/mapping.h"
#include "shading/mapping_base.h"
#include "shading/mapping_tri.h"

namespace {

std::vector<e_subfacedata> cut(shape &s, float size, int expect)
{
    int n = s.discretize(nullptr, size);
    EXPECT_EQ(n, expect);
    std::vector<e_subfacedata> p((size_t)(n > 0 ? n : 0));
    if (n > 0) {
        EXPECT_EQ(s.discretize(p.data(), size), n);
    }
    return p;
}

double areasum(std::vector<e_subfacedata> const &p, size_t from = 0, size_t to = (size_t)-1)
{
    double a = 0;
    for (size_t i = from; i < p.size() && i < to; i++) a += p[i].area;
    return a;
}

TEST(Patches, SphereOfRadiusOneAndSizeOne)
{
    sh_sphere s(vec(1, 2, 3), 1.0f);
    auto p = cut(s, 1.0f, 35);
    EXPECT_EQ(s.nrg.ucells, 7);
    EXPECT_EQ(s.nrg.vcells, 5);
    float t = TWO_PI_F / 7.0f;
    // The pole rows (first and last seven) are almost empty.
    for (int j = 0; j < 7; j++) {
        EXPECT_FLOAT_EQ(p[(size_t)j].area, 0.5f * t * t * 1e-6f);
        EXPECT_FLOAT_EQ(p[(size_t)(28 + j)].area, 0.5f * t * t * 1e-6f);
    }
    // Row 2 lies on the equator: full width squared.
    EXPECT_FLOAT_EQ(p[14].area, t * t);
    for (auto const &e : p) {
        vec d = e.position - vec(1, 2, 3);
        EXPECT_NEAR(std::sqrt(skalar(d, d)), 1.0, 1e-5);
        vec n;
        s.normal(e.position, n);
        EXPECT_NEAR(skalar(n, e.facenormal), 1.0, 1e-5);
    }
    // The first row is the pole at -Y.
    EXPECT_NEAR(p[0].facenormal.y, -1.0, 1e-6);
}

TEST(Patches, SphereAreasApproachTheSurface)
{
    sh_sphere s(vec(0, 0, 0), 2.0f);
    auto p = cut(s, 0.04f, s.discretize(nullptr, 0.04f));
    EXPECT_NEAR(areasum(p), 4.0 * M_PI * 4.0, 0.01 * 4.0 * M_PI * 4.0);
}

TEST(Patches, UnitSquareAtHalfSize)
{
    sh_square s(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    auto p = cut(s, 0.5f, 9);
    float expect[9] = {0.0625f, 0.125f, 0.0625f, 0.125f, 0.25f, 0.125f, 0.0625f, 0.125f, 0.0625f};
    for (int i = 0; i < 9; i++) {
        EXPECT_FLOAT_EQ(p[(size_t)i].area, expect[i]) << i;
        // Row outer, column inner: node (j, i) at (j/2, i/2).
        EXPECT_FLOAT_EQ(p[(size_t)i].position.x, 0.5f * (float)(i % 3));
        EXPECT_FLOAT_EQ(p[(size_t)i].position.y, 0.5f * (float)(i / 3));
        EXPECT_FLOAT_EQ(p[(size_t)i].facenormal.z, s.n.z);
    }
    EXPECT_DOUBLE_EQ(areasum(p), 1.0);
    // Node (j, i) maps to (j + 0.5, i + 0.5).
    patch_grid_frame g[max_patch_grids];
    ASSERT_EQ(s.patchgrids(g), 1);
    std::unique_ptr<mapping> grid(patch_mapping(g[0]));
    mappos mp;
    grid->position(&mp, vec(0.5f, 1.0f, 0.0f));
    EXPECT_NEAR(mp.u, 1.5f, 1e-5);
    EXPECT_NEAR(mp.v, 2.5f, 1e-5);
}

TEST(Patches, TriangleAreasAddUpAndStayInside)
{
    sh_triangle s(vec(0, 0, 0), vec(4, 0, 0), vec(1, 3, 0));
    int n = s.discretize(nullptr, 0.5f);
    EXPECT_EQ(n, s.sectors * s.bands);
    auto p = cut(s, 0.5f, n);
    EXPECT_NEAR(areasum(p), 6.0, 1e-3);
    for (auto const &e : p) {
        EXPECT_TRUE(s.hit(e.position));
        EXPECT_FLOAT_EQ(e.facenormal.z, s.n.z);
    }
}

TEST(Patches, TriangleGridsAtCorners)
{
    vec A(0, 0, 0), B(4, 0, 0), C(0, 3, 0);
    m_tri t(A, B, C, 5.0f, 4.0f);
    mappos mp;
    t.position(&mp, A);
    EXPECT_FLOAT_EQ(mp.u, 0.0f);
    EXPECT_FLOAT_EQ(mp.v, 0.0f);
    t.position(&mp, B);
    EXPECT_NEAR(mp.u, 0.0f, 1e-5);
    EXPECT_NEAR(mp.v, 4.0f, 1e-5);
    t.position(&mp, C);
    EXPECT_NEAR(mp.u, 5.0f, 1e-4);
    EXPECT_NEAR(mp.v, 4.0f, 1e-5);
    // The midpoint of BC: along the far edge, half-way in angle or not, v is
    // the radial count.
    t.position(&mp, (B + C) / 2.0f);
    EXPECT_NEAR(mp.v, 4.0f, 1e-5);
    m_inttri s(A, B, C, 5.0f, 4.0f);
    s.position(&mp, A);
    EXPECT_FLOAT_EQ(mp.u, 0.5f);
    EXPECT_FLOAT_EQ(mp.v, 0.5f);
    s.position(&mp, C);
    EXPECT_NEAR(mp.u, 4.5f, 1e-4);
    EXPECT_NEAR(mp.v, 4.5f, 1e-5);
}

TEST(Patches, DiscAreasMakeTheDisc)
{
    sh_circle s(vec(0, 0, 1), vec(1, 1, 1), 2.0f);
    int cols = (int)std::ceil(6.28318530718 * 2.0 / 0.3), rings = (int)std::ceil(2.0f / 0.3f);
    auto p = cut(s, 0.3f, cols * rings);
    EXPECT_NEAR(areasum(p), M_PI * 4.0, 1e-3);
    for (auto const &e : p) EXPECT_NEAR(e.position.z, 1.0f, 1e-5);
}

TEST(Patches, TubeSideThenBaseThenTop)
{
    sh_tube s(vec(0, 0, 0), axis(), 1.0f, 2.0f);
    // 7 columns, 4 side rows, 2 rings per cap.
    auto p = cut(s, 0.5f * 1.0f + 0.0f, 13 * (4 + 4));
    EXPECT_EQ(s.columns, 13);
    EXPECT_EQ(s.siderows, 4);
    EXPECT_EQ(s.caprings, 2);
    EXPECT_NEAR(areasum(p, 0, 52), 2.0 * M_PI * 2.0, 1e-3);
    EXPECT_NEAR(areasum(p, 52, 78), M_PI, 1e-3);
    EXPECT_NEAR(areasum(p, 78, 104), M_PI, 1e-3);
    EXPECT_FLOAT_EQ(p[60].facenormal.z, -1.0f);
    EXPECT_FLOAT_EQ(p[90].facenormal.z, 1.0f);
    EXPECT_FLOAT_EQ(p[90].position.z, 2.0f);
    // The side grid, then the one grid both caps share, renewed by a later
    // cut.
    patch_grid_frame g[max_patch_grids];
    ASSERT_EQ(s.patchgrids(g), 2);
    EXPECT_EQ(g[0].kind, patch_grid_frame::tube);
    EXPECT_EQ(g[1].kind, patch_grid_frame::circle);
    EXPECT_FALSE(g[0].renewed);
    EXPECT_TRUE(g[1].renewed);
    for (int k = 0; k < 2; k++) {
        EXPECT_EQ(g[k].owner, &s);
        EXPECT_EQ(g[k].slot, k);
    }
    s.lastsurf = 1;
    EXPECT_EQ(s.patchgrid().slot, 1);
    EXPECT_EQ(s.undiscretize(0, 0), 52);
    EXPECT_EQ(s.undiscretize(-1, 99), 12 + 13 * 5);
    s.lastsurf = 2;
    EXPECT_EQ(s.patchgrid().slot, 1);
    EXPECT_EQ(s.undiscretize(0, 0), 78);
    s.lastsurf = 0;
    EXPECT_EQ(s.patchgrid().slot, 0);
    EXPECT_EQ(s.patchgrid().owner, &s);
    EXPECT_EQ(s.undiscretize(-1, 0), 12);
    EXPECT_EQ(s.undiscretize(13, 9), 13 * 3);
    // A side patch's centre maps into its own cell.
    std::unique_ptr<mapping> side(patch_mapping(g[s.patchgrid().slot]));
    mappos mp;
    side->position(&mp, p[13 * 2 + 5].position);
    EXPECT_EQ((int)mp.u, 5);
    EXPECT_EQ((int)mp.v, 2);
}

TEST(Patches, ConeAndParaboloidCounts)
{
    sh_cone c(vec(0, 0, 0), axis(), 2.0f, 1.0f, 3.0f);
    int cols = (int)std::ceil(6.28318530718 * 2.0 / 1.0);
    int side = (int)std::ceil(std::sqrt(9.0f + 1.0f));
    auto p = cut(c, 1.0f, cols * (side + 2 + 1));
    for (int i = 0; i < side * cols; i++) {
        vec n;
        c.lastsurf = 0;
        c.normal(p[(size_t)i].position, n);
        EXPECT_NEAR(skalar(n, p[(size_t)i].facenormal), 1.0, 1e-5);
    }
    // The side, the base cap and the top cap; the caps are renewed.
    patch_grid_frame g[max_patch_grids];
    ASSERT_EQ(c.patchgrids(g), 3);
    EXPECT_EQ(g[0].kind, patch_grid_frame::tube);
    EXPECT_FALSE(g[0].renewed);
    for (int k = 1; k < 3; k++) {
        EXPECT_EQ(g[k].kind, patch_grid_frame::circle);
        EXPECT_TRUE(g[k].renewed);
    }
    EXPECT_FLOAT_EQ(g[1].s, 2.0f / (float)c.baserings);
    EXPECT_FLOAT_EQ(g[2].s, 1.0f / (float)c.toprings);
    c.lastsurf = 1;
    EXPECT_EQ(c.patchgrid().slot, 1);
    c.lastsurf = 2;
    EXPECT_EQ(c.patchgrid().slot, 2);
    EXPECT_EQ(c.patchgrid().owner, &c);
    EXPECT_EQ(c.undiscretize(-1, 5), cols - 1 + cols * (side + 2));
    sh_paraboloid q(vec(0, 0, 0), axis(), 1.0f, 2.0f, 2.0f);
    int nq = q.discretize(nullptr, 0.5f);
    EXPECT_EQ(nq, q.columns * (q.siderows + q.baserings + q.toprings));
    auto pq = cut(q, 0.5f, nq);
    EXPECT_EQ(q.baserings, 2);
    EXPECT_EQ(q.toprings, 4);
    // Side centres lie on the surface x^2 + y^2 = a^2 + k z^2.
    for (int i = 0; i < q.siderows * q.columns; i++) {
        vec const &v = pq[(size_t)i].position;
        EXPECT_NEAR(v.x * v.x + v.y * v.y, 1.0f + q.k * v.z * v.z, 1e-4);
    }
}

TEST(Patches, UndiscretizeOutsideTheGrid)
{
    sh_sphere sp(vec(0, 0, 0), 1.0f);
    sp.discretize(nullptr, 1.0f);
    EXPECT_EQ(sp.undiscretize(-1, 2), 6 + 14);
    EXPECT_EQ(sp.undiscretize(7, 2), 14);
    // Wrapped once only, then kept in the block.
    EXPECT_EQ(sp.undiscretize(-100, 9), 0 + 28);
    EXPECT_EQ(sp.undiscretize(100, -3), 6);
    sh_square sq(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    sq.discretize(nullptr, 0.5f);
    EXPECT_EQ(sq.undiscretize(-1, -1), 0);
    EXPECT_EQ(sq.undiscretize(5, 5), 8);
    sh_triangle tr(vec(0, 0, 0), vec(4, 0, 0), vec(1, 3, 0));
    tr.discretize(nullptr, 1.0f);
    EXPECT_EQ(tr.undiscretize(-1, 0), 0);
    EXPECT_EQ(tr.undiscretize(1000, 1000), tr.sectors * tr.bands - 1);
    sh_circle ci(vec(0, 0, 1), vec(0, 0, 0), 1.0f);
    ci.discretize(nullptr, 0.5f);
    EXPECT_EQ(ci.undiscretize(-1, 0), ci.columns - 1);
    EXPECT_EQ(ci.undiscretize(ci.columns, 50), ci.columns * (ci.rings - 1));
}

TEST(Patches, BoxOffsetsBelongToTheSizeOfTheCut)
{
    sh_box b(vec(0, 0, 0), axis(), 1.0f, 2.0f, 3.0f);
    int small = b.discretize(nullptr, 0.5f);
    int big = b.discretize(nullptr, 1.0f);
    // Faces -z (x by y), -x (y by z), -y (z by x), +y, +x, +z: nodes per edge
    // ceil(len/size) + 1.
    EXPECT_EQ(big, 2 * (2 * 3 + 3 * 4 + 4 * 2));
    EXPECT_EQ(b.offsets[1], 6);
    EXPECT_EQ(b.offsets[5], big - 6);
    // Filled with another size than the last count: the offsets follow the
    // fill, so every patch lands inside the buffer of its own count.
    std::vector<e_subfacedata> p((size_t)small);
    EXPECT_EQ(b.discretize(p.data(), 0.5f), small);
    EXPECT_EQ(b.offsets[1], 3 * 5);
    EXPECT_NEAR(areasum(p), 2.0 * (2 + 3 + 6), 1e-4);
    // One grid per face, each the face's own.
    patch_grid_frame g[max_patch_grids];
    ASSERT_EQ(b.patchgrids(g), 6);
    for (int f = 0; f < 6; f++) {
        EXPECT_EQ(g[f].owner, b.faces[f]) << f;
        EXPECT_EQ(g[f].kind, patch_grid_frame::rect) << f;
    }
    b.lastface = 4;
    EXPECT_EQ(b.patchgrid().owner, b.faces[4]);
    EXPECT_EQ(b.patchgrid().slot, 0);
    EXPECT_EQ(b.undiscretize(0, 0), b.offsets[4]);
}

TEST(Patches, CountsThatTheFillWouldNotWrite)
{
    // Negative radii: both sphere counts negative multiply to a positive
    // product, but nothing would be written.
    sh_sphere s(vec(0, 0, 0), -1.0f);
    EXPECT_EQ(s.discretize(nullptr, 1.0f), 0);
    sh_circle c(vec(0, 0, 1), vec(0, 0, 0), -2.0f);
    EXPECT_EQ(c.discretize(nullptr, 1.0f), 0);
    // A negative side beside positive caps.
    sh_tube t(vec(0, 0, 0), axis(), 1.0f, -3.0f);
    int n = t.discretize(nullptr, 1.0f);
    EXPECT_EQ(n, -1); // 7 * (-3 + 2) is negative: refused
    sh_tube t2(vec(0, 0, 0), axis(), 1.0f, -1.0f);
    EXPECT_EQ(t2.discretize(nullptr, 0.5f), 13 * 4);
    std::vector<e_subfacedata> p(13 * 4);
    EXPECT_EQ(t2.discretize(p.data(), 0.5f), 13 * 4);
    // A sphere whose counts are past the int range.
    sh_sphere huge(vec(0, 0, 0), 1e30f);
    EXPECT_EQ(huge.discretize(nullptr, 1.0f), -1);
    // Kinds that cannot be cut.
    sh_flatsurface w(vec(0, 1, 0), vec(0, 0, 0));
    EXPECT_EQ(w.discretize(nullptr, 1.0f), -1);
    sh_ellipsoid e(vec(0, 0, 0), axis(), 1, 2, 3);
    EXPECT_EQ(e.discretize(nullptr, 1.0f), -1);
}

} // namespace
