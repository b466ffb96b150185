// The Boolean nodes and the wrappers: crossings and normals against closed
// forms and against set membership along the line, nested nodes with shared
// children against a literal reading of the rules, the state a node leaves
// in shared shapes, and the cost of deep nesting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "geometry/shapes_csg.h"
#include "geometry_probes.h"

namespace {

const float NONE = -1.0f;

enum op { AND, OR, SUB };
const char *const opname[] = {"and2", "or2", "sub2"};

std::unique_ptr<sh_and2> make_node(op o, shape *a, shape *b)
{
    switch (o) {
    case AND: return std::make_unique<sh_and2>(a, b);
    case OR: return std::make_unique<sh_or2>(a, b);
    default: return std::make_unique<sh_sub2>(a, b);
    }
}

void expect_vec_near(vec const &got, vec const &want, float tol, std::string const &what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// ---- two spheres along the x axis ------------------------------------------
// A: centre 0, radius 2, spans x in [-2, 2]; B: centre (3,0,0), radius 2,
// spans [1, 5]. Both are crossed along the axis, so every crossing and
// normal is known by hand.

struct axis_case {
    const char *eye;
    float x;   // origin on the axis
    float dx;  // +1 or -1
    op o;
    float hitx;  // x of the answer, NAN for none
    float nx;    // x of the normal (y and z are 0)
};

TEST(Boolean, TwoSpheresFromEveryRegion)
{
    sh_sphere A(vec(0, 0, 0), 2), B(vec(3, 0, 0), 2);
    const float M = NAN;
    axis_case const cases[] = {
        // outside both, looking +x: A's entry -2, B's entry 1
        {"outside", -5, 1, AND, 1, -1},
        {"outside", -5, 1, OR, -2, -1},
        {"outside", -5, 1, SUB, -2, -1},
        // inside A only (x = -1), +x: B enters at 1 inside A, A ends at 2
        {"in A", -1, 1, AND, 1, -1},
        {"in A", -1, 1, OR, 5, 1},   // A's exit lies in B: B's exit
        {"in A", -1, 1, SUB, 1, 1},  // B's entry, its normal turned
        // inside both (x = 1.5), +x: A's exit 2, B's exit 5
        {"in both", 1.5f, 1, AND, 2, 1},
        {"in both", 1.5f, 1, OR, 5, 1},
        {"in both", 1.5f, 1, SUB, M, 0},  // A - B is behind
        // inside B only (x = 3), -x: A's entry 2, B's exit 1, A's exit -2
        {"in B", 3, -1, AND, 2, 1},
        {"in B", 3, -1, OR, -2, -1},
        {"in B", 3, -1, SUB, 1, 1},
        // inside B only, +x: A is behind
        {"in B", 3, 1, AND, M, 0},
        {"in B", 3, 1, OR, 5, 1},
        {"in B", 3, 1, SUB, M, 0},
        // outside both on the far side, -x: B first
        {"outside", 7, -1, AND, 2, 1},
        {"outside", 7, -1, OR, 5, 1},
        {"outside", 7, -1, SUB, 1, 1},
    };
    for (axis_case const &c : cases) {
        std::string what = std::string(opname[c.o]) + " from " + c.eye + " x=" + std::to_string(c.x) +
                           (c.dx > 0 ? " +x" : " -x");
        auto n = make_node(c.o, &A, &B);
        // A line off the axis by nothing, scaled direction: t is in units of it.
        line l(vec(c.x, 0, 0), vec(2 * c.dx, 0, 0));
        float t = n->collide(l, 0.001f);
        if (std::isnan(c.hitx)) {
            EXPECT_EQ(t, NONE) << what;
            continue;
        }
        EXPECT_NEAR(t, (c.hitx - c.x) / (2 * c.dx), 1e-5f) << what;
        vec p = l.origin + l.direction * t, nv(9, 9, 9);
        n->normal(p, nv);
        expect_vec_near(nv, vec(c.nx, 0, 0), 1e-5f, what);
    }
}

// The ties the rules settle by their comparisons: two spheres of one size
// at one place cross the line at the same parameters.
TEST(Boolean, TiesFollowTheComparisons)
{
    sh_sphere A(vec(0, 0, 0), 1), B(vec(0, 0, 0), 1);
    line l(vec(0, 0, 0), vec(1, 0, 0));
    struct {
        op o;
        shape *answer;
    } const both_inside[] = {{AND, &B}, {OR, &A}, {SUB, nullptr}};
    for (auto const &c : both_inside) {
        auto n = make_node(c.o, &A, &B);
        float t = n->collide(l, 0.0f);
        if (!c.answer) {
            EXPECT_EQ(t, NONE) << opname[c.o];
            continue;
        }
        EXPECT_FLOAT_EQ(t, 1) << opname[c.o];
        EXPECT_EQ(n->lastchild, c.answer) << opname[c.o];
    }
    // Neither inside, equal entries: the union answers B.
    sh_or2 u(&A, &B);
    EXPECT_FLOAT_EQ(u.collide(line(vec(-3, 0, 0), vec(1, 0, 0)), 0.0f), 2);
    EXPECT_EQ(u.lastchild, &B);
    // Difference, inside A only, B's crossing at A's: B (normal turned).
    sh_sphere big(vec(0, 0, 0), 3);
    sh_sphere touching(vec(4, 0, 0), 1);  // enters at x = 3, where big ends
    sh_sub2 d(&big, &touching);
    EXPECT_FLOAT_EQ(d.collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.0f), 3);
    EXPECT_EQ(d.lastchild, &touching);
    vec nv;
    d.normal(vec(3, 0, 0), nv);
    expect_vec_near(nv, vec(1, 0, 0), 0, "sub2 tie normal");
}

// The cases of the text's list, each its own geometry.
TEST(Boolean, NamedCases)
{
    sh_sphere big(vec(0, 0, 0), 4), small(vec(0, 0, 0), 1), far(vec(20, 0, 0), 1);
    line ax(vec(-10, 0, 0), vec(1, 0, 0));
    vec nv;
    // A sphere minus a smaller one around its centre: from outside, the
    // outer sphere; from inside the small one, its surface facing its centre.
    sh_sub2 shell(&big, &small);
    EXPECT_FLOAT_EQ(shell.collide(ax, 0.0f), 6);
    line in(vec(0.5f, 0, 0), vec(1, 0, 0));
    EXPECT_FLOAT_EQ(shell.collide(in, 0.0f), 0.5f);
    shell.normal(vec(1, 0, 0), nv);
    expect_vec_near(nv, vec(-1, 0, 0), 0, "inner wall faces the centre");
    // Starting inside B, outside A, leaving B before reaching A: A's entry.
    sh_sphere A(vec(10, 0, 0), 2), B(vec(0, 0, 0), 3);
    sh_sub2 d(&A, &B);
    EXPECT_FLOAT_EQ(d.collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.0f), 8);
    // A's stretch wholly inside B's, seen from outside both: nothing.
    sh_sub2 hidden(&small, &big);
    EXPECT_EQ(hidden.collide(ax, 0.0f), NONE);
    // The same seen from inside B: nothing either (B's exit lies beyond
    // A's exit).
    EXPECT_EQ(hidden.collide(line(vec(-3, 0, 0), vec(1, 0, 0)), 0.0f), NONE);
    EXPECT_EQ(hidden.collide(line(vec(3, 0, 0), vec(-1, 0, 0)), 0.0f), NONE);
    // A miss of A: and2 and sub2 miss, or2 answers B.
    sh_and2 a(&far, &big);
    sh_sub2 s(&far, &big);
    sh_or2 o(&far, &big);
    line up(vec(0, -10, 0), vec(0, 1, 0));
    EXPECT_EQ(a.collide(up, 0.0f), NONE);
    EXPECT_EQ(s.collide(up, 0.0f), NONE);
    EXPECT_FLOAT_EQ(o.collide(up, 0.0f), 6);
    // Disjoint spheres: the union's nearer entry.
    sh_or2 pair(&far, &small);
    EXPECT_FLOAT_EQ(pair.collide(ax, 0.0f), 9);
    EXPECT_EQ(pair.lastchild, &small);
}

