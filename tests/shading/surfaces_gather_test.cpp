// Gathering surfaces: diffuse gathering against the closed-form irradiance
// of skies, the Russian-roulette road, the adaptive stop, the glossy cone
// against its closed-form mean cosine, the highlight's exponent, and the
// degenerate counts and spreads.
#include <cmath>
#include <memory>

#include "expect_colour.h"
#include "shading/surfaces_gather.h"
#include "shading/trace.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

const double pi = 3.14159265358979;

class Gather : public glass_test {
protected:
    // A plane through the origin with the given normal, under the sky; the
    // camera ray comes down onto it from the normal's side.
    void plane(surface *s, vec n)
    {
        objs.delall();
        oct_tree.oct_exit();
        put(new sh_flatsurface(n, vec(0, 0, 0)), s);
        build();
    }
    rgb view(vec n, vec tilt = vec(0.2f, 0, 0.1f))
    {
        vec d = wersor(tilt - n);
        return look(vec(0, 0, 0) - d * 5.0f, d);
    }
    // A floor under a recording ceiling at y = 10: every ray that leaves
    // the floor upwards reaches the ceiling.
    void floor_and_ceiling(surface *s)
    {
        objs.delall();
        oct_tree.oct_exit();
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), s);
        put(new sh_flatsurface(vec(0, -1, 0), vec(0, 10, 0)), &ceiling);
        build();
    }
    recorder ceiling;
};

// Under a sky of radiance 1 above the horizon and 0 below, a surface tilted
// by alpha receives (1 + cos alpha)/2 of the full sky's irradiance; the
// cosine-weighted estimate converges to it.
TEST_F(Gather, DiffuseGatherersAgainstATiltedUniformSky)
{
    sky.sky = [](vec const &d) { return d.y > 0 ? rgb(1, 1, 1) : rgb(0, 0, 0); };
    logging_texture tex(rgb(0.5f, 1, 2));
    s_stat stat(&tex);
    s_qstat qstat(&tex);
    s_astat astat(&tex, 16, 3000, 0.0f);
    struct {
        const char *name;
        surface *s;
        int rays;
        double tol;
    } table[] = {{"stat", &stat, 4000, 0.04}, {"qstat", &qstat, 1000, 0.01}, {"astat", &astat, 3000, 0.04}};
    for (double alpha : {0.0, 60.0, 120.0}) {
        vec n((float)std::sin(alpha * pi / 180), (float)std::cos(alpha * pi / 180), 0);
        double expect = (1 + std::cos(alpha * pi / 180)) / 2;
        for (auto const &row : table) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(alpha));
            ray_avg = row.rays;
            plane(row.s, n);
            sky.seen.clear();
            rgb c = view(n);
            // Under a sky seen whole the adaptive gatherer finds no
            // variance and stops early.
            if (row.s != &astat || alpha != 0.0)
                EXPECT_EQ((int)sky.seen.size(), row.rays);
            else
                EXPECT_EQ((int)sky.seen.size(), 17);
            EXPECT_NEAR(c.red, 0.5 * expect, 0.5 * row.tol);
            EXPECT_NEAR(c.green, expect, row.tol);
            EXPECT_NEAR(c.blue, 2 * expect, 2 * row.tol);
        }
    }
}

// A sky of radiance cos^2 to the normal gives the cosine-weighted mean
// 2 * integral of mu^3 over [0, 1] = 1/2; it tests how the gathered
// directions spread over the hemisphere, not only which half they reach.
TEST_F(Gather, DiffuseGatherersAgainstACosineSquaredSky)
{
    sky.sky = [](vec const &d) { return rgb(d.y > 0 ? d.y * d.y : -100.0f, 0, 0); };
    logging_texture white(rgb(1, 1, 1));
    s_stat stat(&white);
    s_qstat qstat(&white);
    s_astat astat(&white, 8, 2500, 0.0f);
    struct {
        surface *s;
        int rays;
        double tol;
    } table[] = {{&stat, 4000, 0.02}, {&qstat, 1000, 0.005}, {&astat, 2500, 0.02}};
    for (auto const &row : table) {
        ray_avg = row.rays;
        plane(row.s, vec(0, 1, 0));
        rgb c = view(vec(0, 1, 0));
        EXPECT_NEAR(c.red, 0.5, row.tol);
    }
}

