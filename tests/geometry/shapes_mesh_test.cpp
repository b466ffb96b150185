// Mesh face records, the smooth triangle and the LightWave meshes, checked
// against the lone triangle and closed-form geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/shapes.h"
#include "geometry/shapes_mesh.h"
#include "shading/mapping_base.h"

namespace {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_vec_near(vec const &got, vec const &want, float tol, const char *what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct Corners {
    const char *what;
    vec a, b, c;
    int drop; // the coordinate the inside test must leave out
};

// Normals along every axis, both signs, the tie-breaks (z over y over x) and
// tilted planes.
const Corners corner_table[] = {
    {"xy plane", vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 0), 0},
    {"xy plane reversed", vec(0, 1, 0), vec(1, 0, 0), vec(0, 0, 0), 0},
    {"xz plane", vec(1, 0, 0), vec(0, 0, 1), vec(0, 0, 0), 1},
    {"yz plane", vec(0, 1, 0), vec(0, 0, 1), vec(0, 0, 0), 2},
    {"y equals z tie", vec(1, 0, 0), vec(0, 1, -1), vec(0, 0, 0), 0},
    {"x equals y tie", vec(0, 0, 1), vec(1, -1, 0), vec(0, 0, 0), 1},
    {"tilted", vec(0.3f, -1.7f, 2.2f), vec(4.1f, 0.2f, -0.9f), vec(-1.3f, 2.5f, 0.7f), -1},
    {"far from origin", vec(1000.5f, 3.25f, -7.0f), vec(1003.0f, 4.0f, -6.5f), vec(999.0f, 5.5f, -9.0f), -1},
};

TEST(MeshFace, CountdMatchesTheLoneTriangle)
{
    for (Corners const &k : corner_table) {
        vec pts[3] = {k.a, k.b, k.c};
        sh_sub_face f;
        f.surf = 0;
        f.pa = &pts[0];
        f.pb = &pts[1];
        f.pc = &pts[2];
        f.countd();
        sh_triangle t(k.a, k.b, k.c);
        EXPECT_TRUE(same_bits(f.n.x, t.n.x) && same_bits(f.n.y, t.n.y) && same_bits(f.n.z, t.n.z)) << k.what;
        EXPECT_TRUE(same_bits(f.d, t.d)) << k.what;
        EXPECT_EQ(f.drop, t.drop) << k.what;
        if (k.drop >= 0) {
            EXPECT_EQ(f.drop, k.drop) << k.what;
        }
        // The normal is unit and perpendicular to both edges.
        EXPECT_NEAR(skalar(f.n, f.n), 1.0f, 1e-5f) << k.what;
        vec e1 = k.a - k.c, e2 = k.b - k.c;
        EXPECT_NEAR(skalar(f.n, e1) / std::sqrt(skalar(e1, e1)), 0.0f, 1e-5f) << k.what;
        EXPECT_NEAR(skalar(f.n, e2) / std::sqrt(skalar(e2, e2)), 0.0f, 1e-5f) << k.what;
    }
}

// The face answers exactly what the lone triangle answers with a minimum
// far below every parameter, for rays through the inside, the edges, the
// corners and outside.
TEST(MeshFace, CollideMatchesTheLoneTriangle)
{
    srand(1);
    for (Corners const &k : corner_table) {
        vec pts[3] = {k.a, k.b, k.c};
        sh_sub_face f;
        f.surf = 0;
        f.pa = &pts[0];
        f.pb = &pts[1];
        f.pc = &pts[2];
        f.countd();
        sh_triangle t(k.a, k.b, k.c);
        int hits = 0, misses = 0;
        for (int i = 0; i < 400; i++) {
            float w[3];
            for (float &x : w) x = (float)rand() / (float)RAND_MAX * 1.6f - 0.3f;
            float s = w[0] + w[1] + w[2];
            vec target = (k.a * w[0] + k.b * w[1] + k.c * w[2]) / s;
            if (i % 50 == 0) target = k.a;            // a corner: outside
            if (i % 50 == 1) target = (k.a + k.b) / 2; // an edge: outside
            vec origin = target + t.n * 5.0f + vec(0.25f, -0.5f, 0.125f);
            line l(origin, target - origin);
            float ft = f.collide(l);
            float tt = t.collide(l, -0.5f);
            EXPECT_TRUE(same_bits(ft, tt)) << k.what << " ray " << i << ": " << ft << " vs " << tt;
            if (ft > 0.0f) hits++;
            else misses++;
        }
        EXPECT_GT(hits, 50) << k.what;
        EXPECT_GT(misses, 50) << k.what;
    }
}

TEST(MeshFace, MissesAndBoxes)
{
    vec pts[3] = {vec(1, 0, 0), vec(0, 2, 0), vec(0, 0, 0)};
    sh_sub_face f;
    f.surf = 0;
    f.pa = &pts[0];
    f.pb = &pts[1];
    f.pc = &pts[2];
    f.countd();
    // Parallel to the plane, and a plane point outside.
    EXPECT_EQ(f.collide(line(vec(0.1f, 0.1f, 1), vec(1, 0, 0))), -1.0f);
    EXPECT_EQ(f.collide(line(vec(2, 2, 1), vec(0, 0, -1))), -1.0f);
    // No minimum: a face behind the origin still answers its parameter.
    EXPECT_EQ(f.collide(line(vec(0.25f, 0.25f, 0.5f), vec(0, 0, 1))), -0.5f);
    EXPECT_EQ(f.collide(line(vec(0.25f, 0.25f, 2), vec(0, 0, -1))), 2.0f);
    cube c;
    ASSERT_TRUE(f.cubes(&c));
    EXPECT_EQ(c.x0, 0.0f);
    EXPECT_EQ(c.x1, 1.0f);
    EXPECT_EQ(c.y0, 0.0f);
    EXPECT_EQ(c.y1, 2.0f);
    EXPECT_EQ(c.z0, 0.0f);
    EXPECT_EQ(c.z1, 0.0f);
    // A degenerate face has no normal and is never hit.
    vec flat[3] = {vec(0, 0, 0), vec(1, 1, 1), vec(2, 2, 2)};
    f.pa = &flat[0];
    f.pb = &flat[1];
    f.pc = &flat[2];
    f.countd();
    EXPECT_EQ(f.collide(line(vec(1, 1, 5), vec(0, 0, -1))), -1.0f);
}

struct Smooth {
    const char *what;
    vec a, b, c;
};

const Smooth smooth_table[] = {
    {"right", vec(0, 0, 0), vec(2, 0, 0), vec(0, 3, 0)},
    {"obtuse", vec(0, 0, 0), vec(5, 0, 0), vec(6, 1, 0)},
    {"tilted", vec(0.3f, -1.7f, 2.2f), vec(4.1f, 0.2f, -0.9f), vec(-1.3f, 2.5f, 0.7f)},
};

// Each weight is 1 at its corner, 0 at the other two and the three sum to 1.
TEST(SmoothFace, GradientsAreBarycentricWeights)
{
    for (Smooth const &s : smooth_table) {
        vec n, gc, ga, gb;
        float d;
        int drop;
        triangle_plane(s.a, s.b, s.c, n, d, drop);
        smooth_gradients(s.a, s.b, s.c, n, gc, ga, gb);
        EXPECT_NEAR(skalar(s.c - s.a, gc), 1.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(s.c - s.b, gc), 1.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(s.a - s.b, ga), 1.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(s.a - s.c, ga), 1.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(s.b - s.c, gb), 1.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(s.b - s.a, gb), 1.0f, 1e-5f) << s.what;
        // Perpendicular to the normal: a weight does not change off the plane.
        EXPECT_NEAR(skalar(gc, n), 0.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(ga, n), 0.0f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(gb, n), 0.0f, 1e-5f) << s.what;
        vec p = s.a * 0.2f + s.b * 0.3f + s.c * 0.5f;
        EXPECT_NEAR(skalar(p - s.b, gc), 0.5f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(p - s.c, ga), 0.2f, 1e-5f) << s.what;
        EXPECT_NEAR(skalar(p - s.a, gb), 0.3f, 1e-5f) << s.what;
    }
}

TEST(SmoothFace, InterpolatedNormal)
{
    vec pts[3] = {vec(0, 0, 0), vec(2, 0, 0), vec(0, 3, 0)};
    sh_sub_intface f;
    f.surf = 0;
    f.pa = &pts[0];
    f.pb = &pts[1];
    f.pc = &pts[2];
    f.countd();
    f.gradients();
    f.na = wersor(vec(1, 0, 1));
    f.nb = wersor(vec(0, 1, 1));
    f.nc = wersor(vec(-1, -1, 1));
    vec out;
    f.normal(pts[0], &out);
    expect_vec_near(out, f.na, 1e-6f, "at A");
    f.normal(pts[1], &out);
    expect_vec_near(out, f.nb, 1e-6f, "at B");
    f.normal(pts[2], &out);
    expect_vec_near(out, f.nc, 1e-6f, "at C");
    f.normal((pts[0] + pts[1]) / 2, &out);
    expect_vec_near(out, wersor(f.na + f.nb), 1e-6f, "AB midpoint");
    f.normal((pts[1] + pts[2]) / 2, &out);
    expect_vec_near(out, wersor(f.nb + f.nc), 1e-6f, "BC midpoint");
    // The centroid: the unit mean of all three.
    f.normal((pts[0] + pts[1] + pts[2]) / 3, &out);
    expect_vec_near(out, wersor(f.na + f.nb + f.nc), 1e-6f, "centroid");
}

// Until its corner normals are replaced, a smooth triangle answers the same
// hits and (to rounding) the same normal as the flat one.
TEST(SmoothTriangle, ShadesFlatUntilItsNormalsAreSet)
{
    for (Smooth const &s : smooth_table) {
        sh_inttriangle it(s.a, s.b, s.c);
        sh_triangle t(s.a, s.b, s.c);
        vec m = normal(s.a - s.c, s.b - s.c);
        EXPECT_EQ(it.na.x, m.x) << s.what;
        EXPECT_EQ(it.nb.y, m.y) << s.what;
        EXPECT_EQ(it.nc.z, m.z) << s.what;
        for (float w : {0.1f, 0.3f, 0.45f}) {
            vec target = s.a * w + s.b * (0.8f - w) + s.c * 0.2f;
            line l(target + t.n * 3.0f + vec(0.1f, 0.2f, 0.3f), vec(0, 0, 0));
            l.direction = target - l.origin;
            float a = it.collide(l, 0.001f), b = t.collide(l, 0.001f);
            ASSERT_TRUE(same_bits(a, b)) << s.what;
            ASSERT_GT(a, 0.0f) << s.what;
            vec p = l.origin + l.direction * a, na, nb;
            it.normal(p, na);
            t.normal(p, nb);
            expect_vec_near(na, nb, 1e-5f, s.what);
        }
    }
}

TEST(SmoothTriangle, SetNormalsBend)
{
    sh_inttriangle it(vec(0, 0, 0), vec(2, 0, 0), vec(0, 2, 0));
    it.na = wersor(vec(0, 0, 1));
    it.nb = wersor(vec(1, 0, 1));
    it.nc = wersor(vec(0, 1, 1));
    vec out;
    it.normal(vec(1, 0, 0), out);
    expect_vec_near(out, wersor(it.na + it.nb), 1e-6f, "AB midpoint");
    it.normal(vec(0, 0, 0), out);
    expect_vec_near(out, it.na, 1e-6f, "A");
}

// The node grid: one more sector and band than the flat triangle, areas
// adding up to the triangle's, each node on the triangle, the first band on
// its sharpest corner; the mapping puts node (j, i) at (j + 0.5, i + 0.5).
TEST(SmoothTriangle, PatchNodes)
{
    sh_inttriangle it(vec(0, 0, 0), vec(4, 0, 0), vec(1, 3, 0));
    sh_triangle t(vec(0, 0, 0), vec(4, 0, 0), vec(1, 3, 0));
    int nt = t.discretize(nullptr, 0.5f);
    int n = it.discretize(nullptr, 0.5f);
    ASSERT_GT(n, 0);
    EXPECT_EQ(n, (t.sectors + 1) * (t.bands + 1));
    EXPECT_EQ(nt, t.sectors * t.bands);
    std::vector<e_subfacedata> p(n);
    ASSERT_EQ(it.discretize(p.data(), 0.5f), n);
    float area = 0;
    for (int k = 0; k < n; k++) {
        area += p[k].area;
        EXPECT_GE(p[k].area, 0.0f);
        expect_vec_near(p[k].facenormal, vec(0, 0, 1), 1e-5f, "facenormal");
        EXPECT_NEAR(p[k].position.z, 0.0f, 1e-6f);
    }
    EXPECT_NEAR(area, 6.0f, 0.06f);
    for (int j = 0; j < it.sectors; j++) expect_vec_near(p[j].position, *it.c0, 1e-6f, "first band");
    it.allocnrgmapping();
    mapping *m = it.nrgmap();
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < it.bands; i++) {
        for (int j = 0; j < it.sectors; j++) {
            if (i == 0) continue; // every node of the first band is the corner
            mappos q;
            m->position(&q, p[j + it.sectors * i].position);
            EXPECT_NEAR(q.u, (float)j + 0.5f, 1e-3f) << i << " " << j;
            EXPECT_NEAR(q.v, (float)i + 0.5f, 1e-3f) << i << " " << j;
            EXPECT_EQ(it.undiscretize(j, i), j + it.sectors * i);
        }
    }
}

} // namespace