// ---- two spheres, any line, against membership along the line ---------------

struct span {
    double t0, t1;  // entry, exit (t0 <= t1); none when t0 > t1
    bool has() const { return t0 <= t1; }
};

span sphere_span(sh_sphere const &s, line const &l)
{
    double ox = l.origin.x - s.ctr.x, oy = l.origin.y - s.ctr.y, oz = l.origin.z - s.ctr.z;
    double dx = l.direction.x, dy = l.direction.y, dz = l.direction.z;
    double a = dx * dx + dy * dy + dz * dz, b = 2 * (dx * ox + dy * oy + dz * oz);
    double c = ox * ox + oy * oy + oz * oz - (double)s.r * s.r;
    double disc = b * b - 4 * a * c;
    if (disc < 0) return {1, 0};
    double r = std::sqrt(disc);
    return {(-b - r) / (2 * a), (-b + r) / (2 * a)};
}

bool member(op o, bool a, bool b) { return o == AND ? (a && b) : o == OR ? (a || b) : (a && !b); }

TEST(Boolean, TwoSpheresAgainstMembership)
{
    testrng g(15);
    int hits = 0, misses = 0;
    for (int i = 0; i < 4000; i++) {
        sh_sphere A(vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)), g.uniform(0.5f, 2));
        sh_sphere B(vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)), g.uniform(0.5f, 2));
        vec o(g.uniform(-4, 4), g.uniform(-4, 4), g.uniform(-4, 4));
        vec d = vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1)) - o;
        line l(o, d);
        const float tmin = 0.01f;
        span sa = sphere_span(A, l), sb = sphere_span(B, l);
        // The crossings beyond tmin, each with its sphere.
        struct xing {
            double t;
            int which;
        };
        std::vector<xing> xs;
        if (sa.has()) xs.insert(xs.end(), {{sa.t0, 0}, {sa.t1, 0}});
        if (sb.has()) xs.insert(xs.end(), {{sb.t0, 1}, {sb.t1, 1}});
        bool close = false;
        for (size_t p = 0; p < xs.size(); p++) {
            if (std::fabs(xs[p].t - tmin) < 1e-3) close = true;
            for (size_t q = p + 1; q < xs.size(); q++)
                if (std::fabs(xs[p].t - xs[q].t) < 1e-3) close = true;
        }
        if (close) continue;  // tangents and near ties are left to the tie test
        std::sort(xs.begin(), xs.end(), [](xing const &a, xing const &b) { return a.t < b.t; });
        auto in = [&](span const &s, double t) { return s.has() && s.t0 < t && t < s.t1; };
        for (op k : {AND, OR, SUB}) {
            // The first crossing beyond tmin where membership changes.
            double want = -1;
            int which = -1;
            double before = tmin;
            for (xing const &x : xs) {
                if (x.t <= tmin) continue;
                double after = x.t + 1e-4;
                double mid = (before + x.t) / 2;
                if (member(k, in(sa, mid), in(sb, mid)) != member(k, in(sa, after), in(sb, after))) {
                    want = x.t;
                    which = x.which;
                    break;
                }
                before = x.t;
            }
            auto n = make_node(k, &A, &B);
            float t = n->collide(l, tmin);
            std::string what = std::string(opname[k]) + " case " + std::to_string(i);
            if (which < 0) {
                EXPECT_EQ(t, NONE) << what;
                misses++;
                continue;
            }
            hits++;
            ASSERT_NEAR(t, want, 1e-3 * std::max(1.0, std::fabs(want))) << what;
            EXPECT_EQ(n->lastchild, which == 0 ? (shape *)&A : (shape *)&B) << what;
            // The normal points out of the combined solid.
            vec p = o + d * t;
            sh_sphere const &s = which == 0 ? A : B;
            vec out = (p - s.ctr) / s.r;
            bool entering = !member(k, in(sa, want - 1e-4), in(sb, want - 1e-4));
            if ((skalar(out, d) < 0) != entering) out = -out;
            vec nv;
            n->normal(p, nv);
            expect_vec_near(nv, out, 1e-3f, what);
        }
    }
    // The random cases reach both answers often.
    EXPECT_GT(hits, 3000);
    EXPECT_GT(misses, 1000);
}

