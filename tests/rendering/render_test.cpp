// The render driver: its console transcript, the order and positions of the
// first pass, the camera it builds, the grid pass, the keyboard and the
// written picture.
#include "budget_limit.h"
#include "cli_harness.h"
#include "expect_colour.h"
#include "rendering_probes.h"

namespace {

// Builds the expected first-pass progress: one "*** Done N%\r" per row, where N = 100*r/h in
// integer division. The last entry is for row h-1, so 100% never appears; for h = 7 the values are
// 0, 14, 28, 42, 57, 71, 85.
std::string done_lines(int h)
{
    std::string s;
    for (int r = 0; r < h; r++) s += "*** Done " + std::to_string(100 * r / h) + "%\r";
    return s;
}

// Builds the expected grid-pass progress: one entry per row, with a 1-based row number over h and
// a 0-based percentage. For h = 2 this gives "Line:1/2 (0%)" and then "Line:2/2 (50%)".
std::string line_lines(int h)
{
    std::string s;
    for (int y = 0; y < h; y++)
        s += "*** Line:" + std::to_string(y + 1) + "/" + std::to_string(h) + " (" + std::to_string(100 * y / h) + "%)\r";
    return s;
}

// Every expected transcript in this file begins with these two lines.
const char *const WARNINGS = "**! No objects in scene.\n**! No direct lights in scene.\n";

// A vertical edge: white left of x = 2.3, black right of it.
rgb edge(float x, float) { return grey(x < 2.3f ? 1.0f : 0.0f); }

// With the grid count left unchanged, both passes run. The picture is 54 header bytes plus 4 rows
// of 12 bytes; 4 pixels × 3 bytes is already a multiple of 4, so the rows need no padding.
TEST_F(RenderTest, TranscriptOfATinyPicture)
{
    scene_camera.width = 4;
    scene_camera.height = 4;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    int r = render_scene(sc);
    std::string out = testing::internal::GetCapturedStdout();
    // render_scene returns 1 when the picture is rendered and written; every failure case below
    // expects 0.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (4x4)\n" +
                       "*** Done 0%\r*** Done 25%\r*** Done 50%\r*** Done 75%\r" +
                       "*** Edge detect & antialiasing\n" +
                       "*** Line:1/4 (0%)\r*** Line:2/4 (25%)\r*** Line:3/4 (50%)\r*** Line:4/4 (75%)\r" +
                       "*** Frame rendering done.\n");
    EXPECT_EQ(read_file("rend.bmp").size(), 54u + 4 * 12);
}

// Setting antialiasrow to 0 skips the grid pass: no "Edge detect" header and no "Line:" entries
// are printed. The odd 7 rows exercise the rounding down in done_lines.
TEST_F(RenderTest, TranscriptOfAnOddPictureWithoutSecondPass)
{
    scene_camera.width = 3;
    scene_camera.height = 7;
    antialiasrow = 0;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (3x7)\n" + done_lines(7) +
                       "*** Frame rendering done.\n");
    // Only the 21 centres were asked.
    EXPECT_EQ(sc.asked.size(), 21u);
}

// One pixel order, with the (column, row) pixels whose centres the first pass should ask for, in
// calling order.
struct order_case {
    pixel_order pxservnum;
    std::vector<std::pair<int, int>> pixels;
};

