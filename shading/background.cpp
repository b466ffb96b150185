#include "shading/background.h"

#include <cmath>

#include "geometry/bitmap.h"
#include "geometry/pi.h"

background_col stdback(rgb(0.0f, 0.0f, 0.0f));

namespace {

// The picture at (u, v) in picture units, wrapping, copied into *out.
rgb &lookup(bitmap *pic, float u, float v, rgb *out)
{
    *out = *pic->getcolintloop(u * (float)pic->width, v * (float)pic->height);
    return *out;
}

// The plane projection shared by the two picture backgrounds. A zero
// direction gives NaN, which the wrapping lookup takes as 0.
rgb &planar(bitmap *pic, axis const &ax, vec const &d, rgb *out)
{
    float twolen = 2.0f * vec_length(d);
    float u = skalar(d, ax.X) / twolen + 0.5f;
    float v = skalar(d, ax.Z) / twolen + 0.5f;
    return lookup(pic, u, v, out);
}

} // namespace

// Answered by reference to the colour itself, not through result.
rgb &background_col::col(line const &)
{
    return colour;
}

background_sky::background_sky(rgb const &h, rgb const &z, rgb const &n, vec const &up)
    : horizon(h), zenith(z), nadir(n), updir(wersor(up))
{
}

rgb &background_sky::col(line const &l)
{
    float len = vec_length(l.direction);
    // A zero direction has no elevation: it sees the horizon.
    float e = len > 0.0f ? skalar(l.direction, updir) / len : 0.0f;
    if (e > 0.0f)
        result = e * zenith + (1.0f - e) * horizon;
    else
        result = -e * nadir + (1.0f + e) * horizon;
    return result;
}

rgb &background_texture::col(line const &l) { return planar(pic, ax, l.direction, &result); }

rgb &background_texture2::col(line const &l)
{
    bitmap *pic = skalar(l.direction, ax.Y) < 0.0f ? pic1 : pic2;
    return planar(pic, ax, l.direction, &result);
}

// The angle constants are the float pi and 2 pi.
rgb &background_spheremap::col(line const &l)
{
    vec const &d = l.direction;
    float u = (float)(std::atan2((double)skalar(d, ax.Z), (double)skalar(d, ax.X)) / (double)(-TWO_PI_F) + 0.5);
    // Negative v: the wrapping lookup brings it into the picture.
    float v = sacos(skalar(d, ax.Y) / vec_length(d)) / -PI_F;
    return lookup(pic, u, v, &result);
}

rgb &background_lightmap::col(line const &l)
{
    vec const &d = l.direction;
    float a = skalar(d, ax.X);
    float s = 1.0f - a * a;
    float b = 0.0f;
    if (s > 0.0f) b = (float)((double)sacos(a) / std::sqrt((double)s) / (double)TWO_PI_F);
    float u = 0.5f - b * skalar(d, ax.Z);
    float v = 0.5f + b * skalar(d, ax.Y);
    return lookup(pic, u, v, &result);
}
