/*
 * Turns points into texture coordinates (u, v) and tangent directions for planar, spherical, tube
 * and disc mappings, and patch_mapping allocates one chosen by a grid frame's kind. Each
 * position() measures the point's offset from a centre or frame origin in the frame's axes. Angles
 * come from atan2, scaled by 2π into a unit range and then by the patch scale. The sphere and tube
 * mapx() store tangents in members and return pointers to them, so the next call overwrites them.
 */
#include "shading/mapping.h"

#include <cmath>

#include "geometry/pi.h"
#include "geometry/shape.h"
#include "shading/mapping_tri.h"

// The angle constants are part of the mappings' results: the double
// decimals 6.28318530718 and 3.14159265359, and in m_tube the float 2 pi.
// The arc functions run in double on float arguments.

namespace {

// Arc functions are only defined on [-1, 1]; the point at a sphere's centre
// has no direction (0/0) and maps as if on the equator.
double clamp1(float x)
{
    if (x > 1.0f) return 1.0;
    if (x < -1.0f) return -1.0;
    if (x != x) return 0.0;
    return x;
}

} // namespace

m_rect::m_rect(axis const &f) : frame(f)
{
    // The origin's projections onto U and V give u = (p − O)·U: U=(2,0,0), O=(1,0,0), p=(3,0,0)
    // gives 6 − 2 = 4, scaled by U's length.
    uoff = skalar(f.X, f.Z);
    voff = skalar(f.Y, f.Z);
    tu = wersor(f.X);
    tv = wersor(f.Y);
}

void m_rect::position(mappos *out, vec const &p)
{
    out->u = skalar(p, frame.X) - uoff;
    out->v = skalar(p, frame.Y) - voff;
}

vec *m_rect::mapx(vec const &) { return &tu; }
vec *m_rect::mapy(vec const &) { return &tv; }

m_sphere::m_sphere(vec const &c, axis const &a) : ctr(c), ax(a) {}

void m_sphere::position(mappos *out, vec const &p)
{
    vec d = p - ctr;
    // Dividing atan2 by −2π and adding 0.5 keeps u in [0,1]: a d along X gives 0.5, along Z 0.25.
    out->u = (float)(std::atan2((double)skalar(d, ax.Z), (double)skalar(d, ax.X)) / (-TWO_PI_D) + 0.5);
    float cosv = skalar(d, ax.Y) / vec_length(d);
    // The polar angle over π: 0 at +Y, 0.5 at the equator, 1 at −Y.
    out->v = (float)(std::acos(clamp1(cosv)) / PI_D);
}

vec *m_sphere::mapx(vec const &p)
{
    vec w = wersor(p - ctr);
    tu = normal(w, ax.Y);
    tv = normal(tu, w);
    return &tu;
}

vec *m_sphere::mapy(vec const &) { return &tv; }

m_sphere2::m_sphere2(vec const &c, axis const &a, float u, float v) : m_sphere(c, a), su(u), sv(v) {}

void m_sphere2::position(mappos *out, vec const &p)
{
    vec d = p - ctr;
    // No minus sign here, so a d along Z gives 0.75·su.
    out->u = (float)((std::atan2((double)skalar(d, ax.Z), (double)skalar(d, ax.X)) / TWO_PI_D + 0.5) * su);
    float sinv = skalar(d, ax.Y) / vec_length(d);
    // The equator gives 0.5·sv + 0.5, and +Y gives sv + 0.5.
    out->v = (float)((std::asin(clamp1(sinv)) / PI_D + 0.5) * sv + 0.5);
}

m_tube::m_tube(vec const &c, axis const &a, float len) : ctr(c), ax(a)
{
    vdir = a.Z / len;
    voff = skalar(c, a.Z);
}

void m_tube::position(mappos *out, vec const &p)
{
    vec d = p - ctr;
    out->u = (float)(std::atan2((double)skalar(d, ax.Y), (double)skalar(d, ax.X)) / (double)(-TWO_PI_F) + 0.5);
    // With len 2 and the centre at the origin, a point 4 along Z gives v = 2.
    out->v = skalar(p, vdir) - voff;
}

vec *m_tube::mapx(vec const &p)
{
    tu = normal(ax.Z, wersor(p - ctr));
    return &tu;
}

vec *m_tube::mapy(vec const &) { return &ax.Z; }

m_tube2::m_tube2(vec const &c, axis const &a, float len, float u)
    : m_tube(c, a, a.Z / len, skalar(c, a.Z) / len), su(u)
{
}

void m_tube2::position(mappos *out, vec const &p)
{
    vec d = p - ctr;
    out->u = (float)((std::atan2((double)skalar(d, ax.Y), (double)skalar(d, ax.X)) / (-TWO_PI_D) + 0.5) * su);
    out->v = skalar(p, vdir) - voff;
}

m_circle::m_circle(vec const &c, axis const &a, float rs, float u) : rstep(rs), su(u), ax(a), ctr(c) {}

void m_circle::position(mappos *out, vec const &p)
{
    vec d = p - ctr;
    float x = skalar(d, ax.X), y = skalar(d, ax.Y);
    out->u = (float)((std::atan2((double)y, (double)x) / (-TWO_PI_D) + 0.5) * su);
    // Distance 3 with rstep 0.5 gives v = 6.
    out->v = (float)(std::sqrt((double)(x * x + y * y)) / rstep);
}

mapping *patch_mapping(patch_grid_frame const &g)
{
    // s and t become the scales of the kinds that take them, while m_rect uses only the frame; any
    // other kind answers null.
    switch (g.kind) {
    case patch_grid_frame::sphere: return new m_sphere2(g.a, g.frame, g.s, g.t);
    case patch_grid_frame::triangle: return new m_tri(g.a, g.b, g.c, g.s, g.t);
    case patch_grid_frame::smooth_triangle: return new m_inttri(g.a, g.b, g.c, g.s, g.t);
    case patch_grid_frame::circle: return new m_circle(g.a, g.frame, g.s, g.t);
    case patch_grid_frame::rect: return new m_rect(g.frame);
    case patch_grid_frame::tube: return new m_tube2(g.a, g.frame, g.s, g.t);
    }
    return nullptr;
}
