// Object sets on LightWave files written byte by byte here: the composite
// surface made from a file's surface description, the smoothed corner
// normal, which triangles shade flat, where the points are placed, and the
// objects the sets append.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <typeinfo>

#include "geometry/lightwave.h"
#include "geometry/objects.h"
#include "geometry/objectsets.h"
#include "geometry/shapes_mesh.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "lightwave_files.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading/texture.h"
#include "world_reset.h"

namespace {

float const nan_f = std::numeric_limits<float>::quiet_NaN();

// ---- files ------------------------------------------------------------------

// surf: LWOB surface number, LWO2 tag
using tri = lw_tri;

// The tetrahedron A(0,0,0), B(1,0,0), C(0,1,0), D(0,0,1) with every face
// turned outwards: normals (0,0,-1), (0,-1,0), (-1,0,0) and (1,1,1)/sqrt(3).
std::vector<vec> const tetra_points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
std::vector<tri> const tetra = {{0, 2, 1, 1}, {0, 1, 3, 1}, {0, 3, 2, 1}, {1, 2, 3, 1}};

std::vector<unsigned char> lwob(std::vector<vec> const &pts, std::vector<tri> const &tris,
                                std::vector<std::string> const &names = {"Default"})
{
    return lwob_file(pts, tris, names);
}

// One surface description of an LWO2 file.
struct lwo2_surf {
    std::string name;
    float sman = -1;       // below 0: no SMAN sub-chunk
    std::string comment;   // empty: no CMNT sub-chunk
};

std::vector<unsigned char> lwo2(std::vector<vec> const &pts, std::vector<tri> const &tris,
                                std::vector<std::string> const &tags, std::vector<lwo2_surf> const &surfs)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    for (auto const &t : tags) w.s0(t);
    w.close(c);
    c = w.open("PNTS");
    for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE");
    for (tri const &t : tris) w.u2(3).u2(t.a).u2(t.b).u2(t.c);
    w.close(c);
    c = w.open("PTAG");
    w.id("SURF");
    for (size_t k = 0; k < tris.size(); k++) w.u2((uint32_t)k).u2(tris[k].surf);
    w.close(c);
    for (lwo2_surf const &s : surfs) {
        c = w.open("SURF");
        w.s0(s.name).s0("");
        if (s.sman >= 0) {
            size_t sc = w.open_sub("SMAN");
            w.f4(s.sman);
            w.close_sub(sc);
        }
        if (!s.comment.empty()) {
            size_t sc = w.open_sub("CMNT");
            w.s0(s.comment);
            w.close_sub(sc);
        }
        w.close(c);
    }
    w.close(form);
    return w.b;
}

class ObjectSets : public world_test {
protected:
    // The shapes of the objects appended to objs, in order.
    static std::vector<shape *> shapes_in_objs()
    {
        std::vector<shape *> r;
        for (object *o = objs.firsto(); o; o = objs.nexto()) r.push_back(o->myshape);
        return r;
    }
    static std::vector<object_p *> objects()
    {
        std::vector<object_p *> r;
        for (object *o = objs.firsto(); o; o = objs.nexto()) r.push_back(dynamic_cast<object_p *>(o));
        return r;
    }
    surface plain;
    blend opaque;
};

bool flat(shape *s) { return typeid(*s) == typeid(sh_triangle); }
bool smooth(shape *s) { return typeid(*s) == typeid(sh_inttriangle); }

void expect_vec(vec const &got, vec const &want, std::string const &what)
{
    EXPECT_NEAR(got.x, want.x, 1e-6f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-6f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-6f) << what;
}

vec unit(float x, float y, float z)
{
    float l = std::sqrt(x * x + y * y + z * z);
    return vec(x / l, y / l, z / l);
}

// ---- the composite surface of a file's description ----------------------

// What get_surface makes, described by member kind and weight.
struct member_want {
    std::type_info const *kind;
    float weight; // NaN: the weight must be NaN
};