// Gathering rays keep the incoming flags with precision cleared, so none of
// them gathers again.
TEST_F(Gather, GatheringRaysClearPrecision)
{
    logging_texture white(rgb(1, 1, 1));
    s_stat stat(&white);
    s_qstat qstat(&white);
    s_astat astat(&white, 3, 3, 0);
    ray_avg = 4;
    for (surface *s : {(surface *)&stat, (surface *)&qstat, (surface *)&astat}) {
        ceiling.rays.clear();
        floor_and_ceiling(s);
        look(vec(0, 5, 0), vec(0.1f, -1, 0));
        ASSERT_EQ(ceiling.rays.size(), 4u);
        for (auto const &a : ceiling.rays) {
            EXPECT_EQ(a.prec, 0);
            EXPECT_EQ(a.specprec, 1);
            EXPECT_VEC_NEAR(a.origin, vec(0.5f, 0, 0), 1e-5);
        }
    }
}

// A count of 0 or less gathers no ray and answers black; the quasi-random
// gatherer still draws its start, as it does before any gather. A count of
// 1 gathers one ray.
TEST_F(Gather, GatherCountAtOrBelowZeroIsBlack)
{
    logging_texture white(rgb(1, 1, 1));
    s_stat stat(&white);
    s_qstat qstat(&white);
    ceiling.colour = rgb(0.25f, 0.5f, 1);
    struct {
        const char *name;
        surface *s;
        int avg;
        size_t rays;
        int draws; // the cosine-weighted direction draws two fractions
        rgb expect;
    } table[] = {
        {"stat 0", &stat, 0, 0, 0, rgb(0, 0, 0)},       {"stat -3", &stat, -3, 0, 0, rgb(0, 0, 0)},
        {"stat -7", &stat, -7, 0, 0, rgb(0, 0, 0)},     {"qstat 0", &qstat, 0, 0, 1, rgb(0, 0, 0)},
        {"qstat -3", &qstat, -3, 0, 1, rgb(0, 0, 0)},   {"stat 1", &stat, 1, 1, 2, ceiling.colour},
        {"qstat 1", &qstat, 1, 1, 1, ceiling.colour},
    };
    for (auto const &row : table) {
        SCOPED_TRACE(row.name);
        ray_avg = row.avg;
        ceiling.rays.clear();
        floor_and_ceiling(row.s);
        std::vector<int> before = peek_rand(8);
        rgb c = look(vec(0, 5, 0), vec(0.1f, -1, 0));
        EXPECT_EQ(draws_since(before), row.draws);
        EXPECT_EQ(ceiling.rays.size(), row.rays);
        EXPECT_RGB_NEAR(c, row.expect, 0);
        // Black, not the negative zero or NaN of dividing by the count.
        EXPECT_FALSE(std::signbit(c.red) || std::isnan(c.red));
    }
}

