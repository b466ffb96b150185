// Mesh face records, the smooth triangle and the LightWave meshes, checked
// against the lone triangle and closed-form geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli_harness.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "geometry/shapes_mesh.h"
#include "language/symbols.h"
#include "language_probes.h"
#include "lightwave_files.h"
#include "shading/mapping.h"
#include "shading/mapping_base.h"
#include "shading/trace.h"
#include "test_rng.h"
#include "world_reset.h"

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

// A face of surface index 0 over three corners, its plane computed.
template <class Face> void place(Face &f, vec *corners)
{
    f.surf = 0;
    f.pa = &corners[0];
    f.pb = &corners[1];
    f.pc = &corners[2];
    f.countd();
}

TEST(MeshFace, CountdMatchesTheLoneTriangle)
{
    for (Corners const &k : corner_table) {
        vec pts[3] = {k.a, k.b, k.c};
        sh_sub_face f;
        place(f, pts);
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
        place(f, pts);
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
    place(f, pts);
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
    place(f, flat);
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
    place(f, pts);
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
    patch_grid_frame g[max_patch_grids];
    ASSERT_EQ(it.patchgrids(g), 1);
    EXPECT_EQ(g[0].owner, &it);
    EXPECT_EQ(it.patchgrid().owner, &it);
    std::unique_ptr<mapping> grid(patch_mapping(g[0]));
    mapping *m = grid.get();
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

// ---- meshes read from LightWave files ----------------------------------------

// One polygon of an LWOB file: its point indices and surface number.
struct lw_poly {
    std::vector<int> idx;
    int surf;
};

// An LWOB file with the given surface names, points and polygons.
std::vector<unsigned char> lwob(std::vector<std::string> const &names, std::vector<vec> const &pts,
                                std::vector<lw_poly> const &polys, bool with_points = true)
{
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWOB");
    size_t c = w.open("SRFS");
    for (std::string const &n : names) w.s0(n);
    w.close(c);
    if (with_points) {
        c = w.open("PNTS");
        for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
        w.close(c);
    }
    c = w.open("POLS");
    for (lw_poly const &p : polys) {
        w.u2((uint32_t)p.idx.size());
        for (int i : p.idx) w.u2((uint32_t)i);
        w.u2((uint32_t)p.surf);
    }
    w.close(c);
    w.close(form);
    return w.b;
}

std::string as_text(std::vector<unsigned char> const &b) { return std::string(b.begin(), b.end()); }

// Three surfaces ("a", "b", "c": no padding, so exactly three numbers), a
// square of two triangles in the plane z = 0 on surfaces 3 and 1, a quad
// (skipped) and a triangle above the square on surface 2.
std::vector<vec> const square_points = {vec(0, 0, 0), vec(2, 0, 0), vec(2, 2, 0), vec(0, 2, 0), vec(1, 1, 3)};
std::vector<lw_poly> const square_polys = {
    {{0, 1, 2}, 3}, {{0, 1, 2, 3}, 1}, {{0, 2, 3}, 1}, {{0, 1, 4}, 2}};

TEST(Trimesh, PointsAreFramedAndSurfacesNumberedFromZero)
{
    lw_temp_file f(lwob({"a", "b", "c"}, square_points, square_polys));
    // A quarter turn about Z, then moved.
    axis frame(vec(0, 1, 0), vec(-1, 0, 0), vec(0, 0, 1));
    sh_trimesh m(f.path.c_str(), vec(10, 20, 30), frame);
    ASSERT_TRUE(m.ok());
    EXPECT_FALSE(m.nomemory);
    EXPECT_EQ(m.npoints, 5);
    EXPECT_EQ(m.nfaces, 3);
    EXPECT_EQ(m.maxsurface(), 3);
    // (x, y, z) lands at (10 - y, 20 + x, 30 + z).
    expect_vec_near(m.points[1], vec(10, 22, 30), 0.0f, "point 1");
    expect_vec_near(m.points[4], vec(9, 21, 33), 0.0f, "point 4");
    int surfs[3] = {2, 0, 1};
    for (int j = 0; j < 3; j++) EXPECT_EQ(m.faces[j].surf, surfs[j]) << j;
    EXPECT_EQ(m.faces[1].pa, &m.points[0]);
    EXPECT_EQ(m.faces[1].pb, &m.points[2]);
    EXPECT_EQ(m.faces[1].pc, &m.points[3]);
    // Straight down onto the second triangle at local (0.5, 1.5), then onto
    // the first at (1.8, 1.5), both beside the slanted one.
    float t = m.collide(line(vec(8.5f, 20.5f, 40), vec(0, 0, -1)), 0.001f);
    EXPECT_EQ(t, 10.0f);
    EXPECT_EQ(m.lastsurface(), 0);
    vec n;
    m.normal(vec(8.5f, 20.5f, 30), n);
    expect_vec_near(n, vec(0, 0, 1), 1e-6f, "normal");
    t = m.collide(line(vec(8.5f, 21.8f, 40), vec(0, 0, -1)), 0.001f);
    EXPECT_EQ(t, 10.0f);
    EXPECT_EQ(m.lastsurface(), 2);
    // Beyond the square: nothing, and the last hit stays.
    EXPECT_EQ(m.collide(line(vec(0, 0, 40), vec(0, 0, -1)), 0.001f), -1.0f);
    EXPECT_EQ(m.lastsurface(), 2);
    // A minimum beyond the square.
    EXPECT_EQ(m.collide(line(vec(8.5f, 21.8f, 40), vec(0, 0, -1)), 10.0f), -1.0f);
}

TEST(Trimesh, BoxesOnePerFace)
{
    lw_temp_file f(lwob({"a", "b", "c"}, square_points, square_polys));
    sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.cubes(nullptr), 3);
    std::vector<cube> boxes(3);
    ASSERT_EQ(m.cubes(boxes.data()), 3);
    float want[3][6] = {{0, 2, 0, 2, 0, 0}, {0, 2, 0, 2, 0, 0}, {0, 2, 0, 1, 0, 3}};
    for (int j = 0; j < 3; j++) {
        cube const &c = boxes[j];
        float got[6] = {c.x0, c.x1, c.y0, c.y1, c.z0, c.z1};
        for (int k = 0; k < 6; k++) EXPECT_EQ(got[k], want[j][k]) << j << " " << k;
    }
    // A file of quads alone is read, and holds nothing to hit.
    lw_temp_file q(lwob({"a"}, square_points, {{{0, 1, 2, 3}, 1}}));
    sh_trimesh none(q.path.c_str(), vec(0, 0, 0), axis());
    EXPECT_TRUE(none.ok());
    EXPECT_EQ(none.cubes(nullptr), 0);
    EXPECT_EQ(none.collide(line(vec(1, 1, 5), vec(0, 0, -1)), 0.001f), -1.0f);
}

// Two faces in one plane, facing apart: a ray meets both at the same
// parameter and the earlier one answers, with its own normal and surface.
TEST(Trimesh, TieGoesToTheEarlierFace)
{
    std::vector<vec> pts = {vec(0, 0, 0), vec(4, 0, 0), vec(0, 4, 0)};
    for (int first : {0, 1}) {
        std::vector<lw_poly> polys = {{{0, 1, 2}, 1}, {{1, 0, 2}, 2}};
        if (first == 1) std::swap(polys[0], polys[1]);
        lw_temp_file f(lwob({"a", "b"}, pts, polys));
        sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
        ASSERT_EQ(m.nfaces, 2);
        EXPECT_EQ(m.collide(line(vec(1, 1, 2), vec(0, 0, -1)), 0.0f), 2.0f);
        EXPECT_EQ(m.lastsurface(), polys[0].surf - 1);
        vec n;
        m.normal(vec(1, 1, 0), n);
        EXPECT_EQ(n.z, first == 0 ? 1.0f : -1.0f);
    }
}

// pushnormal/popnormal keep the face of a hit across later hits.
TEST(Trimesh, SavedHitComesBack)
{
    lw_temp_file f(lwob({"a", "b", "c"}, square_points, square_polys));
    sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_GT(m.collide(line(vec(1, 0.8f, 0), vec(0, 0, 1)), 0.5f), 0.0f); // the slanted face
    EXPECT_EQ(m.lastsurface(), 1);
    normal_data saved;
    m.pushnormal(&saved);
    ASSERT_GT(m.collide(line(vec(1.8f, 0.5f, 5), vec(0, 0, -1)), 0.0f), 0.0f);
    EXPECT_EQ(m.lastsurface(), 2);
    m.popnormal(&saved);
    EXPECT_EQ(m.lastsurface(), 1);
    vec n;
    m.normal(vec(1, 0, 0), n);
    expect_vec_near(n, m.faces[2].n, 0.0f, "restored normal");
}

// Random rays against a heap of random faces: the mesh answers exactly
// what the lone triangles answer, nearest first, the earlier on a tie.
TEST(Trimesh, AnswersTheNearestOfTheLoneTriangles)
{
    testrng r(7);
    std::vector<vec> pts;
    for (int i = 0; i < 60; i++) pts.push_back(vec(r.uniform(-4, 4), r.uniform(-4, 4), r.uniform(-4, 4)));
    std::vector<lw_poly> polys;
    for (int j = 0; j < 40; j++) polys.push_back({{(int)(r.next() % 60), (int)(r.next() % 60), (int)(r.next() % 60)}, 1});
    polys.push_back(polys[5]); // an exact duplicate: never answers
    lw_temp_file f(lwob({"a"}, pts, polys));
    sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_EQ(m.nfaces, 41);
    std::vector<std::unique_ptr<sh_triangle>> lone;
    for (lw_poly const &p : polys) lone.emplace_back(new sh_triangle(pts[p.idx[0]], pts[p.idx[1]], pts[p.idx[2]]));
    int hits = 0;
    for (int k = 0; k < 2000; k++) {
        line l(vec(r.uniform(-6, 6), r.uniform(-6, 6), r.uniform(-6, 6)),
               vec(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1)));
        float tmin = k % 3 == 0 ? 0.0f : r.uniform(0, 2);
        float best = FLT_MAX;
        int which = -1;
        for (int j = 0; j < (int)lone.size(); j++) {
            float t = lone[j]->collide(l, tmin);
            if (t > tmin && t < best) {
                best = t;
                which = j;
            }
        }
        float got = m.collide(l, tmin);
        if (which < 0) {
            EXPECT_EQ(got, -1.0f) << k;
            continue;
        }
        hits++;
        ASSERT_TRUE(same_bits(got, best)) << k << ": " << got << " vs " << best;
        float bestface;
        EXPECT_EQ(m.nearest_face(l, tmin, bestface), &m.faces[which]) << k;
        EXPECT_NE(which, 40) << k;
    }
    EXPECT_GT(hits, 200);
}

