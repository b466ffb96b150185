// Light sets and area lights: the luminous parallelogram against the closed
// form of a square's solid angle, its penumbra, the sampling order of the
// patch-light sets, the point-light balls and walls, and the light that reads
// a shadow map.
#include <chrono>
#include <cmath>
#include <vector>

#include "expect_colour.h"
#include "fork_child.h"
#include "language_probes.h"
#include "shading/blends.h"
#include "shading/lights_area.h"
#include "shading/shadowmap.h"
#include "shading/surfaces.h"
#include "shading_probes.h"

namespace {

// Solid angle of a square of half side a seen from distance h on its axis.
double square_omega(double a, double h) { return 4.0 * std::atan(a * a / (h * std::sqrt(2.0 * a * a + h * h))); }

// A square of half side a in the plane y = 0 around the origin, emitting
// towards +Y.
l_adaptive *lamp_up(float a, texture *t, int recmax, int recmin, float adapt = 1.0f / 1024.0f)
{
    return new l_adaptive(vec(-a, 0, -a), vec(a, 0, -a), vec(-a, 0, a), vec(a, 0, a), adapt, t, recmax, recmin);
}

TEST(AreaLights, LuminousSquareMatchesItsSolidAngle)
{
    scene_store w;
    w.index();
    t_color emission(rgb(2.0f, 3.0f, 5.0f));
    struct {
        float a, h;
        int recmax, recmin;
        double tolerance;  // relative
    } cases[] = {
        {1.0f, 1.0f, 6, 5, 2e-3},   // 1024 equal pieces
        {1.0f, 3.0f, 6, 5, 1e-3},
        {2.0f, 0.5f, 6, 5, 1e-2},   // close: steep fall-off across the pieces
        {1.0f, 1.0f, 6, 1, 2e-2},   // the defaults
        {1.0f, 4.0f, 6, 1, 2e-2},
    };
    for (auto const &c : cases) {
        std::unique_ptr<l_adaptive> l(lamp_up(c.a, &emission, c.recmax, c.recmin));
        rgb got = *l->colpnt(vec(0, c.h, 0));
        double want = square_omega(c.a, c.h) / 3.14159265358979;
        EXPECT_NEAR(got.red / 2.0, want, want * c.tolerance) << c.a << " " << c.h << " " << c.recmin;
        EXPECT_NEAR(got.green / 3.0, want, want * c.tolerance);
        EXPECT_NEAR(got.blue / 5.0, want, want * c.tolerance);
        EXPECT_EQ(l->depth, 0);
        EXPECT_EQ(l->adapt, 1.0f / 1024.0f);
        // Behind the lamp: black, for the integral and for a single sample.
        EXPECT_RGB_NEAR(*l->colpnt(vec(0.3f, -c.h, 0.1f)), rgb(0, 0, 0), 1e-5f);
        EXPECT_RGB_NEAR(*l->colpnt(vec(0.3f, -c.h, 0.1f), 0), rgb(0, 0, 0), 1e-5f);
    }
}

TEST(AreaLights, SingleSamplesAverageToTheIntegral)
{
    scene_store w;
    w.index();
    t_color emission(rgb(1, 1, 1));
    std::unique_ptr<l_adaptive> l(lamp_up(1.0f, &emission, 6, 5));
    double sum = 0;
    const int n = 40000;
    for (int i = 0; i < n; i++) sum += l->colpnt(vec(0, 2, 0), 0)->red;
    double want = square_omega(1.0, 2.0) / 3.14159265358979;
    EXPECT_NEAR(sum / n, want, want * 0.02);
}

TEST(AreaLights, QueryPointOnTheLampIsFinite)
{
    scene_store w;
    w.index();
    t_color emission(rgb(1, 1, 1));
    std::unique_ptr<l_adaptive> l(lamp_up(1.0f, &emission, 6, 1));
    // The corner's own probe has a cosine of 0/0.
    rgb c = *l->colpnt(vec(-1, 0, -1));
    EXPECT_TRUE(std::isfinite(c.red)) << c.red;
    EXPECT_GE(c.red, 0.0f);
}

// Lamp of width wd at height H emitting down; an opaque half-plane x <= 0
// at height h. On the floor the light rises from 0 to full across the
// penumbra wd h / (H - h).
TEST(AreaLights, PenumbraRisesMonotonically)
{
    scene_store w;
    const float wd = 2.0f, H = 10.0f, h = 5.0f;
    t_color emission(rgb(1, 1, 1));
    l_adaptive l(vec(-wd / 2, H, -wd / 2), vec(-wd / 2, H, wd / 2), vec(wd / 2, H, -wd / 2), vec(wd / 2, H, wd / 2),
                 1.0f / 1024.0f, &emission, 6, 1);
    EXPECT_FLOAT_EQ(l.unitnormal.y, -1.0f);
    std::vector<float> xs, open;
    for (int k = -300; k <= 300; k++) xs.push_back((float)k / 100.0f);
    // The same points without the occluder.
    w.index();
    for (float x : xs) open.push_back(l.colpnt(vec(x, 0, 0))->red);
    oct_tree.oct_exit();
    w.add(w.shp<sh_square>(vec(-1000, h, -1000), vec(1000, 0, 0), vec(0, 0, 2000)), w.srf<surface>(),
          w.bln<b_total>());
    w.index();
    float half = wd * h / (H - h) / 2.0f;  // half the penumbra
    float cell = wd * h / (H - h) / 32.0f; // one finest cell, projected
    float prev = -1.0f;
    for (size_t k = 0; k < xs.size(); k++) {
        float x = xs[k];
        float v = l.colpnt(vec(x, 0, 0))->red / open[k];
        EXPECT_GE(v, prev - 1e-6f) << x;
        if (x < -half - cell) {
            EXPECT_EQ(v, 0.0f) << x;
        }
        if (x > half + cell) {
            EXPECT_NEAR(v, 1.0f, 1e-6f) << x;
        }
        if (x > -half + cell && x < half - cell) {
            EXPECT_GT(v, 0.0f) << x;
            EXPECT_LT(v, 1.0f) << x;
        }
        prev = v;
    }
}

// Probes counted on a lamp whose left part (x < 0.3) is dark, seen from far
// above so that across the lamp its light varies by under 1e-3. A piece
// the edge crosses has two dark and two lit corners, each off the mean by
// half the lit value L; a piece on one side is flat. A split piece probes
// its middle and four edge middles and marks all four quarters, of which
// the two the edge crosses split again, so when the pieces at depths 1 to D
// split (depth 1 the whole lamp) the count is 4 + 5 (2^D - 1). A piece at
// depth d splits while d < recmax and its corners are off by more than the
// threshold, adapt 4^d. With every piece lit and recmin above recmax every
// piece short of recmax splits: 4 + 5 (4^(recmax-1) - 1) / 3.
TEST(AreaLights, SubdivisionProbesOfAnEdgeAcrossTheLamp)
{
    struct counted : texture {
        float dark_below;
        int probes = 0;
        explicit counted(float x) : dark_below(x) {}
        void modifycol(rgb *c, vec const &p) override
        {
            probes++;
            if (p.x < dark_below) c->clear();
        }
    };
    scene_store w;
    w.index();
    const float h = 100.0f;
    const float L = 4.0f / (3.14159265f * h * h); // lamp area 4, on its axis
    struct {
        int recmax, recmin;
        float dark_below, adapt; // adapt in units of L
        int probes;
    } cases[] = {
        {1, 0, 0.3f, 1e-3f, 4},                    // the corners alone
        {2, 0, 0.3f, 1e-3f, 4 + 5 * 1},            // D = 1
        {4, 0, 0.3f, 1e-3f, 4 + 5 * 7},            // D = 3, the depth limit
        {10, 0, 0.3f, 1.0f / 50, 4 + 5 * 3},       // 64/50 > 1/2 > 16/50: D = 2
        {10, 0, 0.3f, 1.0f / 500, 4 + 5 * 7},      // 256/500 > 1/2 > 64/500: D = 3
        {10, 0, 0.3f, 1.0f / 5, 4},                // 4/5 > 1/2: D = 0
        {3, 10, -2.0f, 1e-3f, 4 + 5 * (1 + 4)},    // forced, every piece
    };
    for (auto const &c : cases) {
        counted t(c.dark_below);
        std::unique_ptr<l_adaptive> l(lamp_up(1.0f, &t, c.recmax, c.recmin, c.adapt * L));
        float got = l->colpnt(vec(0, h, 0))->red;
        EXPECT_EQ(t.probes, c.probes) << c.recmax << " " << c.recmin << " " << c.adapt;
        EXPECT_GT(got, 0.0f);
        EXPECT_EQ(l->depth, 0);
        EXPECT_EQ(l->adapt, c.adapt * L);
    }
}

// Forced splits that could not stop otherwise end at depth 12.
TEST(AreaLights, UnboundedForcedSplitEnds)
{
    std::string out = in_child([] {
        scene_store w;
        w.index();
        t_color emission(rgb(1, 1, 1));
        std::unique_ptr<l_adaptive> l(lamp_up(1.0f, &emission, 1000000, 1, -1.0f));
        auto t0 = std::chrono::steady_clock::now();
        float v = l->colpnt(vec(0, 1, 0))->red;
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double want = square_omega(1.0, 1.0) / 3.14159265358979;
        return std::string(std::fabs(v - want) < want * 1e-3 && secs < 60 ? "ok" : "bad");
    });
    EXPECT_EQ(out, "ok");
}

TEST(AreaLights, SquareplanarWithoutLimitEndsInAScene)
{
    scene_run r = run_scene("squareplanar -1, 1, 1000000;\n");
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(lamp_adapt, -1.0f);
    EXPECT_EQ(lamp_rec_min, 1);
    EXPECT_EQ(lamp_rec_max, 1000000);
    reset_world();
}

TEST(AreaLights, PhotonsLeaveTheLampUniformlyAndCosineWeighted)
{
    scene_store w;
    t_color emission(rgb(0.5f, 1.0f, 2.0f));
    std::unique_ptr<l_adaptive> l(lamp_up(2.0f, &emission, 6, 1));
    EXPECT_FLOAT_EQ(l->lamparea, 16.0f);
    EXPECT_FLOAT_EQ(l->power(), (0.5f + 1.0f + 2.0f) / 3.0f);  // the area does not enter
    const int n = 40000;
    double cos_sum = 0, x_sum = 0, z_sum = 0;
    int quadrant = 0;
    for (int i = 0; i < n; i++) {
        line out;
        rgb power;
        l->sendphoton(&out, &power);
        EXPECT_RGB_NEAR(power, rgb(8, 16, 32), 1e-5f);
        EXPECT_FLOAT_EQ(out.origin.y, 0.0f);
        ASSERT_LE(std::fabs(out.origin.x), 2.0f);
        ASSERT_LE(std::fabs(out.origin.z), 2.0f);
        x_sum += out.origin.x;
        z_sum += out.origin.z;
        if (out.origin.x > 0 && out.origin.z > 0) quadrant++;
        cos_sum += out.direction.y;
    }
    EXPECT_NEAR(x_sum / n, 0.0, 0.05);
    EXPECT_NEAR(z_sum / n, 0.0, 0.05);
    EXPECT_NEAR((double)quadrant / n, 0.25, 0.01);
    EXPECT_NEAR(cos_sum / n, 2.0 / 3.0, 0.01);
}

// ---- sets -------------------------------------------------------------------

// A member that notes which of them answered and answers its colour.
struct recording_light : lightpos {
    std::vector<int> *log;
    int id;
    recording_light(std::vector<int> *l, int i, rgb const &c) : lightpos(c), log(l), id(i) {}
    rgb *colpnt(vec const &) override
    {
        log->push_back(id);
        result = col;
        return &result;
    }
    using light::colpnt;
    rgb *colpntpm(vec const &p) override { return colpnt(p); }
    float power() override { return (float)id; }
    void sendphoton(line *out, rgb *power) override
    {
        log->push_back(id);
        out->origin = vec((float)id, 0, 0);
        *power = col;
    }
};

// Radical inverse in base 2 of i, exactly.
double radinv(unsigned i)
{
    double r = 0, f = 0.5;
    for (; i; i >>= 1, f /= 2) r += (i & 1) * f;
    return r;
}

TEST(LightSets, SequenceOrderOfTheFirstQuery)
{
    scene_store w;
    std::vector<int> log;
    l_set2 s(10, 10, 200, 0.01f);
    for (int i = 0; i < 9; i++) ASSERT_TRUE(s.add(new recording_light(&log, i, rgb(1, 1, 1))));
    rgb c = *s.colpnt(vec(0, 0, 0));
    EXPECT_RGB_NEAR(c, rgb(1, 1, 1), 1e-5f);
    // A constant light settles at once: 10 + 1 samples, along 1/4, 3/4, ...
    ASSERT_EQ(log.size(), 11u);
    for (unsigned k = 0; k < 11; k++) EXPECT_EQ(log[k], (int)(radinv(k + 2) * 8)) << k;
    for (int id : log) EXPECT_NE(id, 8);  // the last member is never sampled
    // The next query continues the sequence.
    log.clear();
    s.colpnt(vec(0, 0, 0));
    ASSERT_EQ(log.size(), 11u);
    for (unsigned k = 0; k < 11; k++) EXPECT_EQ(log[k], (int)(radinv(k + 13) * 8)) << k;
}

TEST(LightSets, SampleCountBounds)
{
    scene_store w;
    struct {
        int minsamples, maxsamples;
        bool noisy;
        size_t samples;
    } cases[] = {
        {10, 200, false, 11}, {10, 200, true, 200}, {10, 5, true, 11}, {0, 200, false, 1}, {-3, 1, true, 1},
        {3, 50, true, 50},
    };
    for (auto const &c : cases) {
        std::vector<int> log;
        l_set2 s(5, c.minsamples, c.maxsamples, 0.01f);
        for (int i = 0; i < 5; i++) {
            float v = c.noisy && (i % 2) ? 4.0f : 0.0f;
            s.add(new recording_light(&log, i, rgb(v, v / 2, 0)));
        }
        s.colpnt(vec(0, 0, 0));
        EXPECT_EQ(log.size(), c.samples) << c.minsamples << " " << c.maxsamples << " " << c.noisy;
    }
}

TEST(LightSets, WithoutPrecisionOneMemberAnswers)
{
    scene_store w;
    std::vector<int> log;
    l_set2 s(4, 10, 200, 0.01f);
    std::vector<recording_light *> m;
    for (int i = 0; i < 4; i++) {
        m.push_back(new recording_light(&log, i, rgb((float)i, 0, 0)));
        s.add(m.back());
    }
    std::vector<int> next = peek_rand(1);
    float u = (float)next[0] * 4.656613e-10f;
    int want = (int)(u * 3.0f);
    rgb *got = s.colpnt(vec(0, 0, 0), 0);
    EXPECT_EQ(got, &m[(size_t)want]->result);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], want);
    EXPECT_EQ(s.sequence, 0.5f);
}

