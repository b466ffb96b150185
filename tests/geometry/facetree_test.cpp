// The face hierarchy against the plain loop over every face: for triangle
// soups built to stress it (duplicates, shared edges and corners, slivers,
// zero-area faces, far-apart scales, non-finite corners) and rays built to
// hit it where it is weakest (corners, edges, grazing, from inside, cut-offs
// at a previous hit), the two answer the same distance bits and the same
// face.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "geometry/facetree.h"
#include "geometry/shapes.h"
#include "geometry/shapes_mesh.h"
#include "lightwave_files.h"

namespace {

float frand() { return (float)rand() / (float)RAND_MAX; }
float srand1() { return 2.0f * frand() - 1.0f; }
vec rvec(float s) { return vec(s * srand1(), s * srand1(), s * srand1()); }

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

struct soup {
    std::deque<sh_triangle> faces; // shapes stay put: no copies
    facetree tree;

    void add(vec const &a, vec const &b, vec const &c) { faces.emplace_back(a, b, c); }
    void build()
    {
        std::vector<facetree_reach> reach;
        for (sh_triangle const &f : faces) reach.push_back(facetree_face_reach(f.pa, f.pb, f.pc, f.n, f.d, f.drop));
        tree.build(reach);
    }
    // The face's own parameter, no minimum: what a mesh face answers.
    float hit(int i, line const &L) { return faces[i].collide(L, -INFINITY); }
};

// Answers the query both ways and fails with the ray on any difference.
// Returns the brute-force distance for chaining.
float agree(soup &s, line const &L, float tmin, std::string const &what, int *calls = nullptr)
{
    int fb, ft;
    float tb = facetree::brute((int)s.faces.size(), L, tmin, [&](int i, line const &l) { return s.hit(i, l); }, fb);
    int n = 0;
    float tt = s.tree.query(L, tmin, [&](int i, line const &l) { n++; return s.hit(i, l); }, ft);
    if (calls) *calls += n;
    EXPECT_EQ(bits(tb), bits(tt)) << what << ": t " << tb << " vs " << tt << " o " << L.origin << " d " << L.direction
                                  << " tmin " << tmin;
    EXPECT_EQ(fb, ft) << what << ": face, o " << L.origin << " d " << L.direction << " tmin " << tmin;
    return tb;
}

// Points where faces are hardest to tell apart: corners, edge points,
// the centroid.
vec on_face(sh_triangle const &f)
{
    switch (rand() % 5) {
    case 0: return f.pa;
    case 1: return f.pb;
    case 2: return (f.pa + f.pc) * 0.5f;
    case 3: return (f.pb * 0.25f) + (f.pc * 0.75f);
    default: return (f.pa + f.pb + f.pc) / 3.0f;
    }
}

vec random_dir()
{
    switch (rand() % 7) {
    case 0: return vec(0, 0, frand() < 0.5f ? 1.0f : -1.0f);                // one axis
    case 1: return vec(srand1(), 0, srand1());                              // one zero
    case 5: return vec(-0.0f, srand1(), frand() < 0.5f ? -0.0f : srand1()); // negative zeros
    case 2: return rvec(1.0f) * 1e-3f;                                      // short
    case 3: return rvec(1.0f) * 1e3f;                                       // long
    default: return rvec(1.0f);
    }
}

// A battery of rays over a soup of the given scale; tmin runs through the
// ordinary cut-offs, the awkward ones and the last answer (as a crossing
// count along one line does).
void battery(soup &s, float scale, int rays, std::string const &name)
{
    s.build();
    const float cut[] = {0.0f, 1e-3f, -0.5f, -1.0f, -1.5f, NAN, 1e30f};
    for (int r = 0; r < rays; r++) {
        line L;
        int kind = rand() % 6;
        sh_triangle const &f = s.faces[rand() % s.faces.size()];
        switch (kind) {
        case 0: // anywhere
            L = line(rvec(2.0f * scale), random_dir());
            break;
        case 1: // at a corner, an edge or a centroid from outside
        {
            vec o = rvec(2.0f * scale);
            L = line(o, on_face(f) - o);
            break;
        }
        case 2: // from a point on a face (inside a closed mesh, on a surface)
            L = line(on_face(f), random_dir());
            break;
        case 3: // grazing: along an edge of a face
            L = line(f.pa - (f.pb - f.pa) * frand(), f.pb - f.pa);
            break;
        case 4: // from the centre
            L = line(vec(0, 0, 0), random_dir());
            break;
        default: // in a face's plane, slightly off its edge
            L = line(f.pc + rvec(scale * 1e-3f), (f.pa - f.pc) + rvec(scale * 1e-6f));
            break;
        }
        std::string what = name + " ray " + std::to_string(r);
        float tmin = cut[rand() % 7];
        float t = agree(s, L, tmin, what);
        // Walk on along the same line from the answer.
        for (int step = 0; step < 4 && t > 0.0f; step++) t = agree(s, L, t, what + " next");
    }
}

void scattered(soup &s, int n, vec centre, float spread, float size)
{
    for (int i = 0; i < n; i++) {
        vec c = centre + rvec(spread);
        s.add(c + rvec(size), c + rvec(size), c + rvec(size));
    }
}

// A height field: every inner edge shared by two faces, every inner point by six.
void field(soup &s, int n, float scale)
{
    std::vector<vec> p;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++)
            p.push_back(vec(scale * (i / (float)n - 0.5f), scale * 0.1f * srand1(), scale * (j / (float)n - 0.5f)));
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int a = j * (n + 1) + i;
            s.add(p[a], p[a + 1], p[a + n + 2]);
            s.add(p[a], p[a + n + 2], p[a + n + 1]);
        }
}

