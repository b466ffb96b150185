// The photon-map and cache kinds in whole runs of the program: small scenes
// that end cleanly with the settings that used to fault, pictures that are
// black exactly where nothing can be seen, and the caustics stage's count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cli_harness.h"
#include "geometry/ray.h"
#include "shading/background.h"
#include "shading/photonmap.h"
#include "shading/surfaces_pm.h"
#include "world_reset.h"

namespace {

// The pixel bytes of a 24-bit BMP (the rows with their padding).
std::string pixels(std::string const &bmp)
{
    if (bmp.size() < 54) return "";
    unsigned off = (unsigned char)bmp[10] | (unsigned char)bmp[11] << 8 | (unsigned char)bmp[12] << 16;
    return bmp.substr(off);
}

bool allzero(std::string const &s)
{
    for (char c : s)
        if (c != 0) return false;
    return !s.empty();
}

// A wall facing the camera fills the picture; a sky of one colour behind
// the camera is all a gathering can see.
#define WALLSCENE(surf, settings)                                                                          \
    "camera picture, 8, 6, 8, (0,0,0), <0,0,0>;\n"                                                         \
    "background color, (0.4, 0.5, 0.6);\n" settings "texture white, color, (1,1,1);\n"                      \
    "surface s, " surf ";\nblend b, none;\nshape w, wall, (0,0,100), (0,0,-1);\nobject w, s, b;\n"

// A second wall of the same surface behind the camera.
#define BEHIND "shape w2, wall, (0,0,-100), (0,0,1);\nobject w2, s, b;\n"

struct fault_case {
    const char *name;
    const char *scene;
    bool black; // the picture is black to the last byte
};

class PmScenes : public ::testing::TestWithParam<fault_case> {};

TEST_P(PmScenes, EndsCleanly)
{
    fault_case const &c = GetParam();
    cli_result r = run_pellar(c.scene, {"scene.scn", "out.bmp"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("*** Frame rendering done.\n"), std::string::npos) << r.out;
    std::string px = pixels(read_file(r.dir + "/out.bmp"));
    ASSERT_EQ(px.size(), 8u * 6u * 3u);
    EXPECT_EQ(allzero(px), c.black);
}

const fault_case faults[] = {
    // The gathering sees the sky, so the wall is not black.
    {"gstat sees the sky", WALLSCENE("gstat, white", ""), false},
    // Fewer gathering rays than three strata: one polar stratum, three rays.
    {"statavg 1", WALLSCENE("gstat, white", "statavg 1;\n"), false},
    {"statavg 0", WALLSCENE("gstat, white", "statavg 0;\n"), false},
    {"statavg -7", WALLSCENE("gstat, white", "statavg -7;\n"), false},
    // A negative accuracy makes every lookup a hit that weighs nothing:
    // black, and no gathering at all.
    {"negative accuracy", WALLSCENE("gstat, white", "gradients 1500, -1;\n"), true},
    {"negative accuracy pmshaded", WALLSCENE("pmshaded, white", "gradients 1500, -1;\n"), true},
    // A distance limit below zero gives records of a negative radius, which
    // file like radius zero and accept no query: every hit gathers afresh.
    {"negative distance limit", WALLSCENE("gstat, white", "gradients -1, 0.1;\n"), false},
    // Every hit of a gathering ray on the wall behind the camera is a
    // corner that traces no path (0 of them, or fewer): black, not 0/0.
    {"no corner paths", WALLSCENE("pmshaded, white", "pmcorner 1000000000, 0;\n") BEHIND, true},
    {"negative corner paths", WALLSCENE("pmshaded, white", "pmcorner 1000000000, -3;\n") BEHIND, true},
    // With records of radius 1.5 every pixel gathers afresh: white.
    {"gradcachetest gathering", WALLSCENE("gradcachetest", "gradients 1500, 0.001;\n"), false},
    // With radius 150 the first pixel files the one record every later
    // sample reads, and the refinement of the one white pixel reads it too.
    {"gradcachetest reading", WALLSCENE("gradcachetest", ""), true},
    // No global photons: the direct kinds see nothing.
    {"pmdirect without photons", WALLSCENE("pmdirect, white", ""), true},
    {"pmdirect2 without photons", WALLSCENE("pmdirect2, white", ""), true},
};

std::string fault_name(::testing::TestParamInfo<fault_case> const &info)
{
    std::string n;
    for (const char *p = info.param.name; *p; p++) n += isalnum((unsigned char)*p) ? *p : '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Rows, PmScenes, ::testing::ValuesIn(faults), fault_name);

// Glass over a caustics floor under a point lamp of positive power: the
// stage shoots the caustics pass only, and the map holds the photons that
// came through the glass. Without the glass nothing causes caustics and no
// map is made; with a wall instead of the glass, no photon arrives as a
// caustic one.
TEST(PmCaustics, OnlyPhotonsThroughGlassEnterTheCausticsMap)
{
    auto scene = [](const char *ball) {
        return std::string("camera picture, 8, 6, 8, (0,-200,-200), <0,-45,0>;\n"
                           "light fadepoint, (0, -300, 0), (1000000, 1000000, 1000000);\n"
                           "causticspm 20000, 50, 2, 12, 2, 10;\n"
                           "texture grey, color, (0.8, 0.8, 0.8);\nblend b, none;\n"
                           "surface floorsurf, cshaded, grey;\nsurface glassy, glass, 1.5;\n"
                           "surface pm, pmshaded, grey;\n"
                           "shape floor, wall, (0, 75, 0), (0, -1, 0);\nobject floor, floorsurf, b;\n"
                           "shape ball, sphere, (0, 0, 0), 50;\n") +
               ball;
    };
    // The caustics pass's lines: its title, 100 progress lines of the one
    // lamp, the tree's line with the count, the relocation.
    auto stored = [](std::string const &out) {
        const std::string title = "*** Caustics PM tracing\n", kd = "*** Creating caustics KD (";
        size_t at = out.find(title);
        if (at == std::string::npos) return -1;
        at += title.size();
        for (int i = 0; i < 100; i++) {
            std::string line = "*** Light: 1/1 " + std::to_string(i) + "% done.\r";
            if (out.compare(at, line.size(), line) != 0) return -2;
            at += line.size();
        }
        if (out.compare(at, kd.size(), kd) != 0) return -3;
        at += kd.size();
        size_t end = out.find(" photon hits)\n*** Relocating photons.\n", at);
        if (end == std::string::npos) return -4;
        return std::atoi(out.substr(at, end - at).c_str());
    };
    {
        cli_result r = run_pellar(scene("object ball, glassy, b;\n"), {"scene.scn", "out.bmp"});
        EXPECT_EQ(r.status, 0);
        int hits = stored(r.out);
        // The ball covers about 2% of the lamp's sphere of directions.
        EXPECT_GT(hits, 100);
        EXPECT_LT(hits, 1000);
        EXPECT_EQ(r.out.find("Global PM"), std::string::npos);
        EXPECT_FALSE(allzero(pixels(read_file(r.dir + "/out.bmp"))));
    }
    {
        // The ball a photon-map surface: the floor still wants caustics, but
        // nothing causes them, so no map is made at all.
        cli_result r = run_pellar(scene("object ball, pm, b;\n"), {"scene.scn", "out.bmp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("Caustics PM"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("*** Global PM tracing\n"), std::string::npos) << r.out;
    }
}

// ---- the corner road ---------------------------------------------------------

class PmCorner : public world_test {};

// A corner hit on an approximate ray with specular precision traces
// pm_corner_path paths and averages them; with 0 paths it is black and
// draws nothing, with fewer it is -0 and draws nothing; without specular
// precision it traces one path (two draws for its direction).
TEST_F(PmCorner, PathCountsAndDraws)
{
    scene_store w;
    background_col sky(rgb(0.5f, 0.5f, 0.5f));
    back = &sky;
    w.index();
    t_color *white = w.tex<t_color>(rgb(1, 1, 1));
    s_pmshaded *s = w.srf<s_pmshaded>(white);
    pm_corner_dist = 100.0f;
    struct {
        int paths;
        bool specular;
        int draws;
        float red;
    } cases[] = {{0, true, 0, 0.0f}, {-2, true, 0, -0.0f}, {4, true, 8, 0.5f}, {0, false, 2, 0.5f}};
    for (auto const &c : cases) {
        pm_corner_path = c.paths;
        ray r;
        r.mode_aprox();
        if (!c.specular) r.mode_notmult();
        r.origin = vec(0, 10, 0);
        r.direction = vec(0, -1, 0);
        r.t = 10;
        r.hitpoint = vec(0, 0, 0);
        r.hitnormal = vec(0, 1, 0);
        rgb col(9, 9, 9);
        std::srand(5);
        s->getcol(r, col);
        int next = std::rand();
        std::srand(5);
        for (int i = 0; i < c.draws; i++) std::rand();
        EXPECT_EQ(next, std::rand()) << c.paths << " " << c.specular;
        EXPECT_EQ(col.red, c.red) << c.paths << " " << c.specular;
        EXPECT_EQ(std::signbit(col.red), std::signbit(c.red)) << c.paths << " " << c.specular;
    }
    back = &stdback;
    std::srand(1);
}

} // namespace
