// The radiosity surfaces: what each kind puts into a patch under a parallel
// light, where the reflectance texture applies, that the "nrg" kinds count
// the direct light once whichever way they take it, and their caustic terms.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "cli_harness.h"
#include "expect_colour.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "language_probes.h"
#include "rendering/radiosity.h"
#include "rendering/stages.h"
#include "shading/blends.h"
#include "shading/photonmap.h"
#include "shading/surfaces_energetic.h"
#include "world_reset.h"

namespace {

const rgb Ecol(0.25f, 0.5f, 0.125f);  // the emission texture's colour
const rgb Rcol(0.5f, 0.75f, 0.25f);   // the reflectance texture's colour
const rgb Lcol(0.6f, 0.4f, 0.2f);     // the light's colour

rgb times(rgb a, rgb const &b)
{
    a *= b;
    return a;
}

void expect_rgb(rgb const &got, rgb const &want, std::string const &what)
{
    float tol = 2e-6f;
    EXPECT_NEAR(got.red, want.red, tol) << what;
    EXPECT_NEAR(got.green, want.green, tol) << what;
    EXPECT_NEAR(got.blue, want.blue, tol) << what;
}

// One kind's constructor and what it must leave in a patch, given the
// patch's cosine k towards the light (negative: the light is behind).
struct kind_case {
    const char *name;
    std::function<surface *(scene_store &, texture *e, texture *r)> make;
    std::function<rgb(float k)> emission;
    std::function<rgb(float k)> correction;
};

rgb black() { return rgb(0, 0, 0); }
rgb lit(float k) { return Lcol * (k > 0.0f ? k : 0.0f); }

template <class S> surface *energetic(scene_store &w, texture *e, texture *r) { return w.srf<S>(e, r, 1.0f); }
template <class S> surface *nrg(scene_store &w, texture *, texture *r) { return w.srf<S>(r, 1.0f); }

const kind_case kinds[] = {
    {"energetic", energetic<s_energetic_p>, [](float) { return Ecol; }, [](float) { return black(); }},
    {"smoothenergetic", energetic<s_energetici_p>, [](float) { return Ecol; }, [](float) { return black(); }},
    // Shaded: each light term alone takes the reflectance; the emission
    // stays as it is.
    {"shenergetic", energetic<s_energeticshaded_p>, [](float k) { return Ecol + times(lit(k), Rcol); },
     [](float) { return black(); }},
    {"shsmoothenergetic", energetic<s_energeticshadedi_p>, [](float k) { return Ecol + times(lit(k), Rcol); },
     [](float) { return black(); }},
    // Shadowed without a cosine: the light counts even from behind, and the
    // reflectance applies to the whole sum, emission included.
    {"sdenergetic", energetic<s_energeticshadowed_p>, [](float) { return times(Ecol + Lcol, Rcol); },
     [](float) { return black(); }},
    {"sdsmoothenergetic", energetic<s_energeticshadowedi_p>, [](float) { return times(Ecol + Lcol, Rcol); },
     [](float) { return black(); }},
    {"shsdenergetic", energetic<s_energeticshadedshadowed_p>, [](float k) { return times(Ecol + lit(k), Rcol); },
     [](float) { return black(); }},
    {"shsdsmoothenergetic", energetic<s_energeticshadedshadowedi_p>,
     [](float k) { return times(Ecol + lit(k), Rcol); }, [](float) { return black(); }},
    // The "nrg" kinds have no emission texture. Split: the direct light is
    // both in the emission and in the correction the solution takes off.
    {"nrgshaded", nrg<s_nrgshaded>, [](float k) { return times(lit(k), Rcol); },
     [](float k) { return times(lit(k), Rcol); }},
    {"nrgcshaded", nrg<s_nrgcshaded>, [](float k) { return times(lit(k), Rcol); },
     [](float k) { return times(lit(k), Rcol); }},
    // Folded: the direct light stays in the solution, no correction.
    {"nrgshaded2", nrg<s_nrgshaded2>, [](float k) { return times(lit(k), Rcol); }, [](float) { return black(); }},
    {"nrgcshaded2", nrg<s_nrgcshaded2>, [](float k) { return times(lit(k), Rcol); },
     [](float) { return black(); }},
};

TEST(EnergeticSurfaces, EachKindFillsItsPatchUnderAParallelLight)
{
    // Light travelling along (0.6, 0, -0.8) meets a patch facing +z at
    // cosine 0.8, one facing -z at -0.8.
    for (float side : {1.0f, -1.0f}) {
        for (kind_case const &c : kinds) {
            scene_store w;
            texture *e = w.tex<t_color>(Ecol);
            texture *r = w.tex<t_color>(Rcol);
            surface *s = c.make(w, e, r);
            w.light(new l_parallel(Lcol, vec(0.6f, 0.0f, -0.8f)));
            w.index();
            e_subfacedata p;
            p.position = vec(0, 0, 0);
            p.facenormal = vec(0, 0, side);
            p.area = 0.25f;
            s->getradiosity(&p);
            float k = 0.8f * side;
            std::string what = std::string(c.name) + (side > 0 ? " lit" : " from behind");
            expect_rgb(p.emission, c.emission(k), what + " emission");
            expect_rgb(p.correction, c.correction(k), what + " correction");
            expect_rgb(p.reflectance, Rcol, what + " reflectance");
            EXPECT_EQ(s->causescaustics(), 0) << what;
            EXPECT_FLOAT_EQ(s->dissize(), 1.0f) << what;
        }
    }
}

TEST(EnergeticSurfaces, WithoutReflectanceNoLightIsAdded)
{
    for (kind_case const &c : kinds) {
        scene_store w;
        texture *e = w.tex<t_color>(Ecol);
        surface *s = c.make(w, e, nullptr);
        w.light(new l_parallel(Lcol, vec(0.6f, 0.0f, -0.8f)));
        w.index();
        e_subfacedata p;
        p.position = vec(0, 0, 0);
        p.facenormal = vec(0, 0, 1);
        p.area = 0.25f;
        s->getradiosity(&p);
        bool hasemission = std::string(c.name).find("nrg") == std::string::npos;
        expect_rgb(p.emission, hasemission ? Ecol : black(), c.name);
        expect_rgb(p.reflectance, black(), c.name);
        expect_rgb(p.correction, black(), c.name);
    }
}

TEST(EnergeticSurfaces, PhotonMapAnswers)
{
    scene_store w;
    texture *t = w.tex<t_color>(Rcol);
    struct {
        surface *s;
        photonmap_use uses;
    } cases[] = {
        {w.srf<s_nrgshaded>(t, 1.0f), uses_no_map},
        {w.srf<s_nrgshaded2>(t, 1.0f), uses_no_map},
        {w.srf<s_nrgcshaded>(t, 1.0f), uses_caustics_map},
        {w.srf<s_nrgcshaded2>(t, 1.0f), uses_caustics_map},
        {w.srf<s_energetic_p>(t, t, 1.0f), uses_no_map},
    };
    for (auto const &c : cases) {
        EXPECT_EQ(c.s->usesphotonmap(), c.uses);
        EXPECT_EQ(c.s->illuminate(), nullptr);
        EXPECT_EQ(c.s->causescaustics(), 0);
    }
}

// Caustic photons on the patch: the split and folded kinds with caustics
// add the cone-filtered power over pi r^2 / 3, r half the patch's side;
// the kinds without caustics ignore them.
TEST(EnergeticSurfaces, PatchCausticsFromTheCausticsMap)
{
    scene_store w;
    texture *t = w.tex<t_color>(Rcol);
    // One photon on the patch centre weighs 1; one at half the radius
    // weighs 1/2; one beyond it nothing.
    rgb power(3.0f, 6.0f, 9.0f);
    vec at[] = {vec(0, 0, 0), vec(0.5f, 0, 0), vec(0, 1.5f, 0)};
    for (vec const &p : at) {
        photon *ph = causticspm.add();
        ASSERT_NE(ph, nullptr);
        ph->pos = p;
        ph->power = power;
    }
    ASSERT_TRUE(causticspm.kdize());
    // Area 4: r = 1, the cone's area pi / 3.
    rgb caustic = power * (1.5f / (float)(3.14159265359 / 3.0));
    struct {
        surface *s;
        bool caustics;
        bool folded;
    } cases[] = {
        {w.srf<s_nrgshaded>(t, 1.0f), false, false},
        {w.srf<s_nrgshaded2>(t, 1.0f), false, true},
        {w.srf<s_nrgcshaded>(t, 1.0f), true, false},
        {w.srf<s_nrgcshaded2>(t, 1.0f), true, true},
    };
    w.index();
    for (auto const &c : cases) {
        for (float area : {4.0f, 0.0f, -1.0f}) {
            e_subfacedata p;
            p.position = vec(0, 0, 0);
            p.facenormal = vec(0, 0, 1);
            p.area = area;
            c.s->getradiosity(&p);
            // A patch without extent has no disc to gather over.
            rgb want = (c.caustics && area > 0.0f) ? times(caustic, Rcol) : black();
            EXPECT_NEAR(p.emission.red, want.red, 1e-5f * want.red) << area;
            EXPECT_NEAR(p.emission.blue, want.blue, 1e-5f * want.blue) << area;
            EXPECT_TRUE(std::isfinite(p.emission.green)) << area;
            rgb corr = c.folded ? black() : want;
            EXPECT_NEAR(p.correction.red, corr.red, 1e-5f * corr.red) << area;
        }
    }
}

// A square solved and read back on a ray without precision: the "nrg" kinds
// show R L k at every patch centre, the direct light once, after any number
// of sweeps; so does the shaded-shadowed kind that carries it in the
// solution.
TEST(EnergeticSurfaces, DirectLightCountsOnceOnTheApproximateRoad)
{
    using maker = std::function<surface *(scene_store &, texture *)>;
    struct {
        const char *name;
        maker make;
    } cases[] = {
        {"nrgshaded", [](scene_store &w, texture *t) { return w.srf<s_nrgshaded>(t, 0.5f); }},
        {"nrgcshaded", [](scene_store &w, texture *t) { return w.srf<s_nrgcshaded>(t, 0.5f); }},
        {"nrgshaded2", [](scene_store &w, texture *t) { return w.srf<s_nrgshaded2>(t, 0.5f); }},
        {"nrgcshaded2", [](scene_store &w, texture *t) { return w.srf<s_nrgcshaded2>(t, 0.5f); }},
        {"shsdsmoothenergetic",
         [](scene_store &w, texture *t) { return w.srf<s_energeticshadedshadowedi_p>(nullptr, t, 0.5f); }},
    };
    rgb want = times(Lcol * 0.8f, Rcol);
    for (int sweeps : {0, 10}) {
        for (auto const &c : cases) {
            scene_store w;
            texture *t = w.tex<t_color>(Rcol);
            surface *s = c.make(w, t);
            sh_square *q = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
            object_p *o = w.add(q, s, w.bln<b_total>());
            vec n;
            q->normal(vec(0.5f, 0.5f, 0), n);
            // The light comes from the side the square faces.
            w.light(new l_parallel(Lcol, vec(0.6f, 0.0f, -0.8f * n.z)));
            w.index();
            scene_radiosity.iterations = sweeps;
            testing::internal::CaptureStdout();
            int ok = energy_init();
            testing::internal::GetCapturedStdout();
            ASSERT_EQ(ok, 1);
            ray r;
            r.mode_aprox();
            r.hitobj = o;
            r.hitnormal = n;
            for (vec p : {vec(0.5f, 0.5f, 0), vec(0.25f, 0.75f, 0), vec(0.6f, 0.3f, 0)}) {
                r.hitpoint = p;
                rgb col;
                s->getcol(r, col);
                expect_rgb(col, want, std::string(c.name) + " sweeps " + std::to_string(sweeps));
            }
            energy_exit();
        }
    }
}

TEST(EnergeticSurfaces, NrgKindsReadFromSceneText)
{
    struct {
        const char *word;
        std::function<bool(surface *)> is;
    } cases[] = {
        {"nrgshaded", [](surface *s) { return dynamic_cast<s_nrgshaded *>(s) && !dynamic_cast<s_nrgcshaded *>(s); }},
        {"nrgcshaded", [](surface *s) { return dynamic_cast<s_nrgcshaded *>(s) != nullptr; }},
        {"nrgshaded2", [](surface *s) { return dynamic_cast<s_nrgshaded2 *>(s) != nullptr; }},
        {"nrgcshaded2", [](surface *s) { return dynamic_cast<s_nrgcshaded2 *>(s) != nullptr; }},
    };
    for (auto const &c : cases) {
        scene_store w;
        scene_run r = run_scene(std::string("texture t, color, (0.5,0.5,0.5);\nsurface s, ") + c.word + ", t, 2.5;\n");
        ASSERT_FALSE(r.failed) << c.word;
        surface *s = value("s")->getsurface();
        EXPECT_TRUE(c.is(s)) << c.word;
        EXPECT_FLOAT_EQ(s->dissize(), 2.5f) << c.word;
        auto *e = dynamic_cast<s_energetic_p *>(s);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->emittex, nullptr) << c.word;
        EXPECT_NE(e->refltex, nullptr) << c.word;
    }
}

