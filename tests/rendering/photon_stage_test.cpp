// The photon stage driven in process: which maps a scene asks for, how the
// budget is shared among the lights, what reaches the maps, and what the
// console shows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "budget_limit.h"
#include "cli_harness.h"
#include "geometry/misc.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "rendering/stages.h"
#include "shading/distribution.h"
#include "shading/enviroment.h"
#include "shading/membudget.h"
#include "shading/photonmap.h"
#include "shading/surfaces_mirror.h"
#include "shading/trace.h"
#include "world_reset.h"

namespace {

// Stores photons the way the photon-map surfaces do: every photon of the
// global pass when it reads the global map, only caustic photons in the
// caustics pass when it reads the caustics map. With a reflectance it plays
// Russian roulette in the global pass. It counts the photons by the pass
// they carry, and keeps the pass of the last one.
struct storing_surface : surface {
    char uses;
    bool roulette = false;
    rgb f = rgb(0, 0, 0);
    int arrivals[4] = {0, 0, 0, 0}; // by photon kind
    int bypass[2] = {0, 0};         // by photon pass
    int lastpass = -1;
    int stored = 0, noslot = 0;

    explicit storing_surface(char u) : uses(u) {}
    char usesphotonmap() override { return uses; }
    void putcol(ray const &r, rgb &power) override
    {
        arrivals[r.ph_kind() & 3]++;
        bypass[r.ph_pass() & 1]++;
        lastpass = r.ph_pass();
        photonmap *m = nullptr;
        if (r.ph_pass() == ph_globalpass && (uses & 1)) m = &globalpm;
        else if (r.ph_pass() == ph_causticspass && (uses & 2) && r.ph_kind() == ph_caustic) m = &causticspm;
        if (m) {
            photon *p = m->add();
            if (p) {
                p->pos = r.hitpoint;
                p->power = power;
                stored++;
            } else {
                noslot++;
            }
        }
        if (r.ph_pass() == ph_globalpass && (uses & 1) && roulette) {
            float q = f.probab();
            if (randfrac() < q) {
                vec n = r.hitnormal;
                if (skalar(n, r.direction) > 0.0f) n = -n;
                vec d;
                randomihemivec(n, r.direction, &d);
                ray next(r, line(r.hitpoint, d));
                rgb carried = power * f;
                carried /= q;
                ctracecol(next, carried);
            }
        }
    }
};

// A light of a given power that sends its photons from a grid of points at
// y = 5: straight down, or, every other photon when `alternate` (every
// `upevery`-th if set), straight up.
struct probe_light : light {
    float pw;
    int upevery;
    int sent = 0;
    probe_light(float p, rgb const &c, bool alt) : light(c), pw(p), upevery(alt ? 2 : 0) {}
    float power() override { return pw; }
    void sendphoton(line *out, rgb *power) override
    {
        float x = (float)(sent % 200) - 100.0f, z = (float)((sent / 200) % 200) - 100.0f;
        bool up = upevery > 0 && sent % upevery == upevery - 1;
        out->origin = vec(x, 5.0f, z);
        out->direction = vec(0.0f, up ? 1.0f : -1.0f, 0.0f);
        *power = col;
        sent++;
    }
};

// Leaves one volume photon wherever a photon ray passes, in the caustics
// pass.
struct depositing_effect : enviroment {
    int usesphotonmap() override { return 2; }
    void cmodifycol(rgb *c, ray const &r) override
    {
        if (r.ph_pass() != ph_causticspass) return;
        photon *p = volumepm.add();
        if (!p) return;
        p->pos = r.origin;
        p->power = *c;
    }
};

std::string progress(int i, int n)
{
    std::string s;
    for (int k = 0; k < 100; k++)
        s += "*** Light: " + std::to_string(i) + "/" + std::to_string(n) + " " + std::to_string(k) + "% done.\r";
    return s;
}

class PhotonStage : public ::testing::Test {
protected:
    std::unique_ptr<scene_store> w;
    void SetUp() override
    {
        reset_settings();
        photon_exit();
        envs.delall();
        w = std::make_unique<scene_store>();
    }
    void TearDown() override
    {
        photon_exit();
        envs.delall();
        w.reset();
        photonmap_fail_allocation(-1);
        reset_settings();
    }
    // A floor at y = 0 with the given surface and, when asked, a mirror at
    // y = 10 facing it.
    void scene(surface *floor, bool mirror)
    {
        w->add(w->shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), floor, w->bln<blend>());
        if (mirror) w->add(w->shp<sh_flatsurface>(vec(0, -1, 0), vec(0, 10, 0)), w->srf<s_metalic>(), w->bln<blend>());
        w->index();
    }
    std::string run()
    {
        testing::internal::CaptureStdout();
        int r = photon_init();
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, 1);
        return out;
    }
};

