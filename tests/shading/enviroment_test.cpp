// The participating media: fog to black and to a colour against their closed
// forms, light shafts summed by hand, the medium's trapezoid sums and its
// volume photons, the reading of the "enviroment" command, and the inputs
// that once made the effects divide by zero or never end.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "expect_colour.h"
#include "language_probes.h"
#include "rendering/stages.h"
#include "shading/enviroment.h"
#include "shading/trace.h"
#include "shading_probes.h"

namespace {

// A wall at z = `wall` facing the origin, coloured `w` by the ambient light
// `amb`; the effects follow.
std::string wall_scene(float wall, std::string const &effects, const char *amb = "(0.5, 0.5, 0.5)",
                       const char *w = "(1, 0.8, 0.6)")
{
    std::string s = "texture w, color, " + std::string(w) + ";\nsurface s, colored, w;\nblend b, total;\n";
    if (wall > 0) s += "shape wall, wall, (0, 0, " + std::to_string(wall) + "), (0, 0, -1);\nobject wall, s, b;\n";
    s += "light ambient, " + std::string(amb) + ";\n" + effects;
    return s;
}

// The colour along the z axis from the origin of a parsed scene.
rgb look(scene_run const &r, vec dir = vec(0, 0, 1))
{
    EXPECT_FALSE(r.failed) << "code " << r.code << " at " << r.offset;
    testing::internal::CaptureStdout();
    oct_tree.oct_init();
    testing::internal::GetCapturedStdout();
    ray_primary p(line(vec(0, 0, 0), dir));
    rgb c;
    tracecol(p, c);
    return c;
}

void expect_rgb(rgb const &got, double r, double g, double b, std::string const &label, double tol = 2e-6)
{
    EXPECT_NEAR(got.red, r, tol * (1 + std::fabs(r))) << label;
    EXPECT_NEAR(got.green, g, tol * (1 + std::fabs(g))) << label;
    EXPECT_NEAR(got.blue, b, tol * (1 + std::fabs(b))) << label;
}

class Media : public world_test {};

// ---- fog -----------------------------------------------------------------------

TEST_F(Media, FogClosedForms)
{
    const double c[3] = {0.5, 0.4, 0.3};       // the wall under the ambient light
    const double fog[3] = {0.1, 0.2, 0.3};
    struct row {
        float wall;                                // 0: the ray misses
        std::string effects;
        std::function<double(int, double)> expect; // channel, distance
    } rows[] = {
        {10, "enviroment fade, 10;\n", [&](int k, double t) { return c[k] * std::exp(-t / 10); }},
        {25, "enviroment fade, 10;\n", [&](int k, double t) { return c[k] * std::exp(-t / 10); }},
        {7, "enviroment colorfade, (0.1, 0.2, 0.3), 20;\n",
         [&](int k, double t) { return fog[k] + (c[k] - fog[k]) * std::exp(-t / 20); }},
        {0, "enviroment fade, 10;\n", [&](int, double) { return 0.0; }},
        {0, "enviroment colorfade, (0.1, 0.2, 0.3), 20;\n", [&](int k, double) { return fog[k]; }},
        // Both orders compose the two forms.
        {12, "enviroment fade, 10;\nenviroment colorfade, (0.1, 0.2, 0.3), 20;\n",
         [&](int k, double t) { return fog[k] + (c[k] * std::exp(-t / 10) - fog[k]) * std::exp(-t / 20); }},
        {12, "enviroment colorfade, (0.1, 0.2, 0.3), 20;\nenviroment fade, 10;\n",
         [&](int k, double t) { return (fog[k] + (c[k] - fog[k]) * std::exp(-t / 20)) * std::exp(-t / 10); }},
        // A negative distance brightens a hit, finitely.
        {5, "enviroment fade, -10;\n", [&](int k, double t) { return c[k] * std::exp(t / 10); }},
        // Distance 0 fogs every hit completely.
        {5, "enviroment fade, 0;\n", [&](int, double) { return 0.0; }},
        {5, "enviroment colorfade, (0.1, 0.2, 0.3), 0;\n", [&](int k, double) { return fog[k]; }},
        // Mended: a miss under a negative distance would be infinite; it keeps
        // the background (black here), as does a distance of -0.
        {0, "enviroment fade, -10;\n", [&](int, double) { return 0.0; }},
        {0, "enviroment colorfade, (0.1, 0.2, 0.3), -10;\n", [&](int, double) { return 0.0; }},
        {5, "enviroment fade, -0;\n", [&](int k, double) { return c[k]; }},
        {5, "enviroment colorfade, (0.1, 0.2, 0.3), -0;\n", [&](int k, double) { return c[k]; }},
    };
    for (auto const &w : rows) {
        scene_run r = run_scene(wall_scene(w.wall, w.effects));
        rgb got = look(r);
        std::string label = "wall " + std::to_string(w.wall) + ": " + w.effects;
        expect_rgb(got, w.expect(0, w.wall), w.expect(1, w.wall), w.expect(2, w.wall), label);
        EXPECT_TRUE(std::isfinite(got.red) && std::isfinite(got.green) && std::isfinite(got.blue)) << label;
    }
}

// A miss under a coloured background fades from the background's colour; the
// effects act on misses too.
TEST_F(Media, MissesAreFogged)
{
    scene_run r = run_scene("background color, (1, 1, 1);\nenviroment colorfade, (0.1, 0.2, 0.3), 20;\n");
    expect_rgb(look(r), 0.1, 0.2, 0.3, "colorfade of a miss");
    scene_run r2 = run_scene("background color, (1, 1, 1);\nenviroment fade, -5;\n");
    expect_rgb(look(r2), 1, 1, 1, "negative distance keeps a miss");
}

// ---- light shafts -------------------------------------------------------------

// The samples of a march from `start` while below t and fewer than `steps`.
int samples_below(double t, double start, double first, double last, int steps)
{
    double s = start, len = first, inc = (last - first) / steps;
    int k = 0;
    while (s < t && k < steps) {
        s += len;
        len += inc;
        k++;
    }
    return k;
}

TEST_F(Media, VolumetricAmbientSums)
{
    const double amb[3] = {0.2, 0.4, 0.6};
    struct row {
        float wall, density, start, first, last;
        int steps;
    } rows[] = {
        {6, 2, 1, 2, 4, 4},     // samples at 1, 3, 5.5
        {20, 2, 1, 2, 4, 4},    // all four steps
        {11.5, 3, 0.5, 1, 1, 50}, // fixed steps: 0.5 ... 11
        {1, 2, 1, 2, 4, 4},     // start at the hit: nothing
        {0.5, 2, 1, 2, 4, 4},   // start beyond the hit: nothing
        {0, 1, 2, 3, 5, 7},     // a miss: every step
    };
    for (auto const &w : rows) {
        char eff[256];
        std::snprintf(eff, sizeof eff, "lightdefine A, ambient, (0.2, 0.4, 0.6);\nenviroment veffect, A, %g, %g, %g, %g, %d;\n",
                      w.density, w.start, w.first, w.last, w.steps);
        // The wall is lit by no light of lghts: it stays black.
        scene_run r = run_scene(wall_scene(w.wall, eff, "(0, 0, 0)"));
        double t = w.wall > 0 ? w.wall : 1e38;
        int n = samples_below(t, w.start, w.first, w.last, w.steps);
        double weight = (double)w.density / w.steps;
        expect_rgb(look(r), n * amb[0] * weight, n * amb[1] * weight, n * amb[2] * weight, eff, 1e-5);
    }
}

// With a point light above the ray and an opaque ball between, only the
// samples whose line to the light clears the ball count.
TEST_F(Media, VolumetricShadow)
{
    scene_run r = run_scene(
        "texture w, color, (1, 1, 1);\nsurface s, colored, w;\nblend b, total;\n"
        "shape ball, sphere, (0, 10, 10), 2;\nobject ball, s, b;\n"
        "shape wall, wall, (0, 0, 100), (0, 0, -1);\nobject wall, s, b;\n"
        "lightdefine P, point, (0, 20, 10), (1, 1, 1);\n"
        "enviroment veffect, P, 40, 0.5, 1, 1, 40;\n");
    const vec light(0, 20, 10), centre(0, 10, 10);
    int lit = 0;
    for (int k = 0; k < 40; k++) {
        vec p(0, 0, 0.5f + (float)k);
        // Distance of the ball's centre from the segment p .. light.
        vec d = light - p;
        float u = skalar(centre - p, d) / skalar(d, d);
        vec near = p + d * u;
        vec off = centre - near;
        float dist = std::sqrt(skalar(off, off));
        ASSERT_GT(std::fabs(dist - 2.0f), 0.05f) << "sample " << k << " grazes the ball";
        if (dist > 2.0f) lit++;
    }
    EXPECT_LT(lit, 40);
    EXPECT_GT(lit, 20);
    rgb got = look(r);
    expect_rgb(got, lit, lit, lit, "lit samples", 1e-5);
}

// ---- the medium ----------------------------------------------------------------

// Ambient light 0.5 through a medium texture 0.5: every probe below segend
// is P = 0.25. Segments of 3 up to a wall at 10: probes at 0, 3, 6, 9 and the
// black 12. Trapezoids of weight 1/2: 3.5 P; refining the last segment once
// splits it at 10.5 (black): 3 P + P/4; twice, at 9.75 too: 3 P + 3P/8.
TEST_F(Media, InScatteringTrapezoids)
{
    const double P = 0.25;
    struct row {
        float wall;
        int maxdepth;
        float maxdist;
        double sum; // acc · gatherstep, in units of P
    } rows[] = {
        {10, 1, 100, 3.5 * 3}, {10, 2, 100, 3.25 * 3}, {10, 3, 100, 3.375 * 3},
        {10, 1, 5, 1.5 * 3},   // the medium ends at 5: probes 0 and 3
        {0, 1, 10, 3.5 * 3},   // a miss: the medium ends at maxdist
    };
    for (auto const &w : rows) {
        char eff[256];
        std::snprintf(eff, sizeof eff, "texture m, color, (0.5, 0.5, 0.5);\nenviroment volume, m, %d, 0.01, %g, 3, 1, 1;\n",
                      w.maxdepth, w.maxdist);
        // The wall itself is black: only the medium is seen.
        scene_run r = run_scene(wall_scene(w.wall, eff, "(0.5, 0.5, 0.5)", "(0, 0, 0)"));
        double v = w.sum * P;
        expect_rgb(look(r), v, v, v, eff, 1e-6);
    }
}

// A fading point light of colour I at distance h from the ray: the medium's
// term tends to I (atan(x2/h) - atan(x1/h)) / (4 pi h) as the step shrinks.
TEST_F(Media, InScatteringConvergesToTheIntegral)
{
    const double h = 5, x2 = 20, four_pi = 4 * 3.14159265358979;
    double exact = (std::atan(x2 / h) - std::atan(0 / h)) / (four_pi * h);
    double previous_error = 1e9;
    for (float g : {2.0f, 0.5f, 0.125f}) {
        char eff[512];
        std::snprintf(eff, sizeof eff,
                      "light fadepoint, (0, 5, 0), (1, 1, 1);\n"
                      "texture m, color, (1, 1, 1);\nenviroment volume, m, 1, 1, 20, %g, 1, 1;\n",
                      g);
        scene_run r = run_scene(wall_scene(0, eff, "(0, 0, 0)", "(0, 0, 0)"));
        rgb got = look(r);
        double err = std::fabs(got.red - exact);
        // Trapezoid error: (b - a) g^2 max|f''| / 12, f'' of 1/(x^2 + h^2)
        // at most 2/h^4.
        // plus the last probe, at the cut, answered black: g/2 f(x2).
        double bound = (x2 * g * g * (2 / (h * h * h * h)) / 12 + g / 2 / (x2 * x2 + h * h)) / four_pi;
        EXPECT_LE(err, bound) << "gatherstep " << g;
        EXPECT_LT(err, previous_error) << "gatherstep " << g;
        previous_error = err;
    }
}

// Reading the volume effect draws one random number: the next draw after
// parsing is the second of those ahead, and it seeds the deposit sequence.
TEST_F(Media, VolumeDrawsWhileRead)
{
    std::vector<int> ahead = peek_rand(4);
    scene_run r = run_scene("texture m, color, (1, 1, 1);\nenviroment volume, m, 1, 1, 20, 1, 1, 1;\n"
                            "enviroment fade, 3;\n");
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(draws_since(ahead), 1);
    ev_cvolumetric *v = dynamic_cast<ev_cvolumetric *>(envs.firsto());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->sequence, glass_testing::frac_of(ahead[0]));
    EXPECT_EQ(v->usesphotonmap(), uses_caustics_map);
    EXPECT_NE(dynamic_cast<ev_fade *>(envs.nexto()), nullptr);
}