// The copies the mesh reads in tree order: one per boxed face, holding that
// face's values bit for bit, answering its very bits; the query hands each
// face its own slot; a mesh without copies answers the same from the faces;
// and the copies are what the query reads (a moved copy moves the answer).
TEST(Trimesh, LeafCopiesStandForTheirFaces)
{
    testrng r(11);
    std::vector<vec> pts;
    for (int i = 0; i < 90; i++) pts.push_back(vec(r.uniform(-4, 4), r.uniform(-4, 4), r.uniform(-4, 4)));
    std::vector<lw_poly> polys;
    for (int j = 0; j < 70; j++) polys.push_back({{(int)(r.next() % 90), (int)(r.next() % 90), (int)(r.next() % 90)}, 1});
    lw_temp_file f(lwob({"a"}, pts, polys));
    sh_trimesh m(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_EQ(m.nfaces, 70);
    std::vector<int> const &order = m.tree.leaf_order();
    ASSERT_EQ(m.leaf_faces.size(), order.size());
    ASSERT_GT(order.size(), 60u);
    for (size_t s = 0; s < order.size(); s++) {
        sh_sub_face const &face = m.faces[order[s]];
        mesh_face_copy const &c = m.leaf_faces[s];
        EXPECT_EQ(std::memcmp(&c.n, &face.n, sizeof(vec)), 0) << s;
        EXPECT_TRUE(same_bits(c.d, face.d)) << s;
        EXPECT_EQ(c.drop, face.drop) << s;
        EXPECT_EQ(std::memcmp(&c.a, face.pa, sizeof(vec)), 0) << s;
        EXPECT_EQ(std::memcmp(&c.b, face.pb, sizeof(vec)), 0) << s;
        EXPECT_EQ(std::memcmp(&c.c, face.pc, sizeof(vec)), 0) << s;
    }
    std::vector<line> rays;
    for (int k = 0; k < 1500; k++)
        rays.push_back(line(vec(r.uniform(-6, 6), r.uniform(-6, 6), r.uniform(-6, 6)),
                            vec(r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(-1, 1))));
    std::vector<float> with_copies;
    std::vector<sh_sub_face *> faces_hit;
    int hits = 0, wrong_slots = 0;
    for (line const &l : rays) {
        for (size_t s = 0; s < order.size(); s++)
            ASSERT_TRUE(same_bits(m.leaf_faces[s].collide(l), m.faces[order[s]].collide(l))) << s;
        int j;
        m.tree.query_slots(l, 0.0f, [&](int i, int slot, line const &L) {
            if (slot >= 0 && order[slot] != i) wrong_slots++;
            return m.faces[i].collide(L);
        }, j);
        float best;
        faces_hit.push_back(m.nearest_face(l, 0.0f, best));
        with_copies.push_back(faces_hit.back() ? best : -1.0f);
        hits += faces_hit.back() != nullptr;
    }
    EXPECT_EQ(wrong_slots, 0);
    EXPECT_GT(hits, 300);

    // Moving one copy far away takes its face out of the query's sight.
    int s0 = -1;
    for (size_t k = 0; k < rays.size() && s0 < 0; k++)
        for (size_t s = 0; s < order.size(); s++)
            if (faces_hit[k] == &m.faces[order[s]]) s0 = (int)s;
    ASSERT_GE(s0, 0);
    mesh_face_copy kept = m.leaf_faces[s0];
    m.leaf_faces[s0].a = m.leaf_faces[s0].b = m.leaf_faces[s0].c = vec(1000, 1000, 1000);
    int moved = 0;
    for (size_t k = 0; k < rays.size(); k++) {
        float best;
        if (faces_hit[k] == &m.faces[order[s0]]) moved += m.nearest_face(rays[k], 0.0f, best) != faces_hit[k];
    }
    EXPECT_GT(moved, 0);
    m.leaf_faces[s0] = kept;

    m.leaf_faces.clear();
    for (size_t k = 0; k < rays.size(); k++) {
        float best;
        sh_sub_face *got = m.nearest_face(rays[k], 0.0f, best);
        EXPECT_EQ(got, faces_hit[k]) << k;
        if (got) {
            EXPECT_TRUE(same_bits(best, with_copies[k])) << k;
        }
    }
}

// A file with no points, or none at all, leaves the mesh not ok(); the
// scene language reports it as an I/O error after the file name.
TEST(Trimesh, NoPointsIsNotOk)
{
    lw_temp_file nopts(lwob({"a"}, {}, {{{0, 1, 2}, 1}}, false));
    lw_temp_file junk(std::vector<unsigned char>(40, 'x'));
    for (std::string const &path : {nopts.path, junk.path, std::string("/no/such/dir/x.lwo")}) {
        sh_trimesh m(path.c_str(), vec(0, 0, 0), axis());
        EXPECT_FALSE(m.ok()) << path;
        EXPECT_FALSE(m.nomemory) << path;
        sh_inttrimesh s(path.c_str(), vec(0, 0, 0), axis(), 1.0f);
        EXPECT_FALSE(s.ok()) << path;
    }
}

class MeshCommands : public world_test {};

TEST_F(MeshCommands, KindsReadTheirArgumentsAndFiles)
{
    lw_temp_file f(lwob({"a", "b", "c"}, square_points, square_polys));
    lw_temp_file nopts(lwob({"a"}, {}, {{{0, 1, 2}, 1}}, false));
    struct row {
        std::string scene;
        int code; // 0: made
        std::string stop;
    } const rows[] = {
        {"shape m, trimesh, (1,0,0), <0,0,0>, \"" + f.path + "\";", 0, ""},
        {"shape m, inttrimesh, (1,0,0), <0,0,0>, 0.5, \"" + f.path + "\";", 0, ""},
        {"shape m, trimesh, (1,0,0), <0,0,0>, \"" + nopts.path + "\";\necho after;", 8, "\";"},
        {"shape m, inttrimesh, (1,0,0), <0,0,0>, 0.5, \"" + nopts.path + "\";", 8, "\";"},
    };
    for (row const &r : rows) {
        scene_run got = run_scene(r.scene);
        if (r.code == 0) {
            ASSERT_FALSE(got.failed) << r.scene << ": code " << got.code;
            shape *s = symbol::find("m")->value->getshape();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->maxsurface(), 3);
            EXPECT_EQ(s->cubes(nullptr), 3);
            // Moved by (1, 0, 0): the second triangle's corner (0, 2) is now at x = 1.
            EXPECT_EQ(s->collide(line(vec(1.5f, 1.5f, 5), vec(0, 0, -1)), 0.0f), 5.0f);
            EXPECT_EQ(s->lastsurface(), 0);
        } else {
            ASSERT_TRUE(got.failed) << r.scene;
            EXPECT_EQ(got.code, r.code) << r.scene;
            EXPECT_EQ(got.offset, after(r.scene, r.stop)) << r.scene;
        }
    }
}

