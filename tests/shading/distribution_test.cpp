// Sampling: the exact rand() draws each function makes (replayed from a
// forked copy of the process, which shares the rand() state), the shapes of
// the distributions, and the radical-inverse steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

#include "fork_child.h"
#include "geometry/misc.h"
#include "shading/distribution.h"

namespace {

// How many draws a call made (draws_since under this file's name).
int draws_made(std::vector<int> const &before) { return draws_since(before); }

double frac(int r) { return r * (1.0 / 2147483648.0); }

// The uniform direction's rejection replayed from the peeked draws in double
// precision: three draws a point, centred, until one lies in the ball. The
// accepted point goes to x, y, z; the answer is the number of draws used.
size_t replay_ball(std::vector<int> const &v, double &x, double &y, double &z)
{
    size_t i = 0;
    do {
        x = v[i] - 1073741823.0;
        y = v[i + 1] - 1073741823.0;
        z = v[i + 2] - 1073741823.0;
        i += 3;
    } while (x * x + y * y + z * z > 1152921504606846976.0);
    return i;
}

vec unitv(double x, double y, double z)
{
    double l = std::sqrt(x * x + y * y + z * z);
    return vec((float)(x / l), (float)(y / l), (float)(z / l));
}

void expect_near_vec(vec const &a, vec const &b, float tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

float len(vec const &v) { return std::sqrt(skalar(v, v)); }

} // namespace

TEST(Sampling, RandomFractionIsOneDrawScaledBy2PowMinus31)
{
    std::vector<int> v = peek_rand(3);
    distribution d;
    di_uni u;
    u.range = 4;
    EXPECT_FLOAT_EQ(d.random(), (float)frac(v[0]));
    EXPECT_FLOAT_EQ(u.random(), 4 * (float)frac(v[1]));
    EXPECT_EQ(d.random(0.25f), 0.25f);
    EXPECT_EQ(u.random(0.25f), 1.0f);
    EXPECT_EQ(draws_made(v), 2);
}

TEST(Sampling, UniformDirectionDrawsXYZAndRejectsOutsideTheBall)
{
    for (int call = 0; call < 50; call++) {
        std::vector<int> v = peek_rand(60);
        // The same rejection, worked out here in double precision.
        double x, y, z;
        size_t i = replay_ball(v, x, y, z);
        vec out;
        randomdirvec(&out);
        expect_near_vec(out, unitv(x, y, z), 1e-6f);
        EXPECT_EQ(draws_made(v), (int)i);
    }
}

TEST(Sampling, CosineWeightedDirectionDrawsCosineBeforeAzimuth)
{
    for (int call = 0; call < 20; call++) {
        std::vector<int> v = peek_rand(3);
        double u1 = frac(v[0]), u2 = frac(v[1]);
        vec out;
        // About +z with the tangent +x: azimuth 0 is +x, a quarter turn is
        // x cross z = -y.
        randomihemivec(vec(0, 0, 1), vec(1, 0, 0), &out);
        double s = std::sqrt(1 - u1), a = 2 * M_PI * u2;
        expect_near_vec(out, vec((float)(s * std::cos(a)), (float)(-s * std::sin(a)), (float)std::sqrt(u1)), 2e-6f);
        EXPECT_EQ(draws_made(v), 2);
    }
}

TEST(Sampling, DirectionAtACosineDrawsLikeTheUniformOne)
{
    vec ax = unitv(1, 2, 2);
    for (int call = 0; call < 20; call++) {
        std::vector<int> v = peek_rand(60);
        double x, y, z;
        size_t i = replay_ball(v, x, y, z);
        // The drawn point's part perpendicular to the axis, at cosine 0.6.
        double d = x * ax.x + y * ax.y + z * ax.z;
        vec perp = unitv(x - d * ax.x, y - d * ax.y, z - d * ax.z);
        vec out;
        randomvec(ax, 0.6f, &out);
        expect_near_vec(out, perp * 0.8f + ax * 0.6f, 2e-6f);
        EXPECT_EQ(draws_made(v), (int)i);
    }
}

TEST(Sampling, CosineShaperDrawsOnce)
{
    di_cosa quarter(1.570796326795f);
    EXPECT_FLOAT_EQ(quarter.range, 1.0f);
    EXPECT_FLOAT_EQ(quarter.random(1.0f), 1.5707964f);
    di_cosa c(0.5f);
    std::vector<int> v = peek_rand(2);
    EXPECT_FLOAT_EQ(c.random(), (float)(std::asin(frac(v[0])) * 0.5 / (M_PI / 2)));
    EXPECT_EQ(draws_made(v), 1);
}

TEST(Sampling, DistributionsHaveTheirMeansAndSpreads)
{
    const int N = 20000;
    // Uniform over the sphere: zero mean, a third of the square per axis.
    double m[3] = {0, 0, 0}, q[3] = {0, 0, 0};
    for (int i = 0; i < N; i++) {
        vec v;
        randomdirvec(&v);
        ASSERT_NEAR(len(v), 1, 1e-6f);
        m[0] += v.x, m[1] += v.y, m[2] += v.z;
        q[0] += v.x * v.x, q[1] += v.y * v.y, q[2] += v.z * v.z;
    }
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(m[k] / N, 0, 0.02);  // 5 sigma
        EXPECT_NEAR(q[k] / N, 1.0 / 3, 0.01);
    }

