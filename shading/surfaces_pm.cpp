#include "shading/surfaces_pm.h"

#include <cmath>
#include <cstdlib>

#include "geometry/misc.h"
#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/irrcache.h"
#include "shading/lights.h"
#include "shading/photonmap.h"
#include "shading/settings.h"
#include "shading/texture.h"
#include "shading/trace.h"

// Every ray these kinds trace is traced before their walk over lghts
// begins: the walk uses the list's own cursor.

namespace {

float &channel(rgb &c, int k) { return k == 0 ? c.red : (k == 1 ? c.green : c.blue); }

// The smaller of two distances.
inline float nearer(float a, float b) { return b < a ? b : a; }

// Every light's shadowed colour times its cosine, added to col. With pm the
// shadow test of the photon-map road, under which caustic casters block the
// light (their light arrives through the caustics map).
void directlight(ray const &r, rgb &col, bool pm)
{
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float k = l->angcos(r.hitnormal, r.hitpoint);
        if (k > 0.0f) col += *(pm ? l->colpntpm(r.hitpoint) : l->colpnt(r.hitpoint)) * k;
    }
}

void causticestimate(ray const &r, rgb &col)
{
    if (causticspm.count > 0) causticspm.causticsadd(&col, r.hitpoint, phc_testsphere, phc_info);
}

// The reflectance of a diffuse bounce at the hit and the probability of
// following it: the texture's colour and its probab().
float bounce(texture *tex, ray const &r, rgb &f)
{
    f.set();
    tex->modifycol(&f, r.hitpoint);
    return f.probab();
}

// Stores a photon of the given power at r's hit point. A full map stores
// nothing; the photon's road goes on as if it had been stored.
void store(photonmap &map, ray const &r, rgb const &power)
{
    photon *p = map.add();
    if (!p) return;
    p->pos = r.hitpoint;
    p->power = power;
}

// The corner road: short paths instead of the maps' estimates, which blur
// where two surfaces meet.
void cornerpaths(ray const &r, rgb &col)
{
    ray c(r, line(r.hitpoint, r.direction));
    if (!r.spec_precision()) {
        randomihemivec(r.hitnormal, r.direction, &c.direction);
        tracecol(c, col);
        return;
    }
    c.mode_notmult();
    col.clear();
    // No path at all has nothing to average: black, and no draws.
    if (pm_corner_path == 0) return;
    for (int k = 0; k < pm_corner_path; k++) {
        randomihemivec(r.hitnormal, r.direction, &c.direction);
        rgb one;
        tracecol(c, one);
        col += one;
    }
    col /= pm_corner_path;
}

// Files a gathering in the cache with the radius its accuracy allows.
void file(ray const &r, irr_gathering const &g, float R)
{
    illumdata *d = ilumtree.adata(R * pm_a, r.hitpoint);
    d->irradiance = g.irradiance;
    d->surfnormal = r.hitnormal;
    d->dist = R;
    for (int k = 0; k < 3; k++) {
        d->rotgrad[k] = g.rotgrad[k];
        d->transgrad[k] = g.transgrad[k];
    }
}

// The largest length of the three translational gradients.
float steepest(irr_gathering const &g)
{
    float m = 0.0f;
    for (int k = 0; k < 3; k++) {
        float l = (float)std::sqrt(skalar(g.transgrad[k], g.transgrad[k]));
        if (l > m) m = l;
    }
    return m;
}

// Each bound below is compared so that a NaN bound leaves R as it is.
inline void atmost(float &R, float bound)
{
    if (bound < R) R = bound;
}
inline void atleast(float &R, float bound)
{
    if (R < bound) R = bound;
}

} // namespace

// ---- the gathering -------------------------------------------------------------

