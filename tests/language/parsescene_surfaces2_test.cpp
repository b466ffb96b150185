// The surface kinds of the mirror, glass, composite, wrapper and gathering
// families read from scene text: the class each word makes, the reading
// order of its arguments, and the errors of its named arguments.
#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>

#include "geometry/ray.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading/trace.h"
#include "world_reset.h"

namespace {

// Every case runs after these lines, so t and u name textures and a, b and c name surfaces. The
// hybrid, wrapper and error cases refer to them, and a and c are separate symbols even though both
// are black.
const std::string pre = "texture t, color, (1,1,1);\ntexture u, color, (0.5,0.5,0.5);\n"
                        "surface a, black;\nsurface b, default;\nsurface c, black;\n";

// Looks the name up in the symbol table and returns the surface it holds, or nullptr when no
// symbol has that name. The checks compare these pointers with the fields of the made surface, so
// a pass means the kind kept the very surface named.
surface *named(const char *name)
{
    symbol *s = symbol::find(name);
    return s ? s->value->getsurface() : nullptr;
}
// Does the same lookup for a texture. It is used where a kind must keep the texture named in its
// arguments, compared by pointer.
texture *tex(const char *name) { return symbol::find(name)->value->gettexture(); }

// Casts only on an exact dynamic type match, so a derived kind does not pass for its base.
// s_dispglass binds to s_glass& below, yet as<s_glass> would give nullptr for it. A null surface
// also gives nullptr, which the ASSERT_TRUE calls then report as a failure.
template <class T> T *as(surface *s) { return s && typeid(*s) == typeid(T) ? static_cast<T *>(s) : nullptr; }

// Compares the three channels one by one. Every case that reads an absorption gives (1,2,3), so a
// swap or a repeat of channels shows up.
void expect_absorption(rgb const &c, float r, float g, float b)
{
    EXPECT_FLOAT_EQ(c.red, r);
    EXPECT_FLOAT_EQ(c.green, g);
    EXPECT_FLOAT_EQ(c.blue, b);
}

// One scene line per kind, with arguments told apart by their values, and
// what the made surface must hold.
struct kind_case {
    // Everything after "surface s, " in the scene line: the kind word followed by its arguments.
    std::string text;
    // Runs on whatever surface the symbol s holds after the scene ran. It gets nullptr if s was
    // never made.
    std::function<void(surface *)> check;
};

TEST(GlassCommands, EveryKindReadsItsArgumentsInOrder)
{
    // Each argument of a case has its own value (0.5, 0.2, 0.1, 0.25 and so on), so a misread
    // order is visible. If multi read its glass part where its metal part belongs, 0.1 would land
    // in metalpart and the check of 0.2 would fail.
    kind_case cases[] = {
        {"multi, t, 0.5, 0.2, 1.3, (1,2,3), 0.1, 20, 0.25",
         [](surface *s) {
             auto *m = as<s_all>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->metalpart, 0.2f);
             EXPECT_FLOAT_EQ(m->glass.ior, 1.3f);
             // invior is derived from the index as its reciprocal: 1 / 1.3 ≈ 0.769.
             EXPECT_FLOAT_EQ(m->glass.invior, 1 / 1.3f);
             expect_absorption(m->glass.absorption, 1, 2, 3);
             EXPECT_FLOAT_EQ(m->glasspart, 0.1f);
             // The exponent 20 here is the seventh argument, read after the absorption colour and
             // the glass part.
             EXPECT_FLOAT_EQ(m->reflect.exponent, 20);
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
             EXPECT_EQ(m->shade.tex, tex("t"));
         }},
        {"metalic", [](surface *s) { EXPECT_TRUE(as<s_metalic>(s)); }},
        {"shadereflect, u, 0.5, 3, 0.25",
         [](surface *s) {
             auto *m = as<s_shadereflect>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->reflect.exponent, 3);
             // The cutoff is derived from the exponent as (1/256)^(1/exponent). With exponent 3
             // that is 1 / 6.35 ≈ 0.157.
             EXPECT_FLOAT_EQ(m->reflect.cutoff, (float)std::pow(1 / 256.0, 1 / 3.0));
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
             EXPECT_EQ(m->shade.tex, tex("u"));
         }},
        {"zerotransmulti, t, 0.5, 0.2, 1.3, 0.1, 20, 0.25",
         [](surface *s) {
             auto *m = as<s_allnotrans>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->metalpart, 0.2f);
             EXPECT_FLOAT_EQ(m->glass.ior, 1.3f);
             EXPECT_FLOAT_EQ(m->glasspart, 0.1f);
             EXPECT_FLOAT_EQ(m->reflect.exponent, 20);
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
         }},
        {"zeroglassmulti, t, 0.5, 0.2, (1,2,3), 0.1, 20, 0.25",
         [](surface *s) {
             auto *m = as<s_allnoglass>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->metalpart, 0.2f);
             // Without a glass index, the absorption colour goes to the trans part rather than to
             // a glass part.
             expect_absorption(m->trans.absorption, 1, 2, 3);
             EXPECT_FLOAT_EQ(m->transpart, 0.1f);
             EXPECT_FLOAT_EQ(m->reflect.exponent, 20);
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
         }},
        {"zerotransglass, t, 0.5, 0.2, 0.1, 20, 0.25",
         [](surface *s) {
             auto *m = as<s_zerotransglass>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->metalpart, 0.2f);
             EXPECT_FLOAT_EQ(m->transpart, 0.1f);
             EXPECT_FLOAT_EQ(m->reflect.exponent, 20);
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
         }},
        {"shademetrefl, t, 0.5, 0.2, 20, 0.25",
         [](surface *s) {
             auto *m = as<s_shademetalicreflect>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->shadepart, 0.5f);
             EXPECT_FLOAT_EQ(m->metalpart, 0.2f);
             EXPECT_FLOAT_EQ(m->reflect.exponent, 20);
             EXPECT_FLOAT_EQ(m->reflectpart, 0.25f);
         }},
        {"hybrid2, a, 0.3, b, 0.5",
         [](surface *s) {
             auto *h = as<s_hybrid>(s);
             ASSERT_TRUE(h);
             ASSERT_EQ(h->count, 2);
             EXPECT_EQ(h->surfs()[0], named("a"));
             EXPECT_EQ(h->surfs()[1], named("b"));
             EXPECT_FLOAT_EQ(h->percs()[0], 0.3f);
             // The second band ends at the sum of the parts so far: 0.3 + 0.5 = 0.8.
             EXPECT_FLOAT_EQ(h->upper[1], 0.8f); // init has run
         }},
        {"hybrid3, a, 0.2, b, 0.3, c, 0.4",
         [](surface *s) {
             auto *h = as<s_hybrid>(s);
             ASSERT_TRUE(h);
             ASSERT_EQ(h->count, 3);
             EXPECT_EQ(h->surfs()[2], named("c"));
             EXPECT_FLOAT_EQ(h->percs()[2], 0.4f);
             // The third band starts where the first two end: 0.2 + 0.3 = 0.5.
             EXPECT_FLOAT_EQ(h->lower[2], 0.5f);
         }},
        {"hybrid4, a, 0.1, b, 0.2, c, 0.3, a, 0.4",
         [](surface *s) {
             auto *h = as<s_hybrid>(s);
             ASSERT_TRUE(h);
             ASSERT_EQ(h->count, 4);
             // A surface may be named twice: the fourth slot holds a again, the same pointer as
             // the first.
             EXPECT_EQ(h->surfs()[3], named("a"));
             EXPECT_FLOAT_EQ(h->percs()[3], 0.4f);
         }},
        {"hybridrgb, a, b, c, u",
         [](surface *s) {
             auto *h = as<s_hybrid_rgb>(s);
             ASSERT_TRUE(h);
             EXPECT_EQ(h->rsurf, named("a"));
             EXPECT_EQ(h->gsurf, named("b"));
             EXPECT_EQ(h->bsurf, named("c"));
             EXPECT_EQ(h->tex, tex("u"));
             // leading is the same pointer as bsurf, the surface given third.
             EXPECT_EQ(h->leading, named("c"));
         }},
        {"transparent, (1,2,3)",
         [](surface *s) {
             auto *m = as<s_transparent>(s);
             ASSERT_TRUE(m);
             expect_absorption(m->absorption, 1, 2, 3);
         }},
        {"glasstransparent2, 1.4, (1,2,3)",
         [](surface *s) {
             auto *m = as<s_glasstransparent2>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.4f);
             expect_absorption(m->absorption, 1, 2, 3);
         }},
        {"glass2, 1.5",
         [](surface *s) {
             auto *m = as<s_glass2>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.5f);
             EXPECT_FLOAT_EQ(m->invior, 1 / 1.5f);
         }},
        {"stransparent, u", [](surface *s) { ASSERT_TRUE(as<s_stransparent>(s)); EXPECT_EQ(as<s_stransparent>(s)->tex, tex("u")); }},
        {"filtermetalic, u", [](surface *s) { ASSERT_TRUE(as<s_smetalic>(s)); EXPECT_EQ(as<s_smetalic>(s)->tex, tex("u")); }},
        {"sglasstransparent2, 1.4, u",
         [](surface *s) {
             auto *m = as<s_sglass2>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.4f);
             EXPECT_EQ(m->tex, tex("u"));
         }},
        {"glass, 1.5",
         [](surface *s) {
             auto *m = as<s_glass>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.5f);
             EXPECT_FLOAT_EQ(m->invior, 1 / 1.5f);
         }},
        {"sglasstransparent, 1.4, u",
         [](surface *s) {
             auto *m = as<s_sglass>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.4f);
             EXPECT_EQ(m->tex, tex("u"));
         }},
        {"in, b", [](surface *s) { ASSERT_TRUE(as<s_in>(s)); EXPECT_EQ(as<s_in>(s)->inner, named("b")); }},
        {"out, b", [](surface *s) { ASSERT_TRUE(as<s_out>(s)); EXPECT_EQ(as<s_out>(s)->inner, named("b")); }},
        {"blurmetalic, 0.3, 4.7",
         [](surface *s) {
             auto *m = as<s_mblur>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->spread, 0.3f);
             // halfspread is half of 0.3. The grid size 4.7 is truncated to 4, and the step 2/3
             // equals 2 / (4 - 1), so the four grid points spaced by the step span a width of 2.
             EXPECT_FLOAT_EQ(m->halfspread, 0.15f);
             EXPECT_EQ(m->gridsize, 4);
             EXPECT_FLOAT_EQ(m->gridstep, 2.0f / 3);
         }},
        {"blur, b, 0.3, 3",
         [](surface *s) {
             auto *m = as<s_blur>(s);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->inner, named("b"));
             EXPECT_FLOAT_EQ(m->spread, 0.3f);
             EXPECT_EQ(m->gridsize, 3);
         }},
        {"filter, b, u",
         [](surface *s) {
             auto *m = as<s_filter>(s);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->inner, named("b"));
             EXPECT_EQ(m->tex, tex("u"));
         }},
        {"dside, b", [](surface *s) { ASSERT_TRUE(as<s_dside>(s)); EXPECT_EQ(as<s_dside>(s)->inner, named("b")); }},
        {"stat, u", [](surface *s) { ASSERT_TRUE(as<s_stat>(s)); EXPECT_EQ(as<s_stat>(s)->tex, tex("u")); }},
        {"statreflect, 0.5, 16",
         [](surface *s) {
             auto *m = as<s_statreflect>(s);
             ASSERT_TRUE(m);
             // The range is the spread divided by π/2: 0.5 / 1.5708 ≈ 0.318. The highlight
             // exponent of 5 is derived from that same first argument.
             EXPECT_FLOAT_EQ(m->spread.range, (float)(0.5 / 1.570796326795));
             EXPECT_FLOAT_EQ(m->highlight.exponent, 5);
             EXPECT_EQ(m->rays, 16);
         }},
        {"dispglass, 1.3, 0.2, 5",
         [](surface *s) {
             auto *m = as<s_dispglass>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->base, 1.3f);
             EXPECT_FLOAT_EQ(m->slope, 0.2f);
             EXPECT_EQ(m->samples, 5);
             // The dispersive glass is also an s_glass, and the base values are checked through
             // that view.
             s_glass &g = *m;
             // The ior stored in the base is 1.2, not the 1.3 given as base, and invior is its
             // reciprocal, 1 / 1.2 ≈ 0.8333.
             EXPECT_FLOAT_EQ(g.ior, 1.2f);
             EXPECT_FLOAT_EQ(g.invior, 0.8333333f);
         }},
        {"qstat, u", [](surface *s) { ASSERT_TRUE(as<s_qstat>(s)); EXPECT_EQ(as<s_qstat>(s)->tex, tex("u")); }},
        {"qstatreflect, 0.75, 8",
         [](surface *s) {
             auto *m = as<s_qstatreflect>(s);
             ASSERT_TRUE(m);
             // Here 0.75 gives an exponent of 2.5, where statreflect's 0.5 gave 5.
             EXPECT_FLOAT_EQ(m->highlight.exponent, 2.5f);
             EXPECT_EQ(m->rays, 8);
         }},
        {"glasstransparent, 1.4, (1,2,3)",
         [](surface *s) {
             auto *m = as<s_glasstransparent>(s);
             ASSERT_TRUE(m);
             EXPECT_FLOAT_EQ(m->ior, 1.4f);
             expect_absorption(m->absorption, 1, 2, 3);
         }},
        {"astat, u, 8.9, 64.2, 0.01",
         [](surface *s) {
             auto *m = as<s_astat>(s);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->tex, tex("u"));
             // Sample counts are read as whole numbers: 8.9 becomes 8 and 64.2 becomes 64, while
             // the threshold stays a float.
             EXPECT_EQ(m->minsamples, 8);
             EXPECT_EQ(m->maxsamples, 64);
             EXPECT_FLOAT_EQ(m->threshold, 0.01f);
         }},
        {"fresnel, b, 0.1, 0.9, 5",
         [](surface *s) {
             auto *m = as<s_fresnel>(s);
             ASSERT_TRUE(m);
             EXPECT_EQ(m->inner, named("b"));
             EXPECT_FLOAT_EQ(m->offset, 0.1f);
             EXPECT_FLOAT_EQ(m->factor, 0.9f);
             EXPECT_FLOAT_EQ(m->exponent, 5);
         }},
    };
    // The trace line names the failing scene text in the report.
    for (auto const &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a fresh store, since every case defines s and the names in pre again.
        scene_store w;
        // The kind is followed by a command, to show that it read exactly
        // its own arguments.
        scene_run r = run_scene(pre + "surface s, " + c.text + ";\necho done;");
        // On failure this reports the error code and the offset where reading stopped.
        ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
        // If the kind read past its own arguments, echo would not run as a command and done would
        // be missing. If it read too few, the leftover ones would be taken as the next command.
        EXPECT_EQ(r.out, "done\n");
        // The check runs on the surface now held by s, which is nullptr if the line made nothing.
        c.check(named("s"));
    }
}

