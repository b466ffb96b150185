// The scene commands light, lightdefine, spot, lightspot and softlightspot:
// every light kind read from scene text in its argument order, and the
// errors of kinds, names and symbols.
#include <cmath>
#include <string>

#include "expect_colour.h"
#include "geometry/bitmap.h"
#include "language/parsescene_lights.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "picture_files.h"
#include "shading/spotcone.h"
#include "world_reset.h"

namespace {

// The quoted path of the BMP that quadbmp writes; both bitmap p and bitmap q load it.
std::string picture() { return inquotes(quadbmp("lights.bmp")); }

// The n-th light of lghts (0-based).
light *nth(int n)
{
    // The walk stops at the first null, so an n at or past the count returns null and the casts
    // that follow fail their ASSERT.
    light *l = lghts.firsto();
    while (l && n-- > 0) l = lghts.nexto();
    return l;
}

// Compares each component within tol, which is 1e-6 unless given.
void expect_vec(vec const &v, float x, float y, float z, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(LightCommands, TheKindTableInItsOrder)
{
    // The words in the order the table must hold them; complist returns a word's position plus
    // one.
    const char *words[] = {"point",       "sharpspot", "softspot",  "projector1", "projector21", "projector21col",
                           "projector22", "ambient",   "parallel",  "pointball",  "pointwall",   "smapoint",
                           "name",        "dirpoint",  "fadepoint", "fade"};
    // Counts entries up to the table's end-marker entry, so a kind added or lost changes n from
    // 16.
    int n = 0;
    while (s_lights[n][0] != '\xB6') n++;
    ASSERT_EQ(n, 16);
    for (int i = 0; i < 16; i++) {
        EXPECT_STREQ(s_lights[i], words[i]);
        // No earlier word takes a later one's place.
        std::string text = std::string(words[i]) + ",";
        // Each word followed by a comma must match its own entry rather than an earlier prefix.
        // For example, "pointball," must give 10, not the 1 of "point".
        EXPECT_EQ(complist(text.c_str(), s_lights), i + 1) << words[i];
    }
}

TEST(LightCommands, EveryKindReadsItsArgumentsInOrder)
{
    scene_store w;
    std::string pic = picture();
    std::string scene = "bitmap p, " + pic + "; bitmap q, " + pic +
                        ";\n"
                        "light point, (1,2,3), (0.5,0.25,1);\n"
                        "light sharpspot, (0,1,0), (0,0,3), (1,0.5,0.25), 0.5;\n"
                        "light softspot, (0,1,0), (0,2,0), (0.1,0.2,0.3), 0.6, 0.2;\n"
                        "light projector1, (1,2,3), <90,0,0>, p;\n"
                        "light projector21, (4,5,6), <0,90,0>, q;\n"
                        "light projector21col, (4,5,6), <>, p, (0.1,0.2,0.3);\n"
                        "light projector22, (7,8,9), <>, p, q;\n"
                        "light ambient, (0.1,0.2,0.3);\n"
                        "light parallel, (0,-2,0), (0.4,0.5,0.6);\n"
                        "lightdefine L, point, (0,5,0), (1,1,1);\n"
                        "light name, L;\n"
                        "light dirpoint, (1,2,3), (0,0,-2), (0.7,0.8,0.9);\n"
                        "light fadepoint, (3,2,1), (2,3,4);\n"
                        "light fade, L;\n"
                        "lightdefine A, ambient, (1,1,1);\n"
                        "light fade, A;\n";
    scene_run r = run_scene(scene);
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    // Fourteen light lines add one light each, while the two lightdefine lines only bind a name,
    // so lghts holds 14 and nth(k) is the k-th light line.
    ASSERT_EQ(lghts.elements(), 14);
    bitmap *p = value("p")->getbitmap();
    bitmap *q = value("q")->getbitmap();
    light *named = value("L")->getlight();

    l_point *pt = dynamic_cast<l_point *>(nth(0));
    // typeid demands exactly l_point, not a class derived from it.
    ASSERT_TRUE(pt && typeid(*pt) == typeid(l_point));
    expect_vec(pt->pos, 1, 2, 3);
    expect_rgb(pt->col, 0.5f, 0.25f, 1);

    l_spot *sp = dynamic_cast<l_spot *>(nth(1));
    ASSERT_NE(sp, nullptr);
    expect_vec(sp->pos, 0, 1, 0);
    // The direction (0,0,3) is stored at unit length, as (0,0,1).
    expect_vec(sp->dir, 0, 0, 1);
    expect_rgb(sp->col, 1, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(sp->angle, 0.5f);

    // Given the wrong way round, the cones are put in order.
    l_spotf *sf = dynamic_cast<l_spotf *>(nth(2));
    ASSERT_NE(sf, nullptr);
    expect_vec(sf->dir, 0, 1, 0);
    expect_rgb(sf->col, 0.1f, 0.2f, 0.3f);
    // The cone angles are given as 0.6 then 0.2. The smaller becomes the inner cone, so cosinner
    // is cos 0.2, cosouter is cos 0.6, and the mean is (0.2 + 0.6) / 2 = 0.4.
    EXPECT_FLOAT_EQ(sf->cosinner, std::cos(0.2f));
    EXPECT_FLOAT_EQ(sf->cosouter, std::cos(0.6f));
    EXPECT_FLOAT_EQ(sf->meanangle, 0.4f);
    // The soft spot must use 1000 table steps, as it must in LitConesBringTheirSpotLights.
    EXPECT_EQ(sf->steps, 1000);

    l_projector1 *p1 = dynamic_cast<l_projector1 *>(nth(3));
    ASSERT_NE(p1, nullptr);
    expect_vec(p1->pos, 1, 2, 3);
    EXPECT_EQ(p1->pic, p);
    // The expected frame is computed with HPB2axis from the same angles rather than written out,
    // and only X and Z are compared.
    axis h90 = HPB2axis(90, 0, 0);
    expect_vec(p1->orient.X, h90.X.x, h90.X.y, h90.X.z);
    expect_vec(p1->orient.Z, h90.Z.x, h90.Z.y, h90.Z.z);

    l_projector21 *p21 = dynamic_cast<l_projector21 *>(nth(4));
    ASSERT_NE(p21, nullptr);
    EXPECT_EQ(p21->pic, q);
    axis p90 = HPB2axis(0, 90, 0);
    expect_vec(p21->orient.Z, p90.Z.x, p90.Z.y, p90.Z.z);

    l_projector21col *p21c = dynamic_cast<l_projector21col *>(nth(5));
    ASSERT_NE(p21c, nullptr);
    EXPECT_EQ(p21c->pic, p);
    expect_rgb(p21c->col, 0.1f, 0.2f, 0.3f);

    l_projector22 *p22 = dynamic_cast<l_projector22 *>(nth(6));
    ASSERT_NE(p22, nullptr);
    expect_vec(p22->pos, 7, 8, 9);
    EXPECT_EQ(p22->front, p);
    EXPECT_EQ(p22->back, q);

    light *amb = nth(7);
    // The ambient kind makes a plain light, not a subclass, and only its colour is checked.
    EXPECT_TRUE(typeid(*amb) == typeid(light));
    expect_rgb(amb->col, 0.1f, 0.2f, 0.3f);

    l_parallel *par = dynamic_cast<l_parallel *>(nth(8));
    ASSERT_NE(par, nullptr);
    // The parallel light's (0,-2,0) is reversed and made unit length, giving tolight = (0,1,0).
    expect_vec(par->tolight, 0, 1, 0);
    expect_rgb(par->col, 0.4f, 0.5f, 0.6f);

    l_light *nm = dynamic_cast<l_light *>(nth(9));
    ASSERT_NE(nm, nullptr);
    // The name kind points at the very light the symbol L holds, the same pointer value("L")
    // returns.
    EXPECT_EQ(nm->target, named);

    l_dpoint *dp = dynamic_cast<l_dpoint *>(nth(10));
    ASSERT_NE(dp, nullptr);
    expect_vec(dp->pos, 1, 2, 3);
    // The dirpoint's (0,0,-2) becomes the unit emit axis Z, (0,0,-1).
    expect_vec(dp->emitaxis.Z, 0, 0, -1);
    expect_rgb(dp->col, 0.7f, 0.8f, 0.9f);

    l_fadepoint *fp = dynamic_cast<l_fadepoint *>(nth(11));
    ASSERT_NE(fp, nullptr);
    expect_vec(fp->pos, 3, 2, 1);
    expect_rgb(fp->col, 2, 3, 4);

    l_fadedist *fd = dynamic_cast<l_fadedist *>(nth(12));
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->target, named);
    // Fading L takes L's position (0,5,0) as its centre, with a factor of 1.
    expect_vec(fd->center, 0, 5, 0);
    EXPECT_EQ(fd->factor, 1.0f);
    // A named light without a position: the origin.
    l_fadedist *fa = dynamic_cast<l_fadedist *>(nth(13));
    ASSERT_NE(fa, nullptr);
    expect_vec(fa->center, 0, 0, 0);
}

TEST(LightCommands, NamedLightsLightNothingByThemselves)
{
    scene_store w;
    scene_run r = run_scene("lightdefine L, point, (0,5,0), (1,1,1);\nlightdefine M, fadepoint, (0,5,0), (1,1,1);\n");
    ASSERT_FALSE(r.failed);
    // The two lightdefine lines leave lghts empty; each light is reachable only through its name.
    EXPECT_EQ(lghts.elements(), 0);
    light *l = value("L")->getlight();
    ASSERT_NE(dynamic_cast<l_point *>(l), nullptr);
    EXPECT_EQ(value("L")->id(), 0);
}

TEST(LightCommands, ErrorsOfKindsNamesAndSymbols)
{
    std::string pic = picture();
    struct {
        std::string scene;
        int code;
        std::string mark; // the error stands just after it
    } cases[] = {
        {"light foo, (1,2,3);", 2, "foo,"},
        {"light 3, (1,2,3);", 2, "3,"},
        // The sets and the shadow-map light: a count product past int is
        // "No memory" once every argument is read; the map is a name.
        {"light pointball, (0,0,0), (1,1,1), <>, 65536, 32768, 1;", 6, "32768, 1;"},
        {"light pointwall, (0,0,0), (1,1,1), <>, 65536, 65536, 1, 1;", 6, "65536, 1, 1;"},
        {"light smapoint, m, (1,1,1);", 2, "smapoint, m,"},
        {"texture t, color, (1,1,1);\nlight smapoint, t, (1,1,1);", 5, "smapoint, t,"},
        {"light projector1, (0,0,0), <>, nosuch;", 2, "nosuch;"},
        {"texture t, color, (1,1,1);\nlight projector1, (0,0,0), <>, t;", 5, ", t;"},
        {"bitmap p, " + pic + ";\nlight projector22, (0,0,0), <>, p, nosuch;", 2, "nosuch;"},
        {"light name, nosuch;", 2, "nosuch;"},
        {"texture t, color, (1,1,1);\nlight name, t;", 5, "name, t;"},
        {"varible v, 1;\nlight fade, v;", 5, "fade, v;"},
        {"lightdefine L, foo, (1,1,1);", 2, "foo,"},
        // A light cannot name itself: the name is given only after it is made.
        {"lightdefine L, name, L;", 2, "name, L;"},
        // The name is tested after the light has been read.
        {"lightdefine L, ambient, (1,1,1);\nlightdefine L, point, (0,0,0), (1,1,1);", 7, "(0,0,0), (1,1,1);"},
        {"varible L, 2;\nlightdefine L, ambient, (1,1,1);", 7, "ambient, (1,1,1);"},
    };
    // Each case runs in a fresh store. For pointball, 65536 × 32768 = 2^31 is one past the largest
    // int, and pointwall's 65536 × 65536 = 2^32. Code 6 comes only after the last argument is
    // read, so the mark runs to the end of the text.
    for (auto const &c : cases) {
        scene_store w;
        scene_run r = run_scene(c.scene);
        expect_error(r, c.code, after(c.scene, c.mark), c.scene);
    }
}

TEST(LightCommands, SpotConesWithAndWithoutTheirLights)
{
    scene_store w;
    // The three commands make three cones. lightspot and softlightspot each also add a light but
    // spot does not, so lghts holds 2.
    scene_run r = run_scene("spot (1,2,3), <>, 0.5, (1,0.5,0.25), 0.01, 10;\n"
                            "lightspot (1,2,3), <0,90,0>, 0.4, (0.1,0.2,0.3), 2, 3;\n"
                            "softlightspot (4,5,6), <>, 0.6, 0.2, (0.4,0.5,0.6), 4, 5;\n");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    ASSERT_EQ(objs.elements(), 3);
    ASSERT_EQ(lghts.elements(), 2);

    spotcone *a = dynamic_cast<spotcone *>(objs.firsto());
    spotcone *b = dynamic_cast<spotcone *>(objs.nexto());
    spotcone *c = dynamic_cast<spotcone *>(objs.nexto());
    ASSERT_TRUE(a && b && c);
    expect_vec(a->cone.pos, 1, 2, 3);
    // The cone's k is the tangent of its angle, tan 0.5 for the plain spot.
    EXPECT_FLOAT_EQ(a->cone.k, std::tan(0.5f));
    expect_rgb(a->glowcolor, 1, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(a->intensity, 0.01f);
    // falloff2 is the square of the last argument: 10 gives 100 here, 3 gives 9 and 5 gives 25
    // below.
    EXPECT_FLOAT_EQ(a->falloff2, 100.0f);

    axis p90 = HPB2axis(0, 90, 0);
    l_spot *s = dynamic_cast<l_spot *>(nth(0));
    ASSERT_NE(s, nullptr);
    expect_vec(s->pos, 1, 2, 3);
    // The light's direction is the unit Z axis of the frame built from <0,90,0>.
    vec z = wersor(p90.Z);
    expect_vec(s->dir, z.x, z.y, z.z);
    EXPECT_FLOAT_EQ(s->angle, 0.4f);
    expect_rgb(s->col, 0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(b->intensity, 2.0f);
    EXPECT_FLOAT_EQ(b->falloff2, 9.0f);

    l_spotf *f = dynamic_cast<l_spotf *>(nth(1));
    ASSERT_NE(f, nullptr);
    expect_vec(f->pos, 4, 5, 6);
    EXPECT_FLOAT_EQ(f->cosinner, std::cos(0.2f));
    EXPECT_FLOAT_EQ(f->cosouter, std::cos(0.6f));
    expect_rgb(f->col, 0.4f, 0.5f, 0.6f);
    // The visible cone takes the mean angle.
    EXPECT_FLOAT_EQ(c->cone.k, std::tan(0.4f));
    EXPECT_FLOAT_EQ(c->falloff2, 25.0f);
}

TEST(LightCommands, LitConesBringTheirSpotLights)
{
    scene_store w;
    // The frame's third row, not of unit length, is the axis.
    scene_run r = run_scene("axes F,1,0,0,0,1,0,0,0,2;\n"
                            "lightspot (1,2,3), F, 0.4, (0.5,0.6,0.7), 1, 2;\n"
                            "softlightspot (1,2,3), F, 0.2, 0.6, (0.5,0.6,0.7), 1, 2;\n"
                            "spot (1,2,3), F, 0.4, (1,1,1), 1, 2;\n");
    ASSERT_FALSE(r.failed) << r.code << " at " << r.offset;
    // Each of the three commands adds a cone, so objs holds 3.
    ASSERT_EQ(objs.elements(), 3);
    spotcone *sharp = dynamic_cast<spotcone *>(objs.firsto());
    spotcone *soft = dynamic_cast<spotcone *>(objs.nexto());
    ASSERT_TRUE(sharp && soft);

    l_spot *s = dynamic_cast<l_spot *>(nth(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pos.z, 3.0f);
    // F's third row (0,0,2) is made unit length, giving dir.z = 1.
    EXPECT_FLOAT_EQ(s->dir.z, 1.0f);
    EXPECT_FLOAT_EQ(s->angle, 0.4f);
    // The spot keeps cos 0.4 beside the angle 0.4.
    EXPECT_FLOAT_EQ(s->cosangle, std::cos(0.4f));
    // A tolerance of 0 demands the colour exactly as written.
    expect_rgb(s->col, 0.5f, 0.6f, 0.7f, 0.0f);
    EXPECT_FLOAT_EQ(sharp->cone.k, std::tan(0.4f));
    // A last argument of 2 gives falloff2 = 4.
    EXPECT_FLOAT_EQ(sharp->falloff2, 4.0f);

    l_spotf *f = dynamic_cast<l_spotf *>(nth(1));
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->dir.z, 1.0f);
    EXPECT_FLOAT_EQ(f->cosinner, std::cos(0.2f));
    EXPECT_FLOAT_EQ(f->cosouter, std::cos(0.6f));
    EXPECT_FLOAT_EQ(f->meanangle, 0.4f);
    EXPECT_EQ(f->steps, 1000);
    // The soft spot's table is already built when the command ends.
    ASSERT_NE(f->table, nullptr);
    // The visible cone takes the mean angle.
    EXPECT_FLOAT_EQ(soft->cone.k, std::tan(0.4f));

    // The plain spot brings no light.
    EXPECT_EQ(lghts.elements(), 2);
}

TEST(LightCommands, SpotArgumentsAreReadInOrder)
{
    struct {
        std::string scene;
        int code;
        std::string mark;
    } cases[] = {
        // An unknown name where the angle, the intensity or the fall-off
        // is read; nothing is made.
        {"spot (0,0,0), <>, x, (1,1,1), 1, 1;", 2, "<>, "},
        {"lightspot (0,0,0), <>, 0.5, (1,1,1), y, 1;", 2, "(1,1,1), "},
        {"softlightspot (0,0,0), <>, 0.5, 0.6, (1,1,1), 1, z;", 2, "(1,1,1), 1, "},
    };
    // Each case runs in a fresh store, and the mark places the error where the bad name begins.
    for (auto const &c : cases) {
        scene_store w;
        scene_run r = run_scene(c.scene);
        expect_error(r, c.code, after(c.scene, c.mark), c.scene);
        // The failing command leaves no cone behind, so objs stays empty.
        EXPECT_EQ(objs.elements(), 0);
    }
}

} // namespace
