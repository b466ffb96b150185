#include "shading/surfaces_mirror.h"

#include <cmath>

#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "rendering/world.h"
#include "shading/blurgrid.h"
#include "shading/texture.h"

namespace {

// The mirror image of direction d about the normal n, formed as the
// reflection of the reversed direction: v = -d, 2(n.v)n - v.
inline vec reflected(vec const &d, vec const &n) { return mirror(-d, n); }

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

// Where the path through solid glass ends.
enum glasspath {
    gp_lost,      // nothing inside, or still inside after the step limit
    gp_reflected, // mirrored at the entry point
    gp_left       // refracted out of the far side
};

// Follows ray r into solid glass with the given ratios and writes into `out`
// (which carries r's flags) the line of the ray that continues: the mirrored
// ray at the entry point, or the ray that leaves the object. The inner path
// costs bare distance queries only; `inner` receives its length.
glasspath solidpath(ray const &r, float invior, float ior, int steps, ray &out, float *inner)
{
    vec const &d = r.direction, &n = r.hitnormal;
    *inner = 0.0f;
    out.origin = r.hitpoint;
    float f = -skalar(n, d);
    float k = 1.0f - (1.0f - f * f) * (invior * invior);
    if (k < 0.0f) {
        out.direction = reflected(d, n);
        return gp_reflected;
    }
    out.direction = n * (invior * f - root(k)) + d * invior;
    for (int step = 0; step < steps; step++) {
        float s = out.tracez();
        if (!(s < infinity)) return gp_lost;
        *inner += s;
        out.origin = out.origin + out.direction * s;
        vec m;
        oct_tree.lastobj->normal(out.origin, m);
        float h = skalar(out.direction, m);
        k = 1.0f - (1.0f - h * h) * (ior * ior);
        if (k >= 0.0f) {
            out.direction = m * (root(k) - h * ior) + out.direction * ior;
            return gp_left;
        }
        // Total internal reflection.
        out.direction = out.direction - m * (2.0f * skalar(m, out.direction));
    }
    return gp_lost;
}

// The single-interface direction for ray r; `inside` tells whether the new
// ray runs inside the material.
vec interfacedir(ray const &r, float invior, float ior, bool *inside)
{
    vec const &d = r.direction, &n = r.hitnormal;
    float e = skalar(n, d);
    if (e < 0.0f) {
        float k = 1.0f - (1.0f - e * e) * (invior * invior);
        *inside = !(k < 0.0f);
        if (k < 0.0f) return reflected(d, n);
        return n * (-invior * e - root(k)) + d * invior;
    }
    float k = 1.0f - (1.0f - e * e) * (ior * ior);
    *inside = k < 0.0f;
    if (k < 0.0f) return reflected(d, n);
    return n * (root(k) - ior * e) + d * ior;
}

// The colour behind solid glass: the ray that leaves it traced, or black
// when the path is lost inside. Answers whether a ray was traced.
bool solidcol(ray const &r, float invior, float ior, int steps, rgb &col)
{
    ray out(r);
    float inner;
    if (solidpath(r, invior, ior, steps, out, &inner) == gp_lost) {
        col.clear();
        return false;
    }
    out.tracecol(col);
    return true;
}

// A photon passed on by a mirror or glass surface is a caustic photon.
inline void passcaustic(ray &p, rgb &power)
{
    p.ph_set(1);
    p.ctracecol(power);
}

} // namespace

// ---- mirrors ------------------------------------------------------------------

void s_metalic::getcol(ray const &r, rgb &col)
{
    ray m(r, line(r.hitpoint, reflected(r.direction, r.hitnormal)));
    m.tracecol(col);
}

void s_metalic::putcol(ray const &r, rgb &power)
{
    ray m(r, line(r.hitpoint, reflected(r.direction, r.hitnormal)));
    passcaustic(m, power);
}

void s_smetalic::getcol(ray const &r, rgb &col)
{
    ray m(r, line(r.hitpoint, reflected(r.direction, r.hitnormal)));
    m.tracecol(col);
    tex->modifycol(&col, r.hitpoint);
}

