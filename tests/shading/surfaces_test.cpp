// Direct-shading surfaces: the colour a hit takes from the lights, from a
// texture alone or from a picture, traced through real objects and the
// octree where lights and shadows take part.
#include <cmath>
#include <functional>
#include <string>

#include "expect_colour.h"
#include "geometry/bitmap.h"
#include "language/symbols.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "shading/trace.h"
#include "shading_probes.h"

namespace {

// A light with fixed answers that records what it is asked.
struct fixed_light : light {
    // The test sets diffuse to choose what angcos answers and highlight to choose what angcos2
    // answers, so each surface's cosine branch can be driven directly without real geometry.
    float diffuse = 1.0f, highlight = 0.0f;
    rgb answer = rgb(1, 2, 4);
    // asked counts colour queries through either colpnt overload; precision stays -1 until the
    // overload taking a precision is called.
    int asked = 0;
    int precision = -1;

    float angcos(vec const &, vec const &) override { return diffuse; }
    float angcos2(line const &, vec const &, vec const &) override { return highlight; }
    // The colour is written into result, which light declares, and a pointer to it is handed back,
    // so the caller reads it before the next query overwrites it.
    rgb *colpnt(vec const &) override
    {
        asked++;
        result = answer;
        return &result;
    }
    // The precision is kept and then the one-argument form is called, so asked also counts queries
    // made this way.
    rgb *colpnt(vec const &p, char prec) override
    {
        precision = prec;
        return colpnt(p);
    }
};

// A hit at the origin with normal +Y, seen from (0, 3, -3).
void floorhit(ray &r)
{
    // The direction is not unit: origin + 1 * (0, -3, 3) lands on (0, 0, 0), which matches t and
    // hitpoint.
    r.origin = vec(0, 3, -3);
    r.direction = vec(0, -3, 3);
    r.t = 1.0f;
    r.hitpoint = vec(0, 0, 0);
    r.hitnormal = vec(0, 1, 0);
}

// A 4 x 4 float picture, pixel (x, y) = (x / 4, y / 4, 0.5).
struct picture4 : bmp_float {
    picture4()
    {
        // Row-major storage: red grows with the column and green with the row, so any read can be
        // traced back to the column and row it came from.
        alloc(4, 4);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) pixels[y * 4 + x] = rgb((float)x / 4.0f, (float)y / 4.0f, 0.5f);
    }
    rgb px(int x, int y) const { return pixels[y * 4 + x]; }
};

// ---- pictures of a Lambertian sphere --------------------------------------

// The camera ray from (0, 0, -5) along +Z meets the unit sphere at
// (0, 0, -1) with normal (0, 0, -1).
rgb shoot_sphere()
{
    // From z = -5 the sphere's near side at z = -1 lies 4 units away, so t must be 4 for the
    // colour to belong to that hit.
    ray_primary r(line(vec(0, 0, -5), vec(0, 0, 1)));
    rgb c;
    tracecol(r, c);
    EXPECT_NEAR(r.t, 4.0f, 1e-5f);
    return c;
}

// A byte half-way between two bytes, divided by the cosine it is lit at.
float midbyte(int b, float cosine) { return ((float)b + 0.5f) / 255.0f / cosine; }