// ---- nested nodes with shared children, against a literal reading -----------
//
// A direct reading of the rules, without remembered crossings and without
// any state handling: it answers the crossing, the primitive that finally
// produced it, the argument of that primitive's collide and whether the
// normal is turned around. Exponential, so kept to small trees.

struct item {
    int kind;  // -1 primitive, else op
    shape *leaf;
    int a, b;  // operands (indices of earlier items)
};

struct ref_answer {
    float t;
    shape *leaf;
    float from;
    bool turned;
};

struct reference {
    std::vector<item> const &items;
    line const &l;

    ref_answer at(int k, float tmin)
    {
        item const &it = items[k];
        if (it.kind < 0) return {it.leaf->collide(l, tmin), it.leaf, tmin, false};
        return node(it, tmin);
    }
    float c(int k, float t) { return at(k, t).t; }
    bool inside(int k, float t0)
    {
        float t = c(k, t0);
        bool in = false;
        while (t > 0) {
            t = c(k, t);
            in = !in;
        }
        return in;
    }
    // Child k's crossing produced by collide(from), turned when it comes
    // through the subtracted side.
    ref_answer ans(int k, float from, bool turn = false)
    {
        ref_answer r = at(k, from);
        r.turned = r.turned != turn;
        return r;
    }
    ref_answer node(item const &it, float tmin)
    {
        ref_answer const miss = {-1.0f, nullptr, 0, false};
        int A = it.a, B = it.b;
        if (it.kind == AND) {
            float fa = tmin, tA = c(A, fa);
            if (!(tA > 0)) return miss;
            bool inA = inside(A, tmin), inB = inside(B, tmin);
            float fb = tmin, tB = c(B, fb);
            if (inA && inB) return tB > tA ? ans(A, fa) : ans(B, fb);
            if (inA) {
                if (tB < tA) return tB > tmin ? ans(B, fb) : miss;
                fa = tA;
                tA = c(A, fa);
                if (!(tA > 0)) return miss;
            } else if (inB) {
                if (tB > tA) return ans(A, fa);
                fb = tB;
                tB = c(B, fb);
            }
            float tA2 = c(A, tA);
            for (;;) {
                if (!(tB > 0)) return miss;
                float tB2 = c(B, tB);
                if (tB <= tA && tA <= tB2) return ans(A, fa);
                if (tA <= tB && tB <= tA2) return ans(B, fb);
                if (!(tB2 > tB)) return miss;
                fb = tB2;
                tB = c(B, fb);
            }
        }
        if (it.kind == OR) {
            float tA = c(A, tmin), tB = c(B, tmin);
            if (tA < 0) return tB > tmin ? ans(B, tmin) : miss;
            if (tB < 0) return ans(A, tmin);
            bool inA = inside(A, tmin), inB = inside(B, tmin);
            if (inA && inB) return tB > tA ? ans(B, tmin) : ans(A, tmin);
            if (inA) return inside(B, tA) ? ans(B, tA) : ans(A, tmin);
            if (inB) return inside(A, tB) ? ans(A, tB) : ans(B, tmin);
            return tA < tB ? ans(A, tmin) : ans(B, tmin);
        }
        float tA = c(A, tmin);
        if (!(tA > 0)) return miss;
        bool inA = inside(A, tmin), inB = inside(B, tmin);
        float tB = c(B, tmin);
        // The subtracted side's normal is turned unless it is the first
        // operand as well.
        bool turn = A != B;
        if (inA && inB) return tB < tA ? ans(B, tmin, turn) : miss;
        if (inA) return (tB > tA || tB < 0) ? ans(A, tmin) : ans(B, tmin, turn);
        if (inB) {
            if (!(tB > tA)) return ans(A, tmin);
            float tA2 = c(A, tA);
            return (tA2 > 0 && tB <= tA2) ? ans(B, tmin, turn) : miss;
        }
        if (!(tB > 0)) return ans(A, tmin);
        float tA2 = c(A, tA), tB2 = c(B, tB);
        if (tB > tA || tB2 < tA) return ans(A, tmin);
        if (tB2 <= tA2) return ans(B, tB, turn);
        return miss;
    }
};

