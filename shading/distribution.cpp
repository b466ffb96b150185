#include "shading/distribution.h"

#include <cmath>
#include <cstdlib>

#include "geometry/misc.h"
#include "geometry/pi.h"

float distribution::random() const { return randfrac(); }

float di_uni::random() const { return randfrac() * range; }

di_cosa::di_cosa(float spread) : range((float)((double)spread / HALF_PI_D)) {}

float di_cosa::random(float x) const { return (float)std::asin((double)x) * range; }

float di_cosa::random() const
{
    float u = randfrac();
    return (float)std::asin((double)u) * range;
}

namespace {

// One point of the integer cube [-(2^30 - 1), 2^30]^3 inside the ball of
// radius 2^30; answers its squared length. Draws x, then y, then z.
float ballpoint(vec *out)
{
    float sq;
    do {
        out->x = (float)(rand() - 1073741823);
        out->y = (float)(rand() - 1073741823);
        out->z = (float)(rand() - 1073741823);
        sq = out->x * out->x + out->y * out->y + out->z * out->z;
    } while (sq > 1.1529215e18f || sq == 0.0f);
    return sq;
}

// sqrt(1 - c^2), zero where rounding pushes |c| past 1.
inline float sine_of(float c)
{
    float s = 1.0f - c * c;
    return s > 0.0f ? (float)std::sqrt(s) : 0.0f;
}

// Some unit vector perpendicular to n, for when the caller's tangent gives
// no direction.
inline vec anyperpendicular(vec const &n)
{
    axis f;
    vec2axisz(n, &f);
    return wersor(f.X);
}

} // namespace

void randomdirvec(vec *out)
{
    float sq = ballpoint(out);
    *out /= (float)std::sqrt(sq);
}

void randomvec(vec const &ax, float c, vec *out)
{
    ballpoint(out);
    *out -= ax * skalar(*out, ax);
    float len = (float)std::sqrt(skalar(*out, *out));
    if (!(len > 0.0f) || !std::isfinite(len)) {
        // The draw fell on the axis itself.
        *out = anyperpendicular(ax);
        len = 1.0f;
    }
    *out = *out * (sine_of(c) / len) + ax * c;
}

void deterministicvec(vec const &n, vec const &t, float a, float c, vec *out)
{
    vec v = normal(t, n);
    if (!((float)std::sqrt(skalar(v, v)) > 1e-7f)) v = normal(anyperpendicular(n), n);
    vec w = normal(n, v);
    wersor(&v);
    wersor(&w);
    float ca = (float)std::cos((double)a), sa = (float)std::sin((double)a);
    *out = (w * ca + v * sa) * sine_of(c) + n * c;
}

void randomihemivec(vec const &n, vec const &t, vec *out)
{
    float u1 = randfrac();
    float u2 = randfrac();
    deterministicvec(n, t, 2.0f * PI_F * u2, (float)std::sqrt(u1), out);
}

void randomhemivec(vec const &n, vec *out)
{
    randomdirvec(out);
    float dot = skalar(n, *out);
    if (dot < 0.0f) *out -= n * (2.0f * dot);
}

float fee(int base, int i)
{
    if (base < 2) return 0.0f;
    float f = 1.0f / (float)base, p = f, r = 0.0f;
    while (i > 0) {
        r += (float)(i % base) * p;
        i /= base;
        p *= f;
    }
    return r;
}

namespace {

// The incremental radical-inverse step with inverse base f: add f unless
// that carries, else find the digit where the carry stops. Computed in
// extended precision so that long sequences keep their digits.
float radicalstep(long double f, float xf)
{
    // From 1 upwards the carry search would never end.
    if (xf >= 1.0f) xf = 0.0f;
    long double x = xf;
    long double r = 1.0L - x - (long double)1e-10f;
    if (f < r) return (float)(x + f);
    long double h = f, hh;
    do {
        hh = h;
        h = hh * f;
    } while (h >= r);
    return (float)(x + hh + h - 1.0L);
}

} // namespace

float feep(int base, float x)
{
    if (base < 2) return x;
    return radicalstep((long double)(1.0f / (float)base), x);
}

float feep2(float x) { return radicalstep(0.5L, x); }

float feep3(float x) { return radicalstep((long double)0.33333334f, x); }