// Each light is tested alone on a fresh scene, and then all of them together, to show the
// contributions add.
TEST(Surfaces, LambertianSphereUnderEachLightKindGivesKnownBytes)
{
    struct {
        const char *name;
        std::function<light *()> make;
        int r, g, b;
    } cases[] = {
        // From the hit point, the light lies towards (0, 3, -4): cosine 0.8.
        {"point", [] { return new l_point(vec(0, 3, -5), rgb(midbyte(100, 0.8f), midbyte(150, 0.8f), midbyte(200, 0.8f))); },
         100, 150, 200},
        // Travelling along (0, -3, 4): towards the light (0, 0.6, -0.8).
        {"parallel",
         [] { return new l_parallel(rgb(midbyte(30, 0.8f), midbyte(60, 0.8f), midbyte(90, 0.8f)), vec(0, -3, 4)); },
         30, 60, 90},
        // Whatever the angle.
        {"ambient", [] { return new light(rgb(midbyte(10, 1), midbyte(20, 1), midbyte(40, 1))); }, 10, 20, 40},
        // Behind the surface: nothing.
        {"behind", [] { return new l_point(vec(0, 0, 5), rgb(1, 1, 1)); }, 0, 0, 0},
        {"grazing", [] { return new l_parallel(rgb(1, 1, 1), vec(0, -1, 0)); }, 0, 0, 0},
    };
    for (auto const &c : cases) {
        scene_store w;
        // The sphere's centre is the origin and its radius is 1.
        w.add(w.shp<sh_sphere>(vec(0, 0, 0), 1.0f), w.srf<s_default>(), w.bln<b_total>());
        w.index();
        w.light(c.make());
        bmprgb b = shoot_sphere().tobyte(gamma_exposure());
        EXPECT_EQ(b.red, c.r) << c.name;
        EXPECT_EQ(b.green, c.g) << c.name;
        EXPECT_EQ(b.blue, c.b) << c.name;
    }
    // All of them together add up.
    scene_store w;
    w.add(w.shp<sh_sphere>(vec(0, 0, 0), 1.0f), w.srf<s_default>(), w.bln<b_total>());
    w.index();
    // Behind and grazing add nothing. Red: (100.5 + 30.5 + 10.5) / 255 = 141.5 / 255, and the
    // other channels add up in the same way.
    for (auto const &c : cases) w.light(c.make());
    rgb sum = shoot_sphere();
    // Blue exceeds 1 here, so the sum is checked as floats, before any byte conversion could clip
    // it.
    expect_rgb(sum, 141.5f / 255, 231.5f / 255, 331.5f / 255, 1e-5f);
}

// The sphere at (0, 5, 0) sits between the floor's origin and the light at (0, 10, 0), so the
// shadow ray crosses it from y = 4 to y = 6.
TEST(Surfaces, FloorLitThroughAnOccluderOfEachBlendKind)
{
    t_color filter(rgb(0.5f, 0.8f, 1.0f));
    struct {
        const char *name;
        std::function<blend *(scene_store &)> make;
        float r, g, b;
    } blends[] = {
        {"total", [](scene_store &w) { return w.bln<b_total>(); }, 0, 0, 0},
        {"partial", [](scene_store &w) { return w.bln<b_partial>(rgb(2, 4, 8)); }, std::exp(-1.0f), std::exp(-0.5f),
         std::exp(-0.25f)},
        {"superficial", [&](scene_store &w) { return w.bln<b_superficial>(&filter); }, 0.25f, 0.64f, 1.0f},
    };
    // Each blend runs once with only the two objects and once with the spheres from
    // add_far_spheres, labelled list and tree in the trace.
    for (bool tree : {false, true}) {
        for (auto const &b : blends) {
            scene_store w;
            surface *lambert = w.srf<s_default>();
            w.add(w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), lambert, w.bln<b_total>());
            w.add(w.shp<sh_sphere>(vec(0, 5, 0), 1.0f), lambert, b.make(w));
            if (tree) add_far_spheres(w, lambert, w.bln<b_total>());
            w.index();
            w.light(new l_point(vec(0, 10, 0), rgb(1, 1, 1)));
            // Looking down at the origin past the occluder.
            ray_primary r(line(vec(3, 10, -10), vec(-3, -10, 10)));
            rgb c;
            tracecol(r, c);
            EXPECT_NEAR(r.t, 1.0f, 1e-5f);
            SCOPED_TRACE(std::string(b.name) + (tree ? " tree" : " list"));
            expect_rgb(c, b.r, b.g, b.b, 1e-5f);
            // Beside the shadow the floor takes the light at its cosine.
            ray_primary r2(line(vec(3, 10, -10), vec(0, -10, 10)));
            tracecol(r2, c);
            float cosine = 10.0f / (float)std::sqrt(109.0);
            expect_rgb(c, cosine, cosine, cosine, 1e-5f);
        }
    }
}

// ---- highlights -------------------------------------------------------------