// Copies of earlier faces, some with the corners in another order: ties
// everywhere, and the lowest index must win every one.
void duplicates(soup &s, int n)
{
    int have = (int)s.faces.size();
    for (int i = 0; i < n; i++) {
        sh_triangle const &f = s.faces[rand() % have];
        vec a = f.pa, b = f.pb, c = f.pc;
        if (rand() % 2)
            s.add(a, b, c);
        else
            s.add(b, c, a);
    }
}

void degenerate(soup &s, int n, float scale)
{
    for (int i = 0; i < n; i++) {
        vec a = rvec(scale), b = rvec(scale);
        switch (i % 4) {
        case 0: s.add(a, a, a); break;                                // a point
        case 1: s.add(a, b, a); break;                                // a segment
        case 2: s.add(a, b, (a + b) * 0.5f); break;                   // collinear
        default: s.add(a, b, (a + b) * 0.5f + rvec(scale * 1e-6f));   // a sliver
        }
    }
}

void closed_box(soup &s, float h)
{
    vec c[8];
    for (int i = 0; i < 8; i++) c[i] = vec(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
    const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (auto const &f : q) {
        s.add(c[f[0]], c[f[1]], c[f[2]]);
        s.add(c[f[0]], c[f[2]], c[f[3]]);
    }
}

struct soup_case {
    const char *name;
    float scale;
    std::function<void(soup &)> make;
};

TEST(FaceTree, AgreesWithEveryFaceLoop)
{
    const float inf = INFINITY;
    std::vector<soup_case> cases = {
        {"scattered", 1.0f, [](soup &s) { scattered(s, 2000, vec(0, 0, 0), 1.0f, 0.2f); }},
        {"field with duplicates", 1.0f,
         [](soup &s) {
             field(s, 30, 2.0f);
             duplicates(s, 600);
         }},
        {"one plane, overlapping",
         1.0f,
         [](soup &s) {
             for (int i = 0; i < 500; i++) {
                 vec a = rvec(1.0f), b = rvec(1.0f), c = rvec(1.0f);
                 a.z = b.z = c.z = 0.25f;
                 s.add(a, b, c);
             }
             duplicates(s, 300);
         }},
        {"closed box and slivers", 1.0f,
         [](soup &s) {
             closed_box(s, 1.0f);
             closed_box(s, 0.5f);
             degenerate(s, 400, 1.0f);
             scattered(s, 300, vec(0, 0, 0), 0.8f, 0.05f);
         }},
        {"fan about one corner", 1.0f,
         [](soup &s) {
             vec hub(0.1f, 0.2f, 0.3f);
             for (int i = 0; i < 400; i++) s.add(hub, hub + rvec(1.0f), hub + rvec(1.0f));
         }},
        {"huge and tiny together", 1e4f,
         [](soup &s) {
             scattered(s, 500, vec(0, 0, 0), 1e4f, 3e3f);
             scattered(s, 500, vec(7e3f, -2e3f, 1e3f), 1e-2f, 1e-4f);
             scattered(s, 300, vec(1e-3f, 0, 0), 1e-3f, 1e-6f);
         }},
        {"far from the origin", 1.0f, [](soup &s) { scattered(s, 1500, vec(3e4f, 3e4f, -3e4f), 1.0f, 0.01f); }},
        {"non-finite corners", 1.0f,
         [&](soup &s) {
             scattered(s, 800, vec(0, 0, 0), 1.0f, 0.2f);
             s.add(vec(inf, 0, 0), vec(0, 1, 0), vec(0, 0, 1));
             s.add(vec(NAN, 0, 0), vec(0, 1, 0), vec(0, 0, 1));
             s.add(vec(-inf, -inf, 0), vec(inf, -inf, 0), vec(0, inf, 0));
             s.add(vec(3e38f, 3e38f, 0), vec(-3e38f, 3e38f, 0), vec(0, -3e38f, 1));
             scattered(s, 200, vec(0, 0, 0), 1.0f, 0.2f);
         }},
        {"tested on every query", 1.0f,
         [](soup &s) {
             // Too far out for the rounding argument, yet hit from near the origin.
             s.add(vec(1e20f, 0, 0), vec(1e20f, 1, 0), vec(1e20f, 0, 1));
             s.add(vec(-1e20f, 0, 0), vec(-1e20f, 1, 0), vec(-1e20f, 0, 1));
             // Normals below the bound the argument needs (not made unit).
             scattered(s, 300, vec(0, 0, 0), 1.0f, 1e-10f);
             scattered(s, 300, vec(0, 0, 0), 1.0f, 0.2f);
         }},
        {"denormal corners", 1e-38f,
         [](soup &s) {
             scattered(s, 300, vec(0, 0, 0), 1e-38f, 1e-39f);
             scattered(s, 300, vec(0, 0, 0), 1.0f, 0.3f);
         }},
    };
    for (soup_case const &c : cases) {
        soup s;
        c.make(s);
        battery(s, c.scale, 1500, c.name);
    }
}

TEST(FaceTree, FarFacesAreStillFound)
{
    soup s;
    s.add(vec(1e20f, 0, 0), vec(1e20f, 1, 0), vec(1e20f, 0, 1));
    scattered(s, 100, vec(0, 0, 0), 1.0f, 0.2f);
    s.build();
    EXPECT_EQ(s.tree.always_count(), 1);
    line L(vec(0, 0.25f, 0.25f), vec(1, 0, 0));
    int f;
    float t = s.tree.query(L, 10.0f, [&](int i, line const &l) { return s.hit(i, l); }, f);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(t, 1e20f);
}

// The point of the stored plane of f above a point inside the face near
// corner B, where the plane strays furthest from a tilted sliver.
vec inside_on_plane(sh_triangle const &f)
{
    int w = 2 - f.drop;
    vec g = f.pa * 0.005f + f.pb * 0.955f + f.pc * 0.04f;
    double nw = f.n.index(w);
    float gw = (float)(-(f.d + (double)skalar(f.n, g) - nw * g.index(w)) / nw);
    return vec(w == 0 ? gw : g.x, w == 1 ? gw : g.y, w == 2 ? gw : g.z);
}

TEST(FaceTree, SliversWithTiltedPlanes)
{
    // A nearly collinear face gets a normal well off its true one, so its
    // plane leaves the box of its corners: a ray at the plane point near
    // one end of such a face is hit there, outside that box. Each sliver
    // alone in its tree, so that no neighbour's box covers for it.
    int tilted = 0, hits = 0;
    for (int i = 0; i < 400000 && tilted < 100; i++) {
        vec a = rvec(1.0f), b = rvec(1.0f);
        vec c = (a + b) * 0.5f + rvec(1e-5f);
        soup s;
        s.add(a, b, c);
        sh_triangle const &f = s.faces[0];
        if (f.n.x == 0.0f && f.n.y == 0.0f && f.n.z == 0.0f) continue;
        int w = 2 - f.drop;
        vec target = inside_on_plane(f);
        double lo = std::fmin(a.index(w), std::fmin(b.index(w), c.index(w)));
        double hi = std::fmax(a.index(w), std::fmax(b.index(w), c.index(w)));
        if (target.index(w) > lo - 2e-4 && target.index(w) < hi + 2e-4) continue;
        tilted++;
        s.build();
        for (int r = 0; r < 15; r++) {
            vec o = target + rvec(2.0f);
            line L(o, target - o);
            float t = agree(s, L, 0.0f, "sliver " + std::to_string(tilted));
            hits += t > 0.0f;
        }
    }
    ASSERT_GT(tilted, 50);
    EXPECT_GT(hits, 15) << "rays meant to hit the tilted faces";
}

// ---- slivers whose inside test reaches past their corners -------------------

TEST(FaceTree, NeedleAnswersWhereItsInsideTestAccepts)
{
    // The face's float inside test accepts a point far outside its corners'
    // box; the tree must still ask it, as the loop does.
    lw_temp_file f(lwob_file(needle_points(), {{0, 1, 2, 1}}, {"a"}));
    sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_TRUE(m.ok());
    vec at = needle_beyond();
    line L(vec(at.x, at.y, 0.0f), vec(0, 0, 1));
    float tall, ttree;
    EXPECT_NE(m.nearest_face_all(L, 0.0f, tall), nullptr);
    EXPECT_EQ(tall, 2.0f);
    EXPECT_EQ(m.nearest_face(L, 0.0f, ttree), m.faces);
    EXPECT_EQ(bits(ttree), bits(tall));
}

// A sliver about `centre`: `len` long along e, its far end opened by
// len * 2^-k across it along f (e and f unit and perpendicular).
struct sliver {
    vec a, b, c;
};
sliver make_sliver(vec centre, float len, int k, vec e, vec f)
{
    vec a = centre - e * (0.5f * len), b = centre + e * (0.5f * len);
    return {a, b, b + f * (float)std::ldexp((double)len, -k)};
}

// Where a sliver is hardest to bound: its corners, the next floats around
// them, and points past each corner along both edges that leave it.
std::vector<vec> sliver_targets(sliver const &s)
{
    std::vector<vec> t;
    vec p[3] = {s.a, s.b, s.c};
    const float past[] = {0.001f, 0.01f, 0.03f, 0.08f, 0.2f, 0.5f};
    for (int k = 0; k < 3; k++) {
        t.push_back(p[k]);
        for (int d = 1; d <= 3; d++)
            for (int axis = 0; axis < 3; axis++)
                for (float to : {-FLT_MAX, FLT_MAX}) {
                    vec q = p[k];
                    float &x = axis == 0 ? q.x : (axis == 1 ? q.y : q.z);
                    for (int i = 0; i < d; i++) x = std::nextafter(x, to);
                    t.push_back(q);
                }
        // Past a corner the region the test accepts is a few floats wide:
        // the next floats in y too.
        for (int j = 0; j < 3; j++)
            if (j != k)
                for (float f : past) {
                    vec q = p[k] + (p[k] - p[j]) * f;
                    t.push_back(q);
                    for (float to : {-FLT_MAX, FLT_MAX}) {
                        vec r = q;
                        for (int i = 0; i < 3; i++) {
                            r.y = std::nextafter(r.y, to);
                            t.push_back(r);
                        }
                    }
                }
    }
    return t;
}

TEST(FaceTree, BoxesHoldEveryPointTheInsideTestAccepts)
{
    // Brute force over the floats where a sliver's inside test strays:
    // along the lines of its edges past every corner, a few floats to
    // either side. A boxed face's box holds every point accepted there;
    // past the bound the face goes to the every-query list.
    const int angles[] = {6, 10, 14, 17, 19, 20, 21, 22, 24, 30};
    const vec centres[] = {vec(0.3f, 0.2f, 2.0f), vec(1e4f + 0.3f, -1e4f, 5.0f)};
    int accepted_outside = 0, boxed = 0, always = 0;
    for (vec const &centre : centres)
        for (int k : angles)
            for (int turn = 0; turn < 4; turn++) {
                float ang = 0.3f + 1.7f * (float)turn;
                vec e(std::cos(ang), std::sin(ang), 0.0f), f(-std::sin(ang), std::cos(ang), 0.0f);
                sliver sl = make_sliver(centre, 0.88f, k, e, f);
                sh_triangle t(sl.a, sl.b, sl.c);
                ASSERT_EQ(t.drop, 0);
                facetree_reach r = facetree_face_reach(t.pa, t.pb, t.pc, t.n, t.d, t.drop);
                if (r.kind != facetree_reach::boxed) {
                    // Corners rounded onto one line leave a zero normal: never hit.
                    always += r.kind == facetree_reach::always;
                    continue;
                }
                boxed++;
                vec p[3] = {t.pa, t.pb, t.pc};
                float clo[2], chi[2];
                for (int ax = 0; ax < 2; ax++) {
                    clo[ax] = std::fmin(p[0].index(ax), std::fmin(p[1].index(ax), p[2].index(ax)));
                    chi[ax] = std::fmax(p[0].index(ax), std::fmax(p[1].index(ax), p[2].index(ax)));
                }
                for (int i = 0; i < 3; i++)
                    for (int j = 0; j < 3; j++) {
                        if (i == j) continue;
                        for (int step = 0; step <= 3000; step++) {
                            vec q = p[i] + (p[i] - p[j]) * (0.0005f * (float)step);
                            for (int dx = -3; dx <= 3; dx++) {
                                vec x = q;
                                for (int m = 0; m < std::abs(dx); m++)
                                    x.y = std::nextafter(x.y, dx < 0 ? -FLT_MAX : FLT_MAX);
                                if (!triangle_inside(t.drop, t.pa, t.pb, t.pc, x)) continue;
                                bool outside = false;
                                for (int ax = 0; ax < 2; ax++) {
                                    EXPECT_GE(x.index(ax), r.lo[ax]) << "2^-" << k << " turn " << turn << " axis " << ax;
                                    EXPECT_LE(x.index(ax), r.hi[ax]) << "2^-" << k << " turn " << turn << " axis " << ax;
                                    outside |= x.index(ax) < clo[ax] - 1e-4f || x.index(ax) > chi[ax] + 1e-4f;
                                }
                                accepted_outside += outside;
                            }
                        }
                    }
            }
    EXPECT_GT(boxed, 20);
    EXPECT_GT(always, 10);
    // The scan met points the corners' own box misses.
    EXPECT_GT(accepted_outside, 0);
}

TEST(FaceTree, SliversAgreeWithTheLoopPastTheirCorners)
{
    // Slivers of apex angles from 2^-10 down to the denormals, short and
    // long, near the origin and far from it, in axis planes (where a ray
    // along the axis meets exactly the aimed point) and tilted ones; each
    // with a copy in another corner order (ties the lower index must win)
    // among ordinary faces crossing it. Rays at the targets above, along
    // the plane's axis and from aside, then on from each answer.
    const int angles[] = {10, 14, 18, 20, 21, 22, 23, 24, 25, 27, 30, 40, 60, 100, 140};
    const float lens[] = {1e-3f, 0.9f, 200.0f};
    const vec centres[] = {vec(0, 0, 0), vec(0.3f, -0.2f, 2.0f), vec(1e4f, -1e4f, 3e3f), vec(1e6f, 1e6f, -1e6f)};
    int beyond = 0, rays = 0, cases = 0;
    for (vec const &centre : centres)
        for (float len : lens)
            for (int k : angles)
                for (int orient = 0; orient < 3; orient++) {
                    vec e, f;
                    if (orient == 0) {
                        e = vec(1, 0, 0), f = vec(0, 1, 0); // in the plane z = const
                    } else if (orient == 1) {
                        e = vec(0, 0.6f, 0.8f), f = vec(1, 0, 0); // in a tilted plane, opened along x
                    } else {
                        e = wersor(rvec(1.0f));
                        f = wersor(normal(e, rvec(1.0f)));
                    }
                    sliver sl = make_sliver(centre, len, k, e, f);
                    soup s;
                    scattered(s, 6, centre, len, len * 0.5f);
                    s.add(sl.a, sl.b, sl.c);
                    int first = (int)s.faces.size() - 1;
                    scattered(s, 6, centre, len, len * 0.5f);
                    s.add(sl.c, sl.a, sl.b);
                    // One face across the sliver's apex, another across its far end.
                    vec n = normal(e, f);
                    s.add(sl.a + n * len, sl.a - n * len + f * len, sl.a - n * len - f * len);
                    s.add(sl.b - e * (0.01f * len) + n * len, sl.b + n * -len + f * len, sl.b - n * len - f * len);
                    s.build();
                    cases++;
                    sh_triangle const &face = s.faces[first];
                    double lo[3], hi[3];
                    for (int ax = 0; ax < 3; ax++) {
                        lo[ax] = std::fmin(face.pa.index(ax), std::fmin(face.pb.index(ax), face.pc.index(ax)));
                        hi[ax] = std::fmax(face.pa.index(ax), std::fmax(face.pb.index(ax), face.pc.index(ax)));
                    }
                    for (vec const &target : sliver_targets(sl)) {
                        line along(target - n * len, n);
                        if (orient == 0) along = line(vec(target.x, target.y, target.z - len), vec(0, 0, 1));
                        vec o = target + rvec(2.0f * len);
                        line aside(o, target - o);
                        for (line const &L : {along, aside}) {
                            std::string what = "sliver 2^-" + std::to_string(k) + " len " + std::to_string(len) +
                                               " orient " + std::to_string(orient);
                            int fb;
                            float t = facetree::brute((int)s.faces.size(), L, 0.0f,
                                                      [&](int i, line const &l) { return s.hit(i, l); }, fb);
                            agree(s, L, 0.0f, what);
                            rays++;
                            if (fb == first) {
                                // How far past its corners' box the loop found the sliver.
                                vec p = L.origin + L.direction * t;
                                double out = 0.0;
                                for (int ax = 0; ax < 3; ax++)
                                    out = std::fmax(out, std::fmax(lo[ax] - p.index(ax), p.index(ax) - hi[ax]));
                                if (out > 1e-3 * len) beyond++;
                            }
                            for (int step = 0; step < 3 && t > 0.0f; step++) t = agree(s, L, t, what + " next");
                        }
                    }
                }
    // The battery reached the fault: hits well outside the sliver's box.
    EXPECT_GT(beyond, 20) << "of " << rays << " rays over " << cases << " slivers";
}

TEST(FaceTree, MeshOfSliversAnswersAsItsEveryFaceLoop)
{
    // One mesh file: a sheet of ordinary faces in the plane z = 2 with
    // slivers lying in it and crossing it, each sliver twice (corners in
    // another order), written between the sheet's faces so that ties at
    // t = 2 go to faces on either side of it in file order.
    const int angles[] = {10, 14, 18, 19, 20, 21, 22, 23, 24, 26, 30, 50, 130};
    std::vector<vec> pts;
    std::vector<lw_tri> tris;
    const int n = 12;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) pts.push_back(vec(2.0f * i / n - 0.7f, 2.0f * j / n - 0.8f, 2.0f));
    std::vector<lw_tri> sheet;
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            int a = j * (n + 1) + i;
            sheet.push_back({a, a + 1, a + n + 2, 1});
            sheet.push_back({a, a + n + 2, a + n + 1, 1});
        }
    std::vector<sliver> slivers;
    for (int k : angles)
        for (int orient = 0; orient < 4; orient++) {
            float ang = srand1() * 3.14159f;
            vec e(std::cos(ang), std::sin(ang), 0.0f), f(-std::sin(ang), std::cos(ang), 0.0f);
            if (orient >= 2) f = wersor(vec(0, 0, 1) + f * 0.3f); // crossing the sheet
            vec centre(0.3f + 0.5f * srand1(), 0.2f + 0.5f * srand1(), 2.0f);
            slivers.push_back(make_sliver(centre, orient % 2 ? 0.88f : 0.05f, k, e, f));
        }
    size_t next_sheet = 0;
    for (sliver const &sl : slivers) {
        for (int i = 0; i < 3 && next_sheet < sheet.size(); i++) tris.push_back(sheet[next_sheet++]);
        int base = (int)pts.size();
        pts.push_back(sl.a);
        pts.push_back(sl.b);
        pts.push_back(sl.c);
        tris.push_back({base, base + 1, base + 2, 1});
        tris.push_back({base + 2, base, base + 1, 1});
    }
    while (next_sheet < sheet.size()) tris.push_back(sheet[next_sheet++]);
    lw_temp_file file(lwob_file(pts, tris, {"a"}));
    sh_trimesh m(file.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m.tree.size(), m.nfaces);
    EXPECT_GT(m.tree.always_count(), 0) << "the thinnest slivers are tested on every query";
    int hits = 0, sliver_hits = 0;
    for (sliver const &sl : slivers)
        for (vec const &target : sliver_targets(sl)) {
            line L(vec(target.x, target.y, 0.0f), vec(0, 0, 1));
            float tmin = 0.0f;
            for (int step = 0; step < 3; step++) {
                float tall, ttree;
                sh_sub_face *fall = m.nearest_face_all(L, tmin, tall);
                sh_sub_face *ftree = m.nearest_face(L, tmin, ttree);
                ASSERT_EQ(fall, ftree) << "target " << target << " tmin " << tmin;
                if (!fall) break;
                ASSERT_EQ(bits(tall), bits(ttree)) << "target " << target << " tmin " << tmin;
                hits++;
                sliver_hits += fall->pa >= m.points + (n + 1) * (n + 1);
                tmin = tall;
            }
        }
    EXPECT_GT(hits, 1000);
    EXPECT_GT(sliver_hits, 100);
}

