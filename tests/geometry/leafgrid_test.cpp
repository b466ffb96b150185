// The grid of a crowded leaf against the plain leaf loop: for every line,
// cut-off and best-so-far, the same winning object and the same distance
// bits, over sets made to trip it (equal spheres, spheres over many cells,
// lines along cell planes and tangent planes, lines starting inside spheres,
// far origins, far lines skimming a sphere just across a cell plane, records
// that are not spheres).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry/leafgrid.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "world_fixture.h"

namespace {

// Room for any grid's tables.
const size_t unlimited = SIZE_MAX;

unsigned bits(float f)
{
    unsigned u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The records of one leaf, in one array in list order as the tree makes them.
struct leafset {
    std::vector<std::unique_ptr<shape>> shapes;
    std::vector<std::unique_ptr<object>> objects;
    std::unique_ptr<cubeinfo[]> recs;
    std::vector<cubeinfo *> list;

    void sphere(vec c, float r) { add(new sh_sphere(c, r)); }
    void add(shape *s)
    {
        shapes.emplace_back(s);
        objects.emplace_back(new object_p(s, nullptr, nullptr));
    }
    // Fills the records; sphere records carry centre and squared radius.
    void finish()
    {
        recs.reset(new cubeinfo[shapes.size()]());
        list.clear();
        for (size_t i = 0; i < shapes.size(); i++) {
            cubeinfo &c = recs[i];
            c.obj = objects[i].get();
            c.rr = -1.0f;
            if (sh_sphere *s = dynamic_cast<sh_sphere *>(shapes[i].get())) {
                c.ctr = s->ctr;
                c.rr = s->rr;
            }
            list.push_back(&c);
        }
        list.push_back(nullptr);
    }
};

struct probe {
    line l;
    float tmin;
};

// One set of records and the lines to try on it.
struct grid_case {
    std::string name;
    std::function<void(leafset &, testrng &)> fill;
    std::function<std::vector<probe>(leafset &, testrng &)> lines;
    bool fast; // every line must take the grid, not the fallback
};

vec random_dir(testrng &g)
{
    for (;;) {
        vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
        if (skalar(d, d) > 0.01f) return d;
    }
}

std::vector<probe> scattered(testrng &g, int n, float lo, float hi, float tmin)
{
    std::vector<probe> p;
    for (int i = 0; i < n; i++)
        p.push_back({line(vec(g.uniform(lo, hi), g.uniform(lo, hi), g.uniform(lo, hi)), random_dir(g)), tmin});
    return p;
}

// Lines from anywhere in a box towards near a sphere of the set, so that
// most of them hit, many at a grazing angle.
std::vector<probe> aimed(leafset &s, testrng &g, int n, float lo, float hi)
{
    std::vector<probe> p;
    for (int i = 0; i < n; i++) {
        cubeinfo const *c = s.list[g.next() % (s.list.size() - 1)];
        float r = std::sqrt(c->rr) * 1.1f;
        vec o(g.uniform(lo, hi), g.uniform(lo, hi), g.uniform(lo, hi));
        vec at = c->ctr + vec(g.uniform(-r, r), g.uniform(-r, r), g.uniform(-r, r));
        p.push_back({line(o, at - o), 0.1f});
    }
    return p;
}

// Axis-parallel lines through every lattice line and every tangent plane of
// spheres of radius 5 spaced 10 apart from 5 (cell planes fall on such
// coordinates too), in both directions.
std::vector<probe> lattice_lines()
{
    std::vector<probe> p;
    for (int a = 0; a < 3; a++)
        for (float u = 0; u <= 60; u += 2.5f)
            for (float v = 0; v <= 60; v += 5)
                for (int s = -1; s <= 1; s += 2) {
                    float o[3], d[3] = {0, 0, 0};
                    o[a] = s > 0 ? -20.0f : 80.0f;
                    o[(a + 1) % 3] = u;
                    o[(a + 2) % 3] = v;
                    d[a] = (float)s;
                    p.push_back({line(vec(o[0], o[1], o[2]), vec(d[0], d[1], d[2])), 0.001f});
                }
    return p;
}

const std::vector<grid_case> &cases()
{
    static const std::vector<grid_case> all = {
        {"random spheres, lines from outside and inside",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 300; i++)
                 s.sphere(vec(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100)), g.uniform(0.5f, 4));
         },
         [](leafset &, testrng &g) {
             auto p = scattered(g, 1500, -50, 150, 0.1f);
             auto q = scattered(g, 1500, 0, 100, 0.1f);
             p.insert(p.end(), q.begin(), q.end());
             return p;
         },
         true},
        {"equal spheres four deep",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 40; i++) {
                 vec c(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60));
                 float r = g.uniform(1, 5);
                 for (int k = 0; k < 4; k++) s.sphere(c, r);
                 s.sphere(c, r * 0.5f);
             }
         },
         [](leafset &s, testrng &g) { return aimed(s, g, 3000, -20, 80); }, true},
        {"touching lattice, lines along lattice and tangent planes",
         [](leafset &s, testrng &) {
             for (int z = 0; z < 6; z++)
                 for (int y = 0; y < 6; y++)
                     for (int x = 0; x < 6; x++) s.sphere(vec(5.0f + 10 * x, 5.0f + 10 * y, 5.0f + 10 * z), 5);
         },
         [](leafset &, testrng &) { return lattice_lines(); }, true},
        {"large spheres over many cells among small ones",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 200; i++) {
                 vec c(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100));
                 s.sphere(c, i % 20 == 0 ? g.uniform(20, 45) : g.uniform(0.2f, 2));
             }
         },
         [](leafset &, testrng &g) { return scattered(g, 3000, -20, 120, 0.1f); }, true},
        {"lines from centres and surfaces, cut-offs",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 120; i++)
                 s.sphere(vec(g.uniform(0, 50), g.uniform(0, 50), g.uniform(0, 50)), g.uniform(1, 6));
         },
         [](leafset &s, testrng &g) {
             std::vector<probe> p;
             float cuts[] = {-1e6f, -3, 0, 1e-4f, 0.1f, 2, 30, 1e6f};
             for (size_t i = 0; i + 1 < s.list.size(); i++) {
                 cubeinfo const *c = s.list[i];
                 vec d = random_dir(g);
                 p.push_back({line(c->ctr, d), cuts[i % 8]});
                 // From the sphere's own surface outwards and inwards.
                 float t = sphere_hit(c->ctr - d * 20.0f, c->rr, line(c->ctr - d * 20.0f, d), 0);
                 vec on = c->ctr - d * 20.0f + d * t;
                 p.push_back({line(on, d), cuts[(i + 3) % 8]});
                 p.push_back({line(on, -d), 0.001f});
             }
             return p;
         },
         true},
        {"origins far away",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 200; i++)
                 s.sphere(vec(g.uniform(0, 10), g.uniform(0, 10), g.uniform(0, 10)), g.uniform(0.05f, 0.5f));
         },
         [](leafset &, testrng &g) {
             std::vector<probe> p;
             for (int i = 0; i < 2000; i++) {
                 vec o = random_dir(g) * (i % 2 ? 1e4f : 3e2f);
                 vec at(g.uniform(0, 10), g.uniform(0, 10), g.uniform(0, 10));
                 p.push_back({line(o, at - o), 0.1f});
             }
             return p;
         },
         false},
        {"spheres among squares and boxes",
         [](leafset &s, testrng &g) {
             for (int i = 0; i < 160; i++) {
                 vec c(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60));
                 float r = g.uniform(1, 4);
                 s.sphere(c, r);
                 // A square in the sphere's tangent plane facing -x.
                 if (i % 4 == 0) s.add(new sh_square(c - vec(r, 5, 5), vec(0, 10, 0), vec(0, 0, 10)));
                 if (i % 9 == 0) s.add(new sh_box(c, axis(), 3, 2, 1));
             }
         },
         [](leafset &s, testrng &g) {
             std::vector<probe> p = scattered(g, 1500, -20, 80, 0.1f);
             for (size_t i = 0; i + 1 < s.list.size(); i++)
                 if (s.list[i]->sphere()) p.push_back({line(s.list[i]->ctr - vec(30, 0, 0), vec(1, 0, 0)), 0.1f});
             return p;
         },
         true},
        {"far lines skimming a face just under a cell plane",
         // Specks on a lattice 11 apart, one to a cell of four a side: the
         // middle cell plane on x lies at the middle of the centres, 16.5.
         // One speck sits with its box's face 0.015 under it; lines from 725
         // below along y pass from its centre out to past the plane by more
         // than the walk widens a cell. 725^2 is a float, and each offset
         // squared is under half a unit of it, lost in the formula's sum: the
         // discriminant of every line comes out 0, a hit at 725.
         [](leafset &s, testrng &) {
             for (int z = 0; z < 4; z++)
                 for (int y = 0; y < 4; y++)
                     for (int x = 0; x < 4; x++) {
                         float cx = x == 1 && y == 3 && z == 1 ? 16.475f : 11.0f * x;
                         s.sphere(vec(cx, 11.0f * y, 11.0f * z), 0.01f);
                     }
         },
         [](leafset &, testrng &) {
             std::vector<probe> p;
             for (int k = 0; k <= 44; k++)
                 p.push_back({line(vec(16.475f + 0.004f * k, 33 - 725, 11), vec(0, 1, 0)), 0.1f});
             return p;
         },
         true},
    };
    return all;
}