// Without both flags the diffuse gatherers continue one ray with the
// probability of the texture's brightness, drawing the fraction first even
// when the answer is certain.
TEST_F(Gather, RussianRoulette)
{
    ceiling.colour = rgb(2, 4, 8);
    logging_texture black(rgb(0, 0, 0)), white(rgb(1, 1, 1)), tinted(rgb(0.2f, 0.4f, 0.6f));
    s_stat st_black(&black), st_white(&white), st_tinted(&tinted);
    s_qstat q_tinted(&tinted);
    s_astat a_tinted(&tinted, 4, 8, 0);
    struct {
        const char *name;
        surface *s;
        float lo, hi; // where the roulette draw is steered
        bool traced;
        rgb expect;
    } table[] = {
        {"black", &st_black, 0, 1, false, rgb(0, 0, 0)},
        {"white", &st_white, 0, 1, true, rgb(2, 4, 8)},
        // probab of (0.2, 0.4, 0.6) is (0.6 + 0.4)/2 = 0.5
        {"tinted continues", &st_tinted, 0.0f, 0.49f, true, rgb(0.8f, 3.2f, 9.6f)},
        {"tinted stops", &st_tinted, 0.51f, 1.0f, false, rgb(0, 0, 0)},
        {"qstat continues", &q_tinted, 0.0f, 0.49f, true, rgb(0.8f, 3.2f, 9.6f)},
        {"astat stops", &a_tinted, 0.51f, 1.0f, false, rgb(0, 0, 0)},
    };
    for (auto const &row : table) {
        for (int flags = 0; flags < 3; flags++) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(flags));
            floor_and_ceiling(row.s);
            ceiling.rays.clear();
            ray_primary r(line(vec(0, 5, 0), vec(0.1f, -1, 0)));
            if (flags != 1) r.mode_aprox();
            if (flags != 0) r.mode_notmult();
            steer_rand([&](float u) { return u >= row.lo && u < row.hi; });
            std::vector<int> before = peek_rand(8);
            rgb c;
            tracecol(r, c);
            EXPECT_EQ(draws_since(before), row.traced ? 3 : 1);
            ASSERT_EQ(ceiling.rays.size(), row.traced ? 1u : 0u);
            if (row.traced) {
                // The continued ray keeps the incoming flags.
                EXPECT_EQ(ceiling.rays[0].prec, flags == 1 ? 1 : 0);
                EXPECT_EQ(ceiling.rays[0].specprec, flags == 0 ? 1 : 0);
            }
            EXPECT_RGB_NEAR(c, row.expect, 1e-5);
        }
    }
}

// The quasi-random gatherer: ray i at azimuth 2 pi i / n in the frame the
// incoming direction fixes, the squared cosines from the base-2 sequence
// that starts at one random fraction (u < 1/2 steps to u + 1/2).
TEST_F(Gather, QuasiRandomGatherDirections)
{
    logging_texture white(rgb(1, 1, 1));
    s_qstat q(&white);
    const int n = 4;
    ray_avg = n;
    floor_and_ceiling(&q);
    vec d = wersor(vec(0.6f, -1, 0.3f)), up(0, 1, 0);
    float u = steer_rand([](float x) { return x < 0.12f; });
    look(vec(0, 5, 0) - d * (5.0f / -d.y) + vec(0, 0, 0), d);
    ASSERT_EQ(ceiling.rays.size(), (size_t)n);
    // Azimuth 0 lies along d's part in the plane.
    vec w = wersor(vec(d.x, 0, d.z)), v = wersor(normal(d, up));
    double squares[n] = {u + 0.5, u + 0.25, u + 0.75, u + 0.125};
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        vec g = ceiling.rays[i].direction;
        EXPECT_NEAR(g.y * g.y, squares[i], 2e-6);
        double a = std::atan2(skalar(g, v), skalar(g, w));
        double want = 2 * pi * i / n;
        EXPECT_NEAR(std::remainder(a - want, 2 * pi), 0.0, 2e-5);
    }
}

// The adaptive gatherer's sequences start at two fractions, x then y; its
// first ray has the squared cosine feep3(x) = x + 1/3 (x < 2/3) and the
// azimuth 2 pi feep2(y) = 2 pi (y + 1/2) (y < 1/2).
TEST_F(Gather, AdaptiveGatherSequencesAndStop)
{
    logging_texture white(rgb(1, 1, 1));
    s_astat a(&white, 10, 100, 0.01f);
    floor_and_ceiling(&a);
    vec d = wersor(vec(0.6f, -1, 0.3f)), up(0, 1, 0);
    // Steer the next two fractions: x below 2/3, y below 1/2.
    std::vector<int> ahead = peek_rand(20000);
    size_t at = 0;
    while (at + 1 < ahead.size() && !(frac_of(ahead[at]) < 0.6f && frac_of(ahead[at + 1]) < 0.5f)) at++;
    ASSERT_LT(at + 1, ahead.size());
    for (size_t k = 0; k < at; k++) rand();
    float x = frac_of(ahead[at]), y = frac_of(ahead[at + 1]);
    std::vector<int> before = peek_rand(4);
    look(vec(0, 5, 0) - d * (5.0f / -d.y), d);
    ASSERT_FALSE(ceiling.rays.empty());
    vec w = wersor(vec(d.x, 0, d.z)), v = wersor(normal(d, up));
    vec g = ceiling.rays[0].direction;
    EXPECT_NEAR(g.y * g.y, x + 0.33333334, 2e-6);
    double az = std::atan2(skalar(g, v), skalar(g, w));
    EXPECT_NEAR(std::remainder(az - 2 * pi * (y + 0.5), 2 * pi), 0.0, 2e-5);
    // A uniform ceiling has no variance: minsamples + 1 rays, two draws.
    EXPECT_EQ(draws_since(before), 2);
    EXPECT_EQ(ceiling.rays.size(), 11u);

    // The variance test cannot stop it before minsamples + 1 rays, even
    // with fewer allowed.
    s_astat b(&white, 4, 2, 0.01f);
    floor_and_ceiling(&b);
    ceiling.rays.clear();
    look(vec(0, 5, 0), vec(0.1f, -1, 0));
    EXPECT_EQ(ceiling.rays.size(), 5u);
}