struct surface_case {
    const char *name;
    std::function<void(lwo2_surface &)> set;
    std::vector<member_want> members;
};

TEST_F(ObjectSets, FileSurfaceBecomesCompositeOfWeightedMembers)
{
    float const above_one = std::nextafter(1.0f, 2.0f);
    surface_case const cases[] = {
        {"defaults: the shaded member alone", [](lwo2_surface &) {}, {{&typeid(s_shadedshadowed_p), 1.0f}}},
        {"diffuse 0 and nothing else: black of weight 0", [](lwo2_surface &r) { r.diff = 0; },
         {{&typeid(s_black), 0.0f}}},
        {"full transparency leaves no shaded weight", [](lwo2_surface &r) { r.tran = 1; },
         {{&typeid(s_zerotransparent2), 1.0f}}},
        {"half transparent, index 1", [](lwo2_surface &r) { r.tran = 0.5f; },
         {{&typeid(s_shadedshadowed_p), 0.5f}, {&typeid(s_zerotransparent2), 0.5f}}},
        {"index 1.5 is glass", [](lwo2_surface &r) { r.tran = 0.25f, r.rind = 1.5f, r.diff = 0.5f; },
         {{&typeid(s_shadedshadowed_p), 0.375f}, {&typeid(s_glass), 0.25f}}},
        {"an index just above 1 is glass", [&](lwo2_surface &r) { r.tran = 1, r.rind = above_one; },
         {{&typeid(s_glass), 1.0f}}},
        {"every member in its order",
         [](lwo2_surface &r) { r.diff = 0.5f, r.specular = 0.25f, r.lumi = 0.125f, r.refl = 0.75f, r.tran = 0.5f; },
         {{&typeid(s_shadedshadowed_p), 0.25f},
          {&typeid(s_reflect), 0.25f},
          {&typeid(s_color), 0.125f},
          {&typeid(s_metalic), 0.75f},
          {&typeid(s_zerotransparent2), 0.5f}}},
        {"a NaN diffuse weight counts as not 0", [](lwo2_surface &r) { r.diff = nan_f; },
         {{&typeid(s_shadedshadowed_p), nan_f}}},
        {"a NaN transparency keeps both members",
         [](lwo2_surface &r) { r.tran = nan_f; },
         {{&typeid(s_shadedshadowed_p), nan_f}, {&typeid(s_zerotransparent2), nan_f}}},
        {"a negative weight is not 0", [](lwo2_surface &r) { r.diff = 0, r.lumi = -0.5f; },
         {{&typeid(s_color), -0.5f}}},
    };
    for (surface_case const &c : cases) {
        os_lwo2 set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
        ASSERT_FALSE(set.ok());
        lwo2_surface rec;
        c.set(rec);
        s_hybrid *h = dynamic_cast<s_hybrid *>(set.get_surface(&rec));
        ASSERT_NE(h, nullptr) << c.name;
        ASSERT_EQ(h->count, (int)c.members.size()) << c.name;
        texture *shared = nullptr;
        for (int k = 0; k < h->count; k++) {
            surface *m = h->surfs()[k];
            EXPECT_EQ(typeid(*m), *c.members[k].kind) << c.name << " member " << k;
            if (std::isnan(c.members[k].weight)) {
                EXPECT_TRUE(std::isnan(h->percs()[k])) << c.name << " member " << k;
            } else {
                EXPECT_EQ(h->percs()[k], c.members[k].weight) << c.name << " member " << k;
            }
            // The shaded and the colour member read one colour texture.
            texture *t = nullptr;
            if (auto *s = dynamic_cast<s_shadedshadowed_p *>(m)) t = s->tex;
            if (auto *s = dynamic_cast<s_color *>(m)) t = s->tex;
            if (t) {
                if (shared) {
                    EXPECT_EQ(t, shared) << c.name;
                }
                shared = t;
            }
        }
        // Every member, the composite and the one colour texture belong to
        // the set.
        EXPECT_EQ(set.ownsurfaces.elements(), h->count + 1) << c.name;
        EXPECT_EQ(set.owntextures.elements(), 1) << c.name;
        if (shared) {
            EXPECT_EQ(shared, set.owntextures.firsto()) << c.name;
        }
    }
}

