// The photon-map and irradiance-cache kinds against closed forms: the
// density of a point light's photons on a sphere about it, the irradiance
// under a uniform sky, the harmonic mean distance to a plane, and what each
// kind stores in which pass.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "rendering/stages.h"
#include "shading/background.h"
#include "shading/irrcache.h"
#include "shading/photonmap.h"
#include "shading/surfaces.h"
#include "shading/surfaces_pm.h"
#include "world_reset.h"

namespace {

const float R = 100.0f;

// Six points on the sphere of radius R about the origin, far enough apart
// that their density estimates share no photon.
const vec axes6[6] = {vec(1, 0, 0), vec(-1, 0, 0), vec(0, 1, 0), vec(0, -1, 0), vec(0, 0, 1), vec(0, 0, -1)};

// A precise ray from the origin that hit the inside of the sphere along u.
void inside_hit(ray &r, vec const &u)
{
    r.origin = vec(0, 0, 0);
    r.direction = u;
    r.t = R;
    r.hitpoint = u * R;
    r.hitnormal = u * -1.0f;
}

int photons_run()
{
    testing::internal::CaptureStdout();
    int ok = photon_init();
    testing::internal::GetCapturedStdout();
    return ok;
}

// A fadepoint light of power phi inside a "pmdirect" sphere: every photon
// lands on the sphere, whose area is 4 pi R^2. A fixed search radius r
// (no stepping) takes the photons within chord distance r, and the cap
// within chord r of a sphere has the area pi r^2 of the flat disc: the cone
// estimate is unbiased. Its relative standard deviation is sqrt(3/(2K)) for
// K photons expected in the disc.
struct density_case {
    const char *name;
    rgb texture;
    int recurse;   // 1: the first hit only; 2: one bounce more
    rgb expected;  // in units of phi / (4 pi R^2), before the texture
};

class PmDirectDensity : public world_test {};

TEST_F(PmDirectDensity, FadepointInsideASphereGivesPowerOverArea)
{
    const rgb phi(4000, 2000, 1000);
    const int n = 400000;
    const float r = 10.0f;
    density_case cases[] = {
        {"grey, first hits", rgb(0.5f, 0.5f, 0.5f), 1, rgb(1, 1, 1)},
        // Russian roulette keeps the mean power: the bounced photons add f
        // per channel, whatever the probability q they survive with.
        {"tinted, one bounce", rgb(0.8f, 0.4f, 0.2f), 2, rgb(1.8f, 1.4f, 1.2f)},
        {"white, one bounce", rgb(1, 1, 1), 2, rgb(2, 2, 2)},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        scene_store w;
        t_color *tex = w.tex<t_color>(c.texture);
        s_pmdirect *s = w.srf<s_pmdirect>(tex);
        w.add(w.shp<sh_insphere>(vec(0, 0, 0), R), s, w.bln<blend>());
        w.light(new l_fadepoint(vec(0, 0, 0), phi));
        w.index();
        global_photons = n;
        phg_info = ph_info(r, r, 1.0f, 100000);
        pmg_divider = 0;
        maxrays = c.recurse;
        ASSERT_EQ(photons_run(), 1);
        // Every photon that left the light was stored at its first hit.
        ASSERT_GE(globalpm.count, n);
        if (c.recurse == 1) {
            EXPECT_EQ(globalpm.count, n);
        }

        double area = 4.0 * M_PI * R * R;
        double k = n / area * M_PI * r * r; // photons expected in a disc
        double rel = std::sqrt(1.5 / k);
        rgb mean(0, 0, 0);
        for (vec const &u : axes6) {
            ray q;
            inside_hit(q, u);
            rgb got;
            s->getcol(q, got);
            for (int ch = 0; ch < 3; ch++) {
                float p = ch == 0 ? phi.red : (ch == 1 ? phi.green : phi.blue);
                float e = ch == 0 ? c.expected.red : (ch == 1 ? c.expected.green : c.expected.blue);
                float t = ch == 0 ? c.texture.red : (ch == 1 ? c.texture.green : c.texture.blue);
                double want = p / area * e * t;
                double have = ch == 0 ? got.red : (ch == 1 ? got.green : got.blue);
                EXPECT_NEAR(have, want, 4.0 * rel * want) << "channel " << ch << " at " << u.x << "," << u.y << "," << u.z;
            }
            mean += got / 6.0f;
        }
        double want = phi.red / area * c.expected.red * c.texture.red;
        EXPECT_NEAR(mean.red, want, 4.0 * rel / std::sqrt(6.0) * want);
    }
}

TEST_F(PmDirectDensity, WithoutGlobalPhotonsTheDirectKindsAreBlack)
{
    scene_store w;
    t_color *tex = w.tex<t_color>(rgb(1, 1, 1));
    ray q;
    inside_hit(q, vec(1, 0, 0));
    for (surface *s : {(surface *)w.srf<s_pmdirect>(tex), (surface *)w.srf<s_pmdirect2>(tex)}) {
        rgb got(5, 5, 5);
        s->getcol(q, got);
        EXPECT_EQ(got.red, 0.0f);
        EXPECT_EQ(got.green, 0.0f);
        EXPECT_EQ(got.blue, 0.0f);
    }
}

// ---- what each kind stores --------------------------------------------------

class PmStoring : public world_test {};

TEST_F(PmStoring, EachKindStoresIntoItsMapsByPassAndPhotonKind)
{
    scene_store w;
    // A black texture ends every photon at its first hit: q = 0.
    t_color *black = w.tex<t_color>(rgb(0, 0, 0));
    struct {
        const char *name;
        surface *s;
        photonmap_use uses;
        // photons stored in (global, caustics) for: global pass kind 2,
        // caustics pass kind 2, caustics pass kind 1
        int g_direct, c_direct, c_caustic;
    } kinds[] = {
        {"pmcshaded", w.srf<s_pmcshaded>(black), uses_both_maps, 1, 0, 1},
        {"pmshaded", w.srf<s_pmshaded>(black), uses_global_map, 1, 0, 0},
        {"pmdirect", w.srf<s_pmdirect>(black), uses_global_map, 1, 0, 0},
        {"pmdirect2", w.srf<s_pmdirect2>(black), uses_global_map, 1, 0, 0},
        {"cshaded", w.srf<s_cshaded>(black), uses_caustics_map, 0, 0, 1},
        {"gstat", w.srf<s_gstat>(black), uses_no_map, 0, 0, 0},
        {"gradcachetest", w.srf<s_gradcachetest>(), uses_no_map, 0, 0, 0},
    };
    for (auto const &k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.s->usesphotonmap(), k.uses);
        EXPECT_EQ(k.s->causescaustics(), 0);
        struct {
            char pass, kind;
            int global, caustics;
        } shots[] = {{0, 2, k.g_direct, 0}, {1, 2, 0, k.c_direct}, {1, 1, 0, k.c_caustic}};
        for (auto const &shot : shots) {
            globalpm.clear();
            causticspm.clear();
            ray r;
            r.ph_set(shot.kind);
            r.ph_setpass(shot.pass);
            r.origin = vec(0, 10, 0);
            r.direction = vec(0, -1, 0);
            r.t = 10;
            r.hitpoint = vec(1, 2, 3);
            r.hitnormal = vec(0, 1, 0);
            rgb power(0.25f, 0.5f, 1.0f);
            k.s->putcol(r, power);
            EXPECT_EQ(globalpm.count, shot.global) << "pass " << (int)shot.pass << " kind " << (int)shot.kind;
            EXPECT_EQ(causticspm.count, shot.caustics) << "pass " << (int)shot.pass << " kind " << (int)shot.kind;
            photonmap &m = shot.global ? globalpm : causticspm;
            if (m.count == 1) {
                EXPECT_EQ(m.at(0).pos.x, 1.0f);
                EXPECT_EQ(m.at(0).pos.z, 3.0f);
                EXPECT_EQ(m.at(0).power.green, 0.5f);
                EXPECT_EQ(m.at(0).power.blue, 1.0f);
            }
        }
    }
}