void s_smetalic::putcol(ray const &r, rgb &power)
{
    tex->modifycol(&power, r.hitpoint);
    ray m(r, line(r.hitpoint, reflected(r.direction, r.hitnormal)));
    passcaustic(m, power);
}

s_mblur::s_mblur(float s, int g) : gridsize(g < 2 ? 2 : g), spread(s), halfspread(s / 2.0f)
{
    gridstep = blurgrid::step(spread, gridsize);
}

void s_mblur::getcol(ray const &r, rgb &col)
{
    vec const &n = r.hitnormal;
    blurgrid grid(r.direction, n, halfspread, gridstep);
    col.clear();
    for (int row = 0; row < gridsize; row++, grid.nextrow()) {
        for (int column = 0; column < gridsize; column++, grid.nextcolumn()) {
            vec m = reflected(grid.unit(), n);
            if (!(skalar(m, n) > 0.0f)) continue;
            ray b(r, line(r.hitpoint, m));
            rgb c;
            b.tracecol(c);
            col += c;
        }
    }
    col /= gridsize * gridsize;
}

void s_mblur::putcol(ray const &r, rgb &power)
{
    vec const &n = r.hitnormal;
    power /= gridsize * gridsize;
    blurgrid grid(r.direction, n, halfspread, gridstep);
    for (int row = 0; row < gridsize; row++, grid.nextrow()) {
        for (int column = 0; column < gridsize; column++, grid.nextcolumn()) {
            vec m = reflected(grid.unit(), n);
            if (!(skalar(m, n) > 0.0f)) continue;
            // Each direction carries its own share: what one photon meets on
            // its way must not reach the next.
            rgb share = power;
            ray b(r, line(r.hitpoint, m));
            passcaustic(b, share);
        }
    }
}

// ---- solid glass ----------------------------------------------------------------

void s_glass::getcol(ray const &r, rgb &col) { solidcol(r, invior, ior, 10, col); }

void s_glass::putcol(ray const &r, rgb &power)
{
    ray out(r);
    float inner;
    if (solidpath(r, invior, ior, 10, out, &inner) == gp_lost) return;
    passcaustic(out, power);
}

s_dispglass::s_dispglass(float b, float s, int n) : base(b), slope(s), samples(n < 1 ? 1 : n) {}

void s_dispglass::ior(float wavelength)
{
    s_glass::ior = base + slope * wavelength;
    invior = 1.0f / s_glass::ior;
}

void s_dispglass::getcol(ray const &r, rgb &col)
{
    if (r.precmult()) {
        // The evenly spaced wavelengths are themselves the many samples, so
        // no ray below may gather many again.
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
    } else if (ray_wave_lenght >= 0.0f) {
        // A dispersive path is being followed: keep its wavelength.
        ior(ray_wave_lenght);
        s_glass::getcol(r, col);
    } else {
        float w = randfrac();
        ray_wave_lenght = w;
        ior(w);
        s_glass::getcol(r, col);
        rgb tint;
        tint.spectrum(w);
        col *= tint;
        ray_wave_lenght = -1.0f;
    }
}

void s_dispglass::putcol(ray const &r, rgb &power)
{
    if (ray_wave_lenght < 0.0f) {
        float w = randfrac();
        ray_wave_lenght = w;
        ior(w);
        rgb tint;
        tint.spectrum(w);
        power *= tint;
        s_glass::putcol(r, power);
        ray_wave_lenght = -1.0f;
    } else {
        ior(ray_wave_lenght);
        s_glass::putcol(r, power);
    }
}

void s_sglass::getcol(ray const &r, rgb &col)
{
    if (solidcol(r, invior, ior, 10, col)) tex->modifycol(&col, r.hitpoint);
}

void s_sglass::putcol(ray const &r, rgb &power)
{
    ray out(r);
    float inner;
    if (solidpath(r, invior, ior, 10, out, &inner) == gp_lost) return;
    tex->modifycol(&power, r.hitpoint);
    passcaustic(out, power);
}

