#include "shading/surfaces_energetic.h"

#include <climits>
#include <cmath>

#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/ray.h"
#include "geometry/shape.h"
#include "shading/lights.h"
#include "shading/mapping_base.h"
#include "shading/photonmap.h"
#include "shading/settings.h"
#include "shading/texture.h"

namespace {

// The hit shape's solved colours and its grid coordinates of the hit
// point; false when the shape has no solved colours.
bool patchgrid(ray const &r, shape *&sh, rgb const *&cols, mappos &mp)
{
    if (!r.hitobj || !(sh = r.hitobj->myshape) || !(cols = radiosity_patches.colours(sh))) return false;
    mapping *m = radiosity_patches.grid(sh->patchgrid());
    if (!m) return false;
    m->position(&mp, r.hitpoint);
    return true;
}

// Sum over the lights of X(p) times the positive cosine.
template <class F> rgb direct(vec const &n, vec const &p, F colour)
{
    rgb sum(0.0f, 0.0f, 0.0f);
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float k = l->angcos(n, p);
        if (k > 0.0f) sum += *colour(l) * k;
    }
    return sum;
}

// The caustic irradiance over a patch: the cone-filtered photons within half
// the patch's side, over the cone's area. A patch without extent has no
// disc to filter over and gets none.
void patchcaustics(e_subfacedata const *e, rgb &sum)
{
    if (causticspm.count <= 0) return;
    float r = (float)std::sqrt(e->area) / 2.0f;
    if (!(r > 0.0f)) return;
    rgb c;
    causticspm.sumrange(&c, &e->position, r);
    c /= pm_conearea(r);
    sum += c;
}

// The caustic estimate at the hit point, when there are caustic photons.
void pixelcaustics(ray const &r, rgb &col)
{
    if (causticspm.count > 0) causticspm.causticsadd(&col, r.hitpoint, phc_testsphere, phc_info);
}

} // namespace

bool s_energetic_p::base(e_subfacedata *e)
{
    rgb E(1.0f, 1.0f, 1.0f);
    if (emittex) emittex->modifycol(&E, e->position);
    else E.clear();
    e->emission = E;
    if (!refltex) {
        e->reflectance.clear();
        return false;
    }
    rgb R(1.0f, 1.0f, 1.0f);
    refltex->modifycol(&R, e->position);
    e->reflectance = R;
    return true;
}

void s_energetic_p::getradiosity(e_subfacedata *e) { base(e); }

void s_energeticshaded_p::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float k = l->angcos(e->facenormal, e->position);
        rgb c = l->col * (k > 0.0f ? k : 0.0f);
        refltex->modifycol(&c, e->position);
        e->emission += c;
    }
}

void s_energeticshadowed_p::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) e->emission += *l->colpnt(e->position);
    refltex->modifycol(&e->emission, e->position);
}

void s_energeticshadedshadowed_p::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        rgb c = *l->colpnt(e->position);
        float k = l->angcos(e->facenormal, e->position);
        e->emission += c * (k > 0.0f ? k : 0.0f);
    }
    refltex->modifycol(&e->emission, e->position);
}

void s_energetic_p::getcol(ray const &r, rgb &col)
{
    shape *sh;
    rgb const *c;
    mappos mp;
    col.clear();
    if (!patchgrid(r, sh, c, mp)) return;
    col = c[sh->undiscretize(float2int(mp.u), float2int(mp.v))];
}

void s_energetic_p::getcoli(ray const &r, rgb &col)
{
    shape *sh;
    rgb const *c;
    mappos mp;
    col.clear();
    if (!patchgrid(r, sh, c, mp)) return;
    float u = mp.u + 0.5f, v = mp.v + 0.5f;
    int i = float2int(u), j = float2int(v);
    float fu = u - (float)i, fv = v - (float)j;
    // Indices one below the grid wrap or clamp in undiscretize; keep the
    // arithmetic itself inside the int range.
    int im = i == INT_MIN ? i : i - 1, jm = j == INT_MIN ? j : j - 1;
    col = c[sh->undiscretize(im, jm)] * ((1.0f - fu) * (1.0f - fv)) + c[sh->undiscretize(i, jm)] * (fu * (1.0f - fv)) +
          c[sh->undiscretize(im, j)] * ((1.0f - fu) * fv) + c[sh->undiscretize(i, j)] * (fu * fv);
}

void s_nrgshaded::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    e->correction += direct(e->facenormal, e->position, [&](light *l) { return l->colpnt(e->position); });
    refltex->modifycol(&e->correction, e->position);
    e->emission += e->correction;
}

void s_nrgshaded::getcol(ray const &r, rgb &col)
{
    getcoli(r, col);
    if (!refltex) return;
    rgb d = direct(r.hitnormal, r.hitpoint, [&](light *l) { return l->colpnt(r.hitpoint); });
    refltex->modifycol(&d, r.hitpoint);
    col += d;
}

void s_nrgcshaded::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    e->correction += direct(e->facenormal, e->position, [&](light *l) { return l->colpnt(e->position); });
    patchcaustics(e, e->correction);
    refltex->modifycol(&e->correction, e->position);
    e->emission += e->correction;
}

void s_nrgcshaded::getcol(ray const &r, rgb &col)
{
    getcoli(r, col);
    // The caustic photons already carry the reflectance of what they lit.
    pixelcaustics(r, col);
    if (!refltex) return;
    rgb d = direct(r.hitnormal, r.hitpoint, [&](light *l) { return l->colpntpm(r.hitpoint); });
    refltex->modifycol(&d, r.hitpoint);
    col += d;
}

void s_nrgshaded2::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    e->correction += direct(e->facenormal, e->position, [&](light *l) { return l->colpnt(e->position); });
    refltex->modifycol(&e->correction, e->position);
    e->emission += e->correction;
    e->correction.clear();
}

namespace {

// The pixel of the kinds that fold the direct light into the solution:
// rough rays read the blended patches; precise rays gather, add the direct
// light by `lit` and what `more` adds, then apply the second texture.
template <class S, class Lit, class More> void foldedcol(S &s, ray const &r, rgb &col, Lit lit, More more)
{
    if (!r.precision()) {
        s.getcoli(r, col);
        return;
    }
    col.clear();
    s.gather.getcol(r, col);
    col += direct(r.hitnormal, r.hitpoint, lit);
    more(col);
    if (s.tex2) s.tex2->modifycol(&col, r.hitpoint);
}

} // namespace

void s_nrgshaded2::getcol(ray const &r, rgb &col)
{
    foldedcol(*this, r, col, [&](light *l) { return l->colpnt(r.hitpoint); }, [](rgb &) {});
}

void s_nrgcshaded2::getradiosity(e_subfacedata *e)
{
    if (!base(e)) return;
    rgb c = direct(e->facenormal, e->position, [&](light *l) { return l->colpntpm(e->position); });
    patchcaustics(e, c);
    refltex->modifycol(&c, e->position);
    e->emission += c;
    e->correction.clear();
}

void s_nrgcshaded2::getcol(ray const &r, rgb &col)
{
    foldedcol(*this, r, col, [&](light *l) { return l->colpntpm(r.hitpoint); }, [&](rgb &c) { pixelcaustics(r, c); });
}