TEST(LightSets, CapacityEmptySetsAndTheMean)
{
    scene_store w;
    std::vector<int> log;
    l_set s(2, vec(1, 2, 3));
    EXPECT_EQ(s.members[0], nullptr);
    EXPECT_EQ(s.members[1], nullptr);
    // Empty: black, no power, no photon.
    EXPECT_RGB_NEAR(*s.colpnt(vec(0, 0, 0)), rgb(0, 0, 0), 1e-5f);
    EXPECT_RGB_NEAR(*s.colpntpm(vec(0, 0, 0)), rgb(0, 0, 0), 1e-5f);
    EXPECT_EQ(s.power(), 0.0f);
    line out;
    rgb power(7, 7, 7);
    s.sendphoton(&out, &power);
    EXPECT_RGB_NEAR(power, rgb(0, 0, 0), 1e-5f);
    l_set2 s2(3, 10, 200, 0.01f);
    EXPECT_RGB_NEAR(*s2.colpnt(vec(0, 0, 0)), rgb(0, 0, 0), 1e-5f);
    EXPECT_RGB_NEAR(*s2.colpnt(vec(0, 0, 0), 0), rgb(0, 0, 0), 1e-5f);

    recording_light *a = new recording_light(&log, 1, rgb(1, 0, 0));
    recording_light *b = new recording_light(&log, 3, rgb(0, 1, 0));
    recording_light c(&log, 9, rgb(0, 0, 1));
    EXPECT_TRUE(s.add(a));
    EXPECT_TRUE(s.add(b));
    EXPECT_FALSE(s.add(&c));  // past the capacity
    EXPECT_EQ(s.count, 2);
    EXPECT_RGB_NEAR(*s.colpnt(vec(0, 0, 0)), rgb(0.5f, 0.5f, 0), 1e-5f);
    EXPECT_FLOAT_EQ(s.power(), 2.0f);
    l_set empty(0, vec(0, 0, 0));
    EXPECT_EQ(empty.capacity, 0);
    l_set negative(-5, vec(0, 0, 0));
    EXPECT_EQ(negative.capacity, 0);
    EXPECT_FALSE(negative.add(&c));
}

