// The second build's volume effect, Fresnel wrapper and patch-light set,
// against closed forms and beside the common build's kinds.
#include <cfloat>
#include <cmath>

#include "expect_colour.h"
#include "morphos/rendering.h"
#include "morphos/shading.h"
#include "parts_in_force.h"
#include "program/program.h"
#include "shading/distribution.h"
#include "shading/lights_area.h"
#include "shading/surfaces_multi.h"
#include "shading_probes.h"

namespace {

using glass_testing::frac_of;
using glass_testing::logging_texture;
using glass_testing::recorder;
using glass_testing::steer_rand;

// Answers its colour to every photon-map query and notes where it was asked.
struct counting_light : light {
    std::vector<vec> asked;
    explicit counting_light(rgb const &c) : light(c) {}
    rgb *colpntpm(vec const &p) override
    {
        asked.push_back(p);
        return &col;
    }
};

void aim(ray &r, vec const &o, vec const &d, float t)
{
    r.origin = o;
    r.direction = d;
    r.t = t;
}

// The draw the next rand() gives is steered into [lo, hi).
void steer(float lo, float hi)
{
    steer_rand([lo, hi](float u) { return u >= lo && u < hi; });
}

class MorphosVolume : public world_test {
protected:
    logging_texture tex{rgb(0.5f, 0.5f, 0.5f)};
};

// Made while the scene is read: one draw, the start of the sequence in
// (-1, 0]; the texture is kept and never applied.
TEST_F(MorphosVolume, ConstructorDrawsTheSequenceStart)
{
    std::vector<int> ahead = peek_rand(3);
    morphos::ev_cvolumetric e(&tex);
    EXPECT_EQ(draws_since(ahead), 1);
    EXPECT_EQ(e.sequence, -(double)frac_of(ahead[0]));
    EXPECT_LE(e.sequence, 0.0);
    EXPECT_GT(e.sequence, -1.0);
    EXPECT_EQ(e.tex, &tex);
    EXPECT_EQ(e.usesphotonmap(), uses_caustics_map);
}

// Every ray that misses, under an ambient light of 1, takes 20 samples of
// colour 1: 20 * 500 * t_txt = 0.7 is added whatever the draw.
TEST_F(MorphosVolume, MissUnderAmbientOneGivesPointSeven)
{
    lghts.add(new light(rgb(1, 1, 1)));
    morphos::ev_cvolumetric e(&tex);
    const float want = (20.0f * 500.0f) * morphos::t_txt;
    EXPECT_NEAR(want, 0.7, 1e-6);
    testrng g(3);
    struct {
        float lo, hi;
    } draws[] = {{0.0f, 0.01f}, {0.49f, 0.51f}, {0.99f, 1.0f}};
    for (auto const &d : draws)
        for (int i = 0; i < 4; i++) {
            ray r;
        aim(r, vec(g.uniform(-50, 50), g.uniform(-50, 50), g.uniform(-50, 50)),
                          vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)), FLT_MAX);
            rgb col(0.1f, 0.2f, 0.3f);
            steer(d.lo, d.hi);
            std::vector<int> ahead = peek_rand(2);
            e.modifycol(&col, r);
            EXPECT_EQ(draws_since(ahead), 1);
            EXPECT_EQ(col.red, 0.1f + want) << d.lo;
            EXPECT_EQ(col.green, 0.2f + want) << d.lo;
            EXPECT_EQ(col.blue, 0.3f + want) << d.lo;
        }
    EXPECT_TRUE(tex.points.empty());
}