TEST(Surfaces, HighlightCutoffFollowsTheExponent)
{
    struct {
        float exponent, cutoff;
    } cases[] = {{1.0f, 0.00390625f}, {2.0f, 0.0625f}, {4.0f, 0.25f}, {8.0f, 0.5f}};
    for (auto const &c : cases) EXPECT_FLOAT_EQ(s_reflect(c.exponent).cutoff, c.cutoff) << c.exponent;
    EXPECT_FLOAT_EQ(s_reflect().exponent, 1.0f);
    EXPECT_FLOAT_EQ(s_reflect().cutoff, 0.00390625f);
}

// col starts at 9 so the test shows that getcol overwrites rather than adds. At exactly the cutoff
// the light is not even asked for its colour.
TEST(Surfaces, HighlightAtTheCutoffCostsNothingAndAboveItAddsAtLeastOne256th)
{
    scene_store w;
    fixed_light *l = w.light(new fixed_light);
    ray r;
    floorhit(r);
    for (float exponent : {1.0f, 2.0f, 4.0f}) {
        s_reflect s(exponent);
        rgb col(9, 9, 9);
        l->highlight = s.cutoff;
        l->asked = 0;
        s.getcol(r, col);
        expect_rgb(col, 0, 0, 0, 0.0f);
        EXPECT_EQ(l->asked, 0) << exponent;
        // Just above the cutoff, cos^exponent is just above 1 / 256. Times the answer (1, 2, 4),
        // that puts red just over 1 / 256 and blue over 4 / 256.
        l->highlight = std::nextafter(s.cutoff, 2.0f);
        s.getcol(r, col);
        EXPECT_EQ(l->asked, 1) << exponent;
        EXPECT_GE(col.red, 1.0f / 256.0f) << exponent;
        EXPECT_LT(col.red, 1.01f / 256.0f) << exponent;
        EXPECT_GE(col.blue, 4.0f / 256.0f) << exponent;
    }
    // cos^exponent: 0.5^2.
    s_reflect two(2.0f);
    l->highlight = 0.5f;
    rgb col;
    two.getcol(r, col);
    expect_rgb(col, 0.25f, 0.5f, 1.0f);
}

// The surface is s_reflect with exponent 2, so the colour is the light's colour times cos^2 of the
// angle from the mirror direction, with no diffuse term.
TEST(Surfaces, HighlightOfAPointLightSeenAlongItsMirrorDirection)
{
    scene_store w;
    w.add(w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), w.srf<s_reflect>(2.0f), w.bln<b_total>());
    w.index();
    w.light(new l_point(vec(0, 5, 5), rgb(0.5f, 0.25f, 1.0f)));
    struct {
        vec eye;
        float factor;
    } cases[] = {
        {vec(0, 3, -3), 1.0f},  // on the mirror direction
        {vec(0, 2, 0), 0.5f},   // 45 degrees off: cos^2
        {vec(0, 1, 3), 0.0f},   // facing the light's side: no highlight
    };
    for (auto const &c : cases) {
        ray_primary r(line(c.eye, vec(0, 0, 0) - c.eye));
        rgb col;
        tracecol(r, col);
        expect_rgb(col, 0.5f * c.factor, 0.25f * c.factor, 1.0f * c.factor, 1e-5f);
    }
}

// With b = 0.5 the factor is (cos^2 - (1 - b)) / b. For example, 0.9 gives (0.81 - 0.5) / 0.5. The
// square of 0.7071 reaches exactly 0.5 and gives 0, and -0.9 gives 0 although its square is 0.81.
TEST(Surfaces, SquaredHighlightRisesAboveOneMinusB)
{
    scene_store w;
    fixed_light *l = w.light(new fixed_light);
    ray r;
    floorhit(r);
    s_reflect2 s(0.5f);
    struct {
        float cosine, factor;
    } cases[] = {{1.0f, 1.0f}, {0.9f, (0.81f - 0.5f) / 0.5f}, {0.7f, 0.0f}, {0.70710678f, 0.0f}, {-0.9f, 0.0f}};
    for (auto const &c : cases) {
        l->highlight = c.cosine;
        rgb col;
        s.getcol(r, col);
        expect_rgb(col, c.factor, 2 * c.factor, 4 * c.factor, 1e-5f);
    }
}

// ---- the direct-light sums ---------------------------------------------------

