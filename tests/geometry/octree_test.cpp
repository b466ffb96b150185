// The octree against brute force, its console counts, its build limits and
// the walk's visiting order.
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "geometry/leafgrid.h"
#include "geometry_probes.h"

namespace {

// A shape that reports the box it is given, whatever it really occupies,
// and counts its intersections.
class boxed_sphere : public sh_sphere {
public:
    boxed_sphere(vec c, float r, cube b, int nb = 1) : sh_sphere(c, r), box(b), nboxes(nb) {}
    float collide(line const &l, float tmin) override
    {
        calls++;
        return sh_sphere::collide(l, tmin);
    }
    int cubes(cube *buf) override
    {
        if (buf)
            for (int i = 0; i < nboxes; i++) buf[i] = box;
        return nboxes;
    }
    cube box;
    int nboxes;
    int calls = 0;
};

cube mkcube(float x0, float x1, float y0, float y1, float z0, float z1)
{
    cube c;
    c.x0 = x0;
    c.x1 = x1;
    c.y0 = y0;
    c.y1 = y1;
    c.z0 = z0;
    c.z1 = z1;
    return c;
}

// The leaves of a tree as the test counts them: their lists in the
// budget's fixed units, the cells they add up to with the nodes, and the
// grids and lane blocks they carry.
// A grid shared by several leaves counts once.
struct leafstats {
    long long lists = 0, cells = 0, listed = 0;
    long long grids = 0, gridbytes = 0, gridentries = 0, crowdable = 0, laned = 0, crowdlaned = 0;
    long long crowded = 0, lanebytes = 0;
    bool linear = true; // no grid holds more than `spread` entries a sphere
    std::set<leafgrid const *> seen;
};

void count_leaves(oct_el const *c, leafstats &s)
{
    if (!c->leaf()) {
        s.cells += oct_root::node_cost;
        for (oct_el const *k : static_cast<oct_node const *>(c)->children) count_leaves(k, s);
        return;
    }
    if (c->records() == _oct_empty_list) {
        s.cells += oct_root::empty_leaf_cost;
        return;
    }
    long long n = 0, spheres = 0;
    for (cubeinfo *const *r = c->records(); *r; ++r, n++) spheres += (*r)->sphere();
    long long bytes = oct_root::leaf_cost + (n + 1) * oct_root::record_cost;
    s.lists += bytes;
    s.cells += bytes;
    s.listed += n;
    s.crowdable += spheres >= leafgrid::crowd;
    s.laned += c->lanes != nullptr;
    s.crowdlaned += c->lanes != nullptr && spheres >= leafgrid::crowd;
    if (c->lanes) s.lanebytes += (long long)(leaflanes::floats(c->records()) * sizeof(float));
    s.crowded += c->crowded;
    if (c->crowded && s.seen.insert(static_cast<oct_crowdleaf const *>(c)->grid.get()).second) {
        leafgrid const &g = *static_cast<oct_crowdleaf const *>(c)->grid;
        s.grids++;
        s.gridbytes += (long long)g.bytes();
        s.gridentries += (long long)g.entries();
        s.linear = s.linear && (long long)g.entries() <= leafgrid::spread * spheres;
    }
}

leafstats leaves_of(oct_root const &t)
{
    leafstats s;
    if (t.root) count_leaves(t.root, s);
    return s;
}

class Octree : public scene_test {
protected:
    // Random spheres, boxes, tubes and triangles in [0, 100]^3.
    void random_scene(testrng &g, int n, bool with_walls)
    {
        for (int i = 0; i < n; i++) {
            vec c(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100));
            switch (g.next() % 5) {
            case 0:
            case 1: add_sphere(c, g.uniform(0.5f, 6)); break;
            case 2:
                add(own(new sh_box(c, HPB2axis(g.uniform(0, 360), g.uniform(0, 360), 0), g.uniform(1, 8),
                                   g.uniform(1, 8), g.uniform(1, 8))));
                break;
            case 3:
                add(own(new sh_tube(c, HPB2axis(g.uniform(0, 360), g.uniform(0, 360), 0), g.uniform(0.5f, 3),
                                    g.uniform(1, 10))));
                break;
            default:
                add(own(new sh_triangle(c, c + vec(g.uniform(-9, 9), g.uniform(-9, 9), g.uniform(-9, 9)),
                                        c + vec(g.uniform(-9, 9), g.uniform(-9, 9), g.uniform(-9, 9)))));
            }
            if (with_walls && i % 50 == 7)
                add(own(new sh_flatsurface(vec(g.uniform(-1, 1), 1, g.uniform(-1, 1)), c)));
        }
    }

    // One ray against brute force: the same distance and, for a hit, the
    // same object.
    void check_ray(line const &l, int i, int &hits)
    {
        object *want_obj;
        float want = brute(l, 0.1f, &want_obj);
        oct_tree.lastobj = nullptr;
        ASSERT_EQ(oct_tree.collide(l, 0.1f), want) << "ray " << i;
        if (want < infinity) {
            hits++;
            ASSERT_EQ(oct_tree.lastobj, want_obj) << "ray " << i;
        }
    }

