// Edge marking and the adaptive and path samplers, on pictures and scenes
// small enough to follow by hand.
#include <cmath>

#include "expect_colour.h"
#include "rendering/settings.h"
#include "rendering/stages.h"
#include "rendering_probes.h"

namespace {

std::vector<int> mask(int w, int h)
{
    std::vector<int> m;
    if (!edgemark) return m;
    for (int i = 0; i < w * h; i++) m.push_back(edgemark[i] ? 1 : 0);
    return m;
}

struct mark_case {
    const char *what;
    int w, h;
    float sens;
    std::vector<rgb> pixels;
    std::vector<int> want;
};

TEST_F(RenderTest, MarkEdges)
{
    const mark_case cases[] = {
        {"one colour", 3, 2, 0.1f, {grey(0.3f), grey(0.3f), grey(0.3f), grey(0.3f), grey(0.3f), grey(0.3f)},
         {0, 0, 0, 0, 0, 0}},
        {"red differs by 0.2 side by side", 2, 1, 0.1f, {rgb(0.2f, 0, 0), rgb(0.4f, 0, 0)}, {1, 1}},
        {"the same at means 1.5: too bright", 2, 1, 0.1f, {rgb(1.4f, 1.5f, 1.6f), rgb(1.6f, 1.5f, 1.6f)}, {0, 0}},
        {"one of the two darker than 1 is enough", 2, 1, 0.1f, {grey(0.9f), grey(1.5f)}, {1, 1}},
        {"difference at the sensitivity does not mark", 2, 1, 0.25f, {grey(0.25f), grey(0.5f)}, {0, 0}},
        {"blue alone counts", 2, 1, 0.1f, {rgb(0, 0, 0.5f), rgb(0, 0, 0)}, {1, 1}},
        {"vertical and horizontal neighbours", 2, 2, 0.1f, {grey(0), grey(0), grey(0.5f), grey(0)}, {1, 0, 1, 1}},
        {"vertical neighbours only", 1, 3, 0.1f, {grey(0), grey(0), grey(0.5f)}, {0, 1, 1}},
        {"a lone bright pixel marks its four neighbours", 3, 3, 0.1f,
         {grey(0), grey(0), grey(0), grey(0), grey(0.5f), grey(0), grey(0), grey(0), grey(0)},
         {0, 1, 0, 1, 1, 1, 0, 1, 0}},
        {"diagonal neighbours do not compare", 2, 2, 0.1f, {grey(0.5f), grey(0.5f), grey(0.5f), grey(0)},
         {0, 1, 1, 1}},
        {"a single pixel", 1, 1, 0.1f, {grey(0.5f)}, {0}},
    };
    for (auto const &c : cases) {
        set_screen(c.w, c.h, c.pixels);
        antialiassens = c.sens;
        testing::internal::CaptureStdout();
        markedges();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Edge detect & antialiasing\n") << c.what;
        EXPECT_EQ(mask(c.w, c.h), c.want) << c.what;
    }
}

// The common rule runs inline over the picture; any other rule through its
// pointer. Both must mark what the rule asked pair by pair marks, and say
// which rows hold marks, on pictures full of ties at the sensitivity, means
// at the oversampling level, NaN, infinities and negative colours.
bool edge_pair_through_pointer(rgb const &p, rgb const &q) { return edge_pair_common(p, q); }

std::vector<int> plain_mask(int w, int h)
{
    std::vector<int> m((size_t)w * h, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            rgb const &p = *screen.getcol(x, y);
            int left = x > 0 ? x - 1 : x, up = y > 0 ? y - 1 : y;
            if (edge_pair_common(p, *screen.getcol(left, y))) m[(size_t)y * w + x] = m[(size_t)y * w + left] = 1;
            if (edge_pair_common(p, *screen.getcol(x, up))) m[(size_t)y * w + x] = m[(size_t)up * w + x] = 1;
        }
    return m;
}

TEST_F(RenderTest, MarkEdgesInlineRuleAgreesWithThePairByPairRule)
{
    const float levels[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, -0.25f, 3.0f, 0.3f, NAN, INFINITY, -INFINITY};
    const int nlevels = sizeof levels / sizeof levels[0];
    // Differences of 0.25 and 0.3 lie one step above the last two.
    const float sens[] = {0.25f, 0.0f, -1.0f, 0.5f, std::nextafter(0.25f, 0.0f), std::nextafter(0.3f, 0.0f)};
    const int nsens = sizeof sens / sizeof sens[0];
    const float oversample[] = {1.0f, 0.5f, 0.0f};
    program_parts wrapped = *parts_in_force;
    wrapped.edge_pair = edge_pair_through_pointer;
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    int marked_rows = 0, unmarked_rows = 0;
    for (int round = 0; round < 48; round++) {
        int w = 1 + (int)(next() % 17), h = 1 + (int)(next() % 7);
        std::vector<rgb> px;
        // Half the rounds mostly one colour, so that whole rows stay unmarked.
        bool sparse = round % 2 == 0;
        for (int i = 0; i < w * h; i++) {
            if (sparse && next() % 8 != 0) {
                px.push_back(grey(0.5f));
                continue;
            }
            px.push_back(rgb(levels[next() % nlevels], levels[next() % nlevels], levels[next() % nlevels]));
        }
        set_screen(w, h, px);
        antialiassens = sens[round % nsens];
        antialias_oversample = oversample[round % 3];
        std::vector<int> want = plain_mask(w, h);
        for (int through_pointer = 0; through_pointer < 2; through_pointer++) {
            program_parts const *saved = parts_in_force;
            if (through_pointer) parts_in_force = &wrapped;
            testing::internal::CaptureStdout();
            markedges();
            testing::internal::GetCapturedStdout();
            parts_in_force = saved;
            EXPECT_EQ(mask(w, h), want) << "round " << round << " pointer " << through_pointer;
            for (int y = 0; y < h; y++) {
                bool any = false;
                for (int x = 0; x < w; x++) any = any || want[(size_t)y * w + x];
                EXPECT_EQ(edgerow(y), any) << "round " << round << " row " << y;
                (any ? marked_rows : unmarked_rows)++;
            }
            EXPECT_FALSE(edgerow(-1));
            EXPECT_FALSE(edgerow(h));
        }
    }
    // Both kinds of row were met.
    EXPECT_GT(marked_rows, 10);
    EXPECT_GT(unmarked_rows, 10);

    // One channel of one pixel differs from its neighbours by one step more
    // than the sensitivity, at every place in a row of blocks of four and in
    // every channel, from both sides of zero.
    const float steps[][2] = {{0.3f, 0.0f}, {0.0f, 0.3f}, {0.6f, 0.3f}, {-0.3f, 0.0f}};
    for (auto const &st : steps)
        for (int at = 0; at < 2 * 9; at++)
            for (int ch = 0; ch < 3; ch++) {
                std::vector<rgb> px(2 * 9, grey(st[1]));
                float *c = &px[at].red;
                c[ch] = st[0];
                set_screen(9, 2, px);
                antialiassens = std::nextafter(0.3f, 0.0f);
                antialias_oversample = 1.0f;
                std::vector<int> want = plain_mask(9, 2);
                testing::internal::CaptureStdout();
                markedges();
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(mask(9, 2), want) << "pixel " << at << " channel " << ch;
                EXPECT_EQ(want[at], 1);
            }
    clredges();
    EXPECT_FALSE(edgerow(0));
}

TEST_F(RenderTest, MarkEdgesWithoutAPictureMarksNothing)
{
    screen.alloc(0, 0);
    testing::internal::CaptureStdout();
    markedges();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Edge detect & antialiasing\n");
    EXPECT_EQ(edgemark, nullptr);
    // Neither sampler reads the missing mask.
    formula_scene sc([](float, float) { return grey(1); });
    a_path path(sc, 3, 3, 0.01f);
    testing::internal::CaptureStdout();
    path.sample();
    a_adaptive adaptive(screen, sc, 0.1f, 1, 3, 0, 0);
    adaptive.sample();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sc.asked.empty());
}