// ---- the volume photons -------------------------------------------------------

class VolumePhotons : public world_test {
protected:
    t_color tint{rgb(0.5f, 1.0f, 2.0f)};
    static void caustic(ray &r, float t)
    {
        r.origin = vec(1, 2, 3);
        r.direction = vec(0, 0, 2);
        r.t = t;
        r.ph_set(ph_caustic);
    }
};

// A caustic ray of 2.5 photon steps leaves 2 or 3 photons, 3 half the time;
// their positions are uniform along the segment and their power is the
// photon's times the step times the texture.
TEST_F(VolumePhotons, DepositsCountPositionAndPower)
{
    ev_cvolumetric e(&tint, 1, 1, 1000, 1, 0.4f, 1);
    const int rays = 4000;
    int threes = 0;
    std::vector<int> bins(10, 0);
    rgb power(0.1f, 0.2f, 0.3f);
    for (int i = 0; i < rays; i++) {
        int before = volumepm.count;
        ray r;
        caustic(r, 1.0f);
        r.ph_setpass(ph_causticspass);
        e.cmodifycol(&power, r);
        int n = volumepm.count - before;
        ASSERT_TRUE(n == 2 || n == 3) << n;
        if (n == 3) threes++;
        for (int k = before; k < volumepm.count; k++) {
            photon const &p = volumepm.at(k);
            ASSERT_EQ(p.pos.x, 1.0f);
            ASSERT_EQ(p.pos.y, 2.0f);
            float s = (p.pos.z - 3.0f) / 2.0f; // the fraction along the ray
            ASSERT_GE(s, 0.0f);
            ASSERT_LT(s, 1.0f);
            bins[std::min(9, (int)(s * 10))]++;
            expect_rgb(p.power, 0.1 * 0.4 * 0.5, 0.2 * 0.4 * 1.0, 0.3 * 0.4 * 2.0, "power", 1e-6);
        }
    }
    // Binomial: mean 2000, sd about 32.
    EXPECT_NEAR(threes, rays / 2, 4 * 32);
    double total = 0, chi2 = 0;
    for (int b : bins) total += b;
    for (int b : bins) chi2 += (b - total / 10) * (b - total / 10) / (total / 10);
    EXPECT_LT(chi2, 27.9); // 9 degrees of freedom, p = 0.001
    EXPECT_EQ(power.red, 0.1f); // the photon travels on unchanged
}

