// Lights: the cosines they answer, the colour that reaches a point through
// the octree's shadow queries, the spot tables and projector lookups, the
// wrappers of named lights, and their photons.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "expect_colour.h"
#include "fork_child.h"
#include "geometry/bitmap.h"
#include "shading/blends.h"
#include "shading_probes.h"

namespace {

const float pi = 3.14159265358979f;

// A picture of 4 x 4 float pixels, pixel (x, y) = (x / 4, y / 4, 0.5)
// unless a test paints it otherwise. Integer lookup positions read single
// pixels.
struct picture4 : bmp_float {
    // Stores pixels row-major at y * 4 + x, the same layout px reads. Red grows with the column
    // and green with the row, so any pixel of the default picture names its own column and row and
    // shows which one a lookup read.
    picture4()
    {
        alloc(4, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) pixels[y * 4 + x] = rgb((float)x / 4.0f, (float)y / 4.0f, 0.5f);
    }
    // Sets all 16 pixels to one colour, so the result no longer depends on which pixel a lookup
    // reads.
    void fill(rgb const &c)
    {
        for (int i = 0; i < 16; i++) pixels[i] = c;
    }
    rgb px(int x, int y) const { return pixels[y * 4 + x]; }
};

// The point at distance r from the origin whose cosine to +Z is c.
vec atcos(float c, float r) { return vec((float)std::sqrt(1.0 - (double)c * c) * r, 0.0f, c * r); }

// ---- cosines ----------------------------------------------------------------

TEST(Lights, DiffuseCosineTowardsTheLight)
{
    scene_store w;
    // The cosine is the normal dotted with the unit vector from p to the light. For example,
    // (3,4,0) seen from the origin normalises to (0.6,0.8,0), which gives 0.8 against +Y. In the
    // second case (2,3,6) - (2,3,4) = (0,0,2), which gives 0.8 against (0.6,0,0.8).
    struct {
        vec lightpos, p, n;
        float cosine;
    } cases[] = {
        {vec(3, 4, 0), vec(0, 0, 0), vec(0, 1, 0), 0.8f},
        {vec(2, 3, 6), vec(2, 3, 4), vec(0.6f, 0, 0.8f), 0.8f},
        {vec(0, 0, -5), vec(0, 0, 0), vec(0, 0, 1), -1.0f}, // not clamped
        {vec(0, 7, 0), vec(0, 0, 0), vec(1, 0, 0), 0.0f},
    };
    // All six positioned kinds must answer the same cosine whatever their direction, cone or
    // picture. The projector is built with a null picture, which angcos must not need.
    for (auto const &c : cases) {
        l_point l(c.lightpos);
        l_fadepoint f(c.lightpos);
        l_dpoint d(c.lightpos, vec(0, -1, 0), rgb(1, 1, 1));
        l_spot s(c.lightpos, vec(0, -1, 0), 0.5f);
        l_spotf sf(c.lightpos, vec(0, -1, 0), 0.2f, 0.5f);
        l_projector21 pr(c.lightpos, axis(), nullptr);
        lightpos *all[] = {&l, &f, &d, &s, &sf, &pr};
        for (lightpos *x : all) EXPECT_NEAR(x->angcos(c.n, c.p), c.cosine, 1e-6f);
        // position() is checked only on the plain point light, and it must point at the stored
        // position.
        ASSERT_NE(l.position(), nullptr);
        EXPECT_EQ(l.position()->x, c.lightpos.x);
    }
}

TEST(Lights, ParallelCosineUsesTheDirectionTowardsTheLight)
{
    scene_store w;
    // The light travels along dir; a surface facing against it is lit.
    l_parallel down(rgb(1, 1, 1), vec(0, -2, 0));
    // The direction (0,-2,0), reversed and normalised, is +Y. The point is ignored and the length
    // 2 does not scale the result, so (0.6,0.8,0) gives 0.8 anywhere.
    EXPECT_FLOAT_EQ(down.angcos(vec(0, 1, 0), vec(5, 5, 5)), 1.0f);
    EXPECT_FLOAT_EQ(down.angcos(vec(0.6f, 0.8f, 0), vec(-9, 0, 3)), 0.8f);
    EXPECT_FLOAT_EQ(down.angcos(vec(0, -1, 0), vec(0, 0, 0)), -1.0f);
    // A parallel light has no position, so position() gives null.
    EXPECT_EQ(down.position(), nullptr);
}

TEST(Lights, HighlightCosineOfTheMirroredLightDirection)
{
    scene_store w;
    // Normal +Y at the origin, light up at 45 degrees: the mirrored ray
    // leaves at 45 degrees on the other side.
    l_point l(vec(0, 5, 5));
    // Its direction (0,-1,-1) matches the light travelling from (0,5,5) to the origin, so the
    // parallel and the point light must agree.
    l_parallel par(rgb(1, 1, 1), vec(0, -1, -1));
    // The light from (0,5,5), mirrored in +Y, leaves along (0,1,-1)/sqrt2. An eye at (0,3,-3) lies
    // on that line and gives 1. An eye straight up gives 1/sqrt2, an eye at (0,0,5) gives
    // -1/sqrt2, and the perpendicular (4,0,0) gives 0.
    struct {
        vec eye;
        float cosine;
    } cases[] = {
        {vec(0, 3, -3), 1.0f},
        {vec(0, 2, 0), 0.70710678f},
        {vec(0, 0, 5), -0.70710678f},
        {vec(4, 0, 0), 0.0f},
    };
    for (auto const &c : cases) {
        line view(c.eye, vec(0, 0, 0) - c.eye);
        EXPECT_NEAR(l.angcos2(view, vec(0, 1, 0), vec(0, 0, 0)), c.cosine, 1e-6f);
        EXPECT_NEAR(l.ang2cos2(view, vec(0, 1, 0), vec(0, 0, 0)), c.cosine, 1e-6f);
        EXPECT_NEAR(par.angcos2(view, vec(0, 1, 0), vec(0, 0, 0)), c.cosine, 1e-6f);
    }
}

// ---- the ambient light and the bare colour --------------------------------

TEST(Lights, AmbientAddsItsColourEverywhereAndEmitsNothing)
{
    scene_store w;
    b_total *opaque = w.bln<b_total>();
    surface *plain = w.srf<surface>();
    // Enclosed by an opaque sphere: nothing stops the ambient light.
    w.add(w.shp<sh_sphere>(vec(0, 0, 0), 3.0f), plain, opaque);
    w.index();
    light amb(rgb(0.2f, 0.3f, 0.4f));
    // angcos is 1 even for a normal facing away, so orientation never dims the ambient light.
    // angcos2 is 0, so it adds no highlight.
    EXPECT_EQ(amb.angcos(vec(0, -1, 0), vec(1, 2, 3)), 1.0f);
    EXPECT_EQ(amb.angcos2(line(vec(0, 0, 0), vec(1, 0, 0)), vec(0, 1, 0), vec(1, 2, 3)), 0.0f);
    rgb *c = amb.colpnt(vec(0, 0, 0));
    // Every colpnt form hands back the address of col itself, and no shadow query runs, so the
    // enclosing sphere changes nothing.
    EXPECT_EQ(c, &amb.col);
    expect_rgb(*c, 0.2f, 0.3f, 0.4f, 0.0f);
    EXPECT_EQ(amb.colpnt(vec(0, 0, 0), 0), &amb.col);
    EXPECT_EQ(amb.colpntpm(vec(0, 0, 0)), &amb.col);
    EXPECT_EQ(amb.power(), 0.0f);
    line l(vec(7, 7, 7), vec(1, 1, 1));
    rgb p(9, 9, 9);
    // power 0, and sendphoton leaves both the line and the power as they came in, so the 7s and 9s
    // survive.
    amb.sendphoton(&l, &p);
    EXPECT_EQ(l.origin.x, 7.0f);
    EXPECT_EQ(p.red, 9.0f);
}

TEST(Lights, EveryLightStartsBlackUnlessItsKindSetsAColour)
{
    scene_store w;
    picture4 pic;
    l_point target(vec(0, 0, 0));
    light bare;
    l_light wrap(&target);
    l_fadedist fade(&target);
    l_projector1 p1(vec(0, 0, 0), axis(), &pic);
    l_projector21 p21(vec(0, 0, 0), axis(), &pic);
    l_projector22 p22(vec(0, 0, 0), axis(), &pic, &pic);
    // Among these, only l_projector21col takes a colour. The wrappers do not copy the white of
    // their target.
    light *black[] = {&bare, &wrap, &fade, &p1, &p21, &p22};
    for (light *l : black) expect_rgb(l->col, 0, 0, 0, 0.0f);
    l_projector21col p21c(vec(0, 0, 0), axis(), &pic, rgb(0.1f, 0.2f, 0.3f));
    expect_rgb(p21c.col, 0.1f, 0.2f, 0.3f, 0.0f);
    expect_rgb(target.col, 1, 1, 1, 0.0f);
}

// ---- colour at a point ----------------------------------------------------

TEST(Lights, PointLightsAndTheirFallOff)
{
    scene_store w;
    rgb col(0.5f, 1.0f, 2.0f);
    l_point pt(vec(0, 0, 1), col);
    l_fadepoint fp(vec(0, 0, 1), col);
    // The plain point light does not fall off: at distance 5 it answers the full colour.
    expect_rgb(*pt.colpnt(vec(0, 0, -4)), 0.5f, 1.0f, 2.0f, 0.0f);
    expect_rgb(*pt.colpntpm(vec(0, 0, -4)), 0.5f, 1.0f, 2.0f, 0.0f);
    // 4 pi r^2 with r = 1 and r = 2.
    expect_rgb(*fp.colpnt(vec(0, 0, 0)), 0.5f / 12.566371f, 1.0f / 12.566371f, 2.0f / 12.566371f);
    // fadepoint divides by 4 pi r^2. The point (0,2,1) is 2 from (0,0,1), so the divisor is 4 pi 4
    // = 50.265.
    expect_rgb(*fp.colpnt(vec(0, 2, 1)), 0.5f / 50.265482f, 1.0f / 50.265482f, 2.0f / 50.265482f);
    expect_rgb(*fp.colpntpm(vec(0, 2, 1)), 0.5f / 50.265482f, 1.0f / 50.265482f, 2.0f / 50.265482f);
    // colpnt answers the light's own result buffer, so each call overwrites what the previous call
    // returned.
    EXPECT_EQ(pt.colpnt(vec(0, 0, 0)), &pt.result);
}

// A probe sphere of radius 1 around a light at `at`, counting the shadow
// queries that cross it.
counting_blend *probe_at(scene_store &w, vec const &at)
{
    // The counting blend counts shadow rays crossing this sphere. The sphere encloses the light,
    // so each shadow query from the light crosses it once, and crossings counts the queries.
    counting_blend *probe = w.bln<counting_blend>();
    w.add(w.shp<sh_sphere>(at, 1.0f), w.srf<surface>(), probe);
    w.index();
    return probe;
}

TEST(Lights, DirectedPointLightsWeighByTheCosineAndSkipTheBackHalf)
{
    scene_store w;
    rgb col(1.0f, 0.5f, 0.25f);
    // Points in front, aside and behind.
    counting_blend *probe = probe_at(w, vec(0, 10, 0));
    // The direction (0,-3,0) acts as the unit vector -Y. Points below get their cosine to -Y, and
    // points level with or above the light get 0.
    l_dpoint d(vec(0, 10, 0), vec(0, -3, 0), col);
    l_fadedpoint fd(vec(0, 10, 0), vec(0, -3, 0), col);
    // (10,0,0) lies 10 across and 10 below the light, so its cosine is 1/sqrt2 and its squared
    // distance 200. (0,10,5) is level with the light, so its cosine is 0. (0,20,0) lies behind the
    // light.
    struct {
        vec p;
        float factor;   // cosine, 0 behind
        float dist2;
    } cases[] = {
        {vec(0, 0, 0), 1.0f, 100.0f},
        {vec(10, 0, 0), 0.70710678f, 200.0f},
        {vec(0, 10, 5), 0.0f, 25.0f},
        {vec(0, 20, 0), 0.0f, 100.0f},
    };
    for (auto const &c : cases) {
        probe->crossings = 0;
        rgb got = *d.colpnt(c.p);
        expect_rgb(got, c.factor * 1.0f, c.factor * 0.5f, c.factor * 0.25f);
        // One crossing of the probe sphere when lit, none when dark.
        EXPECT_EQ(probe->crossings, c.factor > 0 ? 1 : 0);
        got = *fd.colpntpm(c.p);
        // fadedpoint also divides by 4 pi r^2: for example, 0.7071 / (12.566 * 200) at (10,0,0).
        float f = c.factor / (12.566371f * c.dist2);
        expect_rgb(got, f, f * 0.5f, f * 0.25f, 1e-7f);
    }
}

// ---- shadows ----------------------------------------------------------------

// What a light gives at the origin with one sphere of radius 1 around
// (0, 5, 0) on the way to it, through each kind of blend; with and without
// a real tree in the octree.
TEST(Lights, ShadowsThroughEachBlendKind)
{
    t_color filter(rgb(0.5f, 0.8f, 1.0f));
    // The shadow ray crosses a chord 2 long through the sphere. The partial blend rgb(2,4,8)
    // passes exp(-2/2), exp(-2/4) and exp(-2/8). The superficial filter applies twice, giving
    // 0.5^2, 0.8^2 and 1.
    struct {
        const char *name;
        std::function<blend *(scene_store &)> make;
        float r, g, b; // fraction of the light that passes
    } blends[] = {
        {"total", [](scene_store &w) { return w.bln<b_total>(); }, 0, 0, 0},
        {"partial", [](scene_store &w) { return w.bln<b_partial>(rgb(2, 4, 8)); }, std::exp(-1.0f), std::exp(-0.5f),
         std::exp(-0.25f)},
        // Filtered at the entry and at the exit.
        {"superficial", [&](scene_store &w) { return w.bln<b_superficial>(&filter); }, 0.25f, 0.64f, 1.0f},
        {"none", [](scene_store &w) { return w.bln<blend>(); }, 1, 1, 1},
    };
    struct {
        const char *name;
        std::function<light *()> make;
    } lights[] = {
        {"point", [] { return new l_point(vec(0, 10, 0), rgb(1, 1, 1)); }},
        {"dirpoint", [] { return new l_dpoint(vec(0, 10, 0), vec(0, -1, 0), rgb(1, 1, 1)); }},
        {"sharpspot", [] { return new l_spot(vec(0, 10, 0), vec(0, -1, 0), rgb(1, 1, 1), 0.3f); }},
        {"softspot", [] { return new l_spotf(vec(0, 10, 0), vec(0, -1, 0), rgb(1, 1, 1), 0.3f, 0.4f); }},
        {"parallel", [] { return new l_parallel(rgb(1, 1, 1), vec(0, -1, 0)); }},
    };
    // Each pair runs first with only the sphere, where no tree is built, and then with far spheres
    // added so a root exists. The assert confirms which road the shadow query took.
    for (bool tree : {false, true}) {
        for (auto const &b : blends) {
            for (auto const &l : lights) {
                scene_store w;
                surface *plain = w.srf<surface>();
                // The unit sphere at (0,5,0) stands on every light's line to the origin, including
                // the parallel light from +Y.
                w.add(w.shp<sh_sphere>(vec(0, 5, 0), 1.0f), plain, b.make(w));
                if (tree) add_far_spheres(w, plain, w.bln<blend>());
                w.index();
                ASSERT_EQ(oct_tree.root != nullptr, tree);
                light *x = w.light(l.make());
                std::string what = std::string(b.name) + " / " + l.name + (tree ? " / tree" : " / list");
                rgb c = *x->colpnt(vec(0, 0, 0));
                EXPECT_NEAR(c.red, b.r, 1e-5f) << what;
                EXPECT_NEAR(c.green, b.g, 1e-5f) << what;
                EXPECT_NEAR(c.blue, b.b, 1e-5f) << what;
                // Off to the side the light passes untouched.
                c = *x->colpnt(vec(3, 0, 0));
                if (l.name != std::string("sharpspot") && l.name != std::string("softspot")) {
                    EXPECT_GT(c.red, 0.5f) << what;
                    EXPECT_GT(c.green, 0.5f) << what;
                }
            }
        }
    }
}

// A surface whose photons leave as caustics.
struct caustic_surface : surface {
    // Returning 1 marks the surface as one that makes caustics.
    char causescaustics() override { return 1; }
};

TEST(Lights, ThePhotonMapRoadLetsCausticSurfacesBlockTheLight)
{
    for (bool tree : {false, true}) {
        scene_store w;
        surface *glassy = w.srf<caustic_surface>();
        w.add(w.shp<sh_sphere>(vec(0, 5, 0), 1.0f), glassy, w.bln<blend>());
        if (tree) add_far_spheres(w, w.srf<surface>(), w.bln<blend>());
        w.index();
        l_point pt(vec(0, 10, 0), rgb(1, 1, 1));
        l_fadepoint fp(vec(0, 10, 0), rgb(1, 1, 1));
        l_spot sp(vec(0, 10, 0), vec(0, -1, 0), rgb(1, 1, 1), 0.3f);
        light *all[] = {&pt, &fp, &sp};
        for (light *l : all) {
            // A sphere with a plain blend lets colpnt through. On the photon-map road, colpntpm
            // treats the caustic-causing surface as a blocker and answers black.
            rgb a = *l->colpnt(vec(0, 0, 0));
            EXPECT_GT(a.red, 0.0f) << tree;
            expect_rgb(*l->colpntpm(vec(0, 0, 0)), 0, 0, 0, 0.0f);
        }
    }
}

// ---- spots ------------------------------------------------------------------

TEST(Lights, SharpSpotLightsInsideItsConeOnly)
{
    scene_store w;
    rgb col(0.3f, 0.6f, 0.9f);
    l_spot s(vec(0, 0, 0), vec(0, 0, 2), col, pi / 4);
    // The direction (0,0,2) is stored normalised.
    EXPECT_FLOAT_EQ(s.dir.z, 1.0f);
    // Being lit needs a cosine strictly above cos(pi/4) = 0.7071, so 0.72 is lit and 0.69 is dark.
    EXPECT_NEAR(s.cosangle, 0.70710678f, 1e-7f);
    struct {
        float cosine;
        bool lit;
    } cases[] = {{1.0f, true}, {0.8f, true}, {0.72f, true}, {0.69f, false}, {0.0f, false}, {-1.0f, false}};
    for (auto const &c : cases) {
        rgb got = *s.colpnt(atcos(c.cosine, 3.0f));
        if (c.lit) expect_rgb(got, 0.3f, 0.6f, 0.9f, 0.0f);
        else expect_rgb(got, 0, 0, 0, 0.0f);
    }
    // A cone of angle 0 has cosine 1: not even its axis is strictly inside.
    l_spot closed(vec(0, 0, 0), vec(0, 0, 1), col, 0.0f);
    expect_rgb(*closed.colpnt(vec(0, 0, 5)), 0, 0, 0, 0.0f);
    // mean(col) * angle / 4 pi.
    EXPECT_NEAR(s.power(), 0.0375f, 1e-6f);
    // The constructor without a colour leaves the spot white.
    EXPECT_EQ(l_spot(vec(0, 0, 0), vec(0, 0, 1), 1.0f).col.red, 1.0f);
}

TEST(Lights, SharpSpotPhotonsLeaveThroughItsCap)
{
    scene_store w;
    l_spot s(vec(1, 2, 3), vec(0, 1, 0), rgb(0.3f, 0.6f, 0.9f), 0.5f);
    // Photons leave within the half-angle 0.5 about +Y. Each carries the colour times (1 - cos
    // 0.5)/2, the cap's share of the whole sphere.
    float cosangle = (float)std::cos(0.5);
    for (int i = 0; i < 500; i++) {
        line l;
        rgb p;
        s.sendphoton(&l, &p);
        EXPECT_EQ(l.origin.y, 2.0f);
        EXPECT_NEAR(skalar(l.direction, l.direction), 1.0f, 1e-5f);
        EXPECT_GE(l.direction.y, cosangle - 1e-5f);
        expect_rgb(p, 0.3f * (1 - cosangle) * 0.5f, 0.6f * (1 - cosangle) * 0.5f, 0.9f * (1 - cosangle) * 0.5f);
    }
}

// col (1 - (1 - t)^2) between the cones, t from 0 at the outer to 1 at the
// inner cosine.
float softrise(float c, float cin, float cout)
{
    if (c > cin) return 1.0f;
    if (c < cout) return 0.0f;
    // t is linear in the cosine. With inner 0.8 and outer 0.4, a cosine of 0.6 gives t = 0.5 and a
    // factor of 1 - 0.25 = 0.75.
    float t = (c - cout) / (cin - cout);
    return 1.0f - (1.0f - t) * (1.0f - t);
}

// Outside their cones the spots answer black without a shadow query; inside
// they ask one.
TEST(Lights, SpotsAskForShadowsInsideTheirConesOnly)
{
    scene_store w;
    counting_blend *probe = probe_at(w, vec(0, 10, 0));
    rgb col(1.0f, 0.5f, 0.25f);
    l_spot sharp(vec(0, 10, 0), vec(0, -1, 0), col, pi / 4);
    l_spotf soft(vec(0, 10, 0), vec(0, -1, 0), col, 0.3f, pi / 4);
    struct {
        vec p;
        bool lit;
    } cases[] = {{vec(0, 0, 0), true}, {vec(5, 0, 0), true}, {vec(20, 0, 0), false}, {vec(0, 20, 0), false}};
    for (light *l : {static_cast<light *>(&sharp), static_cast<light *>(&soft)}) {
        for (auto const &c : cases) {
            probe->crossings = 0;
            rgb got = *l->colpnt(c.p);
            EXPECT_EQ(probe->crossings, c.lit ? 1 : 0) << c.p;
            if (!c.lit) expect_rgb(got, 0, 0, 0, 0.0f);
            else EXPECT_GT(got.red, 0.0f) << c.p;
        }
    }
}

TEST(Lights, SoftSpotRisesFromTheOuterToTheInnerCone)
{
    scene_store w;
    rgb col(1.0f, 0.5f, 0.25f);
    // Built either way round, the cones are the same.
    l_spotf a(vec(0, 0, 0), vec(0, 0, 1), col, std::acos(0.8f), std::acos(0.4f));
    // Swapping the angles gives the same cones: cosinner always holds the larger cosine, 0.8.
    l_spotf b(vec(0, 0, 0), vec(0, 0, 1), col, std::acos(0.4f), std::acos(0.8f));
    // For example, a cosine of 0.5 gives t = 0.25 and 1 - 0.75^2 = 0.4375, while 0.9 lies inside
    // the inner cone and gets the full colour.
    struct {
        float cosine, factor;
    } cases[] = {
        {1.0f, 1.0f}, {0.9f, 1.0f}, {0.6f, 0.75f}, {0.5f, 0.4375f}, {0.3f, 0.0f}, {-0.5f, 0.0f},
    };
    for (l_spotf *s : {&a, &b}) {
        // The table has 1000 steps, so lookups are quantised in the cosine, hence the 0.005
        // tolerance.
        EXPECT_EQ(s->steps, 1000);
        EXPECT_NEAR(s->cosinner, 0.8f, 1e-6f);
        EXPECT_NEAR(s->cosouter, 0.4f, 1e-6f);
        for (auto const &c : cases) {
            rgb got = *s->colpnt(atcos(c.cosine, 2.0f));
            // The table steps by 1/1000 in the cosine.
            expect_rgb(got, c.factor, c.factor * 0.5f, c.factor * 0.25f, 0.005f);
        }
    }
    // mean(col) times the mean angle over 4 pi.
    float mean = (std::acos(0.8f) + std::acos(0.4f)) / 2.0f;
    // The mean colour is (1 + 0.5 + 0.25)/3 = 1.75/3, times the mean of the two angles, over 4 pi.
    EXPECT_NEAR(a.power(), (1.75f / 3.0f) * mean / 12.566371f, 1e-6f);
}

TEST(Lights, SoftSpotWithEqualConesIsSharpAndHasNoNaN)
{
    scene_store w;
    for (float angle : {0.0f, 0.25f, 1.0471976f, 1.5707964f}) {
        // With equal cones, cin - cout is 0. Every table entry must still be finite and either
        // black or the full colour.
        l_spotf s(vec(0, 0, 0), vec(0, 0, 1), rgb(1, 1, 1), angle, angle);
        ASSERT_NE(s.table, nullptr);
        // Reads steps + 3 entries, which the table must hold.
        for (int i = 0; i < s.steps + 3; i++) {
            ASSERT_TRUE(std::isfinite(s.table[i].red)) << angle << " " << i;
            // Every entry is either the full colour or black.
            EXPECT_TRUE(s.table[i].red == 0.0f || s.table[i].red == 1.0f) << angle << " " << i;
        }
        float c = std::cos(angle);
        // A cosine 0.01 inside the edge is full. This is skipped near cosine 1, where c + 0.01
        // would pass 1.
        if (c < 0.99f) expect_rgb(*s.colpnt(atcos(c + 0.01f, 1.0f)), 1, 1, 1, 0.0f);
        expect_rgb(*s.colpnt(atcos(c - 0.01f, 1.0f)), 0, 0, 0, 0.0f);
    }
}

TEST(Lights, SoftSpotWiderThanAHalfSpaceFollowsItsRuleBehindTheLight)
{
    scene_store w;
    float inner = 0.5f, outer = 2.5f;
    float cin = (float)std::cos((double)inner), cout = (float)std::cos((double)outer);
    // The outer angle 2.5 is past pi/2, so cout = cos 2.5 is about -0.80. The cases -0.79 and
    // -0.81 straddle it.
    l_spotf s(vec(0, 0, 0), vec(0, 0, 1), rgb(2, 2, 2), inner, outer);
    for (float c : {0.5f, 0.0f, -0.0004f, -0.3f, -0.6f, -0.79f, -0.81f, -0.95f}) {
        rgb got = *s.colpnt(atcos(c, 1.0f));
        EXPECT_NEAR(got.red, 2.0f * softrise(c, cin, cout), 0.006f) << c;
    }
    // Photons behind the light carry the colour of their own cosine.
    for (int i = 0; i < 2000; i++) {
        line l;
        rgb p;
        s.sendphoton(&l, &p);
        float c = l.direction.z;
        // Photons are drawn down to cout only. Each carries softrise at its own cosine times the
        // cap share (1 - cout)/2.
        ASSERT_GE(c, cout - 1e-4f);
        ASSERT_TRUE(std::isfinite(p.red));
        EXPECT_NEAR(p.red, 2.0f * softrise(c, cin, cout) * (1 - cout) * 0.5f, 0.01f) << c;
    }
}

// ---- projectors -------------------------------------------------------------

TEST(Lights, PlanarProjectorsLookThroughTheirFrame)
{
    scene_store w;
    picture4 front, back;
    back.fill(rgb(0.9f, 0.8f, 0.7f));
    l_projector21 p21(vec(0, 0, 0), axis(), &front);
    l_projector21col p21c(vec(0, 0, 0), axis(), &front, rgb(0.1f, 0.2f, 0.3f));
    l_projector22 p22(vec(0, 0, 0), axis(), &front, &back);
    float s3 = (float)std::sqrt(3.0);
    // Straight ahead, the lookup reads the centre pixel (2,2). Behind the frame, p21 still reads
    // the front picture, p21col gives its own colour, and p22 reads the uniform back picture.
    struct {
        vec p;
        int x, y;        // pixel of the front picture
        bool behind;
    } cases[] = {
        {vec(0, 0, 5), 2, 2, false},      // straight ahead: the centre
        {vec(-1, 0, s3), 1, 2, false},    // 30 degrees towards -X: a quarter left
        {vec(0, 1, s3), 2, 3, false},     // 30 degrees towards +Y
        {vec(0, 0, -5), 2, 2, true},
        {vec(1, 0, -s3), 3, 2, true},
    };
    for (auto const &c : cases) {
        rgb want = front.px(c.x, c.y);
        expect_rgb(*p21.colpnt(c.p), want.red, want.green, want.blue, 1e-5f);
        if (c.behind) {
            expect_rgb(*p21c.colpnt(c.p), 0.1f, 0.2f, 0.3f, 0.0f);
            expect_rgb(*p22.colpnt(c.p), 0.9f, 0.8f, 0.7f, 1e-6f);
        } else {
            expect_rgb(*p21c.colpnt(c.p), want.red, want.green, want.blue, 1e-5f);
            expect_rgb(*p22.colpnt(c.p), want.red, want.green, want.blue, 1e-5f);
        }
    }
    // A turned frame: its X row is world +Z.
    l_projector21 turned(vec(0, 0, 0), axis(vec(0, 0, 1), vec(0, 1, 0), vec(-1, 0, 0)), &front);
    // In the turned frame, world (-sqrt3,0,-1) has frame coordinates (-1,0,sqrt3), the same as the
    // second case, so it reads pixel (1,2).
    rgb want = front.px(1, 2);
    expect_rgb(*turned.colpnt(vec(-s3, 0, -1)), want.red, want.green, want.blue, 1e-5f);
}

TEST(Lights, SphericalProjectorWrapsLongitudeAndLatitude)
{
    scene_store w;
    picture4 pic;
    l_projector1 p(vec(1, 1, 1), axis(), &pic);
    // The directions are taken 3 units out from the light at (1,1,1). Columns 0 to 3 follow
    // quarter turns from +Y through +X, -Y and -X. Row 0 is +Z, row 1 is 45 degrees from +Z, and
    // row 2 is the equator.
    struct {
        vec dir;
        int x, y;
    } cases[] = {
        {vec(0, 1, 0), 0, 2}, {vec(1, 0, 0), 1, 2}, {vec(0, -1, 0), 2, 2},
        {vec(-1, 0, 0), 3, 2}, // negative longitude wraps
        {vec(0, 0, 1), 0, 0},  {vec(0, 1, 1), 0, 1},
    };
    for (auto const &c : cases) {
        rgb want = pic.px(c.x, c.y);
        expect_rgb(*p.colpnt(vec(1, 1, 1) + c.dir * 3.0f), want.red, want.green, want.blue, 1e-5f);
    }
    // Frames made from angles have rows a rounding away from unit length:
    // along such a Z row the cosine comes out above 1, and the lookup still
    // asks for the top row.
    struct recording : bitmap {
        // -1 marks that no lookup has happened.
        float u = -1, v = -1;
        recording()
        {
            width = 4;
            height = 4;
        }
        // Records the position asked for instead of reading pixels, and answers white.
        rgb *getcolintloop(float x, float y) override
        {
            u = x;
            v = y;
            result = rgb(1, 1, 1);
            return &result;
        }
    } rec;
    int found = 0;
    // Sweeps pitch in steps of 0.37 degrees and keeps only frames whose Z row, by rounding, gives
    // itself a cosine above 1.
    for (float pitch = 0.0f; pitch < 360.0f; pitch += 0.37f) {
        axis a = HPB2axis(13.0f, pitch, 7.0f);
        vec v = a.Z * 3.0f;
        if (!(skalar(v, a.Z) / (float)std::sqrt(skalar(v, v)) > 1.0f)) continue;
        found++;
        l_projector1 turned(vec(0, 0, 0), a, &rec);
        turned.colpnt(v);
        // The lookup must ask for row 0 exactly, with a finite column, so an over-unit cosine
        // yields no NaN.
        EXPECT_EQ(rec.v, 0.0f) << pitch;
        EXPECT_TRUE(std::isfinite(rec.u)) << pitch;
    }
    EXPECT_GT(found, 0);
}

TEST(Lights, ProjectorSkipsTheShadowTestWhereItsPictureIsDark)
{
    scene_store w;
    counting_blend *probe = w.bln<counting_blend>();
    w.add(w.shp<sh_sphere>(vec(0, 0, 5), 1.0f), w.srf<surface>(), probe);
    w.index();
    picture4 pic;
    l_projector21 p(vec(0, 0, 0), axis(), &pic);
    // Pixel (2, 2) is bright: the query crosses the probe twice.
    rgb c = *p.colpnt(vec(0, 0, 10));
    EXPECT_GT(c.red, 0.4f);
    // The sphere at (0,0,5) lies between the light and (0,0,10), so the shadow ray enters and
    // leaves it: two crossings.
    EXPECT_EQ(probe->crossings, 2);
    // Just below 1/256 in every channel: dark, no query.
    pic.fill(rgb(0.0039f, 0.0039f, 0.0039f));
    probe->crossings = 0;
    c = *p.colpnt(vec(0, 0, 10));
    // The dark colour is answered as read, with no shadow test.
    expect_rgb(c, 0.0039f, 0.0039f, 0.0039f, 1e-7f);
    EXPECT_EQ(probe->crossings, 0);
    // One channel at 1/256 is bright enough.
    pic.fill(rgb(0.0f, 0.00390625f, 0.0f));
    p.colpnt(vec(0, 0, 10));
    // A single channel at 1/256 = 0.00390625 is enough to run the shadow query.
    EXPECT_EQ(probe->crossings, 2);
}

TEST(Lights, ProjectorPhotonsCarryTheProjectedColour)
{
    scene_store w;
    picture4 pic;
    pic.fill(rgb(0.25f, 0.5f, 0.75f));
    l_projector1 p(vec(0, 0, 0), axis(), &pic);
    // power is -1 here, yet sendphoton still sends photons with the picture's colour.
    EXPECT_EQ(p.power(), -1.0f);
    for (int i = 0; i < 20; i++) {
        line l;
        rgb pw;
        p.sendphoton(&l, &pw);
        EXPECT_NEAR(skalar(l.direction, l.direction), 1.0f, 1e-5f);
        expect_rgb(pw, 0.25f, 0.5f, 0.75f, 1e-6f);
        // sendphoton leaves the photon's direction in shadowline too.
        EXPECT_EQ(p.shadowline.direction.x, l.direction.x);
    }
}

// ---- named-light wrappers ---------------------------------------------------

TEST(Lights, NameWrapperAnswersWithItsTarget)
{
    scene_store w;
    l_fadepoint target(vec(0, 4, 0), rgb(1, 2, 3));
    l_light wrap(&target);
    vec n(0, 1, 0), p(3, 0, 0);
    line view(vec(0, 2, -2), vec(0, -2, 2));
    EXPECT_EQ(wrap.angcos(n, p), target.angcos(n, p));
    EXPECT_EQ(wrap.angcos2(view, n, p), target.angcos2(view, n, p));
    EXPECT_EQ(wrap.ang2cos2(view, n, p), target.ang2cos2(view, n, p));
    // Every colpnt form answers the target's own result buffer.
    EXPECT_EQ(wrap.colpnt(p), &target.result);
    EXPECT_EQ(wrap.colpnt(p, 0), &target.result);
    EXPECT_EQ(wrap.colpntpm(p), &target.result);
    // The target fadepoint sits at (0,4,0), and (3,0,0) is 5 away, so each channel is divided by 4
    // pi 25.
    expect_rgb(*wrap.colpnt(p), 1.0f / (12.566371f * 25), 2.0f / (12.566371f * 25), 3.0f / (12.566371f * 25));
    // The wrapper reports no position, though its target has one.
    EXPECT_EQ(wrap.position(), nullptr);
    // The power is the target's mean colour, (1 + 2 + 3)/3 = 2.
    EXPECT_EQ(wrap.power(), 2.0f);
    line l;
    rgb pw;
    wrap.sendphoton(&l, &pw);
    EXPECT_EQ(l.origin.y, 4.0f);
    expect_rgb(pw, 1, 2, 3, 0.0f);
}

TEST(Lights, FadeWrapperFallsOffFromItsTargetsPosition)
{
    scene_store w;
    l_point pt(vec(0, 2, 0), rgb(1, 2, 4));
    l_fadedist fpt(&pt);
    // center takes the target's position, and factor starts at 1.
    EXPECT_EQ(fpt.center.y, 2.0f);
    EXPECT_EQ(fpt.factor, 1.0f);
    EXPECT_EQ(fpt.position(), nullptr);
    // The origin is 2 from the center, so the divisor is 4 pi 4.
    float f = 1.0f / (12.566371f * 4.0f);
    expect_rgb(*fpt.colpnt(vec(0, 0, 0)), f, 2 * f, 4 * f);
    expect_rgb(*fpt.colpntpm(vec(0, 0, 0)), f, 2 * f, 4 * f);
    EXPECT_EQ(fpt.colpnt(vec(0, 0, 0)), &fpt.result);
    // The point light never emits; wrapped, its power counts positive.
    EXPECT_NEAR(pt.power(), -7.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(fpt.power(), 7.0f / 3.0f, 1e-6f);
    // factor scales the power to 2 * 7/3 and the photon colour to (2,4,8).
    fpt.factor = 2.0f;
    EXPECT_NEAR(fpt.power(), 14.0f / 3.0f, 1e-6f);
    line l;
    rgb pw;
    fpt.sendphoton(&l, &pw);
    expect_rgb(pw, 2, 4, 8, 0.0f);
    // A light without a position falls off from the origin.
    light amb(rgb(1, 1, 1));
    l_fadedist famb(&amb);
    // With no position on the target, center stays at the origin, so (0,0,3) falls off over 4 pi
    // 9.
    EXPECT_EQ(famb.center.x, 0.0f);
    float g = 1.0f / (12.566371f * 9.0f);
    expect_rgb(*famb.colpnt(vec(0, 0, 3)), g, g, g);
    // angcos passes through to the ambient target, which answers 1.
    EXPECT_EQ(famb.angcos(vec(0, -1, 0), vec(0, 0, 3)), 1.0f);
}

// ---- photon powers ----------------------------------------------------------

TEST(Lights, OnlyTheFadingKindsEmitPhotons)
{
    scene_store w;
    rgb col(0.3f, 0.6f, 0.9f); // mean 0.6
    picture4 pic;
    // The directed kinds give a quarter of the point kinds: 0.6 / 4 = 0.15. Each non-fading kind
    // answers the negative of its fading twin, and ambient and parallel answer 0.
    struct {
        const char *name;
        light *l;
        float power;
    } cases[] = {
        {"ambient", new light(col), 0.0f},
        {"point", new l_point(vec(0, 0, 0), col), -0.6f},
        {"fadepoint", new l_fadepoint(vec(0, 0, 0), col), 0.6f},
        {"dirpoint", new l_dpoint(vec(0, 0, 0), vec(0, 1, 0), col), -0.15f},
        {"fadedpoint", new l_fadedpoint(vec(0, 0, 0), vec(0, 1, 0), col), 0.15f},
        {"parallel", new l_parallel(col, vec(0, 1, 0)), 0.0f},
        {"projector21", new l_projector21(vec(0, 0, 0), axis(), &pic), -1.0f},
        {"projector22", new l_projector22(vec(0, 0, 0), axis(), &pic, &pic), -1.0f},
    };
    for (auto const &c : cases) {
        w.light(c.l);
        EXPECT_NEAR(c.l->power(), c.power, 1e-6f) << c.name;
    }
}

TEST(Lights, PointPhotonsGoEverywhereDirectedOnesIntoTheirHemisphere)
{
    scene_store w;
    rgb col(0.4f, 0.8f, 1.2f);
    l_fadepoint fp(vec(1, 2, 3), col);
    l_fadedpoint fd(vec(1, 2, 3), vec(0, 0, -5), col);
    int down = 0;
    for (int i = 0; i < 400; i++) {
        line l;
        rgb p;
        fp.sendphoton(&l, &p);
        // The photon starts at the light's position; the z is checked.
        EXPECT_EQ(l.origin.z, 3.0f);
        EXPECT_NEAR(skalar(l.direction, l.direction), 1.0f, 1e-5f);
        expect_rgb(p, 0.4f, 0.8f, 1.2f, 0.0f);
        if (l.direction.z < 0) down++;
        // The directed light aims along (0,0,-5), so z stays at or below 0, and its photon carries
        // a quarter of the colour, (0.1,0.2,0.3).
        fd.sendphoton(&l, &p);
        EXPECT_NEAR(skalar(l.direction, l.direction), 1.0f, 1e-5f);
        EXPECT_LE(l.direction.z, 1e-6f);
        expect_rgb(p, 0.1f, 0.2f, 0.3f, 1e-7f);
    }
    // Uniform over the sphere: about half go down.
    EXPECT_GT(down, 140);
    // Out of 400 draws, a uniform sphere gives about 200 down; the bounds 140 and 260 allow for
    // noise.
    EXPECT_LT(down, 260);
}

// ---- the order of random draws ------------------------------------------------

float frac(int r) { return (float)r * 4.656613e-10f; }

TEST(Lights, SpotPhotonsDrawTheirCosineBeforeTheirAzimuth)
{
    scene_store w;
    l_spot sharp(vec(0, 0, 0), vec(0, 0, 1), rgb(1, 1, 1), 1.0f);
    l_spotf soft(vec(0, 0, 0), vec(0, 0, 1), rgb(1, 1, 1), 0.3f, 1.2f);
    float cs = (float)std::cos(1.0), cin = (float)std::cos(0.3), cout = (float)std::cos(1.2);
    for (int i = 0; i < 20; i++) {
        // peek_rand gives the values the coming draws will return, so next[0] is the photon's
        // first draw.
        std::vector<int> next = peek_rand(1);
        line l;
        rgb p;
        sharp.sendphoton(&l, &p);
        // The cosine is spread evenly between cos 1 and 1: 1 - u (1 - cos).
        float c = 1.0f - frac(next[0]) * (1.0f - cs);
        EXPECT_NEAR(l.direction.z, c, 2e-5f);

        next = peek_rand(1);
        soft.sendphoton(&l, &p);
        // The soft spot draws over its outer cone, then weights the photon by softrise and the cap
        // share.
        c = 1.0f - frac(next[0]) * (1.0f - cout);
        EXPECT_NEAR(l.direction.z, c, 2e-5f);
        EXPECT_NEAR(p.red, softrise(c, cin, cout) * (1 - cout) * 0.5f, 0.003f);
    }
}

TEST(Lights, DirectedPhotonsDrawTheirCosineThenTheirAzimuth)
{
    scene_store w;
    l_fadedpoint d(vec(0, 0, 0), vec(0, 2, 0), rgb(1, 1, 1));
    for (int i = 0; i < 20; i++) {
        std::vector<int> next = peek_rand(2);
        line l;
        rgb p;
        d.sendphoton(&l, &p);
        // Cosine-weighted: the cosine is the root of the first draw.
        EXPECT_NEAR(l.direction.y, std::sqrt(frac(next[0])), 2e-5f);
    }
}

TEST(Lights, PointPhotonsTakeTheirDirectionFromThreeDraws)
{
    scene_store w;
    l_fadepoint f(vec(0, 0, 0), rgb(1, 1, 1));
    int checked = 0;
    for (int i = 0; i < 20; i++) {
        std::vector<int> next = peek_rand(3);
        // Each draw is centred by subtracting 1073741823, so it becomes a coordinate in a cube
        // around 0. Points farther than 2^30 from the centre are rejected.
        double x = next[0] - 1073741823.0, y = next[1] - 1073741823.0, z = next[2] - 1073741823.0;
        double len = std::sqrt(x * x + y * y + z * z);
        line l;
        rgb p;
        f.sendphoton(&l, &p);
        // A point outside the ball is drawn again; the first one inside
        // gives the direction.
        if (len > 1073741824.0 || len == 0) continue;
        checked++;
        EXPECT_NEAR(l.direction.x, x / len, 1e-5);
        EXPECT_NEAR(l.direction.y, y / len, 1e-5);
        EXPECT_NEAR(l.direction.z, z / len, 1e-5);
    }
    // At least a few of the 20 tries must find all three draws already inside the ball.
    EXPECT_GT(checked, 5);
}

} // namespace
