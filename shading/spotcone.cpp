#include "shading/spotcone.h"

#include <cmath>

#include "geometry/ray.h"
#include "shading/trace.h"

spotcone::spotcone(vec const &apex, axis const &frame, float angle, rgb const &colour, float in, float falloff)
    : cone(apex, frame, angle), glowcolor(colour), intensity(in), falloff2(falloff * falloff)
{
    myshape = &cone;
}

void spotcone::getcol(ray const &r, rgb &col)
{
    // The chord is measured before the continuation moves anything.
    float len = cone.raylenin(r);
    ray on(r, line(r.hitpoint, r.direction));
    cone.inside(on.origin);
    tracecol(on, col);
    if (on.t < len) len = on.t;
    if (!(len > 0.0f)) return;
    // One sample at the entry, weighted by the distance travelled inside
    // (|direction| turns line parameters into lengths) and a Gaussian
    // fall-off from the apex.
    vec fromapex = on.origin - cone.pos;
    float fade = 1.0f;
    if (falloff2 != 0.0f) fade = (float)std::exp((double)(-skalar(fromapex, fromapex) / falloff2));
    float g = (float)std::sqrt(skalar(r.direction, r.direction)) * intensity * fade * len;
    col += glowcolor * g;
}