// The adaptive gatherer goes on while the brightest channel varies more than
// the threshold, up to its maximum.
TEST_F(Gather, AdaptiveGatherStopsOnTheBrightestChannel)
{
    // Half the sky at 1 in red: variance 1/4 at the true mean.
    sky.sky = [](vec const &d) { return d.x > 0 ? rgb(1, 0.1f, 0) : rgb(0, 0.1f, 0); };
    logging_texture white(rgb(1, 1, 1));
    s_astat high(&white, 4, 500, 0.3f), low(&white, 4, 500, 0.2f);
    plane(&high, vec(0, 1, 0));
    sky.seen.clear();
    view(vec(0, 1, 0));
    EXPECT_LT(sky.seen.size(), 50u);
    plane(&low, vec(0, 1, 0));
    sky.seen.clear();
    rgb c = view(vec(0, 1, 0));
    EXPECT_EQ(sky.seen.size(), 500u);
    EXPECT_NEAR(c.red, 0.5, 0.08);
    EXPECT_NEAR(c.green, 0.1, 1e-5);
}

// ---- glossy gatherers ----------------------------------------------------------------------

// cos^exponent falls to 1/32 at the cosine 1 - spread; the cutoff is where
// it falls to 1/256. Spreads outside (0, 1) take the nearest that gives a
// finite exponent.
TEST_F(Gather, HighlightExponentOfTheGlossyKinds)
{
    struct {
        float spread;
        double exponent;
    } table[] = {{0.5f, 5.0}, {0.75f, 2.5}, {0.875f, 5.0 / 3.0}, {0.1f, std::log(1 / 32.0) / std::log(0.9)}};
    for (auto const &row : table) {
        s_reflect3 h(row.spread);
        EXPECT_NEAR(h.exponent, row.exponent, 1e-5 * row.exponent);
        EXPECT_NEAR(h.cutoff, std::pow(1 / 256.0, 1 / row.exponent), 1e-6);
        s_statreflect s(row.spread, 4);
        EXPECT_NEAR(s.highlight.exponent, row.exponent, 1e-5 * row.exponent);
        EXPECT_NEAR(s.highlight.cutoff, h.cutoff, 0);
    }
    // Near the ends the formula's own values: very large near 0, small near
    // 1.
    EXPECT_GT(s_reflect3(1e-6f).exponent, 1e6f);
    EXPECT_LT(s_reflect3(0.999f).exponent, 0.51f);
}