TEST_F(ObjectSets, FileSurfaceValuesReachTheMembers)
{
    os_lwo2 set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
    lwo2_surface rec;
    rec.color = rgb(0.25f, 0.5f, 1.0f);
    rec.specular = 1;
    rec.glos = 0.4f;
    rec.lumi = 1;
    rec.tran = 0.5f;
    rec.rind = 1.25f;
    s_hybrid *h = dynamic_cast<s_hybrid *>(set.get_surface(&rec));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, 4);
    auto *shaded = dynamic_cast<s_shadedshadowed_p *>(h->surfs()[0]);
    ASSERT_NE(shaded, nullptr);
    auto *tc = dynamic_cast<t_color *>(shaded->tex);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->col.red, 0.25f);
    EXPECT_EQ(tc->col.green, 0.5f);
    EXPECT_EQ(tc->col.blue, 1.0f);
    // Glossiness 0.4: the exponent 2^(10 * 0.4 + 2) = 64.
    auto *hl = dynamic_cast<s_reflect *>(h->surfs()[1]);
    ASSERT_NE(hl, nullptr);
    EXPECT_FLOAT_EQ(hl->exponent, 64.0f);
    auto *glass = dynamic_cast<s_glass *>(h->surfs()[3]);
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->ior, 1.25f);
}

TEST_F(ObjectSets, NoDescriptionGivesNoSurface)
{
    os_lwo2 set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
    EXPECT_EQ(set.get_surface(nullptr), nullptr);
    EXPECT_EQ(set.ownsurfaces.elements(), 0);
    EXPECT_EQ(set.owntextures.elements(), 0);
}

// A comment may name a scene surface: a surface found by that exact name is
// used as it is, an unknown name falls back to the file's values, the name of
// another kind of symbol is an error.
TEST_F(ObjectSets, CommentNamesASceneSurface)
{
    scene_run r = run_scene("texture t, color, (1,1,1);\nsurface Chrome, metalic;\n");
    ASSERT_FALSE(r.failed);
    surface *chrome = symbol::find("Chrome")->value->getsurface();
    struct {
        const char *name;
        surface *want; // null: a composite of the set's own
        int code;      // the error raised, or -1
    } const cases[] = {
        {"Chrome", chrome, -1},
        {"chrome", nullptr, -1},
        {"Chrom", nullptr, -1},
        {"t", nullptr, err_type},
    };
    for (auto const &c : cases) {
        os_lwo2 set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
        lwo2_surface rec;
        rec.set_names(c.name, nullptr);
        if (c.code >= 0) {
            code = -1;
            EXPECT_THROW(set.get_surface(&rec), error) << c.name;
            EXPECT_EQ(code, c.code) << c.name;
            continue;
        }
        surface *s = set.get_surface(&rec);
        if (c.want) {
            EXPECT_EQ(s, c.want) << c.name;
            EXPECT_EQ(set.ownsurfaces.elements(), 0) << c.name;
        } else {
            EXPECT_NE(dynamic_cast<s_hybrid *>(s), nullptr) << c.name;
            EXPECT_EQ(set.ownsurfaces.elements(), 2) << c.name;
        }
    }
}

// ---- the smoothed corner normal ---------------------------------------------

