// Glass: Snell's law through slabs, total internal reflection at known
// angles, the inner step limits, absorption over known path lengths, and the
// see-through kinds.
#include <cmath>
#include <memory>

#include "expect_colour.h"
#include "shading/surfaces_mirror.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

class Glass : public glass_test {};

const double e1 = std::exp(-1.0), ehalf = std::exp(-0.5);

// A ray in the xy plane at incidence angle theta (radians) to the downward
// vertical, moving towards +x.
vec incident(double theta) { return unitv(std::sin(theta), -std::cos(theta), 0); }

// One kind of glass, made fresh for every case.
struct glass_kind {
    const char *name;
    std::function<surface *()> make;
};

// Every glass kind with index 1.5 and no absorption worth the name.
std::vector<glass_kind> clear_kinds(texture *white)
{
    return {
        {"glass", [] { return new s_glass(1.5f); }},
        {"sglass", [white] { return new s_sglass(1.5f, white); }},
        {"glasstransparent", [] { return new s_glasstransparent(1.5f, rgb(1e30f, 1e30f, 1e30f)); }},
        {"glass2", [] { return new s_glass2(1.5f); }},
        {"sglass2", [white] { return new s_sglass2(1.5f, white); }},
        {"glasstransparent2", [] { return new s_glasstransparent2(1.5f, rgb(1e30f, 1e30f, 1e30f)); }},
    };
}

// Through a slab of thickness T the ray leaves parallel to itself, shifted
// along x by T tan(theta_r) with sin(theta_r) = sin(theta) / 1.5.
TEST_F(Glass, SlabBendsTheRayBySnellsLawAndReleasesItParallel)
{
    logging_texture white(rgb(1, 1, 1));
    const double T = 4.0;
    for (auto const &kind : clear_kinds(&white)) {
        for (double theta : {0.0, 0.3, 0.7, 1.2}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(theta));
            std::unique_ptr<surface> s(kind.make());
            objs.delall();
            oct_tree.oct_exit();
            sky.seen.clear();
            put(box(vec(0, 0, 0), 1000, (float)T / 2, 1000), s.get());
            build();
            vec d = incident(theta);
            vec from = vec(0, (float)T / 2, 0) - d * 10.0f;
            look(from, d);
            ASSERT_EQ(sky.seen.size(), 1u);
            double thr = std::asin(std::sin(theta) / 1.5);
            EXPECT_VEC_NEAR(sky.seen[0].direction, d, 3e-6);
            EXPECT_NEAR(sky.seen[0].origin.y, -T / 2, 1e-5);
            EXPECT_NEAR(sky.seen[0].origin.x, T * std::tan(thr), 2e-5);
        }
    }
}

// A ray entering the top of a tall box meets its side beyond the critical
// angle (cos theta_r > 1/1.5 always holds there), reflects totally, and
// leaves through the bottom with its x component turned.
TEST_F(Glass, TotalInternalReflectionAtTheSideOfABox)
{
    logging_texture white(rgb(1, 1, 1));
    std::vector<glass_kind> kinds = clear_kinds(&white);
    kinds.resize(3); // the single-interface kinds meet each face on its own
    for (auto const &kind : kinds) {
        for (double theta : {0.4, 0.8, 1.3}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(theta));
            std::unique_ptr<surface> s(kind.make());
            objs.delall();
            oct_tree.oct_exit();
            sky.seen.clear();
            // x in [-1, 1]; the height makes the unfolded path cross 2 in x,
            // so the ray meets one side once and leaves at x = 0.
            double thr = std::asin(std::sin(theta) / 1.5);
            float half = (float)(1.0 / std::tan(thr));
            put(box(vec(0, 0, 0), 1, half, 5), s.get());
            build();
            vec d = incident(theta);
            look(vec(0, half, 0) - d * 3.0f, d);
            ASSERT_EQ(sky.seen.size(), 1u);
            EXPECT_VEC_NEAR(sky.seen[0].direction, vec(-d.x, d.y, d.z), 3e-6);
            EXPECT_NEAR(sky.seen[0].origin.x, 0.0, 1e-4);
            EXPECT_NEAR(sky.seen[0].origin.y, -half, 1e-4);
        }
    }
}