void irr_gather(ray const &r, bool jitter, irr_gathering &g)
{
    int M = ray_avgz, N = ray_avgxy, all = ray_avgxyz;
    rcelldata *cell = pm_strata(reray);
    vec const &n = r.hitnormal;

    // The gathering ray: nothing it meets gathers again on the precise road.
    ray s(r, line(r.hitpoint, r.direction));
    s.mode_aprox();
    rgb sum(0, 0, 0);
    float inverse = 0.0f;
    for (int i = 0; i < N; i++) {
        for (int j = 0; j < M; j++) {
            float c;
            if (jitter) {
                float u1 = randfrac();
                c = (float)std::sqrt((j + 0.1 + 0.8 * u1) / M);
            } else {
                c = (float)std::sqrt((double)j / M);
            }
            // rand() is at most 2^31 - 1: the azimuth keeps to the first
            // half of its stratum.
            double u2 = std::rand() / 4294967294.0;
            float phi = (float)(TWO_PI_F * (i + u2) / N);
            deterministicvec(n, r.direction, phi, c, &s.direction);
            rgb seen;
            tracecol(s, seen);
            // A miss leaves the largest float as its distance.
            rcelldata &k = cell[i * M + j];
            k.dist = s.t;
            k.seen = seen;
            sum += seen;
            inverse += 1.0f / s.t;
        }
    }
    sum /= all;
    g.irradiance = sum;
    g.dist = (float)all / inverse;

    // The frame of the strata's azimuths. A ray along the normal has none:
    // then every gradient is zero.
    vec a = normal(r.direction, n);
    wersor(&a);
    vec t = normal(n, a);
    wersor(&t);
    for (int k = 0; k < 3; k++) {
        g.rotgrad[k] = vec(0, 0, 0);
        g.transgrad[k] = vec(0, 0, 0);
    }
    auto across = [&](int i) {
        double phi = (double)(TWO_PI_F * (float)i / (float)N) + HALF_PI_D;
        return t * (float)std::cos(phi) + a * (float)std::sin(phi);
    };
    for (int i = 0; i < N; i++) {
        float phi = TWO_PI_F * (float)i / (float)N;
        vec u = t * (float)std::cos((double)phi) + a * (float)std::sin((double)phi);
        vec w = across(i);
        int ip = i == 0 ? N - 1 : i - 1;
        vec wp = across(ip);
        rgb rho(0, 0, 0), alpha(0, 0, 0), beta(0, 0, 0);
        for (int j = 1; j < M; j++) {
            float cj = (float)std::sqrt((float)j / (float)M);
            float sj = (float)std::sqrt(1.0f - cj * cj);
            float cj1 = (float)std::sqrt((float)(j + 1) / (float)M);
            float sj1 = (float)std::sqrt(1.0f - cj1 * cj1);
            rcelldata const &here = cell[i * M + j];
            rcelldata const &below = cell[i * M + j - 1];
            rcelldata const &beside = cell[ip * M + j];
            rho -= here.seen * sj;
            alpha += (here.seen * cj - below.seen * cj1) * (sj * cj * cj / nearer(here.dist, below.dist));
            beta += (here.seen - beside.seen) * (cj * ((sj1 - sj) / nearer(here.dist, beside.dist)));
        }
        for (int k = 0; k < 3; k++) {
            g.rotgrad[k] += w * channel(rho, k);
            g.transgrad[k] -= u * channel(alpha, k) / (float)N + wp * (channel(beta, k) / TWO_PI_F);
        }
    }
    for (int k = 0; k < 3; k++) g.rotgrad[k] /= (float)(2 * all);
}

void s_irrgrad::getcol(ray const &r, rgb &col)
{
    if (ilumtree.lookup(r.hitpoint, r.hitnormal, col)) return;
    irr_gathering g;
    irr_gather(r, true, g);
    float R = g.dist;
    if (R < irr_mindist) {
        // Records closer than the floor would be trusted too far: their
        // gradients shrink with the radius they are lifted to.
        for (int k = 0; k < 3; k++) g.transgrad[k] *= R / irr_mindist;
        R = irr_mindist;
    }
    float steep = steepest(g);
    if (steep != 0.0f) atmost(R, pm_a / steep);
    atleast(R, irr_mindist);
    atmost(R, irr_maxdist);
    file(r, g, R);
    col = g.irradiance;
}

