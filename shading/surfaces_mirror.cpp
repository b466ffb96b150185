#include "shading/surfaces_mirror.h"

#include <cmath>

#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "shading/blurgrid.h"
#include "shading/settings.h"
#include "shading/texture.h"
#include "shading/trace.h"
#include "shading/transport.h"

namespace {

using namespace transport;

// Multiplies each channel by exp(-distance / absorption of that channel).
inline void absorb(rgb &c, float distance, rgb const &absorption)
{
    c.red *= (float)std::exp((double)(-distance / absorption.red));
    c.green *= (float)std::exp((double)(-distance / absorption.green));
    c.blue *= (float)std::exp((double)(-distance / absorption.blue));
}

// Divides each channel by exp(distance / absorption of that channel).
inline void absorbdiv(rgb &c, float distance, rgb const &absorption)
{
    c.red /= (float)std::exp((double)(distance / absorption.red));
    c.green /= (float)std::exp((double)(distance / absorption.green));
    c.blue /= (float)std::exp((double)(distance / absorption.blue));
}

inline float root(float k) { return (float)std::sqrt(k); }

// ---- where the ray goes on ----------------------------------------------------------
// Each rule below makes the new ray for one hit; it carries the flags of the
// given ray and nothing else of it. The weights are added on top of them.

// Leaves the hit point along `direction`.
struct onward {
    ray out;
    explicit onward(ray const &r) : out(r) {}
    ray *along(ray const &r, vec const &direction)
    {
        out.origin = r.hitpoint;
        out.direction = direction;
        return &out;
    }
};

// A plain mirror.
struct mirrorrule : causticway, onward {
    using onward::onward;
    ray *next(ray const &r) { return along(r, reflected(r.direction, r.hitnormal)); }
    void weigh(ray const &, rgb &, bool) {}
};

// Where the path through solid glass ends.
enum glasspath {
    gp_lost,      // nothing inside, or still inside after the step limit
    gp_reflected, // mirrored at the entry point
    gp_left       // refracted out of the far side
};

// Solid glass: the ray enters and is followed through the inside (bare
// distance queries, no depth level) to where it leaves, or is mirrored at
// the entry. `inner` is the length of the inner path.
struct solidrule : causticway, onward {
    float invior, ior;
    int steps;
    glasspath end = gp_lost;
    float inner = 0.0f;

    solidrule(ray const &r, float vi, float v, int n) : onward(r), invior(vi), ior(v), steps(n) {}
    ray *next(ray const &r)
    {
        end = follow(r);
        return end == gp_lost ? nullptr : &out;
    }
    void weigh(ray const &, rgb &, bool) {}

private:
    glasspath follow(ray const &r)
    {
        vec const &d = r.direction, &n = r.hitnormal;
        out.origin = r.hitpoint;
        float f = -skalar(n, d);
        float k = 1.0f - (1.0f - f * f) * (invior * invior);
        if (k < 0.0f) {
            out.direction = reflected(d, n);
            return gp_reflected;
        }
        out.direction = n * (invior * f - root(k)) + d * invior;
        for (int step = 0; step < steps; step++) {
            float s = tracez(out);
            if (!(s < infinity)) return gp_lost;
            inner += s;
            out.origin = out.origin + out.direction * s;
            vec m;
            oct_tree.lastobj->normal(out.origin, m);
            float h = skalar(out.direction, m);
            k = 1.0f - (1.0f - h * h) * (ior * ior);
            if (k >= 0.0f) {
                out.direction = m * (root(k) - h * ior) + out.direction * ior;
                return gp_left;
            }
            // Total internal reflection, d - 2(m.d)m as the inner path has
            // always formed it: reflected() differs from it in the sign of a
            // zero component when m.d is 0.
            out.direction = out.direction - m * (2.0f * skalar(m, out.direction));
        }
        return gp_lost;
    }
};

// Absorbing solid glass: the light that left through the far side is
// weakened over the inner path; a reflection at the entry is not.
struct absorbingsolidrule : solidrule {
    rgb const &absorption;
    absorbingsolidrule(ray const &r, float vi, float v, int n, rgb const &a) : solidrule(r, vi, v, n), absorption(a)
    {
    }
    void weigh(ray const &, rgb &c, bool)
    {
        if (end == gp_left && inner > 0.0f) absorb(c, inner, absorption);
    }
};

// Single-interface glass: refracts (or reflects totally) at this hit alone;
// the side is told by the normal. `inside` tells whether the new ray runs
// inside the material.
struct interfacerule : causticway, onward {
    float invior, ior;
    bool inside = false;

