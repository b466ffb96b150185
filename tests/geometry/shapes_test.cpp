// Intersections, normals, surface indices and boxes of the analytic
// primitives, checked against closed-form geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/shapes.h"

namespace {

// The value collide() returns for a miss. Misses are compared with exact equality, so a shape has
// to return exactly this value and not some other negative number or NaN.
const float NONE = -1.0f;

struct Case {
    const char *what;
    vec origin, dir;
    float tmin;
    float t;      // expected parameter, NONE for a miss
    int surface;  // expected lastsurface() after a hit (-1: do not check)
    vec n;        // expected normal after a hit (ignored when nx is NaN)
};

// Compares each component with an absolute tolerance. A tolerance of 0 demands the exact float.
void expect_vec_near(vec const &got, vec const &want, float tol, const char *what)
{
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// Casts each case's ray with its own tmin. A miss must return exactly NONE. A hit is checked for t
// first, then lastsurface() and the normal are read right away, because the next collide() may
// overwrite the shape's last-hit state.
void run_cases(shape &s, std::vector<Case> const &cases)
{
    for (Case const &c : cases) {
        line l(c.origin, c.dir);
        float t = s.collide(l, c.tmin);
        if (c.t == NONE) {
            EXPECT_EQ(t, NONE) << c.what;
            continue;
        }
        // The tolerance is relative above 1 and absolute below it. For t = 11 it is 1.1e-4; for t
        // = 0.9 it is 1e-5.
        EXPECT_NEAR(t, c.t, 1e-5f * std::fmax(1.0f, std::fabs(c.t))) << c.what;
        if (c.surface >= 0) {
            EXPECT_EQ(s.lastsurface(), c.surface) << c.what;
        }
        if (!std::isnan(c.n.x)) {
            // The normal is taken at the point the returned t gives, not at the expected t. It is
            // asked for after this case's collide(), so shapes with several surfaces answer for
            // the surface just hit.
            vec p = c.origin + c.dir * t, n(0, 0, 0);
            s.normal(p, n);
            expect_vec_near(n, c.n, 1e-5f, c.what);
        }
    }
}

// NaN marks "normal not checked". Only the x slot is tested, so vec(Q, 0, 0) is enough.
const float Q = NAN;  // "normal not checked"

void expect_box(cube const &b, float x0, float x1, float y0, float y1, float z0, float z1, float tol = 1e-5f)
{
    EXPECT_NEAR(b.x0, x0, tol);
    EXPECT_NEAR(b.x1, x1, tol);
    EXPECT_NEAR(b.y0, y0, tol);
    EXPECT_NEAR(b.y1, y1, tol);
    EXPECT_NEAR(b.z0, z0, tol);
    EXPECT_NEAR(b.z1, z1, tol);
}

// Counts the boxes with a null pointer first, then fills one. Both calls must report exactly one
// box. An unbounded shape reports -1 and fails here.
cube onebox(shape &s)
{
    EXPECT_EQ(s.cubes(nullptr), 1);
    cube b;
    EXPECT_EQ(s.cubes(&b), 1);
    return b;
}

// Treats the box as closed and widens it by tol on every side, so points that rounding puts just
// on a face still count as inside.
bool inside(cube const &b, vec const &p, float tol = 1e-5f)
{
    return p.x >= b.x0 - tol && p.x <= b.x1 + tol && p.y >= b.y0 - tol && p.y <= b.y1 + tol &&
           p.z >= b.z0 - tol && p.z <= b.z1 + tol;
}

} // namespace

TEST(Shapes, WallHitsFromBothSidesAndIsUnbounded)
{
    // The scene form "wall (0,0,0),(0,2,0)" is the plane y = 0.
    sh_flatsurface w(vec(0, 2, 0), vec(0, 0, 0));
    // The normal is passed with length 2 but must come out as the exact unit vector (tolerance 0).
    expect_vec_near(w.n, vec(0, 1, 0), 0, "unit normal");
    // Distances are in units of the direction vector: from y = -5 with direction (0, 2, 0) the
    // plane is reached at t = 2.5, not 5. The expected normal is (0, 1, 0) from both sides, so it
    // is not turned toward the ray. "at tmin exactly" shows that a hit must lie strictly beyond
    // tmin. "negative tmin" accepts the hit behind the origin at t = -5 because -5 > -10.
    run_cases(w, {
        {"from above", vec(1, 5, 2), vec(0, -1, 0), 0, 5, 0, vec(0, 1, 0)},
        {"from below", vec(1, -5, 2), vec(0, 2, 0), 0, 2.5f, 0, vec(0, 1, 0)},
        {"oblique", vec(0, 4, 0), vec(3, -4, 0), 0, 1, 0, vec(0, 1, 0)},
        {"parallel", vec(0, 1, 0), vec(1, 0, 0), 0, NONE, 0, vec(Q, 0, 0)},
        {"in the plane", vec(0, 0, 0), vec(1, 0, 0), 0, NONE, 0, vec(Q, 0, 0)},
        {"moving away", vec(0, 1, 0), vec(0, 1, 0), 0, NONE, 0, vec(Q, 0, 0)},
        {"at tmin exactly", vec(0, 5, 0), vec(0, -1, 0), 5, NONE, 0, vec(Q, 0, 0)},
        {"negative tmin", vec(0, 5, 0), vec(0, 1, 0), -10, -5, 0, vec(0, 1, 0)},
    });
    // The plane reports -1 boxes (unbounded), no corners and a single surface.
    EXPECT_EQ(w.cubes(nullptr), -1);
    vec a, b, c, d;
    EXPECT_EQ(w.corners(&a, &b, &c, &d), 0);
    EXPECT_EQ(w.maxsurface(), 1);
}

TEST(Shapes, SphereRootsTangentAndInside)
{
    sh_sphere s(vec(1, 2, 3), 2);
    // The centre is (1, 2, 3) and the radius 2, so the sphere spans z from 1 to 5 along the ray x
    // = 1, y = 2. From z = -10 the roots are t = 11 and t = 15; with direction length 2 they halve
    // to 5.5. Because tmin is strict, tmin = 11 gives the far root with the outward normal (0, 0,
    // 1), and tmin = 15 gives a miss. A zero direction has to yield a miss.
    run_cases(s, {
        {"front", vec(1, 2, -10), vec(0, 0, 1), 0, 11, 0, vec(0, 0, -1)},
        {"long direction", vec(1, 2, -10), vec(0, 0, 2), 0, 5.5f, 0, vec(0, 0, -1)},
        {"from the centre", vec(1, 2, 3), vec(1, 0, 0), 0, 2, 0, vec(1, 0, 0)},
        {"tangent hits", vec(3, 2, -10), vec(0, 0, 1), 0, 13, 0, vec(1, 0, 0)},
        {"just past the tangent", vec(3.01f, 2, -10), vec(0, 0, 1), 0, NONE, 0, vec(Q, 0, 0)},
        {"behind", vec(1, 2, 10), vec(0, 0, 1), 0, NONE, 0, vec(Q, 0, 0)},
        {"near root at tmin", vec(1, 2, -10), vec(0, 0, 1), 11, 15, 0, vec(0, 0, 1)},
        {"far root at tmin", vec(1, 2, -10), vec(0, 0, 1), 15, NONE, 0, vec(Q, 0, 0)},
        {"zero direction", vec(1, 2, -10), vec(0, 0, 0), 0, NONE, 0, vec(Q, 0, 0)},
    });
    // Centre ± radius on each axis.
    expect_box(onebox(s), -1, 3, 0, 4, 1, 5);
}

TEST(Shapes, InsphereNormalPointsToTheCentre)
{
    sh_insphere s(vec(0, 0, 0), 3);
    // The normal points inward. From x = -5 the ray meets x = -3 at t = 2, with normal (1, 0, 0),
    // toward the centre.
    run_cases(s, {
        {"from inside", vec(0, 0, 0), vec(0, 1, 0), 0, 3, 0, vec(0, -1, 0)},
        {"from outside", vec(-5, 0, 0), vec(1, 0, 0), 0, 2, 0, vec(1, 0, 0)},
    });
    expect_box(onebox(s), -3, 3, -3, 3, -3, 3);
}

TEST(Shapes, SphereWithNegativeRadiusKeepsAProperBox)
{
    sh_sphere s(vec(0, 0, 0), -2);
    // A radius of -2 still behaves like radius 2: from x = -5 the hit is x = -2 at t = 3. The box
    // uses the magnitude, so x0 < x1.
    EXPECT_EQ(s.collide(line(vec(-5, 0, 0), vec(1, 0, 0)), 0), 3);
    expect_box(onebox(s), -2, 2, -2, 2, -2, 2);
}

TEST(Shapes, EllipsoidHitsNormalsAndTangent)
{
    // Semi-axes 2, 1, 3 along the identity frame.
    sh_ellipsoid e(vec(0, 0, 0), axis(), 2, 1, 3);
    // On the diagonal (s, s, 0), s²/4 + s² = 1 gives s² = 4/5, so s = 2/√5. With direction (1, 1,
    // 0), t equals s.
    float t = 2.0f / std::sqrt(5.0f);
    // The gradient of x²/4 + y² at (s, s) is (s/2, 2s), which is proportional to (s/4, s).
    vec gn = wersor(vec(t / 4, t, 0));  // gradient of x^2/4 + y^2 + z^2/9
    // From x = -10 the ray meets the semi-axis 2 at t = 8. From z = 10 it meets semi-axis 3 at t =
    // 7. At y = 1.1 the ray lies beyond semi-axis 1, so it misses.
    run_cases(e, {
        {"along x", vec(-10, 0, 0), vec(1, 0, 0), 0, 8, 0, vec(-1, 0, 0)},
        {"along z", vec(0, 0, 10), vec(0, 0, -1), 0, 7, 0, vec(0, 0, 1)},
        {"diagonal from inside", vec(0, 0, 0), vec(1, 1, 0), 0, t, 0, gn},
        {"miss", vec(-10, 1.1f, 0), vec(1, 0, 0), 0, NONE, 0, vec(Q, 0, 0)},
    });
    // The frame turned a quarter about z: the long semi-axis lies along world
    // y and the unit one along world -x; x = 1 is a tangent.
    sh_ellipsoid r(vec(0, 0, 0), axis(vec(0, 1, 0), vec(-1, 0, 0), vec(0, 0, 1)), 2, 1, 3);
    // Semi-axis 2 now lies along world y, so from y = -10 the hit is at t = 8. The line x = 1
    // touches at y = 0, giving t = 10.
    run_cases(r, {
        {"long axis", vec(0, -10, 0), vec(0, 1, 0), 0, 8, 0, vec(0, -1, 0)},
        {"tangent", vec(1, -10, 0), vec(0, 1, 0), 0, 10, 0, vec(1, 0, 0)},
    });
    // Even with finite semi-axes, the ellipsoid is expected to report no box (-1).
    EXPECT_EQ(e.cubes(nullptr), -1);
}

TEST(Shapes, TriangleEdgesAndCornersAreOutside)
{
    sh_triangle tr(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 0));
    // The normal follows the winding of the corners and comes out exactly unit. Here it lies along
    // +z, which the drop index marks as 0.
    expect_vec_near(tr.n, vec(0, 0, 1), 0, "normal");
    EXPECT_EQ(tr.drop, 0);
    vec down(0, 0, -1);
    // The hit from below gets the same normal (0, 0, 1). Points on each edge, on the hypotenuse
    // and on a corner must all miss, so the triangle's border counts as outside.
    run_cases(tr, {
        {"inside", vec(0.25f, 0.25f, 5), down, 0, 5, 0, vec(0, 0, 1)},
        {"from below", vec(0.25f, 0.25f, -5), vec(0, 0, 1), 0, 5, 0, vec(0, 0, 1)},
        {"on the hypotenuse", vec(0.5f, 0.5f, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"on the edge x = 0", vec(0, 0.5f, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"on the edge y = 0", vec(0.5f, 0, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"on a corner", vec(0, 0, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"outside", vec(0.6f, 0.6f, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"parallel", vec(0.25f, 0.25f, 5), vec(1, 0, 0), 0, NONE, 0, vec(Q, 0, 0)},
    });
    // A flat triangle gives a box with zero thickness in z.
    expect_box(onebox(tr), 0, 1, 0, 1, 0, 0);
}

TEST(Shapes, TriangleLeavesOutTheLargestNormalComponent)
{
    // The table's own notes give the drop values: 2 when the normal is along x, 1 along y, 0 along
    // z.
    struct {
        vec a, b, c;
        int drop;
        vec probe, dir;  // a line through the inside
    } table[] = {
        // normal along x: drop x (2)
        {vec(0, 0, 0), vec(0, 1, 0), vec(0, 0, 1), 2, vec(5, 0.2f, 0.2f), vec(-1, 0, 0)},
        // normal along y: drop y (1)
        {vec(0, 0, 0), vec(1, 0, 0), vec(0, 0, 1), 1, vec(0.2f, 5, 0.2f), vec(0, -1, 0)},
        // |y| = |z|: z wins the tie (0)
        {vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, -1), 0, vec(0.2f, 0.3f, 5), vec(0, 0, -1)},
        // |x| = |y|: y wins the tie (1)
        {vec(0, 0, 0), vec(0, 0, 1), vec(1, -1, 0), 1, vec(0.3f, 5, 0.2f), vec(0, -1, 0)},
    };
    for (auto const &row : table) {
        sh_triangle tr(row.a, row.b, row.c);
        // Ties between equal largest components are part of the expected drop: z is chosen over y,
        // and y over x.
        EXPECT_EQ(tr.drop, row.drop);
        float t = tr.collide(line(row.probe, row.dir), 0);
        // ASSERT stops this row, because t is used to form the hit point.
        ASSERT_GT(t, 0);
        vec p = row.probe + row.dir * t;
        // The hit point must lie on the triangle's plane, checked through its normal.
        EXPECT_NEAR(skalar(p - row.a, tr.n), 0, 1e-6f);
    }
}

TEST(Shapes, CircleRimIsOutsideAndNormalIsUnit)
{
    // The arguments are the normal, the centre and the radius. The point (1, 0) lies exactly at
    // radius 1 and must miss, so the rim is outside. The point (0.8, 0.8) lies at radius √1.28 > 1
    // and also misses.
    sh_circle c(vec(0, 0, 2), vec(0, 0, 0), 1);
    vec down(0, 0, -1);
    run_cases(c, {
        {"inside", vec(0.5f, 0, 3), down, 0, 3, 0, vec(0, 0, 1)},
        {"on the rim", vec(1, 0, 3), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"outside", vec(0.8f, 0.8f, 3), down, 0, NONE, 0, vec(Q, 0, 0)},
    });
    expect_box(onebox(c), -1, 1, -1, 1, 0, 0);
    // A normal that is not unit still puts the disc through its centre.
    sh_circle far(vec(0, 0, 7), vec(0, 0, 5), 1);
    // With normal (0, 0, 7) and centre z = 5, the hit is at z = 5, t = 5 exactly, so the length of
    // the normal does not move the plane.
    EXPECT_EQ(far.collide(line(vec(0, 0, 10), down), 0), 5);
}

TEST(Shapes, TiltedCircleBoxHoldsTheWholeDisc)
{
    vec normals[] = {vec(1, 1, 0), vec(1, 2, 3), vec(0, 1, 5), vec(-3, 1, 1)};
    for (vec nn : normals) {
        vec ctr(1, -2, 3);
        float r = 2;
        sh_circle c(nn, ctr, r);
        cube b = onebox(c);
        // Unit normal. For (1, 1, 0) the x and y half-extents are 2·√(1/2) ≈ 1.414, and z gets the
        // full 2.
        vec n = wersor(nn);
        // The exact box of a disc: half-extent r * sqrt(1 - n_i^2) per axis.
        EXPECT_LE(b.x0, ctr.x - r * std::sqrt(1 - n.x * n.x) + 1e-5f);
        EXPECT_GE(b.x1, ctr.x + r * std::sqrt(1 - n.x * n.x) - 1e-5f);
        EXPECT_LE(b.y0, ctr.y - r * std::sqrt(1 - n.y * n.y) + 1e-5f);
        EXPECT_GE(b.y1, ctr.y + r * std::sqrt(1 - n.y * n.y) - 1e-5f);
        EXPECT_LE(b.z0, ctr.z - r * std::sqrt(1 - n.z * n.z) + 1e-5f);
        EXPECT_GE(b.z1, ctr.z + r * std::sqrt(1 - n.z * n.z) - 1e-5f);
        // Every point the disc accepts lies in its box.
        for (int i = 0; i < 64; i++) {
            // 64 steps of this angle span about one turn. The radius runs over 0.999r, 0.899r, …
            // down to 0.399r, all strictly inside the disc.
            float ang = i * 0.09817477f, rad = r * (0.999f - (i % 7) * 0.1f);
            // Builds a disc point from the circle's own in-plane frame ax.X and ax.Y.
            vec p = ctr + c.ax.X * (rad * std::cos(ang)) + c.ax.Y * (rad * std::sin(ang));
            // Starts 3 units above the disc along the unit normal and aims straight back, so t
            // should be close to 3.
            float t = c.collide(line(p + n * 3, -n), 0);
            ASSERT_GT(t, 0);
            EXPECT_TRUE(inside(b, p + n * 3 - n * t));
        }
    }
}

TEST(Shapes, SquareEdgesAreInsideAndCornersAreReported)
{
    sh_square s(vec(0, 0, 0), vec(2, 0, 0), vec(0, 3, 0));
    // The normal is e2 × e1. For these edges that is (0, 0, -1), exactly.
    expect_vec_near(s.n, vec(0, 0, -1), 0, "e2 x e1");
    vec down(0, 0, -1);
    // Unlike the triangle and the disc, the square's edge x = 0 and its far corner (2, 3) count as
    // hits, so its border is inside.
    run_cases(s, {
        {"inside", vec(1, 1, 5), down, 0, 5, 0, vec(0, 0, -1)},
        {"on the edge x = 0", vec(0, 1, 5), down, 0, 5, 0, vec(0, 0, -1)},
        {"on the far corner", vec(2, 3, 5), down, 0, 5, 0, vec(0, 0, -1)},
        {"outside", vec(2.01f, 1, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
        {"outside below", vec(1, -0.01f, 5), down, 0, NONE, 0, vec(Q, 0, 0)},
    });
    vec p0, p1, p2, p3;
    // The square reports its corners in the order corner, corner + e1, corner + e2, corner + e1 +
    // e2.
    EXPECT_EQ(s.corners(&p0, &p1, &p2, &p3), 1);
    expect_vec_near(p0, vec(0, 0, 0), 0, "p0");
    expect_vec_near(p1, vec(2, 0, 0), 0, "p1");
    expect_vec_near(p2, vec(0, 3, 0), 0, "p2");
    expect_vec_near(p3, vec(2, 3, 0), 0, "p3");
    expect_box(onebox(s), 0, 2, 0, 3, 0, 0);
}

// The square's test as it reads with the division first: the reference the
// division-free refusals are held to.
float square_by_division(sh_square const &s, line const &l, float tmin)
{
    // A zero denominator means the line is parallel to the plane, which is a miss.
    float den = skalar(s.n, l.direction);
    if (den == 0.0f) return -1.0f;
    // Solves n·(o + t·d) + d = 0 for t, with the division done before any range test.
    float t = -(skalar(s.n, l.origin) + s.d) / den;
    // The negated comparison also refuses a NaN t, and it refuses t equal to tmin.
    if (!(t > tmin)) return -1.0f;
    // The hit's offset from the corner is projected on e1 and e2 and must fall in the closed
    // ranges [0, len1] and [0, len2].
    vec q = l.origin + l.direction * t - s.corner;
    float u = skalar(q, s.e1);
    if (!(u >= 0.0f && u <= s.len1)) return -1.0f;
    float v = skalar(q, s.e2);
    if (!(v >= 0.0f && v <= s.len2)) return -1.0f;
    return t;
}

unsigned fbits(float f)
{
    unsigned u;
    // Copies the float's bytes, so comparisons tell -0 from +0 and compare NaNs by their bits.
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Squares of a room, lines from inside and out; cut-offs and known hits
// placed on the line's own distance and the floats either side of it, where
// rounding decides: collide() answers the division's bits, and
// collide_below() the same whenever that is below the known hit (else -1 or
// the same).
TEST(Shapes, SquareRefusesBehindAndBeyondExactlyAsTheDivision)
{
    std::vector<std::unique_ptr<sh_square>> room;
    // The first three squares are the walls y = 100, y = -100 and x = 100. The fourth is skewed
    // off the axes.
    room.emplace_back(new sh_square(vec(-100, 100, -150), vec(0, 0, 250), vec(200, 0, 0)));
    room.emplace_back(new sh_square(vec(-100, -100, -150), vec(200, 0, 0), vec(0, 0, 250)));
    room.emplace_back(new sh_square(vec(100, -100, -150), vec(0, 200, 0), vec(0, 0, 250)));
    room.emplace_back(new sh_square(vec(-7.3f, 1.1f, 3.3f), vec(13.1f, 2.2f, -0.7f), vec(0.3f, -1.9f, 17.7f)));
    // Fixed seed, so every run draws the same lines.
    unsigned long long s = 12345;
    auto uni = [&s](float lo, float hi) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top bits of the state and maps them to one of a million evenly spaced values
        // in [lo, hi).
        return lo + (hi - lo) * (float)((s >> 33) % 1000000) / 1000000.0f;
    };
    int hits = 0, refused = 0;
    for (int i = 0; i < 20000; i++) {
        sh_square &sq = *room[i % room.size()];
        vec o(uni(-150, 150), uni(-150, 150), uni(-200, 150));
        vec d(uni(-1, 1), uni(-1, 1), uni(-1, 1));
        // A direction along z only is parallel to all three walls, which exercises the
        // zero-denominator path.
        if (i % 7 == 0) d = vec(0, 0, d.z);
        // Scaling the direction changes t while leaving the geometric hit point in place.
        line l(o, d * uni(0.1f, 10));
        // A tmin of -1e30 admits hits behind the origin, so t is where the line meets the plane
        // inside the square, if it does.
        float t = square_by_division(sq, l, -1e30f);
        float plane = t;
        // Without such a hit, a random positive distance up to 300 stands in as the cut-off to
        // probe.
        if (!(plane > 0)) plane = uni(0, 300);
        // The cut-offs are zero, a small positive, a negative, and the plane distance together
        // with the floats on each side of it, where the strict comparison decides.
        float cuts[] = {0.0f, 0.1f, -3.0f, plane, std::nextafter(plane, 0.0f), std::nextafter(plane, 1e30f)};
        for (float tmin : cuts) {
            float want = square_by_division(sq, l, tmin);
            // collide() must give the reference's exact bits, hit or miss.
            ASSERT_EQ(fbits(sq.collide(l, tmin)), fbits(want)) << i << " " << tmin;
            hits += want > 0;
            for (float below : cuts) {
                if (!(below > 0)) continue;
                float got = sq.collide_below(l, tmin, below);
                // A miss (-1) is always below a positive cut-off, so it must be returned as -1
                // exactly.
                if (want < below) ASSERT_EQ(fbits(got), fbits(want)) << i << " " << tmin << " " << below;
                else ASSERT_TRUE(got == -1.0f || fbits(got) == fbits(want)) << i << " " << tmin << " " << below;
                // Counts hits that collide_below() refused early because they lay at or beyond the
                // cut-off.
                refused += want >= below && got == -1.0f && want != -1.0f;
            }
        }
    }
    // Floors that prove the random lines really produced hits and early refusals.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(refused, 100); // the early refusal happened, and only where allowed
}

// Turned, stretched and flattened boxes; lines from inside and out, many of
// them aimed just past an edge or a corner, where only the faces' own
// rounding decides. Below a known hit a box answers what collide() answers,
// bit for bit, with the same face left for the normal; at or beyond it -1
// or the same, and a refusal leaves the face of the last hit as it was.
TEST(Shapes, BoxBelowAKnownHitAnswersAsCollide)
{
    unsigned long long s = 777;
    auto uni = [&s](float lo, float hi) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * (float)((s >> 33) % 1000000) / 1000000.0f;
    };
    std::vector<std::unique_ptr<sh_box>> boxes;
    boxes.emplace_back(new sh_box(vec(0, 0, 0), axis(), 2, 3, 4));
    // The boxes are turned, stretched and far away. One has zero depth along Y (extents 4, 0, 4),
    // and one is only thousandths of a unit across.
    boxes.emplace_back(new sh_box(vec(40, 60, 50), HPB2axis(30, 0, 0), 20, 30, 20));
    boxes.emplace_back(new sh_box(vec(-5, 2, 7), HPB2axis(17, 41, 73), 0.5f, 6, 1.5f));
    boxes.emplace_back(new sh_box(vec(1000, -2000, 300), HPB2axis(-20, 10, 5), 250, 40, 90));
    boxes.emplace_back(new sh_box(vec(3, 3, 3), HPB2axis(45, 45, 0), 4, 0, 4));
    boxes.emplace_back(new sh_box(vec(0.01f, 0.02f, 0), HPB2axis(5, 80, 30), 0.003f, 0.004f, 0.002f));
    int hits = 0, refused = 0, grazing = 0;
    for (int i = 0; i < 30000; i++) {
        sh_box &b = *boxes[(size_t)i % boxes.size()];
        cube c;
        // Every box must report exactly one bounding box, whose centre and largest side scale the
        // random lines.
        ASSERT_EQ(b.cubes(&c), 1);
        vec mid((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, (c.z0 + c.z1) / 2);
        float size = std::max({c.x1 - c.x0, c.y1 - c.y0, c.z1 - c.z0});
        // A corner, or a point on an edge, nudged by a tiny amount.
        sh_square const &f = *b.faces[i % 6];
        // On one face, one coordinate is random along e1 when i % 3 == 0 and along e2 when i % 3
        // == 1; the other sits at 0 or the full edge length. When i % 3 == 2 both sit at 0 or the
        // full length. This puts the aim on an edge or at a corner.
        vec aim = f.corner + f.e1 * (f.len1 * (i % 3 == 0 ? uni(0, 1) : (float)(i / 3 % 2))) +
                  f.e2 * (f.len2 * (i % 3 == 1 ? uni(0, 1) : (float)(i / 7 % 2)));
        // Every fourth aim is left exactly on the edge or corner. The rest move by up to 1e-4 of
        // the box size.
        float nudge = size * (i % 4 == 0 ? 0.0f : uni(-1e-4f, 1e-4f));
        aim = aim + vec(uni(-1, 1), uni(-1, 1), uni(-1, 1)) * nudge;
        // One aim in five is thrown anywhere within one box size of the centre instead.
        if (i % 5 == 0) aim = mid + vec(uni(-1, 1), uni(-1, 1), uni(-1, 1)) * size;
        // One origin in nine starts near the centre, usually inside. The others start 0.5 to 4 box
        // sizes away from the aim.
        vec o = i % 9 == 0 ? mid + vec(uni(-0.2f, 0.2f), uni(-0.2f, 0.2f), uni(-0.2f, 0.2f)) * size
                           : aim + vec(uni(-1, 1), uni(-1, 1), uni(-1, 1)) * (size * uni(0.5f, 4));
        vec d = aim - o;
        // Every eleventh direction drops its y part.
        if (i % 11 == 0) d = vec(d.x, 0, d.z);
        line l(o, d * uni(0.05f, 3));
        grazing += nudge != 0.0f;
        float hit = b.collide(l, -1e30f);
        // After a miss, a random distance up to 3 stands in as the cut-off to probe.
        float plane = hit > 0 ? hit : uni(0, 3);
        float cuts[] = {0.0f, 0.01f, -2.0f, plane, std::nextafter(plane, 0.0f), std::nextafter(plane, 1e30f),
                        plane * 0.5f, plane * 2.0f, 1e29f, infinity};
        for (float tmin : {0.0f, 0.01f, -2.0f, std::nextafter(plane, 0.0f)}) {
            float want = b.collide(l, tmin);
            int face = b.lastsurface();
            hits += want > 0;
            for (float below : cuts) {
                if (!(below > 0)) continue;
                // Recasting resets the last-hit face to the face of want, so a refusal can be
                // checked for leaving it untouched.
                b.collide(l, tmin);
                float got = b.collide_below(l, tmin, below);
                // The hit must lie strictly between tmin and the cut-off. Then collide_below()
                // must match both the bits and the face. With tmin = -2 a miss (-1) also falls
                // here, so it must come back as -1.
                if (want > tmin && want < below) {
                    ASSERT_EQ(fbits(got), fbits(want)) << i << " " << tmin << " " << below;
                    ASSERT_EQ(b.lastsurface(), face) << i << " " << tmin << " " << below;
                } else {
                    ASSERT_TRUE(got == -1.0f || fbits(got) == fbits(want)) << i << " " << tmin << " " << below;
                    if (got == -1.0f) {
                        ASSERT_EQ(b.lastsurface(), face) << i;
                    }
                }
                refused += got == -1.0f && want != -1.0f;
            }
        }
    }
    // Floors that prove the lines hit, grazed edges and corners, and triggered refusals.
    EXPECT_GT(hits, 10000);
    EXPECT_GT(grazing, 20000);
    EXPECT_GT(refused, 1000);
}

TEST(Shapes, SkewedSquareBoxEnclosesWhatCollideAccepts)
{
    // Edges (2,0,0) and (1,1,0): collide accepts 0 <= x <= 2, 0 <= x + y <= 2,
    // a region reaching y = -2 and y = 2 that the corners do not span.
    sh_square s(vec(0, 0, 0), vec(2, 0, 0), vec(1, 1, 0));
    // The corners span y from 0 to 1 only. The box must reach the accepted region's extremes at y
    // = -2 and y = 2.
    cube b = onebox(s);
    EXPECT_LE(b.y0, -2 + 1e-5f);
    EXPECT_GE(b.y1, 2 - 1e-5f);
    EXPECT_GE(b.x1, 3 - 1e-5f);  // still holds the corners
    for (int i = 0; i <= 20; i++)
        for (int j = 0; j <= 20; j++) {
            // A grid from x = -0.5 to 2.5 and y = -2.5 to 2.5 covers the accepted region and a
            // margin around it.
            float x = -0.5f + i * 0.15f, y = -2.5f + j * 0.25f;
            float t = s.collide(line(vec(x, y, 4), vec(0, 0, -1)), 0);
            bool accepted = x >= 0 && x <= 2 && x + y >= 0 && x + y <= 2;
            if (std::fabs(x) < 1e-3f || std::fabs(x - 2) < 1e-3f || std::fabs(x + y) < 1e-3f ||
                std::fabs(x + y - 2) < 1e-3f)
                continue;  // rounding at the border decides either way
            EXPECT_EQ(t > 0, accepted) << x << " " << y;
            if (t > 0) {
                EXPECT_TRUE(inside(b, vec(x, y, 4 - t)));
            }
        }
}

TEST(Shapes, TubeSideCapsRimsAndAxisParallelLines)
{
    // The arguments are the position, the frame, radius 1 and height 2, so the tube spans z from 0
    // to 2. There are three surfaces: side 0, base cap 1, top cap 2.
    sh_tube tb(vec(0, 0, 0), axis(), 1, 2);
    EXPECT_EQ(tb.maxsurface(), 3);
    // From z = -5 along (0.05, 0, 1) the base is reached at t = 5, at x = 0.5. Each rim ray meets
    // the side and a cap at once, at (1, 0, 0) and at (1, 0, 2); the expected surface is the cap.
    // A line on x = 1 touches the side and still misses.
    run_cases(tb, {
        {"side", vec(-5, 0, 1), vec(1, 0, 0), 0, 4, 0, vec(-1, 0, 0)},
        {"side from inside", vec(0, 0, 1), vec(0, 1, 0), 0, 1, 0, vec(0, 1, 0)},
        {"base cap", vec(0.25f, 0, -5), vec(0.05f, 0, 1), 0, 5, 1, vec(0, 0, -1)},
        {"top cap", vec(0.25f, 0, 10), vec(0.05f, 0, -1), 0, 8, 2, vec(0, 0, 1)},
        {"base rim", vec(0, 0, -1), vec(1, 0, 1), 0, 1, 1, vec(0, 0, -1)},
        {"top rim", vec(0, 0, 1), vec(1, 0, 1), 0, 1, 2, vec(0, 0, 1)},
        {"tangent to the side", vec(1, -5, 1), vec(0, 1, 0), 0, NONE, -1, vec(Q, 0, 0)},
        {"parallel to the axis", vec(0.5f, 0, -5), vec(0, 0, 1), 0, NONE, -1, vec(Q, 0, 0)},
        {"above the top", vec(-5, 0, 3), vec(1, 0, 0), 0, NONE, -1, vec(Q, 0, 0)},
    });
    expect_box(onebox(tb), -1, 1, -1, 1, 0, 2);
    // Along world -x: X = (0,0,1), Y = (0,1,0), Z = (-1,0,0).
    sh_tube side(vec(0, 0, 0), axis(vec(0, 0, 1), vec(0, 1, 0), vec(-1, 0, 0)), 1, 2);
    // The frame's Z points along -x, so the tube runs from x = 0 to x = -2.
    expect_box(onebox(side), -2, 0, -1, 1, -1, 1);
    // From y = 5 the ray meets the side at y = 1 (t = 4), at x = -1, halfway along the tube.
    run_cases(side, {{"side of the turned tube", vec(-1, 5, 0), vec(0, -1, 0), 0, 4, 0, vec(0, 1, 0)}});
}

TEST(Shapes, LastHitStateIsSavedAndRestored)
{
    sh_tube tb(vec(0, 0, 0), axis(), 1, 2);
    ASSERT_GT(tb.collide(line(vec(0.25f, 0, -5), vec(0.05f, 0, 1)), 0), 0);
    normal_data slot;
    // Saves the last-hit state of the base-cap hit (surface 1) into the slot.
    tb.pushnormal(&slot);
    ASSERT_GT(tb.collide(line(vec(-5, 0, 1), vec(1, 0, 0)), 0), 0);
    EXPECT_EQ(tb.lastsurface(), 0);
    // Restores the saved state, so surface 1 comes back after the side hit replaced it.
    tb.popnormal(&slot);
    EXPECT_EQ(tb.lastsurface(), 1);
    // A miss leaves the state of the last hit.
    EXPECT_EQ(tb.collide(line(vec(-5, 0, 5), vec(1, 0, 0)), 0), NONE);
    EXPECT_EQ(tb.lastsurface(), 1);
}

TEST(Shapes, ElliptubeRadiiAndBox)
{
    // a = 2 along X, b = 1 along Y.
    sh_tube e(vec(0, 0, 0), elliptic_frame(axis(), 2, 1), 2, 3);
    // The radius is 2 and the height 3. The semi-axis 2 is met from x = -5 at t = 3, and the
    // semi-axis 1 from y = -5 at t = 4.
    run_cases(e, {
        // The side normal is the radial direction divided by a, not unit.
        {"along x", vec(-5, 0, 1), vec(1, 0, 0), 0, 3, 0, vec(-1, 0, 0)},
        {"along y", vec(0, -5, 1), vec(0, 1, 0), 0, 4, 0, vec(0, -0.5f, 0)},
    });
    expect_box(onebox(e), -2, 2, -1, 1, 0, 3);
    // a < b: the box reaches b along the unit Y direction.
    sh_tube w(vec(0, 0, 0), elliptic_frame(axis(), 1, 2), 1, 3);
    expect_box(onebox(w), -1, 1, -2, 2, 0, 3);
    EXPECT_EQ(w.collide(line(vec(0, -5, 1), vec(0, 1, 0)), 0), 3);
}

TEST(Shapes, UnindexableBoxesMakeTheShapeUnbounded)
{
    // The shapes here have a zero semi-axis, a zero frame row, an all-zero frame, a NaN corner and
    // an infinite radius. Each must report -1 instead of a box.
    sh_tube flat_b(vec(0, 0, 0), elliptic_frame(axis(), 1, 0), 1, 2);
    EXPECT_EQ(flat_b.cubes(nullptr), -1);
    sh_tube zero_row(vec(0, 0, 0), axis(vec(1, 0, 0), vec(0, 0, 0), vec(0, 0, 1)), 1, 2);
    EXPECT_EQ(zero_row.cubes(nullptr), -1);
    sh_cone zero_frame(vec(0, 0, 0), axis(vec(0, 0, 0), vec(0, 0, 0), vec(0, 0, 0)), 1, 2, 1);
    EXPECT_EQ(zero_frame.cubes(nullptr), -1);
    sh_triangle nan_corner(vec(NAN, 0, 0), vec(0, 0, 0), vec(0, 1, 0));
    EXPECT_EQ(nan_corner.cubes(nullptr), -1);
    sh_sphere huge(vec(0, 0, 0), INFINITY);
    EXPECT_EQ(huge.cubes(nullptr), -1);
}

TEST(Shapes, ConeSideCapsAndNormals)
{
    // Radius 2 at the base, 1 at the top (z = 2): slope k = -1/2.
    sh_cone c(vec(0, 0, 0), axis(), 2, 1, 2);
    // The radius goes from 2 to 1 over height 2: k = (1 - 2)/2.
    EXPECT_FLOAT_EQ(c.k, -0.5f);
    run_cases(c, {
        {"side at z = 1", vec(-5, 0, 1), vec(1, 0, 0), 0, 3.5f, 0, wersor(vec(-2, 0, 1))},
        {"base cap", vec(0.25f, 0, -5), vec(0.05f, 0, 1), 0, 5, 1, vec(0, 0, -1)},
        {"top cap", vec(0.25f, 0, 10), vec(0.05f, 0, -1), 0, 8, 2, vec(0, 0, 1)},
        // Off the axis a parallel line has a positive discriminant and
        // reaches the base; on the axis itself it is zero and nothing hits.
        {"parallel to the axis", vec(0.5f, 0, -5), vec(0, 0, 1), 0, 5, 1, vec(0, 0, -1)},
        {"on the axis", vec(0, 0, -5), vec(0, 0, 1), 0, NONE, -1, vec(Q, 0, 0)},
        {"past the top", vec(-5, 0, 2.5f), vec(1, 0, 0), 0, NONE, -1, vec(Q, 0, 0)},
    });
    // The box is set by the larger radius, 2, at the base.
    expect_box(onebox(c), -2, 2, -2, 2, 0, 2);
}

TEST(Shapes, QuadricBoxesHoldBothEndDiscsForAnyFrame)
{
    axis frames[] = {HPB2axis(30, 40, 50), HPB2axis(-70, 10, 200), HPB2axis(0, 90, 0)};
    for (axis const &f : frames) {
        vec pos(1, 2, 3);
        std::unique_ptr<shape> shapes[] = {
            std::unique_ptr<shape>(new sh_cone(pos, f, 2, 0.5f, 3)),
            std::unique_ptr<shape>(new sh_paraboloid(pos, f, 1, 2, 3)),
            std::unique_ptr<shape>(new sh_paraboloid(pos, f, 2, 0.5f, 3)),
            std::unique_ptr<shape>(new sh_tube(pos, f, 1.5f, 3)),
        };
        // These are the radii of each shape's base and top discs, in the same order as the shapes.
        float r0[] = {2, 1, 2, 1.5f}, r1[] = {0.5f, 2, 0.5f, 1.5f};
        for (int s = 0; s < 4; s++) {
            cube b = onebox(*shapes[s]);
            for (int i = 0; i < 32; i++) {
                // 32 steps of this angle span about one turn.
                float a = i * 0.19634954f;
                vec radial = f.X * std::cos(a) + f.Y * std::sin(a);
                EXPECT_TRUE(inside(b, pos + radial * r0[s])) << s;
                EXPECT_TRUE(inside(b, pos + f.Z * 3 + radial * r1[s])) << s;
            }
        }
    }
}

TEST(Shapes, ParaboloidSideFollowsItsEquation)
{
    // x^2 + y^2 = 1 + 0.75 z^2 between z = 0 and z = 2 (a = 1, b = 2).
    sh_paraboloid p(vec(0, 0, 0), axis(), 1, 2, 2);
    // k = (b² - a²)/h² = (4 - 1)/4.
    EXPECT_FLOAT_EQ(p.k, 0.75f);
    float R = std::sqrt(1.75f);
    // At (-R, 0, 1) the gradient of x² + y² - k z² is (-2R, 0, -2k).
    vec grad = wersor(vec(-2 * R, 0, -2 * 0.75f));  // gradient of x^2 + y^2 - k z^2
    run_cases(p, {
        {"side at z = 1", vec(-5, 0, 1), vec(1, 0, 0), 0, 5 - R, 0, grad},
        {"top cap", vec(-2.5f, 0, 3.5f), vec(1, 0, -1), 0, 1.5f, 2, vec(0, 0, 1)},
        {"base cap before the side", vec(-0.75f, 0, -1), vec(1.5f, 0, 1), 0, 1, 1, vec(0, 0, -1)},
        // A steep line through the throat never meets the side's surface:
        // the discriminant is negative and the caps are not tried.
        {"through both caps", vec(0.25f, 0, -5), vec(0.05f, 0, 1), 0, NONE, -1, vec(Q, 0, 0)},
    });
    expect_box(onebox(p), -2, 2, -2, 2, 0, 2);
}

TEST(Shapes, ClosedParaboloidBulgeStaysInItsBox)
{
    // b < a: x^2 + y^2 = 4 - 0.75 z^2 bulges beyond the frustum of its end
    // squares; tilt it so that the bulge points along a world axis.
    axis f = HPB2axis(0, 0, 45);
    // Keeps the tilted frame's rows but reorders them, and negates the new Z.
    f = axis(f.X, f.Z, f.Y * -1.0f);
    vec pos(0, 0, 0);
    sh_paraboloid p(pos, f, 2, 1, 2);
    cube b = onebox(p);
    for (int i = 0; i <= 20; i++) {
        float z = i * 0.1f;
        // With a = 2 and b = 1, the radius squared is 4 - 0.75 z². Points are sampled on 21 levels
        // with 16 angles each, and the looser 1e-4 tolerance is used.
        float rad = std::sqrt(4 - 0.75f * z * z);
        for (int j = 0; j < 16; j++) {
            float a = j * 0.39269908f;
            vec q = pos + f.Z * z + (f.X * std::cos(a) + f.Y * std::sin(a)) * rad;
            EXPECT_TRUE(inside(b, q, 1e-4f)) << z << " " << a;
        }
    }
}

TEST(Shapes, SpotConeKeepsTheUpperHalfOnly)
{
    // Only the opening angle is passed. The cone is |r| = k z with k its tangent, and only z > 0
    // counts.
    sh_spotcone s(vec(0, 0, 0), axis(), 0.4636476f);  // tan = 0.5
    float k = s.k;
    EXPECT_NEAR(k, 0.5f, 1e-6f);
    run_cases(s, {
        {"through the upper cone", vec(-5, 0, 2), vec(1, 0, 0), 0, 5 - 2 * k, -1, vec(Q, 0, 0)},
        {"up from below the apex", vec(0.5f, 0, -10), vec(0, 0, 1), 0, 10 + 0.5f / k, -1, vec(Q, 0, 0)},
        {"starting inside", vec(0, 0, 5), vec(1, 0, 0), 0, NONE, -1, vec(Q, 0, 0)},
        {"mirrored half only", vec(-5, 0, -2), vec(1, 0, 0), 0, NONE, -1, vec(Q, 0, 0)},
    });
    // At z = 2 the chord inside the cone runs from -2k to 2k, a length of 4k.
    EXPECT_NEAR(s.raylenin(line(vec(-5, 0, 2), vec(1, 0, 0))), 4 * k, 1e-5f);
    // At z = 5 the cone's whole chord is 2·5k = 10k wide.
    EXPECT_NEAR(s.raylenout(line(vec(0, 0, 5), vec(1, 0, 0))), 10 * k, 1e-5f);
    // At y = 5 the line passes beside the cone, whose radius at that height is 1.
    EXPECT_EQ(s.raylenin(line(vec(-5, 5, 2), vec(1, 0, 0))), NONE);
    // The entry point of the first case, stepped inwards, lies inside.
    vec q(-2 * k, 0, 2);
    // The point on the surface is moved by 0.1·(1, 0, k) and ends strictly inside.
    s.inside(q);
    EXPECT_NEAR(q.x, -2 * k + 0.1f, 1e-6f);
    EXPECT_NEAR(q.z, 2 + 0.1f * k, 1e-6f);
    EXPECT_LT(q.x * q.x, k * k * q.z * q.z);
    // The expected box covers ±k sideways and runs only up to z = 1.
    expect_box(onebox(s), -k, k, -k, k, 0, 1);
}

TEST(Shapes, BoxFacesNormalsAndEdgeTies)
{
    // Full extents 2, 4, 6 give half-sizes 1, 2, 3. The faces are numbered -z, -x, -y, +y, +x, +z.
    sh_box b(vec(0, 0, 0), axis(), 2, 4, 6);
    EXPECT_EQ(b.maxsurface(), 6);
    // From z = -10 the -z face at z = -3 is hit at t = 7. Both edge rays hit a point shared by two
    // faces, and each reports the lower-numbered face: 0 over 1, and 4 over 5. The miss ray at y =
    // 2.5 passes the half-size 2.
    run_cases(b, {
        {"-z face", vec(0, 0, -10), vec(0, 0, 1), 0, 7, 0, vec(0, 0, -1)},
        {"-x face", vec(-10, 0, 0), vec(1, 0, 0), 0, 9, 1, vec(-1, 0, 0)},
        {"-y face", vec(0, -10, 0), vec(0, 1, 0), 0, 8, 2, vec(0, -1, 0)},
        {"+y face", vec(0, 10, 0), vec(0, -1, 0), 0, 8, 3, vec(0, 1, 0)},
        {"+x face", vec(10, 0, 0), vec(-1, 0, 0), 0, 9, 4, vec(1, 0, 0)},
        {"+z face", vec(0, 0, 10), vec(0, 0, -1), 0, 7, 5, vec(0, 0, 1)},
        {"from inside", vec(0, 0, 0), vec(1, 0, 0), 0, 1, 4, vec(1, 0, 0)},
        {"edge of -z and -x", vec(-6, 0, -8), vec(1, 0, 1), 0, 5, 0, vec(0, 0, -1)},
        {"edge of +x and +z", vec(6, 0, 8), vec(-1, 0, -1), 0, 5, 4, vec(1, 0, 0)},
        {"miss", vec(-10, 2.5f, 0), vec(1, 0, 0), 0, NONE, -1, vec(Q, 0, 0)},
    });
    expect_box(onebox(b), -1, 1, -2, 2, -3, 3);
    vec a, c, d, e;
    // A box reports no corners.
    EXPECT_EQ(b.corners(&a, &c, &d, &e), 0);
}

TEST(Shapes, TurnedBoxBoxHoldsItsEightCorners)
{
    axis f = HPB2axis(20, 35, -15);
    sh_box b(vec(1, 1, 1), f, 1, 2, 3);
    cube c = onebox(b);
    for (int i = 0; i < 8; i++) {
        // Each bit of i picks one sign per frame axis, using the half-extents 0.5, 1 and 1.5.
        vec p = vec(1, 1, 1) + f.X * ((i & 1) ? 0.5f : -0.5f) + f.Y * ((i & 2) ? 1.0f : -1.0f) +
                f.Z * ((i & 4) ? 1.5f : -1.5f);
        EXPECT_TRUE(inside(c, p));
    }
    float xs[8];
    for (int i = 0; i < 8; i++)
        xs[i] = 1 + f.X.x * ((i & 1) ? 0.5f : -0.5f) + f.Y.x * ((i & 2) ? 1.0f : -1.0f) +
                f.Z.x * ((i & 4) ? 1.5f : -1.5f);
    // The x range must equal the corners' extremes, so it is a tight box and not only an enclosing
    // one.
    EXPECT_NEAR(c.x1, *std::max_element(xs, xs + 8), 1e-5f);
    EXPECT_NEAR(c.x0, *std::min_element(xs, xs + 8), 1e-5f);
}

TEST(Shapes, OnlyTheSquareHasCorners)
{
    std::unique_ptr<shape> all[] = {
        std::unique_ptr<shape>(new sh_sphere(vec(0, 0, 0), 1)),
        std::unique_ptr<shape>(new sh_triangle(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0))),
        std::unique_ptr<shape>(new sh_circle(vec(0, 0, 1), vec(0, 0, 0), 1)),
        std::unique_ptr<shape>(new sh_tube(vec(0, 0, 0), axis(), 1, 1)),
        std::unique_ptr<shape>(new sh_cone(vec(0, 0, 0), axis(), 1, 0, 1)),
        std::unique_ptr<shape>(new sh_paraboloid(vec(0, 0, 0), axis(), 1, 1, 1)),
        std::unique_ptr<shape>(new sh_ellipsoid(vec(0, 0, 0), axis(), 1, 1, 1)),
    };
    vec a, b, c, d;
    // All seven shapes, the cone with a zero top radius included, report 0 corners.
    for (auto &s : all) EXPECT_EQ(s->corners(&a, &b, &c, &d), 0);
}