TEST_F(RenderTest, FirstPassAsksEveryCentreInTheChosenOrder)
{
    // The unnamed order, scanline and an unknown value all expect row-major order. Scanrow walks
    // down each column before moving right.
    const order_case cases[] = {
        {pixel_order::unnamed, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {pixel_order::scanline, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        // A number no command stores.
        {static_cast<pixel_order>(9), {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {pixel_order::scanrow, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        // Step 4: (0,0); step 2: (2,0); step 1: (1,0), then row 1.
        {pixel_order::progressive, {{0, 0}, {2, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}}},
    };
    for (auto const &c : cases) {
        // The world is reset for each case, so a previous case's order or screen cannot leak into
        // the next.
        reset_world();
        scene_camera.width = 3;
        scene_camera.height = 2;
        antialiasrow = 0;
        pxservnum = c.pxservnum;
        formula_scene sc(edge);
        testing::internal::CaptureStdout();
        render_scene(sc);
        testing::internal::GetCapturedStdout();
        SCOPED_TRACE("pxservnum " + std::to_string(static_cast<int>(c.pxservnum)));
        ASSERT_EQ(sc.asked.size(), c.pixels.size());
        for (size_t k = 0; k < c.pixels.size(); k++) {
            // Each centre is the pixel corner plus 0.5, which a float holds exactly, so exact
            // equality is used.
            EXPECT_EQ(sc.asked[k].x, c.pixels[k].first + 0.5f) << "call " << k;
            EXPECT_EQ(sc.asked[k].y, c.pixels[k].second + 0.5f) << "call " << k;
            EXPECT_FALSE(sc.asked[k].weak);
        }
    }
}

// The order is random, so only the count is checked, together with where each colour lands. The
// scene encodes the asked point in the colour: pixel (3, 2) must store red 3.5 and green 2.5.
TEST_F(RenderTest, RandomOrderStoresEveryPixelWhereItBelongs)
{
    scene_camera.width = 5;
    scene_camera.height = 3;
    antialiasrow = 0;
    pxservnum = pixel_order::random;
    formula_scene sc([](float x, float y) { return rgb(x, y, 0); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(sc.asked.size(), 15u);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++) {
            EXPECT_EQ(screen.getcol(x, y)->red, x + 0.5f);
            EXPECT_EQ(screen.getcol(x, y)->green, y + 0.5f);
        }
}

// Colours a camera ray by its direction: red when it points to world +x,
// green when it points down the world's +y.
struct camera_scene : scene {
    // Asks the scene's camera for the ray through (x, y) and records only the signs of its
    // direction's x and y. This lets a pixel's colour show which way its centre looks.
    void getcol(rgb *col, float x, float y) override
    {
        line l;
        getcam()->pix2line(x, y, &l);
        *col = rgb(l.direction.x > 0 ? 1.0f : 0.0f, l.direction.y > 0 ? 1.0f : 0.0f, 0);
    }
};

// A negative side mirrors the pinhole picture along that axis and renders
// at the positive size; the panorama camera is never mirrored. Each pixel
// check names the channel that tells where the pixel's centre looks: red
// for +x, green for +y (down).
TEST_F(RenderTest, NegativeSidesMirrorThePinholePictureOnly)
{
    // A pixel to check, a pointer to the rgb member (red or green) that holds the answer, and the
    // expected 0 or 1.
    struct pixel {
        int x, y;
        float rgb::*channel;
        float value;
    };
    struct {
        const char *name;
        int width, height;
        camera_mode cammode;
        const char *size;
        std::vector<pixel> pixels;
    } cases[] = {
        // Mirrored horizontally: the left column looks to +x; the bottom row
        // still looks down.
        {"negative width", -4, 2, camera_mode::picture, "(4x2)",
         {{0, 0, &rgb::red, 1.0f}, {3, 0, &rgb::red, 0.0f}, {0, 1, &rgb::green, 1.0f}, {0, 0, &rgb::green, 0.0f}}},
        // Mirrored vertically only.
        {"negative height", 4, -2, camera_mode::picture, "(4x2)",
         {{0, 0, &rgb::green, 1.0f}, {0, 1, &rgb::green, 0.0f}, {0, 0, &rgb::red, 0.0f}}},
        // Column 0's centre is at phi = pi/8, where x = -cos(phi) sin(theta) < 0;
        // column 5's at 11 pi/8, where -cos(phi) > 0; the bottom half looks down.
        {"panorama", -8, 4, camera_mode::envmap, "(8x4)",
         {{0, 1, &rgb::red, 0.0f}, {5, 1, &rgb::red, 1.0f}, {0, 3, &rgb::green, 1.0f}, {0, 0, &rgb::green, 0.0f}}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        scene_store w;
        clredges();
        scene_camera.width = c.width;
        scene_camera.height = c.height;
        cammode = c.cammode;
        antialiasrow = 0;
        camera_scene sc;
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(sc), 1);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(std::string("*** Rendering in progress ") + c.size + "\n"), std::string::npos);
        // After the render, the camera and the screen both hold the absolute sizes, whichever side
        // was negative.
        EXPECT_EQ(scene_camera.width, std::abs(c.width));
        EXPECT_EQ(scene_camera.height, std::abs(c.height));
        EXPECT_EQ(screen.width, std::abs(c.width));
        // ->* applies the stored member pointer, so a single loop can check red for one pixel and
        // green for another.
        for (auto const &p : c.pixels) EXPECT_EQ(screen.getcol(p.x, p.y)->*p.channel, p.value) << p.x << "," << p.y;
    }
}

// The edge at x = 2.3 gives the row centres 0.5 and 1.5 white and 2.5 and 3.5 black. Four centre
// asks come first, then nine grid asks for each marked pixel.
TEST_F(RenderTest, GridPassSamplesThreeByThreeInsideMarkedPixels)
{
    scene_camera.width = 4;
    scene_camera.height = 1;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    render_scene(sc);
    testing::internal::GetCapturedStdout();
    // Centres: 1, 1, 0, 0; pixels 1 and 2 differ and are marked.
    ASSERT_EQ(sc.asked.size(), 4u + 9 + 9);
    // Centres of the three equal thirds of a pixel side: 1/6, 1/2 and 5/6.
    const float third[3] = {1.0f / 6.0f, 0.5f, 5.0f / 6.0f};
    for (int p = 0; p < 2; p++) {
        int px = 1 + p;
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < 3; i++) {
                // Samples run row by row (c selects y) and then across (i selects x). For example,
                // pixel 2's bottom-left sample is asked at index 4 + 9 + 6 + 0 = 19.
                probe_point const &q = sc.asked[4 + 9 * p + 3 * c + i];
                EXPECT_NEAR(q.x, px + third[i], 1e-6) << "pixel " << px << " sample " << c << "," << i;
                EXPECT_NEAR(q.y, third[c], 1e-6) << "pixel " << px << " sample " << c << "," << i;
            }
    }
    // Pixel 1 is white left of 2.3: all nine samples (1.17 .. 1.83). Pixel
    // 2 has one white column of three (2.17).
    EXPECT_EQ(screen.getcol(0, 0)->red, 1.0f);
    EXPECT_EQ(screen.getcol(1, 0)->red, 1.0f);
    // Pixel 2's samples sit at x = 2.17, 2.5 and 2.83, and only the first column is left of 2.3.
    // That makes 3 white samples of 9, so the stored red is 1/3: the nine samples are averaged and
    // the centre is not counted.
    EXPECT_NEAR(screen.getcol(2, 0)->red, 1.0f / 3.0f, 1e-7);
    EXPECT_EQ(screen.getcol(3, 0)->red, 0.0f);
}

// Zero or negative grid counts still run the pass and print its progress, but take no extra
// samples.
TEST_F(RenderTest, GridCountOfZeroOrLessRefinesNothing)
{
    const int counts[] = {-1, -3};
    for (int n : counts) {
        reset_world();
        scene_camera.width = 4;
        scene_camera.height = 2;
        antialiasrow = n;
        formula_scene sc(edge);
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(sc), 1);
        std::string out = testing::internal::GetCapturedStdout();
        // The pass still runs and reports, but asks nothing more.
        EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (4x2)\n" + done_lines(2) +
                           "*** Edge detect & antialiasing\n" + line_lines(2) + "*** Frame rendering done.\n");
        // Only the 4 × 2 centres were asked, and each pixel keeps its centre colour: pixel 2's
        // centre at 2.5 is black.
        EXPECT_EQ(sc.asked.size(), 8u);
        EXPECT_EQ(screen.getcol(2, 0)->red, 0.0f) << n;
        EXPECT_EQ(screen.getcol(1, 1)->red, 1.0f) << n;
    }
}

// With a count of 1, each marked pixel is asked once more at its own centre. That gives 4 + 2 = 6
// asks, the extra ones at 1.5 and 2.5.
TEST_F(RenderTest, GridCountOfOneTakesThePixelCentreAgain)
{
    scene_camera.width = 4;
    scene_camera.height = 1;
    antialiasrow = 1;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    render_scene(sc);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(sc.asked.size(), 6u);
    EXPECT_EQ(sc.asked[4].x, 1.5f);
    EXPECT_EQ(sc.asked[5].x, 2.5f);
}

int keys_u() { return 'u'; }
int keys_e() { return 'e'; }
int polls;
// Returns 'u' only on the third call and 'w' otherwise. The global polls must be reset before each
// use, as the key-u grid-pass case does.
int u_on_third_poll() { return ++polls == 3 ? 'u' : 'w'; }

// With 'u' answered on the first poll, exactly one row (4 centres) is asked and no progress line
// is printed. render_scene returns 0, no picture is written, and pxserver is left null.
TEST_F(RenderTest, KeyUAbandonsTheFirstPass)
{
    scene_camera.width = 4;
    scene_camera.height = 3;
    render_keys = keys_u;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (4x3)\n");
    EXPECT_EQ(sc.asked.size(), 4u); // one row
    EXPECT_FALSE(std::filesystem::exists("rend.bmp"));
    EXPECT_EQ(pxserver, nullptr);
}

// The first two polls come after the two first-pass rows, whose progress lines appear. The third
// poll is the grid pass's first, so its header is printed but no "Line:" entry follows.
TEST_F(RenderTest, KeyUAbandonsTheGridPass)
{
    scene_camera.width = 4;
    scene_camera.height = 2;
    polls = 0;
    render_keys = u_on_third_poll; // two first-pass rows, then the grid's first
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (4x2)\n" + done_lines(2) +
                       "*** Edge detect & antialiasing\n");
    EXPECT_FALSE(std::filesystem::exists("rend.bmp"));
}

// Key 'e' does not stop the render: the picture is still made, and finishwait is set to 1.
TEST_F(RenderTest, KeyEAsksForTheFinalWait)
{
    scene_camera.width = 2;
    scene_camera.height = 2;
    render_keys = keys_e;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(finishwait, 1);
}

TEST_F(RenderTest, WritesBmpBytes)
{
    scene_camera.width = 3;
    scene_camera.height = 2;
    antialiasrow = 0;
    // Top row 0.5 grey, bottom row red 0.25.
    formula_scene sc([](float, float y) { return y < 1 ? grey(0.5f) : rgb(0.25f, 0, 0); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 1);
    testing::internal::GetCapturedStdout();
    std::string f = read_file("rend.bmp");
    ASSERT_EQ(f.size(), 54u + 2 * 12);
    // Bottom row first, blue green red: 0.25 red is byte 63.
    EXPECT_EQ((unsigned char)f[54], 0);
    EXPECT_EQ((unsigned char)f[56], 63);
    EXPECT_EQ((unsigned char)f[54 + 12], 127);
    EXPECT_EQ((unsigned char)f[54 + 12 + 2], 127);
}

// In the hdr format the output keeps the name rend.bmp. The Radiance resolution line gives the
// height (-Y) before the width (+X).
TEST_F(RenderTest, RadianceFormatKeepsTheGivenName)
{
    scene_camera.width = 2;
    scene_camera.height = 2;
    output_format = picture_format::hdr;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    EXPECT_EQ(render_scene(sc), 1);
    testing::internal::GetCapturedStdout();
    std::string f = read_file("rend.bmp");
    EXPECT_EQ(f.substr(0, 9), "#?PELLAR\n");
    EXPECT_NE(f.find("-Y 2 +X 2\n"), std::string::npos);
}

TEST_F(RenderTest, PictureThatCannotBeWritten)
{
    // The first name's directory does not exist, and the second name is a directory. Both are
    // refused only after the whole render, so the full transcript is followed by "Cannot write".
    const char *names[] = {"no-such-directory/picture.bmp", "."};
    for (const char *name : names) {
        reset_world();
        scene_camera.width = 2;
        scene_camera.height = 1;
        antialiasrow = 0;
        outputfilename = name;
        formula_scene sc(edge);
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(sc), 0) << name;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string(WARNINGS) + "*** Rendering in progress (2x1)\n*** Done 0%\r" +
                           "*** Frame rendering done.\n!!! Cannot write " + name + "\n");
    }
}

