// The shape interface's shared parts and the flat kinds: the wall, the
// triangle, the disc, the parallelogram and the box made of six of them.
#include "geometry/shapes.h"

#include <algorithm>
#include <cmath>


bool cube_usable(cube const &c)
{
    return std::isfinite(c.x0) && std::isfinite(c.x1) && std::isfinite(c.y0) && std::isfinite(c.y1) &&
           std::isfinite(c.z0) && std::isfinite(c.z1) && c.x0 <= c.x1 && c.y0 <= c.y1 && c.z0 <= c.z1;
}

namespace {

// A single-box answer of cubes(); a box the octree cannot index turns the
// shape into an unbounded one instead of poisoning the scene box.
int onebox(cube const &c, cube *buf)
{
    if (!cube_usable(c)) return -1;
    if (buf) *buf = c;
    return 1;
}

// The plane parameter shared by every flat kind; false when the line runs
// parallel to the plane or the parameter is not beyond tmin.
// With a hit already at `below` (bounded), a plane at or beyond it is turned
// down too, as false.
template <bool bounded = false>
inline bool planehit(vec const &n, float d, line const &l, float tmin, float &t, float below = 0.0f)
{
    float den = skalar(n, l.direction);
    if (den == 0.0f) return false;
    float num = -(skalar(n, l.origin) + d);
    // Most planes of a closed scene lie behind the line or beyond a hit
    // already found. A quotient at or below tmin before rounding stays there
    // after it, one at or above `below` too (the division rounds
    // monotonically), and a float times a float is exact in double: such a
    // plane is turned down without dividing.
    double lo = (double)tmin * (double)den;
    if (den > 0.0f ? num <= lo : num >= lo) return false;
    if (bounded) {
        double hi = (double)below * (double)den;
        if (den > 0.0f ? num >= hi : num <= hi) return false;
    }
    t = num / den;
    return t > tmin;
}

} // namespace

// ---------------------------------------------------------------- wall

sh_flatsurface::sh_flatsurface(vec const &normal, vec const &point)
{
    n = wersor(normal);
    d = -skalar(point, n);
}

float sh_flatsurface::collide(line const &l, float tmin)
{
    float t;
    return planehit(n, d, l, tmin, t) ? t : -1.0f;
}

float sh_flatsurface::collide_below(line const &l, float tmin, float) { return sh_flatsurface::collide(l, tmin); }

void sh_flatsurface::normal(vec const &, vec &out) { out = n; }

// ---------------------------------------------------------------- triangle

sh_triangle::sh_triangle(vec const &a, vec const &b, vec const &c)
    : c0(nullptr), c1(nullptr), c2(nullptr), sectors(0), bands(0), pa(a), pb(b), pc(c)
{
    countd();
    findcorners();
}

void triangle_plane(vec const &a, vec const &b, vec const &c, vec &n, float &d, int &drop)
{
    vec m = ::normal(a - c, b - c);
    float ax = std::fabs(m.x), ay = std::fabs(m.y), az = std::fabs(m.z);
    float big;
    drop = 0;
    if (ay > az) {
        drop = 1;
        big = ay;
    } else {
        big = az;
    }
    if (ax > big) drop = 2;
    n = wersor(m);
    d = -skalar(a, n);
}

void sh_triangle::countd() { triangle_plane(pa, pb, pc, n, d, drop); }

void sh_triangle::findcorners()
{
    vec ea = wersor(pb - pa), eb = wersor(pc - pa), ec = wersor(pc - pb);
    float cosa = skalar(ea, eb), cosb = -skalar(ea, ec), cosc = skalar(eb, ec);
    if (cosa > cosb) {
        if (cosa < cosc) {
            c0 = &pc; c1 = &pb; c2 = &pa;
        } else {
            c0 = &pa; c1 = &pb; c2 = &pc;
        }
    } else {
        if (cosb < cosc) {
            c0 = &pc; c1 = &pb; c2 = &pa;
        } else {
            c0 = &pb; c1 = &pc; c2 = &pa;
        }
    }
}

bool triangle_inside(int drop, vec const &pa, vec const &pb, vec const &pc, vec const &p)
{
    float au, av, bu, bv, cu, cv, pu, pv;
    if (drop == 0) {
        au = pa.x; av = pa.y; bu = pb.x; bv = pb.y; cu = pc.x; cv = pc.y; pu = p.x; pv = p.y;
    } else if (drop == 1) {
        au = pa.x; av = pa.z; bu = pb.x; bv = pb.z; cu = pc.x; cv = pc.z; pu = p.x; pv = p.z;
    } else {
        au = pa.y; av = pa.z; bu = pb.y; bv = pb.z; cu = pc.y; cv = pc.z; pu = p.y; pv = p.z;
    }
    float e1 = (bu - au) * (pv - av) - (bv - av) * (pu - au);
    float e2 = (cu - bu) * (pv - bv) - (cv - bv) * (pu - bu);
    float e3 = (au - cu) * (pv - cv) - (av - cv) * (pu - cu);
    return e1 * e2 > 0.0f && e1 * e3 > 0.0f;
}