    // Cosine-weighted about n: E[cos] = 2/3, E[cos^2] = 1/2, no tangential bias.
    vec n = unitv(1, -1, 2), t(0, 1, 0);
    double c1 = 0, c2 = 0, side = 0;
    vec tp = unitv(-n.x * n.y, 1 - n.y * n.y, -n.z * n.y);  // t's part perpendicular to n
    for (int i = 0; i < N; i++) {
        vec v;
        randomihemivec(n, t, &v);
        ASSERT_NEAR(len(v), 1, 2e-6f);
        double c = skalar(v, n);
        ASSERT_GE(c, 0);
        c1 += c;
        c2 += c * c;
        side += skalar(v, tp);
    }
    EXPECT_NEAR(c1 / N, 2.0 / 3, 0.01);
    EXPECT_NEAR(c2 / N, 0.5, 0.01);
    EXPECT_NEAR(side / N, 0, 0.02);

    // At a fixed cosine: every direction on the cone, azimuths even.
    double across = 0, across2 = 0;
    for (int i = 0; i < N / 4; i++) {
        vec v;
        randomvec(n, 0.3f, &v);
        ASSERT_NEAR(skalar(v, n), 0.3f, 1e-5f);
        ASSERT_NEAR(len(v), 1, 1e-5f);
        across += skalar(v, tp);
        across2 += skalar(v, tp) * skalar(v, tp);
    }
    EXPECT_NEAR(across / (N / 4), 0, 0.03);
    EXPECT_NEAR(across2 / (N / 4), (1 - 0.09) / 2, 0.02);

    // Uniform hemisphere: E[cos] = 1/2.
    double h = 0;
    for (int i = 0; i < N; i++) {
        vec v;
        randomhemivec(n, &v);
        ASSERT_GE(skalar(v, n), 0);
        h += skalar(v, n);
    }
    EXPECT_NEAR(h / N, 0.5, 0.01);

    // Arc-sine shaper: E[asin u] = pi/2 - 1, scaled to the spread.
    di_cosa sh(2.0f);
    double s = 0;
    for (int i = 0; i < N; i++) s += sh.random();
    EXPECT_NEAR(s / N, (M_PI / 2 - 1) * 2 / (M_PI / 2), 0.01);
}

TEST(Sampling, FixedDirectionFollowsTheTangentFrame)
{
    vec n(0, 0, 1), t(3, 0, 1);
    vec o;
    deterministicvec(n, t, 0, 0, &o);  // t's part perpendicular to n
    expect_near_vec(o, vec(1, 0, 0), 1e-6f);
    deterministicvec(n, t, 1.5707964f, 0, &o);  // unit(t x n)
    expect_near_vec(o, vec(0, -1, 0), 1e-6f);
    deterministicvec(n, t, 0.7f, 1, &o);
    expect_near_vec(o, n, 1e-6f);
    deterministicvec(n, t, 0.0f, 0.5f, &o);
    expect_near_vec(o, vec(0.8660254f, 0, 0.5f), 1e-6f);
}