// Outside (0, 1) the exponent is the formula's, unclamped: a spread of 0 or
// less leaves the cutoff at 1 or above, a spread of 1 gives exponent 0 and
// cutoff 0, a spread above 1 (or NaN) a NaN cutoff. The highlight of a
// light at the cosine 0.95 then follows, and is never NaN or infinite.
TEST_F(Gather, HighlightExponentOutsideTheUnitSpread)
{
    const float inf = INFINITY;
    struct {
        float spread;
        float exponent, cutoff; // NaN: expected NaN
        float highlight;        // times the light's colour
    } table[] = {
        {0.0f, -inf, 1.0f, 0.0f},
        {1e-12f, -inf, 1.0f, 0.0f}, // 1 - spread rounds to 1
        {-1.0f, -5.0f, 3.0314331f, 0.0f},
        {1.0f, 0.0f, 0.0f, 1.0f},
        {1.5f, NAN, NAN, 0.0f},
        {2.0f, NAN, NAN, 0.0f},
        {1e30f, NAN, NAN, 0.0f},
        {NAN, NAN, NAN, 0.0f},
    };
    lghts.add(new fixed_light(rgb(1, 2, 4), 0, 0.95f));
    for (auto const &row : table) {
        SCOPED_TRACE(row.spread);
        s_reflect3 h(row.spread);
        if (std::isnan(row.exponent)) {
            EXPECT_TRUE(std::isnan(h.exponent));
            EXPECT_TRUE(std::isnan(h.cutoff));
        } else {
            EXPECT_FLOAT_EQ(h.exponent, row.exponent);
            EXPECT_FLOAT_EQ(h.cutoff, row.cutoff);
        }
        s_statreflect s(row.spread, 4);
        EXPECT_TRUE(std::isnan(row.exponent) ? std::isnan(s.highlight.cutoff)
                                             : s.highlight.cutoff == h.cutoff);
        plane(&h, vec(0, 1, 0));
        rgb c = look(vec(0, 5, 0), vec(0, -1, 0));
        EXPECT_RGB_NEAR(c, rgb(1, 2, 4) * row.highlight, 0);
    }
}

// Glossy directions lie at cosines 1 - (2 spread / pi) asin(u) to the
// mirror direction, whose mean is 1 - spread (1 - 2/pi).
TEST_F(Gather, GlossyConeMeanCosine)
{
    sky.sky = [](vec const &d) { return rgb(d.y, 1, 0); };
    for (float spread : {0.2f, 0.5f, 0.9f}) {
        SCOPED_TRACE(spread);
        s_statreflect s(spread, 6000);
        s_qstatreflect q(spread, 500);
        double expect = 1 - spread * (1 - 2 / pi);
        plane(&s, vec(0, 1, 0));
        rgb c = look(vec(0, 5, 0), vec(0, -1, 0));
        EXPECT_NEAR(c.red, expect, 0.012);
        EXPECT_NEAR(c.green, 1.0, 1e-5);
        plane(&q, vec(0, 1, 0));
        c = look(vec(0, 5, 0), vec(0, -1, 0));
        EXPECT_NEAR(c.red, expect, 0.003);
    }
}

// The glossy cosine is drawn before randomvec's own draws: the first
// fraction alone fixes the angle to the mirror direction.
TEST_F(Gather, SingleGlossyRayDrawsItsCosineFirst)
{
    const float spread = 0.6f;
    s_statreflect s(spread, 50);
    s_qstatreflect q(spread, 50);
    vec d = wersor(vec(0.3f, -1, 0.1f));
    vec R = vec(d.x, -d.y, d.z);
    for (surface *g : {(surface *)&s, (surface *)&q}) {
        floor_and_ceiling(g);
        for (int k = 0; k < 5; k++) {
            ceiling.rays.clear();
            std::vector<int> before = peek_rand(1);
            float u = frac_of(before[0]);
            double c = 1 - spread / 1.570796326795 * std::asin((double)u);
            ray_primary r(line(vec(0, 0, 0) - d * 5.0f, d));
            r.mode_aprox();
            rgb col;
            tracecol(r, col);
            if (ceiling.rays.empty()) continue; // below the floor of 0.03
            ASSERT_EQ(ceiling.rays.size(), 1u);
            EXPECT_NEAR(skalar(ceiling.rays[0].direction, R), c, 2e-6);
            EXPECT_EQ(ceiling.rays[0].prec, 0);
            EXPECT_EQ(ceiling.rays[0].specprec, 1);
        }
    }
}

