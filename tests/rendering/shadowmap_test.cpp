// The shadow-map stage: its transcript, the maps beyond the budget, the
// light on a map, and the stage's failure.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "budget_limit.h"
#include "cli_harness.h"
#include "geometry/bigbuffer.h"
#include "geometry/shapes.h"
#include "language_probes.h"
#include "program/program.h"
#include "shading/shadowmap.h"
#include "world_reset.h"

namespace {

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
    int ok = symbol_shadowmaps_render();
    std::string err = testing::internal::GetCapturedStderr();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "*** Rendering shadowmap small.\n*** Rendering shadowmap big.\n");
    EXPECT_EQ(err, "shadowmap big: 10100 distances need 40.4 KB\n");
    reset_world();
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
    int ok = symbol_shadowmaps_render();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(out, "*** Rendering shadowmap zed.\n*** Rendering shadowmap alpha.\n"
                   "*** Rendering shadowmap again.\n");
    EXPECT_EQ(world.shadowmaps.rendered, 3);
    reset_world();
    EXPECT_EQ(world.shadowmaps.rendered, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(symbol_shadowmaps_render(), 1);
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
