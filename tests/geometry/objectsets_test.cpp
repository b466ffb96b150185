// Object sets on LightWave files written byte by byte here: the smoothed
// corner normal, which triangles shade flat, where the points are placed,
// what an LWO2 set asks of its dresser, and the objects the sets append.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <typeinfo>

#include "geometry/lightwave.h"
#include "geometry/objects.h"
#include "geometry/objectsets.h"
#include "geometry/shapes_mesh.h"
#include "lightwave_files.h"
#include "shading/blend.h"
#include "shading/surface.h"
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

// A stand-in for the layer that makes surfaces: every description gets one
// plain surface, and the set's questions are recorded in order.
struct recording_dresser : lwo2_dresser {
    surface plain;
    blend shadow;
    std::vector<std::string> asked; // "blend", or the description's comment ("-": none)
    blend *shadow_blend() override
    {
        asked.push_back("blend");
        return &shadow;
    }
    surface *surface_for(lwo2_surface const *rec) override
    {
        asked.push_back(!rec ? "-" : rec->surfname ? rec->surfname : "");
        return rec ? &plain : nullptr;
    }
};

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
        lw_temp_file f(lwo2_mesh_file(tetra_points, {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 0}}, {"S"},
                            {{"S", c.sman, ""}}));
        std::ostringstream listing;
        recording_dresser dresser;
        os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), dresser, listing);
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
        lw_temp_file f(lwo2_mesh_file(pts, c.tris, {"S"}, {{"S", 0.5f, ""}}));
        std::ostringstream listing;
        recording_dresser dresser;
        os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), dresser, listing);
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

// The dresser is asked for the shadow blend first, then for the surface of
// every description in the file's order, while the set is made; the
// triangles take what it answered.
TEST_F(ObjectSets, Lwo2SetAsksItsDresserInTheFilesOrder)
{
    lw_temp_file f(lwo2_mesh_file(tetra_points, {{0, 2, 1, 1}, {0, 1, 3, 0}}, {"Red", "Blue"},
                                  {{"Red", -1, "pellar(first)"}, {"Blue", -1, "pellar(second)"}}));
    std::ostringstream listing;
    recording_dresser dresser;
    os_lwo2 *set = new os_lwo2(f.path.c_str(), vec(0, 0, 0), axis(), dresser, listing);
    osets.add(set);
    ASSERT_TRUE(set->ok());
    EXPECT_EQ(dresser.asked, (std::vector<std::string>{"blend", "first", "second"}));
    set->addobs();
    EXPECT_EQ(dresser.asked.size(), 3u);
    std::vector<object_p *> o = objects();
    ASSERT_EQ(o.size(), 2u);
    for (object_p *x : o) {
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->mysurface, &dresser.plain);
        EXPECT_EQ(x->myblend, &dresser.shadow);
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
    recording_dresser dresser;
    EXPECT_FALSE(os_lwo2("/nonexistent/file.lwo", vec(0, 0, 0), axis(), dresser, listing).ok());
    EXPECT_FALSE(os_lwo2(lwob_tetra.path.c_str(), vec(0, 0, 0), axis(), dresser, listing).ok());
    EXPECT_EQ(objs.elements(), 0);
    // A set that read nothing asked for no surfaces.
    EXPECT_TRUE(dresser.asked.empty());
}

} // namespace