// With both flags the reflected rays keep precision and clear the
// specular-precision flag; the quasi-random kind spaces its azimuths evenly
// about the mirror direction.
TEST_F(Gather, GlossyGatherRays)
{
    const float spread = 0.3f;
    s_statreflect s(spread, 6);
    s_qstatreflect q(spread, 6);
    vec d = wersor(vec(0.3f, -1, 0.2f));
    vec R(d.x, -d.y, d.z);
    // The azimuth frame about R that the incoming direction fixes.
    vec v = wersor(normal(d, R)), w = wersor(normal(R, v));
    for (surface *g : {(surface *)&s, (surface *)&q}) {
        ceiling.rays.clear();
        floor_and_ceiling(g);
        float u = frac_of(peek_rand(1)[0]);
        look(vec(0, 0, 0) - d * 5.0f, d);
        ASSERT_EQ(ceiling.rays.size(), 6u);
        for (auto const &a : ceiling.rays) {
            EXPECT_EQ(a.prec, 1);
            EXPECT_EQ(a.specprec, 0);
            EXPECT_GE(skalar(a.direction, R), 1 - spread - 1e-6);
        }
        if (g == &q) {
            // x_1 = feep2(u) = u + 1/2 for u below 1/2.
            if (u < 0.5f) {
                EXPECT_NEAR(skalar(ceiling.rays[0].direction, R), 1 - spread / 1.570796326795 * std::asin(u + 0.5),
                            2e-6);
            }
            for (int i = 0; i < 6; i++) {
                vec a = ceiling.rays[i].direction;
                double az = std::atan2(skalar(a, v), skalar(a, w));
                EXPECT_NEAR(std::remainder(az - 2 * pi * i / 6, 2 * pi), 0.0, 1e-4) << i;
            }
        }
    }
}

// When every direction lies within 0.03 of the surface or below it, the
// gather answers black plus the highlight, on either road.
TEST_F(Gather, GlossyGatherWithNothingTracedIsBlackPlusTheHighlight)
{
    const float spread = 0.1f;
    lghts.add(new fixed_light(rgb(1, 2, 4), 0, 0.95f));
    double h = std::pow(0.95, std::log(1 / 32.0) / std::log(0.9));
    s_statreflect s(spread, 20);
    s_qstatreflect q(spread, 20);
    for (surface *g : {(surface *)&s, (surface *)&q}) {
        for (int precise = 0; precise < 2; precise++) {
            floor_and_ceiling(g);
            ceiling.rays.clear();
            sky.seen.clear();
            // From below: the mirror direction points under the surface.
            vec d = unitv(1, 0.5, 0);
            ray_primary r(line(vec(0, 0, 0) - d * 5.0f, d));
            if (!precise) r.mode_aprox();
            rgb c;
            tracecol(r, c);
            EXPECT_TRUE(ceiling.rays.empty());
            EXPECT_TRUE(sky.seen.empty());
            EXPECT_RGB_NEAR(c, rgb(1, 2, 4) * (float)h, 2e-5);
        }
    }
}

// A spread above 2 would push the cosine below -1; it is held at -1.
TEST_F(Gather, GlossySpreadAboveTwoGivesRealDirections)
{
    sky.sky = [](vec const &d) { return rgb(d.x, d.y, d.z); };
    s_statreflect s(3.0f, 400);
    s_qstatreflect q(3.0f, 400);
    for (surface *g : {(surface *)&s, (surface *)&q}) {
        plane(g, vec(0, 1, 0));
        sky.seen.clear();
        rgb c = look(vec(0, 5, 0), unitv(0.2, -1, 0));
        EXPECT_GT(sky.seen.size(), 50u);
        for (auto const &e : sky.seen) {
            EXPECT_TRUE(std::isfinite(e.direction.x) && std::isfinite(e.direction.y) && std::isfinite(e.direction.z));
            EXPECT_GT(e.direction.y, 0.03f);
        }
        EXPECT_TRUE(std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue));
    }
}