TEST(LightSets, PhotonsComeFromEveryMember)
{
    scene_store w;
    std::vector<int> log;
    l_set s(3, vec(0, 0, 0));
    for (int i = 0; i < 3; i++) s.add(new recording_light(&log, i, rgb(1, 1, 1)));
    int seen[3] = {0, 0, 0};
    for (int k = 0; k < 3000; k++) {
        line out;
        rgb p;
        s.sendphoton(&out, &p);
        int id = (int)out.origin.x;
        ASSERT_TRUE(id >= 0 && id < 3);
        seen[id]++;
    }
    for (int n : seen) EXPECT_NEAR(n, 1000, 120);
}

// ---- balls and walls of point lights ----------------------------------------

l_set *first_set()
{
    l_set *s = dynamic_cast<l_set *>(lghts.firsto());
    EXPECT_NE(s, nullptr);
    return s;
}

TEST(PointSets, BallAndWallPositions)
{
    scene_run r = run_scene("light pointball, (0,0,0), (1,1,1), <0,0,0>, 4, 1, 1;\n");
    ASSERT_FALSE(r.failed) << r.code;
    l_set *s = first_set();
    ASSERT_EQ(s->count, 4);
    const double pi = 3.14159265358979;
    for (int j = 0; j < 4; j++) {
        double lat = -pi / 6, lon = -pi + j * pi / 2;
        vec p = s->members[j]->pos;
        EXPECT_NEAR(p.x, std::cos(lat) * std::cos(lon), 1e-6) << j;
        EXPECT_NEAR(p.y, -0.5, 1e-6) << j;
        EXPECT_NEAR(p.z, std::cos(lat) * std::sin(lon), 1e-6) << j;
    }
    // Two rings of three, radius 2, moved and turned a quarter about Y.
    r = run_scene("light pointball, (10,20,30), (1,1,1), <90,0,0>, 3, 2, 2;\n");
    ASSERT_FALSE(r.failed);
    s = first_set();
    ASSERT_EQ(s->count, 6);
    axis frame = HPB2axis(90, 0, 0);
    for (int i = 1; i <= 2; i++)
        for (int j = 0; j < 3; j++) {
            double lat = i * pi / 4 - pi / 2, lon = 2 * pi * j / 3 - pi;
            vec local((float)(2 * std::cos(lat) * std::cos(lon)), (float)(2 * std::sin(lat)),
                      (float)(2 * std::cos(lat) * std::sin(lon)));
            vec want = local * frame + vec(10, 20, 30);
            vec p = s->members[(i - 1) * 3 + j]->pos;
            EXPECT_NEAR(p.x, want.x, 1e-4);
            EXPECT_NEAR(p.y, want.y, 1e-4);
            EXPECT_NEAR(p.z, want.z, 1e-4);
        }

    r = run_scene("light pointwall, (1,2,3), (1,1,1), <0,0,0>, 2, 1, 1, 1;\n");
    ASSERT_FALSE(r.failed);
    s = first_set();
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->members[0]->pos.x, 0.0f);
    EXPECT_EQ(s->members[1]->pos.x, 1.0f);
    EXPECT_EQ(s->members[1]->pos.y, 2.0f);
    r = run_scene("light pointwall, (0,0,0), (1,1,1), <0,0,0>, 3, 4, 0.5, 2;\n");
    ASSERT_FALSE(r.failed);
    s = first_set();
    ASSERT_EQ(s->count, 12);
    for (int iy = 0; iy < 4; iy++)
        for (int ix = 0; ix < 3; ix++) {
            vec p = s->members[iy * 3 + ix]->pos;
            EXPECT_EQ(p.x, 0.5f * (float)(ix - 1));
            EXPECT_EQ(p.y, 2.0f * (float)(iy - 2));
            EXPECT_EQ(p.z, 0.0f);
        }
    reset_world();
}

