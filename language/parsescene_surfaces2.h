// Surface kind readers: each reads its kind's arguments from pc and answers
// the new surface, owned by the caller (null when a composite's tables could
// not be had); the kind table names one per row.
#ifndef PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H
#define PELLAR_LANGUAGE_PARSESCENE_SURFACES2_H

#include "language/kinds.h"

class surface;

// The argument lists that several kinds share.

// One texture: shaded, colored, color, statcoslight, light, the photon-map
// and cache kinds, stransparent, filtermetalic, stat, qstat.
template <class S> surface *read_textured(int)
{
    texture *t = texturearg();
    return make<S>(t);
}

// The surface they wrap: in, out, dside.
template <class S> surface *read_wrapped(int)
{
    surface *s = surfacearg();
    return make<S>(s);
}

// Index: glass, glass2.
template <class S> surface *read_index(int)
{
    float ior = getnumarg(&pc);
    return make<S>(ior);
}

// Index, absorption: glasstransparent, glasstransparent2.
template <class S> surface *read_index_absorption(int)
{
    float ior = getnumarg(&pc);
    rgb absorption = colourarg();
    return make<S>(ior, absorption);
}

// Index, texture: sglasstransparent, sglasstransparent2.
template <class S> surface *read_index_texture(int)
{
    float ior = getnumarg(&pc);
    texture *t = texturearg();
    return make<S>(ior, t);
}

// Spread, rays: statreflect, qstatreflect.
template <class S> surface *read_spread_rays(int)
{
    float spread = getnumarg(&pc);
    int rays = getintarg(&pc);
    return make<S>(spread, rays);
}

// The kinds with an argument list of their own.

surface *read_multi(int);
surface *read_metalic(int);
surface *read_shadereflect(int);
surface *read_zerotransmulti(int);
surface *read_zeroglassmulti(int);
surface *read_zerotransglass(int);
surface *read_shademetrefl(int);
template <int Members> surface *read_hybrid(int);
surface *read_hybridrgb(int);
surface *read_transparent(int);
surface *read_blurmetalic(int);
surface *read_blur(int);
surface *read_filter(int);
surface *read_dispglass(int);
surface *read_astat(int);
surface *read_fresnel(int);

#endif