TEST(FaceTree, QueryAfterQueryOnOneTree)
{
    // The tree keeps nothing between queries: interleaved rays answer the
    // same as when asked alone.
    soup s;
    field(s, 20, 2.0f);
    s.build();
    std::vector<line> rays;
    for (int i = 0; i < 200; i++) rays.push_back(line(rvec(2.0f), rvec(1.0f)));
    std::vector<float> first;
    for (line const &L : rays) {
        int f;
        first.push_back(s.tree.query(L, 0.0f, [&](int i, line const &l) { return s.hit(i, l); }, f));
    }
    for (int i = (int)rays.size() - 1; i >= 0; i--) {
        int f;
        float t = s.tree.query(rays[i], 0.0f, [&](int j, line const &l) { return s.hit(j, l); }, f);
        EXPECT_EQ(bits(first[i]), bits(t)) << i;
    }
}

TEST(FaceTree, TestsFarFewerFacesThanTheLoop)
{
    // Agreement alone would let a tree that tests everything pass: the
    // point of it is that a ray meets few faces.
    soup s;
    scattered(s, 20000, vec(0, 0, 0), 1.0f, 0.02f);
    s.build();
    int calls = 0, rays = 500;
    for (int r = 0; r < rays; r++) agree(s, line(rvec(2.0f), rvec(1.0f)), 0.0f, "sparse", &calls);
    EXPECT_LT(calls / rays, 400) << "faces tested per ray";
    EXPECT_EQ(s.tree.always_count(), 0);
}

