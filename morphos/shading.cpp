#include "morphos/shading.h"

#include <new>

#include "geometry/misc.h"
#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/distribution.h"
#include "shading/light.h"
#include "shading/photonmap.h"
#include "shading/settings.h"
#include "shading/transport.h"

namespace morphos {

// ---- the volume effect -------------------------------------------------------

ev_cvolumetric::ev_cvolumetric(texture *t) : sequence(-(double)randfrac()), tex(t) {}

long long ev_cvolumetric::samples(float t, float *length)
{
    float L = t < volume_max_dist ? t : volume_max_dist;
    // A ray running backwards (or a NaN) has no length in the medium; the
    // fraction is drawn all the same, so the draws do not depend on it.
    if (!(L > 0.0f)) L = 0.0f;
    *length = L;
    int n = float2int(L / volume_dist);
    float rem = L - (float)n * volume_dist;
    float u = randfrac();
    long long count = n;
    if (rem > u * volume_dist) count++;
    return count;
}

void ev_cvolumetric::modifycol(rgb *col, ray const &r)
{
    if (volumepm.count != 0) {
        rgb s;
        volumepm.sumtube_raw(r, r.t, tube_radius, &s);
        // The tube's cross-section, pi r^2, taken once in double.
        s /= (float)(10000.0 * PI_D);
        *col += s;
    }
    float L;
    long long n = samples(r.t, &L);
    rgb acc(0.0f, 0.0f, 0.0f);
    for (long long k = 0; k < n; k++) {
        sequence = feep2((float)sequence);
        vec q = r.origin + r.direction * (float)(sequence * (double)L);
        for (light *l = lghts.firsto(); l; l = lghts.nexto()) acc += *l->colpntpm(q);
    }
    *col += (acc * volume_dist) * t_txt;
}

void ev_cvolumetric::cmodifycol(rgb *power, ray const &r)
{
    if (r.ph_pass() != ph_causticspass || r.ph_kind() != ph_caustic) return;
    float L;
    long long n = samples(r.t, &L);
    for (long long k = 0; k < n; k++) {
        photon *p = volumepm.add();
        if (!p) return; // out of memory: the rest of the ray leaves none
        sequence = feep2((float)sequence);
        p->pos = r.origin + r.direction * (float)(sequence * (double)L);
        p->power = (*power * volume_dist) * t_txt;
    }
}

// ---- the Fresnel wrapper -------------------------------------------------------

namespace {

// The given ray, weighed by one factor on both roads.
struct fresnelrule : transport::innerway {
    float f;
    fresnelrule(surface *s, float f) : innerway(s), f(f) {}
    ray const *next(ray const &r) const { return &r; }
    void weigh(ray const &, rgb &c, bool) const { c *= f; }
};

} // namespace

float s_fresnel::weight(ray const &r) const { return offset + factor * -skalar(r.hitnormal, r.direction); }

void s_fresnel::getcol(ray const &r, rgb &col) { transport::colour(fresnelrule(inner, weight(r)), r, col); }

void s_fresnel::putcol(ray const &r, rgb &power) { transport::photon(fresnelrule(inner, weight(r)), r, power); }

// ---- makers ----------------------------------------------------------------------

enviroment *make_volume(texture *tex) { return new (std::nothrow) ev_cvolumetric(tex); }

surface *make_fresnel(surface *inner, float offset, float factor)
{
    return new (std::nothrow) s_fresnel(inner, offset, factor);
}

::l_set2 *make_patchset(int capacity, int minsamples, int maxsamples, float threshold)
{
    return new (std::nothrow) l_set2(capacity, minsamples, maxsamples, threshold);
}

} // namespace morphos