TEST(Surfaces, ShadedKindsTakeCosineShadowAndTextureAsTheirKindSays)
{
    scene_store w;
    t_color *tex = w.tex<t_color>(rgb(0.5f, 0.25f, 1.0f));
    fixed_light *l = w.light(new fixed_light);
    // col is the light's own colour, which only the shadowless kind reads. The others take the
    // answer (1, 2, 4) from colpnt.
    l->col = rgb(8, 8, 8);
    ray r;
    floorhit(r);
    struct {
        const char *name;
        surface *s;
        float cosine;
        rgb want;
    } cases[] = {
        {"default", w.srf<s_default>(), 0.5f, rgb(0.5f, 1.0f, 2.0f)},
        {"shaded", w.srf<s_shadedshadowed_p>(tex), 0.5f, rgb(0.25f, 0.25f, 2.0f)},
        // Full colour whatever the angle.
        {"colored", w.srf<s_shadowed_p>(tex), 0.1f, rgb(0.5f, 0.5f, 4.0f)},
        // The light's own colour, no shadow query.
        {"unshadowed", w.srf<s_shaded>(), 0.5f, rgb(4, 4, 4)},
    };
    for (auto const &c : cases) {
        // Zero and negative cosines must give black with no colour query. col starts at 7 to catch
        // kinds that leave it untouched.
        for (float cosine : {c.cosine, 0.0f, -0.5f}) {
            l->diffuse = cosine;
            l->asked = 0;
            rgb col(7, 7, 7);
            c.s->getcol(r, col);
            if (cosine > 0) expect_rgb(col, c.want.red, c.want.green, c.want.blue, 1e-6f);
            else expect_rgb(col, 0, 0, 0, 0.0f);
            bool queried = cosine > 0 && c.name != std::string("unshadowed");
            EXPECT_EQ(l->asked, queried ? 1 : 0) << c.name << " " << cosine;
        }
    }
}

// Lights that write what they are asked into one log.
struct logging_light : light {
    std::string *log;
    char name;
    float diffuse, highlight;
    logging_light(std::string *l, char n, float d, float h) : log(l), name(n), diffuse(d), highlight(h) {}
    float angcos(vec const &, vec const &) override
    {
        *log += name;
        *log += "a ";
        return diffuse;
    }
    float angcos2(line const &, vec const &, vec const &) override
    {
        *log += name;
        *log += "h ";
        return highlight;
    }
    rgb *colpnt(vec const &) override
    {
        *log += name;
        *log += "c ";
        result = rgb(1, 1, 1);
        return &result;
    }
    rgb *colpnt(vec const &, char) override
    {
        *log += name;
        *log += "p ";
        result = rgb(1, 1, 1);
        return &result;
    }
};

TEST(Surfaces, LightsAreAskedInListOrderEachCosineBeforeItsShadow)
{
    scene_store w;
    std::string log;
    // The second light faces away and lies below every cutoff.
    w.light(new logging_light(&log, '1', 0.5f, 0.9f));
    // 0.001 is below s_reflect(2)'s cutoff of 1 / 16, yet above zero.
    w.light(new logging_light(&log, '2', -0.5f, 0.001f));
    w.light(new logging_light(&log, '3', 0.25f, 0.8f));
    t_color tex(rgb(1, 1, 1));
    picture4 pic;
    struct {
        const char *name;
        surface *s;
        const char *want;
    } cases[] = {
        {"default", w.srf<s_default>(), "1a 1c 2a 3a 3c "},
        {"shaded", w.srf<s_shadedshadowed_p>(&tex), "1a 1p 2a 3a 3p "},
        {"colored", w.srf<s_shadowed_p>(&tex), "1a 1c 2a 3a 3c "},
        {"unshadowed", w.srf<s_shaded>(), "1a 2a 3a "},
        {"reflect", w.srf<s_reflect>(2.0f), "1h 1c 2h 3h 3c "},
        {"shademap", w.srf<s_shademap>(&tex, &pic, 1.0f), "1a 1c 2a 3a 3c "},
        // Above 0 is enough for the picture kind: no cutoff.
        {"reflectmap", w.srf<s_reflectmap>(&tex, &pic, 1.0f), "1h 1c 2h 2c 3h 3c "},
    };
    ray r;
    floorhit(r);
    for (auto const &c : cases) {
        log.clear();
        rgb col;
        c.s->getcol(r, col);
        EXPECT_EQ(log, c.want) << c.name;
    }
}