TEST(PointSets, CountsBelowOneAndPastInt)
{
    scene_case cases[] = {
        {"light pointball, (0,0,0), (1,1,1), <0,0,0>, 0, 3, 1;\n", "", -1, 0},
        {"light pointwall, (0,0,0), (1,1,1), <0,0,0>, -2, -3, 1, 1;\n", "", -1, 0},
        {"light pointwall, (0,0,0), (1,1,1), <0,0,0>, 65536, 65536, 1, 1;\n", "", err_memory, 63},
        {"light pointball, (0,0,0), (1,1,1), <0,0,0>, 100000, 100000, 1;\n", "", err_memory, 62},
    };
    for (auto const &c : cases) {
        expect_scene(c);
        if (c.code < 0) {
            l_set *s = first_set();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->count, 0);
            EXPECT_RGB_NEAR(*s->colpnt(vec(0, 0, 0)), rgb(0, 0, 0), 1e-5f);
            EXPECT_EQ(s->power(), 0.0f);
        }
    }
    reset_world();
}

// k of the m members hidden behind opaque spheres: (m - k)/m of the light.
TEST(PointSets, OccludedMembersDropOut)
{
    for (int k = 0; k <= 4; k++) {
        scene_store w;
        blend *solid = w.bln<b_total>();
        surface *plain = w.srf<surface>();
        l_set s(4, vec(0, 10, 0));
        for (int i = 0; i < 4; i++) s.add(new l_point(vec((float)i * 4.0f, 10, 0), rgb(1, 2, 4)));
        // Half-way along each member's line to the origin.
        for (int i = 0; i < k; i++) w.add(w.shp<sh_sphere>(vec((float)i * 2.0f, 5, 0), 0.5f), plain, solid);
        add_far_spheres(w, plain, solid);
        w.index();
        float f = (float)(4 - k) / 4.0f;
        EXPECT_RGB_NEAR(*s.colpnt(vec(0, 0, 0)), rgb(f, 2 * f, 4 * f), 1e-5f);
    }
}