void s_glasstransparent::getcol(ray const &r, rgb &col)
{
    ray out(r);
    float inner;
    glasspath g = solidpath(r, invior, ior, maxrays, out, &inner);
    if (g == gp_lost) {
        col.clear();
        return;
    }
    out.tracecol(col);
    if (g == gp_left && inner > 0.0f) absorb(col, inner, absorption);
}

void s_glasstransparent::putcol(ray const &r, rgb &power)
{
    ray out(r);
    float inner;
    glasspath g = solidpath(r, invior, ior, maxrays, out, &inner);
    if (g == gp_lost) return;
    if (g == gp_left && inner > 0.0f) absorb(power, inner, absorption);
    passcaustic(out, power);
}

// ---- single-interface glass ---------------------------------------------------------

void s_glass2::getcol(ray const &r, rgb &col)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    g.tracecol(col);
}

void s_glass2::putcol(ray const &r, rgb &power)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    passcaustic(g, power);
}

void s_sglass2::getcol(ray const &r, rgb &col)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    g.tracecol(col);
    tex->modifycol(&col, r.hitpoint);
}

void s_sglass2::putcol(ray const &r, rgb &power)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    tex->modifycol(&power, r.hitpoint);
    passcaustic(g, power);
}

void s_glasstransparent2::getcol(ray const &r, rgb &col)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    g.tracecol(col);
    // A ray that found nothing has t = infinity and so brings back black.
    if (inside && g.t > 0.0f) absorb(col, g.t, absorption);
}

void s_glasstransparent2::putcol(ray const &r, rgb &power)
{
    bool inside;
    ray g(r, line(r.hitpoint, interfacedir(r, invior, ior, &inside)));
    if (inside) {
        float s = g.tracez();
        if (s > 0.0f) absorb(power, s, absorption);
    }
    passcaustic(g, power);
}

// ---- straight see-through surfaces ------------------------------------------------------

void s_transparent::getcol(ray const &r, rgb &col)
{
    ray g(r, line(r.hitpoint, r.direction));
    float s = g.tracez();
    if (s < infinity) {
        g.origin = r.hitpoint + r.direction * s;
        g.tracecol(col);
        absorbdiv(col, s, absorption);
    } else {
        g.tracecol(col);
    }
}

void s_transparent::putcol(ray const &r, rgb &power)
{
    ray g(r, line(r.hitpoint, r.direction));
    float s = g.tracez();
    if (s < infinity) {
        g.origin = r.hitpoint + r.direction * s;
        absorbdiv(power, s, absorption);
    }
    g.ctracecol(power);
}

void s_stransparent::getcol(ray const &r, rgb &col)
{
    ray g(r, line(r.hitpoint, r.direction));
    g.tracecol(col);
    tex->modifycol(&col, r.hitpoint);
}

void s_stransparent::putcol(ray const &r, rgb &power)
{
    tex->modifycol(&power, r.hitpoint);
    ray g(r, line(r.hitpoint, r.direction));
    g.ctracecol(power);
}

void s_zerotransparent::getcol(ray const &r, rgb &col)
{
    ray g(r, line(r.hitpoint, r.direction));
    g.tracecol(col);
}

void s_zerotransparent::putcol(ray const &r, rgb &power)
{
    ray g(r, line(r.hitpoint, r.direction));
    g.ctracecol(power);
}

void s_zerotransparent2::getcol(ray const &r, rgb &col)
{
    ray g(r, line(r.hitpoint, r.direction));
    float s = g.tracez();
    if (s < infinity) g.origin = r.hitpoint + r.direction * s;
    g.tracecol(col);
}

void s_zerotransparent2::putcol(ray const &r, rgb &power)
{
    ray g(r, line(r.hitpoint, r.direction));
    float s = g.tracez();
    if (s < infinity) g.origin = r.hitpoint + r.direction * s;
    g.ctracecol(power);
}