// The precision reaches the light as 1 for a default ray and as 0 once mode_aprox has been called
// on it.
TEST(Surfaces, ShadedKindPassesTheRaysPrecisionToTheLights)
{
    scene_store w;
    fixed_light *l = w.light(new fixed_light);
    t_color tex(rgb(1, 1, 1));
    s_shadedshadowed_p s(&tex);
    ray r;
    floorhit(r);
    rgb col;
    s.getcol(r, col);
    EXPECT_EQ(l->precision, 1);
    r.mode_aprox();
    s.getcol(r, col);
    EXPECT_EQ(l->precision, 0);
}

// At the floor hit the light straight above has cosine 1, so s_shaded returns exactly the light's
// colour, with no shadow test through the sphere.
TEST(Surfaces, ShadowlessShadingReadsTheLightColourSoWrappersAddNothing)
{
    scene_store w;
    // An opaque sphere between the floor and the light does not matter.
    w.add(w.shp<sh_sphere>(vec(0, 5, 0), 1.0f), w.srf<surface>(), w.bln<b_total>());
    w.index();
    l_point *named = new l_point(vec(0, 10, 0), rgb(0.5f, 0.5f, 0.5f));
    // named goes into deflghts, and only l_light and l_fadedist wrap it.
    deflghts.add(named);
    ray r;
    floorhit(r);
    s_shaded s;
    rgb col;
    w.light(new l_point(vec(0, 10, 0), rgb(0.25f, 0.5f, 1.0f)));
    s.getcol(r, col);
    expect_rgb(col, 0.25f, 0.5f, 1.0f, 0.0f);
    // Wrappers of named lights carry a black colour of their own.
    w.light(new l_light(named));
    w.light(new l_fadedist(named));
    s.getcol(r, col);
    expect_rgb(col, 0.25f, 0.5f, 1.0f, 0.0f);
    // While the shadowed sum sees the sphere.
    s_default d;
    d.getcol(r, col);
    expect_rgb(col, 0, 0, 0, 0.0f);
}

TEST(Surfaces, WithoutLightsTheLightKindsAreBlack)
{
    scene_store w;
    t_color tex(rgb(1, 1, 1));
    picture4 pic;
    s_default a;
    s_shadedshadowed_p b(&tex);
    s_shadowed_p c(&tex);
    s_shaded d;
    s_reflect e(3.0f);
    s_reflect2 f(0.3f);
    s_shademap g(&tex, &pic, 2.0f);
    s_reflectmap h(&tex, &pic, 2.0f);
    surface *all[] = {&a, &b, &c, &d, &e, &f, &g, &h};
    ray r;
    floorhit(r);
    // No lights are added, so every light-driven kind must clear the starting 5 to black.
    for (surface *s : all) {
        rgb col(5, 5, 5);
        s->getcol(r, col);
        expect_rgb(col, 0, 0, 0, 0.0f);
    }
}

// ---- light-independent kinds -----------------------------------------------

TEST(Surfaces, CosineGreyKeepsItsSign)
{
    scene_store w;
    w.light(new light(rgb(5, 5, 5))); // ignored
    t_color tex(rgb(0.5f, 0.25f, 1.0f));
    s_coscolor s(&tex);
    struct {
        vec dir, n;
        float grey;
    } cases[] = {
        {vec(0, 0, 1), vec(0, 0, -1), 1.0f},   // head-on
        {vec(0, 0, 1), vec(0, 0, 1), -1.0f},   // from behind
        {vec(0, 0, 2), vec(0, 0, -1), 2.0f},   // the direction is not made unit
        {vec(0.6f, 0, 0.8f), vec(0, 0, -1), 0.8f},
        {vec(1, 0, 0), vec(0, 0, -1), 0.0f},
    };
    for (auto const &c : cases) {
        ray r;
        r.origin = vec(0, 0, -5);
        r.direction = c.dir;
        r.hitpoint = vec(0, 0, 0);
        r.hitnormal = c.n;
        rgb col;
        s.getcol(r, col);
        expect_rgb(col, 0.5f * c.grey, 0.25f * c.grey, c.grey, 1e-6f);
    }
}