// ---- the shadow-map light ---------------------------------------------------

TEST(ShadowMapLight, AgreesWithThePointLightAwayFromEdges)
{
    scene_store w;
    blend *solid = w.bln<b_total>();
    surface *plain = w.srf<surface>();
    w.add(w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), plain, solid);
    w.add(w.shp<sh_sphere>(vec(0, 5, 0), 2.0f), plain, solid);
    w.add(w.shp<sh_sphere>(vec(6, 3, 4), 1.5f), plain, solid);
    w.index();
    vec at(1, 12, 1);
    shadowmap map(at, 360, 180);
    ASSERT_EQ(map.render(), 1);
    l_shadowmap sm(&map, rgb(1, 1, 1));
    l_point pt(at, rgb(1, 1, 1));
    EXPECT_EQ(sm.pos.y, 12.0f);
    const int N = 81;
    const float step = 0.25f, lo = -10.0f;
    std::vector<int> lit((size_t)N * N), maplit((size_t)N * N);
    for (int a = 0; a < N; a++)
        for (int b = 0; b < N; b++) {
            // A hair above the floor, so the floor itself does not shade.
            vec p(lo + step * (float)a, 0.001f, lo + step * (float)b);
            lit[(size_t)a * N + b] = pt.colpnt(p)->red > 0.5f;
            maplit[(size_t)a * N + b] = sm.colpnt(p)->red > 0.5f;
        }
    int shadowed = 0, differ = 0, maplighter = 0;
    for (int a = 0; a < N; a++)
        for (int b = 0; b < N; b++) {
            size_t i = (size_t)a * N + b;
            shadowed += !lit[i];
            if (lit[i] == maplit[i]) continue;
            differ++;
            // Only next to a shadow edge, where the map mostly lights more.
            maplighter += maplit[i];
            bool edge = false;
            for (int da = -2; da <= 2; da++)
                for (int db = -2; db <= 2; db++) {
                    int x = a + da, y = b + db;
                    if (x >= 0 && x < N && y >= 0 && y < N && lit[(size_t)x * N + y] != lit[i]) edge = true;
                }
            EXPECT_TRUE(edge) << a << " " << b;
        }
    EXPECT_GT(shadowed, 100);
    EXPECT_LT(differ, shadowed / 4);
    EXPECT_GE(maplighter * 5, differ * 4) << maplighter << " of " << differ;
    // Photons leave the position in every direction with the colour.
    EXPECT_FLOAT_EQ(sm.power(), 1.0f);
}