// Each expected error line costs 12 bytes a pixel: 4e18 pixels × 12 = 48.0 EB, and 1e16 × 12 =
// 120.0 PB. A width of -2^31 is expected to count as 2147483647 columns, giving 2147483647 × 3 =
// 6442450941 pixels and 77.3 GB.
TEST_F(RenderTest, PictureThatCannotBeAllocated)
{
    // Refused by the budget before any page is asked for; a budget of 8 GB
    // whatever the machine, so that the second size is refused everywhere.
    struct {
        int w, h;
        const char *err;
    } sizes[] = {
        {2000000000, 2000000000, "picture: 4000000000000000000 pixels need 48.0 EB\n"},
        {-2147483647 - 1, 3, "picture: 6442450941 pixels need 77.3 GB\n"},
        {100000000, 100000000, "picture: 10000000000000000 pixels need 120.0 PB\n"},
    };
    for (auto const &sz : sizes) {
        reset_world();
        // The limit lives for this iteration only. The refusal is reported on standard error
        // before any pixel is asked for, and the console shows only "No memory for buffer".
        budget_limit limit(8000000000ull);
        scene_camera.width = sz.w;
        scene_camera.height = sz.h;
        formula_scene sc(edge);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(render_scene(sc), 0);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string(WARNINGS) + "!!! No memory for buffer.\n");
        EXPECT_EQ(err, sz.err);
        EXPECT_TRUE(sc.asked.empty());
        EXPECT_FALSE(std::filesystem::exists("rend.bmp"));
    }
}