    interfacerule(ray const &r, float vi, float v) : onward(r), invior(vi), ior(v) {}
    ray *next(ray const &r) { return along(r, direction(r)); }
    void weigh(ray const &, rgb &, bool) {}

private:
    vec direction(ray const &r)
    {
        vec const &d = r.direction, &n = r.hitnormal;
        float e = skalar(n, d);
        if (e < 0.0f) {
            float k = 1.0f - (1.0f - e * e) * (invior * invior);
            inside = !(k < 0.0f);
            if (k < 0.0f) return reflected(d, n);
            return n * (-invior * e - root(k)) + d * invior;
        }
        float k = 1.0f - (1.0f - e * e) * (ior * ior);
        inside = k < 0.0f;
        if (k < 0.0f) return reflected(d, n);
        return n * (root(k) - ior * e) + d * ior;
    }
};

// Absorbing single-interface glass: a ray inside the material is weakened
// over the distance to its next hit. After the trace that is the traced
// ray's own hit distance (infinity when it found nothing, which leaves
// black); before a photon is passed on it is measured.
struct absorbinginterfacerule : interfacerule {
    rgb const &absorption;
    absorbinginterfacerule(ray const &r, float vi, float v, rgb const &a) : interfacerule(r, vi, v), absorption(a) {}
    void weigh(ray const &, rgb &c, bool traced)
    {
        if (!inside) return;
        float s = traced ? out.t : tracez(out);
        if (s > 0.0f) absorb(c, s, absorption);
    }
};

// Straight on from the hit point.
struct straightrule : straightway, onward {
    using onward::onward;
    ray *next(ray const &r) { return along(r, r.direction); }
    void weigh(ray const &, rgb &, bool) {}
};

// Straight on from the far side of the object, when there is one; `far` is
// the distance to it (infinity when nothing lies behind).
struct farsiderule : straightrule {
    float far = infinity;
    using straightrule::straightrule;
    ray *next(ray const &r)
    {
        along(r, r.direction);
        far = tracez(out);
        if (far < infinity) out.origin = r.hitpoint + r.direction * far;
        return &out;
    }
};

// Absorbs over the distance to the far side.
struct absorbingfarsiderule : farsiderule {
    rgb const &absorption;
    absorbingfarsiderule(ray const &r, rgb const &a) : farsiderule(r), absorption(a) {}
    void weigh(ray const &, rgb &c, bool)
    {
        if (far < infinity) absorbdiv(c, far, absorption);
    }
};

// Any of the rules, tinted by a texture at the hit point.
template <class Rule> struct tinted : Rule {
    texture *tex;
    template <class... A> tinted(texture *t, ray const &r, A... a) : Rule(r, a...), tex(t) {}
    void weigh(ray const &r, rgb &c, bool traced)
    {
        Rule::weigh(r, c, traced);
        tex->modifycol(&c, r.hitpoint);
    }
};

// The blurred mirror: every grid direction mirrored, and traced when it
// rises above the surface.
struct mblurfan : causticway {
    s_mblur const &s;
    explicit mblurfan(s_mblur const &m) : s(m) {}
    int64_t cells() const { return s.cells(); }
    template <class F> void each(ray const &r, F f)
    {
        vec const &n = r.hitnormal;
        blurgrid grid(r.direction, n, s.halfspread, s.gridstep);
        grid.each(s.gridsize, [&](vec const &g) {
            vec m = reflected(g, n);
            if (!(skalar(m, n) > 0.0f)) return;
            ray b(r, line(r.hitpoint, m));
            f(b);
        });
    }
};

// ---- each kind's rule -----------------------------------------------------------------
// Solid glass follows at most 10 inner steps; the absorbing kind as many as
// the depth limit allows.

mirrorrule rule(s_metalic const &, ray const &r) { return mirrorrule(r); }
tinted<mirrorrule> rule(s_smetalic const &s, ray const &r) { return tinted<mirrorrule>(s.tex, r); }
mblurfan rule(s_mblur const &s, ray const &) { return mblurfan(s); }
solidrule rule(s_glass const &s, ray const &r) { return solidrule(r, s.invior, s.ior, 10); }
tinted<solidrule> rule(s_sglass const &s, ray const &r) { return tinted<solidrule>(s.tex, r, s.invior, s.ior, 10); }
absorbingsolidrule rule(s_glasstransparent const &s, ray const &r)
{
    return absorbingsolidrule(r, s.invior, s.ior, maxrays, s.absorption);
}
interfacerule rule(s_glass2 const &s, ray const &r) { return interfacerule(r, s.invior, s.ior); }
tinted<interfacerule> rule(s_sglass2 const &s, ray const &r) { return tinted<interfacerule>(s.tex, r, s.invior, s.ior); }
absorbinginterfacerule rule(s_glasstransparent2 const &s, ray const &r)
{
    return absorbinginterfacerule(r, s.invior, s.ior, s.absorption);
}
absorbingfarsiderule rule(s_transparent const &s, ray const &r) { return absorbingfarsiderule(r, s.absorption); }
tinted<straightrule> rule(s_stransparent const &s, ray const &r) { return tinted<straightrule>(s.tex, r); }
straightrule rule(s_zerotransparent const &, ray const &r) { return straightrule(r); }
farsiderule rule(s_zerotransparent2 const &, ray const &r) { return farsiderule(r); }

} // namespace

