// The triangle grids live with the other mappings; the triangles themselves
// only tell where their grids lie (geometry/shape.h).
#include "shading/mapping_tri.h"

#include <cmath>

#include "geometry/vectoraxis.h"

// b and c lie at the same height along grad because grad is normal to c - b in the plane, so
// scaling by bands over the height of b puts the whole far edge at v = bands.
m_tri::m_tri(vec const &a, vec const &b, vec const &c, float sectors, float bands) : corner(a), scale(sectors)
{
    vec n = normal(b - a, c - a);
    vec g = normal(c - b, n);
    grad = g * (bands / skalar(g, b - a));
    dir = wersor(b - a);
    vec e1 = b - a, e2 = c - a;
    // The corner's angle between the two edges, so a point on the edge towards c reaches u =
    // scale.
    angle = sacos(skalar(e1, e2) / ((float)std::sqrt(skalar(e1, e1)) * (float)std::sqrt(skalar(e2, e2))));
}

void m_tri::position(mappos *out, vec const &p)
{
    vec d = p - corner;
    float len = vec_length(d);
    // The corner itself has no direction; it takes u = 0 rather than dividing by a zero length.
    out->u = len > 0.0f ? sacos(skalar(d, dir) / len) * scale / angle : 0.0f;
    out->v = skalar(d, grad);
}

void m_inttri::position(mappos *out, vec const &p)
{
    vec d = p - corner;
    float len = vec_length(d);
    // Angles 0..angle map to 0.5..scale - 0.5, so sectors nodes fall on the cell centres.
    out->u = len > 0.0f ? sacos(skalar(d, dir) / len) * (scale - 1.0f) / angle + 0.5f : 0.5f;
    out->v = skalar(d, grad) + 0.5f;
}