// Primitives with and without last-hit state, and the wrappers over them.
struct leaf_pool {
    std::vector<std::unique_ptr<shape>> own;
    std::vector<shape *> leaves;
    template <class S> S *add(S *s)
    {
        own.emplace_back(s);
        leaves.push_back(s);
        return s;
    }
    explicit leaf_pool(testrng &g)
    {
        auto c = [&] { return vec(g.uniform(-1.5f, 1.5f), g.uniform(-1.5f, 1.5f), g.uniform(-1.5f, 1.5f)); };
        auto f = [&] { return HPB2axis(g.uniform(0, 90), g.uniform(0, 90), g.uniform(0, 90)); };
        add(new sh_sphere(c(), g.uniform(0.8f, 1.8f)));
        add(new sh_sphere(c(), g.uniform(0.8f, 1.8f)));
        add(new sh_box(c(), f(), g.uniform(1, 3), g.uniform(1, 3), g.uniform(1, 3)));
        add(new sh_box(c(), f(), g.uniform(1, 3), g.uniform(1, 3), g.uniform(1, 3)));
        add(new sh_tube(c(), f(), g.uniform(0.5f, 1.2f), g.uniform(1, 3)));
        add(new sh_cone(c(), f(), g.uniform(0.5f, 1.2f), g.uniform(0.2f, 0.8f), g.uniform(1, 3)));
        shape *b = add(new sh_box(c(), f(), g.uniform(1, 2), g.uniform(1, 2), g.uniform(1, 2)));
        own.emplace_back(new sh_neg(b));
        leaves.push_back(own.back().get());
    }
};