// Single-interface glass decides the side by the normal: from inside
// (n.d >= 0) it reflects totally beyond the critical angle and refracts by
// Snell's law below it.
TEST_F(Glass, SingleInterfaceFromInsideAroundTheCriticalAngle)
{
    s_glass2 g(1.5f);
    recorder floor;
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &g);
    build();
    struct {
        double e; // cosine to the normal
        bool total;
    } table[] = {{0.5, true}, {0.74, true}, {0.75, false}, {0.9, false}, {1.0, false}};
    for (auto const &row : table) {
        SCOPED_TRACE(row.e);
        sky.seen.clear();
        vec d((float)std::sqrt(1 - row.e * row.e), (float)row.e, 0);
        ray r;
        hit(r, vec(0, -5, 0) - d * 1.0f, d);
        rgb c;
        g.getcol(r, c);
        ASSERT_EQ(sky.seen.size(), 1u);
        if (row.total) {
            EXPECT_VEC_NEAR(sky.seen[0].direction, vec(d.x, -d.y, 0), 2e-6);
        } else {
            double st = 1.5 * d.x;
            EXPECT_VEC_NEAR(sky.seen[0].direction, vec((float)st, (float)std::sqrt(1 - st * st), 0), 2e-6);
        }
    }
}

// With an index below 1 a grazing ray is mirrored where it would enter.
TEST_F(Glass, IndexBelowOneMirrorsGrazingRaysAtTheEntry)
{
    for (int kind = 0; kind < 2; kind++) {
        std::unique_ptr<surface> g(kind ? (surface *)new s_glass2(0.5f) : (surface *)new s_glass(0.5f));
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(box(vec(0, -5, 0), 100, 5, 100), g.get());
        build();
        // sin 50 deg > 0.5: no refraction into a medium of relative index 2.
        vec d = incident(50 * M_PI / 180);
        look(vec(0, 0, 0) - d * 5.0f, d);
        ASSERT_EQ(sky.seen.size(), 1u);
        EXPECT_VEC_NEAR(sky.seen[0].direction, vec(d.x, -d.y, 0), 2e-6);
        EXPECT_NEAR(sky.seen[0].origin.y, 0.0f, 1e-5);
    }
}

TEST_F(Glass, HeadOnThroughASphereUnbent)
{
    s_glass g(1.5f);
    put(new sh_sphere(vec(0, 0, 0), 3), &g);
    build();
    look(vec(0, 0, 10), vec(0, 0, -1));
    ASSERT_EQ(sky.seen.size(), 1u);
    EXPECT_VEC_NEAR(sky.seen[0].direction, vec(0, 0, -1), 1e-6);
    EXPECT_VEC_NEAR(sky.seen[0].origin, vec(0, 0, -3), 1e-5);
}

// A solid glass with no far side gives black and drops photons.
TEST_F(Glass, OpenSolidGlassIsBlack)
{
    sky.sky = [](vec const &) { return rgb(1, 1, 1); };
    logging_texture white(rgb(1, 1, 1));
    std::unique_ptr<surface> kinds[] = {std::unique_ptr<surface>(new s_glass(1.5f)),
                                        std::unique_ptr<surface>(new s_sglass(1.5f, &white)),
                                        std::unique_ptr<surface>(new s_glasstransparent())};
    for (auto &s : kinds) {
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), s.get());
        build();
        rgb c = look(vec(0, 5, 0), vec(0.3f, -1, 0));
        EXPECT_RGB_NEAR(c, rgb(0, 0, 0), 0);
        EXPECT_TRUE(sky.seen.empty());
        rgb p = shoot(vec(0, 5, 0), vec(0.3f, -1, 0), rgb(1, 1, 1));
        EXPECT_TRUE(sky.seen.empty());
        EXPECT_RGB_NEAR(p, rgb(1, 1, 1), 0); // never passed on, never changed
    }
    EXPECT_TRUE(white.points.empty());
}