// ---- mirrors ------------------------------------------------------------------

void s_metalic::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_metalic::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_smetalic::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_smetalic::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_mblur::getcol(ray const &r, rgb &col) { fancolour(rule(*this, r), r, col); }
void s_mblur::putcol(ray const &r, rgb &power) { fanphoton(rule(*this, r), r, power); }

// ---- solid glass ----------------------------------------------------------------

void s_glass::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_glass::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

s_dispglass::s_dispglass(float b, float s, int n) : base(b), slope(s), samples(n < 1 ? 1 : n) {}

void s_dispglass::ior(float wavelength)
{
    s_glass::ior = base + slope * wavelength;
    invior = 1.0f / s_glass::ior;
}

// The wavelength of one hit: the path's own when a dispersive path is being
// followed, otherwise one drawn here, which tints what passes and ends with
// this hit.
struct s_dispglass::wavelength {
    bool drawn;
    float w;
};

s_dispglass::wavelength s_dispglass::pick()
{
    if (ray_wave_lenght >= 0.0f) {
        ior(ray_wave_lenght);
        return {false, ray_wave_lenght};
    }
    float w = randfrac();
    ray_wave_lenght = w;
    ior(w);
    return {true, w};
}

void s_dispglass::weigh(wavelength const &l, rgb &c)
{
    if (!l.drawn) return;
    rgb tint;
    tint.spectrum(l.w);
    c *= tint;
}

void s_dispglass::release(wavelength const &l)
{
    if (l.drawn) ray_wave_lenght = -1.0f;
}

void s_dispglass::getcol(ray const &r, rgb &col)
{
    if (!r.precmult()) {
        wavelength l = pick();
        s_glass::getcol(r, col);
        weigh(l, col);
        release(l);
        return;
    }
    // The evenly spaced wavelengths are themselves the many samples, so no
    // ray below may gather many again.
    ray spectral(r);
    spectral.copyall(r);
    spectral.mode_notmult();
    col.clear();
    for (int i = 1; i <= samples; i++) {
        float w = (float)i / (float)(samples + 1);
        ray_wave_lenght = w;
        ior(w);
        rgb c, tint;
        s_glass::getcol(spectral, c);
        tint.spectrum(w);
        col += c * tint;
    }
    col /= samples;
    ray_wave_lenght = -1.0f;
}

void s_dispglass::putcol(ray const &r, rgb &power)
{
    wavelength l = pick();
    weigh(l, power);
    s_glass::putcol(r, power);
    release(l);
}

void s_sglass::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_sglass::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_glasstransparent::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_glasstransparent::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

// ---- single-interface glass ---------------------------------------------------------

void s_glass2::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_glass2::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_sglass2::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_sglass2::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_glasstransparent2::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_glasstransparent2::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

// ---- straight see-through surfaces ------------------------------------------------------

void s_transparent::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_transparent::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_stransparent::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_stransparent::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_zerotransparent::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_zerotransparent::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }

void s_zerotransparent2::getcol(ray const &r, rgb &col) { colour(rule(*this, r), r, col); }
void s_zerotransparent2::putcol(ray const &r, rgb &power) { transport::photon(rule(*this, r), r, power); }
