// Mirrors: the reflected direction against the law of reflection, tinted
// mirrors, the depth limit between facing mirrors, and the blurred mirror's
// grid of directions and shares of a photon.
#include <cmath>
#include <set>

#include "expect_colour.h"
#include "shading/surfaces_mirror.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

class Mirrors : public glass_test {};

// r = d - 2 (d.n) n for unit d and n, in double precision.
vec reflect_exact(vec d, vec n)
{
    double dd = (double)d.x * n.x + (double)d.y * n.y + (double)d.z * n.z;
    return unitv(d.x - 2 * dd * n.x, d.y - 2 * dd * n.y, d.z - 2 * dd * n.z);
}

TEST_F(Mirrors, ReflectionSeesTheBackgroundAlongTheMirrorDirection)
{
    struct {
        vec normal, from, dir;
    } table[] = {
        {vec(0, 1, 0), vec(-5, 5, 0), vec(1, -1, 0)},
        {vec(0, 1, 0), vec(0, 3, 0), vec(0, -1, 0)},
        {unitv(1, 2, 0.5), vec(3, 9, -2), vec(-0.2f, -1, 0.3f)},
        {unitv(0, 1, -1), vec(0, 4, 1), vec(0.1f, -0.4f, 0.05f)}, // not of unit length
    };
    s_metalic m;
    sky.sky = [](vec const &d) { return rgb(d.x + 2, d.y + 2, d.z + 2); };
    for (auto const &row : table) {
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(new sh_flatsurface(row.normal, vec(0, 0, 0)), &m);
        build();
        rgb c = look(row.from, row.dir);
        ASSERT_EQ(sky.seen.size(), 1u);
        vec expect = reflect_exact(wersor(row.dir), row.normal);
        EXPECT_VEC_NEAR(sky.seen[0].direction, expect, 2e-6);
        // The reflected ray starts on the mirror.
        EXPECT_NEAR(skalar(sky.seen[0].origin, row.normal), 0.0f, 2e-5);
        EXPECT_RGB_NEAR(c, rgb(expect.x + 2, expect.y + 2, expect.z + 2), 2e-6);
    }
}

TEST_F(Mirrors, TintedMirrorFiltersWhatItShowsAndWhatItPassesOn)
{
    logging_texture tint(rgb(0.5f, 0.25f, 2.0f));
    s_smetalic m(&tint);
    recorder wall;
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    put(new sh_flatsurface(vec(-1, 0, 0), vec(10, 0, 0)), &wall);
    wall.colour = rgb(0.2f, 0.4f, 0.8f);
    build();
    rgb c = look(vec(0, 5, 0), vec(1, -1, 0));
    EXPECT_RGB_NEAR(c, rgb(0.1f, 0.1f, 1.6f), 1e-6);
    ASSERT_EQ(tint.points.size(), 1u);
    EXPECT_VEC_NEAR(tint.points[0], vec(5, 0, 0), 1e-5);
    ASSERT_EQ(wall.rays.size(), 1u);
    EXPECT_VEC_NEAR(wall.rays[0].hitpoint, vec(10, 5, 0), 1e-4);

    shoot(vec(0, 5, 0), vec(1, -1, 0), rgb(1, 2, 3));
    ASSERT_EQ(wall.photons.size(), 1u);
    EXPECT_EQ(wall.photons[0].kind, 1);
    EXPECT_RGB_NEAR(wall.photons[0].power, rgb(0.5f, 0.5f, 6.0f), 1e-6);
}

TEST_F(Mirrors, PlainMirrorPassesPhotonsOnAsCausticsWithTheirPower)
{
    s_metalic m;
    recorder wall;
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    put(new sh_flatsurface(vec(-1, 0, 0), vec(10, 0, 0)), &wall);
    build();
    for (int kind : {0, 2, 3}) {
        wall.photons.clear();
        shoot(vec(0, 5, 0), vec(1, -1, 0), rgb(1, 2, 3), kind);
        ASSERT_EQ(wall.photons.size(), 1u);
        EXPECT_EQ(wall.photons[0].kind, 1);
        EXPECT_RGB_NEAR(wall.photons[0].power, rgb(1, 2, 3), 0);
        EXPECT_VEC_NEAR(wall.photons[0].direction, vec(1, 1, 0), 1e-6);
    }
    EXPECT_EQ(m.causescaustics(), 1);
}