TEST(Boolean, NestedWithSharedChildrenAnswerAsWritten)
{
    testrng g(1505);
    int hits = 0, checked = 0;
    for (int scene = 0; scene < 60; scene++) {
        leaf_pool pool(g);
        std::vector<item> items;
        for (shape *s : pool.leaves) items.push_back({-1, s, 0, 0});
        std::vector<std::unique_ptr<sh_and2>> nodes;
        std::vector<shape *> as_shape(pool.leaves.begin(), pool.leaves.end());
        // Three to four levels; operands drawn from everything made before,
        // so children are shared within and across levels.
        int made = 0;
        for (int level = 0; level < 4; level++) {
            int first = (int)items.size();
            for (int k = 0; k < 2; k++) {
                int a = (int)(g.next() % (unsigned)first), b = (int)(g.next() % (unsigned)first);
                if (level > 0 && k == 0) a = first - 1 - (int)(g.next() % 2);  // the level below
                op o = (op)(g.next() % 3);
                nodes.push_back(make_node(o, as_shape[a], as_shape[b]));
                items.push_back({o, nullptr, a, b});
                as_shape.push_back(nodes.back().get());
                made++;
            }
        }
        ASSERT_EQ(made, 8);
        for (int r = 0; r < 40; r++) {
            vec o(g.uniform(-6, 6), g.uniform(-6, 6), g.uniform(-6, 6));
            vec target(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
            line l(o, target - o);
            int top = (int)items.size() - 1 - (int)(g.next() % 4);
            reference ref{items, l};
            ref_answer want = ref.at(top, 0.001f);
            shape *node = as_shape[top];
            float t = node->collide(l, 0.001f);
            checked++;
            // Bit for bit the written rule's answer.
            EXPECT_EQ(t, want.t) << "scene " << scene << " ray " << r;
            if (!(want.t > 0.001f) || t != want.t) continue;
            hits++;
            vec p = o + l.direction * t, got(7, 7, 7);
            node->normal(p, got);
            // The normal of the primitive's crossing, as it was produced.
            want.leaf->collide(l, want.from);
            vec n(5, 5, 5);
            want.leaf->normal(p, n);
            if (want.turned) n *= -1.0f;
            EXPECT_EQ(got.x, n.x) << "scene " << scene << " ray " << r;
            EXPECT_EQ(got.y, n.y) << "scene " << scene << " ray " << r;
            EXPECT_EQ(got.z, n.z) << "scene " << scene << " ray " << r;
        }
    }
    EXPECT_EQ(checked, 2400);
    EXPECT_GT(hits, 400);
}

// Three levels over two shared boxes: every node's normal is the one of its
// own last answer, also after an outer node has probed it.
TEST(Boolean, ThreeLevelsKeepTheirOwnNormals)
{
    sh_box a(vec(0, 0, 0), axis(), 2, 2, 2);  // [-1, 1]^3
    sh_box b(vec(1, 0, 0), axis(), 2, 1, 1);  // x [0, 2], y, z [-0.5, 0.5]
    sh_sub2 inner(&a, &b);                    // a with a notch on +x
    sh_or2 middle(&inner, &b);                // both again
    sh_and2 outer(&middle, &a);               // back to a
    line l(vec(-3, 0.1f, 0.2f), vec(1, 0, 0));
    // From -x the first wall is a's face at x = -1 (face 1, normal -x).
    for (shape *s : {(shape *)&outer, (shape *)&middle, (shape *)&inner}) {
        EXPECT_FLOAT_EQ(s->collide(l, 0.0f), 2);
        vec n;
        s->normal(vec(-1, 0.1f, 0.2f), n);
        expect_vec_near(n, vec(-1, 0, 0), 0, "entry face");
        EXPECT_EQ(a.lastsurface(), 1);
    }
    // From inside the notch looking +x: the difference is empty ahead, the
    // union ends at b's far face (x = 2) and the intersection at a's face
    // (x = 1).
    line notch(vec(0.5f, 0.1f, 0.2f), vec(1, 0, 0));
    EXPECT_EQ(inner.collide(notch, 0.0f), NONE);
    EXPECT_FLOAT_EQ(outer.collide(notch, 0.0f), 0.5f);
    vec n;
    outer.normal(vec(1, 0.1f, 0.2f), n);
    expect_vec_near(n, vec(1, 0, 0), 0, "a's +x face");
    EXPECT_EQ(outer.lastchild, &a);
    EXPECT_EQ(a.lastsurface(), 4);
    // The middle node itself, asked again after the outer one.
    EXPECT_FLOAT_EQ(middle.collide(notch, 0.0f), 1.5f);
    middle.normal(vec(2, 0.1f, 0.2f), n);
    expect_vec_near(n, vec(1, 0, 0), 0, "b's +x face");
    EXPECT_EQ(b.lastsurface(), 4);
}

// pushnormal/popnormal of a node save and restore its children's states at
// any trace depth, also deeper than the recursion limit when it was made.
TEST(Boolean, SavedStatesCoverEveryDepth)
{
    sh_box a(vec(0, 0, 0), axis(), 2, 2, 2);
    sh_sphere s(vec(0, 0, 0), 0.5f);
    sh_sub2 n(&a, &s);
    line from_x(vec(-3, 0.2f, 0.1f), vec(1, 0, 0));
    line from_y(vec(0.2f, 3, 0.1f), vec(0, -1, 0));
    for (int depth : {0, 3, 40}) {
        reray = depth;
        ASSERT_FLOAT_EQ(n.collide(from_x, 0.0f), 2);
        normal_data slot;
        n.pushnormal(&slot);
        ASSERT_FLOAT_EQ(n.collide(from_y, 0.0f), 2);
        EXPECT_EQ(a.lastsurface(), 3);
        n.popnormal(&slot);
        EXPECT_EQ(a.lastsurface(), 1) << depth;
        vec nv;
        n.normal(vec(-1, 0.2f, 0.1f), nv);
        expect_vec_near(nv, vec(-1, 0, 0), 0, "restored");
    }
    reray = 0;
}

// ---- wrappers -----------------------------------------------------------------

// A shape of one crossing at a fixed parameter that counts the questions
// asked of it; its normal is a fixed vector.
struct spy : shape {
    float at;
    vec n;
    int collides = 0, normals = 0;
    spy(float t, vec v) : at(t), n(v) {}
    float collide(line const &, float tmin) override
    {
        collides++;
        return at > tmin ? at : -1.0f;
    }
    void normal(vec const &, vec &out) override
    {
        normals++;
        out = n;
    }
    int discretize(e_subfacedata *buf, float) override
    {
        if (buf)
            for (int i = 0; i < 3; i++) buf[i].facenormal = vec((float)i, 1, -2);
        return 3;
    }
};

TEST(Wrappers, SingleSide)
{
    sh_sphere ball(vec(0, 0, 0), 1);
    sh_singleside front(&ball);
    // From outside: the near side, with the sphere's normal.
    line l(vec(-3, 0, 0), vec(2, 0, 0));
    EXPECT_FLOAT_EQ(front.collide(l, 0.0f), 1);
    vec n;
    front.normal(vec(-1, 0, 0), n);
    expect_vec_near(n, vec(-1, 0, 0), 0, "near side");
    // From inside: never, not even the far side.
    EXPECT_EQ(front.collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.0f), NONE);
    // Beyond the near side no later hit is looked for.
    EXPECT_EQ(front.collide(l, 1.0f), NONE);
    // A wall from the back is no hit; a wall's front is.
    sh_flatsurface wall(vec(0, 1, 0), vec(0, 0, 0));
    sh_singleside w(&wall);
    EXPECT_FLOAT_EQ(w.collide(line(vec(0, 2, 0), vec(0, -1, 0)), 0.0f), 2);
    EXPECT_EQ(w.collide(line(vec(0, -2, 0), vec(0, 1, 0)), 0.0f), NONE);
    // A miss asks no normal.
    spy none(-1, vec(-1, 0, 0)), ahead(5, vec(-1, 0, 0)), behind(5, vec(1, 0, 0));
    sh_singleside sn(&none), sa(&ahead), sb(&behind);
    line x(vec(0, 0, 0), vec(1, 0, 0));
    EXPECT_EQ(sn.collide(x, 0.0f), NONE);
    EXPECT_EQ(none.normals, 0);
    EXPECT_EQ(sa.collide(x, 7.0f), NONE);  // ahead, but not beyond tmin
    EXPECT_EQ(ahead.normals, 0);
    EXPECT_FLOAT_EQ(sa.collide(x, 0.0f), 5);
    EXPECT_EQ(sb.collide(x, 0.0f), NONE);
    // A normal at right angles is not a front.
    spy grazing(5, vec(0, 1, 0));
    sh_singleside sg(&grazing);
    EXPECT_EQ(sg.collide(x, 0.0f), NONE);
    // Everything else is the inner shape's: boxes, indices, corners.
    sh_square sq(vec(0, 0, 0), vec(2, 0, 0), vec(0, 3, 0));
    sh_singleside ssq(&sq);
    vec p[4];
    ASSERT_EQ(ssq.corners(&p[0], &p[1], &p[2], &p[3]), 1);
    expect_vec_near(p[3], vec(2, 3, 0), 0, "far corner");
    EXPECT_EQ(ssq.cubes(nullptr), 1);
    sh_box box(vec(0, 0, 0), axis(), 1, 1, 1);
    sh_singleside sbox(&box);
    EXPECT_EQ(sbox.maxsurface(), 6);
    EXPECT_FLOAT_EQ(sbox.collide(line(vec(0, 0, -3), vec(0, 0, 1)), 0.0f), 2.5f);
    EXPECT_EQ(sbox.lastsurface(), 0);
}