TEST(FaceTree, DepthStaysBoundedOnHostileLayouts)
{
    struct layout {
        const char *name;
        std::function<void(soup &)> make;
    };
    std::vector<layout> layouts = {
        {"all the same face",
         [](soup &s) {
             for (int i = 0; i < 5000; i++) s.add(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
         }},
        {"doubling distances",
         [](soup &s) {
             float x = 1e-6f;
             for (int i = 0; i < 120; i++, x *= 2.0f) s.add(vec(x, 0, 0), vec(x, 1, 0), vec(x, 0, 1));
             for (int i = 0; i < 2000; i++) s.add(vec(1e-7f, 0, 0), vec(1e-7f, 1, 0), vec(1e-7f, 0, 1));
         }},
    };
    for (layout const &l : layouts) {
        soup s;
        l.make(s);
        s.build();
        EXPECT_LE(s.tree.depth(), facetree::max_depth) << l.name;
        battery(s, 1.0f, 300, l.name);
    }
}

TEST(FaceTree, FaceReachTable)
{
    // What each face becomes: left out only when it provably cannot be hit.
    struct row {
        const char *what;
        vec a, b, c;
        facetree_reach::kind_t want;
    };
    const float inf = INFINITY;
    std::vector<row> rows = {
        {"ordinary", vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0), facetree_reach::boxed},
        {"a point", vec(1, 2, 3), vec(1, 2, 3), vec(1, 2, 3), facetree_reach::never},
        {"collinear", vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2), facetree_reach::never},
        {"infinite corner", vec(inf, 0, 0), vec(1, 0, 0), vec(0, 1, 0), facetree_reach::always},
        {"NaN corner", vec(0, NAN, 0), vec(1, 0, 0), vec(0, 1, 0), facetree_reach::always},
        {"beyond the bounds", vec(1e30f, 0, 0), vec(1e30f, 1e30f, 0), vec(0, 1e30f, 1), facetree_reach::always},
        {"the needle", needle_points()[0], needle_points()[1], needle_points()[2], facetree_reach::always},
    };
    for (row const &r : rows) {
        sh_triangle t(r.a, r.b, r.c);
        facetree_reach got = facetree_face_reach(t.pa, t.pb, t.pc, t.n, t.d, t.drop);
        EXPECT_EQ(got.kind, r.want) << r.what;
    }
    // A tilted face: the box covers the corners and its plane above them.
    sh_triangle t(vec(0, 0, 0), vec(2, 0, 1), vec(0, 3, 2));
    facetree_reach got = facetree_face_reach(t.pa, t.pb, t.pc, t.n, t.d, t.drop);
    ASSERT_EQ(got.kind, facetree_reach::boxed);
    EXPECT_LE(got.lo[0], 0.0f);
    EXPECT_GE(got.hi[0], 2.0f);
    EXPECT_GE(got.hi[1], 3.0f);
    EXPECT_GE(got.hi[2], 2.0f);
    EXPECT_LE(got.hi[2], 2.0001f);
}

