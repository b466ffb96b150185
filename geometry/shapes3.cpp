// The capped quadrics of revolution about a frame's Z row: tube, cone,
// paraboloid, and the uncapped cone of a spot light's glow.
#include <cmath>

#include "geometry/shapes.h"

namespace {

// A line in a frame's local coordinates.
struct localline {
    float ox, oy, oz, dx, dy, dz;
    localline(line const &l, vec const &pos, axis const &ax)
    {
        vec o = (l.origin - pos) / ax;
        vec d = l.direction / ax;
        ox = o.x; oy = o.y; oz = o.z;
        dx = d.x; dy = d.y; dz = d.z;
    }
};

// The shared hit rule of the capped kinds. Caps are closed discs, the side is
// open between them, and each later candidate must be strictly nearer, so at
// a rim the cap wins and the base wins over the top. Without a positive
// discriminant nothing is tried, not even the caps.
float capped(localline const &L, float a, float b, float c, float r0sq, float r1sq, float h, float tmin,
             unsigned char &lastsurf)
{
    float disc = b * b - 4.0f * a * c;
    if (!(disc > 0.0f)) return -1.0f;
    float s = (float)std::sqrt(disc);
    float t1 = (-b - s) / (2.0f * a), t2 = (s - b) / (2.0f * a);
    float best = infinity;
    unsigned char surf = 0;

    float tb = -L.oz / L.dz;
    float px = L.ox + L.dx * tb, py = L.oy + L.dy * tb;
    if (px * px + py * py <= r0sq && tb > tmin) {
        best = tb;
        surf = 1;
    }
    float tt = (h - L.oz) / L.dz;
    px = L.ox + L.dx * tt;
    py = L.oy + L.dy * tt;
    if (px * px + py * py <= r1sq && tt > tmin && tt < best) {
        best = tt;
        surf = 2;
    }
    float z = L.oz + L.dz * t1;
    if (0.0f < z && z < h && t1 > tmin && t1 < best) {
        best = t1;
        surf = 0;
    }
    z = L.oz + L.dz * t2;
    if (0.0f < z && z < h && t2 > tmin && t2 < best) {
        best = t2;
        surf = 0;
    }
    if (best == infinity) return -1.0f;
    lastsurf = surf;
    return best;
}

// The box of the two end squares of half-widths r0 (local z 0) and r1
// (local z h). The local-to-world map is the inverse of the frame's matrix,
// so a frame with a scaled row (the elliptic kinds) still gets the true
// extent; a singular frame gives no finite box and so no box at all.
int endbox(vec const &pos, axis const &ax, float r0, float r1, float h, cube *buf)
{
    vec yz = normal(ax.Y, ax.Z), zx = normal(ax.Z, ax.X), xy = normal(ax.X, ax.Y);
    float det = skalar(ax.X, yz);
    cube c;
    for (int i = 0; i < 8; i++) {
        float w = (i & 4) ? h : 0.0f;
        float rad = (i & 4) ? r1 : r0;
        float u = (i & 1) ? rad : -rad, v = (i & 2) ? rad : -rad;
        vec p = pos + (yz * u + zx * v + xy * w) / det;
        if (i == 0) c.set(p);
        else c.expand(p);
    }
    if (!cube_usable(c)) return -1;
    if (buf) *buf = c;
    return 1;
}

// Foot of the perpendicular from p to the axis through pos along z.
inline vec axisfoot(vec const &p, vec const &pos, vec const &z) { return pos + z * skalar(p - pos, z); }

} // namespace

// ---------------------------------------------------------------- tube

sh_tube::sh_tube(vec const &p, axis const &frame, float radius, float height)
    : caprings(0), siderows(0), columns(0), pos(p), ax(frame), r(radius), rr(radius * radius), h(height)
{
}

float sh_tube::collide(line const &l, float tmin)
{
    localline L(l, pos, ax);
    float a = L.dx * L.dx + L.dy * L.dy;
    float b = 2.0f * (L.dx * L.ox + L.dy * L.oy);
    float c = L.ox * L.ox + L.oy * L.oy - rr;
    return capped(L, a, b, c, rr, rr, h, tmin, lastsurf);
}

void sh_tube::normal(vec const &p, vec &out)
{
    switch (lastsurf) {
    case 0: out = (p - axisfoot(p, pos, ax.Z)) / r; break;
    case 1: out = -ax.Z; break;
    case 2: out = ax.Z; break;
    default: break;
    }
}

int sh_tube::cubes(cube *buf) { return endbox(pos, ax, r, r, h, buf); }

// ---------------------------------------------------------------- cone

sh_cone::sh_cone(vec const &p, axis const &frame, float ra, float rb, float height)
    : h(height), ax(frame), r1(ra), r2(rb), pos(p)
{
    k = (r2 - r1) / h;
    k2 = k * k;
}