TEST(Surfaces, ColourBlackAndLuminousKinds)
{
    scene_store w;
    w.light(new light(rgb(5, 5, 5))); // ignored by all of them
    t_color tex(rgb(0.5f, 0.25f, 1.0f));
    ray r;
    floorhit(r);
    rgb col(3, 3, 3);
    // s_color replaces col with the texture colour. It does not multiply col by it.
    s_color(&tex).getcol(r, col);
    expect_rgb(col, 0.5f, 0.25f, 1.0f, 0.0f);
    s_black().getcol(r, col);
    expect_rgb(col, 0, 0, 0, 0.0f);

    // s_light hands back its texture from illuminate and emits its colour for a default ray, but
    // gives black once mode_aprox has been set.
    s_light lum(&tex);
    EXPECT_EQ(lum.illuminate(), &tex);
    lum.getcol(r, col);
    expect_rgb(col, 0.5f, 0.25f, 1.0f, 0.0f);
    r.mode_aprox();
    col = rgb(3, 3, 3);
    lum.getcol(r, col);
    expect_rgb(col, 0, 0, 0, 0.0f);

    e_subfacedata patch;
    patch.position = vec(1, 2, 3);
    patch.correction = rgb(0.1f, 0.2f, 0.3f);
    // getradiosity writes emission from the texture and zero reflectance, and leaves correction as
    // it was.
    lum.getradiosity(&patch);
    expect_rgb(patch.emission, 0.5f, 0.25f, 1.0f, 0.0f);
    expect_rgb(patch.reflectance, 0, 0, 0, 0.0f);
    expect_rgb(patch.correction, 0.1f, 0.2f, 0.3f, 0.0f);
    EXPECT_EQ(s_color(&tex).illuminate(), nullptr);
}

TEST(Surfaces, NoKindChangesOrKeepsAPhoton)
{
    scene_store w;
    t_color tex(rgb(0.5f, 0.5f, 0.5f));
    picture4 pic;
    s_default a;
    s_shadedshadowed_p b(&tex);
    s_shadowed_p c(&tex);
    s_shaded d;
    s_coscolor e(&tex);
    s_color f(&tex);
    s_black g;
    s_light h(&tex);
    s_reflect i(4.0f);
    s_reflect2 j;
    s_shademap k(&tex, &pic, 1.0f);
    s_reflectmap l(&tex, &pic, 1.0f);
    s_envmap m(axis(), &pic);
    // Every kind here leaves the photon unchanged, uses no photon map, causes no caustics, has
    // size 0 and starts with the shared _stdbum bump.
    surface *all[] = {&a, &b, &c, &d, &e, &f, &g, &h, &i, &j, &k, &l, &m};
    ray r;
    floorhit(r);
    for (surface *s : all) {
        rgb p(0.25f, 0.5f, 0.75f);
        s->putcol(r, p);
        expect_rgb(p, 0.25f, 0.5f, 0.75f, 0.0f);
        EXPECT_EQ(s->usesphotonmap(), uses_no_map);
        EXPECT_EQ(s->causescaustics(), 0);
        EXPECT_EQ(s->dissize(), 0.0f);
        EXPECT_EQ(s->mybump, &_stdbum);
    }
}

// ---- picture kinds ------------------------------------------------------------

TEST(Surfaces, ShadeMapReadsTheMiddleRowUpToTheCentreColumn)
{
    scene_store w;
    t_color tex(rgb(1, 1, 0.5f));
    picture4 pic;
    fixed_light *l = w.light(new fixed_light);
    l->answer = rgb(1, 2, 4);
    s_shademap s(&tex, &pic, 3.0f);
    s_reflectmap sr(&tex, &pic, 3.0f);
    ray r;
    floorhit(r);
    // x = width * cos / 2 on the middle row; 0.25 falls between columns
    // 0 and 1.
    struct {
        float cosine;
        rgb pixel;
    } cases[] = {
        {1.0f, pic.px(2, 2)},
        {0.5f, pic.px(1, 2)},
        {0.25f, (pic.px(0, 2) + pic.px(1, 2)) * 0.5f},
    };
    for (auto const &c : cases) {
        // The expected colour is the picture pixel times the light's answer times the brightness
        // of 3 times the texture.
        rgb want = c.pixel * rgb(1, 2, 4) * 3.0f * rgb(1, 1, 0.5f);
        l->diffuse = c.cosine;
        l->highlight = -1.0f;
        rgb col;
        s.getcol(r, col);
        expect_rgb(col, want.red, want.green, want.blue, 1e-5f);
        sr.getcol(r, col);
        expect_rgb(col, 0, 0, 0, 0.0f);
        l->diffuse = -1.0f;
        l->highlight = c.cosine;
        sr.getcol(r, col);
        expect_rgb(col, want.red, want.green, want.blue, 1e-5f);
        s.getcol(r, col);
        expect_rgb(col, 0, 0, 0, 0.0f);
    }
}