// Between two facing mirrors the camera ray and nine reflections are traced;
// the tenth reflection answers the depth-limit colour.
TEST_F(Mirrors, FacingMirrorsStopAtTheDepthLimit)
{
    s_metalic m;
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    put(new sh_flatsurface(vec(0, -1, 0), vec(0, 10, 0)), &m);
    build();
    max_ray_col = rgb(0.25f, 0.5f, 0.75f);
    for (int depth : {1, 2, 5, 10}) {
        maxrays = depth;
        sky.seen.clear();
        rgb c = look(vec(0, 5, 0), vec(0.01f, -1, 0));
        EXPECT_RGB_NEAR(c, max_ray_col, 0);
        EXPECT_TRUE(sky.seen.empty());
        EXPECT_EQ(reray, 0);
    }
}

// ---- blurred mirror ---------------------------------------------------------------------

TEST_F(Mirrors, BlurredMirrorHeadOnIsAPlainMirror)
{
    struct {
        float spread;
        int grid;
        size_t rays;
    } table[] = {{0.2f, 3, 9}, {1.0f, 4, 16}, {0.0f, 2, 4}, {0.5f, 1, 4}, {0.5f, -3, 4}};
    sky.sky = [](vec const &d) { return rgb(d.y, 1 - d.y, 0.5f); };
    for (auto const &row : table) {
        s_mblur m(row.spread, row.grid);
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
        build();
        rgb c = look(vec(0, 3, 0), vec(0, -1, 0));
        ASSERT_EQ(sky.seen.size(), row.rays) << row.spread << " " << row.grid;
        for (auto const &e : sky.seen) EXPECT_VEC_NEAR(e.direction, vec(0, 1, 0), 0);
        EXPECT_RGB_NEAR(c, rgb(1, 0, 0.5f), 1e-6);
    }
}

// A spread of 0 at oblique incidence gives the plain mirror direction
// everywhere instead of undefined directions.
TEST_F(Mirrors, BlurredMirrorWithoutSpreadIsAPlainMirrorAtAnyAngle)
{
    s_mblur m(0.0f, 3);
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    build();
    sky.sky = [](vec const &d) { return rgb(d.x + 1, d.y + 1, d.z + 1); };
    rgb c = look(vec(0, 5, 0), vec(1, -1, 0.5f));
    vec expect = reflect_exact(wersor(vec(1, -1, 0.5f)), vec(0, 1, 0));
    ASSERT_EQ(sky.seen.size(), 9u);
    for (auto const &e : sky.seen) EXPECT_VEC_NEAR(e.direction, expect, 1e-6);
    EXPECT_RGB_NEAR(c, rgb(expect.x + 1, expect.y + 1, expect.z + 1), 1e-6);
}

// With a grid of 2 the four corners d -+ h u -+ h w (h the half spread,
// u = d x n and w = u x d) are mirrored, row by row.
TEST_F(Mirrors, BlurredMirrorGridCorners)
{
    const float spread = 0.3f;
    s_mblur m(spread, 2);
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    build();
    vec d = wersor(vec(0.6f, -1, 0.2f)), n(0, 1, 0);
    look(vec(0, 5, 0) - d * 5.0f, d);
    double h = spread / 2.0;
    double ux = d.y * n.z - d.z * n.y, uy = d.z * n.x - d.x * n.z, uz = d.x * n.y - d.y * n.x;
    double wx = uy * d.z - uz * d.y, wy = uz * d.x - ux * d.z, wz = ux * d.y - uy * d.x;
    int signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    ASSERT_EQ(sky.seen.size(), 4u);
    for (int i = 0; i < 4; i++) {
        double gx = d.x + h * (signs[i][0] * ux + signs[i][1] * wx);
        double gy = d.y + h * (signs[i][0] * uy + signs[i][1] * wy);
        double gz = d.z + h * (signs[i][0] * uz + signs[i][1] * wz);
        vec g = unitv(gx, gy, gz);
        SCOPED_TRACE(i);
        EXPECT_VEC_NEAR(sky.seen[i].direction, reflect_exact(g, n), 2e-6);
    }
}