// The picture at the budget is made; one pixel more is refused with its
// line on standard error, and the picture of an earlier run goes with it.
TEST_F(RenderTest, PictureBeyondTheBudgetIsRefused)
{
    // 5 × 3 = 15 pixels at sizeof(rgb) each, which is 180 bytes when rgb takes the 12 bytes
    // implied by the 192-byte line below. The 5 × 3 picture fits exactly; 4 × 4 = 16 pixels needs
    // 192 and is refused.
    const unsigned long long need = 5 * 3 * sizeof(rgb);
    antialiasrow = 0;
    {
        budget_limit limit(need);
        scene_camera.width = 5;
        scene_camera.height = 3;
        formula_scene sc(edge);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(render_scene(sc), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string(WARNINGS) + "*** Rendering in progress (5x3)\n" + done_lines(3) + "*** Frame rendering done.\n");
        EXPECT_EQ(screen.width, 5);
    }
    // The first run's file is removed, and remove must succeed. The refused run must then leave no
    // file, rather than reuse this one.
    ASSERT_TRUE(std::filesystem::remove("rend.bmp"));
    budget_limit limit(need);
    scene_camera.width = 4;
    scene_camera.height = 4;
    formula_scene sc(edge);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(render_scene(sc), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "picture: 16 pixels need 192 bytes\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(WARNINGS) + "!!! No memory for buffer.\n");
    EXPECT_TRUE(sc.asked.empty());
    // The refusal also drops the earlier 5 × 3 screen, leaving both of its sizes at 0.
    EXPECT_EQ(screen.width, 0);
    EXPECT_EQ(screen.height, 0);
    EXPECT_FALSE(std::filesystem::exists("rend.bmp"));
}

} // namespace