TEST(ObjectSetsSumLimit, TakesTheNormalsWithinTheLimit)
{
    vec const n(0, 0, 1);
    vec const tilt = unit(0, 1, 1); // 45 degrees from n
    vec const side(1, 0, 0);        // 90 degrees
    vec const longer(0, 0, 2);      // not unit: kept unchanged when alone
    vec const nanv(nan_f, 0, 1);
    float const cos45 = skalar(n, tilt);
    struct {
        const char *name;
        std::vector<vec const *> list;
        float limit;
        int count;
        vec out;
    } const cases[] = {
        {"empty list: the face normal", {}, 0.5f, 1, n},
        {"none within: the face normal", {&side}, 0.5f, 1, n},
        {"one within is used unchanged", {&longer, &side}, 0.5f, 1, longer},
        {"two within: their unit sum", {&n, &tilt, &side}, 0.5f, 2, unit(0, tilt.y, 1 + tilt.z)},
        {"a product equal to the limit is within", {&n, &tilt}, cos45, 2, unit(0, tilt.y, 1 + tilt.z)},
        {"just above the product is not", {&n, &tilt}, std::nextafter(cos45, 2.0f), 1, n},
        {"a limit below -1 takes all", {&n, &side, &tilt}, -1.5f, 3, unit(1, tilt.y, 1 + tilt.z)},
        {"a NaN product fails", {&nanv, &tilt}, 0.5f, 1, tilt},
        {"a NaN limit takes nothing", {&n, &tilt}, nan_f, 1, n},
    };
    for (auto const &c : cases) {
        vec out(9, 9, 9);
        int got = os_lwo2::sum_limit(n, c.limit, c.list.data(), (int)c.list.size(), &out);
        EXPECT_EQ(got, c.count) << c.name;
        expect_vec(out, c.out, c.name);
        // The list form answers the same, to the bit.
        dlister<vec> l;
        for (vec const *v : c.list) l.add(const_cast<vec *>(v));
        vec out2(7, 7, 7);
        EXPECT_EQ(os_lwo2::sum_limit(n, c.limit, l, &out2), c.count) << c.name;
        EXPECT_EQ(std::memcmp(&out, &out2, sizeof out), 0) << c.name;
    }
}

// ---- flat and smooth triangles ----------------------------------------------

TEST_F(ObjectSets, LwobSmoothingAngleDecidesFlatTriangles)
{
    lw_temp_file f(lwob(tetra_points, tetra));
    vec const atA = unit(-1, -1, -1);
    struct {
        float angle;
        std::vector<bool> flat;
    } const cases[] = {
        // Every corner of a closed solid meets other faces: angle 0 makes all
        // of them flat.
        {0.0f, {true, true, true, true}},
        // At A the three faces meet at right angles: the mean lies 54.7
        // degrees from each, within 57.3; at B, C and D it lies beyond.
        {1.0f, {false, false, false, true}},
        {3.0f, {false, false, false, false}},
    };
    for (auto const &c : cases) {
        reset_world();
        os_lwob *set = new os_lwob(f.path.c_str(), vec(0, 0, 0), axis(), c.angle, &plain, &opaque);
        osets.add(set);
        ASSERT_TRUE(set->ok());
        set->addobs();
        std::vector<shape *> sh = shapes_in_objs();
        ASSERT_EQ(sh.size(), 4u);
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(sh[j], set->shapes[j]);
            EXPECT_EQ(flat(sh[j]), c.flat[j]) << "angle " << c.angle << " face " << j;
            EXPECT_TRUE(flat(sh[j]) || smooth(sh[j]));
        }
        // The working tables are gone; the shapes stay with the set.
        EXPECT_EQ(set->faces, nullptr);
        EXPECT_EQ(set->points, nullptr);
        EXPECT_EQ(set->cornerflags, nullptr);
        EXPECT_EQ(set->surfaces, nullptr);
        if (c.angle == 1.0f) {
            // Face A, C, B keeps the mean normal at A and its own at C and B.
            auto *t = static_cast<sh_inttriangle *>(sh[0]);
            expect_vec(t->na, atA, "A");
            expect_vec(t->nb, vec(0, 0, -1), "C");
            expect_vec(t->nc, vec(0, 0, -1), "B");
        }
        if (c.angle == 3.0f) {
            auto *t = static_cast<sh_inttriangle *>(sh[3]);
            float s = 1 / std::sqrt(3.0f);
            expect_vec(t->na, unit(s, s - 1, -1 + s), "B");
            expect_vec(t->nb, unit(s - 1, s, s - 1), "C");
            expect_vec(t->nc, unit(s - 1, s - 1, s), "D");
        }
    }
}