TEST(Sampling, DegenerateFramesStillGiveUnitDirections)
{
    vec n = unitv(1, 2, 3);
    vec o;
    // Tangent along the normal, or none at all.
    for (vec t : {n, n * -4.0f, vec(0, 0, 0)}) {
        for (float c : {0.0f, 0.3f, 0.999f}) {
            deterministicvec(n, t, 1.1f, c, &o);
            EXPECT_NEAR(len(o), 1, 1e-5f);
            EXPECT_NEAR(skalar(o, n), c, 1e-5f);
        }
        randomihemivec(n, t, &o);
        EXPECT_NEAR(len(o), 1, 1e-5f);
        EXPECT_GE(skalar(o, n), 0);
    }
    // A cosine rounded past 1 takes no square root of a negative number.
    deterministicvec(n, vec(1, 0, 0), 0.3f, 1.0000001f, &o);
    EXPECT_FALSE(std::isnan(o.x) || std::isnan(o.y) || std::isnan(o.z));
    randomvec(n, -1.0000001f, &o);
    EXPECT_FALSE(std::isnan(o.x) || std::isnan(o.y) || std::isnan(o.z));
    EXPECT_NEAR(skalar(o, n), -1, 1e-5f);
}

TEST(Sampling, RadicalInverseStepsFromZero)
{
    float want2[] = {0.5f, 0.25f, 0.75f, 0.125f, 0.625f, 0.375f, 0.875f, 0.0625f};
    float x = 0;
    for (float w : want2) {
        x = feep2(x);
        EXPECT_FLOAT_EQ(x, w);
    }
    float want3[] = {1 / 3.0f, 2 / 3.0f, 1 / 9.0f, 4 / 9.0f, 7 / 9.0f, 2 / 9.0f, 5 / 9.0f, 8 / 9.0f, 1 / 27.0f};
    x = 0;
    for (float w : want3) {
        x = feep3(x);
        EXPECT_NEAR(x, w, 1e-6f);
    }
    EXPECT_FLOAT_EQ(feep2(0.5f), 0.25f);
    // From an arbitrary start: 0.8 = 0.110011..b continues to 0.001011..b.
    EXPECT_NEAR(feep2(0.8f), 0.175f, 1e-6f);
    EXPECT_NEAR(feep2(0.3f), 0.8f, 1e-6f);
}

TEST(Sampling, RadicalInverseStepsMatchTheDigitReversal)
{
    // The n-th element of the base-b sequence is n's digits mirrored about
    // the point; 4096 base-2 steps stay exact.
    float x = 0;
    std::set<float> seen;
    for (int i = 1; i < 4096; i++) {
        x = feep2(x);
        double r = 0, f = 0.5;
        for (int k = i; k; k /= 2, f *= 0.5) r += (k % 2) * f;
        ASSERT_EQ(x, (float)r) << i;
        seen.insert(x);
        EXPECT_EQ(fee(2, i), (float)r);
    }
    EXPECT_EQ(seen.size(), 4095u);
    x = 0;
    for (int i = 1; i < 729; i++) {
        x = feep3(x);
        double r = 0, f = 1.0 / 3;
        for (int k = i; k; k /= 3, f /= 3) r += (k % 3) * f;
        ASSERT_NEAR(x, r, 1e-5) << i;  // 1/3 is the float 0.33333334
        EXPECT_NEAR(feep(3, x == 0 ? 0 : x), feep3(x), 0);
    }
}

TEST(Sampling, RadicalInverseStepsFromOneOrMoreRestart)
{
    EXPECT_FLOAT_EQ(feep2(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(feep2(7.5f), 0.5f);
    EXPECT_NEAR(feep3(1.0f), 1 / 3.0f, 1e-7f);
    EXPECT_FLOAT_EQ(feep2(INFINITY), 0.5f);
    // The largest fraction below 1 still ends.
    float top = feep2(0.99999994f);
    EXPECT_GE(top, 0.0f);
    EXPECT_LT(top, 1.0f);
    EXPECT_FLOAT_EQ(feep(1, 0.3f), 0.3f);  // no base below 2
}