TEST_F(RenderTest, AdaptiveDepthOneAveragesTheQuarterCorners)
{
    // Red = x at every position; first pass at the centres 0.5, 1.5, 2.5.
    set_screen(3, 1, {rgb(0.5f, 0, 0), rgb(1.5f, 0, 0), rgb(2.5f, 0, 0)});
    formula_scene sc([](float x, float) { return rgb(x, 0, 0); });
    a_adaptive a(screen, sc, 0.1f, 3, 1, 3, 1);
    testing::internal::CaptureStdout();
    a.sample();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "*** Edge detect & antialiasing\n*** Done 0%\r");
    // N = 1, h = 0. Pixel 1 has marked neighbours on both sides: every
    // quarter is refined, from the eight corner and midpoint samples only.
    // Quarters: (1+1+1+1.5)/4, (1+2+1.5+2)/4, (1+1.5+1+1)/4, (1.5+2+1+2)/4.
    EXPECT_FLOAT_EQ(screen.getcol(1, 0)->red, (1.125f + 1.625f + 1.125f + 1.625f) / 4);
    // Pixel 0 (no left neighbour): right quarters from x = 0, 1 samples:
    // (0+1+0.5+1)/4 and (0.5+1+0+1)/4; left quarters keep 0.5.
    EXPECT_FLOAT_EQ(screen.getcol(0, 0)->red, (0.5f + 0.625f + 0.5f + 0.625f) / 4);
    // Pixels 0 and 2 refine two quarters each, from five samples; pixel 1
    // all four, from eight.
    EXPECT_EQ(sc.asked.size(), 5u + 8u + 5u);
    for (auto const &p : sc.asked) EXPECT_FALSE(p.weak);
}

