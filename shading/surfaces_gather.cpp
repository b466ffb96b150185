#include "shading/surfaces_gather.h"

#include <cmath>

#include "geometry/misc.h"
#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/settings.h"
#include "shading/texture.h"
#include "shading/trace.h"
#include "shading/transport.h"
#include "shading/variancestop.h"

namespace {


// A glossy ray must rise clearly above the surface to be traced.
const float glossyfloor = 0.03f;

// The mirror direction of r about its normal.
inline vec mirrordir(ray const &r) { return reflected(r.direction, r.hitnormal); }

// The diffuse gatherers on a ray without both flags: one cosine-weighted
// ray, continued with the probability of the texture's brightness. The
// fraction is drawn even when the answer is certain.
void roulette(ray const &r, texture *tex, rgb &col)
{
    rgb w;
    w.set();
    tex->modifycol(&w, r.hitpoint);
    float p = w.probab();
    float u = randfrac();
    if (u < p) {
        ray g(r, line(r.hitpoint, r.direction));
        randomihemivec(r.hitnormal, r.direction, &g.direction);
        tracecol(g, col);
        col *= w;
        col /= p;
    } else {
        col.clear();
    }
}

// The ray that gathers for r: r's flags with precision cleared, so that
// nothing it meets gathers again, starting at the hit point.
inline void gatherray(ray &g, ray const &r)
{
    g.mode_aprox();
    g.origin = r.hitpoint;
}

// The many-ray road of the diffuse gatherers: n rays from the hit point,
// the i-th along the direction next(i, &direction) sets, averaged and
// tinted by the texture. A count of 0 or less gathers nothing and answers
// black; the draws made before the gather stand.
template <class Next> void diffusegather(ray const &r, texture *tex, int n, rgb &col, Next next)
{
    if (n <= 0) {
        col.clear();
        return;
    }
    ray g(r);
    gatherray(g, r);
    col.clear();
    for (int i = 0; i < n; i++) {
        next(i, &g.direction);
        rgb c;
        tracecol(g, c);
        col += c;
    }
    col /= n;
    tex->modifycol(&col, r.hitpoint);
}

// The many-ray road of the glossy gatherers: up to `rays` rays from the hit
// point, the i-th along the direction next(i, &direction) sets unless it
// keeps too close to the surface, averaged over those traced.
template <class Next> void glossygather(ray const &r, int rays, rgb &col, Next next)
{
    ray g(r);
    g.mode_notmult();
    g.origin = r.hitpoint;
    col.clear();
    int traced = 0;
    for (int i = 0; i < rays; i++) {
        next(i, &g.direction);
        if (!(skalar(g.direction, r.hitnormal) > glossyfloor)) continue;
        rgb c;
        tracecol(g, c);
        col += c;
        traced++;
    }
    // With every direction below the floor, or a count of 0 or less, there
    // is nothing to average: black, as on the single-ray road.
    if (traced > 0) col /= traced;
}

} // namespace

// ---- s_reflect3 ----------------------------------------------------------------------

float s_reflect3::exponentfor(float spread)
{
    // Outside (0, 1) the formula still gives a highlight that puts no NaN
    // or infinity into a colour: a spread of 0 or less an exponent of
    // -infinity or below 0 and so a cutoff of 1 or more (no highlight), a
    // spread of 1 the exponent 0 and the cutoff 0 (a flat highlight over
    // the lit side), a spread above 1 a NaN exponent and cutoff (no
    // highlight, as no cosine exceeds NaN).
    float one = 1.0f - spread;
    return (float)(std::log(0.03125) / std::log((double)one));
}

s_reflect3::s_reflect3(float spread)
{
    exponent = exponentfor(spread);
    // The cutoff follows the exponent it was set for.
    limit();
}

// ---- diffuse gatherers -------------------------------------------------------------

void s_stat::getcol(ray const &r, rgb &col)
{
    if (!r.precmult()) {
        roulette(r, tex, col);
        return;
    }
    diffusegather(r, tex, ray_avg, col, [&](int, vec *d) { randomihemivec(r.hitnormal, r.direction, d); });
}

void s_qstat::getcol(ray const &r, rgb &col)
{
    if (!r.precmult()) {
        roulette(r, tex, col);
        return;
    }
    int n = ray_avg;
    float x = randfrac();
    diffusegather(r, tex, n, col, [&](int i, vec *d) {
        x = feep2(x);
        float azimuth = (float)i * 2.0f * PI_F / (float)n;
        deterministicvec(r.hitnormal, r.direction, azimuth, (float)std::sqrt(x), d);
    });
}

void s_astat::getcol(ray const &r, rgb &col)
{
    if (!r.precmult()) {
        roulette(r, tex, col);
        return;
    }
    ray g(r);
    gatherray(g, r);
    float x = randfrac();
    float y = randfrac();
    variancestop estimate;
    estimate.run(
        minsamples,
        [&] {
            x = feep3(x);
            y = feep2(y);
            deterministicvec(r.hitnormal, r.direction, TWO_PI_F * y, (float)std::sqrt(x), &g.direction);
            rgb c;
            tracecol(g, c);
            return c;
        },
        // Unlike the path antialiasing, a NaN spread goes on to the maximum.
        [&](variancestop const &e) { return !(e.within(threshold) || e.count() >= maxsamples); });
    col = estimate.mean();
    tex->modifycol(&col, r.hitpoint);
}

// ---- glossy gatherers ------------------------------------------------------------------

s_statreflect::s_statreflect(float s, int n) : spread(s), highlight(s), rays(n) {}

float s_statreflect::glossycos(float x) const
{
    // Past a spread of 2 the cosine would leave [-1, 1].
    float c = 1.0f - spread.random(x);
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    return c;
}

void s_statreflect::glossy(vec const &R, vec *out) const
{
    float u = randfrac();
    float c = glossycos(u);
    randomvec(R, c, out);
}

void s_statreflect::single(ray const &r, vec const &R, rgb &col)
{
    ray g(r, line(r.hitpoint, R));
    glossy(R, &g.direction);
    if (skalar(g.direction, r.hitnormal) > glossyfloor)
        tracecol(g, col);
    else
        col.clear();
}

void s_statreflect::addhighlight(ray const &r, rgb &col)
{
    rgb h;
    highlight.getcol(r, h);
    col += h;
}

void s_statreflect::getcol(ray const &r, rgb &col)
{
    vec R = mirrordir(r);
    if (r.precmult())
        glossygather(r, rays, col, [&](int, vec *d) { glossy(R, d); });
    else
        single(r, R, col);
    addhighlight(r, col);
}

void s_statreflect::putcol(ray const &r, rgb &power)
{
    vec R = mirrordir(r);
    ray p(r, line(r.hitpoint, R));
    p.ph_set(1);
    glossy(R, &p.direction);
    if (skalar(p.direction, r.hitnormal) > glossyfloor) ctracecol(p, power);
}

void s_qstatreflect::getcol(ray const &r, rgb &col)
{
    vec R = mirrordir(r);
    if (r.precmult()) {
        float x = randfrac();
        glossygather(r, rays, col, [&](int i, vec *d) {
            x = feep2(x);
            float azimuth = (float)i * 2.0f * PI_F / (float)rays;
            deterministicvec(R, r.direction, azimuth, glossycos(x), d);
        });
    } else {
        single(r, R, col);
    }
    addhighlight(r, col);
}