// Samples: one per 500 of the length up to 10000, one more when the draw
// falls below the remainder's share. Each lies on the ray at the next
// element of the one sequence, which photon rays advance too.
TEST_F(MorphosVolume, SampleCountsAndPositions)
{
    counting_light *l = new counting_light(rgb(1, 2, 3));
    lghts.add(l);
    counting_light *l2 = new counting_light(rgb(0, 0, 0));
    lghts.add(l2);
    morphos::ev_cvolumetric e(&tex);
    struct row {
        float t, lo, hi;
        long long samples;
    } rows[] = {
        {1250, 0.45f, 0.5f, 3},  {1250, 0.5f, 0.55f, 2}, {FLT_MAX, 0, 0.05f, 20}, {FLT_MAX, 0.95f, 1, 20},
        {20000, 0, 0.05f, 20},   {10000, 0.9f, 1, 20},    {500, 0, 0.05f, 1},       {100, 0, 0.19f, 1},
        {100, 0.21f, 1, 0},      {0, 0, 0.5f, 0},
    };
    vec o(1, 2, 3), v(0, 0.6f, 0.8f);
    double seq = e.sequence;
    for (auto const &w : rows) {
        l->asked.clear();
        l2->asked.clear();
        ray r;
        aim(r, o, v, w.t);
        rgb col(0, 0, 0);
        steer(w.lo, w.hi);
        e.modifycol(&col, r);
        ASSERT_EQ((long long)l->asked.size(), w.samples) << w.t << " " << w.lo;
        ASSERT_EQ(l2->asked.size(), l->asked.size());
        float L = w.t < 10000 ? w.t : 10000;
        for (size_t k = 0; k < l->asked.size(); k++) {
            seq = feep2((float)seq);
            vec q = o + v * (float)(seq * (double)L);
            EXPECT_EQ(l->asked[k].y, q.y);
            EXPECT_EQ(l->asked[k].z, q.z);
            EXPECT_EQ(l2->asked[k].z, q.z);
            float s = (l->asked[k].z - o.z) / (v.z * L);
            EXPECT_GT(s, -0.5f); // only a first element can lie behind the origin
            EXPECT_LT(s, 1.0f);
        }
        // The gathered light: samples times the light, times 500, times t_txt.
        float n = (float)w.samples;
        EXPECT_NEAR(col.red, n * 1 * 500 * 0.00007, 1e-5 * (1 + n));
        EXPECT_NEAR(col.blue, n * 3 * 500 * 0.00007, 1e-5 * (1 + n));
        // A caustic photon ray between two rays continues the same sequence.
        ray p;
        aim(p, o, v, 1000);
        p.ph_set(ph_caustic);
        p.ph_setpass(ph_causticspass);
        rgb power(1, 1, 1);
        int before = volumepm.count;
        e.cmodifycol(&power, p);
        for (int k = before; k < volumepm.count; k++) {
            seq = feep2((float)seq);
            EXPECT_EQ(volumepm.at(k).pos.z, (o + v * (float)(seq * 1000.0)).z);
        }
    }
    EXPECT_TRUE(tex.points.empty());
}

// The volume photons within 100 of the segment, summed, divided once by
// float(10000 pi); a miss gathers along the whole axis.
TEST_F(MorphosVolume, PhotonGatherAgainstBruteForce)
{
    morphos::ev_cvolumetric e(&tex);
    testrng g(11);
    std::vector<photon> placed;
    for (int i = 0; i < 400; i++) {
        photon *p = volumepm.add();
        p->pos = vec(g.uniform(-150, 150), g.uniform(-150, 150), g.uniform(-300, 3000));
        p->power = rgb(g.uniform(0, 1), g.uniform(0, 2), g.uniform(0, 3));
        placed.push_back(*p);
    }
    ASSERT_TRUE(volumepm.kdize());
    const double area = (double)(float)(10000.0 * 3.14159265359);
    for (float t : {1000.0f, 2500.0f, FLT_MAX}) {
        double want[3] = {0, 0, 0};
        for (photon const &p : placed) {
            double along_axis = p.pos.z;
            double d2 = (double)p.pos.x * p.pos.x + (double)p.pos.y * p.pos.y;
            if (along_axis > 0 && along_axis < t && d2 < 10000.0) {
                want[0] += p.power.red;
                want[1] += p.power.green;
                want[2] += p.power.blue;
            }
        }
        ASSERT_GT(want[0], 0.0);
        rgb col(0, 0, 0);
        ray r;
        aim(r, vec(0, 0, 0), vec(0, 0, 1), t);
        e.modifycol(&col, r); // no lights: no in-scattering
        EXPECT_NEAR(col.red, want[0] / area, 1e-5 * want[0] / area) << t;
        EXPECT_NEAR(col.green, want[1] / area, 1e-5 * want[1] / area) << t;
        EXPECT_NEAR(col.blue, want[2] / area, 1e-5 * want[2] / area) << t;
    }
}

