/*
 * Textures scale a colour in place, either by a constant or by a mapped picture's colour, which
 * can also be multiplied by bness.
 */
#include "shading/texture.h"

#include "geometry/bitmap.h"
#include "shading/mapping.h"

namespace {

// The picture's colour where the mapping puts p.
rgb const &picturecolour(mapping *map, bitmap *pic, vec const &p)
{
    mappos m = {0.0f, 0.0f};
    map->position(&m, p);
    // The mapping's u and v are scaled by the picture's width and height to give a pixel position.
    return *pic->getcolintloop(m.u * (float)pic->width, m.v * (float)pic->height);
}

} // namespace

void t_color::modifycol(rgb *c, vec const &) { *c *= col; }

void t_dside_p::modifycol(rgb *c, vec const &p) { *c *= picturecolour(map, pic, p); }

void t_dsidebness_p::modifycol(rgb *c, vec const &p)
{
    rgb k = picturecolour(map, pic, p) * bness;
    *c *= k;
}