const char *relocating = "*** Relocating photons.\n";

TEST_F(PhotonStage, Transcripts)
{
    const float inf = INFINITY, nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        const char *name;
        // Of the floor; in numbers (1 global, 2 caustics, 3 both), which
        // pin the values of the photonmap_use bits.
        char uses;
        bool mirror;   // a caustics-causing surface
        bool effect;   // a volume effect
        std::vector<float> powers;
        int caustic_budget, global_budget, divider;
        std::string expected;
        int caustic_hits, global_hits, volume_hits;
    } table[] = {
        {"no map wanted", 0, true, false, {1}, 1000, 1000, 4, "", 0, 0, 0},
        {"caustics map without a caustic surface", 2, false, false, {1}, 1000, 1000, 4, "", 0, 0, 0},
        {"volume effect alone", 0, false, true, {1}, 1000, 1000, 4, "", 0, 0, 0},
        {"caustics only", 2, true, false, {1}, 1000, 1000, 4,
         "*** Caustics PM tracing\n" + progress(1, 1) + "*** Creating caustics KD (500 photon hits)\n" + relocating,
         500, 0, 0},
        {"shares of two lights", 3, true, false, {1, 3}, 400, 800, 4,
         "*** Caustics PM tracing\n" + progress(1, 2) + progress(2, 2) + "*** Creating caustics KD (200 photon hits)\n" +
             relocating + "*** Global PM tracing\n" + progress(1, 2) + progress(2, 2) +
             "*** Creating global KD (800 photon hits)\n" + relocating + "*** Precaching irradiances.\n*** Done 0%\r",
         200, 800, 0},
        {"N below 100", 3, true, false, {1}, 99, 50, 4,
         "*** Caustics PM tracing\n" + progress(1, 1) + "*** Creating caustics KD (0 photon hits)\n" +
             "*** Global PM tracing\n" + progress(1, 1) + "*** Creating global KD (0 photon hits)\n" +
             "*** Precaching irradiances.\n*** Done 0%\r",
         0, 0, 0},
        {"power not above 0", 1, true, false, {0, 2, -1}, 1000, 300, 4,
         "!** Simple light model in scene with caustics (skipping).\n*** Global PM tracing\n" + progress(1, 1) +
             "*** Creating global KD (300 photon hits)\n" + relocating + "*** Precaching irradiances.\n*** Done 0%\r",
         0, 300, 0},
        {"only lights without power", 3, true, false, {0, -1}, 1000, 1000, 4,
         "!** Simple light model in scene with caustics (skipping).\n", 0, 0, 0},
        {"16300 stored: one block", 1, false, false, {1}, 1000, 16300, 4,
         "*** Global PM tracing\n" + progress(1, 1) + "*** Creating global KD (16300 photon hits)\n" + relocating +
             "*** Precaching irradiances.\n*** Done 0%\r",
         0, 16300, 0},
        {"16400 stored: two blocks", 1, false, false, {1}, 1000, 16400, 4,
         "*** Global PM tracing\n" + progress(1, 1) + "*** Creating global KD (16400 photon hits)\n" + relocating +
             "*** Precaching irradiances.\n*** Done 0%\r*** Done 50%\r",
         0, 16400, 0},
        {"no precaching", 1, false, false, {1}, 1000, 16400, 0,
         "*** Global PM tracing\n" + progress(1, 1) + "*** Creating global KD (16400 photon hits)\n" + relocating +
             "*** Precaching irradiances.\n",
         0, 16400, 0},
        {"volume photons", 2, true, true, {1}, 200, 1000, 4,
         "*** Caustics PM tracing\n" + progress(1, 1) + "*** Creating caustics KD (100 photon hits)\n" + relocating +
             "*** Creating volume KD (300 photons stored)\n" + relocating,
         100, 0, 300},
        {"a share that is not finite", 1, false, false, {inf, 1}, 1000, 1000, 4,
         "*** Global PM tracing\n" + progress(1, 2) + progress(2, 2) + "*** Creating global KD (0 photon hits)\n" +
             "*** Precaching irradiances.\n*** Done 0%\r",
         0, 0, 0},
        {"a power that is not a number", 1, false, false, {nan, 1}, 1000, 1000, 4,
         "*** Global PM tracing\n" + progress(1, 1) + "*** Creating global KD (1000 photon hits)\n" + relocating +
             "*** Precaching irradiances.\n*** Done 0%\r",
         0, 1000, 0},
    };
    for (row const &t : table) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        caustics_photons = t.caustic_budget;
        global_photons = t.global_budget;
        pmg_divider = t.divider;
        storing_surface *floor = w->srf<storing_surface>(t.uses);
        scene(floor, t.mirror);
        if (t.effect) envs.add(new depositing_effect);
        std::vector<probe_light *> lights;
        for (float p : t.powers) lights.push_back(w->light(new probe_light(p, rgb(p, p, p), t.mirror)));
        EXPECT_EQ(run(), t.expected);
        EXPECT_EQ(causticspm.count, t.caustic_hits);
        EXPECT_EQ(globalpm.count, t.global_hits);
        EXPECT_EQ(volumepm.count, t.volume_hits);
        EXPECT_EQ(causticspm.hastree(), t.caustic_hits > 0);
        EXPECT_EQ(globalpm.hastree(), t.global_hits > 0);
    }
}