bool sh_triangle::hit(vec const &p) const { return triangle_inside(drop, pa, pb, pc, p); }

float sh_triangle::collide(line const &l, float tmin)
{
    float t;
    if (!planehit(n, d, l, tmin, t)) return -1.0f;
    vec p = l.origin + l.direction * t;
    return hit(p) ? t : -1.0f;
}

void sh_triangle::normal(vec const &, vec &out) { out = n; }

int sh_triangle::cubes(cube *buf)
{
    cube c(pa);
    c.expand(pb);
    c.expand(pc);
    return onebox(c, buf);
}

// ---------------------------------------------------------------- circle

sh_circle::sh_circle(vec const &normal, vec const &centre, float radius)
    : columns(0), rings(0), ctr(centre), r(radius), rr(radius * radius)
{
    n = wersor(normal);
    d = -skalar(centre, n);
    vec2axisz(n, &ax);
    // vec2axisz leaves the X and Y rows at the sine of the tilt; unit rows
    // keep the box (and the patch grid) at the full radius.
    wersor(&ax.X);
    wersor(&ax.Y);
}

float sh_circle::collide(line const &l, float tmin)
{
    float t;
    if (!planehit(n, d, l, tmin, t)) return -1.0f;
    vec q = l.origin + l.direction * t - ctr;
    return skalar(q, q) < rr ? t : -1.0f;
}

void sh_circle::normal(vec const &, vec &out) { out = n; }

int sh_circle::cubes(cube *buf)
{
    vec u = ax.X * r, v = ax.Y * r;
    cube c(ctr + u + v);
    c.expand(ctr + u - v);
    c.expand(ctr - u + v);
    c.expand(ctr - u - v);
    return onebox(c, buf);
}

// ---------------------------------------------------------------- square

sh_square::sh_square(vec const &c, vec const &edge1, vec const &edge2) : corner(c)
{
    len1 = (float)std::sqrt(skalar(edge1, edge1));
    len2 = (float)std::sqrt(skalar(edge2, edge2));
    e1 = wersor(edge1);
    e2 = wersor(edge2);
    n = ::normal(e2, e1);
    d = -skalar(corner, n);
}

// The square's test past the plane's.
static inline float squarehit(sh_square const &s, line const &l, float t)
{
    vec q = l.origin + l.direction * t - s.corner;
    float u = skalar(q, s.e1);
    if (!(u >= 0.0f && u <= s.len1)) return -1.0f;
    float v = skalar(q, s.e2);
    if (!(v >= 0.0f && v <= s.len2)) return -1.0f;
    return t;
}

float sh_square::collide(line const &l, float tmin)
{
    float t;
    return planehit(n, d, l, tmin, t) ? squarehit(*this, l, t) : -1.0f;
}

float sh_square::collide_below(line const &l, float tmin, float below)
{
    float t;
    return planehit<true>(n, d, l, tmin, t, below) ? squarehit(*this, l, t) : -1.0f;
}

void sh_square::normal(vec const &, vec &out) { out = n; }

int sh_square::corners(vec *p0, vec *p1, vec *p2, vec *p3)
{
    *p0 = corner;
    *p1 = corner + e1 * len1;
    *p2 = corner + e2 * len2;
    *p3 = corner + e1 * len1 + e2 * len2;
    return 1;
}

void sh_square::expand(cube *c) const
{
    vec a = e1 * len1, b = e2 * len2;
    c->expand(corner);
    c->expand(corner + a);
    c->expand(corner + b);
    c->expand(corner + a + b);
    // collide() bounds the plane by lines perpendicular to the edges, which
    // for skewed edges is another parallelogram than the one the corners
    // span: its corners are where q.e1 and q.e2 reach their limits.
    float cs = skalar(e1, e2);
    float det = 1.0f - cs * cs;
    if (cs == 0.0f || !(det > 0.0f)) return;
    float s[2] = {0.0f, len1}, w[2] = {0.0f, len2};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            float ca = (s[i] - cs * w[j]) / det, cb = (w[j] - cs * s[i]) / det;
            vec p = corner + e1 * ca + e2 * cb;
            if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) c->expand(p);
        }
}

int sh_square::cubes(cube *buf)
{
    cube c(corner);
    expand(&c);
    return onebox(c, buf);
}

// ---------------------------------------------------------------- box