// Directions mirrored below the surface count as black in the average.
TEST_F(Mirrors, BlurredMirrorCountsDirectionsBelowTheSurfaceAsBlack)
{
    const float spread = 1.2f;
    const int grid = 5;
    s_mblur m(spread, grid);
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    build();
    sky.sky = [](vec const &) { return rgb(1, 2, 4); };
    vec d = wersor(vec(1, -0.15f, 0.1f)), n(0, 1, 0);
    rgb c = look(vec(0, 5, 0) - d * (5.0f / -d.y), d);
    // The grid over [-h, h]^2, in double precision.
    double ux = d.y * n.z - d.z * n.y, uy = d.z * n.x - d.x * n.z, uz = d.x * n.y - d.y * n.x;
    double wx = uy * d.z - uz * d.y, wy = uz * d.x - ux * d.z, wz = ux * d.y - uy * d.x;
    int above = 0;
    for (int i = 0; i < grid; i++)
        for (int j = 0; j < grid; j++) {
            double a = -spread / 2 + spread * j / (grid - 1), b = -spread / 2 + spread * i / (grid - 1);
            double gy = d.y + a * uy + b * wy;
            double gl = std::sqrt(std::pow(d.x + a * ux + b * wx, 2) + gy * gy + std::pow(d.z + a * uz + b * wz, 2));
            if (-gy / gl > 1e-4) above++;
        }
    ASSERT_GT(above, 0);
    ASSERT_LT(above, grid * grid);
    EXPECT_EQ((int)sky.seen.size(), above);
    for (auto const &e : sky.seen) EXPECT_GT(e.direction.y, 0.0f);
    float share = (float)above / (grid * grid);
    EXPECT_RGB_NEAR(c, rgb(share, 2 * share, 4 * share), 1e-5);
}

// Each grid direction carries its own share of the photon: what one photon
// meets (absorbed, filtered, escaped) does not reach the next.
TEST_F(Mirrors, BlurredMirrorGivesEveryPhotonItsOwnShare)
{
    s_mblur m(0.4f, 3);
    recorder ceiling;
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    put(new sh_flatsurface(vec(0, -1, 0), vec(0, 10, 0)), &ceiling);
    build();
    shoot(vec(0, 5, 0), vec(0, -1, 0), rgb(9, 18, 27));
    ASSERT_EQ(ceiling.photons.size(), 9u);
    for (auto const &p : ceiling.photons) {
        EXPECT_EQ(p.kind, 1);
        EXPECT_RGB_NEAR(p.power, rgb(1, 2, 3), 1e-6);
    }

    // Half of the directions escape past the edge of a ceiling square: the
    // escaped ones pick up the background colour, the others must not.
    objs.delall();
    oct_tree.oct_exit();
    ceiling.photons.clear();
    sky.sky = [](vec const &) { return rgb(100, 100, 100); };
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &m);
    put(new sh_square(vec(5, 10, -50), vec(0, 0, 100), vec(50, 0, 0)), &ceiling);
    build();
    shoot(vec(-3, 5, 0), vec(3, -5, 0), rgb(9, 9, 9));
    ASSERT_GT(ceiling.photons.size(), 0u);
    ASSERT_GT(sky.seen.size(), 0u);
    EXPECT_EQ(ceiling.photons.size() + sky.seen.size(), 9u);
    for (auto const &p : ceiling.photons) EXPECT_RGB_NEAR(p.power, rgb(1, 1, 1), 1e-6);
}

} // namespace