// A light pipe: a long box entered through its end face. Inside, the ray
// reflects totally off the long faces (their incidence cosine sin(theta_r)
// stays below sqrt(1 - 1/1.5^2)) and leaves through the far end. Each inner
// step is one bare distance query; the reflections before the far end
// decide whether the step limit is reached.
struct light_pipe {
    double length, height, y0, theta;
    int reflections() const
    {
        double thr = std::asin(std::sin(theta) / 1.5);
        double x = y0 / std::tan(thr), step = height / std::tan(thr);
        int n = 0;
        while (x < length) {
            n++;
            x += step;
        }
        return n;
    }
    double inner_length() const { return length / std::cos(std::asin(std::sin(theta) / 1.5)); }
};

class GlassPipe : public glass_test {
protected:
    void pipe(surface *s, light_pipe const &p)
    {
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(box(vec((float)p.length / 2, (float)p.height / 2, 0), (float)p.length / 2, (float)p.height / 2, 10), s);
        build();
    }
    rgb through(light_pipe const &p)
    {
        vec d = unitv(std::cos(p.theta), -std::sin(p.theta), 0);
        return look(vec(0, (float)p.y0, 0) - d * 2.0f, d);
    }
};

TEST_F(GlassPipe, StepLimits)
{
    sky.sky = [](vec const &) { return rgb(2, 3, 4); };
    light_pipe five{50, 4, 2, 0.6}, twelve{150, 4, 2, 0.6};
    ASSERT_EQ(five.reflections(), 5);
    ASSERT_GE(twelve.reflections(), 10);

    s_glass g(1.5f);
    pipe(&g, five);
    EXPECT_RGB_NEAR(through(five), rgb(2, 3, 4), 0);
    ASSERT_EQ(sky.seen.size(), 1u);
    EXPECT_NEAR(sky.seen[0].origin.x, 50.0, 1e-3);
    // It leaves through the far end at the angle it came in with.
    EXPECT_VEC_NEAR(sky.seen[0].direction, unitv(std::cos(0.6), (5 % 2 ? 1 : -1) * std::sin(0.6), 0), 1e-5);

    pipe(&g, twelve);
    EXPECT_RGB_NEAR(through(twelve), rgb(0, 0, 0), 0);
    EXPECT_TRUE(sky.seen.empty());

    // Nine reflections and the exit take the ten steps; a tenth reflection
    // is one too many.
    light_pipe nine{88, 4, 2, 0.6}, ten{98, 4, 2, 0.6};
    ASSERT_EQ(nine.reflections(), 9);
    ASSERT_EQ(ten.reflections(), 10);
    pipe(&g, nine);
    EXPECT_RGB_NEAR(through(nine), rgb(2, 3, 4), 0);
    pipe(&g, ten);
    EXPECT_RGB_NEAR(through(ten), rgb(0, 0, 0), 0);

    // The absorbing kind is bounded by the depth limit instead of 10, and
    // absorbs over the whole inner path: length / cos(theta_r).
    s_glasstransparent a(1.5f, rgb(100, 200, 1e30f));
    double L = five.inner_length();
    for (int limit : {3, 5, 6, 10}) {
        SCOPED_TRACE(limit);
        maxrays = limit;
        pipe(&a, five);
        rgb c = through(five);
        if (limit <= 5) {
            EXPECT_RGB_NEAR(c, rgb(0, 0, 0), 0);
            EXPECT_TRUE(sky.seen.empty());
        } else {
            EXPECT_NEAR(c.red, 2 * std::exp(-L / 100), 2e-6);
            EXPECT_NEAR(c.green, 3 * std::exp(-L / 200), 2e-6);
            EXPECT_NEAR(c.blue, 4.0, 1e-6);
        }
    }
    maxrays = 20;
    pipe(&a, twelve);
    EXPECT_GT(through(twelve).green, 0.0f);
}