TEST(FaceTree, EmptyAndNeverHitMeshes)
{
    facetree tree;
    tree.build({});
    int f = 7;
    line L(vec(0, 0, -1), vec(0, 0, 1));
    EXPECT_EQ(tree.query(L, 0.0f, [](int, line const &) { return 1.0f; }, f), -1.0f);
    EXPECT_EQ(f, -1);
    soup s;
    for (int i = 0; i < 5; i++) s.add(vec(0, 0, 0), vec(0, 0, 0), vec(0, 0, 0));
    s.build();
    EXPECT_EQ(s.tree.node_count(), 0);
    agree(s, L, 0.0f, "zero faces");
}

// ---- the meshes' use of the tree ---------------------------------------------

// An LWO2 file of two layers of triangles over shared points: a bumpy sheet
// whose inner edges all meet two faces, a closed box around it, repeated
// faces and faces with a repeated point.
std::vector<unsigned char> two_layer_file()
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("Default");
    w.close(c);
    const int n = 24;
    for (int layer = 0; layer < 2; layer++) {
        c = w.open("LAYR");
        w.u2((uint32_t)layer).u2(0).vec3(0, 0, 0).s0("");
        w.close(c);
        std::vector<vec> pts;
        std::vector<std::vector<int>> tris;
        if (layer == 0) {
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++)
                    pts.push_back(vec(i / (float)n - 0.5f, 0.3f * std::sin(7.0f * i / n) * std::cos(5.0f * j / n),
                                      j / (float)n - 0.5f));
            for (int j = 0; j < n; j++)
                for (int i = 0; i < n; i++) {
                    int a = j * (n + 1) + i;
                    tris.push_back({a, a + 1, a + n + 2});
                    tris.push_back({a, a + n + 2, a + n + 1});
                }
            for (int k = 0; k < 200; k++) tris.push_back(tris[rand() % tris.size()]); // repeated
            for (int k = 0; k < 50; k++) {
                int a = rand() % (int)pts.size(), b = rand() % (int)pts.size();
                tris.push_back({a, b, a}); // a segment
            }
        } else {
            for (int k = 0; k < 8; k++) pts.push_back(vec(k & 1 ? 0.8f : -0.8f, k & 2 ? 0.8f : -0.8f, k & 4 ? 0.8f : -0.8f));
            const int q[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (auto const &f : q) {
                tris.push_back({f[0], f[1], f[2]});
                tris.push_back({f[0], f[2], f[3]});
            }
        }
        c = w.open("PNTS");
        for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
        w.close(c);
        c = w.open("POLS");
        w.id("FACE");
        for (auto const &t : tris) {
            w.u2(3);
            for (int i : t) w.u2((uint32_t)i);
        }
        w.close(c);
    }
    w.close(form);
    return w.b;
}