// A ray count of 0 or less: the many-ray road traces nothing and answers
// black plus the highlight, with no draw of its own (the quasi-random kind
// draws its start, as before any gather); the single-ray road does not
// depend on the count.
TEST_F(Gather, GlossyRayCountAtOrBelowZero)
{
    const float spread = 0.1f;
    lghts.add(new fixed_light(rgb(1, 2, 4), 0, 0.95f));
    rgb highlight = rgb(1, 2, 4) * (float)std::pow(0.95, std::log(1 / 32.0) / std::log(0.9));
    s_statreflect s0(spread, 0), sneg(spread, -3);
    s_qstatreflect q0(spread, 0), qneg(spread, -5);
    EXPECT_EQ(s0.rays, 0);
    EXPECT_EQ(sneg.rays, -3);
    EXPECT_EQ(qneg.rays, -5);
    ceiling.colour = rgb(1, 2, 3);
    struct {
        const char *name;
        surface *s;
        int draws;
    } table[] = {{"statreflect 0", &s0, 0}, {"statreflect -3", &sneg, 0}, {"qstatreflect 0", &q0, 1},
                 {"qstatreflect -5", &qneg, 1}};
    for (auto const &row : table) {
        SCOPED_TRACE(row.name);
        floor_and_ceiling(row.s);
        ceiling.rays.clear();
        std::vector<int> before = peek_rand(8);
        rgb c = look(vec(0, 5, 0), vec(0, -1, 0));
        EXPECT_EQ(draws_since(before), row.draws);
        EXPECT_TRUE(ceiling.rays.empty());
        EXPECT_RGB_NEAR(c, highlight, 2e-5);
        EXPECT_FALSE(std::isnan(c.red) || std::isnan(c.green) || std::isnan(c.blue));

        // Without both flags: one glossy ray about the mirror direction.
        ceiling.rays.clear();
        ray_primary r(line(vec(0, 5, 0), vec(0, -1, 0)));
        r.mode_aprox();
        tracecol(r, c);
        EXPECT_EQ(ceiling.rays.size(), 1u);
    }
}

// A photon leaves as a caustic photon with its power, at the cosine of the
// first draw to the mirror direction, or ends when that dips under the
// floor of 0.03.
TEST_F(Gather, GlossyPhotons)
{
    const float spread = 0.4f;
    s_statreflect s(spread, 10);
    s_qstatreflect q(spread, 10);
    vec d = wersor(vec(0.5f, -1, 0));
    vec R(d.x, -d.y, d.z);
    for (surface *g : {(surface *)&s, (surface *)&q}) {
        EXPECT_EQ(g->causescaustics(), 1);
        floor_and_ceiling(g);
        for (int k = 0; k < 5; k++) {
            ceiling.photons.clear();
            float u = frac_of(peek_rand(1)[0]);
            double c = 1 - spread / 1.570796326795 * std::asin((double)u);
            shoot(vec(0, 0, 0) - d * 5.0f, d, rgb(1, 2, 3), 0);
            ASSERT_EQ(ceiling.photons.size(), 1u);
            EXPECT_EQ(ceiling.photons[0].kind, 1);
            EXPECT_RGB_NEAR(ceiling.photons[0].power, rgb(1, 2, 3), 0);
            EXPECT_NEAR(skalar(ceiling.photons[0].direction, R), c, 2e-6);
        }
    }
    // Coming in from below, the mirror direction is under the surface.
    s_statreflect low(0.1f, 10);
    floor_and_ceiling(&low);
    ceiling.photons.clear();
    shoot(vec(-5, -2.5f, 0), vec(1, 0.5f, 0), rgb(1, 1, 1));
    EXPECT_TRUE(ceiling.photons.empty());
}

// The diffuse gatherers absorb photons.
TEST_F(Gather, DiffuseGatherersAbsorbPhotons)
{
    logging_texture white(rgb(1, 1, 1));
    s_stat a(&white);
    s_qstat b(&white);
    s_astat c(&white, 1, 2, 0);
    for (surface *g : {(surface *)&a, (surface *)&b, (surface *)&c}) {
        floor_and_ceiling(g);
        ceiling.photons.clear();
        shoot(vec(0, 5, 0), vec(0, -1, 0), rgb(1, 1, 1));
        EXPECT_TRUE(ceiling.photons.empty());
        EXPECT_EQ(g->causescaustics(), 0);
    }
}

} // namespace
