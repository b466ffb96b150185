// The sphere's intersection formula, shared by the sphere shape and the
// octree's leaf walk (which tests spheres without calling through the shape).
#ifndef PELLAR_GEOMETRY_SPHERE_HIT_H
#define PELLAR_GEOMETRY_SPHERE_HIT_H

#include <cmath>

#include "geometry/shapes.h"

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

// The nearest crossing beyond tmin of the line with the sphere of centre ctr
// and squared radius rr, or -1; dd is the line's squared direction, which a
// caller testing many spheres along one line computes once.
inline float sphere_hit(vec const &ctr, float rr, line const &l, float dd, float tmin)
{
    vec oc = l.origin - ctr;
    float b = 2.0f * skalar(l.direction, oc);
    float c = skalar(oc, oc) - rr;
    return nearroot(dd, b, c, tmin);
}

inline float sphere_hit(vec const &ctr, float rr, line const &l, float tmin)
{
    return sphere_hit(ctr, rr, l, skalar(l.direction, l.direction), tmin);
}

#endif
