#include "shading/enviroment.h"

#include <cmath>

#include "geometry/misc.h"
#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/distribution.h"
#include "shading/light.h"
#include "shading/lights_area.h"
#include "shading/photonmap.h"
#include "shading/texture.h"

namespace {
bool finite(rgb const &c) { return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue); }

// The fading factor of a ray: exp(t / negdist), taken in double and rounded.
float fading(float t, float negdist) { return (float)std::exp((double)(t / negdist)); }
} // namespace

// A factor or a result that is not finite (a miss under a negative distance,
// a hit at -0) would poison the picture: such a ray keeps its colour.
void ev_fade::modifycol(rgb *col, ray const &r)
{
    float a = fading(r.t, negdist);
    if (!std::isfinite(a)) return;
    rgb c = *col * a;
    if (finite(c)) *col = c;
}

void ev_colorfade::modifycol(rgb *col, ray const &r)
{
    float a = fading(r.t, negdist);
    if (!std::isfinite(a)) return;
    rgb c = fog + (*col - fog) * a;
    if (finite(c)) *col = c;
}

ev_volumetric::ev_volumetric(light *lightsrc, float density, float start, float firststep, float laststep, int steps)
    : lightsrc(lightsrc), weight(density / (float)steps), start(start), step(firststep),
      stepinc((laststep - firststep) / (float)steps), steps(steps)
{
}

void ev_volumetric::modifycol(rgb *col, ray const &r)
{
    // No steps, no samples: the weight would be infinite.
    if (!(start < r.t) || steps <= 0) return;
    float s = start;
    float len = step;
    vec p = r.origin + r.direction * start;
    rgb sum(0.0f, 0.0f, 0.0f);
    for (int k = 0; s < r.t && k < steps; k++) {
        sum += *lightsrc->colpnt(p);
        p += r.direction * len;
        s += len;
        len += stepinc;
    }
    *col += sum * weight;
}

ev_cvolumetric::ev_cvolumetric(texture *tex, int maxdepth, float threshold, float maxdist, float gatherstep,
                               float photonstep, float radius)
    : depth(0), maxdepth(maxdepth), threshold(threshold), weight(0.5f), gatherstep(gatherstep),
      photonstep(photonstep), maxdist(maxdist), radius(radius), sequence(randfrac()), tex(tex), segend(0.0f),
      eyeline(nullptr)
{
}

void ev_cvolumetric::rerand() { sequence = randfrac(); }

rgb ev_cvolumetric::probe(float x)
{
    rgb c(0.0f, 0.0f, 0.0f);
    if (!(x < segend)) return c;
    vec q = eyeline->origin + eyeline->direction * x;
    probelightspm(q, &c);
    tex->modifycol(&c, q);
    return c;
}

void ev_cvolumetric::integrate(float x1, float x2, rgb const &c1, rgb const &c2, rgb &acc)
{
    depth++;
    rgb diff = c1 - c2;
    diff = rgb(std::fabs(diff.red), std::fabs(diff.green), std::fabs(diff.blue));
    float d = diff.chmax();
    // A threshold not above 0 never stops the refinement by itself.
    bool deeper = depth < maxdepth && (threshold > 0.0f || depth <= forced_depth);
    if (d > threshold && deeper) {
        float keepthreshold = threshold, keepweight = weight;
        threshold *= 2.0f;
        weight *= 0.5f;
        float xm = (x1 + x2) / 2.0f;
        rgb cm = probe(xm);
        integrate(x1, xm, c1, cm, acc);
        integrate(xm, x2, cm, c2, acc);
        threshold = keepthreshold;
        weight = keepweight;
    } else {
        acc += c1 * weight + c2 * weight;
    }
    depth--;
}

void ev_cvolumetric::modifycol(rgb *col, ray const &r)
{
    if (volumepm.count != 0) {
        // A tube of no area has no density to divide by.
        float area = PI_F * (radius * radius);
        if (area != 0.0f && area == area) {
            rgb s;
            volumepm.sumtube(r, r.t, radius, &s);
            *col += s;
        }
    }
    segend = r.t < maxdist ? r.t : maxdist;
    eyeline = &r;
    rgb prev = probe(0.0f);
    // Without a finite step the segments cannot be counted.
    if (gatherstep == 0.0f || !std::isfinite(gatherstep)) return;
    long long n = (long long)float2int(segend / gatherstep) + 1;
    rgb acc(0.0f, 0.0f, 0.0f);
    for (long long i = 1; i <= n; i++) {
        float x1 = (float)(i - 1) * gatherstep;
        float x2 = (float)i * gatherstep;
        rgb c = probe(x2);
        integrate(x1, x2, prev, c, acc);
        prev = c;
    }
    *col += acc * gatherstep;
}

void ev_cvolumetric::cmodifycol(rgb *power, ray const &r)
{
    if (r.ph_pass() != ph_causticspass || r.ph_kind() != ph_caustic) return;
    float u = randfrac();
    float L = r.t < maxdist ? r.t : maxdist;
    // A step of +0 would ask for endless photons of no power.
    if (photonstep == 0.0f && !std::signbit(photonstep)) return;
    int whole = float2int(L / photonstep);
    float rem = L - photonstep * (float)whole;
    long long n = whole;
    if (u * photonstep < rem) n += 1;
    for (long long k = 0; k < n; k++) {
        photon *p = volumepm.add();
        if (!p) return; // out of memory: the rest is dropped
        sequence = feep2(sequence);
        p->pos = r.origin + r.direction * (sequence * L);
        p->power = *power * photonstep;
        tex->modifycol(&p->power, p->pos);
    }
}
