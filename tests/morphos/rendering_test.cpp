// The second build's rendering rules: which pixels its edge marking pairs,
// its antialias mode 2 that keeps the first pass, and its stages in force
// for a run of the program.
#include <fstream>

#include "cli_harness.h"
#include "expect_colour.h"
#include "language/variant.h"
#include "morphos/rendering.h"
#include "parts_in_force.h"
#include "rendering_probes.h"

namespace {

std::vector<int> marks(int w, int h)
{
    std::vector<int> m;
    if (!edgemark) return m;
    for (int i = 0; i < w * h; i++) m.push_back(edgemark[i] ? 1 : 0);
    return m;
}

const rgb DARK(0.6f, 0, 0);      // mean 0.2
const rgb BRIGHT(1.5f, 1.5f, 1.5f); // mean 1.5

struct edge_case {
    const char *what;
    int w, h;
    std::vector<rgb> pixels;
    std::vector<int> common, morphos;
    float oversample;
};

// Only a pixel darker than 1 compares itself with its left and upper
// neighbours; the common build compares every pair with one side darker
// than antialias_oversample.
TEST_F(RenderTest, EdgeRuleOfEachBuild)
{
    const edge_case cases[] = {
        {"bright right of dark: not refined", 2, 1, {DARK, BRIGHT}, {1, 1}, {0, 0}, 1},
        {"dark right of bright: both refined", 2, 1, {BRIGHT, DARK}, {1, 1}, {1, 1}, 1},
        {"bright below dark", 1, 2, {DARK, BRIGHT}, {1, 1}, {0, 0}, 1},
        {"dark below bright", 1, 2, {BRIGHT, DARK}, {1, 1}, {1, 1}, 1},
        {"a mean of exactly 1 compares with neither", 2, 1, {grey(0), grey(1)}, {1, 1}, {0, 0}, 1},
        {"just below 1 compares", 2, 1, {grey(0), grey(0.99f)}, {1, 1}, {1, 1}, 1},
        {"two bright pixels", 2, 1, {BRIGHT, rgb(1.5f, 1.0f, 2.0f)}, {0, 0}, {0, 0}, 1},
        {"two dark pixels that differ", 2, 1, {grey(0.1f), grey(0.5f)}, {1, 1}, {1, 1}, 1},
        {"a bright pixel between dark ones", 3, 1, {DARK, BRIGHT, DARK}, {1, 1, 1}, {0, 1, 1}, 1},
        {"the oversampling limit is not read", 2, 1, {BRIGHT, grey(1.2f)}, {1, 1}, {0, 0}, 3},
        {"difference at the sensitivity", 2, 1, {grey(0.1f), grey(0.2f)}, {0, 0}, {0, 0}, 1},
        {"a bright square in the dark", 3, 3, {grey(0), grey(0), grey(0), grey(0), BRIGHT, grey(0), grey(0), grey(0), grey(0)},
         {0, 1, 0, 1, 1, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 1, 0, 1, 0}, 1},
    };
    for (int build = 0; build < 2; build++) {
        parts_swap swap(build ? morphos::stages() : standard_build.stages);
        for (auto const &c : cases) {
            set_screen(c.w, c.h, c.pixels);
            antialiassens = 0.1f;
            antialias_oversample = c.oversample;
            testing::internal::CaptureStdout();
            markedges();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Edge detect & antialiasing\n") << c.what;
            EXPECT_EQ(marks(c.w, c.h), build ? c.morphos : c.common) << (build ? "morphos: " : "common: ") << c.what;
        }
    }
}

std::string done_lines(int h)
{
    std::string s;
    for (int r = 0; r < h; r++) s += "*** Done " + std::to_string(100 * r / h) + "%\r";
    return s;
}

const char *const WARNINGS = "**! No objects in scene.\n**! No direct lights in scene.\n";

// Mode 2 refines nothing here: no heading, only the centres are asked and
// the written picture is the first pass. The common build refines.
TEST_F(RenderTest, AdaptiveModeKeepsTheFirstPass)
{
    auto stripes = [](float x, float y) { return grey(((int)(x * 2) + (int)(y * 3)) % 2 ? 0.9f : 0.0f); };
    for (int build = 0; build < 2; build++) {
        parts_swap swap(build ? morphos::stages() : standard_build.stages);
        scene_camera.width = 4;
        scene_camera.height = 3;
        antialiasmode = antialias_mode::adaptive;
        antialiassens = 0.01f;
        antialiasrow = 1;
        antialiasrow2 = 3;
        formula_scene sc(stripes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(sc), 1);
        std::string out = testing::internal::GetCapturedStdout();
        if (build == 0) {
            EXPECT_NE(out.find("*** Edge detect & antialiasing\n"), std::string::npos);
            EXPECT_GT(sc.asked.size(), 12u);
            continue;
        }
        EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (4x3)\n" + done_lines(3) +
                           "*** Frame rendering done.\n");
        ASSERT_EQ(sc.asked.size(), 12u);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 4; x++) {
                rgb want = stripes((float)x + 0.5f, (float)y + 0.5f);
                EXPECT_EQ(screen.getcol(x, y)->red, want.red) << x << "," << y;
            }
        // The picture on disk is the first pass: its bytes are those of a
        // render without any second pass.
        std::string written = read_file("rend.bmp");
        antialiasmode = antialias_mode::unnamed;
        antialiasrow = 0;
        formula_scene again(stripes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(again), 1);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_file("rend.bmp"), written);
    }
}

