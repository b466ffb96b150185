/*
 * Implements lights made of many points. l_set averages the owned positioned lights it holds, and
 * l_set2 samples them along a sequence it carries from query to query until the brightest channel
 * settles. l_adaptive integrates a luminous parallelogram: it probes the four corners, then
 * recursively splits the quarters whose corner colours stray from their mean. l_shadowmap lights a
 * point by comparing its distance with a shadow map's stored depth. Each query writes into result
 * and returns its address, so the next query overwrites the answer.
 */
#include "shading/lights_area.h"

#include <climits>
#include <cmath>
#include <new>

#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/pi.h"
#include "geometry/shape.h"
#include "shading/distribution.h"
#include "shading/shadowmap.h"
#include "shading/surface.h"
#include "shading/texture.h"
#include "shading/transmission.h"

namespace {

// Picks the photon-map query when pm is set, so mean, sampled and probe each serve both colpnt and
// colpntpm.
inline rgb *answer(light &l, bool pm, vec const &p) { return pm ? l.colpntpm(p) : l.colpnt(p); }

} // namespace

// ---- l_set ------------------------------------------------------------------
l_set::l_set(int cap, vec const &p) : members(nullptr), count(0), capacity(0)
{
    pos = p;
    if (cap < 1) return;
    // The () zero-initialises the slots; a failed nothrow allocation leaves capacity at 0, so add
    // refuses every member instead of writing through null.
    members = new (std::nothrow) lightpos *[(size_t)cap]();
    if (members) capacity = cap;
}

l_set::~l_set()
{
    // Only the first count slots hold members, each handed over through add.
    for (int i = 0; i < count; i++) delete members[i];
    delete[] members;
}

bool l_set::add(lightpos *member)
{
    if (count >= capacity) return false;
    members[count++] = member;
    return true;
}

rgb *l_set::mean(vec const &p, bool pm)
{
    result.clear();
    // An empty set answers black instead of dividing by zero.
    if (count < 1) return &result;
    rgb sum(0, 0, 0);
    for (int i = 0; i < count; i++) sum += *answer(*members[i], pm, p);
    result = sum;
    // Members answering (1,0,0) and (0,1,0) give (0.5,0.5,0).
    result /= count;
    return &result;
}

rgb *l_set::colpnt(vec const &p) { return mean(p, false); }

rgb *l_set::colpntpm(vec const &p) { return mean(p, true); }

float l_set::power()
{
    if (count < 1) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < count; i++) sum += members[i]->power();
    // Averages the members' signed powers, keeping their sign convention.
    return sum / (float)count;
}

void l_set::sendphoton(line *out, rgb *power)
{
    if (count < 1) {
        power->clear();
        return;
    }
    float u = randfrac();
    // member clamps the index, so a product that rounds up to count still picks the last member;
    // with count 4 and u 0.6 the index is (int)2.4 = 2.
    members[member((int)((float)count * u))]->sendphoton(out, power);
}

// ---- l_set2 -----------------------------------------------------------------
l_set2::l_set2(int cap, int minsamp, int maxsamp, float thresh)
    : l_set(cap, vec(0, 0, 0)), minsamples(minsamp), maxsamples(maxsamp), threshold(thresh), sequence(0.5f)
{
}

rgb *l_set2::sampled(vec const &p, bool pm)
{
    result.clear();
    if (count < 1) return &result;
    rgb sum(0, 0, 0), squares(0, 0, 0);
    int n = 0;
    // The last member is never picked: the index scales by count - 1.
    auto sample = [&]() {
        // Advances the sequence stored in the light, so the next query continues it rather than
        // restarting at 0.5.
        sequence = feep2(sequence);
        rgb k = *answer(*members[member((int)(sequence * (float)(count - 1)))], pm, p);
        sum += k;
        k.square();
        squares += k;
        n++;
    };
    // At least minsamples + 1 samples are taken, even when maxsamples is smaller.
    for (int i = 0; i < minsamples; i++) sample();
    for (;;) {
        sample();
        float m = sum.chmax() / (float)n;
        // With brightest-channel samples 1 and 3: m = 2 and v = (1+9)/2 - 4 = 1, so sampling goes
        // on unless threshold is at least 1.
        float v = squares.chmax() / (float)n - m * m;
        if (v <= threshold || n >= maxsamples) break;
    }
    result = sum;
    result /= n;
    return &result;
}