sh_box::sh_box(vec const &centre, axis const &frame, float sx, float sy, float sz) : total(0), lastface(0)
{
    vec X = frame.X * sx, Y = frame.Y * sy, Z = frame.Z * sz;
    vec L = centre - (X + Y + Z) / 2.0f;
    faces[0] = new sh_square(L, X, Y);
    faces[1] = new sh_square(L, Y, Z);
    faces[2] = new sh_square(L, Z, X);
    faces[3] = new sh_square(L + Y, X, Z);
    faces[4] = new sh_square(L + X, Z, Y);
    faces[5] = new sh_square(L + Z, Y, X);
    for (int i = 0; i < 6; i++) offsets[i] = 0;
    // The hull that lets collide_below() turn lines down before the faces
    // (only for faces whose skew keeps their edge coordinates well placed).
    hullok = cubes(&hull) == 1;
    hullreach = 0.0f;
    for (int a = 0; a < 3; a++) hullmid[a] = hullhalf[a] = 0.0;
    for (int i = 0; i < 6 && hullok; i++) hullok = std::fabs(skalar(faces[i]->e1, faces[i]->e2)) <= 0.5f;
    if (!hullok) return;
    for (float f : {hull.x0, hull.x1, hull.y0, hull.y1, hull.z0, hull.z1}) hullreach = std::max(hullreach, std::fabs(f));
    float lo[3] = {hull.x0, hull.y0, hull.z0}, hi[3] = {hull.x1, hull.y1, hull.z1};
    for (int a = 0; a < 3; a++) {
        hullmid[a] = ((double)lo[a] + hi[a]) / 2;
        hullhalf[a] = ((double)hi[a] - lo[a]) / 2;
    }
}

sh_box::~sh_box()
{
    for (int i = 0; i < 6; i++) delete faces[i];
}

// A face at or beyond the nearest so far would not be taken: it may refuse
// the line before dividing.
float sh_box::nearestface(line const &l, float tmin, float best)
{
    for (int i = 0; i < 6; i++) {
        float t = faces[i]->collide_below(l, tmin, best);
        if (t > tmin && t < best) {
            best = t;
            lastface = i;
        }
    }
    return best;
}

float sh_box::collide(line const &l, float tmin)
{
    float best = nearestface(l, tmin, infinity);
    return best == infinity ? -1.0f : best;
}

// A face accepts a point of the line within a few roundings of itself,
// relative to the largest of the coordinates, of the line's reach up to
// `below` and of the box; grown by far more than that, the box's hull
// holds every hit below `below`. A line that misses the grown hull over
// [tmin, below] (in double precision) has none.
bool sh_box::hullmiss(line const &l, float tmin, float below) const
{
    vec const &o = l.origin, &d = l.direction;
    double ad[3] = {std::fabs((double)d.x), std::fabs((double)d.y), std::fabs((double)d.z)};
    double far = std::max(std::fabs((double)tmin), std::fabs((double)below));
    double scale = std::max(std::max(std::fabs((double)o.x), std::fabs((double)o.y)),
                            std::max(std::fabs((double)o.z), (double)hullreach));
    scale = std::max(scale, far * std::max(ad[0], std::max(ad[1], ad[2])));
    if (!(scale < 1e30)) return false;
    double m = scale / 4096.0;
    // The segment over [tmin, below] (from 0 when tmin is above it) against
    // the grown hull, by separating axes: the hull's three, and the three
    // across the line. No division; in double the roundings stay far
    // inside the margin.
    double lo = std::min((double)tmin, 0.0), hi = below;
    double mid = (lo + hi) / 2, half = (hi - lo) / 2;
    double dir[3] = {d.x, d.y, d.z};
    double w[3] = {o.x + dir[0] * mid - hullmid[0], o.y + dir[1] * mid - hullmid[1], o.z + dir[2] * mid - hullmid[2]};
    double e[3] = {hullhalf[0] + m, hullhalf[1] + m, hullhalf[2] + m};
    for (int a = 0; a < 3; a++)
        if (std::fabs(w[a]) > e[a] + ad[a] * half) return true;
    if (std::fabs(w[1] * dir[2] - w[2] * dir[1]) > e[1] * ad[2] + e[2] * ad[1]) return true;
    if (std::fabs(w[2] * dir[0] - w[0] * dir[2]) > e[0] * ad[2] + e[2] * ad[0]) return true;
    if (std::fabs(w[0] * dir[1] - w[1] * dir[0]) > e[0] * ad[1] + e[1] * ad[0]) return true;
    return false;
}

// The nearest below a known hit: the faces start from it instead of from
// infinity, so a face is taken, and lastface set, only when it lies below;
// below that the faces compare exactly as in collide().
float sh_box::collide_below(line const &l, float tmin, float below)
{
    // Below -1 a face's -1 would count as a crossing: collide() decides.
    if (!(below < infinity) || !(tmin >= -1.0f)) return collide(l, tmin);
    if (hullok && hullmiss(l, tmin, below)) return -1.0f;
    float best = nearestface(l, tmin, below);
    return best < below ? best : -1.0f;
}

void sh_box::normal(vec const &p, vec &out) { faces[lastface]->normal(p, out); }

int sh_box::cubes(cube *buf)
{
    cube c(faces[0]->corner);
    for (int i = 0; i < 6; i++) faces[i]->expand(&c);
    return onebox(c, buf);
}

axis elliptic_frame(axis frame, float a, float b)
{
    frame.Y *= a / b;
    return frame;
}