// Absorption exp(-L/a) per channel over a slab crossed square-on and
// obliquely, for every absorbing kind.
TEST_F(Glass, AbsorptionThroughASlab)
{
    sky.sky = [](vec const &) { return rgb(2, 3, 4); };
    rgb absorption(500, 1000, 1e30f);
    struct {
        const char *name;
        std::function<surface *()> make;
        bool bends;
    } kinds[] = {
        {"glasstransparent", [&] { return new s_glasstransparent(1.5f, absorption); }, true},
        {"glasstransparent2", [&] { return new s_glasstransparent2(1.5f, absorption); }, true},
        {"transparent", [&] { return new s_transparent(absorption); }, false},
    };
    for (auto const &kind : kinds) {
        for (double theta : {0.0, 0.5, 1.0}) {
            SCOPED_TRACE(std::string(kind.name) + " " + std::to_string(theta));
            std::unique_ptr<surface> s(kind.make());
            objs.delall();
            oct_tree.oct_exit();
            sky.seen.clear();
            put(box(vec(0, 0, 0), 5000, 250, 5000), s.get());
            build();
            vec d = incident(theta);
            rgb c = look(vec(0, 250, 0) - d * 10.0f, d);
            double inside = kind.bends ? std::asin(std::sin(theta) / 1.5) : theta;
            double L = 500 / std::cos(inside);
            EXPECT_NEAR(c.red, 2 * std::exp(-L / 500), 3e-6);
            EXPECT_NEAR(c.green, 3 * std::exp(-L / 1000), 3e-6);
            EXPECT_NEAR(c.blue, 4.0, 3e-6);
            if (theta == 0.0) {
                EXPECT_NEAR(c.red, 2 * e1, 2e-6);
                EXPECT_NEAR(c.green, 3 * ehalf, 2e-6);
            }
        }
    }
}

// The defaults absorb to 1/e over 500 units.
TEST_F(Glass, DefaultAbsorptionIsFiveHundred)
{
    sky.sky = [](vec const &) { return rgb(1, 1, 1); };
    s_glasstransparent a;
    s_glasstransparent2 b;
    s_transparent c;
    for (surface *s : {(surface *)&a, (surface *)&b, (surface *)&c}) {
        objs.delall();
        oct_tree.oct_exit();
        put(box(vec(0, 0, 0), 5000, 250, 5000), s);
        build();
        EXPECT_RGB_NEAR(look(vec(0, 300, 0), vec(0, -1, 0)), rgb((float)e1, (float)e1, (float)e1), 2e-6);
    }
}

// The reflection at the entry of the absorbing solid glass runs outside and
// is not attenuated; neither is the outside reflection of the
// single-interface kind.
TEST_F(Glass, OutsideReflectionsAreNotAbsorbed)
{
    sky.sky = [](vec const &) { return rgb(2, 3, 4); };
    s_glasstransparent a(0.5f, rgb(1, 1, 1));
    s_glasstransparent2 b(0.5f, rgb(1, 1, 1));
    for (surface *s : {(surface *)&a, (surface *)&b}) {
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(box(vec(0, -5, 0), 100, 5, 100), s);
        build();
        vec d = incident(1.0);
        EXPECT_RGB_NEAR(look(vec(0, 0, 0) - d * 5.0f, d), rgb(2, 3, 4), 0);
        ASSERT_EQ(sky.seen.size(), 1u);
        EXPECT_GT(sky.seen[0].direction.y, 0.0f);
    }
}

// The single-interface absorbing kind attenuates a ray running inside by
// the distance that ray travels; a ray that finds nothing there is black.
TEST_F(Glass, SingleInterfaceInsideRayWithNoFarSideIsBlack)
{
    sky.sky = [](vec const &) { return rgb(1, 1, 1); };
    s_glasstransparent2 b(1.5f, rgb(1e30f, 1e30f, 1e30f));
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &b);
    build();
    EXPECT_RGB_NEAR(look(vec(0, 5, 0), vec(0.2f, -1, 0)), rgb(0, 0, 0), 0);
    EXPECT_EQ(sky.seen.size(), 1u);
    // From below the plane is left, and the leaving ray runs outside.
    EXPECT_RGB_NEAR(look(vec(0, -5, 0), vec(0.2f, 1, 0)), rgb(1, 1, 1), 0);
}