// No deposit, and no draw, from the global pass or from photons that have not
// met a mirror or glass; the cut at maxdist bounds the count.
TEST_F(VolumePhotons, OnlyCausticRaysOfTheCausticsPass)
{
    ev_cvolumetric e(&tint, 1, 1, 3, 1, 1, 1);
    rgb power(1, 1, 1);
    struct row {
        char pass, kind;
        bool deposits;
    } rows[] = {{0, ph_caustic, false}, {1, ph_indirect, false}, {1, ph_direct, false}, {1, ph_caustic, true}};
    for (auto const &w : rows) {
        volumepm.clear();
        ray r;
        caustic(r, 50.0f); // cut to maxdist 3: exactly 3 photons
        r.ph_set(w.kind);
        r.ph_setpass(w.pass);
        std::vector<int> ahead = peek_rand(2);
        e.cmodifycol(&power, r);
        EXPECT_EQ(volumepm.count, w.deposits ? 3 : 0) << (int)w.pass << " " << (int)w.kind;
        EXPECT_EQ(draws_since(ahead), w.deposits ? 1 : 0) << (int)w.pass << " " << (int)w.kind;
    }
    // A step of +0 still draws, and deposits nothing.
    volumepm.clear();
    ev_cvolumetric z(&tint, 1, 1, 3, 1, 0.0f, 1);
    std::vector<int> ahead = peek_rand(2);
    ray r;
    caustic(r, 5.0f);
    r.ph_setpass(ph_causticspass);
    z.cmodifycol(&power, r);
    EXPECT_EQ(volumepm.count, 0);
    EXPECT_EQ(draws_since(ahead), 1);
}

