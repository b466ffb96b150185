// The round kinds: sphere, inside-out sphere and ellipsoid.
#include <cmath>

#include "geometry/shapes.h"

namespace {

// Roots of a t^2 + b t + c = 0 as the textbook formula gives them; a tangent
// (zero discriminant) hits. The nearer root beyond tmin, or -1.
inline float nearroot(float a, float b, float c, float tmin)
{
    float disc = b * b - 4.0f * a * c;
    if (!(disc >= 0.0f)) return -1.0f;
    float s = (float)std::sqrt(disc);
    float t1 = (-b - s) / (2.0f * a), t2 = (s - b) / (2.0f * a);
    float best = infinity;
    if (t1 > tmin && t1 < best) best = t1;
    if (t2 > tmin && t2 < best) best = t2;
    return best == infinity ? -1.0f : best;
}

} // namespace

sh_sphere::sh_sphere(vec const &centre, float radius) : r(radius), rr(radius * radius), ctr(centre) {}

float sh_sphere::collide(line const &l, float tmin)
{
    vec oc = l.origin - ctr;
    float a = skalar(l.direction, l.direction);
    float b = 2.0f * skalar(l.direction, oc);
    float c = skalar(oc, oc) - rr;
    return nearroot(a, b, c, tmin);
}

void sh_sphere::normal(vec const &p, vec &out) { out = (p - ctr) / r; }

int sh_sphere::cubes(cube *buf)
{
    // A negative radius is the same sphere; its box must not come out inverted.
    float ar = std::fabs(r);
    cube c;
    c.x0 = ctr.x - ar;
    c.x1 = ctr.x + ar;
    c.y0 = ctr.y - ar;
    c.y1 = ctr.y + ar;
    c.z0 = ctr.z - ar;
    c.z1 = ctr.z + ar;
    if (!cube_usable(c)) return -1;
    if (buf) *buf = c;
    return 1;
}

void sh_insphere::normal(vec const &p, vec &out) { out = (ctr - p) / r; }

sh_ellipsoid::sh_ellipsoid(vec const &centre, axis const &frame, float a, float b, float c)
    : ra(a), rb(b), rc(c), pos(centre), sax(frame.X / a, frame.Y / b, frame.Z / c)
{
    nax = (axis() / sax) * sax;
}

float sh_ellipsoid::collide(line const &l, float tmin)
{
    vec q = (l.origin - pos) / sax;
    vec dd = l.direction / sax;
    float a = skalar(dd, dd);
    float b = 2.0f * skalar(dd, q);
    float c = skalar(q, q) - 1.0f;
    return nearroot(a, b, c, tmin);
}

void sh_ellipsoid::normal(vec const &p, vec &out)
{
    vec q = (p - pos) / sax;
    out = wersor(q * sax);
}