TEST_F(PhotonStage, EachPhotonCarriesItsLightsPowerOverItsCount)
{
    caustics_photons = 400;
    global_photons = 800;
    storing_surface *floor = w->srf<storing_surface>(3);
    scene(floor, true);
    probe_light *a = w->light(new probe_light(1, rgb(0.5f, 1, 1.5f), true));
    probe_light *b = w->light(new probe_light(3, rgb(3, 3, 3), true));
    run();
    // Caustics: 100 and 300 photons; global: 200 and 600.
    EXPECT_EQ(a->sent, 300);
    EXPECT_EQ(b->sent, 900);
    // Only photons that came off the mirror (kind 1) entered the caustics
    // map; photons straight from a light arrive as kind 2.
    EXPECT_EQ(floor->arrivals[ph_caustic], 200 + 400);
    EXPECT_EQ(floor->arrivals[ph_direct], 200 + 400);
    EXPECT_EQ(causticspm.count, 200);
    rgb total(0, 0, 0);
    int froma = 0;
    for (int k = 0; k < globalpm.count; k++) {
        rgb const &p = globalpm.at(k).power;
        if (p.red == 0.5f / 200) {
            EXPECT_EQ(p.blue, 1.5f / 200);
            froma++;
        } else {
            EXPECT_EQ(p.red, 3.0f / 600);
        }
        total += p;
    }
    EXPECT_EQ(froma, 200);
    // Each light's whole power arrives, shared among its photons.
    EXPECT_NEAR(total.red, 0.5 + 3, 1e-4);
    for (int k = 0; k < causticspm.count; k++) {
        float r = causticspm.at(k).power.red;
        EXPECT_TRUE(r == 0.5f / 100 || r == 3.0f / 300) << r;
    }
    // Every photon carries its pass: 400 of the caustics pass, then 800 of
    // the global pass, which runs last.
    EXPECT_EQ(floor->bypass[ph_causticspass], 400);
    EXPECT_EQ(floor->bypass[ph_globalpass], 800);
    EXPECT_EQ(floor->lastpass, ph_globalpass);
}

TEST_F(PhotonStage, CausticsPassLeavesItsMarkAndExitEmptiesTheMaps)
{
    caustics_photons = 1000;
    storing_surface *floor = w->srf<storing_surface>(2);
    scene(floor, true);
    w->light(new probe_light(1, rgb(1, 1, 1), true));
    run();
    EXPECT_EQ(floor->bypass[ph_causticspass], 1000);
    EXPECT_EQ(floor->bypass[ph_globalpass], 0);
    EXPECT_EQ(floor->lastpass, ph_causticspass);
    EXPECT_EQ(causticspm.count, 500);
    photon_exit();
    for (photonmap *m : {&globalpm, &causticspm, &volumepm}) {
        EXPECT_EQ(m->count, 0);
        EXPECT_EQ(m->blocks(), 1);
        EXPECT_FALSE(m->hastree());
    }
}