TEST_F(RenderTest, AdaptiveRefinesAnEdgeByHand)
{
    // White left of x = 1.3. First pass: 1, 0, 0. Pixels 0 and 1 marked.
    set_screen(3, 1, {grey(1), grey(0), grey(0)});
    formula_scene sc([](float x, float) { return grey(x < 1.3f ? 1.0f : 0.0f); });
    // Largest depth 2: N = 2, h = 1; smallest depth 0; sensitivity 0.1.
    a_adaptive a(screen, sc, 0.1f, 0, 2, 3, 1);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    // Pixel 0: only its right quarters are refined; all their samples are
    // white, so the pixel stays white.
    EXPECT_EQ(screen.getcol(0, 0)->red, 1.0f);
    // Pixel 1: the left quarters are refined. The upper-left one has corners
    // 1, 0, 1, 0 (x = 1.0, 1.5): mean 0.5 differs by 0.5 > 0.4 from every
    // corner, so all four sub-squares are refined at depth 2, giving
    // 1, 0.5, 1, 0.5: 0.75. The lower-left one is the same. The right
    // quarters keep the centre 0.
    EXPECT_FLOAT_EQ(screen.getcol(1, 0)->red, 0.375f);
    EXPECT_EQ(screen.getcol(2, 0)->red, 0.0f);
}

TEST_F(RenderTest, AdaptiveMarkedPixelWithUnmarkedNeighboursKeepsItsColour)
{
    // A negative sensitivity marks a single pixel through its self
    // comparison; it has no neighbours at all.
    set_screen(1, 1, {rgb(0.25f, 0.5f, 0.125f)});
    antialiassens = -1.0f;
    formula_scene sc([](float, float) { return grey(7); });
    a_adaptive a(screen, sc, -1.0f, 1, 3, 1, 1);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(edgemark, nullptr);
    EXPECT_EQ(edgemark[0], 1);
    EXPECT_TRUE(sc.asked.empty());
    EXPECT_EQ(screen.getcol(0, 0)->red, 0.25f);
    EXPECT_EQ(screen.getcol(0, 0)->green, 0.5f);
    EXPECT_EQ(screen.getcol(0, 0)->blue, 0.125f);
}

TEST_F(RenderTest, AdaptiveRefinesOnlyTowardsAMarkedNeighbourBelow)
{
    // Column of two: dark above, light below; both marked.
    set_screen(1, 2, {grey(0), grey(0.5f)});
    formula_scene sc([](float, float y) { return grey(y < 1 ? 0.0f : 0.5f); });
    a_adaptive a(screen, sc, 0.1f, 1, 3, 1, 2);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    ASSERT_FALSE(sc.asked.empty());
    size_t upper = 0, lower = 0;
    for (auto const &p : sc.asked) {
        if (p.y <= 1.0f) upper++;
        if (p.y >= 1.0f) lower++;
        // Pixel 0 samples only its lower half, pixel 1 only its upper half.
        EXPECT_TRUE((p.y >= 0.5f && p.y <= 1.0f) || (p.y >= 1.0f && p.y <= 1.5f)) << p.y;
    }
    EXPECT_GT(upper, 0u);
    EXPECT_GT(lower, 0u);
}

TEST_F(RenderTest, AdaptiveLargestDepthAbove31IsClamped)
{
    set_screen(2, 1, {grey(0), grey(0.5f)});
    formula_scene sc([](float, float) { return grey(0.25f); });
    a_adaptive a(screen, sc, 0.1f, 1, 1000, 2, 1);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    // N = 2^30: the midpoints sit at exactly half a pixel.
    bool half = false;
    for (auto const &p : sc.asked) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 2.0f);
        if (p.x == 0.5f || p.x == 1.5f) half = true;
    }
    EXPECT_TRUE(half);
    // Pixel 0 (centre 0) refines its right quarters in a scene of 0.25:
    // the forced first level splits each into four squares, of which the
    // one touching the centre averages 0.1875 and the others 0.25, so each
    // quarter is 0.234375 and the left quarters keep 0.
    EXPECT_EQ(screen.getcol(0, 0)->red, (0.0f + 0.234375f + 0.0f + 0.234375f) / 4);
}