// Checks a leaf structure's nearest hit against the plain loop's on the
// lines of one case, bit for bit and by object: with nothing before, with
// an earlier cell's hit equal to the nearest (it must stay) and with one in
// between, and again with the mailbox as an earlier cell left it.
// nearest(l, dd, tmin, serial, t, obj) is the structure's answer;
// seen(l, i) looks at line i first. The lines must include real hits.
template <class Nearest, class Seen>
void expect_as_plain_loop(grid_case const &gc, leafset &s, testrng &g, unsigned &serial, Nearest nearest, Seen seen)
{
    int hits = 0, tried = 0;
    for (probe const &p : gc.lines(s, g)) {
        line const &l = p.l;
        float dd = skalar(l.direction, l.direction);
        seen(l, tried);
        float plain = infinity;
        object *first = nullptr;
        leaf_scan(s.list.data(), l, dd, p.tmin, ++serial, plain, first);
        float before[] = {infinity, plain, plain < infinity ? plain * 1.5f : 10.0f};
        for (float b : before) {
            float want = b, got = b;
            object *want_obj = nullptr, *got_obj = nullptr;
            leaf_scan(s.list.data(), l, dd, p.tmin, ++serial, want, want_obj);
            nearest(l, dd, p.tmin, ++serial, got, got_obj);
            ASSERT_EQ(bits(got), bits(want)) << "line " << tried << " before " << b;
            ASSERT_EQ(got_obj, want_obj) << "line " << tried << " before " << b;
            got = b;
            got_obj = nullptr;
            nearest(l, dd, p.tmin, serial, got, got_obj);
            ASSERT_EQ(bits(got), bits(want));
            ASSERT_EQ(got_obj, want_obj);
        }
        hits += plain < infinity;
        tried++;
    }
    EXPECT_GT(hits, tried / 10);
}

