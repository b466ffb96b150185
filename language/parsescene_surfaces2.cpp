// Mirror, glass, see-through, composite, wrapper and gathering kinds. Each
// reads its arguments into locals one statement at a time, in the order the
// scene writes them, and only then makes its surface. Kinds whose argument
// list others share are read by the templates of the header.
#include "language/parsescene_surfaces2.h"

#include <memory>

#include "language/kinds.h"
#include "language/variant.h"
#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"

namespace {

float num() { return getnumarg(&pc); }
int integer() { return getintarg(&pc); }

} // namespace

surface *read_multi(int)
{
    texture *t = texturearg();
    float shade = num();
    float metal = num();
    float ior = num();
    rgb absorption = colourarg();
    float glass = num();
    float exponent = num();
    float reflect = num();
    return make<s_all>(shade, metal, glass, reflect, t, ior, absorption, exponent);
}

surface *read_metalic(int) { return make<s_metalic>(); }

surface *read_shadereflect(int)
{
    texture *t = texturearg();
    float shade = num();
    float exponent = num();
    float reflect = num();
    return make<s_shadereflect>(shade, reflect, t, exponent);
}

surface *read_zerotransmulti(int)
{
    texture *t = texturearg();
    float shade = num();
    float metal = num();
    float ior = num();
    float glass = num();
    float exponent = num();
    float reflect = num();
    return make<s_allnotrans>(shade, metal, glass, reflect, t, ior, exponent);
}

surface *read_zeroglassmulti(int)
{
    texture *t = texturearg();
    float shade = num();
    float metal = num();
    rgb absorption = colourarg();
    float trans = num();
    float exponent = num();
    float reflect = num();
    return make<s_allnoglass>(shade, metal, trans, reflect, t, absorption, exponent);
}

surface *read_zerotransglass(int)
{
    texture *t = texturearg();
    float shade = num();
    float metal = num();
    float trans = num();
    float exponent = num();
    float reflect = num();
    return make<s_zerotransglass>(shade, metal, trans, reflect, t, exponent);
}

surface *read_shademetrefl(int)
{
    texture *t = texturearg();
    float shade = num();
    float metal = num();
    float exponent = num();
    float reflect = num();
    return make<s_shademetalicreflect>(shade, metal, reflect, t, exponent);
}

// hybrid2, hybrid3, hybrid4: the tables first, then each member's surface
// and share.
template <int Members> surface *read_hybrid(int)
{
    std::unique_ptr<s_hybrid> h(make<s_hybrid>(Members));
    if (!h->ok()) return nullptr;
    for (int i = 0; i < Members; i++) {
        surface *s = surfacearg();
        float share = num();
        h->surfs()[i] = s;
        h->percs()[i] = share;
    }
    h->init();
    return h.release();
}
template surface *read_hybrid<2>(int);
template surface *read_hybrid<3>(int);
template surface *read_hybrid<4>(int);

// Three surfaces, the weighing texture.
surface *read_hybridrgb(int)
{
    surface *r = surfacearg();
    surface *g = surfacearg();
    surface *b = surfacearg();
    texture *t = texturearg();
    return make<s_hybrid_rgb>(r, g, b, t);
}

surface *read_transparent(int)
{
    rgb absorption = colourarg();
    return make<s_transparent>(absorption);
}

// Spread, grid size.
surface *read_blurmetalic(int)
{
    float spread = num();
    int grid = integer();
    return make<s_mblur>(spread, grid);
}

// Surface, spread, grid size.
surface *read_blur(int)
{
    surface *s = surfacearg();
    float spread = num();
    int grid = integer();
    return make<s_blur>(s, spread, grid);
}

// Surface, texture.
surface *read_filter(int)
{
    surface *s = surfacearg();
    texture *t = texturearg();
    return make<s_filter>(s, t);
}

// Base index, slope, samples.
surface *read_dispglass(int)
{
    float base = num();
    float slope = num();
    int samples = integer();
    return make<s_dispglass>(base, slope, samples);
}

// Texture, fewest rays, most rays, variance threshold.
surface *read_astat(int)
{
    texture *t = texturearg();
    int fewest = integer();
    int most = integer();
    float threshold = num();
    return make<s_astat>(t, fewest, most, threshold);
}

// Surface, offset, factor, exponent.
surface *read_fresnel(int)
{
    surface *s = surfacearg();
    float offset = num();
    float factor = num();
    // A language with its own fresnel surface reads no exponent.
    if (language->fresnel) {
        surface *f = language->fresnel(s, offset, factor);
        if (!f) throw error(err_memory);
        return f;
    }
    float exponent = num();
    return make<s_fresnel>(s, offset, factor, exponent);
}
