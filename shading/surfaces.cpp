/*
 * The getcol bodies of the surface kinds. Each starts col cleared or set, then either sums over
 * lghts at the hit point, weighting each light by a cosine answer from that light, or reads a
 * picture. Where a kind has a texture, it modifies the finished result after the loop.
 */
#include "shading/surfaces.h"

#include <cmath>

#include "geometry/bitmap.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "shading/lights.h"
#include "shading/texture.h"

// The light loops walk lghts with its own cursor: nothing called inside
// them walks lghts again, and each light's colour answer is read before that
// light is asked anything else.

void s_default::getcol(ray const &r, rgb &col)
{
    col.clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->angcos(r.hitnormal, r.hitpoint);
        if (c > 0.0f) col += *l->colpnt(r.hitpoint) * c;
    }
}

void s_shadedshadowed_p::getcol(ray const &r, rgb &col)
{
    col.clear();
    char precision = r.precision();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->angcos(r.hitnormal, r.hitpoint);
        // The ray's precision is passed on to each light's colour query.
        if (c > 0.0f) col += *l->colpnt(r.hitpoint, precision) * c;
    }
    tex->modifycol(&col, r.hitpoint);
}

void s_shadowed_p::getcol(ray const &r, rgb &col)
{
    col.clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->angcos(r.hitnormal, r.hitpoint);
        // The cosine only decides whether the light counts. Its colour is added unweighted.
        if (c > 0.0f) col += *l->colpnt(r.hitpoint);
    }
    tex->modifycol(&col, r.hitpoint);
}

void s_shaded::getcol(ray const &r, rgb &col)
{
    col.clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->angcos(r.hitnormal, r.hitpoint);
        // Reads the light's own col rather than asking colpnt at the hit point.
        if (c > 0.0f) col += l->col * c;
    }
}

void s_coscolor::getcol(ray const &r, rgb &col)
{
    // With unit vectors, a head-on hit gives g = 1 and a grazing one gives 0.
    float g = -skalar(r.hitnormal, r.direction);
    col = rgb(g, g, g);
    tex->modifycol(&col, r.hitpoint);
}

void s_color::getcol(ray const &r, rgb &col)
{
    // The texture modifies a set colour, so its result alone gives the colour.
    col.set();
    tex->modifycol(&col, r.hitpoint);
}

void s_black::getcol(ray const &, rgb &col) { col.clear(); }

void s_light::getcol(ray const &r, rgb &col)
{
    // Only rays with a nonzero precision see the light's colour. The others get black.
    if (r.precision()) {
        col.set();
        tex->modifycol(&col, r.hitpoint);
    } else {
        col.clear();
    }
}

void s_light::getradiosity(e_subfacedata *patch)
{
    tex->modifycol(&patch->emission, patch->position);
    // A light patch reflects nothing. Its emission is the texture's change to what the patch
    // already holds.
    patch->reflectance.clear();
}

// cutoff is the cosine whose power exponent equals 1/256: for example, exponent 8 gives 0.5.
void s_reflect::limit() { cutoff = (float)std::pow(0.00390625, 1.0 / (double)exponent); }

void s_reflect::getcol(ray const &r, rgb &col)
{
    col.clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->angcos2(r, r.hitnormal, r.hitpoint);
        // Below the cutoff neither the power nor the shadow test is paid.
        if (c > cutoff) col += *l->colpnt(r.hitpoint) * (float)std::pow((double)c, (double)exponent);
    }
}

void s_reflect2::getcol(ray const &r, rgb &col)
{
    col.clear();
    float floor = 1.0f - b;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = l->ang2cos2(r, r.hitnormal, r.hitpoint);
        // The negated test also drops a NaN cosine.
        if (!(c > 0.0f)) continue;
        float sq = c * c;
        // Only c² above 1 - b adds, rising linearly to 1 at c = 1: for example, b = 0.2 and c² =
        // 0.9 give 0.5.
        if (sq > floor) col += *l->colpnt(r.hitpoint) * ((sq - floor) / b);
    }
}

void s_shademap::shade(ray const &r, rgb &col, bool highlight)
{
    col.clear();
    float w = (float)pic->width, h = (float)pic->height;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float c = highlight ? l->angcos2(r, r.hitnormal, r.hitpoint) : l->angcos(r.hitnormal, r.hitpoint);
        if (!(c > 0.0f)) continue;
        rgb lit = *l->colpnt(r.hitpoint);
        // A cosine c reads column w·c/2 on the middle row, so c = 1 reads the centre.
        col += lit * *pic->getcolintloop(w * c * 0.5f, h * 0.5f) * scale;
    }
    tex->modifycol(&col, r.hitpoint);
}

void s_shademap::getcol(ray const &r, rgb &col) { shade(r, col, false); }

void s_reflectmap::getcol(ray const &r, rgb &col) { shade(r, col, true); }

void s_envmap::getcol(ray const &r, rgb &col)
{
    mappos m;
    // The hit normal's sphere position, scaled to pixels, picks the colour. No light is read.
    sphere.position(&m, r.hitnormal);
    col = *pic->getcolint(m.u * (float)pic->width, m.v * (float)pic->height);
}
