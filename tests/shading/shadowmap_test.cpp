// Shadow maps: the lookup by direction, the 2 x 2 dilation, one traced
// depth per texel, and the maps that cannot be made.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "geometry/shapes.h"
#include "shading/shadowmap.h"
#include "world_reset.h"

namespace {

// A map whose texel k holds k.
struct numbered : shadowmap {
    numbered(int w, int h) : shadowmap(vec(0, 0, 0), w, h)
    {
        for (int k = 0; k < w * (h + 1); k++) values[k] = (float)k;
    }
};

TEST(ShadowMaps, LookupAtTexelCentresAndPoles)
{
    numbered m(8, 4);
    const double pi = 3.14159265358979;
    for (int a = 0; a < 4; a++)
        for (int i = 0; i < 8; i++) {
            double phi = -pi / 2 + (a + 0.5) * pi / 4, theta = -pi + (i + 0.5) * 2 * pi / 8;
            vec d((float)(3 * std::cos(phi) * std::cos(theta)), (float)(3 * std::sin(phi)),
                  (float)(3 * std::cos(phi) * std::sin(theta)));
            EXPECT_EQ(m.posval(d), (float)(a * 8 + i)) << a << " " << i;
        }
    // Straight up reads the clamped last row, straight down the first; the
    // longitude of (0, y, 0) is atan2(0, 0) = 0, column 4.
    EXPECT_EQ(m.posval(vec(0, 2, 0)), 3 * 8 + 4.0f);
    EXPECT_EQ(m.posval(vec(0, -2, 0)), 4.0f);
    // theta = pi exactly: column 8, clamped to 7.
    EXPECT_EQ(m.posval(vec(-1, 0, 0)), 2 * 8 + 7.0f);
    // The point at the light: a NaN latitude counts as 0.
    EXPECT_EQ(m.posval(vec(0, 0, 0)), 4.0f);
}

TEST(ShadowMaps, NearThePolesTheEdgeRowsAreRead)
{
    numbered m(8, 4);
    // Directions a hair off the poles, of any length, in every quadrant.
    float tiny[] = {1e-30f, 1e-20f, 1e-8f, 1e-4f};
    float lengths[] = {1e-10f, 1.0f, 1.0000001f, 3.0f, 1e10f};
    for (float t : tiny)
        for (float l : lengths)
            for (int q = 0; q < 4; q++) {
                float x = (q & 1) ? t : -t, z = (q & 2) ? t : -t;
                float up = m.posval(vec(x * l, l, z * l));
                float down = m.posval(vec(x * l, -l, z * l));
                EXPECT_TRUE(up >= 24.0f && up <= 31.0f) << t << " " << l << " " << up;
                EXPECT_TRUE(down >= 0.0f && down <= 7.0f) << t << " " << l << " " << down;
            }
}

TEST(ShadowMaps, DilationTakesTheBlockMaximumInPlace)
{
    shadowmap m(vec(0, 0, 0), 3, 2);
    float start[] = {1, 5, 2, 3, 0, 4, 1, 5, 2};
    std::memcpy(m.values, start, sizeof start);
    m.dilate();
    float want[] = {5, 5, 4, 5, 5, 4, 1, 5, 2};
    for (int k = 0; k < 9; k++) EXPECT_EQ(m.values[k], want[k]) << k;
    // The wrap takes the row's first value as it was before the row changed.
    shadowmap w(vec(0, 0, 0), 2, 1);
    float s2[] = {9, 0, 0, 1};
    std::memcpy(w.values, s2, sizeof s2);
    w.dilate();
    EXPECT_EQ(w.values[0], 9.0f);
    EXPECT_EQ(w.values[1], 9.0f);
}

TEST(ShadowMaps, RenderStoresTheNearestHit)
{
    scene_store w;
    surface plain;
    blend b;
    w.add(w.shp<sh_insphere>(vec(1, 2, 3), 10.0f), &plain, &b);
    w.index();
    shadowmap m(vec(1, 2, 3), 36, 18);
    EXPECT_EQ(m.ufactor, 36.0f / 3.1415927f * 0.5f);
    EXPECT_EQ(m.vfactor, 18.0f / 3.1415927f);
    ASSERT_EQ(m.render(), 1);
    for (int k = 0; k < 36 * 19; k++) EXPECT_NEAR(m.values[k], 10.0f, 1e-3f) << k;

    // Nothing in sight: the largest float everywhere, so everything is lit.
    scene_store empty;
    empty.index();
    shadowmap open(vec(0, 0, 0), 4, 2);
    ASSERT_EQ(open.render(), 1);
    for (int k = 0; k < 12; k++) EXPECT_EQ(open.values[k], FLT_MAX);
}

TEST(ShadowMaps, MapsThatCannotBeMadeFailToRender)
{
    // wanted: the distances a map too large asked for.
    struct {
        int w, h;
        unsigned long long wanted;
    } cases[] = {{0, 4, 0},
                 {-3, 5, 0},
                 {4, -1, 0},
                 {0, 0, 0},
                 {2147483647, 2147483647, 2147483647ull * 2147483648ull},
                 {2147483647, 1, 2147483647ull * 2}};
    for (auto const &c : cases) {
        shadowmap m(vec(0, 0, 0), c.w, c.h);
        EXPECT_EQ(m.values, nullptr) << c.w << " x " << c.h;
        EXPECT_EQ(m.cols, 0);
        EXPECT_EQ(m.rows, 0);
        EXPECT_EQ(m.wanted, c.wanted) << c.w << " x " << c.h;
        EXPECT_EQ(m.render(), 0);
    }
}

TEST(ShadowMaps, AMapWithoutRowsRendersNothingAndSeesNothing)
{
    scene_store w;
    surface plain;
    blend b;
    w.add(w.shp<sh_insphere>(vec(0, 0, 0), 10.0f), &plain, &b);
    w.index();
    shadowmap m(vec(0, 0, 0), 6, 0);
    ASSERT_NE(m.values, nullptr);
    EXPECT_EQ(m.cols, 6);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.vfactor, 0.0f);
    // Written values would show: no texel may be touched.
    for (int i = 0; i < 6; i++) m.values[i] = -1.0f;
    EXPECT_EQ(m.render(), 1);
    for (int i = 0; i < 6; i++) EXPECT_EQ(m.values[i], -1.0f) << i;
    vec dirs[] = {vec(1, 0, 0), vec(0, 1, 0), vec(0, -3, 0), vec(-1, 0, 0), vec(0, 0, 0), vec(2, -5, 7)};
    for (vec const &d : dirs) EXPECT_EQ(m.posval(d), FLT_MAX) << d.x << " " << d.y << " " << d.z;
}

} // namespace
