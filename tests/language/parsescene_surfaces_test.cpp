// The scene commands surface and bump: the keyword table of surface kinds,
// each direct-shading kind read from scene text, and the errors of kinds,
// names, symbols and symbols still being built.
#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>

#include "geometry/bitmap.h"
#include "language/parsescene_surfaces.h"
#include "language/parsescene_surfaces2.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "picture_files.h"
#include "shading/bump.h"
#include "shading/mapping.h"
#include "shading/shadowmap.h"
#include "shading/surfaces.h"
#include "shading/surfaces_pm.h"
#include "world_reset.h"

namespace {

// The test picture file, quoted because scene text expects a file name in quotes.
std::string picture() { return inquotes(quadbmp("surfaces.bmp")); }

// The float picture file, quoted the same way. A floatmap read from it has no 8-bit form, which
// the bump errors rely on.
std::string floatpicture() { return inquotes(pairhdr("surfaces.hdr")); }

// Works like as<> in the other surface test: it returns the surface under a name, or nullptr if
// the name is unknown or its surface is not exactly of type T.
template <class T> T *surf(const char *name)
{
    symbolel *v = value(name);
    if (!v) return nullptr;
    surface *s = v->getsurface();
    return typeid(*s) == typeid(T) ? static_cast<T *>(s) : nullptr;
}

TEST(SurfaceCommands, TheKindTableHoldsEveryWordInItsPlace)
{
    // Counts the entries up to the one whose first character is the end marker.
    int n = 0;
    while (s_surfaces[n][0] != '\xB6') n++;
    ASSERT_EQ(n, 66);
    // The empty words.
    for (int i : {46, 50, 51}) EXPECT_STREQ(s_surfaces[i - 1], "") << i;
    struct {
        const char *word;
        int index;
    } known[] = {
        {"multi", 1},       {"shaded", 3},     {"default", 4},       {"reflect", 21},  {"black", 22},
        {"colored", 26},    {"glass2", 27},    {"glass", 31},        {"in", 33},       {"shademap", 35},
        {"reflectmap", 36}, {"envmap", 37},    {"color", 43},        {"dispglass", 45}, {"statcoslight", 47},
        {"pmdirect2", 54},  {"nrgshaded2", 57}, {"nrgshaded", 61},   {"light", 63},    {"pmdirect", 64},
        {"fresnel", 66},
    };
    for (auto const &k : known) EXPECT_STREQ(s_surfaces[k.index - 1], k.word);
    // No word is shadowed by an earlier one, digits included.
    for (int i = 0; i < n; i++) {
        // An empty word cannot be written in a scene, so there is no text to check it with.
        if (!s_surfaces[i][0]) continue;
        std::string text = std::string(s_surfaces[i]) + ";";
        // complist must return the entry's own 1-based index for its word followed by ";". Here
        // glass2 (27) stands before glass (31), nrgshaded2 (57) before nrgshaded (61) and
        // pmdirect2 (54) before pmdirect (64), so neither word of a pair may be taken for the
        // other.
        EXPECT_EQ(complist(text.c_str(), s_surfaces), i + 1) << s_surfaces[i];
    }
    // A word that begins with a digit lands on entry 46, the first empty word.
    EXPECT_EQ(complist("3d;", s_surfaces), 46);
}

// The three range views read only their range.
TEST(SurfaceCommands, RangesOfTheKindTable)
{
    struct {
        // Each view takes a 1-based kind index and reads that kind's arguments from pc. inside
        // lies in its range and outside lies in another view's range.
        surface *(*view)(int);
        int inside, outside;
    } cases[] = {{parsesurface1, 22, 47}, {parsesurface2, 47, 22}, {parsesurface3, 63, 47}};
    for (auto const &c : cases) {
        scene_store w;
        scene_run r = run_scene("texture t, color, (1,1,1);");
        ASSERT_FALSE(r.failed);
        // A writable buffer for pc. "t;" is enough arguments for each inside kind.
        char args[] = "t;";
        pc = args;
        surface *s = c.view(c.inside);
        EXPECT_NE(s, nullptr) << c.inside;
        delete s;
        // code is reset so the check below sees the value set by the throw, not one left over from
        // before.
        code = 0;
        // pc is set back, because the inside kind moved it past its arguments.
        pc = args;
        EXPECT_THROW(c.view(c.outside), error) << c.outside;
        EXPECT_EQ(code, err_symbol) << c.outside;
        // An index outside the range fails before any argument is read, so pc stays where it was.
        EXPECT_EQ(pc, args) << "nothing read for " << c.outside;
    }
    // An empty word makes nothing.
    EXPECT_EQ(parsesurface2(46), nullptr);
}

TEST(SurfaceCommands, EachDirectKindReadsItsArgumentsInOrder)
{
    scene_store w;
    // a and f read nothing; b to e and h read one texture; g reads an exponent; i and j read a
    // texture, a picture and a scale; k reads a rotation and then a picture.
    std::string scene = "texture t, color, (0.5,0.25,1);\nbitmap p, " + picture() +
                        ";\n"
                        "surface a, default;\n"
                        "surface b, shaded, t;\n"
                        "surface c, colored, t;\n"
                        "surface d, color, t;\n"
                        "surface e, statcoslight, t;\n"
                        "surface f, black;\n"
                        "surface g, reflect, 8;\n"
                        "surface h, light, t;\n"
                        "surface i, shademap, t, p, 2.5;\n"
                        "surface j, reflectmap, t, p, 0.5;\n"
                        "surface k, envmap, <90,0,0>, p;\n";
    scene_run r = run_scene(scene);
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    texture *t = value("t")->gettexture();
    bitmap *p = value("p")->getbitmap();
    EXPECT_NE(surf<s_default>("a"), nullptr);
    ASSERT_NE(surf<s_shadedshadowed_p>("b"), nullptr);
    EXPECT_EQ(surf<s_shadedshadowed_p>("b")->tex, t);
    ASSERT_NE(surf<s_shadowed_p>("c"), nullptr);
    EXPECT_EQ(surf<s_shadowed_p>("c")->tex, t);
    ASSERT_NE(surf<s_color>("d"), nullptr);
    EXPECT_EQ(surf<s_color>("d")->tex, t);
    ASSERT_NE(surf<s_coscolor>("e"), nullptr);
    EXPECT_EQ(surf<s_coscolor>("e")->tex, t);
    EXPECT_NE(surf<s_black>("f"), nullptr);
    ASSERT_NE(surf<s_reflect>("g"), nullptr);
    EXPECT_FLOAT_EQ(surf<s_reflect>("g")->exponent, 8.0f);
    // The cutoff follows from the exponent as (1/256)^(1/8) = 1/2.
    EXPECT_FLOAT_EQ(surf<s_reflect>("g")->cutoff, 0.5f);
    ASSERT_NE(surf<s_light>("h"), nullptr);
    // The light kind hands its texture back through illuminate().
    EXPECT_EQ(surf<s_light>("h")->illuminate(), t);
    s_shademap *sm = surf<s_shademap>("i");
    ASSERT_NE(sm, nullptr);
    EXPECT_EQ(sm->tex, t);
    EXPECT_EQ(sm->pic, p);
    EXPECT_FLOAT_EQ(sm->scale, 2.5f);
    s_reflectmap *rm = surf<s_reflectmap>("j");
    ASSERT_NE(rm, nullptr);
    EXPECT_EQ(rm->tex, t);
    EXPECT_EQ(rm->pic, p);
    EXPECT_FLOAT_EQ(rm->scale, 0.5f);
    s_envmap *em = surf<s_envmap>("k");
    ASSERT_NE(em, nullptr);
    EXPECT_EQ(em->pic, p);
    // The axes k builds from <90,0,0> must match HPB2axis(90,0,0) on the two components compared.
    // The sphere stays centred at the origin.
    axis h90 = HPB2axis(90, 0, 0);
    EXPECT_NEAR(em->sphere.ax.X.z, h90.X.z, 1e-6f);
    EXPECT_NEAR(em->sphere.ax.Z.x, h90.Z.x, 1e-6f);
    EXPECT_EQ(em->sphere.ctr.x, 0.0f);
    EXPECT_EQ(em->sphere.ctr.y, 0.0f);
    EXPECT_EQ(em->sphere.ctr.z, 0.0f);
    // Surfaces that received no bump command all share the one standard bump, &_stdbum.
    for (const char *n : {"a", "b", "g", "k"}) EXPECT_EQ(value(n)->getsurface()->mybump, &_stdbum);
}

// The photon-map and cache kinds: one texture each, gradcachetest none; each
// reads which maps it asks for.
TEST(SurfaceCommands, EachPhotonMapAndCacheKindReadsItsTexture)
{
    scene_store w;
    scene_run r = run_scene("texture t, color, (0.5,0.25,1);\n"
                            "surface a, pmcshaded, t;\n"
                            "surface b, pmdirect2, t;\n"
                            "surface c, cshaded, t;\n"
                            "surface d, gradcachetest;\n"
                            "surface e, pmshaded, t;\n"
                            "surface f, gstat, t;\n"
                            "surface g, pmdirect, t;\n");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    texture *t = value("t")->gettexture();
    ASSERT_NE(surf<s_pmcshaded>("a"), nullptr);
    EXPECT_EQ(surf<s_pmcshaded>("a")->tex, t);
    ASSERT_NE(surf<s_pmdirect2>("b"), nullptr);
    EXPECT_EQ(surf<s_pmdirect2>("b")->tex, t);
    ASSERT_NE(surf<s_cshaded>("c"), nullptr);
    EXPECT_EQ(surf<s_cshaded>("c")->tex, t);
    EXPECT_NE(surf<s_gradcachetest>("d"), nullptr);
    ASSERT_NE(surf<s_pmshaded>("e"), nullptr);
    EXPECT_EQ(surf<s_pmshaded>("e")->tex, t);
    ASSERT_NE(surf<s_gstat>("f"), nullptr);
    EXPECT_EQ(surf<s_gstat>("f")->tex, t);
    ASSERT_NE(surf<s_pmdirect>("g"), nullptr);
    EXPECT_EQ(surf<s_pmdirect>("g")->tex, t);
    // Expected map use for a to g, in order: a uses both maps, c only the caustics map, b, e and g
    // only the global map, and d and f none.
    const photonmap_use uses[] = {uses_both_maps, uses_global_map, uses_caustics_map, uses_no_map,
                                  uses_global_map, uses_no_map,    uses_global_map};
    const char *names[] = {"a", "b", "c", "d", "e", "f", "g"};
    // The loop checks each of the seven surfaces against its entry in uses.
    for (int i = 0; i < 7; i++) EXPECT_EQ(value(names[i])->getsurface()->usesphotonmap(), uses[i]) << names[i];
}

TEST(SurfaceCommands, ErrorsOfKindsNamesAndSymbols)
{
    std::string pic = picture();
    // Defines a texture, a mapping and a bitmap, so that a case can pass a name of each wrong
    // kind.
    std::string pre = "texture t, color, (1,1,1);\nmapping m, sphere, (0,0,0), <>;\nbitmap p, " + pic + ";\n";
    struct {
        std::string scene;
        int code;
        std::string mark; // the error stands just after its last occurrence
    } cases[] = {
        {"surface s, foo;", 2, "foo;"},
        // A word that begins with a digit meets an empty word: nothing made.
        {"surface s, 3d;", 6, "3d;"},
        {"surface s, _x;", 2, "_x;"},
        // The "nrg" kinds read their texture first: an unknown name stops
        // there.
        {"surface s, nrgshaded2, t, 1;", 2, "nrgshaded2, t,"},
        {"surface s, nrgcshaded2, t, 1;", 2, "nrgcshaded2, t,"},
        {"surface s, nrgcshaded, t, 1;", 2, "nrgcshaded, t,"},
        // The photon-map and cache kinds read their texture.
        {"surface s, pmshaded, t;", 2, "t;"},
        {pre + "surface s, gstat, m;", 5, "gstat, m;"},
        {pre + "surface s, pmdirect2, p;", 5, "pmdirect2, p;"},
        // Names of the wrong kind, or unknown.
        {pre + "surface s, shaded, m;", 5, "shaded, m;"},
        {pre + "surface s, colored, nosuch;", 2, "nosuch;"},
        {pre + "surface s, light, p;", 5, "light, p;"},
        {pre + "surface s, shademap, p, t, 1;", 5, "shademap, p,"},
        {pre + "surface s, envmap, <>, t;", 5, "<>, t;"},
        {pre + "surface s, energetic, p, t, 1;", 5, "energetic, p,"},
        {pre + "surface s, nrgshaded, t, p;", 5, "nrgshaded, t, "},
        {pre + "surface s, nrgshaded2, p, 1;", 5, "nrgshaded2, p,"},
        {pre + "surface s, nrgcshaded2, t, p;", 5, "nrgcshaded2, t, "},
        {pre + "surface s, nrgcshaded, m, 1;", 5, "nrgcshaded, m,"},
        // A surface cannot be its own texture.
        {pre + "surface s, color, s;", 5, "color, s;"},
        // The name is tested before the kind word is read.
        {"surface s, black;\nsurface s, foo;", 7, "surface s,"},
        {pre + "surface t, default;", 7, "surface t,"},
    };
    for (auto const &c : cases) {
        scene_store w;
        scene_run r = run_scene(c.scene);
        // rfind picks the last occurrence of mark. In "surface s, black;\nsurface s, foo;" the
        // error stands after the second "surface s,", since the taken name stops the command
        // before foo is read.
        expect_error(r, c.code, (long)(c.scene.rfind(c.mark) + c.mark.size()), c.scene);
    }
}

// ---- symbols still being built ---------------------------------------------

TEST(SurfaceCommands, AnEmptyHolderOfAnyKindIsAnUnknownSymbol)
{
    scene_store w;
    // Default-made holders, one of each kind, none of them holding a value yet.
    sl_shape hs;
    sl_blend hb;
    sl_bitmap hp;
    sl_texture ht;
    sl_mapping hm;
    sl_surface hf;
    sl_shadowmap hd;
    sl_light hl;
    struct {
        const char *kind;
        std::function<void()> ask;
    } cases[] = {
        {"shape", [&] { hs.getshape(); }},      {"blend", [&] { hb.getblend(); }},
        {"bitmap", [&] { hp.getbitmap(); }},    {"texture", [&] { ht.gettexture(); }},
        {"mapping", [&] { hm.getmapping(); }},  {"surface", [&] { hf.getsurface(); }},
        {"shadowmap", [&] { hd.getshadowmap(); }}, {"light", [&] { hl.getlight(); }},
    };
    // Each getter on an empty holder must throw error with code 2, whatever the holder's kind. got
    // stays -1 if nothing is thrown, which fails the check.
    for (auto const &c : cases) {
        int got = -1;
        try {
            c.ask();
        } catch (error &) {
            got = code;
        }
        EXPECT_EQ(got, 2) << c.kind;
    }
    // The shadow-map stage walks every symbol: an empty holder holds no map.
    EXPECT_EQ(hd.askshadowmap(), nullptr);
    // Asked for another kind, an empty holder is still a mismatch.
    int got = -1;
    try {
        hf.gettexture();
    } catch (error &) {
        got = code;
    }
    EXPECT_EQ(got, 5);
}

TEST(SurfaceCommands, ACommandNamingTheSurfaceBeingBuiltFails)
{
    std::string pic = picture();
    // The holder of "s" is entered before its kind is read, as the command
    // surface leaves it while it reads its arguments.
    auto building = [] { symbol::add("s", new sl_surface); };
    std::string scenes[] = {
        "bump s, m, p, 1;",
        "alias a, s;\nbump a, m, p, 1;",
    };
    for (std::string const &s : scenes) {
        scene_store w;
        std::string scene = "mapping m, sphere, (0,0,0), <>;\nbitmap p, " + pic + ";\n" + s;
        scene_run r = run_scene(scene, building);
        // The error stands right after the name given to bump: s itself, or a when the scene
        // reaches s through an alias.
        expect_error(r, 2, after(scene, "bump " + std::string(s.find("alias") == 0 ? "a" : "s") + ","), s);
    }
}

// ---- bump ---------------------------------------------------------------------

TEST(SurfaceCommands, BumpConvertsThePictureAndReplacesTheSurfacesBump)
{
    scene_store w;
    std::string scene = "mapping m, sphere, (0,0,0), <>;\nbitmap p, " + picture() +
                        ";\nsurface s, default;\nsurface q, black;\n"
                        "bump s, m, p, 3072;\nbump s, m, p, 1536;\nbump q, m, p, 6144;\n";
    scene_run r = run_scene(scene);
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    bmp_8 *p = value("p")->getbitmap()->bmp8();
    ASSERT_NE(p, nullptr);
    // After the bump commands, the bitmap's 8-bit picture is marked converted, and the bumps below
    // point to that same picture.
    EXPECT_TRUE(p->bumpconverted);
    // A surface's bump field holds a base pointer, so dynamic_cast checks that the bump command
    // made a texture bump.
    b_texture_p *b = dynamic_cast<b_texture_p *>(value("s")->getsurface()->mybump);
    ASSERT_NE(b, nullptr);
    // The later bump replaced the first; its strength is depth / 3072.
    EXPECT_FLOAT_EQ(b->strength, 0.5f);
    EXPECT_EQ(b->pic, p);
    EXPECT_EQ(b->map, value("m")->getmapping());
    b_texture_p *bq = dynamic_cast<b_texture_p *>(value("q")->getsurface()->mybump);
    ASSERT_NE(bq, nullptr);
    EXPECT_FLOAT_EQ(bq->strength, 2.0f);
    // Each bump command makes its own bump object, so q's is a different object from s's.
    EXPECT_NE(bq, b);
}

TEST(SurfaceCommands, BumpErrors)
{
    // Adds a floatmap h and a texture t, so that each bump argument can be given a name of the
    // wrong kind.
    std::string pre = "mapping m, sphere, (0,0,0), <>;\nbitmap p, " + picture() + ";\nfloatmap h, " +
                      floatpicture() + ";\nsurface s, default;\ntexture t, color, (1,1,1);\n";
    struct {
        std::string tail;
        int code;
        std::string mark;
    } cases[] = {
        // A float picture has no 8-bit form: found after the depth is read.
        {"bump s, m, h, 2;", 5, "h, 2;"},
        {"bump nosuch, m, p, 1;", 2, "nosuch,"},
        {"bump t, m, p, 1;", 5, "bump t,"},
        {"bump s, t, p, 1;", 5, "s, t,"},
        {"bump s, m, t, 1;", 5, "m, t,"},
        {"bump s, m, nosuch, 1;", 2, "nosuch,"},
    };
    for (auto const &c : cases) {
        scene_store w;
        std::string scene = pre + c.tail;
        scene_run r = run_scene(scene);
        // after is taken on the tail alone, so the length of pre is added to make it an offset in
        // the whole scene. For "bump s, t, p, 1;" that is the end of "s, t,".
        expect_error(r, c.code, (long)pre.size() + after(c.tail, c.mark), c.tail);
    }
}

} // namespace