TEST_F(ObjectSets, Lwo2SmoothingFollowsEachSurfacesAngle)
{
    struct {
        float sman; // below 0: none
        std::vector<bool> flat;
    } const cases[] = {
        {-1.0f, {true, true, true, true}},
        {0.0f, {true, true, true, true}},
        // Right angles are within 1.6 radians, the slanted face is not: it
        // alone stays flat.
        {1.6f, {false, false, false, true}},
        {3.0f, {false, false, false, false}},
    };
    for (auto const &c : cases) {
        reset_world();
        lw_temp_file f(lwo2(tetra_points, {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 0}}, {"S"},
                            {{"S", c.sman, ""}}));
        std::ostringstream listing;
        os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), listing);
        osets.add(set);
        ASSERT_TRUE(set->ok());
        set->addobs();
        std::vector<shape *> sh = shapes_in_objs();
        ASSERT_EQ(sh.size(), 4u);
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(flat(sh[j]), c.flat[j]) << "sman " << c.sman << " face " << j;
            EXPECT_TRUE(flat(sh[j]) || smooth(sh[j]));
        }
        if (c.sman == 1.6f) {
            // Face A, B, D: at A all three axis faces, at B and D the two of
            // them that meet there.
            auto *t = static_cast<sh_inttriangle *>(sh[1]);
            expect_vec(t->na, unit(-1, -1, -1), "A");
            expect_vec(t->nb, unit(0, -1, -1), "B");
            expect_vec(t->nc, unit(-1, -1, 0), "D");
        }
    }
}

// Two triangles of one plane: when they share a point, that corner takes both
// normals, so neither stands alone at every corner and both stay smooth;
// apart, each is flat.
TEST_F(ObjectSets, Lwo2TriangleIsFlatOnlyWhenEveryCornerStandsAlone)
{
    std::vector<vec> const pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {5, 5, 0}};
    struct {
        const char *name;
        std::vector<tri> tris;
        bool flat;
    } const cases[] = {
        {"sharing one point", {{0, 1, 2, 0}, {0, 3, 4, 0}}, false},
        {"sharing none", {{0, 1, 2, 0}, {5, 3, 4, 0}}, true},
    };
    for (auto const &c : cases) {
        reset_world();
        lw_temp_file f(lwo2(pts, c.tris, {"S"}, {{"S", 0.5f, ""}}));
        std::ostringstream listing;
        os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), listing);
        osets.add(set);
        set->addobs();
        std::vector<shape *> sh = shapes_in_objs();
        ASSERT_EQ(sh.size(), 2u) << c.name;
        for (shape *s : sh) EXPECT_EQ(flat(s), c.flat) << c.name;
        if (!c.flat) {
            auto *t = static_cast<sh_inttriangle *>(sh[1]);
            expect_vec(t->na, vec(0, 0, 1), c.name);
            expect_vec(t->nb, vec(0, 0, 1), c.name);
        }
    }
}

// ---- placing and objects ----------------------------------------------------

TEST_F(ObjectSets, PointsArePlacedByFrameAndPosition)
{
    lw_temp_file f(lwob({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2, 1}}));
    axis frame(vec(0, 2, 0), vec(-1, 0, 0), vec(0, 0, 3));
    os_lwob *set = new os_lwob(f.path.c_str(), vec(10, 20, 30), frame, 0.0f, &plain, &opaque);
    osets.add(set);
    set->addobs();
    ASSERT_EQ(objs.elements(), 1);
    auto *t = dynamic_cast<sh_triangle *>(objs.firsto()->myshape);
    ASSERT_NE(t, nullptr);
    expect_vec(t->pa, vec(10, 22, 30), "first point");
    expect_vec(t->pb, vec(9, 20, 30), "second point");
    expect_vec(t->pc, vec(10, 20, 33), "third point");
}