    // Many rays, from inside and outside the scene, some along the axes;
    // every one must give the brute-force answer.
    void compare_with_brute_force(testrng &g, int rays)
    {
        int hits = 0;
        for (int i = 0; i < rays; i++) {
            vec o(g.uniform(-30, 130), g.uniform(-30, 130), g.uniform(-30, 130));
            vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
            switch (i % 8) {
            case 0: d = vec(d.x, 0, 0); break;
            case 1: d = vec(0, d.y, d.z); break;
            case 2: d = vec(0, 0, d.z); break;
            case 3: o = vec(50, 50, 50); break;
            default: break;
            }
            if (d.x == 0 && d.y == 0 && d.z == 0) continue;
            d = d * g.uniform(0.2f, 5);  // the parameter need not be a distance
            check_ray(line(o, d), i, hits);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(hits, rays / 10);  // the comparison saw real hits
    }

    // Builds the tree again with rooms beside the cells of the build `s`
    // (which had room for all its tables) of k / per of its grids' and
    // lane blocks' bytes, for k from `first` to `last`: the tables stay
    // within each room, which check() looks at further. Answers how many
    // rooms held both grids and lane blocks.
    template <class Check> int sweep_rooms(leafstats const &s, int first, int last, int per, Check &&check)
    {
        int both = 0;
        for (int k = first; k <= last; k++) {
            long long room = (s.gridbytes + s.lanebytes) * k / per;
            SCOPED_TRACE(room);
            oct_tree.oct_exit();
            oct_tree.cellbytes = s.cells + room;
            build();
            leafstats r = leaves_of(oct_tree);
            EXPECT_EQ(r.cells, s.cells);
            EXPECT_LE(r.gridbytes + r.lanebytes, room);
            both += r.grids > 0 && r.laned > 0;
            check(room, r);
        }
        return both;
    }

    // Rays from up to `from` around the tree's box aimed near the bounded
    // records' centres, for layouts too thin for rays in random directions
    // to meet.
    void compare_aimed_with_brute_force(testrng &g, int rays, float jitter, float from)
    {
        int hits = 0;
        cube const &b = oct_tree.rootbox;
        for (int i = 0; i < rays; i++) {
            cubeinfo const &c = oct_tree.infos[g.next() % (unsigned)oct_tree.nbound];
            vec o(g.uniform(b.x0 - from, b.x1 + from), g.uniform(b.y0 - from, b.y1 + from),
                  g.uniform(b.z0 - from, b.z1 + from));
            vec at = c.ctr + vec(g.uniform(-jitter, jitter), g.uniform(-jitter, jitter), g.uniform(-jitter, jitter));
            check_ray(line(o, at - o), i, hits);
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(hits, rays / 4);
    }
};

TEST_F(Octree, NearestHitEqualsBruteForceWithTree)
{
    for (int seed = 1; seed <= 3; seed++) {
        testrng g(seed);
        random_scene(g, 400, seed == 2);
        std::string out = build();
        EXPECT_EQ(out.find("No 8T needed"), std::string::npos);
        ASSERT_NE(oct_tree.root, nullptr);
        compare_with_brute_force(g, 3000);
        oct_tree.oct_exit();
        objs.delall();
    }
}

TEST_F(Octree, NearestHitEqualsBruteForceWithOtherLimits)
{
    int params[][2] = {{8, 2}, {3, 0}, {2, 14}, {9, 1}};
    for (auto const &p : params) {
        testrng g(p[0] * 31 + p[1]);
        random_scene(g, 150, true);
        oct_tree.setparams(p[0], p[1]);
        build();
        ASSERT_NE(oct_tree.root, nullptr) << p[0] << " " << p[1];
        compare_with_brute_force(g, 1500);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// A shallow tree over many spheres leaves hundreds in a leaf, which then
// answers through its own grid: still the brute-force answer.
TEST_F(Octree, NearestHitEqualsBruteForceWithCrowdedLeaves)
{
    testrng g(5);
    for (int i = 0; i < 3000; i++)
        add_sphere(vec(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100)), g.uniform(0.3f, 1.5f));
    random_scene(g, 60, true);
    oct_tree.setparams(2, 14);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    oct_node *root = static_cast<oct_node *>(oct_tree.root);
    int crowded = 0;
    for (oct_el *c : root->children) crowded += c->crowded;
    EXPECT_EQ(crowded, 8);
    compare_with_brute_force(g, 4000);
}

// A grid cannot take a line from far beyond the tree's box, whose rounding
// outgrows its margin: a crowded leaf answers such a line through its lane
// block, as a leaf without a grid does. Same answers, to the bit and the
// object, as the tree without grids gives.
TEST_F(Octree, CrowdedLeavesAnswerFarLinesThroughTheirLanes)
{
    testrng g(37);
    for (int i = 0; i < 3000; i++)
        add_sphere(vec(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100)), g.uniform(0.5f, 1.5f));
    oct_tree.setparams(2, 14);
    struct answer {
        float t;
        object *o;
    };
    std::vector<line> lines;
    for (int i = 0; i < 2000; i++) {
        vec from = vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)) * 3000;
        vec at(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100));
        lines.emplace_back(from, at - from);
    }
    auto shoot = [&] {
        std::vector<answer> out;
        for (line const &l : lines) {
            oct_tree.lastobj = nullptr;
            float t = oct_tree.collide(l, 0.1f);
            out.push_back(answer{t, t < infinity ? oct_tree.lastobj : nullptr});
        }
        return out;
    };
    build();
    leafstats s = leaves_of(oct_tree);
    ASSERT_EQ(s.crowded, 8);
    EXPECT_EQ(s.crowdlaned, 8);
    int far = 0;
    for (oct_el *c : static_cast<oct_node *>(oct_tree.root)->children)
        for (line const &l : lines) far += !static_cast<oct_crowdleaf *>(c)->grid->usable(l);
    EXPECT_GT(far, 1000);
    std::vector<answer> with = shoot();

    oct_tree.oct_exit();
    oct_tree.speed.grids = false;
    build();
    oct_tree.speed.grids = true;
    EXPECT_EQ(leaves_of(oct_tree).crowded, 0);
    std::vector<answer> without = shoot();
    int hits = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        ASSERT_EQ(with[i].t, without[i].t) << i;
        ASSERT_EQ(with[i].o, without[i].o) << i;
        hits += with[i].o != nullptr;
    }
    EXPECT_GT(hits, 500);
}