TEST_F(Glass, TintedGlassAppliesItsTextureAtTheEntryPoint)
{
    sky.sky = [](vec const &) { return rgb(1, 2, 3); };
    logging_texture tint(rgb(0.5f, 0.5f, 0.25f));
    s_sglass a(1.5f, &tint);
    s_sglass2 b(1.5f, &tint);
    // Solid glass: once, at the entry. Single-interface glass: at both faces.
    struct {
        surface *s;
        size_t applications;
        rgb expect;
    } table[] = {{&a, 1, rgb(0.5f, 1.0f, 0.75f)}, {&b, 2, rgb(0.25f, 0.5f, 0.1875f)}};
    for (auto const &row : table) {
        objs.delall();
        oct_tree.oct_exit();
        tint.points.clear();
        put(box(vec(0, 0, 0), 100, 1, 100), row.s);
        build();
        rgb c = look(vec(0, 3, 0), vec(0, -1, 0));
        ASSERT_EQ(tint.points.size(), row.applications);
        // Applied after the trace: the deeper hit's texture comes first.
        EXPECT_VEC_NEAR(tint.points.back(), vec(0, 1, 0), 1e-6);
        EXPECT_RGB_NEAR(c, row.expect, 1e-6);
    }
}

// ---- straight see-through kinds ---------------------------------------------------------

TEST_F(Glass, TransparentInFrontOfNothingShowsTheBackground)
{
    sky.sky = [](vec const &d) { return rgb(d.x + 1, d.y + 1, d.z + 1); };
    s_transparent t(rgb(1, 1, 1));
    s_zerotransparent z;
    s_zerotransparent2 z2;
    for (surface *s : {(surface *)&t, (surface *)&z, (surface *)&z2}) {
        objs.delall();
        oct_tree.oct_exit();
        sky.seen.clear();
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), s);
        build();
        vec d = unitv(0.3, -1, 0.2);
        EXPECT_RGB_NEAR(look(vec(0, 5, 0), d), rgb(d.x + 1, d.y + 1, d.z + 1), 1e-6);
        ASSERT_EQ(sky.seen.size(), 1u);
        EXPECT_VEC_NEAR(sky.seen[0].direction, d, 1e-6);
        EXPECT_NEAR(sky.seen[0].origin.y, 0.0f, 1e-5);
    }
}

// The pass-through kinds see what lies behind; the second one skips the far
// side of its own object, the first meets it again.
TEST_F(Glass, PassThroughKindsSkipOrMeetTheFarSide)
{
    recorder behind;
    behind.colour = rgb(0.1f, 0.2f, 0.3f);
    logging_texture tint(rgb(0.5f, 0.5f, 0.5f));
    s_zerotransparent z;
    s_zerotransparent2 z2;
    s_stransparent st(&tint);
    struct {
        surface *s;
        rgb expect;
        size_t tints;
    } table[] = {{&z, rgb(0.1f, 0.2f, 0.3f), 0}, {&z2, rgb(0.1f, 0.2f, 0.3f), 0},
                 {&st, rgb(0.025f, 0.05f, 0.075f), 2}};
    for (auto const &row : table) {
        objs.delall();
        oct_tree.oct_exit();
        behind.rays.clear();
        tint.points.clear();
        put(box(vec(0, 0, 0), 10, 1, 10), row.s);
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, -5, 0)), &behind);
        build();
        EXPECT_RGB_NEAR(look(vec(0, 5, 0), vec(0, -1, 0)), row.expect, 1e-7);
        ASSERT_EQ(behind.rays.size(), 1u);
        EXPECT_EQ(tint.points.size(), row.tints);
        // The continued ray left from the far side or the entry point.
        EXPECT_VEC_NEAR(behind.rays[0].hitpoint, vec(0, -5, 0), 1e-5);
    }
}

} // namespace