// The renderer sees what the mesh's every-face loop answers, even where a
// needle's float inside test accepts a point far past its corners: the
// needle, not the sphere behind it.
TEST_F(MeshCommands, NeedleHidesTheSphereBehindItWhereItsTestAccepts)
{
    lw_temp_file f(lwob({"a"}, needle_points(), {{{0, 1, 2}, 1}}));
    vec at = needle_beyond();
    std::string mesh_kinds[] = {"trimesh, (0,0,0), <0,0,0>, ", "inttrimesh, (0,0,0), <0,0,0>, 0.5, "};
    for (std::string const &kind : mesh_kinds) {
        scene_run r = run_scene("light ambient, (1, 1, 1);\n"
                                "texture g, color, (0, 1, 0);\ntexture r, color, (1, 0, 0);\n"
                                "surface sg, colored, g;\nsurface sr, colored, r;\nblend b, total;\n"
                                "shape needle, " + kind + "\"" + f.path + "\";\nobject needle, sg, b;\n"
                                "shape ball, sphere, (-0.67, 0.22, 6), 1;\nobject ball, sr, b;\n");
        ASSERT_FALSE(r.failed) << kind << ": code " << r.code;
        line L(vec(at.x, at.y, 0.0f), vec(0, 0, 1));
        std::vector<vec> p = needle_points();
        ASSERT_EQ(sh_triangle(p[0], p[1], p[2]).collide(L, 0.0f), 2.0f) << "the face's own test accepts there";
        testing::internal::CaptureStdout();
        oct_tree.oct_init();
        testing::internal::GetCapturedStdout();
        ray_primary ray(L);
        rgb c;
        tracecol(ray, c);
        EXPECT_EQ(c.red, 0.0f) << kind;
        EXPECT_EQ(c.green, 1.0f) << kind;
    }
}

