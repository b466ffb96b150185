// The commands "shape" and "object": every shape kind's argument order, the
// surface-index clauses, and the errors with the cursor where they stop.
#include <gtest/gtest.h>

#include <string>

#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "geometry/shapes_csg.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "world_reset.h"

namespace {

template <class S> S *shape_named(const char *name)
{
    symbol *s = symbol::find(name);
    if (!s) return nullptr;
    return dynamic_cast<S *>(s->value->getshape());
}

void expect_vec(vec const &v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

// A scene that stops with the given error code, the cursor just past the
// first occurrence of `stop`.
struct error_row {
    const char *scene;
    int code;
    const char *stop;
};

class ShapeCommands : public world_test {
protected:
    static void expect_error(error_row const &row)
    {
        scene_run r = run_scene(row.scene, resources);
        ASSERT_TRUE(r.failed) << row.scene;
        EXPECT_EQ(r.code, row.code) << row.scene;
        std::string s = row.scene;
        EXPECT_EQ(r.offset, (long)(s.find(row.stop) + std::string(row.stop).size())) << row.scene;
    }

    // Named surfaces s, s1, s2, s3 and blends b, b1, b2 for the object
    // commands; only "k" has a radiosity patch size.
    static void resources()
    {
        for (const char *n : {"s", "s1", "s2", "s3"}) {
            sl_surface *h = new sl_surface;
            h->setdata(static_cast<surface *>(new surface));
            symbol::add(n, h);
        }
        for (const char *n : {"b", "b1", "b2"}) {
            sl_blend *h = new sl_blend;
            h->setdata(static_cast<blend *>(new blend));
            symbol::add(n, h);
        }
    }
    static surface *surf(const char *n) { return symbol::find(n)->value->getsurface(); }
    static blend *blnd(const char *n) { return symbol::find(n)->value->getblend(); }

    scene_run ok(std::string const &scene)
    {
        scene_run r = run_scene(scene, resources);
        EXPECT_FALSE(r.failed) << scene << ": code " << r.code << " at " << r.offset;
        return r;
    }
};

TEST_F(ShapeCommands, FlatAndRoundKinds)
{
    ok("shape w, wall, (1,0,0), (0,2,0);\n"
       "shape sp, sphere, (1,2,3), 4;\n"
       "shape i, insphere, (0,0,0), 2;\n"
       "shape t, triangle, (1,0,0), (0,1,0), (0,0,0);\n"
       "shape c, circle, (0,0,5), (0,0,7), 1.5;\n"
       "shape q, square, (1,1,1), (2,0,0), (0,3,0);\n");
    sh_flatsurface *w = shape_named<sh_flatsurface>("w");
    ASSERT_TRUE(w);
    expect_vec(w->n, 0, 1, 0);  // the point first, then the normal
    EXPECT_FLOAT_EQ(w->d, 0);
    sh_sphere *s = shape_named<sh_sphere>("sp");
    ASSERT_TRUE(s);
    EXPECT_EQ(dynamic_cast<sh_insphere *>(s), nullptr);
    expect_vec(s->ctr, 1, 2, 3);
    EXPECT_FLOAT_EQ(s->r, 4);
    ASSERT_TRUE(shape_named<sh_insphere>("i"));
    sh_triangle *t = shape_named<sh_triangle>("t");
    ASSERT_TRUE(t);
    expect_vec(t->pa, 1, 0, 0);
    expect_vec(t->pc, 0, 0, 0);
    expect_vec(t->n, 0, 0, 1);
    sh_circle *c = shape_named<sh_circle>("c");
    ASSERT_TRUE(c);
    expect_vec(c->ctr, 0, 0, 5);  // the centre first, then the normal
    expect_vec(c->n, 0, 0, 1);
    EXPECT_FLOAT_EQ(c->r, 1.5f);
    sh_square *q = shape_named<sh_square>("q");
    ASSERT_TRUE(q);
    expect_vec(q->corner, 1, 1, 1);
    EXPECT_FLOAT_EQ(q->len1, 2);
    EXPECT_FLOAT_EQ(q->len2, 3);
}

TEST_F(ShapeCommands, FramedKinds)
{
    ok("shape t, tube, (1,2,3), <>, 2, 5;\n"
       "shape c, cone, (0,0,0), <90,0,0>, 3, 1, 4;\n"
       "shape p, paraboloid, (0,0,0), <>, 1, 2, 6;\n"
       "shape e, ellipsoid, (0,1,0), <>, 1, 2, 3;\n"
       "shape bx, box, (0,0,0), <>, 2, 4, 6;\n");
    sh_tube *t = shape_named<sh_tube>("t");
    ASSERT_TRUE(t);
    expect_vec(t->pos, 1, 2, 3);
    EXPECT_FLOAT_EQ(t->r, 2);
    EXPECT_FLOAT_EQ(t->h, 5);
    sh_cone *c = shape_named<sh_cone>("c");
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->r1, 3);
    EXPECT_FLOAT_EQ(c->r2, 1);
    EXPECT_FLOAT_EQ(c->h, 4);
    axis turned = HPB2axis(90, 0, 0);
    expect_vec(c->ax.Z, turned.Z.x, turned.Z.y, turned.Z.z);
    sh_paraboloid *p = shape_named<sh_paraboloid>("p");
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->a, 1);
    EXPECT_FLOAT_EQ(p->b, 2);
    EXPECT_FLOAT_EQ(p->h, 6);
    sh_ellipsoid *e = shape_named<sh_ellipsoid>("e");
    ASSERT_TRUE(e);
    EXPECT_FLOAT_EQ(e->ra, 1);
    EXPECT_FLOAT_EQ(e->rc, 3);
    sh_box *b = shape_named<sh_box>("bx");
    ASSERT_TRUE(b);
    cube bb;
    ASSERT_EQ(b->cubes(&bb), 1);
    EXPECT_FLOAT_EQ(bb.x1, 1);
    EXPECT_FLOAT_EQ(bb.y1, 2);
    EXPECT_FLOAT_EQ(bb.z1, 3);
}