template <class Mesh>
void mesh_agrees(Mesh &m, std::string const &name)
{
    ASSERT_TRUE(m.ok()) << name;
    ASSERT_GT(m.nfaces, 1000) << name;
    // The tree is in use, not the fallback.
    ASSERT_EQ(m.tree.size(), m.nfaces) << name;
    ASSERT_GT(m.tree.node_count(), 0) << name;
    int hits = 0;
    const float cut[] = {0.0f, 1e-4f, -0.25f};
    for (int r = 0; r < 3000; r++) {
        line L;
        if (r % 3 == 0) // from inside the box, through the sheet
            L = line(rvec(0.5f), random_dir());
        else if (r % 3 == 1) // at a point of the mesh
        {
            vec o = rvec(3.0f);
            auto const &f = m.faces[rand() % m.nfaces];
            vec at = rand() % 2 ? *f.pa : (*f.pa + *f.pb) * 0.5f;
            L = line(o, at - o);
        } else
            L = line(rvec(3.0f), random_dir());
        float tmin = cut[r % 3];
        float tall, ttree;
        auto *fall = m.nearest_face_all(L, tmin, tall);
        auto *ftree = m.nearest_face(L, tmin, ttree);
        EXPECT_EQ(fall, ftree) << name << " ray " << r;
        if (fall) {
            hits++;
            EXPECT_EQ(bits(tall), bits(ttree)) << name << " ray " << r;
        }
        // What the shape answers a renderer, and the face it then shades.
        float t = m.collide(L, tmin);
        EXPECT_EQ(bits(t), bits(fall ? tall : -1.0f)) << name << " ray " << r;
        if (fall) {
            EXPECT_EQ(m.hitface, fall) << name << " ray " << r;
        }
    }
    EXPECT_GT(hits, 1500) << name;
}

TEST(FaceTree, MeshesFromAFileAnswerAsTheirEveryFaceLoop)
{
    lw_temp_file f(two_layer_file());
    axis frame;
    frame.X = vec(0.8f, 0.6f, 0);
    frame.Y = vec(-0.6f, 0.8f, 0);
    frame.Z = vec(0, 0, 1);
    sh_trimesh flat(f.path.c_str(), vec(0.1f, -0.05f, 0.02f), frame);
    mesh_agrees(flat, "trimesh");
    sh_inttrimesh smooth(f.path.c_str(), vec(0, 0, 0), axis(), 0.7f);
    mesh_agrees(smooth, "inttrimesh");
}

} // namespace