// ---- whole runs -------------------------------------------------------------

// The pixel bytes of a 24-bit BMP.
std::string pixels(std::string const &bmp)
{
    if (bmp.size() < 54) return "";
    unsigned off = (unsigned char)bmp[10] | (unsigned char)bmp[11] << 8 | (unsigned char)bmp[12] << 16;
    return bmp.substr(off);
}

// A square filling the view under a parallel light at cosine 0.8, against
// a black sky: the precise road gathers nothing and adds the direct light
// once, the approximate road reads it from the patches.
std::string lone_square(std::string const &surface, int sweeps)
{
    return "camera picture, 16, 12, 16, (0,0,0), <0,0,0>;\n"
           "energetic " + std::to_string(sweeps) + ";\n"
           "texture t, color, (0.5, 0.75, 0.25);\ntexture none, color, (0,0,0);\n"
           "surface s, " + surface + ";\nblend b, total;\n"
           "shape q, square, (-100,-100,100), (200,0,0), (0,200,0);\nobject q, s, b;\n"
           "light parallel, (0.6, 0, 0.8), (0.6, 0.4, 0.2);\n";
}

TEST(EnergeticSurfaces, WholeRunsCountTheDirectLightOnce)
{
    // R L k in bytes, truncated: 0.24, 0.24, 0.04 of 255, blue first.
    const int want[3] = {10, 61, 61};
    const char *kinds[] = {"nrgshaded, t, 50", "nrgcshaded, t, 50", "nrgshaded2, t, 50", "nrgcshaded2, t, 50",
                           "shsdsmoothenergetic, none, t, 50"};
    for (int sweeps : {0, 10}) {
        for (const char *k : kinds) {
            cli_result r = run_pellar(lone_square(k, sweeps), {"scene.scn", "out.bmp"});
            ASSERT_EQ(r.status, 0) << k << "\n" << r.out;
            std::string px = pixels(read_file(r.dir + "/out.bmp"));
            ASSERT_EQ(px.size(), 16u * 12u * 3u) << k;
            for (size_t i = 0; i < px.size(); i++)
                EXPECT_NEAR((int)(unsigned char)px[i], want[i % 3], 1) << k << " sweeps " << sweeps << " byte " << i;
        }
    }
}

} // namespace