// The gather against brute force: hand-placed photons, summed within the
// radius of the segment, divided once by pi r^2.
TEST_F(VolumePhotons, GatherAgainstBruteForce)
{
    t_color black(rgb(0, 0, 0));
    ev_cvolumetric e(&black, 1, 1, 100, 1, 1, 1.5f);
    testrng g(7);
    std::vector<photon> placed;
    for (int i = 0; i < 300; i++) {
        photon *p = volumepm.add();
        p->pos = vec(g.uniform(-3, 3), g.uniform(-3, 3), g.uniform(-2, 12));
        p->power = rgb(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
        placed.push_back(*p);
    }
    testing::internal::CaptureStdout();
    volumepm.kdize();
    testing::internal::GetCapturedStdout();
    for (float t : {10.0f, 4.0f}) {
        ray r;
        r.origin = vec(0.5f, 0, 0);
        r.direction = vec(0, 0, 1);
        r.t = t;
        double want[3] = {0, 0, 0};
        for (photon const &p : placed) {
            double z = p.pos.z, dx = p.pos.x - 0.5, dy = p.pos.y;
            if (z > 0 && z < t && dx * dx + dy * dy < 1.5 * 1.5) {
                want[0] += p.power.red;
                want[1] += p.power.green;
                want[2] += p.power.blue;
            }
        }
        double area = 3.1415927 * 1.5 * 1.5;
        rgb c(0, 0, 0);
        e.modifycol(&c, r);
        EXPECT_GT(want[0], 0);
        expect_rgb(c, want[0] / area, want[1] / area, want[2] / area, "tube", 1e-5);
    }
}

// ---- reading -------------------------------------------------------------------

TEST_F(Media, ReaderErrors)
{
    const std::string tex = "texture m, color, (1, 1, 1);\nlightdefine L, ambient, (1, 1, 1);\n";
    struct row {
        std::string scene;
        int code;
        std::string stop; // the text the cursor stands just after
    } rows[] = {
        {tex + "enviroment smoke, 1;", 6, "smoke,"},
        {tex + "enviroment veffect, m, 1, 1, 1, 1, 1;", 5, "veffect, m,"},
        {tex + "enviroment veffect, Q, 1, 1, 1, 1, 1;", 2, "veffect, Q,"},
        {tex + "enviroment volume, L, 1, 1, 1, 1, 1, 1;", 5, "volume, L,"},
        {tex + "enviroment fade, x;", 2, "fade, "},
    };
    for (auto const &w : rows) {
        scene_run r = run_scene(w.scene);
        EXPECT_TRUE(r.failed) << w.scene;
        EXPECT_EQ(r.code, w.code) << w.scene;
        EXPECT_EQ(r.offset, after(w.scene, w.stop)) << w.scene;
        EXPECT_TRUE(envs.firsto() == nullptr) << w.scene;
    }
    // Each kind read in order.
    scene_run ok = run_scene(tex + "enviroment fade, 4;\nenviroment colorfade, (1, 2, 3), 5;\n"
                                   "enviroment veffect, L, 6, 7, 8, 9, 10.7;\n"
                                   "enviroment volume, m, 3.9, 0.5, 40, 2, 3, 4;\n");
    ASSERT_FALSE(ok.failed) << ok.code;
    enviroment *e = envs.firsto();
    auto *f = dynamic_cast<ev_fade *>(e);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->negdist, -4.0f);
    auto *cf = dynamic_cast<ev_colorfade *>(envs.nexto());
    ASSERT_NE(cf, nullptr);
    EXPECT_EQ(cf->negdist, -5.0f);
    EXPECT_EQ(cf->fog.blue, 3.0f);
    auto *v = dynamic_cast<ev_volumetric *>(envs.nexto());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->lightsrc, value("L")->getlight());
    EXPECT_EQ(v->steps, 10);
    EXPECT_EQ(v->weight, 6.0f / 10.0f);
    EXPECT_EQ(v->start, 7.0f);
    EXPECT_EQ(v->step, 8.0f);
    EXPECT_EQ(v->stepinc, 1.0f / 10.0f);
    auto *c = dynamic_cast<ev_cvolumetric *>(envs.nexto());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->maxdepth, 3);
    EXPECT_EQ(c->threshold, 0.5f);
    EXPECT_EQ(c->maxdist, 40.0f);
    EXPECT_EQ(c->gatherstep, 2.0f);
    EXPECT_EQ(c->photonstep, 3.0f);
    EXPECT_EQ(c->radius, 4.0f);
    EXPECT_EQ(c->weight, 0.5f);
    EXPECT_EQ(c->depth, 0);
}

