// The scene query and the render driver over real geometry: a camera ray
// through the octree, and a tiny scene with one vertical edge, rendered with
// the grid, the adaptive and the path samplers. Worked out by hand: the
// camera at the origin looks along +z with distance 10 on a 6 x 4 picture,
// so picture position x sees world x = (x - 3) * 10 on the plane z = 100.
// A square on that plane starting at world x = -7 puts the edge at picture
// x = 2.3.
#include "cli_harness.h"
#include "fork_child.h"
#include "geometry/ray.h"
#include "geometry_probes.h"
#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/render.h"
#include "rendering/stages.h"
#include "scratch_dir.h"
#include "shading/background.h"
#include "shading/lights.h"

namespace {

// A flat colour that records the flags and the wavelength of every ray.
class probe_surface : public surface {
public:
    explicit probe_surface(rgb c) : c(c) {}
    void getcol(ray const &r, rgb &col) override
    {
        precisions.push_back(r.precision());
        wavelengths.push_back(ray_wave_lenght);
        col = c;
    }
    rgb c;
    std::vector<int> precisions;
    std::vector<float> wavelengths;
};

class RenderScene : public scene_test {
protected:
    scratch_dir scratch;
    probe_surface white{rgb(0.75f, 0.75f, 0.75f)};

    void SetUp() override
    {
        scene_test::SetUp();
        render_keys = MultKeys;
        clredges();
        scratch.enter();
    }
    void TearDown() override
    {
        scratch.leave();
        back = &stdback; // a test's sky is its own, not the world's to delete
        clredges();
        scene_test::TearDown();
    }

    // The edge scene, with one light so that neither warning appears.
    void edge_scene()
    {
        add(own(new sh_square(vec(-7, -1000, 100), vec(2000, 0, 0), vec(0, 2000, 0))), nullptr, &white);
        lghts.add(new light(rgb(1, 1, 1)));
        build();
        scene_camera.width = 6;
        scene_camera.height = 4;
        scene_camera.distance = 10;
    }

    std::string run(int expect = 1)
    {
        testing::internal::CaptureStdout();
        int r = render();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, expect);
        return out;
    }
};

TEST_F(RenderScene, SceneQueryTracesTheCameraRay)
{
    add(own(new sh_sphere(vec(0, 0, 100), 10)), nullptr, &white);
    build();
    background_col sky(rgb(0.25f, 0.5f, 0.125f));
    back = &sky;
    c_picture cam(vec(0, 0, 0), axis(), 100, 64, 64);
    scene sc;
    sc.setcam(&cam);
    rgb c;
    ray_wave_lenght = 0.5f;
    sc.getcol(&c, 32, 32); // straight ahead: the sphere
    EXPECT_EQ(c.red, 0.75f);
    ray_wave_lenght = 0.5f;
    sc.getcolweak(&c, 33, 31);
    EXPECT_EQ(c.green, 0.75f);
    sc.getcol(&c, 0.5f, 0.5f); // 0.44 off the axis: misses the sphere
    EXPECT_EQ(c.red, 0.25f);
    EXPECT_EQ(c.green, 0.5f);
    EXPECT_EQ(c.blue, 0.125f);
    EXPECT_EQ(white.precisions, (std::vector<int>{1, 0}));
    EXPECT_EQ(white.wavelengths, (std::vector<float>{-1.0f, -1.0f}));
}

TEST_F(RenderScene, GridPassOverTheEdge)
{
    edge_scene();
    std::string out = run();
    EXPECT_EQ(out, "*** Rendering in progress (6x4)\n"
                   "*** Done 0%\r*** Done 25%\r*** Done 50%\r*** Done 75%\r"
                   "*** Edge detect & antialiasing\n"
                   "*** Line:1/4 (0%)\r*** Line:2/4 (25%)\r*** Line:3/4 (50%)\r*** Line:4/4 (75%)\r"
                   "*** Frame rendering done.\n");
    for (int y = 0; y < 4; y++) {
        EXPECT_EQ(screen.getcol(1, y)->red, 0.0f);
        // Two of the three sample columns (2.5, 2.83) lie right of 2.3.
        EXPECT_EQ(screen.getcol(2, y)->red, 0.5f);
        EXPECT_EQ(screen.getcol(3, y)->red, 0.75f);
    }
    // The square was hit by the 16 centres right of the edge and by 6 of
    // the 9 grid samples of pixel 2 in each row; pixel 1's grid misses.
    EXPECT_EQ(white.precisions.size(), 16u + 4 * 6);
    std::string f = read_file("rend.bmp");
    ASSERT_EQ(f.size(), 54u + 4 * 20);
    const unsigned char row[6] = {0, 0, 127, 191, 191, 191};
    for (int x = 0; x < 6; x++) EXPECT_EQ((unsigned char)f[54 + 3 * x], row[x]) << "column " << x;
}

