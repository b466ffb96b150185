// Objects: the surface and blend chosen per hit, the bump on the normal,
// and the bare base's answers.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "geometry/objects.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/enviroment.h"
#include "shading/mapping_base.h"
#include "shading/surfaces.h"

namespace {

// Reports a fixed patch size through dissize, so a test can tell which of an object's surfaces
// count as radiosity surfaces; size 0 matches the bare surface's answer.
class sized_surface : public surface {
public:
    explicit sized_surface(float size) : size(size) {}
    float dissize() override { return size; }
    float size;
};

// Tilts every normal by adding (0, 0, 1).
class tilt_bump : public bump {
public:
    void shift(vec *n, vec const &) override { n->z += 1; }
};

// Overrides only blnd, which the base requires; every other answer comes from object itself.
class bare_object : public object {
public:
    blend *blnd() override { return &b; }
    blend b;
};

TEST(Objects, PlainObjectAppliesTheSurfaceBump)
{
    // A sphere of radius 2 at the origin: the line from x = -5 along +x first meets it at t = 5 -
    // 2 = 3.
    sh_sphere s(vec(0, 0, 0), 2);
    surface flat;
    surface bumpy;
    bumpy.changebump(new tilt_bump);
    blend b;
    // Both objects share the shape and the blend and differ only in the surface, so any difference
    // in their normals comes from the surface's bump.
    object_p plain(&s, &flat, &b), tilted(&s, &bumpy, &b);
    ASSERT_FLOAT_EQ(plain.collide(line(vec(-5, 0, 0), vec(1, 0, 0)), 0.1f), 3);
    // Filled with 9s, so the test shows that normal overwrites every component rather than adding
    // to it.
    vec n(9, 9, 9);
    plain.normal(vec(-2, 0, 0), n);
    EXPECT_EQ(n.x, -1);
    EXPECT_EQ(n.z, 0);
    // The same point now gives the sphere's normal (-1, 0, 0) with tilt_bump's +1 added to z.
    tilted.normal(vec(-2, 0, 0), n);
    EXPECT_EQ(n.x, -1);
    EXPECT_EQ(n.z, 1);
    EXPECT_EQ(plain.sface(), &flat);
    EXPECT_EQ(plain.esface(), &flat);
    EXPECT_EQ(plain.blnd(), &b);
}

// The tube exposes three hit indices; each collide records the index it hit, and sface and blnd
// answer from that index's slots.
TEST(Objects, MultiObjectChoosesByTheLastHitIndex)
{
    sh_tube t(vec(0, 0, 0), axis(), 1, 2);
    surface side, base, top;
    blend b0, b2;
    objectmulti_p o(&t, &side, &b0);
    EXPECT_EQ(o.count, 3);
    EXPECT_TRUE(o.setsurface(1, &base));
    EXPECT_TRUE(o.setsurface(2, &top));
    EXPECT_TRUE(o.setblend(2, &b2));
    // Side hit, base-cap hit, top-cap hit.
    ASSERT_GT(o.collide(line(vec(-5, 0, 1), vec(1, 0, 0)), 0.1f), 0);
    EXPECT_EQ(o.sface(), &side);
    EXPECT_EQ(o.blnd(), &b0);
    // Rising almost along z from below at x = 0.25, this line enters through the base cap rather
    // than the side.
    ASSERT_GT(o.collide(line(vec(0.25f, 0, -5), vec(0.05f, 0, 1)), 0.1f), 0);
    EXPECT_EQ(o.sface(), &base);
    EXPECT_EQ(o.blnd(), &b0);  // never set: the default blend
    ASSERT_GT(o.collide(line(vec(0.25f, 0, 10), vec(0.05f, 0, -1)), 0.1f), 0);
    EXPECT_EQ(o.sface(), &top);
    EXPECT_EQ(o.blnd(), &b2);
    vec n;
    // After the top-cap hit, the normal at height 2 points straight up.
    o.normal(vec(0.65f, 0, 2), n);
    EXPECT_EQ(n.z, 1);
}

TEST(Objects, RadiositySurfaceIsTheLastOneWithAPatchSize)
{
    sh_box bx(vec(0, 0, 0), axis(), 1, 1, 1);
    // dflt and none both have size 0, so neither should count as a radiosity surface; first and
    // second have sizes 2 and 3.
    sized_surface dflt(0), none(0), first(2), second(3);
    blend b;
    objectmulti_p o(&bx, &dflt, &b);
    // A box has six hit indices, 0 to 5.
    EXPECT_EQ(o.count, 6);
    EXPECT_EQ(o.esface(), &dflt);
    EXPECT_TRUE(o.setsurface(4, &none));
    EXPECT_EQ(o.surfaces[4], &none);
    // Index 4 now holds a surface of size 0, and esface still answers the default.
    EXPECT_EQ(o.esface(), &dflt);
    EXPECT_TRUE(o.setsurface(5, &first));
    EXPECT_TRUE(o.setsurface(0, &second));
    // With size 2 at index 5 and size 3 at index 0, esface answers the one at index 0.
    EXPECT_EQ(o.esface(), &second);
    // Outside the shape's indices nothing changes.
    EXPECT_FALSE(o.setsurface(6, &first));
    EXPECT_FALSE(o.setsurface(-1, &first));
    EXPECT_FALSE(o.setblend(6, &b));
    EXPECT_EQ(o.esface(), &second);
    // Indices never set keep the default surface passed to the constructor.
    for (int i : {1, 2, 3}) EXPECT_EQ(o.surfaces[i], &dflt);
}

TEST(Objects, BareBaseAnswers)
{
    bare_object o;
    // The bare base answers 0, not a miss.
    EXPECT_EQ(o.collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.1f), 0.0f);
    rgb c(0, 0, 0);
    ray r;
    o.getcol(r, c);
    // The bare base paints grey 0.5, whatever the colour held before.
    EXPECT_EQ(c.red, 0.5f);
    EXPECT_EQ(c.blue, 0.5f);
    EXPECT_EQ(o.sface(), nullptr);
    EXPECT_EQ(o.esface(), nullptr);
    vec n(1, 2, 3);
    o.normal(vec(0, 0, 0), n);
    // The bare base's normal leaves the vector as it was.
    EXPECT_EQ(n.y, 2);
}

