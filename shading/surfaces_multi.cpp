/*
 * Implements the surfaces that combine others. Fixed composites add every member's weighted colour
 * in a set order. s_hybrid either sums its members or sends a ray or photon to one member picked
 * by a random fraction, using intervals that init() builds once the creator has filled the tables.
 * s_hybrid_rgb weights three members by a texture's channels. Each wrapper builds a rule object,
 * which either gives the next ray and a weight or gives a fan of rays, and hands it to the
 * transport routines.
 */
#include "shading/surfaces_multi.h"

#include <cmath>
#include <new>

#include "geometry/misc.h"
#include "geometry/ray.h"
#include "shading/blurgrid.h"
#include "shading/texture.h"
#include "shading/transport.h"

namespace {

// What an unfilled hybrid member is: black, absorbing, nothing more.
surface nomember;

// Adds the weighted colour of a further member.
inline void addmember(surface &s, float weight, ray const &r, rgb &col)
{
    // Each member writes into its own colour, so only its weighted share reaches the sum.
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
    // The first member fills col and the others are added after it, so this order also fixes which
    // member draws from rand() first.
    first.getcol(r, col);
    col *= weight;
    addmember(shade, shadepart, r, col);
    addmember(metal, metalpart, r, col);
    addmember(reflect, reflectpart, r, col);
}

void s_all::getcol(ray const &r, rgb &col) { mixafter(glass, glasspart, r, col); }

void s_allnotrans::getcol(ray const &r, rgb &col) { mixafter(glass, glasspart, r, col); }

void s_allnoglass::getcol(ray const &r, rgb &col) { mixafter(trans, transpart, r, col); }

// Here the pass-through member goes before the shaded one.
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
    // count is declared before the tables, so it is already clamped when their sizes are read; n =
    // 0 gives one member. If any nothrow allocation failed, the tables are left unfilled.
    if (!ok()) return;
    for (int i = 0; i < count; i++) {
        // Every unfilled slot points to the one shared nomember.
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
        // Only the first member with dissize() > 0 is moved, and its weight moves with it. The
        // bounds are rebuilt below, so they need no swap.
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
        // Weights 0.5, 0.3, 0.4 give [0, 0.5] and [0.5, 0.8]. The third would pass 1, so it sits
        // at [0.6, 1] and overlaps the second, and the next member starts again from 0.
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

// dissize() and getradiosity() read member 0 alone, which is why init() must run first.
float s_hybrid::dissize() { return members[0]->dissize(); }

void s_hybrid::getradiosity(e_subfacedata *e) { members[0]->getradiosity(e); }

void s_hybrid::getcol(ray const &r, rgb &col)
{
    // A precise ray ignores the intervals and weights every member's colour.
    if (r.precision()) {
        members[0]->getcol(r, col);
        col *= weights[0];
        for (int j = 1; j < count; j++) addmember(*members[j], weights[j], r, col);
        return;
    }
    col.clear();
    // The member's full colour is used, because the chance of being picked stands in for its
    // weight. An x in no interval leaves black, and an x in overlapping intervals adds every
    // matching member.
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
            // Each chosen member gets its own copy of the unscaled power, so no member sees
            // changes made by another.
            rgb share = power;
            members[j]->putcol(r, share);
        }
    }
}

char s_hybrid::usesphotonmap()
{
    char m = uses_no_map;
    // Any member that uses a map marks the hybrid as using it.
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
    // When no member has dissize() > 0, bsurf leads.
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
    // w starts from set() and is then modified by the texture at the hit point. Its three channels
    // become the members' weights.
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
        // When blue leads, which includes the case with no radiosity member, the order is blue,
        // green, red.
        order[0] = bsurf, weight[0] = w.blue;
        order[1] = gsurf, weight[1] = w.green;
        order[2] = rsurf, weight[2] = w.red;
    }
    // A skipped member is not evaluated at all, so it traces no rays and makes no random draws.
    for (int i = 0; i < 3; i++)
        if (weight[i] > minweight) addmember(*order[i], weight[i], r, col);
}

void s_hybrid_rgb::putcol(ray const &r, rgb &power)
{
    rgb w;
    w.set();
    tex->modifycol(&w, r.hitpoint);
    // Photons go to the members in red, green, blue order, whichever member leads. The negated
    // test also skips a NaN weight.
    surface *member[3] = {rsurf, gsurf, bsurf};
    float weight[3] = {w.red, w.green, w.blue};
    for (int i = 0; i < 3; i++) {
        if (!(weight[i] > minweight)) continue;
        rgb share = power * weight[i];
        member[i]->putcol(r, share);
    }
}

// The flags are merged with bitwise OR.
char s_hybrid_rgb::usesphotonmap() { return rsurf->usesphotonmap() | gsurf->usesphotonmap() | bsurf->usesphotonmap(); }

