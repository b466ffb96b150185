// The two roads of every transport rule: a photon goes where the colour
// road's ray goes and its power is weighed exactly as a colour is, to the
// bit; and the fan roads' share of a grid too large for an int.
#include <cmath>
#include <functional>
#include <memory>

#include "expect_colour.h"
#include "shading/blurgrid.h"
#include "shading/surfaces_multi.h"
#include "shading/trace.h"
#include "shading/transport.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

class Transport : public glass_test {
protected:
    // The kind on a slab y in [-100, 100] inside a recording ball.
    void slab(surface *s)
    {
        objs.delall();
        oct_tree.oct_exit();
        put(box(vec(0, 0, 0), 3000, 100, 3000), s);
        put(new sh_sphere(vec(0, 0, 0), 20000), &ball);
        build();
    }
    recorder ball;
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every single-ray kind, met from above at several angles and from inside
// the slab: the colour road (the ball and the sky answer white, so the
// colour is the weight) and the photon road (a white photon) reach the ball
// or the sky at the same points along the same directions. The colour
// equals the power: to the bit where one weight was applied (every ray from
// above meets one weighing face); within rounding where the path was
// weighed several times, as the colour road multiplies the last weight
// first and the photon road the first.
TEST_F(Transport, BothRoadsFollowOneRule)
{
    logging_texture tint(rgb(0.5f, 0.25f, 2.0f));
    rgb absorption(500, 1000, 1e30f);
    s_metalic mirror;
    struct {
        const char *name;
        std::function<surface *()> make;
    } kinds[] = {
        {"metalic", [] { return new s_metalic; }},
        {"smetalic", [&] { return new s_smetalic(&tint); }},
        {"glass", [] { return new s_glass(1.5f); }},
        {"glass below 1", [] { return new s_glass(0.7f); }},
        {"dispglass", [] { return new s_dispglass(1.2f, 0.5f, 3); }},
        {"sglass", [&] { return new s_sglass(1.5f, &tint); }},
        {"glasstransparent", [&] { return new s_glasstransparent(1.5f, absorption); }},
        {"glass2", [] { return new s_glass2(1.5f); }},
        {"sglass2", [&] { return new s_sglass2(1.5f, &tint); }},
        {"glasstransparent2", [&] { return new s_glasstransparent2(1.5f, absorption); }},
        {"transparent", [&] { return new s_transparent(absorption); }},
        {"stransparent", [&] { return new s_stransparent(&tint); }},
        {"zerotransparent", [] { return new s_zerotransparent; }},
        {"zerotransparent2", [] { return new s_zerotransparent2; }},
        {"in", [&] { return new s_in(&mirror); }},
        {"out", [&] { return new s_out(&mirror); }},
        {"dside", [&] { return new s_dside(&mirror); }},
        {"fresnel", [&] { return new s_fresnel(&mirror, 0.1f, 0.9f, 5); }},
        {"filter", [&] { return new s_filter(&mirror, &tint); }},
    };
    struct {
        vec from, dir;
        bool once; // one weight on the way
    } rays[] = {
        {vec(0, 300, 0), unitv(0, -1, 0), true},
        {vec(0, 300, 0), unitv(0.3, -1, 0.2), true},
        {vec(0, 300, 0), unitv(2, -1, 0.5), true},
        {vec(0, 300, 0), unitv(9, -1, 0), true},
        {vec(0, 0, 0), unitv(0.2, 1, 0), false}, // from inside
        {vec(0, 0, 0), unitv(3, 1, 1), false},   // from inside, grazing the top
    };
    int arrived = 0, escaped = 0, lost = 0;
    for (auto const &k : kinds) {
        std::unique_ptr<surface> s(k.make());
        slab(s.get());
        for (auto const &r : rays) {
            SCOPED_TRACE(std::string(k.name) + " along " + std::to_string(r.dir.x) + " " + std::to_string(r.dir.y));
            ball.rays.clear();
            ball.photons.clear();
            sky.seen.clear();
            ball.colour = rgb(1, 1, 1);
            // A dispersive path keeps its wavelength, so neither road draws.
            ray_primary c(line(r.from, r.dir));
            c.mode_notmult();
            ray_wave_lenght = 0.3f;
            rgb col;
            tracecol(c, col);
            size_t escapes = sky.seen.size();
            ray_primary p(line(r.from, r.dir));
            ray_wave_lenght = 0.3f;
            rgb power(1, 1, 1);
            ctracecol(p, power);
            ray_wave_lenght = -1.0f;
            ASSERT_EQ(ball.rays.size(), ball.photons.size());
            ASSERT_EQ(sky.seen.size(), 2 * escapes);
            ASSERT_LE(ball.rays.size() + escapes, 1u);
            for (size_t i = 0; i < escapes; i++) {
                EXPECT_VEC_NEAR(sky.seen[i].origin, sky.seen[escapes + i].origin, 0);
                EXPECT_VEC_NEAR(sky.seen[i].direction, sky.seen[escapes + i].direction, 0);
            }
            if (escapes) {
                escaped++;
                continue;
            }
            if (ball.rays.empty()) {
                // Lost on both roads: black, and the photon dropped.
                EXPECT_RGB_NEAR(col, rgb(0, 0, 0), 0);
                lost++;
                continue;
            }
            arrived++;
            auto const &a = ball.rays[0];
            auto const &b = ball.photons[0];
            EXPECT_VEC_NEAR(a.hitpoint, b.hitpoint, 0);
            EXPECT_VEC_NEAR(a.direction, b.direction, 0);
            if (r.once) {
                EXPECT_TRUE(same_bits(col.red, b.power.red) && same_bits(col.green, b.power.green) &&
                            same_bits(col.blue, b.power.blue))
                    << col.red << " " << col.green << " " << col.blue << " against " << b.power.red << " "
                    << b.power.green << " " << b.power.blue;
            } else {
                EXPECT_RGB_NEAR(col, b.power, 1e-6f * (1 + col.chmax()));
            }
        }
    }
    // The table reaches all three ends.
    EXPECT_GT(arrived, 50);
    EXPECT_GT(escaped, 0);
    EXPECT_GT(lost, 0);
}

// The blurred kinds send a photon along every direction their colour road
// traces, in the same order.
TEST_F(Transport, FansTraceAndPassAlongTheSameDirections)
{
    s_metalic mirror;
    s_mblur mblur(0.4f, 4);
    s_blur blur(&mirror, 0.4f, 4);
    for (surface *s : {(surface *)&mblur, (surface *)&blur}) {
        slab(s);
        for (vec d : {unitv(0.3, -1, 0.2), unitv(3, -1, 0)}) {
            ball.rays.clear();
            ball.photons.clear();
            ray_primary c(line(vec(0, 300, 0), d));
            rgb col;
            tracecol(c, col);
            shoot(vec(0, 300, 0), d, rgb(1, 1, 1));
            ASSERT_EQ(ball.rays.size(), ball.photons.size());
            EXPECT_GT(ball.rays.size(), 1u);
            for (size_t i = 0; i < ball.rays.size(); i++) {
                EXPECT_VEC_NEAR(ball.rays[i].direction, ball.photons[i].direction, 0);
                // Each photon carries a sixteenth, whatever came before it.
                EXPECT_RGB_NEAR(ball.photons[i].power, rgb(1, 1, 1) / 16.0f, 0);
            }
        }
    }
}

// A fan over a grid of 65536 x 65536 cells: the share is 1/2^32, not the
// division by the wrapped int 0 (or a negative count past 46340). Only a
// few of the cells go on, so the roads run without tracing the grid.
struct fewrays {
    blurspread spread;
    std::vector<rgb> *passed;
    int64_t cells() const { return spread.cells(); }
    template <class F> void each(ray const &r, F f) const
    {
        for (int i = 0; i < 3; i++) f(r);
    }
    void colour(ray const &, rgb &c) const { c = rgb(1024, 2048, 4096); }
    void photon(ray const &, rgb &power) const
    {
        passed->push_back(power);
        power = rgb(7, 7, 7);
    }
};

TEST(TransportFan, ShareOfAGridBeyondAnInt)
{
    struct {
        int gridsize;
        double cells;
    } table[] = {{46341, 46341.0 * 46341.0}, {65536, 4294967296.0}, {100000, 1e10}};
    for (auto const &row : table) {
        SCOPED_TRACE(row.gridsize);
        std::vector<rgb> passed;
        fewrays fan{blurspread(0.1f, row.gridsize), &passed};
        ray r;
        rgb col;
        transport::fancolour(fan, r, col);
        float cells = (float)row.cells;
        EXPECT_EQ(col.red, 3 * 1024.0f / cells);
        EXPECT_EQ(col.green, 3 * 2048.0f / cells);
        EXPECT_EQ(col.blue, 3 * 4096.0f / cells);
        rgb power(1, 2, 4);
        transport::fanphoton(fan, r, power);
        ASSERT_EQ(passed.size(), 3u);
        for (rgb const &p : passed) {
            EXPECT_EQ(p.red, 1.0f / cells);
            EXPECT_EQ(p.blue, 4.0f / cells);
            EXPECT_GT(p.red, 0.0f);
        }
    }
}

} // namespace