TEST(Objects, BareSurfaceIsBlackAndInert)
{
    surface s;
    // A fresh surface starts with the shared default bump, _stdbum.
    EXPECT_EQ(s.mybump, &_stdbum);
    rgb c(1, 1, 1);
    ray r;
    s.getcol(r, c);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(s.dissize(), 0);
    EXPECT_EQ(s.usesphotonmap(), uses_no_map);
    EXPECT_EQ(s.causescaustics(), 0);
    EXPECT_EQ(s.illuminate(), nullptr);
}

// ---- what the abstract bases answer by default ------------------------------------
// Test-only kinds that override nothing they need not: an object must name
// its blend; the other three bases are complete.

class only_blend : public object {
public:
    blend *blnd() override { return &b; }
    blend b;
};
class plain_background : public background {};
class plain_mapping : public mapping {};
class plain_effect : public enviroment {};

// Joins the components with spaces using the stream's default format, so 0.5 prints as "0.5" and 2
// as "2".
std::string text(rgb const &c)
{
    std::ostringstream o;
    o << c.red << " " << c.green << " " << c.blue;
    return o.str();
}
std::string text(vec const &v)
{
    std::ostringstream o;
    o << v.x << " " << v.y << " " << v.z;
    return o.str();
}

TEST(BaseDefaults, EachBaseAnswersItsDefault)
{
    // Each row pairs a label, a lambda giving its answer as text, and the expected text.
    struct row {
        const char *operation;
        std::function<std::string()> answer;
        const char *want;
    } rows[] = {
        // 0, not the -1 by which shapes say "no hit".
        {"object::collide", [] { return std::to_string(only_blend().collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.1f)); },
         "0.000000"},
        {"object::normal leaves the normal",
         [] {
             only_blend o;
             vec n(1, -2, 3);
             o.normal(vec(4, 5, 6), n);
             return text(n);
         },
         "1 -2 3"},
        {"object::getcol is grey",
         [] {
             only_blend o;
             ray r;
             rgb c(9, 9, 9);
             o.getcol(r, c);
             return text(c);
         },
         "0.5 0.5 0.5"},
        {"object::sface", [] { return std::string(only_blend().sface() ? "surface" : "none"); }, "none"},
        {"object::esface", [] { return std::string(only_blend().esface() ? "surface" : "none"); }, "none"},
        {"background::col of a fresh base is black", [] { return text(plain_background().col(line())); }, "0 0 0"},
        {"background::col answers its result as it stands",
         [] {
             plain_background b;
             b.result = rgb(0.25f, 0.5f, 2);
             // col returns a reference; comparing addresses shows it is the result member itself.
             rgb &c = b.col(line(vec(0, 0, 0), vec(0, 1, 0)));
             return text(c) + (&c == &b.result ? " own" : " other");
         },
         "0.25 0.5 2 own"},
        {"mapping::position leaves the position",
         [] {
             plain_mapping m;
             mappos at{0.25f, 0.75f};
             m.position(&at, vec(1, 2, 3));
             return std::to_string(at.u) + " " + std::to_string(at.v);
         },
         "0.250000 0.750000"},
        {"enviroment::modifycol leaves the colour",
         [] {
             plain_effect e;
             ray r;
             // A nonzero distance, so an unchanged colour cannot be put down to a zero-length ray.
             r.t = 5;
             rgb c(0.3f, 0.6f, 0.9f);
             e.modifycol(&c, r);
             return text(c);
         },
         "0.3 0.6 0.9"},
        {"enviroment::cmodifycol leaves the power",
         [] {
             plain_effect e;
             ray r;
             rgb p(1, 2, 3);
             e.cmodifycol(&p, r);
             return text(p);
         },
         "1 2 3"},
        {"enviroment::usesphotonmap", [] { return std::to_string(plain_effect().usesphotonmap()); }, "0"},
    };
    // On a mismatch the row's operation label is printed with the failure.
    for (auto const &w : rows) EXPECT_EQ(w.answer(), w.want) << w.operation;
}

} // namespace