TEST_F(ShapeCommands, EllipticKindsScaleTheFrameBeforeTheLastNumbers)
{
    ok("shape t, eliptube, (0,0,0), <>, 2, 1, 3;\n"
       "shape c, elipcone, (0,0,0), <>, 1, 2, 0.5, 4;\n"
       "shape p, elipparaboloid, (0,0,0), <>, 3, 1, 2, 5;\n");
    sh_tube *t = shape_named<sh_tube>("t");
    ASSERT_TRUE(t);
    EXPECT_FLOAT_EQ(t->r, 2);
    EXPECT_FLOAT_EQ(t->h, 3);
    expect_vec(t->ax.Y, 0, 2, 0);
    // A cylinder of radius 2 along X and 1 along Y.
    EXPECT_FLOAT_EQ(t->collide(line(vec(-5, 0, 1), vec(1, 0, 0)), 0.1f), 3);
    EXPECT_FLOAT_EQ(t->collide(line(vec(0, -5, 1), vec(0, 1, 0)), 0.1f), 4);
    sh_cone *c = shape_named<sh_cone>("c");
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->r1, 1);
    EXPECT_FLOAT_EQ(c->r2, 0.5f);
    EXPECT_FLOAT_EQ(c->h, 4);
    expect_vec(c->ax.Y, 0, 0.5f, 0);
    sh_paraboloid *p = shape_named<sh_paraboloid>("p");
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(p->a, 3);
    EXPECT_FLOAT_EQ(p->b, 2);
    EXPECT_FLOAT_EQ(p->h, 5);
    expect_vec(p->ax.Y, 0, 3, 0);
}

TEST_F(ShapeCommands, ShapeErrors)
{
    error_row const table[] = {
        {"shape x, blob, (0,0,0), 1;", 2, "blob,"},
        // A mesh whose file cannot be read: the error comes after the name.
        {"shape x, trimesh, (0,0,0), <>, \"no/such/dir/a.lwo\";", 8, "a.lwo\";"},
        {"shape x, inttrimesh, (0,0,0), <>, 1, \"no/such/dir/a.lwo\";", 8, "a.lwo\";"},
        {"shape a, sphere, (0,0,0), 1;\nshape a, wall, (0,0,0), (0,1,0);", 7, "\nshape a,"},
        {"shape x, sphere, (0,0,0), r;", 2, "(0,0,0), "},
    };
    for (auto const &row : table) expect_error(row);
    // The holder entered the table before the kind word was read.
    run_scene("shape q, blob;");
    symbol *q = symbol::find("q");
    ASSERT_NE(q, nullptr);
    // It is still empty, so its name is not a usable shape yet.
    int got = -1;
    try {
        q->value->getshape();
    } catch (error &) {
        got = code;
    }
    EXPECT_EQ(got, 2);
}