char s_hybrid_rgb::causescaustics()
{
    return rsurf->causescaustics() | gsurf->causescaustics() | bsurf->causescaustics();
}

// ---- wrappers ---------------------------------------------------------------------
// Each wrapper states which ray the wrapped surface is asked with (or none:
// black, the photon absorbed) and the weight; both roads derive from that.

namespace {

using namespace transport;

// The given ray when the test on n.d holds; none otherwise.
template <class Side> struct siderule : innerway {
    explicit siderule(surface *s) : innerway(s) {}
    // An n.d of exactly 0 passes neither front nor back, so a tangent hit gives no ray.
    ray const *next(ray const &r) const { return Side()(skalar(r.hitnormal, r.direction)) ? &r : nullptr; }
    void weigh(ray const &, rgb &, bool) const {}
};

struct front {
    bool operator()(float e) const { return e < 0.0f; }
};
struct back {
    bool operator()(float e) const { return e > 0.0f; }
};

// Front hits as they are; back hits as a duplicate with the normal turned.
struct turnrule : innerway {
    // next() may return a pointer to this member, so that pointer is valid only while the rule
    // lives.
    ray turned;
    turnrule(surface *s, ray const &r) : innerway(s), turned(r) {}
    ray const *next(ray const &r)
    {
        // Front hits pass unchanged. Any other hit, including a tangent one, is copied and its
        // normal negated.
        if (skalar(r.hitnormal, r.direction) < 0.0f) return &r;
        turned.copyall(r);
        turned.hitnormal = -turned.hitnormal;
        return &turned;
    }
    void weigh(ray const &, rgb &, bool) const {}
};

// The given ray, weighed by a factor or a texture.
struct fresnelrule : innerway {
    s_fresnel const &f;
    explicit fresnelrule(s_fresnel const &w) : innerway(w.inner), f(w) {}
    ray const *next(ray const &r) const { return &r; }
    void weigh(ray const &r, rgb &c, bool) const
    {
        float e = std::fabs(skalar(r.hitnormal, r.direction));
        // With offset 0.2, factor 0.8 and exponent 2, |n.d| = 1 scales by 1.0 and |n.d| = 0.5
        // scales by 0.2 + 0.8 * 0.25 = 0.4. The power is computed in double.
        float p = (float)std::pow((double)e, (double)f.exponent);
        c *= f.offset + f.factor * p;
    }
};

struct filterrule : innerway {
    texture *tex;
    filterrule(surface *s, texture *t) : innerway(s), tex(t) {}
    ray const *next(ray const &r) const { return &r; }
    // The bool argument is ignored, so colour and photon are filtered alike.
    void weigh(ray const &r, rgb &c, bool) const { tex->modifycol(&c, r.hitpoint); }
};

// The blur wrapper: a duplicate of the ray along every grid direction that
// meets the front.
struct blurfan : innerway {
    s_blur const &s;
    explicit blurfan(s_blur const &b) : innerway(b.inner), s(b) {}
    int64_t cells() const { return s.cells(); }
    template <class F> void each(ray const &r, F f) const
    {
        vec const &n = r.hitnormal;
        ray d(r);
        // One duplicate is reused: each grid direction overwrites its direction, so every call of
        // f sees a changed d.
        d.copyall(r);
        blurgrid grid(r.direction, n, s.halfspread, s.gridstep);
        grid.each(s.gridsize, [&](vec const &g) {
            d.direction = g;
            // Directions with d.n >= 0 are dropped, so f may be called fewer times than there are
            // grid cells.
            if (!(skalar(d.direction, n) < 0.0f)) return;
            f(static_cast<ray const &>(d));
        });
    }
};

// ---- each wrapper's rule -------------------------------------------------------------

siderule<front> rule(s_in const &s, ray const &) { return siderule<front>(s.inner); }
// Overloading on the wrapper type picks each wrapper's rule, and getcol and putcol build it with
// the same call.
siderule<back> rule(s_out const &s, ray const &) { return siderule<back>(s.inner); }
turnrule rule(s_dside const &s, ray const &r) { return turnrule(s.inner, r); }
fresnelrule rule(s_fresnel const &s, ray const &) { return fresnelrule(s); }
filterrule rule(s_filter const &s, ray const &) { return filterrule(s.inner, s.tex); }
blurfan rule(s_blur const &s, ray const &) { return blurfan(s); }

} // namespace

// Colour and photon share one rule, so both roads see the same ray and weight.
void s_in::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_in::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_out::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_out::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_dside::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_dside::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_fresnel::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_fresnel::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_filter::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_filter::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

// Blur uses the fan routines, because its rule offers cells() and each() instead of next() and
// weigh().
void s_blur::getcol(ray const &r, rgb &col) { fancolour(rule(*this, r), r, col); }
void s_blur::putcol(ray const &r, rgb &power) { fanphoton(rule(*this, r), r, power); }