TEST_F(PhotonStage, StoringGoesOnWhenNoSlotCanBeHad)
{
    global_photons = 16400;
    pmg_divider = 0;
    storing_surface *floor = w->srf<storing_surface>(1);
    scene(floor, false);
    probe_light *l = w->light(new probe_light(1, rgb(1, 1, 1), false));
    // The block after the first cannot be had once; the next photon gets it.
    photonmap_fail_allocation(0);
    run();
    EXPECT_EQ(l->sent, 16400);
    EXPECT_EQ(floor->noslot, 1);
    EXPECT_EQ(globalpm.count, 16399);
    EXPECT_TRUE(globalpm.hastree());
}

TEST_F(PhotonStage, PhotonsThatFindNoRoomAreReportedOnce)
{
    global_photons = 16400;
    pmg_divider = 0;
    storing_surface *floor = w->srf<storing_surface>(1);
    scene(floor, false);
    w->light(new probe_light(1, rgb(1, 1, 1), false));
    // The block after the first cannot be had once: one photon is lost.
    photonmap_fail_allocation(0);
    testing::internal::CaptureStderr();
    run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(globalpm.lost, 1);
    EXPECT_EQ(err, "global photon map: no room for 1 photons after 16399; the picture lacks their light\n");
    photon_exit();
    EXPECT_EQ(globalpm.lost, 0);
}

// The caustics map keeps only the photons a mirror sent on: one in 40
// here. The photons asked for would not fit the budget; the ones kept do,
// and the pass runs whole with nothing lost.
TEST_F(PhotonStage, ACausticsMapKeepingFewOfThePhotonsSentIsNotRefusedForTheCountAsked)
{
    const int B = photonmap::blocksize;
    caustics_photons = 160000;
    scene(w->srf<storing_surface>(2), true);
    probe_light *l = w->light(new probe_light(1, rgb(1, 1, 1), false));
    l->upevery = 40;
    // The three maps' first blocks and one more.
    budget_limit limit(4ull * B * photonmap::bytes_per_photon());
    ASSERT_FALSE(membudget_fits((unsigned long long)caustics_photons, photonmap::bytes_per_photon()));
    testing::internal::CaptureStderr();
    std::string out = run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(l->sent, 160000);
    EXPECT_EQ(causticspm.count, 4000);
    EXPECT_EQ(causticspm.lost, 0);
    EXPECT_TRUE(causticspm.hastree());
    EXPECT_NE(out.find("*** Creating caustics KD (4000 photon hits)"), std::string::npos) << out;
}

// The maps alive together (global, caustics and volume) share the budget
// as they grow: with room for their three first blocks and one more, the
// caustics map takes the one more and the global map stops at its first;
// each counts on standard error what it could not take, and the stage
// still succeeds with the photons kept.
TEST_F(PhotonStage, MapsGrowingPastTheBudgetTogetherStopWithinIt)
{
    const int B = photonmap::blocksize;
    // 100 steps of 657 photons, every other one back from the mirror: 82
    // more caustic photons than two blocks hold; 100 steps of 164 global
    // ones, 16 more than one block.
    caustics_photons = 4 * B + 200;
    global_photons = B + 100;
    pmg_divider = 0;
    scene(w->srf<storing_surface>(3), true);
    probe_light *l = w->light(new probe_light(1, rgb(1, 1, 1), true));
    budget_limit limit(4ull * B * photonmap::bytes_per_photon());
    testing::internal::CaptureStderr();
    run();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(l->sent, 65700 + 16400);
    EXPECT_EQ(causticspm.count, 2 * B);
    EXPECT_EQ(causticspm.blocks(), 2);
    EXPECT_EQ(volumepm.blocks(), 1);
    // Every global photon lands on the floor, directly or off the mirror.
    EXPECT_EQ(globalpm.count, B);
    EXPECT_EQ(globalpm.blocks(), 1);
    EXPECT_EQ(err, "caustics photon map: no room for 82 photons after 32768; the picture lacks their light\n"
                   "global photon map: no room for 16 photons after 16384; the picture lacks their light\n");
    EXPECT_TRUE(causticspm.hastree());
    EXPECT_TRUE(globalpm.hastree());

    // Emptied, the maps give their blocks back: the next run has the same
    // room again.
    photon_exit();
    l->sent = 0;
    testing::internal::CaptureStderr();
    run();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), err);
    EXPECT_EQ(causticspm.count, 2 * B);
    EXPECT_EQ(globalpm.count, B);
}