// ---- smoothing ---------------------------------------------------------------

// A roof: two faces sharing the edge from (0, 0, 0) to (2, 0, 0), each
// tilted by 30 degrees from +z, so that the mean normal at the shared points
// lies 30 degrees from either face.
std::vector<vec> const roof_points = {vec(0, 0, 0), vec(2, 0, 0), vec(0, std::cos(0.5236f), std::sin(0.5236f)),
                                      vec(2, -std::cos(0.5236f), std::sin(0.5236f))};
std::vector<lw_poly> const roof_polys = {{{0, 1, 2}, 1}, {{1, 0, 3}, 1}};

TEST(Inttrimesh, SmoothingAngleDecidesEachCorner)
{
    lw_temp_file f(lwob({"a"}, roof_points, roof_polys));
    sh_trimesh flat(f.path.c_str(), vec(0, 0, 0), axis());
    ASSERT_EQ(flat.nfaces, 2);
    vec n0 = flat.faces[0].n, n1 = flat.faces[1].n;
    vec mean = wersor(n0 + n1);
    float half = std::acos(skalar(mean, n0)); // about 30 degrees
    ASSERT_NEAR(half, 0.5236f, 1e-3f);
    struct {
        float angle;
        bool smooth; // shared corners take the mean
    } const rows[] = {{0.0f, false}, {half - 0.01f, false}, {half + 0.01f, true}, {3.1415927f, true}};
    for (auto const &r : rows) {
        sh_inttrimesh m(f.path.c_str(), vec(0, 0, 0), axis(), r.angle);
        ASSERT_TRUE(m.ok());
        for (int j = 0; j < 2; j++) {
            sh_sub_intface const &face = m.faces[j];
            expect_vec_near(face.n, j ? n1 : n0, 0.0f, "face normal");
            vec const *corner[3] = {&face.na, &face.nb, &face.nc};
            vec *at[3] = {face.pa, face.pb, face.pc};
            for (int k = 0; k < 3; k++) {
                bool shared = at[k] == &m.points[0] || at[k] == &m.points[1];
                vec want = shared && r.smooth ? mean : face.n;
                expect_vec_near(*corner[k], want, 1e-6f, "corner");
            }
        }
    }
}

