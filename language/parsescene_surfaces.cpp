// Surface kinds: each reads its arguments in the order given with it and
// makes one surface. Arguments are read into locals one statement at a time:
// the reading order is the scene's syntax. The mirror, glass, see-through,
// composite, wrapper and gathering families are read by parsemirrorkind.
#include "language/parsescene_surfaces.h"

#include <climits>

#include "language/kinds.h"
#include "language/parsescene_surfaces2.h"
#include "shading/surfaces.h"
#include "shading/surfaces_energetic.h"
#include "shading/surfaces_pm.h"

namespace {

// Kinds without arguments: default, black, gradcachetest.
template <class S> surface *read_plain(int) { return make<S>(); }

// Kinds of one texture: shaded, colored, color, statcoslight, light, and the
// photon-map and cache kinds pmcshaded, pmdirect2, cshaded, pmshaded, gstat,
// pmdirect.
template <class S> surface *read_textured(int)
{
    texture *t = texturearg();
    return make<S>(t);
}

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
    {surface_multi, "multi", parsemirrorkind},
    {surface_metalic, "metalic", parsemirrorkind},
    {surface_shaded, "shaded", read_textured<s_shadedshadowed_p>},
    {surface_default, "default", read_plain<s_default>},
    {surface_shadereflect, "shadereflect", parsemirrorkind},
    {surface_zerotransmulti, "zerotransmulti", parsemirrorkind},
    {surface_zeroglassmulti, "zeroglassmulti", parsemirrorkind},
    {surface_zerotransglass, "zerotransglass", parsemirrorkind},
    {surface_shademetrefl, "shademetrefl", parsemirrorkind},
    {surface_energetic, "energetic", read_energetic<s_energetic_p>},
    {surface_smoothenergetic, "smoothenergetic", read_energetic<s_energetici_p>},
    {surface_shenergetic, "shenergetic", read_energetic<s_energeticshaded_p>},
    {surface_shsmoothenergetic, "shsmoothenergetic", read_energetic<s_energeticshadedi_p>},
    {surface_sdenergetic, "sdenergetic", read_energetic<s_energeticshadowed_p>},
    {surface_sdsmoothenergetic, "sdsmoothenergetic", read_energetic<s_energeticshadowedi_p>},
    {surface_shsdenergetic, "shsdenergetic", read_energetic<s_energeticshadedshadowed_p>},
    {surface_shsdsmoothenergetic, "shsdsmoothenergetic", read_energetic<s_energeticshadedshadowedi_p>},
    {surface_hybrid2, "hybrid2", parsemirrorkind},
    {surface_hybrid3, "hybrid3", parsemirrorkind},
    {surface_hybrid4, "hybrid4", parsemirrorkind},
    {surface_reflect, "reflect", read_reflect},
    {surface_black, "black", read_plain<s_black>},
    {surface_hybridrgb, "hybridrgb", parsemirrorkind},
    {surface_transparent, "transparent", parsemirrorkind},
    {surface_glasstransparent2, "glasstransparent2", parsemirrorkind},
    {surface_colored, "colored", read_textured<s_shadowed_p>},
    {surface_glass2, "glass2", parsemirrorkind},
    {surface_stransparent, "stransparent", parsemirrorkind},
    {surface_filtermetalic, "filtermetalic", parsemirrorkind},
    {surface_sglasstransparent2, "sglasstransparent2", parsemirrorkind},
    {surface_glass, "glass", parsemirrorkind},
    {surface_sglasstransparent, "sglasstransparent", parsemirrorkind},
    {surface_in, "in", parsemirrorkind},
    {surface_out, "out", parsemirrorkind},
    {surface_shademap, "shademap", read_curve<s_shademap>},
    {surface_reflectmap, "reflectmap", read_curve<s_reflectmap>},
    {surface_envmap, "envmap", read_envmap},
    {surface_blurmetalic, "blurmetalic", parsemirrorkind},
    {surface_blur, "blur", parsemirrorkind},
    {surface_filter, "filter", parsemirrorkind},
    {surface_dside, "dside", parsemirrorkind},
    {surface_stat, "stat", parsemirrorkind},
    {surface_color, "color", read_textured<s_color>},
    {surface_statreflect, "statreflect", parsemirrorkind},
    {surface_dispglass, "dispglass", parsemirrorkind},
    {surface_empty46, "", nothing},
    {surface_statcoslight, "statcoslight", read_textured<s_coscolor>},
    {surface_qstat, "qstat", parsemirrorkind},
    {surface_qstatreflect, "qstatreflect", parsemirrorkind},
    {surface_empty50, "", nothing},
    {surface_empty51, "", nothing},
    {surface_pmcshaded, "pmcshaded", read_textured<s_pmcshaded>},
    {surface_glasstransparent, "glasstransparent", parsemirrorkind},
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
    {surface_astat, "astat", parsemirrorkind},
    {surface_fresnel, "fresnel", parsemirrorkind},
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

bool ismirrorkind(int kind)
{
    auto const *row = kind_at(surface_kinds, kind);
    return row && row->read == parsemirrorkind;
}

surface *parsesurface1(int kind) { return readkind(kind, 0, 29); }

surface *parsesurface2(int kind) { return readkind(kind, 30, 59); }

surface *parsesurface3(int kind) { return readkind(kind, 60, INT_MAX); }

surface *parsesurface(int kind)
{
    surface *s = readkind(kind, 0, INT_MAX);
    if (!s) throw error(err_memory);
    return s;
}