TEST_F(ShapeCommands, ObjectsOfOneSurface)
{
    ok("shape ball, sphere, (0,0,0), 1;\nobject ball, s, b;\nobject ball, s1, b1;");
    ASSERT_EQ(objs.elements(), 2);
    object_p *o = dynamic_cast<object_p *>(objs.firsto());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->myshape, shape_named<sh_sphere>("ball"));
    EXPECT_EQ(o->sface(), surf("s"));
    EXPECT_EQ(o->blnd(), blnd("b"));
    EXPECT_EQ(dynamic_cast<object_p *>(objs.nexto())->sface(), surf("s1"));
    // A shape of several indices without clauses is a plain object too.
    ok("shape t, tube, (0,0,0), <>, 1, 2;\nobject t, s, b;");
    EXPECT_TRUE(dynamic_cast<object_p *>(objs.firsto()));
}

TEST_F(ShapeCommands, ClausesSetSurfacesPerIndex)
{
    ok("shape t, tube, (0,0,0), <>, 1, 2;\n"
       "object t, s, b,next,s1,b1,next,s2,b2,number,0,s3,b,number,-1,s1,b1,number,3,s2,b2;\n"
       "echo done;");
    ASSERT_EQ(objs.elements(), 1);
    objectmulti_p *o = dynamic_cast<objectmulti_p *>(objs.firsto());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->surfaces[0], surf("s3"));
    EXPECT_EQ(o->surfaces[1], surf("s1"));
    EXPECT_EQ(o->surfaces[2], surf("s2"));
    EXPECT_EQ(o->blends[0], blnd("b"));
    EXPECT_EQ(o->blends[1], blnd("b1"));
    EXPECT_EQ(o->blends[2], blnd("b2"));
    // Unnamed indices keep the command's own surface and blend.
    ok("shape bx, box, (0,0,0), <>, 1, 1, 1;\nobject bx, s, b,number,4,s1,b1;");
    o = dynamic_cast<objectmulti_p *>(objs.firsto());
    ASSERT_TRUE(o);
    for (int i = 0; i < 6; i++) EXPECT_EQ(o->surfaces[i], surf(i == 4 ? "s1" : "s"));
}

TEST_F(ShapeCommands, ClausesMustStandRightAtTheCursor)
{
    struct {
        const char *scene;
        const char *stop;  // where "Unknown command" leaves the cursor
    } table[] = {
        // One surface index: the clause is not read.
        {"shape a, sphere, (0,0,0), 1;\nobject a, s, b,next,s1,b1;", "b,"},
        // A blank before the clause word hides it.
        {"shape t, tube, (0,0,0), <>, 1, 2;\nobject t, s, b, next,s1,b1;", "b, "},
    };
    for (auto const &row : table) {
        scene_run r = run_scene(row.scene, resources);
        ASSERT_TRUE(r.failed) << row.scene;
        EXPECT_EQ(r.code, 4) << row.scene;
        std::string s = row.scene;
        EXPECT_EQ(r.offset, (long)(s.rfind(row.stop) + std::string(row.stop).size())) << row.scene;
        EXPECT_EQ(objs.elements(), 1);
    }
}

TEST_F(ShapeCommands, ObjectErrors)
{
    error_row const table[] = {
        {"object nothing, s, b;", 2, "nothing,"},
        {"object s, s, b;", 5, "object s,"},
        {"shape a, sphere, (0,0,0), 1;\nobject a, b, b;", 5, "a, b,"},
        {"shape a, sphere, (0,0,0), 1;\nobject a, s, s;", 5, "s, s;"},
        {"shape t, tube, (0,0,0), <>, 1, 2;\nobject t, s, b,next,zz,b;", 2, "next,zz,"},
    };
    for (auto const &row : table) {
        expect_error(row);
        EXPECT_EQ(objs.elements(), 0) << row.scene;
    }
}