// Surface number i of the file takes slot i - 1 of the tables; setdata
// changes a slot inside the file's numbers only.
TEST_F(ObjectSets, LwobSlotsServeTheFilesSurfaceNumbers)
{
    // "A\0B\0": two surface numbers.
    lw_temp_file f(lwob(tetra_points, {{0, 2, 1, 2}, {0, 1, 3, 1}, {0, 3, 2, 2}}, {"A", "B"}));
    surface s2, s3;
    blend b2;
    os_lwob *set = new os_lwob(f.path.c_str(), vec(0, 0, 0), axis(), 0.0f, &plain, &opaque);
    osets.add(set);
    ASSERT_EQ(set->nsurfs, 2);
    set->setdata(1, &s2, &b2);
    set->setdata(2, &s3, &b2);
    set->setdata(-1, &s3, &b2);
    set->addobs();
    std::vector<object_p *> o = objects();
    ASSERT_EQ(o.size(), 3u);
    surface *want_s[] = {&s2, &plain, &s2};
    blend *want_b[] = {&b2, &opaque, &b2};
    for (int j = 0; j < 3; j++) {
        ASSERT_NE(o[j], nullptr);
        EXPECT_EQ(o[j]->mysurface, want_s[j]) << j;
        EXPECT_EQ(o[j]->myblend, want_b[j]) << j;
    }
}

// Each tag's surface serves its triangles; every triangle stops shadow rays.
TEST_F(ObjectSets, Lwo2TrianglesTakeTheirTagsSurfaces)
{
    lw_temp_file f(lwo2(tetra_points, {{0, 2, 1, 1}, {0, 1, 3, 0}, {0, 3, 2, 1}}, {"Red", "Blue"},
                        {{"Blue", -1, ""}, {"Red", -1, ""}}));
    std::ostringstream listing;
    os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), listing);
    osets.add(set);
    ASSERT_TRUE(set->ok());
    set->addobs();
    std::vector<object_p *> o = objects();
    ASSERT_EQ(o.size(), 3u);
    ASSERT_NE(set->surfaces, nullptr);
    EXPECT_EQ(o[0]->mysurface, set->surfaces[1]);
    EXPECT_EQ(o[1]->mysurface, set->surfaces[0]);
    EXPECT_EQ(o[2]->mysurface, set->surfaces[1]);
    EXPECT_NE(set->surfaces[0], set->surfaces[1]);
    for (object_p *x : o) {
        EXPECT_NE(dynamic_cast<b_total *>(x->myblend), nullptr);
        rgb col(1, 1, 1);
        line l(vec(0, 0, -1), vec(0, 0, 1));
        EXPECT_FALSE(x->myblend->modcol(&col, l, x, 1.0f));
    }
}

// A file that delivers nothing leaves the set empty; the sets read only
// what their kind reads.
TEST_F(ObjectSets, UnreadableFilesGiveEmptySets)
{
    lw_temp_file lwob_tetra(lwob(tetra_points, tetra));
    lw_temp_file junk(std::vector<unsigned char>{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'J', 'U', 'N', 'K'});
    std::ostringstream listing;
    EXPECT_FALSE(os_lwob("/nonexistent/file.lwo", vec(0, 0, 0), axis(), 0.0f, &plain, &opaque, listing).ok());
    EXPECT_FALSE(os_lwob(junk.path.c_str(), vec(0, 0, 0), axis(), 0.0f, &plain, &opaque, listing).ok());
    EXPECT_TRUE(os_lwob(lwob_tetra.path.c_str(), vec(0, 0, 0), axis(), 0.0f, &plain, &opaque, listing).ok());
    EXPECT_FALSE(os_lwo2("/nonexistent/file.lwo", vec(0, 0, 0), axis(), listing).ok());
    EXPECT_FALSE(os_lwo2(lwob_tetra.path.c_str(), vec(0, 0, 0), axis(), listing).ok());
    EXPECT_EQ(objs.elements(), 0);
}

} // namespace