// Two faces over the same points facing apart sum to zero at every point:
// below a right angle the corners take the face normal, and at pi the zero
// stays (nothing is below -1).
TEST(Inttrimesh, ZeroSumsOfNormals)
{
    std::vector<vec> pts = {vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)};
    lw_temp_file f(lwob({"a"}, pts, {{{0, 1, 2}, 1}, {{1, 0, 2}, 1}}));
    struct {
        float angle;
        bool zero;
    } const rows[] = {{0.5f, false}, {1.5f, false}, {2.0f, true}, {3.1415927f, true}};
    for (auto const &r : rows) {
        sh_inttrimesh m(f.path.c_str(), vec(0, 0, 0), axis(), r.angle);
        for (int j = 0; j < 2; j++) {
            sh_sub_intface const &face = m.faces[j];
            for (vec const *c : {&face.na, &face.nb, &face.nc}) {
                expect_vec_near(*c, r.zero ? vec(0, 0, 0) : face.n, 0.0f, "corner");
            }
        }
    }
}

// One face up and the same face twice down: every point's mean is exactly
// down, opposite the first face. At pi (cosine -1) nothing is strictly
// below, so the first face keeps the opposite normal at its corners; just
// under pi it takes its own.
TEST(Inttrimesh, OppositeMeanAtTheLargestAngle)
{
    std::vector<vec> pts = {vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)};
    lw_temp_file f(lwob({"a"}, pts, {{{0, 1, 2}, 1}, {{1, 0, 2}, 1}, {{1, 0, 2}, 1}}));
    struct {
        float angle;
        float first_z; // the first face's corner normals
    } const rows[] = {{3.1415927f, -1.0f}, {3.0f, 1.0f}};
    for (auto const &r : rows) {
        sh_inttrimesh m(f.path.c_str(), vec(0, 0, 0), axis(), r.angle);
        ASSERT_EQ(m.nfaces, 3);
        ASSERT_EQ(m.faces[0].n.z, 1.0f);
        for (vec const *c : {&m.faces[0].na, &m.faces[0].nb, &m.faces[0].nc})
            expect_vec_near(*c, vec(0, 0, r.first_z), 0.0f, "first face");
        for (vec const *c : {&m.faces[1].na, &m.faces[2].nb, &m.faces[2].nc})
            expect_vec_near(*c, vec(0, 0, -1), 0.0f, "the others");
    }
}