// Deposits: only caustic photon rays of the caustics pass, as many as the
// samples of a ray of that length, each with the power times 500 times
// t_txt; the photon ray goes on unchanged.
TEST_F(MorphosVolume, PhotonDeposits)
{
    morphos::ev_cvolumetric e(&tex);
    struct row {
        char pass, kind;
        float t, lo, hi;
        int deposits, draws;
    } rows[] = {
        {1, ph_caustic, 1250, 0.45f, 0.5f, 3, 1}, {1, ph_caustic, 1250, 0.5f, 0.55f, 2, 1},
        {1, ph_caustic, FLT_MAX, 0.5f, 1, 20, 1}, {0, ph_caustic, 1250, 0, 0.5f, 0, 0},
        {1, ph_indirect, 1250, 0, 0.5f, 0, 0},    {1, ph_direct, 1250, 0, 0.5f, 0, 0},
    };
    vec o(-4, 5, 6), v(1, 0, 0);
    for (auto const &w : rows) {
        volumepm.clear();
        ray r;
        aim(r, o, v, w.t);
        r.ph_set(w.kind);
        r.ph_setpass(w.pass);
        rgb power(0.25f, 2.0f, 40.0f);
        steer(w.lo, w.hi);
        std::vector<int> ahead = peek_rand(2);
        double seq = e.sequence;
        e.cmodifycol(&power, r);
        EXPECT_EQ(draws_since(ahead), w.draws) << (int)w.pass << (int)w.kind << " " << w.t;
        ASSERT_EQ(volumepm.count, w.deposits) << (int)w.pass << (int)w.kind << " " << w.t << " " << w.lo;
        float L = w.t < 10000 ? w.t : 10000;
        for (int k = 0; k < volumepm.count; k++) {
            photon const &p = volumepm.at(k);
            EXPECT_EQ(p.power.red, (0.25f * 500.0f) * morphos::t_txt);
            EXPECT_EQ(p.power.blue, (40.0f * 500.0f) * morphos::t_txt);
            EXPECT_EQ(p.pos.y, 5.0f);
            seq = feep2((float)seq);
            EXPECT_EQ(p.pos.x, -4.0f + (float)(seq * (double)L));
            EXPECT_GT(p.pos.x, -4.0f - L / 2);
            EXPECT_LT(p.pos.x, -4.0f + L);
        }
        EXPECT_EQ(power.red, 0.25f);
        EXPECT_EQ(power.blue, 40.0f);
    }
    EXPECT_TRUE(tex.points.empty());
}

// The sequence starts below 0, so the first element after a start below
// -1/2 lies behind the origin; from there on it runs in [0, 1).
TEST_F(MorphosVolume, FirstSampleAfterALowStartLiesBehindTheOrigin)
{
    counting_light *l = new counting_light(rgb(1, 1, 1));
    lghts.add(l);
    morphos::ev_cvolumetric e(&tex);
    e.sequence = -0.75;
    ray r;
    aim(r, vec(0, 0, 0), vec(0, 0, 1), 2000); // 4 samples, whatever the draw
    rgb col(0, 0, 0);
    e.modifycol(&col, r);
    ASSERT_EQ(l->asked.size(), 4u);
    const float want[] = {-0.25f, 0.25f, 0.75f, 0.125f};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(l->asked[(size_t)k].z, want[k] * 2000, 1e-3) << k;
}