void s_gradcachetest::getcol(ray const &r, rgb &col)
{
    rgb cached;
    if (ilumtree.lookup(r.hitpoint, r.hitnormal, cached)) {
        col.clear();
        return;
    }
    irr_gathering g;
    irr_gather(r, false, g);
    float R = g.dist;
    float steep = steepest(g);
    if (steep != 0.0f) atmost(R, irr_gradscale * pm_a / steep);
    atmost(R, irr_maxdist);
    atleast(R, irr_mindist);
    file(r, g, R);
    col.set();
}

// ---- s_gstat ----------------------------------------------------------------------

void s_gstat::getcol(ray const &r, rgb &col)
{
    if (r.precision()) {
        s_irrgrad::getcol(r, col);
        tex->modifycol(&col, r.hitpoint);
        return;
    }
    rgb f;
    float q = bounce(tex, r, f);
    if (randfrac() < q) {
        ray s(r, line(r.hitpoint, r.direction));
        randomihemivec(r.hitnormal, r.direction, &s.direction);
        tracecol(s, col);
        col *= f / q;
    } else {
        col.clear();
    }
}

// ---- photon-map kinds ---------------------------------------------------------------

void s_pmcshaded::getcol(ray const &r, rgb &col)
{
    col.clear();
    bool withcaustics = caustics();
    if (r.precision()) {
        s_irrgrad::getcol(r, col);
        if (withcaustics) causticestimate(r, col);
        directlight(r, col, withcaustics);
    } else if (r.t < pm_corner_dist) {
        cornerpaths(r, col);
        directlight(r, col, true);
        if (withcaustics) causticestimate(r, col);
    } else if (globalpm.count > 0) {
        globalpm.getprecached(&col, r.hitpoint, phgc_info, phg_info, pmg_divider);
    }
    tex->modifycol(&col, r.hitpoint);
}

void s_pmcshaded::storeglobal(ray const &r, rgb &power)
{
    store(globalpm, r, power);
    rgb f;
    float q = bounce(tex, r, f);
    // The fraction is drawn even when q decides alone.
    if (randfrac() < q) {
        ray s(r, line(r.hitpoint, r.direction));
        randomihemivec(r.hitnormal, r.direction, &s.direction);
        power *= f / q;
        ctracecol(s, power);
    }
}

void s_pmcshaded::putcol(ray const &r, rgb &power)
{
    if (r.ph_pass() == ph_globalpass)
        storeglobal(r, power);
    else if (r.ph_kind() == ph_caustic)
        store(causticspm, r, power);
}

void s_pmshaded::putcol(ray const &r, rgb &power)
{
    if (r.ph_pass() == ph_globalpass) storeglobal(r, power);
}

void s_pmdirect::getcol(ray const &r, rgb &col)
{
    col.clear();
    if (globalpm.count > 0) {
        globalpm.findn(r.hitpoint, phg_info);
        globalpm.sumrange(&col);
        col /= pm_conearea(globalpm.radius);
    }
    tex->modifycol(&col, r.hitpoint);
}

void s_pmdirect2::getcol(ray const &r, rgb &col)
{
    col.clear();
    if (globalpm.count > 0) globalpm.getprecached(&col, r.hitpoint, phgc_info, phg_info, pmg_divider);
    tex->modifycol(&col, r.hitpoint);
}

void s_cshaded::getcol(ray const &r, rgb &col)
{
    col.clear();
    causticestimate(r, col);
    directlight(r, col, true);
    tex->modifycol(&col, r.hitpoint);
}

void s_cshaded::putcol(ray const &r, rgb &power)
{
    if (r.ph_pass() != ph_globalpass && r.ph_kind() == ph_caustic) store(causticspm, r, power);
}