// ---- inputs that once broke the effects ------------------------------------------

// Each scene is traced over a small grid in a child under an alarm: it must
// end, with finite colours.
TEST_F(Media, MendedInputsEndCleanly)
{
    const char *rows[] = {
        "lightdefine A, ambient, (1, 1, 1);\nenviroment veffect, A, 1, 0, 1, 1, 0;\n",
        "lightdefine A, ambient, (1, 1, 1);\nenviroment veffect, A, 1, 0, 1, 1, -3;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 3, 0.1, 50, 0, 1, 1;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 3, 0.1, 50, 1/0, 1, 1;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 1000000, 0, 50, 10, 1, 1;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 1000000, -1, 50, 25, 1, 1;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 1000000, 1/10^30, 50, 10, 1, 1;\n",
        "texture m, color, (1, 1, 1);\nenviroment volume, m, 3, 0.1, 50, -2, -1, -1;\n",
        "enviroment fade, -1;\nenviroment colorfade, (1, 1, 1), -0;\n",
    };
    for (const char *effects : rows) {
        std::string scene = wall_scene(20, effects, "(0.5, 0.5, 0.5)") +
                            "shape ball, sphere, (0, 0, 10), 2;\nobject ball, s, b;\n";
        std::string out = in_child([&] {
            alarm(60);
            scene_run r = run_scene(scene);
            if (r.failed) return std::string("error ") + std::to_string(r.code);
            testing::internal::CaptureStdout();
            oct_tree.oct_init();
            testing::internal::GetCapturedStdout();
            for (int y = -1; y <= 1; y++)
                for (int x = -1; x <= 1; x++) {
                    ray_primary p(line(vec(0, 0, 0), vec(0.2f * (float)x, 0.2f * (float)y, 1)));
                    rgb c;
                    tracecol(p, c);
                    if (!std::isfinite(c.red) || !std::isfinite(c.green) || !std::isfinite(c.blue))
                        return std::string("not finite");
                }
            return std::string("ok");
        });
        EXPECT_EQ(out, "ok") << effects;
    }
}

