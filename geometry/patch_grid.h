// The counting rules and the triangle's polar grid that every kind cut into
// radiosity patches shares.
#ifndef PELLAR_GEOMETRY_PATCH_GRID_H
#define PELLAR_GEOMETRY_PATCH_GRID_H

#include <climits>
#include <cmath>
#include <cstdint>

#include "geometry/misc.h"
#include "geometry/vectoraxis.h"

namespace patch_grid {

inline int ceilcount(float x) { return float2int(std::ceil(x)); }
inline int ceilcount(double x) { return float2int((float)std::ceil(x)); }
inline int plusone(int c) { return c == INT_MAX ? c : c + 1; }

// The patches a rows x columns part really holds.
inline int64_t part(int rows, int columns) { return (rows > 0 && columns > 0) ? (int64_t)rows * columns : 0; }

// The answer of a cut: -1 when the total as counted is negative or too big,
// else what the fill writes.
inline int answer(int64_t counted, int64_t written)
{
    if (counted < 0 || written > INT_MAX) return -1;
    return (int)written;
}

// A triangle seen from its corner A: rays at angle th from the edge AB, in
// the plane, cut at the distance y from A measured along the height towards
// the edge BC. The flat and the smooth triangle lay their patches on it.
struct triangle_fan {
    vec A, e1, f, g;
    float alpha, H;

    triangle_fan(vec const &a, vec const &b, vec const &c) : A(a)
    {
        vec e2 = c - a;
        e1 = b - a;
        vec n = ::normal(e1, e2);
        g = wersor(::normal(c - b, n));
        alpha = sacos(skalar(e1, e2) / ((float)std::sqrt(skalar(e1, e1)) * (float)std::sqrt(skalar(e2, e2))));
        H = skalar(g, e1);
        e1 = wersor(e1);
        f = wersor(e2 - e1 * skalar(e2, e1));
    }
    vec at(float y, float th) const
    {
        vec d = e1 * std::cos(th) + f * std::sin(th);
        return A + d * (y / skalar(d, g));
    }
};

} // namespace patch_grid

#endif