TEST(LeafGrid, AnswersAsThePlainLoop)
{
    unsigned serial = 1;
    for (grid_case const &gc : cases()) {
        SCOPED_TRACE(gc.name);
        testrng g(7);
        leafset s;
        gc.fill(s, g);
        s.finish();
        leafgrid grid;
        ASSERT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited));
        int fast = 0;
        expect_as_plain_loop(
            gc, s, g, serial,
            [&](line const &l, float dd, float tmin, unsigned n, float &t, object *&o) {
                grid.nearest(s.list.data(), l, dd, tmin, n, t, o);
            },
            [&](line const &l, int i) {
                bool usable = grid.usable(l);
                fast += usable;
                if (gc.fast) {
                    ASSERT_TRUE(usable) << i;
                }
            });
        EXPECT_GT(fast, 0); // the grid answered some itself
    }
}

// The side-by-side sphere test of a plain leaf against the plain loop, on the
// same sets and lines.
TEST(LeafLanes, AnswersAsThePlainLoop)
{
    unsigned serial = 1;
    for (grid_case const &gc : cases()) {
        SCOPED_TRACE(gc.name);
        testrng g(11);
        leafset s;
        gc.fill(s, g);
        s.finish();
        std::vector<float> block(leaflanes::floats(s.list.data()));
        leaflanes::fill(s.list.data(), block.data());
        expect_as_plain_loop(
            gc, s, g, serial,
            [&](line const &l, float dd, float tmin, unsigned n, float &t, object *&o) {
                leaflanes::scan(block.data(), s.list.data(), l, dd, tmin, n, t, o);
            },
            [](line const &, int) {});
    }
}