TEST(Wrappers, Neg)
{
    sh_sphere ball(vec(0, 0, 0), 1);
    sh_neg inv(&ball);
    line l(vec(-3, 0, 0), vec(1, 0, 0));
    EXPECT_FLOAT_EQ(inv.collide(l, 0.0f), 2);
    vec n;
    inv.normal(vec(-1, 0, 0), n);
    expect_vec_near(n, vec(1, 0, 0), 0, "turned");
    EXPECT_EQ(inv.cubes(nullptr), 1);
    // A square through neg reports no corners.
    sh_square sq(vec(0, 0, 0), vec(2, 0, 0), vec(0, 3, 0));
    sh_neg nsq(&sq);
    vec p[4];
    EXPECT_EQ(nsq.corners(&p[0], &p[1], &p[2], &p[3]), 0);
    // Indices and states pass through.
    sh_box box(vec(0, 0, 0), axis(), 1, 1, 1);
    sh_neg nbox(&box);
    EXPECT_EQ(nbox.maxsurface(), 6);
    EXPECT_FLOAT_EQ(nbox.collide(line(vec(3, 0, 0), vec(-1, 0, 0)), 0.0f), 2.5f);
    EXPECT_EQ(nbox.lastsurface(), 4);
    nbox.normal(vec(0.5f, 0, 0), n);
    expect_vec_near(n, vec(-1, 0, 0), 0, "box face turned");
    // The radiosity patches come turned around too; their count unchanged.
    spy cut(1, vec(0, 0, 1));
    sh_neg ncut(&cut);
    EXPECT_EQ(ncut.discretize(nullptr, 1.0f), 3);
    e_subfacedata patches[3];
    ASSERT_EQ(ncut.discretize(patches, 1.0f), 3);
    for (int i = 0; i < 3; i++) expect_vec_near(patches[i].facenormal, vec(-(float)i, -1, 2), 0, "patch");
    // A shape that cannot be cut stays so.
    EXPECT_EQ(inv.discretize(nullptr, 1.0f), ball.discretize(nullptr, 1.0f));
}

// A node wrapped in sside decides by the node's own normal.
TEST(Wrappers, SingleSideOfANode)
{
    sh_sphere big(vec(0, 0, 0), 2), small(vec(0, 0, 0), 1);
    sh_sub2 shell(&big, &small);
    sh_singleside front(&shell);
    // From the hollow the inner wall faces the line: a hit.
    EXPECT_FLOAT_EQ(front.collide(line(vec(0, 0, 0), vec(1, 0, 0)), 0.0f), 1);
    // From outside, the outer wall.
    EXPECT_FLOAT_EQ(front.collide(line(vec(-3, 0, 0), vec(1, 0, 0)), 0.0f), 1);
    // sside inside a node: or2(sside(shell), far sphere) from inside the
    // shell's material looking out: the shell's outer wall is seen from its
    // back, so only the far sphere is left.
    sh_sphere far(vec(10, 0, 0), 1);
    sh_or2 u(&front, &far);
    EXPECT_FLOAT_EQ(u.collide(line(vec(1.5f, 0, 0), vec(1, 0, 0)), 0.0f), 7.5f);
    EXPECT_EQ(u.lastchild, &far);
}