// The roulette draws its fraction before the direction's two draws, even
// when a black texture (q = 0) or a white one (q = 1) decides alone.
TEST_F(PmStoring, RouletteDrawsItsFractionEvenWhenCertain)
{
    scene_store w;
    struct {
        rgb tex;
        int draws;
    } cases[] = {{rgb(0, 0, 0), 1}, {rgb(1, 1, 1), 3}};
    w.index(); // no objects: the continued photon meets nothing
    for (auto const &c : cases) {
        s_pmshaded *s = w.srf<s_pmshaded>(w.tex<t_color>(c.tex));
        globalpm.clear();
        ray r;
        r.ph_setpass(ph_globalpass);
        r.hitpoint = vec(0, 0, 0);
        r.hitnormal = vec(0, 1, 0);
        r.direction = vec(0, -1, 0);
        rgb power(1, 1, 1);
        std::srand(7);
        s->putcol(r, power);
        int after = std::rand();
        std::srand(7);
        for (int i = 0; i < c.draws; i++) std::rand();
        EXPECT_EQ(after, std::rand()) << "texture " << c.tex.red;
        EXPECT_EQ(globalpm.count, 1);
    }
    std::srand(1);
}

// ---- the gathering ----------------------------------------------------------

class IrrGather : public world_test {
protected:
    void gather_setup(int avg)
    {
        ray_avg = avg;
        w.index();
        ilumtree_init();
    }
    void TearDown() override
    {
        ilumtree_exit();
        back = &stdback;
        world_test::TearDown();
    }
    // A precise ray down onto the origin at an angle, normal up.
    static void hit_at_origin(ray &r)
    {
        r.origin = vec(3, 10, 1);
        r.direction = vec(-3, -10, -1);
        r.t = 1;
        r.hitpoint = vec(0, 0, 0);
        r.hitnormal = vec(0, 1, 0);
    }
    scene_store w;
};