// The walk sets up a line's query once and scans leaf after leaf with it,
// the best so far carried from one to the next: the plain loop over the
// same lists in the same order answers the same, ties included (the same
// sphere listed in two leaves, equal spheres split across leaves, a leaf
// of padding only, a leaf that is not spheres alone).
TEST(LeafLanes, OneQueryOverSeveralLeavesAnswersAsThePlainLoops)
{
    leafset a, b, c, e;
    testrng g(13);
    for (int i = 0; i < 7; i++) a.sphere(vec(g.uniform(-5, 5), g.uniform(-5, 5), g.uniform(20, 30)), g.uniform(0.5f, 3));
    a.sphere(vec(0, 0, 40), 2);
    b.sphere(vec(0, 0, 40), 2); // equal to a's last: the earlier leaf's hit stays
    for (int i = 0; i < 5; i++) b.sphere(vec(g.uniform(-5, 5), g.uniform(-5, 5), g.uniform(10, 50)), g.uniform(0.5f, 3));
    c.sphere(vec(1, 1, 15), 1);
    c.add(new sh_square(vec(-5, -5, 12), vec(10, 0, 0), vec(0, 10, 0)));
    c.sphere(vec(-1, 1, 15), 1);
    e.sphere(vec(0, 0, 0), 0); // a point: tangent lines only
    leafset *leaves[] = {&a, &b, &c, &e};
    std::vector<std::vector<float>> blocks;
    for (leafset *s : leaves) {
        s->finish();
        blocks.emplace_back(leaflanes::floats(s->list.data()));
        leaflanes::fill(s->list.data(), blocks.back().data());
    }
    unsigned serial = 1;
    int hits = 0;
    for (int i = 0; i < 4000; i++) {
        vec o(g.uniform(-8, 8), g.uniform(-8, 8), g.uniform(-20, 60));
        vec d(g.uniform(-0.3f, 0.3f), g.uniform(-0.3f, 0.3f), g.uniform(-1, 1));
        if (i % 7 == 0) o = vec(0, 0, -10), d = vec(0, 0, 1); // through equal spheres' centres
        if (i % 11 == 0) d = d * 1e-3f;                         // short directions
        line l(o, d);
        float dd = skalar(d, d), tmin = (i % 3) ? 0.1f : g.uniform(0, 30);
        leaflanes::query const q(l, dd, tmin);
        float want = infinity, got = infinity;
        object *want_obj = nullptr, *got_obj = nullptr;
        ++serial;
        for (leafset *s : leaves) leaf_scan(s->list.data(), l, dd, tmin, serial, want, want_obj);
        ++serial;
        for (size_t k = 0; k < blocks.size(); k++)
            leaflanes::scan(blocks[k].data(), leaves[k]->list.data(), q, serial, got, got_obj);
        ASSERT_EQ(bits(got), bits(want)) << "line " << i;
        ASSERT_EQ(got_obj, want_obj) << "line " << i;
        hits += want < infinity;
    }
    EXPECT_GT(hits, 400);
}