// ---- shared shapes and the octree -------------------------------------------

class SharedShapes : public scene_test {};

// A box placed as an object and also probed by a node tested after it: the
// box's normal is still that of the object's own hit.
TEST_F(SharedShapes, NodeTestedAfterTheWinnerKeepsItsNormal)
{
    sh_box *box = own(new sh_box(vec(0, 0, 0), axis(), 2, 2, 2));
    sh_sphere *off = own(new sh_sphere(vec(0, 50, 0), 1));
    // and2 of the box with a sphere the line misses: it probes the box's
    // exit and answers nothing.
    sh_and2 *n = own(new sh_and2(box, off));
    object *placed = add(box);
    add(n);
    auto check = [&](const char *how) {
        for (float x : {-0.5f, 0.0f, 0.7f}) {
            line l(vec(x, 0.3f, -5), vec(0, 0, 1));
            float t = oct_tree.collide(l, 0.001f);
            ASSERT_FLOAT_EQ(t, 4) << how << x;
            ASSERT_EQ(oct_tree.lastobj, placed) << how << x;
            vec nv;
            oct_tree.lastobj->normal(l.origin + l.direction * t, nv);
            expect_vec_near(nv, vec(0, 0, -1), 0, std::string(how) + ": the box's front face");
            EXPECT_EQ(box->lastsurface(), 0) << how;
        }
    };
    // One bounded object: every object in the plain list, in order.
    build();
    check("list ");
    // Enough spheres far away for a tree: the box is found in its cells.
    for (int i = 0; i < 20; i++) add_sphere(vec(100.0f + 10.0f * (float)i, -50.0f, 100.0f), 1.0f);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    check("tree ");
}

// ---- the cost of nesting ---------------------------------------------------------

// A sphere that counts its collides.
struct counted_sphere : sh_sphere {
    long *calls;
    counted_sphere(vec c, float r, long *n) : sh_sphere(c, r), calls(n) {}
    float collide(line const &l, float tmin) override
    {
        ++*calls;
        return sh_sphere::collide(l, tmin);
    }
};

TEST(Boolean, ThirtyNestedNodesAskEachCrossingOnce)
{
    long calls = 0;
    std::vector<std::unique_ptr<shape>> own;
    std::vector<std::unique_ptr<sh_and2>> nodes;
    shape *top = nullptr;
    for (int i = 0; i < 31; i++) {
        float a = 0.4f * (float)i;
        own.emplace_back(new counted_sphere(vec(std::cos(a) * 2, std::sin(a) * 2, 0.1f * (float)i), 1.2f, &calls));
        shape *s = own.back().get();
        if (!top) {
            top = s;
            continue;
        }
        op o = i % 5 == 4 ? SUB : i % 3 == 2 ? AND : OR;
        nodes.push_back(make_node(o, top, s));
        top = nodes.back().get();
    }
    ASSERT_EQ(nodes.size(), 30u);
    testrng g(30);
    long worst = 0;
    int hits = 0;
    for (int r = 0; r < 200; r++) {
        vec o(g.uniform(-8, 8), g.uniform(-8, 8), g.uniform(-8, 8));
        line l(o, vec(g.uniform(-2, 2), g.uniform(-2, 2), g.uniform(-1, 1)) - o);
        calls = 0;
        float t = top->collide(l, 0.001f);
        if (t > 0) {
            hits++;
            vec n(0, 0, 0);
            top->normal(o + l.direction * t, n);
            EXPECT_NEAR(skalar(n, n), 1.0f, 1e-4f);
        }
        worst = std::max(worst, calls);
    }
    // 31 spheres of at most two crossings each, asked from every argument
    // the nodes use: a few thousand questions, not 3^30.
    EXPECT_LT(worst, 20000);
    EXPECT_GT(hits, 20);
}

// ---- a raised recursion limit after the nodes are made -------------------------