// When the map can take no more photons the ray's deposits stop there, and
// the sequence advances only for those made.
TEST_F(MorphosVolume, DepositsStopWhenTheMapIsFull)
{
    morphos::ev_cvolumetric e(&tex);
    for (int i = 0; i < photonmap::blocksize - 1; i++) volumepm.add();
    ray r;
        aim(r, vec(0, 0, 0), vec(0, 0, 1), 1250);
    r.ph_set(ph_caustic);
    r.ph_setpass(ph_causticspass);
    rgb power(1, 1, 1);
    double seq = e.sequence;
    steer(0.0f, 0.4f); // three wanted
    photonmap_fail_allocation(0);
    e.cmodifycol(&power, r);
    photonmap_fail_allocation(-1);
    EXPECT_EQ(volumepm.count, photonmap::blocksize);
    EXPECT_EQ(e.sequence, (double)feep2((float)seq));
    // The map takes photons again once memory is there.
    steer(0.0f, 0.4f);
    e.cmodifycol(&power, r);
    EXPECT_EQ(volumepm.count, photonmap::blocksize + 3);
}

// ---- the Fresnel wrapper ---------------------------------------------------------

// f = offset + factor * -(n.d): signed, no exponent; the same factor on
// colours and photons, and the wrapped surface sees the ray unchanged.
TEST(MorphosFresnel, SignedCosineOnBothRoads)
{
    struct row {
        const char *what;
        float offset, factor;
        vec n, d;
        float f, common; // this build's factor; the common wrapper's, exponent 1
    } rows[] = {
        {"head-on front hit unchanged", 0, 1, vec(0, 0, 1), vec(0, 0, -1), 1, 1},
        {"grazing black", 0, 1, vec(0, 0, 1), vec(1, 0, 0), 0, 0},
        {"from behind negative", 0, 1, vec(0, 0, 1), vec(0, 0, 1), -1, 1},
        {"offset and factor", 0.1f, 0.9f, vec(0, 1, 0), vec(0, -0.8f, 0.6f), 0.1f + 0.9f * 0.8f, 0.1f + 0.9f * 0.8f},
        {"factor 0 leaves the offset", 0.5f, 0, vec(1, 0, 0), vec(0.6f, 0.8f, 0), 0.5f, 0.5f},
        {"behind with an offset", 0.25f, 0.5f, vec(1, 0, 0), vec(0.6f, 0.8f, 0), 0.25f - 0.5f * 0.6f,
         0.25f + 0.5f * 0.6f},
    };
    for (auto const &w : rows) {
        SCOPED_TRACE(w.what);
        recorder inner;
        inner.colour = rgb(0.2f, 0.4f, 0.8f);
        inner.photonmap = uses_both_maps;
        std::unique_ptr<surface> made(morphos::make_fresnel(&inner, w.offset, w.factor));
        ASSERT_NE(made, nullptr);
        s_fresnel common(&inner, w.offset, w.factor, 1);
        ray r;
        r.direction = w.d;
        r.hitnormal = w.n;
        r.hitpoint = vec(1, 2, 3);
        rgb col(7, 7, 7);
        made->getcol(r, col);
        EXPECT_RGB_NEAR(col, inner.colour * w.f, 1e-6f);
        ASSERT_EQ(inner.rays.size(), 1u);
        EXPECT_EQ(inner.rays[0].hitnormal.z, w.n.z) << w.what;
        EXPECT_EQ(inner.rays[0].direction.x, w.d.x) << w.what;
        rgb power(1, 2, 4);
        made->putcol(r, power);
        ASSERT_EQ(inner.photons.size(), 1u);
        EXPECT_RGB_NEAR(inner.photons[0].power, rgb(1, 2, 4) * w.f, 1e-6f);
        common.getcol(r, col);
        EXPECT_RGB_NEAR(col, inner.colour * w.common, 1e-6f);
        EXPECT_EQ(made->usesphotonmap(), uses_both_maps);
        EXPECT_EQ(made->mybump, &_stdbum);
    }
}

// ---- the patch-light set ---------------------------------------------------------

