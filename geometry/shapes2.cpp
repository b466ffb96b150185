// The round kinds: sphere, inside-out sphere and ellipsoid.
#include <cmath>

#include "geometry/shapes.h"
#include "geometry/sphere_hit.h"

sh_sphere::sh_sphere(vec const &centre, float radius) : r(radius), rr(radius * radius), ctr(centre) {}

float sh_sphere::collide(line const &l, float tmin) { return sphere_hit(ctr, rr, l, tmin); }

void sh_sphere::normal(vec const &p, vec &out) { out = (p - ctr) / r; }

// Returns -1 when cube_usable rejects the box, otherwise 1; a null buf only asks whether the box
// is usable.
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

// The negation of sh_sphere::normal, so a hit seen from inside gets a normal facing the viewer.
void sh_insphere::normal(vec const &p, vec &out) { out = (ctr - p) / r; }

sh_ellipsoid::sh_ellipsoid(vec const &centre, axis const &frame, float a, float b, float c)
    : ra(a), rb(b), rc(c), pos(centre), sax(frame.X / a, frame.Y / b, frame.Z / c)
{
    nax = (axis() / sax) * sax;
}

float sh_ellipsoid::collide(line const &l, float tmin)
{
    // In sax's scaled coordinates the ellipsoid is the unit sphere, so |q + t dd|^2 = 1 gives the
    // quadratic; the map is linear, so its root t holds for the world line too.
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