TEST_F(RenderTest, PathSamplerTakesTheSmallestCountPlusOne)
{
    set_screen(2, 1, {grey(0), grey(0.5f)});
    formula_scene sc([](float, float) { return grey(0.75f); });
    a_path a(sc, 3, 3, 0.01f);
    testing::internal::CaptureStdout();
    a.sample();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** Edge detect & antialiasing\n");
    ASSERT_EQ(sc.asked.size(), 8u);
    for (size_t k = 0; k < 8; k++) {
        EXPECT_TRUE(sc.asked[k].weak);
        float px = k < 4 ? 0.0f : 1.0f;
        EXPECT_GE(sc.asked[k].x, px);
        EXPECT_LT(sc.asked[k].x, px + 1);
        EXPECT_GE(sc.asked[k].y, 0.0f);
        EXPECT_LT(sc.asked[k].y, 1.0f);
    }
    EXPECT_EQ(screen.getcol(0, 0)->red, 0.75f);
    EXPECT_EQ(screen.getcol(1, 0)->red, 0.75f);
}

TEST_F(RenderTest, PathSamplerPositionsFollowTheRadicalInverseSteps)
{
    set_screen(2, 1, {grey(0), grey(0.5f)});
    formula_scene sc([](float, float) { return grey(0.75f); });
    a_path a(sc, 7, 7, 0.01f);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(sc.asked.size(), 16u);
    // A base-2 step from any start moves into the other half of the pixel,
    // so consecutive x offsets of one pixel lie on opposite sides of 0.5.
    for (int p = 0; p < 2; p++)
        for (int k = 1; k < 8; k++) {
            float a0 = sc.asked[8 * p + k - 1].x - p, a1 = sc.asked[8 * p + k].x - p;
            EXPECT_NE(a0 < 0.5f, a1 < 0.5f) << "pixel " << p << " sample " << k;
        }
}

int weak_calls;

TEST_F(RenderTest, PathSamplerStopsAtTheLargestCountWhileTheSpreadIsLarge)
{
    set_screen(2, 1, {grey(0), grey(0.5f)});
    weak_calls = 0;
    // Alternating black and white: spread 0.25, always above 0.01.
    formula_scene sc([](float, float) { return grey((weak_calls++ % 2) ? 1.0f : 0.0f); });
    a_path a(sc, 3, 10, 0.01f);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sc.asked.size(), 20u);
    EXPECT_EQ(screen.getcol(0, 0)->red, 0.5f);
    EXPECT_EQ(screen.getcol(1, 0)->red, 0.5f);
}

TEST_F(RenderTest, PathSamplerStopsWhenTheSpreadFallsBelowTheLimit)
{
    set_screen(2, 1, {grey(0), grey(0.5f)});
    weak_calls = 0;
    // Samples 0.4, 0.6, 0.4, 0.6, ...: spread 0.01 exactly after an even
    // count, 0.01 - 0.04/n^2 after an odd count, so the sampler takes the
    // 3 + 1 samples and then stops at once with a limit of 0.02.
    formula_scene sc([](float, float) { return grey((weak_calls++ % 2) ? 0.6f : 0.4f); });
    a_path a(sc, 3, 100, 0.02f);
    testing::internal::CaptureStdout();
    a.sample();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sc.asked.size(), 8u);
    EXPECT_NEAR(screen.getcol(0, 0)->red, 0.5f, 1e-6);
}

TEST_F(RenderTest, DriverRunsTheChosenSampler)
{
    struct {
        antialias_mode mode;
        bool weak;
        const char *tail;
    } const cases[] = {
        {antialias_mode::adaptive, false,
         "*** Edge detect & antialiasing\n*** Done 0%\r*** Done 50%\r*** Frame rendering done.\n"},
        {antialias_mode::path, true, "*** Edge detect & antialiasing\n*** Frame rendering done.\n"},
        {antialias_mode::uniform, false,
         "*** Edge detect & antialiasing\n*** Line:1/2 (0%)\r*** Line:2/2 (50%)\r*** Frame rendering done.\n"},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)));
        reset_world();
        scene_camera.width = 4;
        scene_camera.height = 2;
        antialiasmode = c.mode;
        antialiasrow2 = 3;
        formula_scene sc([](float x, float) { return grey(x < 2.3f ? 1.0f : 0.0f); });
        testing::internal::CaptureStdout();
        EXPECT_EQ(render_scene(sc), 1);
        std::string out = testing::internal::GetCapturedStdout();
        std::string tail = c.tail;
        ASSERT_GE(out.size(), tail.size());
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
        ASSERT_GT(sc.asked.size(), 8u);
        EXPECT_EQ(sc.asked[8].weak, c.weak);
    }
}

} // namespace