rgb *l_set2::colpnt(vec const &p) { return sampled(p, false); }

rgb *l_set2::colpntpm(vec const &p) { return sampled(p, true); }

rgb *l_set2::colpnt(vec const &p, char precision)
{
    if (precision) return colpnt(p);
    if (count < 1) {
        result.clear();
        return &result;
    }
    float u = randfrac();
    // Returns the member's own result pointer rather than this set's; with count 1 the index is
    // always 0.
    return members[member((int)(u * (float)(count - 1)))]->colpnt(p);
}

// ---- l_adaptive -------------------------------------------------------------
l_adaptive::l_adaptive(vec const &c1, vec const &c2, vec const &c3, vec const &c4, float a, texture *e, int rmax,
                       int rmin)
    : corner1(c1), corner2(c2), corner3(c3), corner4(c4), adapt(a), depth(0), emitter(e), recmax(rmax), recmin(rmin)
{
    edge1 = corner2 - corner1;
    edge2 = corner3 - corner1;
    // The length of n becomes the area, and its direction the emitting side.
    vec n = normal(edge2, edge1);
    lamparea = vec_length(n);
    unitnormal = wersor(n);
    // The midpoint of the diagonal corner1–corner4 is the parallelogram's centre.
    pos = (corner1 + corner4) / 2.0f;
    querypoint = pos;
}

void l_adaptive::probe(vec const &q, rgb *out, bool pm)
{
    vec v = querypoint - q;
    probeline = line(q, v);
    float vv = skalar(v, v);
    float c = skalar(v, unitnormal) / (float)std::sqrt(vv);
    // A NaN cosine (the query point on the lamp) is not positive either.
    if (!(c > 0.0f)) {
        out->clear();
        return;
    }
    out->set(lamparea);
    emitter->modifycol(out, q);
    transmit(oct_tree, probeline, out, point_kind(pm));
    // Area times emitter colour times cosine/(π d²): area 2 at distance 2 straight ahead gives 2 /
    // (4π) ≈ 0.159.
    float f = c / (vv * PI_F);
    *out *= f;
}

rgb l_adaptive::subdivide(vec const &p1, vec const &p2, vec const &p3, vec const &p4, rgb const &c1, rgb const &c2,
                          rgb const &c3, rgb const &c4, bool pm)
{
    depth++;
    float kept = adapt;
    // The threshold grows fourfold per level and is restored on return; 0.01 at the top becomes
    // 0.04 at depth 1 and 0.16 at depth 2.
    adapt *= 4.0f;
    rgb mean = c1;
    mean += c2;
    mean += c3;
    mean += c4;
    mean /= 4.0f;
    rgb answer_;
    bool forced = depth <= recmin || !(adapt > 0.0f);
    // At the depth limit the quad answers its corners' mean without probing further.
    if (depth >= recmax || (forced && depth >= forced_limit)) {
        answer_ = mean;
    } else {
        rgb const *cs[4] = {&c1, &c2, &c3, &c4};
        bool mark[4];
        for (int k = 0; k < 4; k++) {
            if (depth <= recmin) {
                mark[k] = true;
            } else {
                rgb d = mean - *cs[k];
                float m = std::fabs(d.red);
                if (std::fabs(d.green) > m) m = std::fabs(d.green);
                if (std::fabs(d.blue) > m) m = std::fabs(d.blue);
                // A corner is marked when some channel differs from the mean by more than adapt:
                // mean (0.5,0.5,0.5) and corner (0.8,0.5,0.4) give 0.3, marked when adapt is 0.04.
                mark[k] = m > adapt;
            }
        }
        vec M, E12, E13, E24, E34;
        rgb cM, c12, c13, c24, c34;
        // Only the midpoints that marked quarters need are probed: the centre for any, and each
        // edge midpoint for the two corners sharing that edge.
        if (mark[0] || mark[1] || mark[2] || mark[3]) {
            M = (p1 + p4) / 2.0f;
            probe(M, &cM, pm);
        }
        if (mark[0] || mark[1]) {
            E12 = (p1 + p2) / 2.0f;
            probe(E12, &c12, pm);
        }
        if (mark[0] || mark[2]) {
            E13 = (p1 + p3) / 2.0f;
            probe(E13, &c13, pm);
        }
        if (mark[1] || mark[3]) {
            E24 = (p2 + p4) / 2.0f;
            probe(E24, &c24, pm);
        }
        if (mark[2] || mark[3]) {
            E34 = (p3 + p4) / 2.0f;
            probe(E34, &c34, pm);
        }
        // An unmarked quarter is stood for by its own corner's colour; the quarters have equal
        // area, so they weigh equally.
        rgb sum = mark[0] ? subdivide(p1, E12, E13, M, c1, c12, c13, cM, pm) : c1;
        sum += mark[1] ? subdivide(E12, p2, M, E24, c12, c2, cM, c24, pm) : c2;
        sum += mark[2] ? subdivide(E13, M, p3, E34, c13, cM, c3, c34, pm) : c3;
        sum += mark[3] ? subdivide(M, E24, E34, p4, cM, c24, c34, c4, pm) : c4;
        answer_ = sum;
        answer_ /= 4.0f;
    }
    adapt = kept;
    depth--;
    return answer_;
}

