// Transport rules and the two roads that run them.
//
// A surface that sends light on (a mirror, a glass, a see-through surface,
// a wrapper of another surface) states its rule once: where the ray goes on
// from the hit (`next`) and how what travels along it is weighed (`weigh`).
// The colour road and the photon road are both derived from that rule, so
// that the photon pass follows exactly the paths the pictures show:
// - the colour road goes on first and weighs what comes back;
// - the photon road weighs the power first and then passes the photon on.
// The multiplications of a weight happen in the same order on both roads.
//
// A rule is a small object made for one hit. It provides
//   next(ray const &r)  -> the ray that goes on, or null when the path ends
//                          there (black on the colour road, the photon
//                          dropped on the photon road);
//   weigh(ray const &r, rgb &c, bool traced)
//                       -> applies the weight to a colour after the trace
//                          (traced) or to a power before the pass;
//   colour(next, c), photon(next, power)
//                       -> how the road goes on: by tracing the new ray, or
//                          by handing the ray to the wrapped surface (the
//                          `way` bases below).
#ifndef PELLAR_SHADING_TRANSPORT_H
#define PELLAR_SHADING_TRANSPORT_H

#include <cstdint>

#include "geometry/ray.h"
#include "geometry/vectoraxis.h"
#include "shading/surface.h"
#include "shading/trace.h"

// The mirror image of the direction d about the unit normal n, formed as the
// reflection of the reversed direction: v = -d, 2(n.v)n - v.
inline vec reflected(vec const &d, vec const &n) { return mirror(-d, n); }

namespace transport {

// ---- how a road goes on -------------------------------------------------------------

// Mirrors and glass: the new ray is traced; a photon passed on becomes a
// caustic photon.
struct causticway {
    static void colour(ray &next, rgb &c) { tracecol(next, c); }
    static void photon(ray &next, rgb &power)
    {
        next.ph_set(1);
        ctracecol(next, power);
    }
};

// Straight see-through surfaces: the photon keeps its kind.
struct straightway {
    static void colour(ray &next, rgb &c) { tracecol(next, c); }
    static void photon(ray &next, rgb &power) { ctracecol(next, power); }
};

// Wrappers: the wrapped surface answers for the ray.
struct innerway {
    surface *inner;
    explicit innerway(surface *s) : inner(s) {}
    void colour(ray const &next, rgb &c) const { inner->getcol(next, c); }
    void photon(ray const &next, rgb &power) const { inner->putcol(next, power); }
};

// ---- the roads -------------------------------------------------------------------

template <class Rule> void colour(Rule &&rule, ray const &r, rgb &col)
{
    auto *next = rule.next(r);
    if (!next) {
        col.clear();
        return;
    }
    rule.colour(*next, col);
    rule.weigh(r, col, true);
}

template <class Rule> void photon(Rule &&rule, ray const &r, rgb &power)
{
    auto *next = rule.next(r);
    if (!next) return;
    rule.weigh(r, power, false);
    rule.photon(*next, power);
}

// A fan rule sends the hit on along many rays, each with an equal share:
// each(r, f) calls f(next) for every ray that goes on; cells() is the number
// of shares, counting the rays that do not go on.
//
// The colour road sums what comes back and then divides; the photon road
// divides first and hands each ray its own copy of the share, so that what
// one photon meets on its way does not reach the next.
template <class Fan> void fancolour(Fan &&fan, ray const &r, rgb &col)
{
    col.clear();
    fan.each(r, [&](auto &next) {
        rgb c;
        fan.colour(next, c);
        col += c;
    });
    col /= (float)fan.cells();
}

template <class Fan> void fanphoton(Fan &&fan, ray const &r, rgb &power)
{
    power /= (float)fan.cells();
    fan.each(r, [&](auto &next) {
        rgb share = power;
        fan.photon(next, share);
    });
}

} // namespace transport

#endif