TEST(GlassCommands, ErrorsOfNamedArguments)
{
    struct {
        std::string scene;
        // The expected code is 2 where a name is unknown or is the surface being made, 5 where a
        // name is of the wrong kind, and 4 for the extra hybrid3 pair.
        int code;
        std::string mark; // the error stands just after its last occurrence
    } cases[] = {
        {"surface s, in, nosuch;", 2, "nosuch;"},
        {"surface s, in, t;", 5, "in, t;"},
        {"surface s, stat, a;", 5, "stat, a;"},
        // The surface being made cannot wrap itself.
        {"surface s, dside, s;", 2, "dside, s;"},
        {"surface s, hybrid2, a, 0.5, t, 0.5;", 5, "0.5, t,"},
        {"surface s, hybridrgb, a, b, c, a;", 5, "c, a;"},
        {"surface s, multi, a, 1, 1, 1, (1,1,1), 1, 1, 1;", 5, "multi, a,"},
        // A fourth pair after hybrid3 starts the next command.
        {"surface s, hybrid3, a, 1, b, 1, c, 1, a, 1;", 4, "c, 1, "},
    };
    for (auto const &c : cases) {
        // A fresh store for each case, because every case again defines the names in pre and then
        // s.
        scene_store w;
        std::string scene = pre + c.scene;
        scene_run r = run_scene(scene);
        // The expected offset is the end of the last occurrence of mark in the whole scene, pre
        // included. For "hybrid2, a, 0.5, t, 0.5;" the error stands just after "0.5, t,", where
        // the texture t was met in the place of a surface.
        expect_error(r, c.code, (long)(scene.rfind(c.mark) + c.mark.size()), c.scene);
    }
}

