#include "shading/surfaces_multi.h"

#include <cmath>
#include <new>

#include "geometry/misc.h"
#include "geometry/ray.h"
#include "shading/blurgrid.h"
#include "shading/texture.h"

namespace {

// What an unfilled hybrid member is: black, absorbing, nothing more.
surface nomember;

// Adds the weighted colour of a further member.
inline void addmember(surface &s, float weight, ray const &r, rgb &col)
{
    rgb c;
    s.getcol(r, c);
    c *= weight;
    col += c;
}

// Colours below this texture weight are not worth a member's evaluation.
const float minweight = 0.00390625f;

} // namespace

// ---- fixed composites ------------------------------------------------------------

void s_fixedmix::mixafter(surface &first, float weight, ray const &r, rgb &col)
{
    first.getcol(r, col);
    col *= weight;
    addmember(shade, shadepart, r, col);
    addmember(metal, metalpart, r, col);
    addmember(reflect, reflectpart, r, col);
}

void s_all::getcol(ray const &r, rgb &col) { mixafter(glass, glasspart, r, col); }

void s_allnotrans::getcol(ray const &r, rgb &col) { mixafter(glass, glasspart, r, col); }

void s_allnoglass::getcol(ray const &r, rgb &col) { mixafter(trans, transpart, r, col); }

void s_zerotransglass::getcol(ray const &r, rgb &col) { mixafter(trans, transpart, r, col); }

void s_shademetalicreflect::getcol(ray const &r, rgb &col)
{
    shade.getcol(r, col);
    col *= shadepart;
    addmember(metal, metalpart, r, col);
    addmember(reflect, reflectpart, r, col);
}

void s_shadereflect::getcol(ray const &r, rgb &col)
{
    shade.getcol(r, col);
    col *= shadepart;
    addmember(reflect, reflectpart, r, col);
}

// ---- s_hybrid ----------------------------------------------------------------------

s_hybrid::s_hybrid(int n)
    : count(n < 1 ? 1 : n), members(new (std::nothrow) surface *[count]), weights(new (std::nothrow) float[count]),
      lower(new (std::nothrow) float[count]), upper(new (std::nothrow) float[count])
{
    if (!ok()) return;
    for (int i = 0; i < count; i++) {
        members[i] = &nomember;
        weights[i] = 0.0f;
        lower[i] = upper[i] = 0.0f;
    }
}

void s_hybrid::init()
{
    // dissize and getradiosity ask member 0, so the radiosity member must
    // stand there.
    for (int i = 0; i < count; i++) {
        if (members[i]->dissize() > 0.0f) {
            surface *s = members[i];
            members[i] = members[0];
            members[0] = s;
            float w = weights[i];
            weights[i] = weights[0];
            weights[0] = w;
            break;
        }
    }
    float a = 0.0f;
    for (int j = 0; j < count; j++) {
        if (a + weights[j] > 1.0f) {
            lower[j] = 1.0f - weights[j];
            upper[j] = 1.0f;
            a = 0.0f;
        } else {
            lower[j] = a;
            upper[j] = a + weights[j];
            a = upper[j];
        }
    }
}

float s_hybrid::dissize() { return members[0]->dissize(); }

void s_hybrid::getradiosity(e_subfacedata *e) { members[0]->getradiosity(e); }

void s_hybrid::getcol(ray const &r, rgb &col)
{
    if (r.precision()) {
        members[0]->getcol(r, col);
        col *= weights[0];
        for (int j = 1; j < count; j++) addmember(*members[j], weights[j], r, col);
        return;
    }
    col.clear();
    float x = randfrac();
    for (int j = 0; j < count; j++) {
        if (lower[j] < x && x <= upper[j]) {
            rgb c;
            members[j]->getcol(r, c);
            col += c;
        }
    }
}

void s_hybrid::putcol(ray const &r, rgb &power)
{
    float x = randfrac();
    for (int j = 0; j < count; j++) {
        if (lower[j] < x && x < upper[j]) {
            rgb share = power;
            members[j]->putcol(r, share);
        }
    }
}

char s_hybrid::usesphotonmap()
{
    char m = 0;
    for (int j = 0; j < count; j++) m |= members[j]->usesphotonmap();
    return m;
}

char s_hybrid::causescaustics()
{
    char m = 0;
    for (int j = 0; j < count; j++) m |= members[j]->causescaustics();
    return m;
}

// ---- s_hybrid_rgb --------------------------------------------------------------------

s_hybrid_rgb::s_hybrid_rgb(surface *r, surface *g, surface *b, texture *t) : rsurf(r), gsurf(g), bsurf(b), tex(t)
{
    if (rsurf->dissize() > 0.0f)
        leading = rsurf;
    else if (gsurf->dissize() > 0.0f)
        leading = gsurf;
    else
        leading = bsurf;
}