// The grid and path passes refine what the build's rule marks: a bright
// area right of a dark one is not refined here.
TEST_F(RenderTest, SecondPassesFollowTheEdgeRule)
{
    struct row {
        const char *what;
        antialias_mode mode;
        bool dark_left;
        size_t common, morphos; // samples beyond the 5 centres
    } rows[] = {
        {"grid, dark right of bright", antialias_mode::unnamed, false, 18, 18},
        {"grid, bright right of dark", antialias_mode::unnamed, true, 18, 0},
        {"path, dark right of bright", antialias_mode::path, false, 8, 8},
        {"path, bright right of dark", antialias_mode::path, true, 8, 0},
    };
    for (auto const &w : rows)
        for (int build = 0; build < 2; build++) {
            reset_world();
            clredges();
            parts_swap swap(build ? morphos::stages() : standard_build.stages);
            scene_camera.width = 5;
            scene_camera.height = 1;
            antialiasmode = w.mode;
            antialiasrow = 3;
            antialiasrow2 = 4;
            antialiassens = 0.1f;
            bool dl = w.dark_left;
            formula_scene sc([dl](float x, float) { return grey((x < 2.3f) == dl ? 0.0f : 1.0f); });
            testing::internal::CaptureStdout();
            EXPECT_EQ(render_scene(sc), 1);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(sc.asked.size() - 5, build ? w.morphos : w.common) << (build ? "morphos: " : "common: ") << w.what;
        }
}

// The program puts its build's stages in force for the run and takes them
// out after it.
TEST_F(RenderTest, ProgramRunsWithTheBuildsStages)
{
    {
        std::ofstream f("s.scn");
        f << "camera picture, 3, 2, 100, (0, 0, -10), <0, 0, 0>;\noutputto \"p.bmp\";\n"
             "background color, (0.2, 0.3, 0.5);\nantialias adaptive, 1, 1, 2;\n";
    }
    char a0[] = "Pellar", a1[] = "s.scn";
    char *argv[] = {a0, a1, nullptr};
    program_parts const *before = parts_in_force;
    for (int build = 0; build < 2; build++) {
        build_variant b = {standard_build.version, &common_language,
                           build ? morphos::stages() : standard_build.stages};
        testing::internal::CaptureStdout();
        int status = pellar_main(2, argv, b);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out.find("*** Edge detect & antialiasing"), build ? std::string::npos : out.find("*** Edge"))
            << out;
        EXPECT_NE(out.find("*** Frame rendering done.\n"), std::string::npos);
        EXPECT_EQ(parts_in_force, before);
        EXPECT_TRUE(file_exists("p.bmp"));
        reset_world();
    }
}

// The settings this build has no command for keep the values its
// irradiance-cache test surface and parallelogram lights are written for.
TEST(MorphosSettings, UnreachableSettingsStartAtTheirFixedValues)
{
    reset_settings();
    EXPECT_EQ(lamp_rec_min, 1);
    EXPECT_EQ(lamp_rec_max, 6);
    EXPECT_EQ(irr_gradscale, 1.0f);
    EXPECT_EQ(antialias_oversample, 1.0f);
    EXPECT_EQ(lamp_adapt, 1.0f / 1024.0f);
    EXPECT_EQ(lamp_probe, 10);
    EXPECT_EQ(lamp_full, 200);
    EXPECT_EQ(lamp_var, 0.01f);
}

} // namespace