float sh_cone::collide(line const &l, float tmin)
{
    localline L(l, pos, ax);
    float rho = r1 + k * L.oz;
    float a = L.dx * L.dx + L.dy * L.dy - k2 * L.dz * L.dz;
    float b = 2.0f * (L.dx * L.ox + L.dy * L.oy - rho * k * L.dz);
    float c = L.ox * L.ox + L.oy * L.oy - rho * rho;
    return capped(L, a, b, c, r1 * r1, r2 * r2, h, tmin, lastsurf);
}

void sh_cone::normal(vec const &p, vec &out)
{
    switch (lastsurf) {
    case 0: {
        vec u = wersor(p - axisfoot(p, pos, ax.Z));
        out = wersor(u - ax.Z * k);
        break;
    }
    case 1: out = -ax.Z; break;
    case 2: out = ax.Z; break;
    default: break;
    }
}

int sh_cone::cubes(cube *buf) { return endbox(pos, ax, r1, r2, h, buf); }

// ---------------------------------------------------------------- spot cone

sh_spotcone::sh_spotcone(vec const &apex, axis const &frame, float angle)
    : sh_cone(apex, frame, 0.0f, (float)std::tan((double)angle), 1.0f)
{
}

void sh_spotcone::coefficients(line const &l, float &a, float &b, float &c, float &oz, float &dz) const
{
    localline L(l, pos, ax);
    a = L.dx * L.dx + L.dy * L.dy - k2 * L.dz * L.dz;
    b = 2.0f * (L.dx * L.ox + L.dy * L.oy - k2 * L.dz * L.oz);
    c = L.ox * L.ox + L.oy * L.oy - k2 * L.oz * L.oz;
    oz = L.oz;
    dz = L.dz;
}

float sh_spotcone::collide(line const &l, float tmin)
{
    float a, b, c, oz, dz;
    coefficients(l, a, b, c, oz, dz);
    float disc = b * b - 4.0f * a * c;
    // Roots of opposite sign: the line crosses both halves of the double
    // cone, or starts inside and leaves through the side.
    if (!(disc > 0.0f) || !(c * a > 0.0f)) return -1.0f;
    float s = (float)std::sqrt(disc);
    float t1 = (-b - s) / (2.0f * a), t2 = (s - b) / (2.0f * a);
    float best = infinity;
    if (!(oz + dz * t1 < 0.0f) && t1 > tmin && t1 < best) best = t1;
    if (!(oz + dz * t2 < 0.0f) && t2 > tmin && t2 < best) best = t2;
    return best == infinity ? -1.0f : best;
}

float sh_spotcone::raylenin(line const &l)
{
    float a, b, c, oz, dz;
    coefficients(l, a, b, c, oz, dz);
    float disc = b * b - 4.0f * a * c;
    if (!(disc > 0.0f)) return -1.0f;
    float s = (float)std::sqrt(disc);
    float t1 = (-b - s) / (2.0f * a), t2 = (s - b) / (2.0f * a);
    if (oz + dz * t1 < 0.0f) t1 = -1.0f;
    if (oz + dz * t2 < 0.0f) t2 = -1.0f;
    return std::fabs(t2 - t1);
}

void sh_spotcone::inside(vec &p)
{
    vec u = wersor(p - axisfoot(p, pos, ax.Z));
    p = p - (u - ax.Z * k) / 10.0f;
}

// ---------------------------------------------------------------- paraboloid

sh_paraboloid::sh_paraboloid(vec const &p, axis const &frame, float ra, float rb, float height)
    : pos(p), ax(frame), a(ra), a2(ra * ra), b(rb), h(height)
{
    k = (b * b - a2) / (h * h);
}

float sh_paraboloid::collide(line const &l, float tmin)
{
    localline L(l, pos, ax);
    float qa = L.dx * L.dx + L.dy * L.dy - k * L.dz * L.dz;
    float qb = 2.0f * (L.dx * L.ox + L.dy * L.oy - k * L.dz * L.oz);
    float qc = L.ox * L.ox + L.oy * L.oy - k * L.oz * L.oz - a2;
    return capped(L, qa, qb, qc, a2, b * b, h, tmin, lastsurf);
}

void sh_paraboloid::normal(vec const &p, vec &out)
{
    switch (lastsurf) {
    case 0: {
        float s = skalar(p - pos, ax.Z);
        float R = (float)std::sqrt(k * s * s + a2);
        vec u = wersor(p - axisfoot(p, pos, ax.Z));
        out = wersor(u - ax.Z * (k * s / R));
        break;
    }
    case 1: out = -ax.Z; break;
    case 2: out = ax.Z; break;
    default: break;
    }
}

int sh_paraboloid::cubes(cube *buf)
{
    // With b < a the side bulges beyond the frustum of the two end squares
    // (its radius is concave in z), which a tilted frame lets out of the
    // box; the cylinder of radius a holds all of it.
    float top = (b * b < a2) ? a : b;
    return endbox(pos, ax, a, top, h, buf);
}