// Light 2 times brightness 0.5 times a white texture is 1. With the light straight above, the
// cosine is 1, so the colour is exactly pixel (2, 2).
TEST(Surfaces, ShadeMapUnderARealLightStraightAbove)
{
    scene_store w;
    t_color tex(rgb(1, 1, 1));
    picture4 pic;
    s_shademap *s = w.srf<s_shademap>(&tex, &pic, 0.5f);
    w.add(w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), s, w.bln<b_total>());
    w.index();
    w.light(new l_point(vec(0, 4, 0), rgb(2, 2, 2)));
    ray_primary r(line(vec(0, 2, -2), vec(0, -2, 2)));
    rgb col;
    tracecol(r, col);
    rgb want = pic.px(2, 2);
    expect_rgb(col, want.red, want.green, want.blue, 1e-5f);
}

TEST(Surfaces, EnvironmentMapLooksUpTheNormalsDirection)
{
    scene_store w;
    w.light(new light(rgb(5, 5, 5))); // ignored
    picture4 pic;
    s_envmap s(axis(), &pic);
    // The sphere mapping's pole is Y; longitude runs from +X (u 0.5)
    // towards +Z (u 0.25).
    struct {
        vec n;
        int x, y;
    } cases[] = {
        {vec(1, 0, 0), 2, 2}, {vec(0, 0, 1), 1, 2}, {vec(0, 0, -1), 3, 2}, {vec(0, 1, 0), 2, 0}, {vec(0, 0, -7), 3, 2},
    };
    ray r;
    floorhit(r);
    for (auto const &c : cases) {
        r.hitnormal = c.n;
        rgb col;
        s.getcol(r, col);
        rgb want = pic.px(c.x, c.y);
        expect_rgb(col, want.red, want.green, want.blue, 1e-5f);
    }
    // A turned frame: world +Z is its X row.
    s_envmap turned(axis(vec(0, 0, 1), vec(0, 1, 0), vec(-1, 0, 0)), &pic);
    r.hitnormal = vec(0, 0, 1); // the frame's +X
    rgb col;
    turned.getcol(r, col);
    rgb want = pic.px(2, 2);
    expect_rgb(col, want.red, want.green, want.blue, 1e-5f);
}

// ---- bump ownership -------------------------------------------------------

struct counted_bump : bump {
    // deleted counts every counted_bump destroyed, so the test can tell which bumps were released
    // and when.
    static int deleted;
    ~counted_bump() override { deleted++; }
};
int counted_bump::deleted = 0;

// The counter is reset first because it is static and would otherwise carry counts from earlier
// runs.
TEST(Surfaces, TheSurfaceIsTheOneOwnerOfItsBump)
{
    counted_bump::deleted = 0;
    {
        sl_surface holder;
        surface *s = new s_default;
        s->changebump(new counted_bump);
        // Replacing releases the old bump, never the shared one.
        s->changebump(new counted_bump);
        EXPECT_EQ(counted_bump::deleted, 1);
        // Once holder has the surface, leaving the block releases the surface together with its
        // second bump, bringing the count to 2.
        holder.setdata(s);
    }
    EXPECT_EQ(counted_bump::deleted, 2);
    {
        s_default s;
        // Replacing _stdbum leaves the shared bump alive. Only the counted bump installed after it
        // is released when s goes out of scope, bringing the count to 3.
        s.changebump(&_stdbum);
        s.changebump(new counted_bump);
    }
    EXPECT_EQ(counted_bump::deleted, 3);
}

} // namespace