// Spheres that no cell can separate (nested, duplicated, all at one spot,
// overlapping) crowd the leaves; their grids would hold most spheres in
// every cell, and so grow with the square of the spheres. Such leaves keep
// their plain loop (not lanes either, which would test their spheres again
// in every leaf a walk enters): the grids stay within `spread` entries a
// sphere and four times the lists, and every answer is the brute-force one.
TEST_F(Octree, CrowdedLeavesOfInseparableSpheresStayLinear)
{
    struct layout {
        char const *name;
        std::function<void(int, testrng &)> put;
    } const layouts[] = {
        {"nested", [&](int i, testrng &) { add_sphere(vec(50, 50, 50), 1 + 49 * (i + 1) / 1000.0f); }},
        {"duplicated", [&](int i, testrng &) { add_sphere(i % 2 ? vec(30, 50, 50) : vec(70, 50, 50), 20); }},
        {"one spot",
         [&](int i, testrng &) {
             add_sphere(vec(50, 50, 50), 30);
             if (i == 0) add_sphere(vec(5, 5, 5), 1); // that there is a tree
         }},
        {"overlapping",
         [&](int, testrng &g) {
             vec c;
             do c = vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
             while (skalar(c, c) > 1);
             add_sphere(vec(50, 50, 50) + c * 10, g.uniform(0.5f, 30));
         }},
    };
    for (layout const &lay : layouts) {
        SCOPED_TRACE(lay.name);
        testrng g(17);
        for (int i = 0; i < 1000; i++) lay.put(i, g);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        leafstats s = leaves_of(oct_tree);
        EXPECT_GT(s.crowdable, 0);
        EXPECT_TRUE(s.linear);
        EXPECT_LE(s.gridentries, leafgrid::spread * s.listed);
        EXPECT_LE(s.gridbytes, 4 * s.lists);
        EXPECT_EQ(s.crowdlaned, 0);
        compare_with_brute_force(g, 1500);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// Copies of a few spheres stacked at one to five spots inside a mirror
// ball that every leaf lists: the ball makes a grid's cells as wide as the
// leaf, so that a line through the leaf meets all the copies there in a
// cell, at a grid's cost on top of the leaf's own loop. Such leaves get no
// grid. Inside a large box instead, the grid's cells are the copies' own:
// a grid where the spots lie apart (lines miss most of them), none at one
// spot. As many spheres spread apart get grids. The answers are the
// brute-force ones.
TEST_F(Octree, NoGridOverCopiesItCannotSeparate)
{
    for (bool ball : {true, false})
        for (int spots = 1; spots <= 5; spots++) {
            SCOPED_TRACE(std::to_string(spots) + (ball ? " spots in a ball" : " spots in a box"));
            if (ball) add_sphere(vec(0, 0, 0), 300);
            else add(own(new sh_box(vec(0, 0, 0), HPB2axis(10, 20, 0), 600, 600, 600)));
            for (int i = 0; i < 400; i++) {
                float a = 6.2831853f * (float)(i % spots) / (float)spots;
                add_sphere(vec(12 * std::cos(a), 6.0f * (float)(i % spots), 12 * std::sin(a)), 2);
            }
            build();
            ASSERT_NE(oct_tree.root, nullptr);
            leafstats s = leaves_of(oct_tree);
            EXPECT_GT(s.crowdable, 0);
            if (ball || spots == 1) {
                EXPECT_EQ(s.grids, 0);
            }
            testrng g(43);
            compare_aimed_with_brute_force(g, 400, 2.5f, 100);
            oct_tree.oct_exit();
            objs.delall();
        }
    add(own(new sh_box(vec(0, 0, 0), HPB2axis(10, 20, 0), 600, 600, 600)));
    testrng g(47);
    for (int i = 0; i < 3000; i++) add_sphere(vec(g.uniform(-30, 30), g.uniform(-30, 30), g.uniform(-30, 30)), 0.5f);
    build();
    EXPECT_GT(leaves_of(oct_tree).grids, 0);
    compare_aimed_with_brute_force(g, 400, 0.6f, 100);
}

// A line or a sheet of spheres, each sphere as wide as the whole layout
// across it: every leaf of a stack across the layout lists the same
// spheres. They share one grid, made once, so that the grids cost what the
// distinct lists cost. Beads too small for the float sphere formula to be
// placed within a cell, for lines from anywhere in the tree's box, get no
// grid: no such line could use it.
TEST_F(Octree, LeavesListingTheSameSpheresShareOneGrid)
{
    struct layout {
        char const *name;
        int spheres;
        std::function<void(int)> put;
        long long grids, crowded; // distinct grids, and leaves using them
        float jitter;             // of the rays' aim about a centre
        float from;               // how far around the tree's box rays start
    } const layouts[] = {
        // 4 slabs along x, each a stack of 4 x 4 leaves.
        {"line", 1000, [&](int i) { add_sphere(vec(0.1f * i + 0.05f, 0, 0), 0.5f); }, 4, 64, 0.6f, 30},
        // 4 x 4 columns across y, each a stack of 4 leaves.
        {"sheet", 6400,
         [&](int i) { add_sphere(vec(1.25f * (i % 80) + 0.625f, 0, 1.25f * (i / 80) + 0.625f), 0.625f); }, 16, 64,
         0.8f, 30},
        // Beads of 0.01 on a line of 10: the rounding of a line from one
        // end to the other spans more than a cell. (Lines from farther
        // away may see hits of the sphere formula's rounding outside a
        // bead's box, which no cell holding the box can find.)
        {"fine line", 1000, [&](int i) { add_sphere(vec(0.01f * i + 0.005f, 0, 0), 0.01f); }, 0, 0, 0.012f, 1},
    };
    for (layout const &lay : layouts) {
        SCOPED_TRACE(lay.name);
        for (int i = 0; i < lay.spheres; i++) lay.put(i);
        oct_tree.setparams(3, 14);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        leafstats s = leaves_of(oct_tree);
        EXPECT_EQ(s.crowdable, 64);
        EXPECT_EQ(s.grids, lay.grids);
        EXPECT_EQ(s.crowded, lay.crowded);
        testrng g(31);
        compare_aimed_with_brute_force(g, 1500, lay.jitter, lay.from);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// Spheres as wide as their spacing fill grids of many entries a sphere:
// the grids together stop at four times the leaves' lists, so some crowded
// leaves keep their plain loop. And the tables for the leaves take only
// what the cells leave of the budget: with a budget the cells use up to
// the byte, the tree is built, with no grid and no lane block. The answers
// are the brute-force ones either way.
TEST_F(Octree, LeafTablesStayWithinTheirShareOfTheBudget)
{
    for (int z = 0; z < 32; z++)
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++)
                add_sphere(vec(x * 3.125f + 1.6f, y * 3.125f + 1.6f, z * 3.125f + 1.6f), 1.6f);
    oct_tree.setparams(3, 14);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    leafstats s = leaves_of(oct_tree);
    EXPECT_GT(s.grids, 0);
    EXPECT_LT(s.grids, s.crowdable);
    EXPECT_LE(s.gridbytes, 4 * s.lists);
    EXPECT_GT(s.gridbytes, 3 * s.lists); // the cap, not the leaves, stopped them
    testrng g(23);
    compare_with_brute_force(g, 1500);

    oct_tree.oct_exit();
    oct_tree.cellbytes = s.cells;
    EXPECT_EQ(build(), "*** 8T G=0 L=32768/32768\n");
    leafstats t = leaves_of(oct_tree);
    EXPECT_EQ(t.cells, s.cells);
    EXPECT_EQ(t.grids, 0);
    EXPECT_EQ(t.laned, 0);
    compare_with_brute_force(g, 1500);

    // Given a room R beside the cells, the grids take their share of it
    // first and the lane blocks only what the grids leave: together they
    // stay within R, whatever R.
    ASSERT_GT(s.lanebytes, 0);
    int both = sweep_rooms(s, 1, 8, 8, [](long long, leafstats const &) {});
    EXPECT_GT(both, 0); // some rooms were shared by grids and lanes
}

// Leaves that share a grid share its bytes too: a grid is charged once,
// however many leaves take it. Swept across rooms from none to more than
// the whole, on a sheet whose 64 crowded leaves share 16 grids, the grids
// and lanes stay within the room (a room charged beyond what it holds must
// not wrap round into room for everything), and a room that holds the
// whole gets every grid and every lane block.
TEST_F(Octree, SharedGridsAreChargedOnceWhateverTheRoom)
{
    for (int i = 0; i < 6400; i++)
        add_sphere(vec(1.25f * (i % 80) + 0.625f, 0, 1.25f * (i / 80) + 0.625f), 0.625f);
    oct_tree.setparams(3, 14);
    build();
    leafstats s = leaves_of(oct_tree);
    ASSERT_EQ(s.grids, 16);
    ASSERT_EQ(s.crowded, 64);
    ASSERT_GT(s.laned, 0);
    int both = sweep_rooms(s, 0, 12, 10, [&](long long room, leafstats const &r) {
        if (room < s.gridbytes + s.lanebytes) return;
        EXPECT_EQ(r.grids, s.grids);
        EXPECT_EQ(r.crowded, s.crowded);
        EXPECT_EQ(r.laned, s.laned);
    });
    EXPECT_GT(both, 0);
    testrng g(41);
    compare_aimed_with_brute_force(g, 1000, 0.8f, 30);
}

// Lanes test a sphere again in every leaf a walk enters that lists it:
// they are for leaves whose spheres are listed in few leaves, as in a field
// of spheres smaller than the leaves, and not for leaves of spheres far
// wider than the leaves (big ones overlapping under a deep tree), where the
// plain loop's mailbox tests each once a walk.
TEST_F(Octree, LanesAreForLeavesOfSpheresListedInFewLeaves)
{
    struct layout {
        char const *name;
        int depth, objs;
        int lanes; // the fewest leaves with lanes, or -1 for none
        std::function<void(testrng &)> put;
    } const layouts[] = {
        {"field", 5, 14, 100,
         [&](testrng &) {
             for (int i = 0; i < 1000; i++)
                 add_sphere(vec(i % 10 * 10.0f + 5, i / 10 % 10 * 10.0f + 5, i / 100 * 10.0f + 5), 3.5f);
         }},
        {"big and overlapping", 6, 20, -1,
         [&](testrng &g) {
             for (int i = 0; i < 100; i++)
                 add_sphere(vec(g.uniform(40, 60), g.uniform(40, 60), g.uniform(40, 60)), g.uniform(20, 40));
         }},
        // In a tree over [0, 16]^3 five levels deep, a cluster whose boxes
        // hold the middle of the cell [4, 6]^3 lists its spheres in all
        // eight of its leaves, which collapse into one: each sphere is
        // listed there and in the four leaves it reaches across x = 6, five
        // in all, not twelve.
        {"collapsed", 5, 14, 5,
         [&](testrng &g) {
             add_sphere(vec(0.01f, 0.01f, 0.01f), 0.01f);
             add_sphere(vec(15.99f, 15.99f, 15.99f), 0.01f);
             for (int i = 0; i < 20; i++)
                 add_sphere(vec(5.8f + g.uniform(-0.01f, 0.01f), 5 + g.uniform(-0.01f, 0.01f), 5), 0.9f);
         }},
    };
    for (layout const &lay : layouts) {
        SCOPED_TRACE(lay.name);
        testrng g(29);
        lay.put(g);
        oct_tree.setparams(lay.depth, lay.objs);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        // How many leaves list each record, and which leaves have lanes.
        std::vector<long long> listed((size_t)oct_tree.nbound, 0);
        std::vector<oct_el const *> leaves;
        std::function<void(oct_el const *)> visit = [&](oct_el const *c) {
            if (!c->leaf()) {
                for (oct_el const *k : static_cast<oct_node const *>(c)->children) visit(k);
                return;
            }
            leaves.push_back(c);
            for (cubeinfo *const *r = c->records(); *r; ++r) listed[(size_t)(*r - oct_tree.infos)]++;
        };
        visit(oct_tree.root);
        // With room for every block, a leaf has one exactly where its
        // spheres are listed in at most 8 leaves on the average.
        int laned = 0;
        for (oct_el const *c : leaves) {
            long long met = 0, n = 0;
            for (cubeinfo *const *r = c->records(); *r; ++r, n++) met += listed[(size_t)(*r - oct_tree.infos)];
            if (n == 0) continue;
            laned += c->lanes != nullptr;
            EXPECT_EQ(c->lanes != nullptr, met <= 8 * n) << met << " " << n;
        }
        if (lay.lanes >= 0) {
            EXPECT_GE(laned, lay.lanes);
        } else {
            EXPECT_EQ(laned, 0);
        }
        compare_aimed_with_brute_force(g, 1500, 1, 30);
        oct_tree.oct_exit();
        objs.delall();
    }
}

TEST_F(Octree, NearestHitEqualsBruteForceWithoutTree)
{
    testrng g(77);
    random_scene(g, 12, true);
    EXPECT_NE(build().find("*** No 8T needed\n"), std::string::npos);
    EXPECT_EQ(oct_tree.root, nullptr);
    compare_with_brute_force(g, 2000);
    oct_tree.oct_exit();
    objs.delall();

    random_scene(g, 200, false);
    oct_tree.setparams(1, 14);
    EXPECT_NE(build().find("*** No 8T needed\n"), std::string::npos);
    compare_with_brute_force(g, 1000);
}

// A closed room of squares with boxes inside, too few for a tree: every
// object is tested on every line, each told the nearest hit so far; squares
// laid twice over one another make ties, which the first in the list keeps.
TEST_F(Octree, RoomOfSquaresEqualsBruteForce)
{
    auto square = [this](vec c, vec a, vec b) { add(own(new sh_square(c, a, b))); };
    square(vec(-30, 130, -30), vec(0, 0, 160), vec(160, 0, 0));
    square(vec(-30, -30, -30), vec(160, 0, 0), vec(0, 0, 160));
    square(vec(-30, -30, -30), vec(0, 0, 160), vec(0, 160, 0));
    square(vec(130, -30, -30), vec(0, 160, 0), vec(0, 0, 160));
    square(vec(-30, -30, 130), vec(160, 0, 0), vec(0, 160, 0));
    square(vec(-30, -30, -30), vec(0, 160, 0), vec(160, 0, 0));
    square(vec(-30, -30, 130), vec(160, 0, 0), vec(0, 160, 0));
    square(vec(-30, -30, -30), vec(0, 80, 0), vec(80, 0, 0));
    add(own(new sh_box(vec(40, 60, 50), HPB2axis(30, 0, 0), 20, 30, 20)));
    add_sphere(vec(70, 40, 60), 15);
    EXPECT_NE(build().find("No 8T needed"), std::string::npos);
    testrng g(3);
    compare_with_brute_force(g, 4000);
}

TEST_F(Octree, CountsLines)
{
    // 14 bounded objects: no tree.
    for (int i = 0; i < 14; i++) add_sphere(vec(i * 10.0f, 0, 0), 1);
    EXPECT_EQ(build(), "*** 8T G=0 L=14/14\n*** No 8T needed\n");
    oct_tree.oct_exit();
    // The fifteenth builds one; unbounded objects count in G.
    add_sphere(vec(150, 0, 0), 1);
    add(own(new sh_flatsurface(vec(0, 1, 0), vec(0, -5, 0))));
    add(own(new sh_ellipsoid(vec(0, 0, 0), axis(), 1, 2, 3)));
    EXPECT_EQ(build(), "*** 8T G=2 L=15/15\n");
    EXPECT_NE(oct_tree.root, nullptr);
}

TEST_F(Octree, BoxTotalCountsEveryBoxOfEveryRecord)
{
    for (int i = 0; i < 5; i++)
        add(own(new boxed_sphere(vec(i * 10.0f, 0, 0), 1, mkcube(i * 10.0f - 1, i * 10.0f + 1, -1, 1, -1, 1), 3)));
    EXPECT_EQ(build(), "*** 8T G=0 L=5/15\n*** No 8T needed\n");
}

TEST_F(Octree, OnlyPlanesLeaveTheSceneBoxAlone)
{
    scenecube = mkcube(1, 2, 3, 4, 5, 6);
    for (int i = 0; i < 3; i++) add(own(new sh_flatsurface(vec(0, 1, 0), vec(0, i * 1.0f, 0))));
    EXPECT_EQ(build(), "*** 8T G=3 L=0/0\n*** No 8T needed\n");
    EXPECT_EQ(scenecube.x0, 1);
    EXPECT_EQ(scenecube.z1, 6);
    // Every query still tests the planes.
    EXPECT_FLOAT_EQ(oct_tree.collide(line(vec(0, 10, 0), vec(0, -1, 0)), 0.1f), 8);
}

TEST_F(Octree, RecordsWithoutAnyBoxLeaveTheSceneBoxAlone)
{
    // A mesh whose file held no triangle reports no box at all; when no
    // record has one, nothing is indexed and the scene box stays as it was.
    scenecube = mkcube(1, 2, 3, 4, 5, 6);
    add(own(new boxed_sphere(vec(0, 0, 0), 1, mkcube(0, 0, 0, 0, 0, 0), 0)));
    add(own(new boxed_sphere(vec(9, 0, 0), 1, mkcube(0, 0, 0, 0, 0, 0), 0)));
    EXPECT_EQ(build(), "*** 8T G=0 L=2/0\n*** No 8T needed\n");
    EXPECT_EQ(scenecube.x0, 1);
    EXPECT_EQ(scenecube.z1, 6);
}

TEST_F(Octree, IdenticalBoxesCollapseToNoTree)
{
    for (int i = 0; i < 15; i++) add_sphere(vec(5, 5, 5), 1);
    EXPECT_EQ(build(), "*** 8T G=0 L=15/15\n*** No 8T needed\n");
    // Fifteen small separate spheres do build a tree.
    oct_tree.oct_exit();
    objs.delall();
    for (int i = 0; i < 15; i++) add_sphere(vec(i * 10.0f, (i % 3) * 10.0f, (i % 5) * 10.0f), 1);
    EXPECT_EQ(build(), "*** 8T G=0 L=15/15\n");
    EXPECT_FALSE(oct_tree.root->isleaf());
}

TEST_F(Octree, SceneBoxIsTheUnionOfAllBoxes)
{
    for (int i = 0; i < 20; i++) add_sphere(vec(i * 3.0f, -i * 2.0f, 5), 1);
    build();
    EXPECT_EQ(scenecube.x0, -1);
    EXPECT_EQ(scenecube.x1, 58);
    EXPECT_EQ(scenecube.y0, -39);
    EXPECT_EQ(scenecube.y1, 1);
    EXPECT_EQ(scenecube.z0, 4);
    EXPECT_EQ(scenecube.z1, 6);
    EXPECT_EQ(oct_tree.rootbox.x1, 58);
}

TEST_F(Octree, ShallowOrDegenerateLimitsGiveNoTreeSafely)
{
    for (int i = 0; i < 40; i++) add_sphere(vec(i * 5.0f, (i * 7) % 30 * 1.0f, (i * 3) % 20 * 1.0f), 1);
    int limits[][2] = {{1, 14}, {0, 14}, {-3, 14}, {INT_MIN, 0}};
    for (auto const &p : limits) {
        oct_tree.setparams(p[0], p[1]);
        EXPECT_EQ(build(), "*** 8T G=0 L=40/40\n*** No 8T needed\n");
        EXPECT_EQ(oct_tree.root, nullptr);
        object *hit;
        line l(vec(-10, 0, 0), vec(1, 0, 0));
        EXPECT_EQ(oct_tree.collide(l, 0.1f), brute(l, 0.1f, &hit));
    }
}

TEST_F(Octree, RunawayBuildsFallBackToThePlainList)
{
    for (int i = 0; i < 40; i++) add_sphere(vec(i * 5.0f, (i * 7) % 30 * 1.0f, (i * 3) % 20 * 1.0f), 1);
    // Every cell splits: the budget of cell bytes ends the build.
    oct_tree.cellbytes = 5000;
    oct_tree.setparams(12, -1);
    EXPECT_EQ(build(), "*** 8T G=0 L=40/40\n*** No 8T needed\n");
    EXPECT_EQ(oct_tree.root, nullptr);
    // Overlapping objects and a depth no float box can be divided to.
    oct_tree.oct_exit();
    objs.delall();
    oct_tree.cellbytes = 20000;
    for (int i = 0; i < 20; i++) add_sphere(vec(1, 1, 1), 1);
    add_sphere(vec(9, 9, 9), 1);
    oct_tree.setparams(1000000000, 14);
    EXPECT_EQ(build(), "*** 8T G=0 L=21/21\n*** No 8T needed\n");
    object *hit;
    line l(vec(-10, 1, 1), vec(1, 0, 0));
    EXPECT_EQ(oct_tree.collide(l, 0.1f), brute(l, 0.1f, &hit));
}

// Two spheres overlapping in a slab: with one object per cell the cells
// holding both split to the last of ten levels and collapse again inside the
// slab; the kept cells lie along its faces. The tree is built.
TEST_F(Octree, OverlappingSpheresBuildADeepTree)
{
    object *a = add_sphere(vec(0, 0, 0), 10);
    object *b = add_sphere(vec(15, 0, 0), 10);
    oct_tree.setparams(10, 1);
    EXPECT_EQ(build(), "*** 8T G=0 L=2/2\n");
    ASSERT_NE(oct_tree.root, nullptr);
    testrng g(11);
    int hits[2] = {0, 0};
    for (int i = 0; i < 300; i++) {
        line l(vec(g.uniform(-12, 27), g.uniform(-12, 12), -30), vec(g.uniform(-0.2f, 0.2f), g.uniform(-0.2f, 0.2f), 1));
        object *hit;
        float want = brute(l, 0.1f, &hit);
        EXPECT_EQ(oct_tree.collide(l, 0.1f), want);
        if (want < infinity) {
            EXPECT_EQ(oct_tree.lastobj, hit);
            hits[hit == b]++;
        }
    }
    EXPECT_GT(hits[0], 20);
    EXPECT_GT(hits[1], 20);
    (void)a;
}

// The budget bounds the bytes of the cells kept: here about 1.4 MB of cells
// along the faces of the box the large spheres share and around the small
// ones (the cells inside the shared box collapse into leaves).
TEST_F(Octree, KeptCellsAreBoundedByTheirBytes)
{
    for (int i = 0; i < 15; i++) add_sphere(vec(0, 0, 0), 4);
    for (int i = 0; i < 15; i++) add_sphere(vec(20.0f + i, 20, 20), 0.2f);
    oct_tree.setparams(8, 14);
    oct_tree.cellbytes = 4 << 20;
    EXPECT_EQ(build(), "*** 8T G=0 L=30/30\n");
    ASSERT_NE(oct_tree.root, nullptr);
    testrng g(3);
    for (int i = 0; i < 200; i++) {
        line l(vec(g.uniform(-5, 35), g.uniform(-5, 25), -40), vec(0, 0, 1));
        object *hit;
        float want = brute(l, 0.1f, &hit);
        EXPECT_EQ(oct_tree.collide(l, 0.1f), want);
        if (want < infinity) {
            EXPECT_EQ(oct_tree.lastobj, hit);
        }
    }
    // A budget below them falls back.
    oct_tree.oct_exit();
    oct_tree.cellbytes = 1 << 20;
    EXPECT_EQ(build(), "*** 8T G=0 L=30/30\n*** No 8T needed\n");
    EXPECT_EQ(oct_tree.root, nullptr);
}

// The budget counts fixed units, whatever the cell records of the day
// weigh: a root node over eight leaves of two records each is
// 136 + 8 * (64 + 3 * 8) = 840 bytes. With that budget the tree builds; one
// byte less and it gives up. Without the spheres of the last octant, whose
// leaf is then empty, the same root box holds 136 + 7 * 88 + 56 = 808.
TEST_F(Octree, TheBudgetCountsFixedUnitsToTheByte)
{
    auto spheres = [&](int octants) {
        objs.delall();
        for (int o = 0; o < octants; o++) {
            vec hi((o & 1) ? 1.0f : 0.0f, (o & 2) ? 1.0f : 0.0f, (o & 4) ? 1.0f : 0.0f);
            add_sphere(vec(1, 1, 1) + hi * 8, 1);
            add_sphere(vec(2.5f, 2.5f, 2.5f) + hi * 5, 1);
        }
    };
    oct_tree.setparams(2, 13); // 14 records divide the root
    struct {
        int octants;
        long long budget;
        char const *out;
    } const cases[] = {
        {8, 840, "*** 8T G=0 L=16/16\n"},
        {8, 839, "*** 8T G=0 L=16/16\n*** No 8T needed\n"},
        {7, 808, "*** 8T G=0 L=14/14\n"},
        {7, 807, "*** 8T G=0 L=14/14\n*** No 8T needed\n"},
    };
    for (auto const &c : cases) {
        spheres(c.octants);
        oct_tree.oct_exit();
        oct_tree.cellbytes = c.budget;
        EXPECT_EQ(build(), c.out) << c.octants << " " << c.budget;
        if (c.octants == 7 && oct_tree.root) {
            EXPECT_EQ(static_cast<oct_node *>(oct_tree.root)->children[7]->records(), _oct_empty_list);
            EXPECT_EQ(oct_tree.rootbox.x1, 10.0f);
        }
    }
    spheres(8);
    // The tree it built is the one counted: eight leaves of two records.
    oct_tree.oct_exit();
    oct_tree.cellbytes = 840;
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    ASSERT_FALSE(oct_tree.root->leaf());
    for (oct_el *c : static_cast<oct_node *>(oct_tree.root)->children) {
        ASSERT_TRUE(c->leaf());
        int n = 0;
        for (cubeinfo *const *r = c->records(); *r; ++r) n++;
        EXPECT_EQ(n, 2);
    }
}

TEST_F(Octree, DeepTreeWithinTheLimitsStillBuilds)
{
    // A cluster far from the rest forces many levels below the root.
    for (int i = 0; i < 16; i++) add_sphere(vec(i * 1.0f, 0, 0), 0.1f);
    add_sphere(vec(1e6f, 1e6f, 1e6f), 1);
    oct_tree.setparams(40, 14);
    EXPECT_EQ(build(), "*** 8T G=0 L=17/17\n");
    testrng g(5);
    int hits = 0;
    for (int i = 0; i < 400; i++) {
        float x = (i % 17) * 1.0f + g.uniform(-0.15f, 0.15f);
        line l(vec(x, g.uniform(-0.15f, 0.15f), -5), vec(0, 0, 1));
        object *hit;
        float want = brute(l, 0.1f, &hit);
        EXPECT_EQ(oct_tree.collide(l, 0.1f), want);
        if (want < infinity) {
            hits++;
            EXPECT_EQ(oct_tree.lastobj, hit);
        }
    }
    EXPECT_GT(hits, 50);
}

TEST_F(Octree, BoxesThatCannotBeIndexedNeitherSeedNorPoisonTheSceneBox)
{
    // A record without boxes first, one with a NaN box, one with an inverted
    // box, then ordinary spheres.
    boxed_sphere *none = own(new boxed_sphere(vec(0, 0, 0), 1, mkcube(0, 0, 0, 0, 0, 0), 0));
    boxed_sphere *nan = own(new boxed_sphere(vec(50, 50, 50), 1, mkcube(NAN, 1, 0, 1, 0, 1)));
    boxed_sphere *inv = own(new boxed_sphere(vec(60, 60, 60), 1, mkcube(5, -5, 0, 1, 0, 1)));
    add(none);
    add(nan);
    add(inv);
    for (int i = 0; i < 20; i++) add_sphere(vec(10.0f + i, 10, 10), 0.4f);
    // Shapes whose own boxes would not be finite count as unbounded.
    add(own(new sh_tube(vec(15, 20, 10), elliptic_frame(axis(), 1, 0), 1, 3)));
    add(own(new sh_sphere(vec(20, 12, 10), -1)));
    EXPECT_EQ(build(), "*** 8T G=1 L=24/23\n");
    EXPECT_FLOAT_EQ(scenecube.x0, 9.6f);
    EXPECT_FLOAT_EQ(scenecube.x1, 29.4f);
    EXPECT_FLOAT_EQ(scenecube.y0, 9.6f);
    EXPECT_FLOAT_EQ(scenecube.y1, 13);
    // The negative sphere is found through its box of |r|.
    line l(vec(20, 30, 10), vec(0, -1, 0));
    EXPECT_FLOAT_EQ(oct_tree.collide(l, 0.1f), 17);
}

TEST_F(Octree, ObjectsAreFoundOnlyFromCellsHoldingTheirBoxes)
{
    // A sphere at x = 80 that claims the box of x in [0, 2]: the walk meets it
    // in the first cells and keeps its far hit; a sphere claiming a box
    // off the ray's path is never found.
    for (int i = 0; i < 20; i++) add_sphere(vec(i * 5.0f, 40, 0), 1);
    boxed_sphere *far = own(new boxed_sphere(vec(80, 0, 0), 1, mkcube(0, 2, -1, 1, -1, 1)));
    boxed_sphere *lost = own(new boxed_sphere(vec(50, 0, 0), 1, mkcube(50, 52, 30, 32, -1, 1)));
    object *ofar = add(far);
    add(lost);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    float t = oct_tree.collide(line(vec(-5, 0, 0), vec(1, 0, 0)), 0.1f);
    EXPECT_FLOAT_EQ(t, 84);  // beyond the last cell, still answered
    EXPECT_EQ(oct_tree.lastobj, ofar);
    EXPECT_EQ(lost->calls, 0);
}

// A shape of several boxes of its own choosing.
class boxes_shape : public sh_sphere {
public:
    explicit boxes_shape(std::vector<cube> b) : sh_sphere(vec(0, 0, 0), 1), boxes(std::move(b)) {}
    int cubes(cube *buf) override
    {
        if (buf)
            for (size_t i = 0; i < boxes.size(); i++) buf[i] = boxes[i];
        return (int)boxes.size();
    }
    std::vector<cube> boxes;
};

// Every leaf lists, in scene order, exactly the objects one of whose usable
// boxes meets the leaf's box: the records a cell hands to its children are
// worked out once per cell, and must be the ones each child would find by
// itself.
void expect_leaves_hold_what_meets_them()
{
    std::vector<std::pair<object *, std::vector<cube>>> bounded;
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        int n = o->myshape->cubes(nullptr);
        if (n < 0) continue;
        std::vector<cube> b((size_t)n);
        if (n > 0) o->myshape->cubes(b.data());
        std::vector<cube> usable;
        for (cube const &c : b)
            if (cube_usable(c)) usable.push_back(c);
        bounded.emplace_back(o, usable);
    }
    ASSERT_NE(oct_tree.root, nullptr);
    int leaves = 0, empty = 0, listed = 0;
    std::vector<oct_el *> todo(1, oct_tree.root);
    while (!todo.empty()) {
        oct_el *c = todo.back();
        todo.pop_back();
        if (!c->leaf()) {
            for (oct_el *k : static_cast<oct_node *>(c)->children) todo.push_back(k);
            continue;
        }
        std::vector<object *> want, got;
        for (auto const &b : bounded)
            for (cube const &x : b.second)
                if (x.intersects(c->box)) {
                    want.push_back(b.first);
                    break;
                }
        for (cubeinfo *const *l = c->records(); *l; ++l) got.push_back((*l)->obj);
        ASSERT_EQ(got, want) << "leaf " << c->box.x0 << " " << c->box.y0 << " " << c->box.z0;
        leaves++;
        empty += want.empty() ? 1 : 0;
        listed += (int)want.size();
    }
    EXPECT_GT(leaves, 8);
    EXPECT_GT(empty, 0);
    EXPECT_GT(listed, leaves);
}

TEST_F(Octree, LeavesHoldWhatMeetsThemOnDividingPlanes)
{
    // The scene box is [0, 64]^3, so every dividing plane lies on a whole
    // number: boxes ending on a plane, flat boxes lying in one, spheres
    // touching one, records of several boxes on either side of one, and a
    // corner of the scene left empty.
    testrng g(11);
    add(own(new boxed_sphere(vec(0, 0, 0), 1, mkcube(0, 0.5f, 0, 0.5f, 0, 0.5f))));
    add(own(new boxed_sphere(vec(64, 64, 64), 1, mkcube(63.5f, 64, 63.5f, 64, 63.5f, 64))));
    const float planes[] = {4, 8, 12, 16, 24, 32, 40, 48, 56};
    for (int i = 0; i < 600; i++) {
        float p[3], q[3];
        for (int a = 0; a < 3; a++) {
            float lo = g.uniform(0, 28);
            float hi = lo + g.uniform(0, 6);
            switch (g.next() % 4) {
            case 0: hi = planes[g.next() % 9]; lo = hi - g.uniform(0, 3); break; // ends on a plane
            case 1: lo = planes[g.next() % 9]; hi = lo + g.uniform(0, 3); break;  // starts on one
            case 2: lo = hi = planes[g.next() % 9]; break;                        // lies in one
            default: break;
            }
            p[a] = lo;
            q[a] = hi;
        }
        cube b = mkcube(p[0], q[0], p[1], q[1], p[2], q[2]);
        switch (g.next() % 4) {
        case 0: add(own(new boxed_sphere(vec(0, 0, 0), 1, b))); break;
        case 1: {
            cube other = mkcube(q[0], q[0] + 3, p[1], q[1], 8, 8); // flat, on a plane
            add(own(new boxes_shape({b, other, b})));
            break;
        }
        case 2:
            // A sphere whose box touches the planes at its centre's sides.
            add_sphere(vec(planes[g.next() % 9] - 2, planes[g.next() % 9] + 2, p[2] + 3), 2);
            break;
        default: add_sphere(vec(p[0] + 1, p[1] + 1, p[2] + 1), g.uniform(0, 1.5f)); break;
        }
    }
    // A record without a box and one whose only box cannot be indexed.
    add(own(new boxes_shape({})));
    add(own(new boxes_shape({mkcube(1, 0, 2, 3, 4, 5)})));
    oct_tree.setparams(6, 4);
    build();
    EXPECT_EQ(scenecube.x0, 0);
    EXPECT_EQ(scenecube.x1, 64);
    expect_leaves_hold_what_meets_them();
}

TEST_F(Octree, LeavesHoldWhatMeetsThemInRandomScenes)
{
    testrng g(23);
    random_scene(g, 1500, true);
    build();
    expect_leaves_hold_what_meets_them();
    compare_with_brute_force(g, 200);
}

TEST_F(Octree, RootLookUpFindsTheLeafOfTheDescent)
{
    testrng g(5);
    random_scene(g, 400, false);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    ASSERT_GT(oct_tree.finecells(), 1);
    auto descent = [](vec const &p) {
        oct_el *c = oct_tree.root;
        while (!c->leaf()) {
            oct_node *n = static_cast<oct_node *>(c);
            c = n->children[(n->mid.x < p.x ? 1 : 0) + (n->mid.y < p.y ? 2 : 0) + (n->mid.z < p.z ? 4 : 0)];
        }
        return c;
    };
    // Every dividing plane, and the floats either side of it.
    std::vector<float> at[3];
    std::vector<oct_el *> todo(1, oct_tree.root);
    while (!todo.empty()) {
        oct_el *c = todo.back();
        todo.pop_back();
        if (c->leaf()) continue;
        oct_node *n = static_cast<oct_node *>(c);
        float m[3] = {n->mid.x, n->mid.y, n->mid.z};
        for (int a = 0; a < 3; a++)
            for (float v : {m[a], std::nextafter(m[a], -1e30f), std::nextafter(m[a], 1e30f)}) at[a].push_back(v);
        for (oct_el *k : n->children) todo.push_back(k);
    }
    for (int i = 0; i < 20000; i++) {
        vec p(g.uniform(-20, 120), g.uniform(-20, 120), g.uniform(-20, 120));
        if (i % 2) p.x = at[0][g.next() % at[0].size()];
        if (i % 3) p.y = at[1][g.next() % at[1].size()];
        if (i % 5) p.z = at[2][g.next() % at[2].size()];
        ASSERT_EQ(oct_tree.rootleaf(p), descent(p)) << p.x << " " << p.y << " " << p.z;
    }
    float const nan = std::nanf("");
    for (vec p : {vec(nan, 50, 50), vec(50, nan, nan), vec(-1e30f, 1e30f, 50), vec(oct_tree.rootbox.x0,
                  oct_tree.rootbox.y1, oct_tree.rootbox.z0)})
        EXPECT_EQ(oct_tree.rootleaf(p), descent(p));
}

TEST_F(Octree, EachShapeIsIntersectedOncePerWalk)
{
    // One long object spanning many cells among small ones.
    for (int i = 0; i < 60; i++) add_sphere(vec(i * 2.0f, 10 + (i % 4), (i % 3) * 1.0f), 0.3f);
    boxed_sphere *big = own(new boxed_sphere(vec(500, 0, 0), 0.5f, mkcube(0, 120, -1, 13, -1, 3)));
    add(big);
    oct_tree.setparams(7, 2);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    for (int i = 0; i < 20; i++) {
        big->calls = 0;
        oct_tree.collide(line(vec(-1, 0.1f * i, 0.05f * i), vec(1, 0, 0)), 0.1f);
        EXPECT_EQ(big->calls, 1);
    }
}

TEST_F(Octree, WalkSerialWrapsWithoutStaleDistances)
{
    testrng g(9);
    random_scene(g, 400, false);
    build();
    oct_tree.raycount = UINT_MAX - 3;
    compare_with_brute_force(g, 400);
    EXPECT_LT(oct_tree.raycount, 1000u);
}

// With maxdepth 2 and no object limit the root splits once: octants of the
// box [0, 2]^3 around (1, 1, 1). One triangle per octant; the walk's mailbox
// shows which octants a ray visited.
class OctreeWalk : public Octree {
protected:
    object *in[8];
    void SetUp() override
    {
        Octree::SetUp();
        // Corner triangles fix the scene box at exactly [0, 2]^3.
        for (int i = 0; i < 8; i++) {
            vec c((i & 1) ? 1.3f : 0.3f, (i & 2) ? 1.7f : 0.7f, (i & 4) ? 1.2f : 0.2f);
            in[i] = add(own(new sh_triangle(c, c + vec(0.01f, 0, 0), c + vec(0, 0.01f, 0))));
        }
        add(own(new sh_triangle(vec(0, 0, 0), vec(0.001f, 0, 0), vec(0, 0.001f, 0))));
        add(own(new sh_triangle(vec(2, 2, 2), vec(1.999f, 2, 2), vec(2, 1.999f, 2))));
        oct_tree.setparams(2, 0);
        build();
        EXPECT_EQ(scenecube.x0, 0);
        EXPECT_EQ(scenecube.x1, 2);
    }
    std::string visited(line const &l)
    {
        oct_tree.collide(l, 0.1f);
        std::string s;
        for (int i = 0; i < 8; i++)
            if (oct_tree.infos[i].obj == in[i] && oct_tree.infos[i].mark == oct_tree.raycount) s += char('0' + i);
        return s;
    }
};

TEST_F(OctreeWalk, EqualExitsLeaveThroughZBeforeYBeforeX)
{
    ASSERT_NE(oct_tree.root, nullptr);
    // Through the edge x = y = 1: the tie goes to y, so octant 1 is skipped.
    EXPECT_EQ(visited(line(vec(0.1f, 0.1f, 0.5f), vec(1, 1, 0))), "023");
    // Through the edge y = z = 1: z first, octant 2 skipped.
    EXPECT_EQ(visited(line(vec(0.5f, 0.1f, 0.1f), vec(0, 1, 1))), "046");
    // Through the edge x = z = 1: z first, octant 1 skipped.
    EXPECT_EQ(visited(line(vec(0.1f, 0.5f, 0.1f), vec(1, 0, 1))), "045");
    // Through the centre: z, then y, then x.
    EXPECT_EQ(visited(line(vec(0.1f, 0.1f, 0.1f), vec(1, 1, 1))), "0467");
    // Negative directions mirror the rule.
    EXPECT_EQ(visited(line(vec(1.9f, 1.9f, 0.5f), vec(-1, -1, 0))), "013");
}

TEST_F(OctreeWalk, AxisParallelRaysWalkOneAxisOnly)
{
    EXPECT_EQ(visited(line(vec(0.5f, 0.5f, -3), vec(0, 0, 1))), "04");
    EXPECT_EQ(visited(line(vec(1.5f, 5, 1.5f), vec(0, -2, 0))), "57");
    EXPECT_EQ(visited(line(vec(0.5f, 1.5f, 0.5f), vec(3, 0, 0))), "23");
    // Entering through a face from outside, and starting inside.
    EXPECT_EQ(visited(line(vec(1.5f, 0.5f, 0.5f), vec(0, 0, 1))), "15");
    EXPECT_EQ(oct_tree.curleaf, nullptr);  // left the tree
}

} // namespace
