// The gathering surfaces in whole scenes: the picture the program writes for
// a wall seen head-on (read back from the file's own bytes), and the rand()
// draws of one camera ray through the same scene parsed in process. The
// wall fills a 2 x 2 picture, so every pixel shows the same hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"
#include "fork_child.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "language_probes.h"
#include "picture_files.h"
#include "shading/trace.h"

namespace {

// A camera at (0, 0, -10) looking along +z at a wall through the origin
// that faces it; `lines` set the rest.
std::string wall_scene(std::string const &lines)
{
    return "camera picture, 2, 2, 10, (0, 0, -10), <0, 0, 0>;\n" + lines +
           "blend clear, none;\n"
           "shape wall, wall, (0, 0, 0), (0, 0, -1);\n"
           "object wall, w, clear;\n";
}

// The three bytes of every pixel of a 24-bit BMP file, as stored (blue,
// green, red), read from its header and rows without the program's reader.
std::vector<int> pixel_bytes(std::string const &path)
{
    bytes b = readbytes(path);
    std::vector<int> out;
    if (b.size() < 54) return out;
    uint32_t start = get32(b, 10), w = get32(b, 18), h = get32(b, 22);
    size_t row = (w * 3 + 3) / 4 * 4;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w * 3; x++) {
            size_t at = start + y * row + x;
            if (at < b.size()) out.push_back(b[at]);
        }
    return out;
}

struct picture_case {
    const char *name;
    const char *lines;
    int byte; // every byte of every pixel
};

void PrintTo(picture_case const &c, std::ostream *os) { *os << c.name; }

// A grey 0.5 gatherer under a white background, and a glossy wall under a
// point light at the camera over the black default background.
#define GREY "background color, (1, 1, 1);\ntexture grey, color, (0.5, 0.5, 0.5);\n"
#define LAMP "light point, (0, 0, -10), (1, 1, 1);\n"

const picture_case pictures[] = {
    // No gathering ray: black. A positive count sees the white background
    // through the grey texture.
    {"stat, statavg -3", GREY "statavg -3;\nsurface w, stat, grey;\n", 0},
    {"stat, statavg 0", GREY "statavg 0;\nsurface w, stat, grey;\n", 0},
    {"stat, statavg 4", GREY "statavg 4;\nsurface w, stat, grey;\n", 127},
    {"qstat, statavg -3", GREY "statavg -3;\nsurface w, qstat, grey;\n", 0},
    {"qstat, statavg 4", GREY "statavg 4;\nsurface w, qstat, grey;\n", 127},
    // The highlight's exponent as the formula gives it: a NaN cutoff past
    // a spread of 1 and a cutoff of 1 at a spread of 0 (no highlight), a
    // flat highlight at a spread of 1; the glossy rays see black.
    {"statreflect 1.5", LAMP "surface w, statreflect, 1.5, 4;\n", 0},
    {"statreflect 0", LAMP "surface w, statreflect, 0, 4;\n", 0},
    {"statreflect -1", LAMP "surface w, statreflect, -1, 4;\n", 0},
    {"statreflect 1", LAMP "surface w, statreflect, 1, 4;\n", 255},
    {"qstatreflect 1.5", LAMP "surface w, qstatreflect, 1.5, 4;\n", 0},
    // No glossy ray: the highlight alone.
    {"statreflect 1, rays 0", LAMP "surface w, statreflect, 1, 0;\n", 255},
    {"qstatreflect 1, rays -2", LAMP "surface w, qstatreflect, 1, -2;\n", 255},
};

class GatherPicture : public ::testing::TestWithParam<picture_case> {};

TEST_P(GatherPicture, EveryPixel)
{
    picture_case const &c = GetParam();
    cli_result r = run_pellar(wall_scene(c.lines), {"scene.scn", "out.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<int> px = pixel_bytes(r.dir + "/out.bmp");
    ASSERT_EQ(px.size(), 12u);
    for (int v : px) EXPECT_EQ(v, c.byte);
}

INSTANTIATE_TEST_SUITE_P(Rows, GatherPicture, ::testing::ValuesIn(pictures));

// The same scenes parsed in process: one camera ray along the axis, with
// the draws it makes. With no gathering ray the diffuse kinds draw only
// what they draw before gathering (the quasi-random start), and so do the
// glossy kinds with a ray count of 0 or less.
class GatherSceneDraws : public ::testing::Test {
protected:
    void TearDown() override
    {
        oct_tree.oct_exit();
        reset_world();
    }
};

TEST_F(GatherSceneDraws, CountsOfZeroOrLess)
{
    struct {
        const char *name;
        const char *lines;
        int draws;
        float colour;
    } table[] = {
        {"stat -3", GREY "statavg -3;\nsurface w, stat, grey;\n", 0, 0.0f},
        {"stat 0", GREY "statavg 0;\nsurface w, stat, grey;\n", 0, 0.0f},
        {"qstat -3", GREY "statavg -3;\nsurface w, qstat, grey;\n", 1, 0.0f},
        {"qstat 0", GREY "statavg 0;\nsurface w, qstat, grey;\n", 1, 0.0f},
        // One ray: a cosine-weighted direction (two draws) onto the white
        // background.
        {"stat 1", GREY "statavg 1;\nsurface w, stat, grey;\n", 2, 0.5f},
        {"statreflect, rays 0", LAMP "surface w, statreflect, 1, 0;\n", 0, 1.0f},
        {"statreflect, rays -4", LAMP "surface w, statreflect, 1, -4;\n", 0, 1.0f},
        {"qstatreflect, rays 0", LAMP "surface w, qstatreflect, 1, 0;\n", 1, 1.0f},
        {"qstatreflect, rays -4", LAMP "surface w, qstatreflect, 1, -4;\n", 1, 1.0f},
    };
    for (auto const &row : table) {
        SCOPED_TRACE(row.name);
        std::string text = wall_scene(row.lines);
        scene_run s = run_scene(text);
        ASSERT_FALSE(s.failed) << s.out;
        testing::internal::CaptureStdout();
        int built = oct_tree.oct_init();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built);
        ray_primary r(line(vec(0, 0, -10), vec(0, 0, 1)));
        std::vector<int> before = peek_rand(8);
        rgb c;
        tracecol(r, c);
        EXPECT_EQ(draws_since(before), row.draws);
        EXPECT_FLOAT_EQ(c.red, row.colour);
        EXPECT_FLOAT_EQ(c.green, row.colour);
        EXPECT_FLOAT_EQ(c.blue, row.colour);
        oct_tree.oct_exit();
    }
}

} // namespace