void s_hybrid_rgb::getcol(ray const &r, rgb &col)
{
    rgb w;
    w.set();
    tex->modifycol(&w, r.hitpoint);
    col.clear();
    // The radiosity member goes first.
    surface *order[3];
    float weight[3];
    if (leading == rsurf) {
        order[0] = rsurf, weight[0] = w.red;
        order[1] = gsurf, weight[1] = w.green;
        order[2] = bsurf, weight[2] = w.blue;
    } else if (leading == gsurf) {
        order[0] = gsurf, weight[0] = w.green;
        order[1] = rsurf, weight[1] = w.red;
        order[2] = bsurf, weight[2] = w.blue;
    } else {
        order[0] = bsurf, weight[0] = w.blue;
        order[1] = gsurf, weight[1] = w.green;
        order[2] = rsurf, weight[2] = w.red;
    }
    for (int i = 0; i < 3; i++)
        if (weight[i] > minweight) addmember(*order[i], weight[i], r, col);
}

void s_hybrid_rgb::putcol(ray const &r, rgb &power)
{
    rgb w;
    w.set();
    tex->modifycol(&w, r.hitpoint);
    surface *member[3] = {rsurf, gsurf, bsurf};
    float weight[3] = {w.red, w.green, w.blue};
    for (int i = 0; i < 3; i++) {
        if (!(weight[i] > minweight)) continue;
        rgb share = power * weight[i];
        member[i]->putcol(r, share);
    }
}

char s_hybrid_rgb::usesphotonmap() { return rsurf->usesphotonmap() | gsurf->usesphotonmap() | bsurf->usesphotonmap(); }

char s_hybrid_rgb::causescaustics()
{
    return rsurf->causescaustics() | gsurf->causescaustics() | bsurf->causescaustics();
}

// ---- wrappers ---------------------------------------------------------------------

void s_in::getcol(ray const &r, rgb &col)
{
    if (skalar(r.hitnormal, r.direction) < 0.0f)
        inner->getcol(r, col);
    else
        col.clear();
}

void s_in::putcol(ray const &r, rgb &power)
{
    if (skalar(r.hitnormal, r.direction) < 0.0f) inner->putcol(r, power);
}

void s_out::getcol(ray const &r, rgb &col)
{
    if (skalar(r.hitnormal, r.direction) > 0.0f)
        inner->getcol(r, col);
    else
        col.clear();
}

void s_out::putcol(ray const &r, rgb &power)
{
    if (skalar(r.hitnormal, r.direction) > 0.0f) inner->putcol(r, power);
}

void s_dside::getcol(ray const &r, rgb &col)
{
    if (skalar(r.hitnormal, r.direction) < 0.0f) {
        inner->getcol(r, col);
        return;
    }
    ray turned(r);
    turned.copyall(r);
    turned.hitnormal = -turned.hitnormal;
    inner->getcol(turned, col);
}

void s_dside::putcol(ray const &r, rgb &power)
{
    if (skalar(r.hitnormal, r.direction) < 0.0f) {
        inner->putcol(r, power);
        return;
    }
    ray turned(r);
    turned.copyall(r);
    turned.hitnormal = -turned.hitnormal;
    inner->putcol(turned, power);
}

float s_fresnel::weight(ray const &r) const
{
    float c = std::fabs(skalar(r.hitnormal, r.direction));
    float p = (float)std::pow((double)c, (double)exponent);
    return offset + factor * p;
}

void s_fresnel::getcol(ray const &r, rgb &col)
{
    float f = weight(r);
    inner->getcol(r, col);
    col *= f;
}

void s_fresnel::putcol(ray const &r, rgb &power)
{
    power *= weight(r);
    inner->putcol(r, power);
}

void s_filter::getcol(ray const &r, rgb &col)
{
    inner->getcol(r, col);
    tex->modifycol(&col, r.hitpoint);
}

void s_filter::putcol(ray const &r, rgb &power)
{
    tex->modifycol(&power, r.hitpoint);
    inner->putcol(r, power);
}

s_blur::s_blur(surface *s, float sp, int g)
    : surfacefilter(s), gridsize(g < 2 ? 2 : g), spread(sp), halfspread(sp / 2.0f)
{
    gridstep = blurgrid::step(spread, gridsize);
}

void s_blur::getcol(ray const &r, rgb &col)
{
    vec const &n = r.hitnormal;
    ray d(r);
    d.copyall(r);
    blurgrid grid(r.direction, n, halfspread, gridstep);
    col.clear();
    for (int row = 0; row < gridsize; row++, grid.nextrow()) {
        for (int column = 0; column < gridsize; column++, grid.nextcolumn()) {
            d.direction = grid.unit();
            if (!(skalar(d.direction, n) < 0.0f)) continue;
            rgb c;
            inner->getcol(d, c);
            col += c;
        }
    }
    col /= gridsize * gridsize;
}

void s_blur::putcol(ray const &r, rgb &power)
{
    vec const &n = r.hitnormal;
    power /= gridsize * gridsize;
    ray d(r);
    d.copyall(r);
    blurgrid grid(r.direction, n, halfspread, gridstep);
    for (int row = 0; row < gridsize; row++, grid.nextrow()) {
        for (int column = 0; column < gridsize; column++, grid.nextcolumn()) {
            d.direction = grid.unit();
            if (!(skalar(d.direction, n) < 0.0f)) continue;
            // Each direction gets its own share: a filter or a scatter in
            // the wrapped surface must not carry over to the next one.
            rgb share = power;
            inner->putcol(d, share);
        }
    }
}