// The budget charges a kept photon its slot and the keys and split plane
// its tree is built with, nothing more: room for four blocks at that
// charge gives the caustics map a second block beside the three maps'
// first ones; a byte less does not.
TEST_F(PhotonStage, AKeptPhotonIsChargedItsSlotAndItsTreesBuild)
{
    const unsigned long long B = photonmap::blocksize;
    const unsigned long long charge = sizeof(photon) + 3 * sizeof(std::uint32_t) + sizeof(std::int32_t) + sizeof(float);
    for (unsigned long long less : {0, 1}) {
        SCOPED_TRACE(less);
        photon_exit();
        caustics_photons = 6 * (int)B; // every other one caustic: more than two blocks
        scene(w->srf<storing_surface>(2), true);
        w->light(new probe_light(1, rgb(1, 1, 1), true));
        budget_limit limit(4 * B * charge - less);
        testing::internal::CaptureStderr();
        run();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(causticspm.blocks(), less ? 1 : 2);
        EXPECT_EQ(causticspm.count, (int)(less ? B : 2 * B));
        EXPECT_GT(causticspm.lost, 0);
        EXPECT_TRUE(causticspm.hastree());
    }
}

// A light of known power inside a closed sphere whose wall stores every
// photon and passes it on by Russian roulette: the stored power keeps its
// expected value, the light's power times 1 / (1 - f) per channel.
TEST_F(PhotonStage, RussianRouletteKeepsTheMeanStoredPower)
{
    const int N = 20000;
    global_photons = N;
    pmg_divider = 0;
    maxrays = 1000; // no chain cut short by the depth limit
    storing_surface *wall = w->srf<storing_surface>(1);
    wall->roulette = true;
    wall->f = rgb(0.6f, 0.3f, 0.3f);
    w->add(w->shp<sh_sphere>(vec(0, 0, 0), 10.0f), wall, w->bln<blend>());
    w->index();
    w->light(new l_fadepoint(vec(1, 2, 3), rgb(3, 3, 3)));
    run();
    rgb total(0, 0, 0);
    for (int k = 0; k < globalpm.count; k++) total += globalpm.at(k).power;
    const double q = 0.5; // (0.6 + 0.4) / 2
    const double fs[3] = {0.6, 0.3, 0.3};
    const double got[3] = {total.red, total.green, total.blue};
    for (int c = 0; c < 3; c++) {
        // One photon stores c0 (1 + a + ... + a^K), a = f/q, with K
        // continuations, P(K = k) = q^k (1 - q).
        double a = fs[c] / q, c0 = 3.0 / N, mean = 0, sq = 0, pk = 1 - q, s = 0, ak = 1;
        for (int k = 0; k < 400; k++) {
            s += ak;
            ak *= a;
            mean += pk * c0 * s;
            sq += pk * c0 * c0 * s * s;
            pk *= q;
        }
        double sigma = std::sqrt(N * (sq - mean * mean));
        EXPECT_NEAR(N * mean, 3.0 / (1.0 - fs[c]), 1e-6);
        EXPECT_NEAR(got[c], 3.0 / (1.0 - fs[c]), 4 * sigma) << c;
        EXPECT_GT(sigma, 0.001);
    }
    EXPECT_GT(globalpm.count, N * 3 / 2);
}

// The program itself: a scene of glass and mirrors whose surfaces read no
// photon map goes from the octree straight to rendering.
TEST(PhotonStageProgram, NoMapWantedPrintsNothing)
{
    cli_result r = run_pellar(read_file(std::string(PELLAR_TEST_DIR) + "/../scenes/glass.scn"), {"scene.scn"});
    EXPECT_EQ(r.status, 0);
    size_t octree = r.out.find("*** No 8T needed\n");
    ASSERT_NE(octree, std::string::npos) << r.out.substr(0, 300);
    EXPECT_EQ(r.out.compare(octree + 17, 29, "*** Rendering in progress (32"), 0) << r.out.substr(octree, 100);
    EXPECT_EQ(r.out.find("PM tracing"), std::string::npos);
    EXPECT_EQ(r.out.find("!** Simple"), std::string::npos);
}

} // namespace