TEST(Boolean, RecurseAfterANodeRendersAsBefore)
{
    auto scene = [](const char *before, const char *after) {
        return std::string(before) +
               "camera picture, 48, 32, 40, (0, 0, -60), <0, 0, 0>;\n"
               "outputto \"out.bmp\";\n"
               "light point, (5, -15, -30), (1, 1, 1);\n"
               "texture t, color, (0.9, 0.5, 0.3);\n"
               "surface m, metalic;\n"
               "surface d, shaded, t;\n"
               "blend b, total;\n"
               "shape a, sphere, (0, 0, 0), 12;\n"
               "shape c, sphere, (8, 0, 0), 10;\n"
               "shape k, box, (0, 0, 0), <0, 0, 0>, 18, 18, 18;\n"
               "shape n1, sub2, a, c;\n"
               "shape n2, and2, n1, k;\n"
               "shape n3, or2, n2, c;\n" +
               after +
               "shape left, wall, (-20, 0, 0), (1, 0, 0);\n"
               "shape right, wall, (20, 0, 0), (-1, 0, 0);\n"
               "object n3, d, b;\n"
               "object left, m, b;\n"
               "object right, m, b;\n";
    };
    cli_result early = run_pellar(scene("recurse 14;\n", ""), {"scene.scn"});
    cli_result late = run_pellar(scene("recurse 1;\n", "recurse 14;\n"), {"scene.scn"});
    ASSERT_EQ(early.status, 0) << early.out;
    ASSERT_EQ(late.status, 0) << late.out;
    std::string a = read_file(early.dir + "/out.bmp"), b = read_file(late.dir + "/out.bmp");
    ASSERT_GT(a.size(), 54u);
    EXPECT_TRUE(a == b);
    // Deep mirrors make the limit matter: a shallow picture differs.
    cli_result shallow = run_pellar(scene("recurse 1;\n", ""), {"scene.scn"});
    ASSERT_EQ(shallow.status, 0);
    EXPECT_FALSE(read_file(shallow.dir + "/out.bmp") == a);
}

} // namespace

namespace {

// neg over shapes that really cut: the same patches in the same order,
// each normal turned around, so a closed shape's patches face its inside.
TEST(Wrappers, NegTurnsTheShapesPatchesInwards)
{
    vec c(1.0f, -2.0f, 0.5f);
    sh_sphere ball(c, 1.5f);
    sh_box box(c, axis(), 2.0f, 1.0f, 3.0f);
    sh_square sq(c, vec(1.0f, 0, 0), vec(0, 0, 1.0f));
    struct {
        const char *name;
        shape *inner;
        float size;
        bool closed; // the outward side is away from c everywhere
    } cases[] = {{"sphere", &ball, 0.5f, true}, {"box", &box, 0.4f, true}, {"square", &sq, 0.3f, false}};
    for (auto const &k : cases) {
        sh_neg inv(k.inner);
        int n = k.inner->discretize(nullptr, k.size);
        ASSERT_GT(n, 0) << k.name;
        ASSERT_EQ(inv.discretize(nullptr, k.size), n) << k.name;
        std::vector<e_subfacedata> out((size_t)n), in((size_t)n);
        ASSERT_EQ(k.inner->discretize(out.data(), k.size), n);
        ASSERT_EQ(inv.discretize(in.data(), k.size), n);
        int inward = 0;
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(in[i].position.x, out[i].position.x) << k.name << i;
            EXPECT_EQ(in[i].position.z, out[i].position.z) << k.name << i;
            EXPECT_EQ(in[i].area, out[i].area) << k.name << i;
            expect_vec_near(in[i].facenormal, out[i].facenormal * -1.0f, 0, k.name);
            // Facing the centre: the normal points back across the shape.
            vec towards = c - in[i].position;
            if (skalar(in[i].facenormal, towards) > 0.0f) inward++;
        }
        if (k.closed) {
            EXPECT_EQ(inward, n) << k.name;
        }
        // The grid and its lookups are the wrapped shape's.
        EXPECT_EQ(inv.undiscretize(-1, 0), k.inner->undiscretize(-1, 0)) << k.name;
        EXPECT_EQ(inv.undiscretize(1000, 1000), k.inner->undiscretize(1000, 1000)) << k.name;
    }
}

// Nesting counts the nodes and wrappers down to the deepest plain shape
// under them, and the questions the wrappers pass on unchanged reach the
// shape under a chain of them.
TEST(Wrappers, NestingAndWhatLiesUnderTheWrappers)
{
    sh_sphere ball(vec(0, 0, 0), 1);
    sh_box bx(vec(0, 0, 0), axis(), 1, 1, 1);
    EXPECT_EQ(shape_nesting(&ball), 0);
    sh_neg n1(&ball);
    sh_singleside s2(&n1);
    sh_or2 o3(&s2, &ball);
    sh_and2 a4(&ball, &o3);
    sh_sub2 d2(&n1, &ball);
    const std::pair<shape *, int> levels[] = {{&n1, 1}, {&s2, 2}, {&o3, 3}, {&a4, 4}, {&d2, 2}};
    for (auto const &l : levels) EXPECT_EQ(shape_nesting(l.first), l.second);
    EXPECT_GE(deepest_shape_nesting(), 4);
    // A new scene sizes its stack for its own shapes only.
    reset_world();
    EXPECT_EQ(deepest_shape_nesting(), 0);

    EXPECT_EQ(unwrapped(&s2), &ball);
    EXPECT_EQ(unwrapped(&ball), &ball);
    EXPECT_EQ(unwrapped(&o3), &o3);
    // Through any number of wrappers the surface count is the box's six.
    std::vector<std::unique_ptr<shape>> chain;
    shape *top = &bx;
    for (int i = 0; i < 1000; i++) {
        if (i % 2) chain.emplace_back(new sh_neg(top));
        else chain.emplace_back(new sh_singleside(top));
        top = chain.back().get();
    }
    EXPECT_EQ(shape_nesting(top), 1000);
    EXPECT_EQ(unwrapped(top), &bx);
    EXPECT_EQ(top->maxsurface(), 6);
}

} // namespace