// A member that counts the queries it answers.
struct counted_member : lightpos {
    int *asked;
    counted_member(int *a, rgb const &c) : lightpos(c), asked(a) {}
    rgb *colpnt(vec const &) override
    {
        ++*asked;
        result = col;
        return &result;
    }
    using light::colpnt;
};

// Without the precision flag the common set asks one member; this build's
// samples fully, at least lamp_probe + 1 times; with the flag both sample.
TEST_F(MorphosVolume, PatchSetSamplesFullyWithoutPrecision)
{
    struct row {
        const char *build;
        l_set2 *(*make)(int, int, int, float);
        char precision;
        int samples;
    } rows[] = {
        {"common", patchset_common, 0, 1},
        {"common", patchset_common, 1, 11},
        {"morphos", morphos::make_patchset, 0, 11},
        {"morphos", morphos::make_patchset, 1, 11},
    };
    EXPECT_EQ(lamp_probe, 10);
    for (auto const &w : rows) {
        SCOPED_TRACE(w.build);
        int asked = 0;
        std::unique_ptr<l_set2> s(w.make(6, lamp_probe, lamp_full, lamp_var));
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 5; i++) s->add(new counted_member(&asked, rgb(0.5f, 0.5f, 0.5f)));
        rgb *got = s->colpnt(vec(0, 0, 0), w.precision);
        EXPECT_EQ(asked, w.samples) << w.build << " " << (int)w.precision;
        EXPECT_RGB_NEAR(*got, rgb(0.5f, 0.5f, 0.5f), 1e-6f);
        EXPECT_EQ(s->sequence == 0.5f, w.samples == 1) << w.build;
    }
    // A set whose members differ keeps sampling up to lamp_full.
    int asked = 0;
    std::unique_ptr<l_set2> s(morphos::make_patchset(6, lamp_probe, lamp_full, lamp_var));
    for (int i = 0; i < 5; i++) s->add(new counted_member(&asked, grey(i % 2 ? 4.0f : 0.0f)));
    s->colpnt(vec(0, 0, 0), 0);
    EXPECT_EQ(asked, lamp_full);
}

// A shape that cuts into a fixed number of patches.
struct patches : shape {
    int n;
    explicit patches(int n) : n(n) {}
    int discretize(e_subfacedata *p, float) override
    {
        if (p)
            for (int i = 0; i < n; i++) {
                p[i].area = 1.0f;
                p[i].position = vec((float)i, 0, 0);
                p[i].facenormal = vec(0, 1, 0);
            }
        return n;
    }
    int cubes(cube *) override { return -1; }
};

// plannar_init makes the set of the build in force; a square becomes the
// same parallelogram light in both, with depths 6 and 1.
TEST(MorphosAreaLights, StageMakesTheSetOfTheBuildInForce)
{
    for (int build = 0; build < 2; build++) {
        scene_store w;
        parts_swap swap(build ? morphos::stages() : standard_build.stages);
        min_cells = 4;
        t_color glow(rgb(1, 1, 1));
        s_light lamp(&glow);
        blend b;
        scenecube = cube(vec(0, 0, 0));
        scenecube.expand(vec(10, 10, 10));
        patches cut(5);
        w.add(&cut, &lamp, &b);
        sh_square *sq = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 0, 1));
        w.add(sq, &lamp, &b);
        ASSERT_EQ(plannar_init(), 1);
        ASSERT_EQ(lghts.elements(), 2);
        l_set2 *s = dynamic_cast<l_set2 *>(lghts.firsto());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(dynamic_cast<morphos::l_set2 *>(s) != nullptr, build == 1);
        EXPECT_EQ(s->count, 5);
        EXPECT_EQ(s->minsamples, 10);
        EXPECT_EQ(s->maxsamples, 200);
        EXPECT_EQ(s->threshold, 0.01f);
        l_adaptive *a = dynamic_cast<l_adaptive *>(lghts.nexto());
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->recmax, 6);
        EXPECT_EQ(a->recmin, 1);
        EXPECT_EQ(a->adapt, 1.0f / 1024.0f);
        lghts.delall();
        objs.delall();
    }
}

} // namespace
