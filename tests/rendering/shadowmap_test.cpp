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

// The stage run with its console caught.
struct maps_run {
    int ok;
    std::string out, err;
};
maps_run render_maps()
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    maps_run r;
    r.ok = symbol_shadowmaps_render();
    r.err = testing::internal::GetCapturedStderr();
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

TEST(ShadowMaps, MapsBeyondTheBudgetAreNotAllocated)
{
    budget_limit limit(4000);
    {
        unsigned long long before = bigbuffer_requested();
        shadowmap over(vec(0, 0, 0), 40, 25);   // 40 x 26 x 4 = 4160 bytes
        shadowmap fits(vec(0, 0, 0), 40, 24);   // 4000
        EXPECT_NE(fits.values, nullptr);
        EXPECT_EQ(fits.wanted, 0u);
        EXPECT_EQ(over.values, nullptr);
        EXPECT_EQ(over.wanted, 40u * 26u);
        EXPECT_EQ(bigbuffer_requested(), before);
    }

    // The stage names the map that did not fit.
    scene_run r = run_scene("shadowmap small, (0,0,0), 8, 4;\nshadowmap big, (0,0,0), 100, 100;\n");
    ASSERT_FALSE(r.failed) << r.code;
    auto [ok, out, err] = render_maps();
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(out, "*** Rendering shadowmap small.\n*** Rendering shadowmap big.\n");
    EXPECT_EQ(err, "shadowmap big: 10100 distances need 40.4 KB\n");
    reset_world();
}

// The maps alive are held to the budget together: each is refused when it
// would take them past it, even though it fits alone, and a map that goes
// gives its distances back.
TEST(ShadowMaps, MapsAliveTogetherStayWithinTheBudget)
{
    budget_limit limit(4000);
    {
        shadowmap one(vec(0, 0, 0), 20, 24);   // 20 x 25 x 4 = 2000 bytes
        {
            shadowmap two(vec(0, 0, 0), 20, 24);   // 4000 together
            shadowmap three(vec(0, 0, 0), 2, 1);   // 4016
            EXPECT_NE(one.values, nullptr);
            EXPECT_NE(two.values, nullptr);
            EXPECT_EQ(three.values, nullptr);
            EXPECT_EQ(three.wanted, 4u);
            EXPECT_EQ(three.render(), 0);
            // A refused map holds nothing: the next is refused only for
            // what it asks itself.
            shadowmap none(vec(0, 0, 0), 0, 4);
            shadowmap four(vec(0, 0, 0), 1, 0);   // 4004
            EXPECT_EQ(four.values, nullptr);
            EXPECT_EQ(four.wanted, 1u);
        }
        shadowmap again(vec(0, 0, 0), 20, 24);
        EXPECT_NE(again.values, nullptr);
        EXPECT_EQ(again.wanted, 0u);
    }
    {
        shadowmap whole(vec(0, 0, 0), 40, 24);
        EXPECT_NE(whole.values, nullptr);
    }

    // The stage renders the maps before the first that did not fit beside
    // them, and names it; a budget that holds them all renders them all.
    const char *scene = "shadowmap one, (0,0,0), 20, 24;\nshadowmap two, (0,0,0), 20, 24;\n"
                        "shadowmap three, (0,0,0), 2, 1;\n";
    for (bool refused : {true, false}) {
        reset_world();
        budget_limit scene_limit(refused ? 4000 : 4016);
        scene_run r = run_scene(scene);
        ASSERT_FALSE(r.failed) << r.code;
        auto [ok, out, err] = render_maps();
        EXPECT_EQ(out, "*** Rendering shadowmap one.\n*** Rendering shadowmap two.\n*** Rendering shadowmap three.\n");
        EXPECT_EQ(ok, refused ? 0 : 1);
        EXPECT_EQ(err, refused ? "shadowmap three: 4 distances need 16 bytes\n" : "");
        EXPECT_EQ(world.shadowmaps.rendered, refused ? 2 : 3);
    }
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

// Two maps that each fit the budget but not together end the run at the
// second with the stage's line and one line on standard error; at the
// budget the picture is rendered.
TEST(ShadowMaps, MapsThatTogetherPassTheBudgetEndTheRun)
{
    const std::string scene = "camera picture, 8, 6, 10, (0, 0, -300), <0, 0, 0>;\n"
                              "shadowmap one, (0,0,0), 20, 24;\nshadowmap two, (0,0,-50), 20, 24;\n"
                              "light smapoint, two, (1, 1, 1);\n";
    cli_result r = run_pellar_forked(scene, {"scene.scn"}, [] {
        reset_world();
        membudget_set_limit(3999);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
                     "*** Rendering shadowmap one.\n*** Rendering shadowmap two.\n!!! Cannot render shadow maps\n");
    EXPECT_EQ(r.err, "shadowmap two: 500 distances need 2.0 KB\n");
    EXPECT_FALSE(file_exists(r.dir + "/rend.bmp"));

    cli_result ok = run_pellar_forked(scene, {"scene.scn"}, [] {
        reset_world();
        membudget_set_limit(4000);
    });
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(file_exists(ok.dir + "/rend.bmp"));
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