TEST(LeafLanes, TiesGoToTheFirstRecordInTheList)
{
    // Equal spheres among others, a square in front of them listed between:
    // the first of the equal ones wins, in whichever group of four it lies.
    leafset s;
    for (int i = 0; i < 5; i++) s.sphere(vec(10.0f * (float)i, 50, 0), 2);
    for (int i = 0; i < 3; i++) s.sphere(vec(20, 20, 0), 2);
    s.add(new sh_square(vec(15, 15, 60), vec(10, 0, 0), vec(0, 10, 0)));
    for (int i = 0; i < 3; i++) s.sphere(vec(20, 20, 0), 2);
    s.finish();
    std::vector<float> block(leaflanes::floats(s.list.data()));
    leaflanes::fill(s.list.data(), block.data());
    line l(vec(20, 20, -50), vec(0, 0, 1));
    float t = infinity;
    object *hit = nullptr;
    leaflanes::scan(block.data(), s.list.data(), l, 1, 0.1f, 1, t, hit);
    EXPECT_EQ(t, 48);
    EXPECT_EQ(hit, s.list[5]->obj);
    // An earlier cell's equal hit stays.
    object *earlier = s.list[0]->obj;
    hit = earlier;
    t = 48;
    leaflanes::scan(block.data(), s.list.data(), l, 1, 0.1f, 2, t, hit);
    EXPECT_EQ(hit, earlier);
}

TEST(LeafGrid, TiesGoToTheFirstRecordInTheList)
{
    // Equal spheres: the plain loop keeps the first; so must the grid,
    // whichever cell it meets them in.
    leafset s;
    for (int i = 0; i < 60; i++) s.sphere(vec(10.0f * (i % 6), 10.0f * (i / 6 % 5), 0), 2);
    for (int i = 0; i < 3; i++) s.sphere(vec(20, 20, 0), 2);
    s.finish();
    leafgrid grid;
    ASSERT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited));
    line l(vec(20, 20, -50), vec(0, 0, 1));
    ASSERT_TRUE(grid.usable(l));
    float t = infinity;
    object *hit = nullptr;
    grid.nearest(s.list.data(), l, 1, 0.1f, 1, t, hit);
    EXPECT_EQ(t, 48);
    EXPECT_EQ(hit, s.list[14]->obj);
}

TEST(LeafGrid, RefusesListsItDoesNotSuit)
{
    leafset few, flat;
    for (int i = 0; i < leafgrid::crowd - 1; i++) few.sphere(vec((float)i, 0, 0), 1);
    few.add(new sh_square(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)));
    few.finish();
    leafgrid grid;
    EXPECT_FALSE(grid.build(few.list.data(), few.recs.get(), unlimited)); // too few spheres

    for (int i = 0; i < leafgrid::crowd; i++) flat.sphere(vec((float)i, 0, 0), 1);
    flat.finish();
    EXPECT_TRUE(grid.build(flat.list.data(), flat.recs.get(), unlimited));
    std::swap(flat.list[0], flat.list[1]); // not in array order
    EXPECT_FALSE(grid.build(flat.list.data(), flat.recs.get(), unlimited));
}

