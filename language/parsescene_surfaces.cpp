// Surface kinds: each reads its arguments in the order given with it and
// makes one surface. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax. The mirror, glass, see-through,
// composite, wrapper and gathering families have their readers beside them.
#include "language/parsescene_surfaces.h"

#include <climits>

#include "language/kinds.h"
#include "language/parsescene_surfaces2.h"
#include "shading/surfaces.h"
#include "shading/surfaces_energetic.h"
#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading/surfaces_pm.h"

namespace {

// Kinds without arguments: default, black, gradcachetest.
template <class S> surface *read_plain(int) { return make<S>(); }

// reflect: exponent
surface *read_reflect(int)
{
    float e = getnumarg(&pc);
    return make<s_reflect>(e);
}

// shademap, reflectmap: texture, picture, scale
template <class S> surface *read_curve(int)
{
    texture *t = texturearg();
    bitmap *b = picturearg();
    float s = getnumarg(&pc);
    return make<S>(t, b, s);
}

// envmap: frame, picture
surface *read_envmap(int)
{
    axis a = getaxisarg(&pc);
    bitmap *b = picturearg();
    return make<s_envmap>(a, b);
}

// The radiosity kinds: emission texture, reflectance texture, patch size.
template <class S> surface *read_energetic(int)
{
    texture *e = texturearg();
    texture *r = texturearg();
    float size = getnumarg(&pc);
    return make<S>(e, r, size);
}

// The "nrg" kinds: reflectance texture, patch size.
template <class S> surface *read_nrg(int)
{
    texture *t = texturearg();
    float size = getnumarg(&pc);
    return make<S>(t, size);
}

// The empty words.
surface *nothing(int) { return nullptr; }

// A word stands before a shorter word that it extends by a digit (glass2
// before glass, nrgshaded2 before nrgshaded, pmdirect2 before pmdirect). The
// empty words match a kind word that does not begin with a letter or '_' and
// make nothing. Kinds of the table that this build does not make yet answer
// as a word outside the table does.
constexpr kind_row<surface *(*)(int)> surface_kinds[] = {
    {surface_multi, "multi", read_multi},
    {surface_metalic, "metalic", read_metalic},
    {surface_shaded, "shaded", read_textured<s_shadedshadowed_p>},
    {surface_default, "default", read_plain<s_default>},
    {surface_shadereflect, "shadereflect", read_shadereflect},
    {surface_zerotransmulti, "zerotransmulti", read_zerotransmulti},
    {surface_zeroglassmulti, "zeroglassmulti", read_zeroglassmulti},
    {surface_zerotransglass, "zerotransglass", read_zerotransglass},
    {surface_shademetrefl, "shademetrefl", read_shademetrefl},
    {surface_energetic, "energetic", read_energetic<s_energetic_p>},
    {surface_smoothenergetic, "smoothenergetic", read_energetic<s_energetici_p>},
    {surface_shenergetic, "shenergetic", read_energetic<s_energeticshaded_p>},
    {surface_shsmoothenergetic, "shsmoothenergetic", read_energetic<s_energeticshadedi_p>},
    {surface_sdenergetic, "sdenergetic", read_energetic<s_energeticshadowed_p>},
    {surface_sdsmoothenergetic, "sdsmoothenergetic", read_energetic<s_energeticshadowedi_p>},
    {surface_shsdenergetic, "shsdenergetic", read_energetic<s_energeticshadedshadowed_p>},
    {surface_shsdsmoothenergetic, "shsdsmoothenergetic", read_energetic<s_energeticshadedshadowedi_p>},
    {surface_hybrid2, "hybrid2", read_hybrid<2>},
    {surface_hybrid3, "hybrid3", read_hybrid<3>},
    {surface_hybrid4, "hybrid4", read_hybrid<4>},
    {surface_reflect, "reflect", read_reflect},
    {surface_black, "black", read_plain<s_black>},
    {surface_hybridrgb, "hybridrgb", read_hybridrgb},
    {surface_transparent, "transparent", read_transparent},
    {surface_glasstransparent2, "glasstransparent2", read_index_absorption<s_glasstransparent2>},
    {surface_colored, "colored", read_textured<s_shadowed_p>},
    {surface_glass2, "glass2", read_index<s_glass2>},
    {surface_stransparent, "stransparent", read_textured<s_stransparent>},
    {surface_filtermetalic, "filtermetalic", read_textured<s_smetalic>},
    {surface_sglasstransparent2, "sglasstransparent2", read_index_texture<s_sglass2>},
    {surface_glass, "glass", read_index<s_glass>},
    {surface_sglasstransparent, "sglasstransparent", read_index_texture<s_sglass>},
    {surface_in, "in", read_wrapped<s_in>},
    {surface_out, "out", read_wrapped<s_out>},
    {surface_shademap, "shademap", read_curve<s_shademap>},
    {surface_reflectmap, "reflectmap", read_curve<s_reflectmap>},
    {surface_envmap, "envmap", read_envmap},
    {surface_blurmetalic, "blurmetalic", read_blurmetalic},
    {surface_blur, "blur", read_blur},
    {surface_filter, "filter", read_filter},
    {surface_dside, "dside", read_wrapped<s_dside>},
    {surface_stat, "stat", read_textured<s_stat>},
    {surface_color, "color", read_textured<s_color>},
    {surface_statreflect, "statreflect", read_spread_rays<s_statreflect>},
    {surface_dispglass, "dispglass", read_dispglass},
    {surface_empty46, "", nothing},
    {surface_statcoslight, "statcoslight", read_textured<s_coscolor>},
    {surface_qstat, "qstat", read_textured<s_qstat>},
    {surface_qstatreflect, "qstatreflect", read_spread_rays<s_qstatreflect>},
    {surface_empty50, "", nothing},
    {surface_empty51, "", nothing},
    {surface_pmcshaded, "pmcshaded", read_textured<s_pmcshaded>},
    {surface_glasstransparent, "glasstransparent", read_index_absorption<s_glasstransparent>},
    {surface_pmdirect2, "pmdirect2", read_textured<s_pmdirect2>},
    {surface_cshaded, "cshaded", read_textured<s_cshaded>},
    {surface_gradcachetest, "gradcachetest", read_plain<s_gradcachetest>},
    {surface_nrgshaded2, "nrgshaded2", read_nrg<s_nrgshaded2>},
    {surface_nrgcshaded2, "nrgcshaded2", read_nrg<s_nrgcshaded2>},
    {surface_pmshaded, "pmshaded", read_textured<s_pmshaded>},
    {surface_gstat, "gstat", read_textured<s_gstat>},
    {surface_nrgshaded, "nrgshaded", read_nrg<s_nrgshaded>},
    {surface_nrgcshaded, "nrgcshaded", read_nrg<s_nrgcshaded>},
    {surface_light, "light", read_textured<s_light>},
    {surface_pmdirect, "pmdirect", read_textured<s_pmdirect>},
    {surface_astat, "astat", read_astat},
    {surface_fresnel, "fresnel", read_fresnel},
};

// The kind's reader, when the kind lies between lo and hi and is made.
surface *readkind(int kind, int lo, int hi)
{
    auto const *row = kind_at(surface_kinds, kind);
    if (kind < lo || kind > hi || !row || !row->read) throw error(err_symbol);
    return row->read(kind);
}

} // namespace

const kwtable s_surfaces = kind_family<surface_kinds, surface_multi, surface_end>::words.data();

surface *parsesurface1(int kind) { return readkind(kind, 0, 29); }

surface *parsesurface2(int kind) { return readkind(kind, 30, 59); }

surface *parsesurface3(int kind) { return readkind(kind, 60, INT_MAX); }

surface *parsesurface(int kind)
{
    surface *s = readkind(kind, 0, INT_MAX);
    if (!s) throw error(err_memory);
    return s;
}