// The forced refinement of a threshold not above 0 stops at its depth: a
// segment whose ends differ is split into 2^24 pieces at most, whatever
// maxdepth says.
TEST_F(Media, ForcedRefinementDepth)
{
    t_color white(rgb(1, 1, 1));
    lghts.add(new light(rgb(1, 1, 1)));
    ev_cvolumetric e(&white, 1000000, 0, 1, 4, 1, 1);
    ray r;
    r.origin = vec(0, 0, 0);
    r.direction = vec(0, 0, 1);
    r.t = 100;
    rgb c(0, 0, 0);
    // One segment (0, 4) whose far end lies beyond segend = 1: every level
    // splits until the forced limit; the sum approaches the medium's length.
    e.modifycol(&c, r);
    EXPECT_NEAR(c.red, 1.0, 4.0 / (1 << 24) * 2);
    EXPECT_EQ(e.depth, 0);
    EXPECT_EQ(e.threshold, 0.0f);
    EXPECT_EQ(e.weight, 0.5f);
}

} // namespace

namespace {

// The whole photon stage: a lamp between a floor and a mirror above it. Only
// the photons the mirror sends down leave volume photons, all of them
// between mirror and floor and within maxdist of the mirror; without the
// mirror no caustics pass runs and the medium builds no map.
TEST_F(Media, VolumePhotonsOfTheCausticsPass)
{
    for (bool mirror : {true, false}) {
        std::string s = "texture w, color, (1, 1, 1);\ntexture m, color, (0.5, 0.5, 0.5);\n"
                        "surface s, colored, w;\nsurface shiny, metalic;\nblend b, total;\n"
                        "shape floor, wall, (0, 0, 0), (0, 1, 0);\nobject floor, s, b;\n"
                        "light fadepoint, (0, 5, 0), (1, 1, 1);\n"
                        "enviroment volume, m, 1, 1, 4, 1, 0.5, 1;\n";
        if (mirror) s += "shape top, wall, (0, 10, 0), (0, -1, 0);\nobject top, shiny, b;\n";
        scene_run r = run_scene(s, [] { caustics_photons = 2000; });
        ASSERT_FALSE(r.failed) << r.code;
        testing::internal::CaptureStdout();
        oct_tree.oct_init();
        photon_init();
        std::string out = testing::internal::GetCapturedStdout();
        if (!mirror) {
            EXPECT_EQ(out.find("Caustics PM"), std::string::npos) << out;
            EXPECT_EQ(volumepm.count, 0);
            continue;
        }
        ASSERT_GT(volumepm.count, 0);
        EXPECT_NE(out.find("*** Creating volume KD (" + std::to_string(volumepm.count) + " photons stored)\n"),
                  std::string::npos);
        for (int k = 0; k < volumepm.count; k++) {
            photon const &p = volumepm.at(k);
            // A mirrored ray leaves y = 10 downwards; maxdist 4 cuts it
            // within 4 direction lengths, which are unit here.
            ASSERT_GE(p.pos.y, 5.9f) << k;
            ASSERT_LE(p.pos.y, 10.0f) << k;
            // Power: 1/N of the lamp's photon, times the step, times 0.5.
            ASSERT_GT(p.power.red, 0.0f);
        }
        photon_exit();
    }
}

} // namespace