// Under a sky of one colour every stratum sees that colour at the largest
// distance: the mean is the colour, the gradients vanish and R is the
// largest float over the count of rays, clamped by irr_maxdist.
TEST_F(IrrGather, UniformSkyGathersItsColourWithZeroGradients)
{
    background_col sky(rgb(0.25f, 0.5f, 0.75f));
    back = &sky;
    gather_setup(200);
    ASSERT_EQ(ray_avgxyz, 192);
    ray r;
    hit_at_origin(r);
    irr_gathering g;
    irr_gather(r, true, g);
    EXPECT_NEAR(g.irradiance.red, 0.25f, 1e-6f);
    EXPECT_NEAR(g.irradiance.green, 0.5f, 1e-6f);
    EXPECT_NEAR(g.irradiance.blue, 0.75f, 1e-6f);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(g.transgrad[k].x, 0.0f, 1e-30f);
        EXPECT_NEAR(g.transgrad[k].y, 0.0f, 1e-30f);
        EXPECT_NEAR(g.transgrad[k].z, 0.0f, 1e-30f);
        // The rotational sums of equal colours cancel over the azimuths up
        // to float rounding.
        EXPECT_NEAR(g.rotgrad[k].x, 0.0f, 1e-6f);
        EXPECT_NEAR(g.rotgrad[k].y, 0.0f, 1e-6f);
        EXPECT_NEAR(g.rotgrad[k].z, 0.0f, 1e-6f);
    }
    EXPECT_GT(g.dist, 1e30f);

    // Through gstat: the first precise hit gathers and files one record of
    // radius irr_maxdist * pm_a; a second hit at the same point reads it
    // back without a draw.
    t_color *white = w.tex<t_color>(rgb(1, 1, 1));
    s_gstat *s = w.srf<s_gstat>(white);
    rgb first, second;
    s->getcol(r, first);
    EXPECT_EQ(ilumtree.records(), 1u);
    EXPECT_NEAR(first.blue, 0.75f, 1e-6f);
    std::srand(3);
    s->getcol(r, second);
    int next = std::rand();
    std::srand(3);
    EXPECT_EQ(next, std::rand());
    EXPECT_EQ(ilumtree.records(), 1u);
    EXPECT_NEAR(second.red, first.red, 1e-6f);
    EXPECT_NEAR(second.blue, first.blue, 1e-6f);
    std::srand(1);
}

// Facing a plane at height h, the distance along a direction at cosine c is
// h / c, and the cosine-weighted mean of c / h is 2 / (3 h): the harmonic
// mean distance is 1.5 h.
TEST_F(IrrGather, FacingAPlaneTheHarmonicMeanDistanceIsOneAndAHalfHeights)
{
    for (float h : {20.0f, 80.0f}) {
        SCOPED_TRACE(h);
        objs.delall();
        oct_tree.oct_exit();
        t_color *white = w.tex<t_color>(rgb(1, 1, 1));
        w.add(w.shp<sh_flatsurface>(vec(0, -1, 0), vec(0, h, 0)), w.srf<s_color>(white), w.bln<blend>());
        gather_setup(300);
        ray r;
        hit_at_origin(r);
        irr_gathering g;
        irr_gather(r, true, g);
        EXPECT_NEAR(g.dist, 1.5f * h, 0.03f * h);
        // A white plane over the whole hemisphere but its rim.
        EXPECT_NEAR(g.irradiance.red, 1.0f, 1e-5f);
    }
}

