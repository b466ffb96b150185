// Mirror, glass, see-through, composite, wrapper and gathering kinds. Each
// reads its arguments into locals one statement at a time, in the order the
// scene writes them, and only then makes its surface.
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

// hybrid2, hybrid3, hybrid4: the tables first, then each member's surface
// and share.
surface *hybrid(int members)
{
    std::unique_ptr<s_hybrid> h(make<s_hybrid>(members));
    if (!h->ok()) return nullptr;
    for (int i = 0; i < members; i++) {
        surface *s = surfacearg();
        float share = num();
        h->surfs()[i] = s;
        h->percs()[i] = share;
    }
    h->init();
    return h.release();
}

} // namespace

surface *parsemirrorkind(int kind)
{
    switch (kind) {
    case 1: { // multi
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
    case 2: // metalic
        return make<s_metalic>();
    case 5: { // shadereflect
        texture *t = texturearg();
        float shade = num();
        float exponent = num();
        float reflect = num();
        return make<s_shadereflect>(shade, reflect, t, exponent);
    }
    case 6: { // zerotransmulti
        texture *t = texturearg();
        float shade = num();
        float metal = num();
        float ior = num();
        float glass = num();
        float exponent = num();
        float reflect = num();
        return make<s_allnotrans>(shade, metal, glass, reflect, t, ior, exponent);
    }
    case 7: { // zeroglassmulti
        texture *t = texturearg();
        float shade = num();
        float metal = num();
        rgb absorption = colourarg();
        float trans = num();
        float exponent = num();
        float reflect = num();
        return make<s_allnoglass>(shade, metal, trans, reflect, t, absorption, exponent);
    }
    case 8: { // zerotransglass
        texture *t = texturearg();
        float shade = num();
        float metal = num();
        float trans = num();
        float exponent = num();
        float reflect = num();
        return make<s_zerotransglass>(shade, metal, trans, reflect, t, exponent);
    }
    case 9: { // shademetrefl
        texture *t = texturearg();
        float shade = num();
        float metal = num();
        float exponent = num();
        float reflect = num();
        return make<s_shademetalicreflect>(shade, metal, reflect, t, exponent);
    }
    case 18: // hybrid2
        return hybrid(2);
    case 19: // hybrid3
        return hybrid(3);
    case 20: // hybrid4
        return hybrid(4);
    case 23: { // hybridrgb: three surfaces, the weighing texture
        surface *r = surfacearg();
        surface *g = surfacearg();
        surface *b = surfacearg();
        texture *t = texturearg();
        return make<s_hybrid_rgb>(r, g, b, t);
    }
    case 24: { // transparent: absorption
        rgb absorption = colourarg();
        return make<s_transparent>(absorption);
    }
    case 25: { // glasstransparent2: index, absorption
        float ior = num();
        rgb absorption = colourarg();
        return make<s_glasstransparent2>(ior, absorption);
    }
    case 27: { // glass2: index
        float ior = num();
        return make<s_glass2>(ior);
    }
    case 28: { // stransparent: texture
        texture *t = texturearg();
        return make<s_stransparent>(t);
    }
    case 29: { // filtermetalic: texture
        texture *t = texturearg();
        return make<s_smetalic>(t);
    }
    case 30: { // sglasstransparent2: index, texture
        float ior = num();
        texture *t = texturearg();
        return make<s_sglass2>(ior, t);
    }
    case 31: { // glass: index
        float ior = num();
        return make<s_glass>(ior);
    }
    case 32: { // sglasstransparent: index, texture
        float ior = num();
        texture *t = texturearg();
        return make<s_sglass>(ior, t);
    }
    case 33: { // in: surface
        surface *s = surfacearg();
        return make<s_in>(s);
    }
    case 34: { // out: surface
        surface *s = surfacearg();
        return make<s_out>(s);
    }
    case 38: { // blurmetalic: spread, grid size
        float spread = num();
        int grid = integer();
        return make<s_mblur>(spread, grid);
    }
    case 39: { // blur: surface, spread, grid size
        surface *s = surfacearg();
        float spread = num();
        int grid = integer();
        return make<s_blur>(s, spread, grid);
    }
    case 40: { // filter: surface, texture
        surface *s = surfacearg();
        texture *t = texturearg();
        return make<s_filter>(s, t);
    }
    case 41: { // dside: surface
        surface *s = surfacearg();
        return make<s_dside>(s);
    }
    case 42: { // stat: texture
        texture *t = texturearg();
        return make<s_stat>(t);
    }
    case 44: { // statreflect: spread, rays
        float spread = num();
        int rays = integer();
        return make<s_statreflect>(spread, rays);
    }
    case 45: { // dispglass: base index, slope, samples
        float base = num();
        float slope = num();
        int samples = integer();
        return make<s_dispglass>(base, slope, samples);
    }
    case 48: { // qstat: texture
        texture *t = texturearg();
        return make<s_qstat>(t);
    }
    case 49: { // qstatreflect: spread, rays
        float spread = num();
        int rays = integer();
        return make<s_qstatreflect>(spread, rays);
    }
    case 53: { // glasstransparent: index, absorption
        float ior = num();
        rgb absorption = colourarg();
        return make<s_glasstransparent>(ior, absorption);
    }
    case 65: { // astat: texture, fewest rays, most rays, variance threshold
        texture *t = texturearg();
        int fewest = integer();
        int most = integer();
        float threshold = num();
        return make<s_astat>(t, fewest, most, threshold);
    }
    case 66: { // fresnel: surface, offset, factor, exponent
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
    default:
        throw error(err_symbol);
    }
}