// Spheres no cell separates would be filed in most cells, and the grid
// would grow with the square of their number: such lists get none.
TEST(LeafGrid, RefusesSpheresItCannotSeparate)
{
    int const n = 200;
    struct layout {
        char const *name;
        vec (*centre)(int);
        float (*radius)(int);
    } const layouts[] = {
        {"nested", [](int) { return vec(0, 0, 0); }, [](int i) { return 1.0f + i; }},
        {"duplicated", [](int i) { return vec(i % 2 ? 50.0f : -50.0f, 0, 0); }, [](int) { return 10.0f; }},
        {"one spot", [](int) { return vec(3, 4, 5); }, [](int) { return 2.0f; }},
        {"overlapping", [](int i) { return vec((float)(i % 7), (float)(i % 5), (float)(i % 3)); },
         [](int i) { return 20.0f + (float)(i % 11); }},
    };
    for (layout const &lay : layouts) {
        leafset s;
        for (int i = 0; i < n; i++) s.sphere(lay.centre(i), lay.radius(i));
        s.finish();
        leafgrid grid;
        EXPECT_FALSE(grid.build(s.list.data(), s.recs.get(), unlimited)) << lay.name;
    }
}

// Spheres each as wide as a few cells of the grid would give: a line
// through the grid meets cells holding most of them, and the plain loop
// answers as fast. 64 spheres of radius 10 a lattice step of 10 apart fill
// the cells a fifth each on the average, within `spread` entries a sphere.
TEST(LeafGrid, RefusesCellsHoldingManyOfTheSpheres)
{
    leafset s;
    for (int i = 0; i < 64; i++) s.sphere(vec(10.0f * (i % 4), 10.0f * (i / 4 % 4), 10.0f * (i / 16)), 10);
    s.finish();
    leafgrid grid;
    EXPECT_FALSE(grid.build(s.list.data(), s.recs.get(), unlimited));
    // A fifth as wide, the same lattice gets its grid.
    leafset t;
    for (int i = 0; i < 64; i++) t.sphere(vec(10.0f * (i % 4), 10.0f * (i / 4 % 4), 10.0f * (i / 16)), 2);
    t.finish();
    EXPECT_TRUE(grid.build(t.list.data(), t.recs.get(), unlimited));
}

// A grid is made for the lines that start in a given box only where its
// margin covers their rounding: beads of 0.01 on a line of 10 can be
// separated for lines that start nearby, not for lines from 100 away.
TEST(LeafGrid, RefusesWhatLinesFromTheBoxServedCouldNotUse)
{
    leafset s;
    for (int i = 0; i < 250; i++) s.sphere(vec(0.01f * i, 0, 0), 0.01f);
    s.finish();
    auto box = [](float lo, float hi) {
        cube b;
        b.x0 = b.y0 = b.z0 = lo;
        b.x1 = b.y1 = b.z1 = hi;
        return b;
    };
    leafgrid grid;
    cube near = box(-0.5f, 3), far = box(-100, 100);
    EXPECT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited));
    EXPECT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited, &near));
    EXPECT_TRUE(grid.usable(line(vec(1, 0.5f, 0.5f), vec(0, -1, 0.5f))));
    EXPECT_FALSE(grid.build(s.list.data(), s.recs.get(), unlimited, &far));
    ASSERT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited));
    EXPECT_FALSE(grid.usable(line(vec(100, 100, 100), vec(-1, -1, -1))));
}

// The room is checked before anything is allocated, to the byte.
TEST(LeafGrid, TakesNoMoreThanItsRoom)
{
    leafset s;
    for (int i = 0; i < 125; i++) s.sphere(vec(10.0f * (i % 5), 10.0f * (i / 5 % 5), 10.0f * (i / 25)), 1);
    s.finish();
    leafgrid grid;
    ASSERT_TRUE(grid.build(s.list.data(), s.recs.get(), unlimited));
    size_t bytes = grid.bytes();
    EXPECT_EQ(grid.entries(), 125u); // a sphere a cell
    EXPECT_TRUE(grid.build(s.list.data(), s.recs.get(), bytes));
    EXPECT_EQ(grid.bytes(), bytes);
    EXPECT_FALSE(grid.build(s.list.data(), s.recs.get(), bytes - 1));
}

} // namespace