// Under a bright half-plane whose edge runs along z above the origin, the
// irradiance grows with x. The translational gradient of a gathering at the
// origin points that way, and extrapolating with it predicts a fresh
// gathering a little along x better than the plain value does.
TEST_F(IrrGather, GradientExtrapolationPredictsANearbyGathering)
{
    t_color *white = w.tex<t_color>(rgb(1, 1, 1));
    w.add(w.shp<sh_square>(vec(0, 40, -5000), vec(5000, 0, 0), vec(0, 0, 10000)), w.srf<s_color>(white),
          w.bln<blend>());
    gather_setup(3000); // M = 31, N = 93: 2883 rays
    ray r;
    hit_at_origin(r);
    irr_gathering g0;
    irr_gather(r, true, g0);
    EXPECT_GT(g0.irradiance.red, 0.3f);
    EXPECT_LT(g0.irradiance.red, 0.7f);
    EXPECT_GT(g0.transgrad[0].x, 0.0f);
    for (float dx : {-6.0f, 6.0f}) {
        SCOPED_TRACE(dx);
        ray q;
        hit_at_origin(q);
        q.hitpoint = vec(dx, 0, 0);
        q.origin = q.origin + q.hitpoint;
        irr_gathering g1;
        irr_gather(q, true, g1);
        float predicted = g0.irradiance.red + skalar(q.hitpoint, g0.transgrad[0]);
        EXPECT_LT(std::fabs(predicted - g1.irradiance.red), 0.75f * std::fabs(g0.irradiance.red - g1.irradiance.red));
    }
}

// Strata order: azimuth outer, polar inner; each ray draws its polar u1
// before its azimuthal u2, and gradcachetest draws no u1.
TEST_F(IrrGather, DrawsPerStratumInOrder)
{
    gather_setup(27); // M = 3, N = 9
    ASSERT_EQ(ray_avgz, 3);
    ASSERT_EQ(ray_avgxyz, 27);
    ray r;
    hit_at_origin(r);
    for (bool jitter : {true, false}) {
        irr_gathering g;
        std::srand(11);
        irr_gather(r, jitter, g);
        int next = std::rand();
        std::srand(11);
        for (int i = 0; i < (jitter ? 54 : 27); i++) std::rand();
        EXPECT_EQ(next, std::rand()) << "jitter " << jitter;
    }
    std::srand(1);
}

// A ray along the normal leaves the gradient frame zero: no gradient, no
// fallback frame.
TEST_F(IrrGather, ARayAlongTheNormalHasNoGradients)
{
    t_color *white = w.tex<t_color>(rgb(1, 1, 1));
    w.add(w.shp<sh_sphere>(vec(40, 30, 0), 20.0f), w.srf<s_color>(white), w.bln<blend>());
    gather_setup(200);
    ray r;
    hit_at_origin(r);
    r.direction = vec(0, -1, 0);
    irr_gathering g;
    irr_gather(r, true, g);
    EXPECT_GT(g.irradiance.red, 0.0f);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(g.transgrad[k].x, 0.0f);
        EXPECT_EQ(g.transgrad[k].y, 0.0f);
        EXPECT_EQ(g.transgrad[k].z, 0.0f);
        EXPECT_EQ(g.rotgrad[k].x, 0.0f);
        EXPECT_EQ(g.rotgrad[k].z, 0.0f);
    }
}

// A gathering ray that meets gradcachetest gathers again one depth down:
// the strata of the outer gathering stay its own.
TEST_F(IrrGather, NestedGatheringsKeepTheirOwnStrata)
{
    s_gradcachetest *test = w.srf<s_gradcachetest>();
    w.add(w.shp<sh_flatsurface>(vec(0, -1, 0), vec(0, 50, 0)), test, w.bln<blend>());
    gather_setup(12); // M = 2, N = 6
    maxrays = 3;
    ray r;
    hit_at_origin(r);
    reray = 1;
    irr_gathering g;
    irr_gather(r, true, g);
    reray = 0;
    // Every outer ray met the plane at y = 50 and saw white (a fresh
    // gathering) or black (a cache hit): the strata at depth 1 hold those
    // hits, not the inner gatherings' distances.
    rcelldata const *outer = pm_strata(1);
    for (int i = 0; i < ray_avgxyz; i++) {
        EXPECT_GE(outer[i].dist, 49.0f) << i;
        EXPECT_LT(outer[i].dist, infinity) << i;
        EXPECT_TRUE(outer[i].seen.red == 0.0f || outer[i].seen.red == 1.0f) << i;
    }
    // The inner gatherings looked down from the plane at nothing.
    rcelldata const *inner = pm_strata(2);
    for (int i = 0; i < ray_avgxyz; i++) EXPECT_EQ(inner[i].dist, infinity) << i;
    EXPECT_NE(outer, inner);
    EXPECT_GE(ilumtree.records(), 1u);
}

} // namespace
