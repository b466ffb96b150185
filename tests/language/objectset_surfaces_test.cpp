// The surfaces of LWO2 object sets: the composite a file's surface
// description becomes, a comment naming a scene surface, and the surfaces
// and blend the triangles of a loaded set take.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <typeinfo>

#include "geometry/lightwave.h"
#include "geometry/objects.h"
#include "language/objectset_surfaces.h"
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

// Placed where a weight is expected, it means the weight must itself be NaN; the loop tests that
// with isnan, since NaN never compares equal.
float const nan_f = std::numeric_limits<float>::quiet_NaN();

// The tetrahedron A(0,0,0), B(1,0,0), C(0,1,0), D(0,0,1).
std::vector<vec> const tetra_points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Fixture over the shared world; objects() walks the global object list and casts each entry to
// object_p, so an entry of another kind appears as null.
class ObjectSetSurfaces : public world_test {
protected:
    static std::vector<object_p *> objects()
    {
        std::vector<object_p *> r;
        for (object *o = objs.firsto(); o; o = objs.nexto()) r.push_back(dynamic_cast<object_p *>(o));
        return r;
    }
};

// ---- the composite surface of a file's description ----------------------

// What get_surface makes, described by member kind and weight.
struct member_want {
    std::type_info const *kind;
    float weight; // NaN: the weight must be NaN
};

// set changes a default record before the call; members lists the composite's expected members in
// order, each with its kind and weight.
struct surface_case {
    const char *name;
    std::function<void(lwo2_surface &)> set;
    std::vector<member_want> members;
};

TEST_F(ObjectSetSurfaces, FileSurfaceBecomesCompositeOfWeightedMembers)
{
    // The smallest float above 1, so the glass case sits right at its boundary; at exactly 1 a
    // transparent member is s_zerotransparent2 instead.
    float const above_one = std::nextafter(1.0f, 2.0f);
    // The shaded weight is diffuse times (1 - transparency): with tran 0.25 and diff 0.5 it is 0.5
    // * 0.75 = 0.375, and with diff and tran both 0.5 it is 0.25; a member whose weight is 0 is
    // left out, and with every weight 0 a lone black member of weight 0 remains.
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
        // The load fails, yet get_surface still works on the empty set, so its owned lists count
        // exactly what one call adds.
        os_lwo2_scene set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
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
            // A NaN expectation needs isnan because EXPECT_EQ would fail on NaN against NaN.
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
        // Exactly one colour texture is made per call, shared by the shaded and colour members
        // when both are present.
        EXPECT_EQ(set.owntextures.elements(), 1) << c.name;
        if (shared) {
            EXPECT_EQ(shared, set.owntextures.firsto()) << c.name;
        }
    }
}

TEST_F(ObjectSetSurfaces, FileSurfaceValuesReachTheMembers)
{
    os_lwo2_scene set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
    lwo2_surface rec;
    rec.color = rgb(0.25f, 0.5f, 1.0f);
    rec.specular = 1;
    rec.glos = 0.4f;
    rec.lumi = 1;
    rec.tran = 0.5f;
    rec.rind = 1.25f;
    s_hybrid *h = dynamic_cast<s_hybrid *>(set.get_surface(&rec));
    ASSERT_NE(h, nullptr);
    // Four members: shaded at 1 * (1 - 0.5), highlight from specular 1, colour from luminosity 1
    // and glass from transparency 0.5 with index 1.25; reflection stays 0, so no metallic member
    // appears.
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

TEST_F(ObjectSetSurfaces, NoDescriptionGivesNoSurface)
{
    os_lwo2_scene set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
    // A null description adds nothing to either owned list.
    EXPECT_EQ(set.get_surface(nullptr), nullptr);
    EXPECT_EQ(set.ownsurfaces.elements(), 0);
    EXPECT_EQ(set.owntextures.elements(), 0);
}

// A comment may name a scene surface: a surface found by that exact name is
// used as it is, an unknown name falls back to the file's values, the name of
// another kind of symbol is an error.
TEST_F(ObjectSetSurfaces, CommentNamesASceneSurface)
{
    // Defines a texture named t and a surface named Chrome, so the comment can name either kind of
    // symbol.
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
        os_lwo2_scene set("/nonexistent/file.lwo", vec(0, 0, 0), axis());
        lwo2_surface rec;
        rec.set_names(c.name, nullptr);
        if (c.code >= 0) {
            // Reset so that the check below sees the code raised by this call, not one left over
            // from the scene run.
            code = -1;
            EXPECT_THROW(set.get_surface(&rec), error) << c.name;
            EXPECT_EQ(code, c.code) << c.name;
            continue;
        }
        surface *s = set.get_surface(&rec);
        if (c.want) {
            EXPECT_EQ(s, c.want) << c.name;
            // A scene surface found by name is used without copying, so the set owns nothing new.
            EXPECT_EQ(set.ownsurfaces.elements(), 0) << c.name;
        } else {
            EXPECT_NE(dynamic_cast<s_hybrid *>(s), nullptr) << c.name;
            // Names are matched exactly, case included; on a miss the file's default values give
            // one shaded member plus the composite, two owned surfaces.
            EXPECT_EQ(set.ownsurfaces.elements(), 2) << c.name;
        }
    }
}

// Each tag's surface serves its triangles; every triangle stops shadow rays.
TEST_F(ObjectSetSurfaces, Lwo2TrianglesTakeTheirTagsSurfaces)
{
    // Three triangles tagged 1, 0, 1 out of the tag names Red and Blue, with the surface
    // descriptions listed in the opposite order to the tags.
    lw_temp_file f(lwo2_mesh_file(tetra_points, {{0, 2, 1, 1}, {0, 1, 3, 0}, {0, 3, 2, 1}}, {"Red", "Blue"},
                                  {{"Blue", -1, ""}, {"Red", -1, ""}}));
    std::ostringstream listing;
    os_lwo2_scene *set = new os_lwo2_scene(f.path.c_str(), vec(0, 0, 0), axis(), listing);
    osets.add(set);
    ASSERT_TRUE(set->ok());
    // Each triangle of the loaded set becomes its own object in the world's list, in the order of
    // the file's polygons.
    set->addobs();
    std::vector<object_p *> o = objects();
    ASSERT_EQ(o.size(), 3u);
    ASSERT_NE(set->surfaces, nullptr);
    // set->surfaces is indexed by tag, so the first and third triangles, both tagged 1, share
    // surfaces[1].
    EXPECT_EQ(o[0]->mysurface, set->surfaces[1]);
    EXPECT_EQ(o[1]->mysurface, set->surfaces[0]);
    EXPECT_EQ(o[2]->mysurface, set->surfaces[1]);
    EXPECT_NE(set->surfaces[0], set->surfaces[1]);
    for (object_p *x : o) {
        EXPECT_NE(dynamic_cast<b_total *>(x->myblend), nullptr);
        rgb col(1, 1, 1);
        line l(vec(0, 0, -1), vec(0, 0, 1));
        // A total blend answers false for a ray through the triangle's plane, which is how each
        // triangle stops shadow rays.
        EXPECT_FALSE(x->myblend->modcol(&col, l, x, 1.0f));
    }
}

} // namespace