TEST_F(RenderScene, AdaptiveSamplerOverTheEdge)
{
    edge_scene();
    antialiasmode = antialias_mode::adaptive;
    antialiasrow = 1;
    antialiasrow2 = 3;
    std::string out = run();
    EXPECT_EQ(out, "*** Rendering in progress (6x4)\n"
                   "*** Done 0%\r*** Done 25%\r*** Done 50%\r*** Done 75%\r"
                   "*** Edge detect & antialiasing\n"
                   "*** Done 0%\r*** Done 25%\r*** Done 50%\r*** Done 75%\r"
                   "*** Frame rendering done.\n");
    for (int y = 0; y < 4; y++) {
        // N = 4: samples at quarters of a pixel. Pixel 2's left quarters
        // (marked left neighbour) are split once by force; of their
        // sub-squares those touching x = 2.5 average 0.375, the others 0:
        // 0.1875 each. The right quarters keep the centre 0.75.
        EXPECT_EQ(screen.getcol(2, y)->red, (0.1875f + 0.75f + 0.1875f + 0.75f) / 4);
        // Pixel 1 refines its right quarters, which lie left of the edge.
        EXPECT_EQ(screen.getcol(1, y)->red, 0.0f);
        EXPECT_EQ(screen.getcol(4, y)->red, 0.75f);
    }
    std::string f = read_file("rend.bmp");
    ASSERT_EQ(f.size(), 54u + 4 * 20);
    EXPECT_EQ((unsigned char)f[54 + 6], 119);
}

TEST_F(RenderScene, PathSamplerOverTheEdge)
{
    edge_scene();
    antialiasmode = antialias_mode::path;
    antialiasrow = 3;
    antialiasrow2 = 3;
    std::string out = run();
    EXPECT_EQ(out, "*** Rendering in progress (6x4)\n"
                   "*** Done 0%\r*** Done 25%\r*** Done 50%\r*** Done 75%\r"
                   "*** Edge detect & antialiasing\n"
                   "*** Frame rendering done.\n");
    // Pixel 1 lies wholly left of the edge; pixel 2 sees the square in some
    // of its four samples.
    bool partial = false;
    size_t hits = 0;
    for (int y = 0; y < 4; y++) {
        EXPECT_EQ(screen.getcol(1, y)->red, 0.0f);
        float v = screen.getcol(2, y)->red;
        float k = v / 0.1875f;
        EXPECT_EQ(k, (float)(int)k) << v;
        EXPECT_GE(k, 0.0f);
        EXPECT_LE(k, 4.0f);
        if (k > 0 && k < 4) partial = true;
        hits += (size_t)k;
    }
    EXPECT_TRUE(partial);
    // The 16 centres that hit the square carry the precision flag; the
    // sampler's hits in pixel 2 do not.
    ASSERT_EQ(white.precisions.size(), 16u + hits);
    for (size_t k = 0; k < white.precisions.size(); k++) EXPECT_EQ(white.precisions[k], k < 16 ? 1 : 0) << k;
}

TEST_F(RenderScene, SameRandStateSamePictureBytes)
{
    edge_scene();
    antialiasmode = antialias_mode::path;
    antialiasrow = 2;
    antialiasrow2 = 50;
    antialiasvar = 0.0001f;
    pxservnum = pixel_order::random;
    auto picture = [] {
        if (!freopen("/dev/null", "w", stdout)) return std::string("no stdout");
        render();
        return read_file("rend.bmp");
    };
    std::string a = in_child(picture);
    std::string b = in_child(picture);
    ASSERT_EQ(a.size(), 54u + 4 * 20);
    EXPECT_EQ(a, b);
}

} // namespace