namespace {

// A glass ball over a floor lit by a point lamp; the floor's surface and
// whatever else the case adds are filled in.
std::string glass_ball(std::string const &floor, std::string const &extra)
{
    return "camera picture, 24, 18, 24, (0, -260, -330), <0, -35, 0>;\n"
           "light fadepoint, (-260, -330, 60), (1200000, 1150000, 1000000);\n"
           "texture grey, color, (0.8, 0.8, 0.8);\nblend clear, none;\n"
           "surface floorsurf, " + floor + ";\nsurface glassy, glass, 1.5;\n"
           "shape floor, square, (-200, 90, -200), (0,0,400), (400,0,0);\nshape ball, sphere, (0, 0, 0), 50;\n"
           "object floor, floorsurf, clear;\nobject ball, glassy, clear;\n" + extra;
}

// The pixel bytes of a finished run, checked to be whole.
std::string finished(std::string const &scene, std::string const &what)
{
    cli_result r = run_pellar(scene, {"scene.scn", "out.bmp"});
    EXPECT_EQ(r.status, 0) << what << "\n" << r.out;
    EXPECT_NE(r.out.find("*** Frame rendering done.\n"), std::string::npos) << what;
    std::string px = pixels(read_file(r.dir + "/out.bmp"));
    EXPECT_EQ(px.size(), 24u * 18u * 3u) << what;
    return px;
}

// The split kind with caustics shows what the plain caustics kind shows,
// except that its caustic estimate is not darkened by the texture: never
// darker, and brighter in the focus under the ball. Folded with caustics,
// on precise camera rays the texture applies to everything.
TEST(EnergeticSurfaces, CausticsUnderAGlassBall)
{
    std::string plain = finished(glass_ball("cshaded, grey", ""), "cshaded");
    std::string split = finished(glass_ball("nrgcshaded, grey, 40", ""), "nrgcshaded");
    std::string folded = finished(glass_ball("nrgcshaded2, grey, 40", ""), "nrgcshaded2");
    std::string none = finished(glass_ball("nrgshaded, grey, 40", ""), "nrgshaded");
    ASSERT_EQ(plain.size(), split.size());
    int brighter = 0, darker = 0;
    for (size_t i = 0; i < plain.size(); i++) {
        brighter += (unsigned char)split[i] > (unsigned char)plain[i];
        darker += (unsigned char)split[i] < (unsigned char)plain[i];
    }
    EXPECT_EQ(darker, 0);
    EXPECT_GT(brighter, 0);
    // The kinds without caustics see no focus.
    int focus = 0;
    for (size_t i = 0; i < plain.size(); i++) focus += (unsigned char)none[i] < (unsigned char)split[i];
    EXPECT_GT(focus, 0);
    // The folded kind gathers (black sky), adds the lamp and the caustics,
    // and darkens the sum by the texture: as the plain caustics kind.
    int apart = 0;
    for (size_t i = 0; i < plain.size(); i++)
        apart += std::abs((int)(unsigned char)folded[i] - (int)(unsigned char)plain[i]) > 1;
    EXPECT_EQ(apart, 0);
}

// Shapes whose patches have no area, or a count the fill would not write,
// under the kinds with caustics: the run ends and the picture is whole.
TEST(EnergeticSurfaces, PatchesWithoutAreaEndCleanly)
{
    const char *shapes[] = {
        "shape odd, cone, (120, 60, 0), <0,0,0>, 20, 10, 0;\n",
        "shape odd, paraboloid, (120, 60, 0), <0,0,0>, 20, 10, -5;\n",
        "shape odd, sphere, (120, 60, 0), -10;\n",
        "shape odd, circle, (120, 60, 0), (0,-1,0), -10;\n",
    };
    for (const char *k : {"nrgcshaded, grey, 10", "nrgcshaded2, grey, 10"}) {
        for (const char *s : shapes) {
            std::string extra = std::string(s) + "surface oddsurf, " + k + ";\nobject odd, oddsurf, clear;\n";
            finished(glass_ball(k, extra), std::string(k) + " " + s);
        }
    }
}

} // namespace