// The shapes made of named shapes refer to the named shapes themselves.
TEST_F(ShapeCommands, ShapesOfNamedShapes)
{
    ok("shape a, sphere, (0,0,0), 2;\nshape c, box, (1,0,0), <>, 2, 2, 2;\n"
       "shape i, and2, a, c;\nshape u, or2, c, a;\nshape d, sub2, a, c;\n"
       "shape n, neg, d;\nshape f, sside, n;\nshape again, or2, i, i;");
    shape *a = shape_named<sh_sphere>("a");
    shape *b = shape_named<sh_box>("c");
    ASSERT_TRUE(a && b);
    struct {
        const char *name;
        shape *first, *second;
    } const nodes[] = {{"i", a, b}, {"u", b, a}, {"d", a, b}};
    for (auto const &c : nodes) {
        sh_and2 *n = shape_named<sh_and2>(c.name);
        ASSERT_TRUE(n) << c.name;
        EXPECT_EQ(n->shapea, c.first) << c.name;
        EXPECT_EQ(n->shapeb, c.second) << c.name;
    }
    EXPECT_EQ(typeid(*shape_named<sh_and2>("i")), typeid(sh_and2));
    EXPECT_TRUE(shape_named<sh_or2>("u"));
    EXPECT_TRUE(shape_named<sh_sub2>("d"));
    sh_neg *n = shape_named<sh_neg>("n");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->inner, shape_named<sh_sub2>("d"));
    sh_singleside *f = shape_named<sh_singleside>("f");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->inner, n);
    sh_and2 *again = shape_named<sh_or2>("again");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->shapea, again->shapeb);
    // The whole chain answers: the sphere minus the box, turned, seen from
    // the front only. From -x the sphere's entry faces the line, but turned
    // it faces away.
    line l(vec(-5, 0, 0), vec(1, 0, 0));
    EXPECT_FLOAT_EQ(n->collide(l, 0.001f), 3);
    EXPECT_EQ(f->collide(l, 0.001f), -1.0f);
    // From inside the sphere's remaining half, looking -x: the far wall,
    // whose turned normal faces the line.
    EXPECT_FLOAT_EQ(f->collide(line(vec(-1, 0, 0), vec(-1, 0, 0)), 0.001f), 1);
}

TEST_F(ShapeCommands, ShapesOfNamedShapesErrors)
{
    error_row const table[] = {
        {"shape x, and2, a, b;", 2, "and2, a,"},
        {"shape a, sphere, (0,0,0), 1;\nshape x, or2, a, nothing;", 2, "a, nothing;"},
        {"shape a, sphere, (0,0,0), 1;\nshape x, sub2, a, s;", 5, "a, s;"},
        {"shape x, neg, b;", 5, "neg, b;"},
        {"shape x, sside, x;", 2, "sside, x;"},
        {"shape a, sphere, (0,0,0), 1;\nshape x, and2, a;", 3, "a;"},
    };
    for (auto const &row : table) expect_error(row);
}

// A chain of nodes and wrappers is made up to the nesting bound; one level
// more cannot be made ("No memory", the cursor past the last name read),
// whichever kind it is and whichever side the deep chain stands on.
TEST_F(ShapeCommands, NestingBeyondTheBoundIsRefused)
{
    std::string chain = "shape n0, sphere, (0,0,10), 1;\n";
    for (int i = 1; i <= max_shape_nesting; i++)
        chain += "shape n" + std::to_string(i) + (i % 2 ? ", neg, n" : ", sside, n") + std::to_string(i - 1) + ";\n";
    std::string deepest = "n" + std::to_string(max_shape_nesting);
    scene_run r = ok(chain);
    EXPECT_EQ(shape_nesting(symbol::find(deepest.c_str())->value->getshape()), max_shape_nesting);

    const std::string more[] = {
        "shape x, neg, " + deepest + ";",
        "shape x, and2, " + deepest + ", n0;",
        "shape x, or2, n0, " + deepest + ";",
    };
    for (std::string const &m : more) {
        std::string scene = chain + m + "\nshape y, sphere, (0,0,0), 1;";
        r = run_scene(scene, resources);
        ASSERT_TRUE(r.failed) << m;
        EXPECT_EQ(r.code, 6) << m;
        EXPECT_EQ(r.offset, (long)(chain.size() + m.size())) << m;
    }
}

} // namespace
