// Shadow maps: the lookup by direction, the 2 x 2 dilation, one traced
// depth per texel, the stage's transcript and its failure.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "budget_limit.h"
#include "cli_harness.h"
#include "geometry/bigbuffer.h"
#include "geometry/shapes.h"
#include "language_probes.h"
#include "rendering/shadowmap.h"
#include "rendering/stages.h"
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

TEST(ShadowMaps, MapsBeyondTheBudgetAreNotAllocated)
{
    budget_limit limit(4000);
    unsigned long long before = bigbuffer_requested();
    shadowmap fits(vec(0, 0, 0), 40, 24);   // 40 x 25 x 4 = 4000 bytes
    shadowmap over(vec(0, 0, 0), 40, 25);   // 4160
    EXPECT_NE(fits.values, nullptr);
    EXPECT_EQ(fits.wanted, 0u);
    EXPECT_EQ(over.values, nullptr);
    EXPECT_EQ(over.wanted, 40u * 26u);
    EXPECT_EQ(bigbuffer_requested(), before);

    // The stage names the map that did not fit.
    scene_run r = run_scene("shadowmap small, (0,0,0), 8, 4;\nshadowmap big, (0,0,0), 100, 100;\n");
    ASSERT_FALSE(r.failed) << r.code;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int ok = shadowmapsrender();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "*** Rendering shadowmap small.\n*** Rendering shadowmap big.\n");
    EXPECT_EQ(err, "shadowmap big: 10100 distances need 40.4 KB\n");
    reset_world();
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

// The scene of a wall in front of the camera, lit from behind the camera
// past a ball that is out of the camera's sight, with the given light lines.
std::string wall_scene(std::string const &lights, bool ball)
{
    std::string s = "camera picture, 16, 12, 20, (0, 0, 0), <0, 0, 0>;\n"
                    "texture g, color, (0.8, 0.8, 0.8);\nsurface wall, shaded, g;\nblend solid, total;\n"
                    "shape w, square, (-100, -100, 100), (200, 0, 0), (0, 200, 0);\nobject w, wall, solid;\n";
    if (ball) s += "shape ball, sphere, (0, 0, -25), 5;\nobject ball, wall, solid;\n";
    return s + lights;
}

TEST(ShadowMaps, ALightOnAMapWithoutRowsLightsLikeAnUnshadowedPointLight)
{
    cli_result rowless =
        run_pellar(wall_scene("shadowmap sm, (0, 0, -50), 8, 0;\nlight smapoint, sm, (1, 1, 1);\n", true), {"scene.scn"});
    cli_result open = run_pellar(wall_scene("light point, (0, 0, -50), (1, 1, 1);\n", false), {"scene.scn"});
    cli_result shadowed =
        run_pellar(wall_scene("shadowmap sm, (0, 0, -50), 90, 45;\nlight smapoint, sm, (1, 1, 1);\n", true), {"scene.scn"});
    ASSERT_EQ(rowless.status, 0) << rowless.out;
    ASSERT_EQ(open.status, 0) << open.out;
    ASSERT_EQ(shadowed.status, 0) << shadowed.out;
    std::string a = read_file(rowless.dir + "/rend.bmp"), b = read_file(open.dir + "/rend.bmp"),
                c = read_file(shadowed.dir + "/rend.bmp");
    ASSERT_FALSE(b.empty());
    EXPECT_TRUE(a == b) << "the map without rows shadows";
    // The ball does shadow the wall when the map has rows.
    EXPECT_FALSE(c == b);
}

TEST(ShadowMaps, StageRendersInDefinitionOrder)
{
    scene_run r = run_scene("shadowmap zed, (0,0,0), 8, 4;\nshape s, sphere, (0,0,0), 1;\n"
                            "shadowmap alpha, (0,0,5), 4, 2;\nalias again, zed;\n"
                            "light smapoint, alpha, (1,1,1);\n");
    ASSERT_FALSE(r.failed) << r.code;
    testing::internal::CaptureStdout();
    int ok = shadowmapsrender();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out, "*** Rendering shadowmap zed.\n*** Rendering shadowmap alpha.\n"
                   "*** Rendering shadowmap again.\n");
    EXPECT_EQ(world.shadowmaps.rendered, 3);
    reset_world();
    EXPECT_EQ(world.shadowmaps.rendered, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(shadowmapsrender(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ShadowMaps, CommandErrors)
{
    scene_case cases[] = {
        {"shadowmap m, (0,0,0), 8, 4;\nshadowmap m, (1,1,1), 2, 2;\n", "", err_twice, 55},
        {"light smapoint, nothing, (1,1,1);\n", "", err_symbol, 24},
        {"texture t, color, (1,1,1);\nlight smapoint, t, (1,1,1);\n", "", err_type, 45},
        // The name is tested after the arguments, whatever it names.
        {"varible v, 1;\nshadowmap v, (0,0,0), 4, 2;\n", "", err_twice, 41},
        {"echo a;\n  shadowmap x, y, z;", "a\n", err_symbol, 25},
    };
    for (auto const &c : cases) expect_scene(c);
    reset_world();
}

TEST(ShadowMaps, FailingStageEndsTheRun)
{
    cli_result r = run_pellar("shadowmap zed, (0,0,0), 8, 4;\nshadowmap bad, (0,0,0), 0, 4;\n"
                              "shadowmap after, (0,0,0), 8, 4;\n",
                              {"scene.scn"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
                     "*** Rendering shadowmap zed.\n*** Rendering shadowmap bad.\n!!! Cannot render shadow maps\n");
}

} // namespace
