// The surface kinds of the scene language: the keyword table s_surfaces and
// the readers that turn a kind and its arguments into one surface.
#ifndef PELLAR_LANGUAGE_PARSESCENE_SURFACES_H
#define PELLAR_LANGUAGE_PARSESCENE_SURFACES_H

#include "language/Parser.h"

class surface;

// The surface kinds, numbered as getenumarg answers their words.
enum surface_kind {
    surface_multi = 1, surface_metalic, surface_shaded, surface_default, surface_shadereflect,
    surface_zerotransmulti, surface_zeroglassmulti, surface_zerotransglass, surface_shademetrefl,
    surface_energetic, surface_smoothenergetic, surface_shenergetic, surface_shsmoothenergetic,
    surface_sdenergetic, surface_sdsmoothenergetic, surface_shsdenergetic, surface_shsdsmoothenergetic,
    surface_hybrid2, surface_hybrid3, surface_hybrid4, surface_reflect, surface_black, surface_hybridrgb,
    surface_transparent, surface_glasstransparent2, surface_colored, surface_glass2, surface_stransparent,
    surface_filtermetalic, surface_sglasstransparent2, surface_glass, surface_sglasstransparent, surface_in,
    surface_out, surface_shademap, surface_reflectmap, surface_envmap, surface_blurmetalic, surface_blur,
    surface_filter, surface_dside, surface_stat, surface_color, surface_statreflect, surface_dispglass,
    surface_empty46, surface_statcoslight, surface_qstat, surface_qstatreflect, surface_empty50,
    surface_empty51, surface_pmcshaded, surface_glasstransparent, surface_pmdirect2, surface_cshaded,
    surface_gradcachetest, surface_nrgshaded2, surface_nrgcshaded2, surface_pmshaded, surface_gstat,
    surface_nrgshaded, surface_nrgcshaded, surface_light, surface_pmdirect, surface_astat, surface_fresnel,
    surface_end
};

// Surface kind words, in the order of surface_kind: 66 words; the empty
// words (46, 50 and 51) make nothing.
extern const kwtable s_surfaces;

// Reads the arguments of surface kind `kind` (1-based index in s_surfaces)
// from pc and answers the new surface, owned by the caller. A kind that is
// not in the table raises "Unknown symbol" before anything is read; a kind
// that makes nothing raises "No memory".
surface *parsesurface(int kind);
// Views of the kind table by range (kinds 0-29, 30-59, 60 on): each reads a
// kind of its range, answers null for a kind that makes nothing and raises
// "Unknown symbol" for any other number.
surface *parsesurface1(int kind);
surface *parsesurface2(int kind);
surface *parsesurface3(int kind);

#endif
