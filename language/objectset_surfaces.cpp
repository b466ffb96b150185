// The composite a file's surface description becomes: its members and their
// weights follow the description's values in one fixed order, so that a
// file always gives the same surfaces.
#include "language/objectset_surfaces.h"

#include <cmath>
#include <new>

#include "language/symbols.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "shading/surfaces_mirror.h"
#include "shading/surfaces_multi.h"
#include "shading/texture.h"

lwo2_surfaces::~lwo2_surfaces()
{
    owntextures.delall();
    ownsurfaces.delall();
}

blend *lwo2_surfaces::shadow_blend()
{
    if (!opaque) opaque.reset(new b_total());
    return opaque.get();
}

surface *lwo2_surfaces::get_surface(lwo2_surface const *rec)
{
    if (!rec) return nullptr;
    if (rec->surfname)
        if (symbol *s = symbol::find(rec->surfname)) return s->value->getsurface();

    // Every member that has a weight, in a fixed order; an exact test, so
    // that any weight not exactly 0 (a NaN too) keeps its member.
    struct member {
        surface *s;
        float w;
    } members[5];
    int count = 0;
    t_color *t = new t_color(rec->color);
    owntextures.add(t);
    auto keep = [&](surface *s, float w) {
        ownsurfaces.add(s);
        members[count++] = member{s, w};
    };
    float w = (1.0f - rec->tran) * rec->diff;
    if (w != 0.0f) keep(new s_shadedshadowed_p(t), w);
    if (rec->specular != 0.0f) keep(new s_reflect(std::pow(2.0f, 10.0f * rec->glos + 2.0f)), rec->specular);
    if (rec->lumi != 0.0f) keep(new s_color(t), rec->lumi);
    if (rec->refl != 0.0f) keep(new s_metalic(), rec->refl);
    if (rec->tran != 0.0f) {
        if (rec->rind == 1.0f) keep(new s_zerotransparent2(), rec->tran);
        else keep(new s_glass(rec->rind), rec->tran);
    }
    if (count == 0) keep(new s_black(), 0.0f);

    s_hybrid *h = new s_hybrid(count);
    ownsurfaces.add(h);
    if (!h->ok()) throw std::bad_alloc();
    for (int k = 0; k < count; k++) {
        h->surfs()[k] = members[k].s;
        h->percs()[k] = members[k].w;
    }
    h->init();
    return h;
}