TEST(ShadowMapLight, StrictlyNearerThanTheDepth)
{
    scene_store w;
    shadowmap map(vec(0, 0, 0), 4, 2);
    for (int i = 0; i < 12; i++) map.values[i] = 5.0f;
    l_shadowmap sm(&map, rgb(0.5f, 1, 2));
    EXPECT_RGB_NEAR(*sm.colpnt(vec(4.99f, 0, 0)), rgb(0.5f, 1, 2), 1e-5f);
    EXPECT_RGB_NEAR(*sm.colpnt(vec(5, 0, 0)), rgb(0, 0, 0), 1e-5f);
    EXPECT_RGB_NEAR(*sm.colpnt(vec(0, -7, 0)), rgb(0, 0, 0), 1e-5f);
    EXPECT_RGB_NEAR(*sm.colpntpm(vec(0, 3, 0)), rgb(0.5f, 1, 2), 1e-5f);
}

// ---- sums over the scene's lights ------------------------------------------

TEST(AreaLightStage, ProbeSumsThePhotonMapColours)
{
    scene_store w;
    w.index();
    rgb out(9, 9, 9);
    probelightspm(vec(0, 0, 0), &out);
    EXPECT_RGB_NEAR(out, rgb(0, 0, 0), 1e-5f);
    w.light(new light(rgb(0.25f, 0.5f, 1)));
    w.light(new l_point(vec(0, 5, 0), rgb(1, 1, 1)));
    probelightspm(vec(0, 0, 0), &out);
    EXPECT_RGB_NEAR(out, rgb(1.25f, 1.5f, 2), 1e-5f);
    probelights(vec(0, 0, 0), &out);
    EXPECT_RGB_NEAR(out, rgb(1.25f, 1.5f, 2), 1e-5f);
}

} // namespace