rgb l_adaptive::integrate(vec const &p, bool pm)
{
    // probe reads querypoint, so it must be set before the corners are probed.
    querypoint = p;
    rgb c1, c2, c3, c4;
    probe(corner1, &c1, pm);
    probe(corner2, &c2, pm);
    probe(corner3, &c3, pm);
    probe(corner4, &c4, pm);
    return subdivide(corner1, corner2, corner3, corner4, c1, c2, c3, c4, pm);
}

rgb *l_adaptive::colpnt(vec const &p)
{
    result = integrate(p, false);
    return &result;
}

rgb *l_adaptive::colpntpm(vec const &p)
{
    result = integrate(p, true);
    return &result;
}

rgb *l_adaptive::colpnt(vec const &p, char precision)
{
    if (precision) return colpnt(p);
    float u1 = randfrac();
    float u2 = randfrac();
    // A uniform random point of the parallelogram.
    vec q = corner1 + edge1 * u1 + edge2 * u2;
    result.set(lamparea);
    emitter->modifycol(&result, q);
    vec v = p - q;
    // The walk comes first, the cosine after it.
    transmit(oct_tree, line(q, v), &result, transmission::point);
    float c = skalar(v, unitnormal);
    if (c > 0.0f) {
        float vv = skalar(v, v);
        float lv = (float)std::sqrt(vv);
        // Because v is not unit, c/(|v|³π) equals cosine/(π d²), the same factor probe uses.
        float f = (float)((double)c / ((double)(vv * lv) * PI_D));
        result *= f;
    } else {
        result.clear();
    }
    return &result;
}

float l_adaptive::power()
{
    rgb w(1, 1, 1);
    // The emitter's modulation of white at the centre, without the area factor.
    emitter->modifycol(&w, pos);
    return w.power();
}

void l_adaptive::sendphoton(line *out, rgb *power)
{
    float u1 = randfrac();
    float u2 = randfrac();
    out->origin = corner1 + edge1 * u1 + edge2 * u2;
    // The photon leaves a uniform lamp point into the hemisphere about unitnormal, carrying area
    // times the emitter colour there.
    randomihemivec(unitnormal, edge2, &out->direction);
    power->set(lamparea);
    emitter->modifycol(power, out->origin);
}

// ---- l_shadowmap ------------------------------------------------------------
l_shadowmap::l_shadowmap(shadowmap *m, rgb const &c) : lightpos(c), map(m) { pos = m->origin; }

rgb *l_shadowmap::colpnt(vec const &p)
{
    vec d = p - pos;
    // A point at exactly the stored depth counts as shadowed.
    if (vec_length(d) < map->posval(d)) result = col;
    else result.clear();
    return &result;
}

void l_shadowmap::sendphoton(line *out, rgb *power)
{
    out->origin = pos;
    // Every direction alike, with the full colour.
    randomdirvec(&out->direction);
    *power = col;
}

// ---- sums over the scene's lights -------------------------------------------
void probelightspm(vec const &p, rgb *out)
{
    out->clear();
    // A plain sum: two lights each giving (0.6,0,0) at p give (1.2,0,0), with no clamping.
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) *out += *l->colpntpm(p);
}

void probelights(vec const &p, rgb *out)
{
    out->clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) *out += *l->colpnt(p);
}