// The shading normal of a smooth mesh's hit: corner normals blended.
TEST(Inttrimesh, NormalOfAHitIsInterpolated)
{
    lw_temp_file f(lwob({"a"}, roof_points, roof_polys));
    sh_inttrimesh m(f.path.c_str(), vec(0, 0, 0), axis(), 1.0f);
    vec target = roof_points[0] * 0.25f + roof_points[1] * 0.25f + roof_points[2] * 0.5f;
    line l(target + vec(0, 0, 4), vec(0, 0, -1));
    float t = m.collide(l, 0.0f);
    ASSERT_GT(t, 0.0f);
    EXPECT_EQ(m.hitface, &m.faces[0]);
    vec p = l.origin + l.direction * t, out;
    m.normal(p, out);
    sh_sub_intface const &face = m.faces[0];
    expect_vec_near(out, wersor(face.na * 0.25f + face.nb * 0.25f + face.nc * 0.5f), 1e-5f, "blend");
    // The shared corners lean towards the other face.
    EXPECT_LT(skalar(face.na, face.n), 0.99f);
}

// ---- pictures -----------------------------------------------------------------

// A triangle seen face on under parallel light arriving at cosine 0.8 shades
// to its colour times 0.8; as a mesh of one face, smooth or flat, it makes
// the same picture as the lone triangle, and nothing but black around it.
TEST(MeshPictures, LitTriangleAsMeshAndAsTriangle)
{
    std::vector<vec> pts = {vec(10, -10, 0), vec(-10, -10, 0), vec(0, 10, 0)};
    std::string file = as_text(lwob({"a"}, pts, {{{0, 1, 2}, 1}}));
    // The same triangle as an LWO2 file of one layer.
    lw_writer w;
    size_t form = w.open("FORM");
    w.id("LWO2");
    size_t c = w.open("TAGS");
    w.s0("Default");
    w.close(c);
    c = w.open("LAYR");
    w.u2(0).u2(0).vec3(0, 0, 0).s0("Base");
    w.close(c);
    c = w.open("PNTS");
    for (vec const &p : pts) w.vec3(p.x, p.y, p.z);
    w.close(c);
    c = w.open("POLS");
    w.id("FACE").u2(3).u2(0).u2(1).u2(2);
    w.close(c);
    w.close(form);
    std::string file2 = as_text(w.b);
    auto scene = [](std::string const &shape) {
        return "camera picture, 16, 12, 40, (0, 0, -60), <0, 0, 0>;\n"
               "outputto \"out.bmp\";\n"
               "antialias 25, 0;\n"
               // Travelling along (0, 3, 4)/5: towards the light, (0, -0.6, -0.8).
               "light parallel, (0, 3, 4), (1, 1, 1);\n"
               "texture c, color, (" +
               std::to_string((100.5 / 255) / 0.8) + ", " + std::to_string((150.5 / 255) / 0.8) + ", " +
               std::to_string((200.5 / 255) / 0.8) +
               ");\n"
               "surface d, shaded, c;\n"
               "blend b, total;\n" +
               shape + "object t, d, b;\n";
    };
    // Its normal (a - c) x (b - c) is -z: towards the camera and the light.
    std::string shapes[] = {
        "shape t, triangle, (10,-10,0), (-10,-10,0), (0,10,0);\n",
        "shape t, trimesh, (0,0,0), <0,0,0>, \"tri.lwo\";\n",
        "shape t, inttrimesh, (0,0,0), <0,0,0>, 0.3, \"tri.lwo\";\n",
        "shape t, trimesh, (0,0,0), <0,0,0>, \"tri2.lwo\";\n",
        "shape t, inttrimesh, (0,0,0), <0,0,0>, 0.3, \"tri2.lwo\";\n",
    };
    std::string first;
    for (std::string const &s : shapes) {
        cli_result r = run_pellar(scene(s), {"scene.scn"}, {{"tri.lwo", file}, {"tri2.lwo", file2}});
        ASSERT_EQ(r.status, 0) << s << r.out;
        std::string bmp = read_file(r.dir + "/out.bmp");
        ASSERT_EQ(bmp.size(), 54u + 12 * 16 * 3) << s;
        int lit = 0, dark = 0;
        for (size_t k = 54; k < bmp.size(); k += 3) {
            unsigned char b = bmp[k], g = bmp[k + 1], red = bmp[k + 2];
            if (b == 0 && g == 0 && red == 0) {
                dark++;
                continue;
            }
            lit++;
            EXPECT_EQ(b, 200) << s;
            EXPECT_EQ(g, 150) << s;
            EXPECT_EQ(red, 100) << s;
        }
        EXPECT_GT(lit, 20) << s;
        EXPECT_GT(dark, 20) << s;
        if (first.empty()) first = bmp;
        else EXPECT_TRUE(bmp == first) << s;
    }
}