// A scene of a mirror floor under a sky: the camera ray seen through the
// parsed surface shows the sky along the mirror direction.
TEST(GlassCommands, ParsedMirrorShowsTheSky)
{
    scene_store w;
    // The floor object carries the mirror surface m. g is parsed in the same scene but placed on
    // no object, and it is checked only for its class.
    scene_run r = run_scene("background sky,(0,0,0),(0,0,1),(1,0,0),(0,1,0);\n"
                            "blend n, none;\nshape floor, wall, (0,0,0), (0,1,0);\n"
                            "surface m, metalic;\nsurface g, glass2, 1.5;\nobject floor, m, n;\n");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    ::testing::internal::CaptureStdout();
    int built = oct_tree.oct_init();
    ::testing::internal::GetCapturedStdout();
    // The build must succeed (return 1) before a ray can be traced through the scene.
    ASSERT_EQ(built, 1);
    // The ray starts five units above the floor and points straight down, so the mirror turns it
    // straight up.
    ray_primary down(line(vec(0, 5, 0), vec(0, -1, 0)));
    rgb c;
    tracecol(down, c);
    // Straight up is the zenith colour.
    EXPECT_NEAR(c.red, 0, 1e-6);
    EXPECT_NEAR(c.blue, 1, 1e-6);
    EXPECT_TRUE(as<s_glass2>(named("g")));
}

} // namespace