// Each surface number of the file takes the surface its index is given:
// two faces side by side, surfaces 1 and 2, lit face on.
TEST(MeshPictures, SurfaceNumbersPickTheObjectsSurfaces)
{
    // Normals -z: towards the camera.
    std::vector<vec> pts = {vec(0, -10, 0), vec(-10, -10, 0), vec(0, 10, 0), vec(10, -10, 0)};
    std::string file = as_text(lwob({"a", "b"}, pts, {{{0, 1, 2}, 1}, {{3, 0, 2}, 2}}));
    std::string scene = "camera picture, 16, 12, 40, (0, 0, -60), <0, 0, 0>;\n"
                        "outputto \"out.bmp\";\n"
                        "antialias 25, 0;\n"
                        "light parallel, (0, 0, 1), (1, 1, 1);\n"
                        "texture c1, color, (" + std::to_string(60.5 / 255) + ", 0, 0);\n"
                        "texture c2, color, (0, 0, " + std::to_string(90.5 / 255) + ");\n"
                        "surface s1, shaded, c1;\n"
                        "surface s2, shaded, c2;\n"
                        "blend b, total;\n"
                        "shape m, trimesh, (0,0,0), <0,0,0>, \"two.lwo\";\n"
                        "object m, s1, b,number,1,s2,b;\n";
    cli_result r = run_pellar(scene, {"scene.scn"}, {{"two.lwo", file}});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string bmp = read_file(r.dir + "/out.bmp");
    ASSERT_EQ(bmp.size(), 54u + 12 * 16 * 3);
    int red = 0, blue = 0;
    for (int y = 0; y < 12; y++) {
        for (int x = 0; x < 16; x++) {
            size_t k = 54 + (size_t)(y * 16 + x) * 3;
            unsigned char b = bmp[k], g = bmp[k + 1], rr = bmp[k + 2];
            EXPECT_EQ(g, 0);
            if (rr) {
                red++;
                EXPECT_EQ(rr, 60);
                EXPECT_EQ(b, 0);
                EXPECT_LT(x, 8) << "red on the left only";
            } else if (b) {
                blue++;
                EXPECT_EQ(b, 90);
                EXPECT_GE(x, 8) << "blue on the right only";
            }
        }
    }
    EXPECT_GT(red, 10);
    EXPECT_GT(blue, 10);
}

} // namespace

