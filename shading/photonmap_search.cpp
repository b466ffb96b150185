// The photon map's searches: counts and sums within a radius, the stepped
// and the exact nearest-k radius, the estimates the surfaces ask for, and
// the sums along a tube.
#include "shading/photonmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "geometry/pi.h"
#include "shading/photonmap_walks.h"

namespace {

// Radii a search counts into at once.
const int maxsteps = 64;

// Sorts a[0..n) ascending with tmp[0..n) beside it, for keys below
// 2^keybits; answers which of the two holds the result. Short runs are
// sorted in place; long ones by bytes from the lowest, skipping a byte all
// keys share.
unsigned *sortkeys(unsigned *a, unsigned *tmp, int n, int keybits)
{
    if (n <= 48) {
        for (int i = 1; i < n; i++) {
            unsigned v = a[i];
            int j = i;
            for (; j > 0 && a[j - 1] > v; j--) a[j] = a[j - 1];
            a[j] = v;
        }
        return a;
    }
    unsigned *src = a, *dst = tmp;
    for (int shift = 0; shift < keybits; shift += 8) {
        int at[256] = {0};
        for (int i = 0; i < n; i++) at[(src[i] >> shift) & 255u]++;
        if (at[(src[0] >> shift) & 255u] == n) continue;
        int sum = 0;
        for (int b = 0; b < 256; b++) {
            int c = at[b];
            at[b] = sum;
            sum += c;
        }
        for (int i = 0; i < n; i++) dst[at[(src[i] >> shift) & 255u]++] = src[i];
        std::swap(src, dst);
    }
    return src;
}

// Where stepping from r (already below info.maxradius) ends: the last
// radius it counts at (*last) and the one it stops at (*end), past
// maxradius or where a step no longer grows the radius (then *end is *last).
void stepends(float r, ph_info const &info, float *last, float *end)
{
    for (;;) {
        float n = r + info.step;
        if (!(n > r)) {
            *end = r;
            break;
        }
        if (!(info.maxradius > n)) {
            *end = n;
            break;
        }
        r = n;
    }
    *last = r;
}

} // namespace

int photonmap::countrange()
{
    found = 0;
    walk([this](int k) {
        if (photondist(query, at(k).pos) <= radius) found++;
        return true;
    });
    return found;
}

// Whether the walk at radius reaches slot k (bit 0) and whether the walk at
// inner would (bit 1): the walk's own tests along the path from the root to
// the leaf, with up[a], down[a] the walk's q + radius and q - radius on
// axis a and inup, indown the same at inner.
int photonmap::reachtest(int k, float const *up, float const *down, float const *inup, float const *indown) const
{
    int lo = 0, hi = treecount, node = 0, a = 0;
    bool in = true;
    while (hi - lo >= 2) {
        int m = lo + (hi - lo) / 2;
        float s = splits[node];
        if (k >= m) {
            if (!(up[a] > s)) return 0;
            in = in && inup[a] > s;
            node += m - lo;
            lo = m;
        } else {
            if (!(down[a] < s)) return 0;
            in = in && indown[a] < s;
            node++;
            hi = m;
        }
        a = a == 2 ? 0 : a + 1;
    }
    return in ? 3 : 1;
}

// reachtest for a near-tree leaf. Every split above a photon on its path
// is at most its coordinate on the split's axis and every split below it
// at least, so a photon strictly inside the walk's window on all three axes
// passes every test on its path without looking at them. Not so below a
// split that is not a number, which no photon passes.
int photonmap::reachnear(nearleaf const &p, float const *up, float const *down, float const *inup,
                         float const *indown) const
{
    if (!nansplits && up[0] > p.c[0] && up[1] > p.c[1] && up[2] > p.c[2] && down[0] < p.c[0] && down[1] < p.c[1] &&
        down[2] < p.c[2] && inup[0] > p.c[0] && inup[1] > p.c[1] && inup[2] > p.c[2] && indown[0] < p.c[0] &&
        indown[1] < p.c[1] && indown[2] < p.c[2])
        return 3;
    return reachtest(p.slot, up, down, inup, indown);
}

// The presence test over the near tree. The walk counts found down once per
// photon it reaches within the radius and stops at 0, so its answer is the
// number of such photons, capped at wanted, whatever order they come in.
// -1 when the near tree cannot answer.
int photonmap::testrange_near(int wanted)
{
    if (wanted <= 0 || !nearable() || !nearpos || !(radius >= 0.0f && radius <= FLT_MAX)) return -1;
    float up[3], down[3];
    float q[3] = {query.x, query.y, query.z};
    for (int a = 0; a < 3; a++) {
        up[a] = q[a] + radius;
        down[a] = q[a] - radius;
    }
    float top = photonmap_sqbound(radius);
    int left = wanted;
    nearwalk([&](float sum) { return left == 0 || sum > top; },
             [&](float v, nearleaf const &p) {
                 if (left == 0 || !(v <= top)) return;
                 if (reachnear(p, up, down, up, down)) left--;
             });
    return left;
}

bool photonmap::testrange_walk(int wanted)
{
    found = wanted;
    long long visited = 0;
    walk([this, &visited](int k) {
        if (found == 0) return false;
        visited++;
        if (photondist(query, at(k).pos) <= radius) found--;
        return true;
    });
    owe(visited, 0);
    return found == 0;
}

void photonmap::sumrange_walk(rgb *out)
{
    walk([this, out](int k) {
        photon const &p = at(k);
        float d = photondist(query, p.pos);
        if (d <= radius) *out += p.power * (1.0f - d / radius);
        return true;
    });
}

bool photonmap::samekept() const
{
    return kept && std::memcmp(&keptradius, &radius, sizeof radius) == 0 &&
           std::memcmp(&keptquery.x, &query.x, sizeof(float)) == 0 &&
           std::memcmp(&keptquery.y, &query.y, sizeof(float)) == 0 &&
           std::memcmp(&keptquery.z, &query.z, sizeof(float)) == 0;
}

// One walk at radius that counts (into found) and makes the cone sum the
// caller will ask for next, in the walk's own order of additions.
bool photonmap::countsum(int wanted, unsigned const *leaves, int nleaves)
{
    countsum2(radius, leaves, nleaves);
    return found >= wanted;
}

// As countsum, but found counts what the walk at inner <= radius would.
void photonmap::countsum2(float inner, unsigned const *leaves, int nleaves)
{
    if (!countsum2_near(inner, leaves, nleaves)) {
        int n = 0, inside = 0;
        long long visited = 0;
        keptsum.clear();
        walkwith<true>(inner, [this, inner, &n, &inside, &visited](int k, bool in) {
            visited++;
            photon const &p = at(k);
            float d = photondist(query, p.pos);
            if (d <= radius) {
                keptsum += p.power * (1.0f - d / radius);
                inside++;
                if (in && d <= inner) n++;
            }
            return true;
        });
        found = n;
        owe(visited, inside);
    }
    kept = true;
    keptquery = query;
    keptradius = radius;
}

// countsum2's sum and count without the walk: the near tree finds the
// photons within the radius, the walk's tests on each one's path say
// whether the walk reaches it (and would at inner), and the walk meets the
// photons it reaches in descending slot order (upper subtree first, a leaf
// being one slot), so the sorted slots give its order of additions. False,
// with nothing changed, when the near tree cannot be had or more photons
// than nearcap lie within the radius (nleaves manyleaves says so up front).
// With leaves, the near tree is not walked: they hold (as near-tree leaf
// numbers) every photon within the radius.
bool photonmap::countsum2_near(float inner, unsigned const *leaves, int nleaves)
{
    if ((!leaves && (nleaves == manyleaves || crowded)) || !nearable() || !nearpos ||
        !(radius >= 0.0f && radius <= FLT_MAX))
        return false;
    float up[3], down[3], inup[3], indown[3];
    float q[3] = {query.x, query.y, query.z};
    for (int a = 0; a < 3; a++) {
        up[a] = q[a] + radius;
        down[a] = q[a] - radius;
        inup[a] = q[a] + inner;
        indown[a] = q[a] - inner;
    }
    float top = photonmap_sqbound(radius);
    int n = 0;
    bool ok = true;
    auto take = [&](float v, nearleaf const &p) {
        if (!ok || !(v <= top)) return;
        int reach = reachnear(p, up, down, inup, indown);
        if (!reach) return;
        if (n == pickcap) {
            ok = false;
            crowded = true;
            return;
        }
        picks[n++] = (unsigned)p.slot << 1 | (unsigned)(reach >> 1);
    };
    if (leaves) {
        for (int i = 0; i < nleaves; i++) {
            nearleaf const &p = nearpos[leaves[i]];
            take(sqsum(query.x - p.c[0], query.y - p.c[1], query.z - p.c[2]), p);
        }
    } else {
        nearwalk([&](float sum) { return !ok || sum > top; }, take);
    }
    if (!ok) return false;
    int keybits = 1;
    while (keybits < 32 && (treecount - 1) >> (keybits - 1) != 0) keybits++;
    unsigned const *sorted = sortkeys(picks, picks + pickcap, n, keybits);
    int counted = 0;
    rgb sum(0.0f, 0.0f, 0.0f);
    for (int i = n - 1; i >= 0; i--) {
        photon const &p = at((int)(sorted[i] >> 1));
        float d = photondist(query, p.pos);
        if (d <= radius) {
            sum += p.power * (1.0f - d / radius);
            if ((sorted[i] & 1u) && d <= inner) counted++;
        }
    }
    keptsum = sum;
    found = counted;
    return true;
}

// The largest squared sum whose root is within r (r >= 0).
float photonmap_sqbound(float r)
{
    float top = r * r;
    while (!(std::sqrt(top) <= r)) top = std::nextafter(top, 0.0f);
    for (;;) {
        float up = std::nextafter(top, INFINITY);
        if (!(std::sqrt(up) <= r)) break;
        top = up;
    }
    return top;
}

// Whether the near-photon searches apply: a tree, and a query on the finite
// numbers (off them every distance is infinite or not a number, and the
// radii asked are finite).
bool photonmap::nearable() const
{
    return hastree() && std::isfinite(query.x) && std::isfinite(query.y) && std::isfinite(query.z);
}

// The k-th smallest photon distance from query, as photondist computes it,
// when at least k photons lie within bound (1, into *dk); 0 when fewer do;
// -1 when it cannot tell (no scratch or no near tree). Squared sums stand for the roots:
// the root is monotone, so the k-th root is the root of the k-th sum.
int photonmap::kthdistance(int k, float bound, float *dk)
{
    if (k > treecount || !(bound >= 0.0f) || !nearable()) return 0;
    if (!nearpos || !growheap(k)) return -1;
    float top = photonmap_sqbound(bound);
    float *h = heap;
    int size = 0;
    nearwalk([&](float sum) { return sum > top || (size == k && sum >= h[0]); },
             [&](float v, nearleaf const &) {
                 if (!(v <= top)) return;
                 if (size < k) {
                     int i = size++;
                     while (i > 0 && h[(i - 1) / 2] < v) {
                         h[i] = h[(i - 1) / 2];
                         i = (i - 1) / 2;
                     }
                     h[i] = v;
                 } else if (v < h[0]) {
                     int i = 0;
                     for (;;) {
                         int c = 2 * i + 1;
                         if (c >= k) break;
                         if (c + 1 < k && h[c + 1] > h[c]) c++;
                         if (!(h[c] > v)) break;
                         h[i] = h[c];
                         i = c;
                     }
                     h[i] = v;
                 }
             });
    if (size < k) return 0;
    *dk = std::sqrt(h[0]);
    return 1;
}

// For a few radii r[0] < ... < r[n-1] (n <= maxsteps): the first i at which
// at least k photons lie within r[i], n when none. Photons are only counted
// into the first radius that holds them, so no distance needs ordering;
// once some radius holds k, everything beyond it is skipped. -1 when it
// cannot tell (no near tree). With kept, the near-tree leaves of every
// photon within the radius it answers (or within r[n-1] when none holds k)
// are left in the scratch after the sort's half, and their count in *kept;
// -1 there when they do not fit or nothing was walked. Once r[0] holds k
// and no leaves are kept (or no more fit) nothing is left to learn.
int photonmap::firstholding(int k, int n, float const *r, int *kept)
{
    if (kept) *kept = -1;
    if (k > treecount || !nearable()) return n;
    if (!nearpos) return -1;
    unsigned *leaves = kept ? picks + 2 * pickcap : nullptr;
    int nleaves = 0;
    float top[maxsteps];
    int counts[maxsteps];
    for (int i = 0; i < n; i++) {
        // No distance lies within a negative radius.
        top[i] = r[i] >= 0.0f ? photonmap_sqbound(r[i]) : -1.0f;
        counts[i] = 0;
    }
    int first = n;
    // Photons counted within r[first - 1] (every one while first is n):
    // no radius below first holds k before they are k.
    int below = 0;
    float bound = top[n - 1];
    nearwalk([&](float sum) { return sum > bound || (first == 0 && !leaves); },
             [&](float v, nearleaf const &p) {
                 if (!(v <= bound)) return;
                 // The bound only shrinks: a photon within the last one
                 // is within it here.
                 if (leaves) {
                     if (nleaves < pickcap) leaves[nleaves++] = (unsigned)(&p - nearpos);
                     else leaves = nullptr;
                 }
                 int i = 0;
                 while (!(v <= top[i])) i++;
                 counts[i]++;
                 if (i < first && ++below >= k) {
                     int held = 0, j = 0;
                     for (;; j++) {
                         held += counts[j];
                         if (held >= k) break;
                     }
                     first = j;
                     bound = top[j];
                     below = held - counts[j];
                 }
             });
    if (leaves) *kept = nleaves;
    return first;
}

// Steps the radius from info's start; a step that no longer grows it ends
// the stepping as reaching maxradius would.
void photonmap::stepradius(ph_info const &info)
{
    radius = info.radius;
    while (info.maxradius > radius) {
        if (countrange() >= info.count) return;
        float next = radius + info.step;
        if (!(next > radius)) return;
        radius = next;
    }
}

// The stepping continued from a radius already counted short.
void photonmap::stepfrom(ph_info const &info)
{
    for (;;) {
        float next = radius + info.step;
        if (!(next > radius)) return;
        radius = next;
        if (!(info.maxradius > radius)) return;
        if (countsum(info.count)) return;
    }
}

void photonmap::findn_stepped(vec const &p, ph_info const &info)
{
    query = p;
    stepradius(info);
}

// The walk's count at a radius never exceeds the photons whose distance is
// within it, and reaches k at the latest where the k-th distance is. So the
// first step at or past the k-th distance is the answer whenever the walk
// there counts k; where it does not (a photon on a split plane that the
// walk's rounded q + r leaves out), the stepping goes on from there. With
// fewer than k photons within the last radius counted, no step counts
// enough and the stepping ends past it.
void photonmap::findn(vec const &p, ph_info const &info)
{
    collect();
    query = p;
    radius = info.radius;
    crowded = false;
    if (!(info.maxradius > radius)) return;
    if (findn_counted(info)) return;
    // Dense maps often hold enough at the start radius.
    if (countsum(info.count)) return;
    float next = radius + info.step;
    if (!(next > radius)) return;
    radius = next;
    if (!(info.maxradius > radius)) return;
    float last, end;
    stepends(radius, info, &last, &end);
    // Few radii are counted into directly; many find the k-th distance.
    float steps[maxsteps];
    int n = 0;
    for (float r = radius; n < maxsteps; r += info.step) {
        steps[n++] = r;
        if (r == last) break;
    }
    int known;
    if (steps[n - 1] == last) {
        int i = firstholding(info.count, n, steps);
        known = i < 0 ? -1 : (i < n ? 1 : 0);
        if (known > 0) radius = steps[i];
    } else {
        float dk = 0.0f;
        known = kthdistance(info.count, last, &dk);
        if (known > 0)
            while (!(dk <= radius)) radius += info.step;
    }
    if (known == 0) {
        radius = end;
        countsum2(last);
        return;
    }
    if (countsum(info.count)) return;
    stepfrom(info);
}
// findn when the stepping goes past the start radius and the radii to count
// into are few: one count into the start radius, the steps and the radius
// the stepping ends at finds the step to sum at and the photons it sums
// (where the start radius holds fewer than info's count by distance, its
// walk counts fewer still, and its sum is never made). False, with nothing
// decided, otherwise.
bool photonmap::findn_counted(ph_info const &info)
{
    float start = radius, next = start + info.step;
    int k = info.count;
    if (!(next > start) || !(info.maxradius > next) || k < 1 || k > treecount || !nearable() || !nearpos)
        return false;
    float last, end;
    stepends(next, info, &last, &end);
    if (!(end <= FLT_MAX)) return false;
    float radii[maxsteps];
    int n = 0;
    radii[n++] = start;
    for (float r = next; n < maxsteps - 1; r += info.step) {
        radii[n++] = r;
        if (r == last) break;
    }
    if (radii[n - 1] != last) return false;
    radii[n++] = end;
    int kept = -1;
    int i = firstholding(k, n, radii, &kept);
    if (i < 0) return false;
    unsigned const *leaves = kept >= 0 ? picks + 2 * pickcap : nullptr;
    int nleaves = kept >= 0 ? kept : manyleaves;
    if (i < n - 1) {
        // As findn from the step that holds k.
        radius = radii[i];
        if (countsum(k, leaves, nleaves)) return true;
        stepfrom(info);
        return true;
    }
    radius = end;
    countsum2(last, leaves, nleaves);
    return true;
}

void photonmap::findna(vec const &p, float r, ph_info const &info)
{
    query = p;
    radius = r;
    found = 0;
    // A radius that is not positive never grows; a count that is not
    // positive scales the radius to nothing.
    if (!(r > 0.0f) || info.count <= 0) return;
    radius = r / 2.0f;
    do {
        radius *= 2.0f;
        countrange();
        // Doubling ends at infinity: with nothing found even there (no tree,
        // or positions that are not numbers) there is nothing to find.
        if (!std::isfinite(radius)) break;
    } while (!(found > 0) && !(radius >= info.step));
    int seen = found;
    radius = (float)((double)radius * std::sqrt((double)((float)info.count / (float)found)));
    if (radius > info.maxradius) radius = info.maxradius;
    found = seen;
    if (!(radius > 0.0f)) found = 0;
}

void photonmap::testrange(vec const &p, float r, int n)
{
    if (!(r > 0.0f)) {
        found = 0;
        return;
    }
    radius = r;
    query = p;
    collect();
    if (!presencedue && neardue) buildpresence();
    // Nothing within r: the walk would count nothing down.
    if (presence.built() && presence.nothingwithin(p, r)) {
        found = n;
        return;
    }
    int left = testrange_near(n);
    if (left >= 0) {
        found = left;
        return;
    }
    testrange_walk(n);
}

void photonmap::sumrange(rgb *out)
{
    if (samekept()) {
        *out = keptsum;
        return;
    }
    sumrange_walked(out);
}

void photonmap::sumrange_walked(rgb *out)
{
    out->clear();
    sumrange_walk(out);
}

void photonmap::sumrange(rgb *out, vec const *p, float r)
{
    radius = r;
    query = *p;
    sumrange(out);
}

void photonmap::getprecached(rgb *out, vec const &p, ph_info const &near, ph_info const &dens, int divider)
{
    if (divider != 0) {
        query = p;
        radius = near.radius;
        do {
            found = 0;
            bestdist = FLT_MAX;
            best = nullptr;
            walk([this](int k) {
                photon &ph = at(k);
                if (!ph.precached) return true;
                float d = photondist(query, ph.pos);
                if (d <= radius && d < bestdist) {
                    found = 1;
                    bestdist = d;
                    best = &ph;
                }
                return true;
            });
            if (found) {
                *out = best->irradiance;
                return;
            }
            float next = radius + near.step;
            if (!(next > radius)) break;
            radius = next;
        } while (radius < near.maxradius);
    }
    findn(p, dens);
    *out = density();
}

rgb photonmap::density()
{
    rgb s;
    sumrange(&s);
    float a = pm_conearea(radius);
    s.red /= a;
    s.green /= a;
    s.blue /= a;
    return s;
}

void photonmap::causticsadd(rgb *out, vec const &p, float r, ph_info const &info)
{
    if (count == 0) return;
    if (info.radius != 0.0f) {
        testrange(p, r, 1);
        if (found != 0) return;
        findn(p, info);
    } else {
        findna(p, r, info);
        if (!(found > 0)) return;
    }
    if (!(radius > 0.0f)) return;
    *out += density();
}

void photonmap::precache(int divider, ph_info const &info)
{
    if (divider == 0) return;
    int k = 0, progress = 0;
    int n = count;
    for (int b = 0; b < nblocks; b++) {
        std::cout << "*** Done " << progress / nblocks << "%\r" << std::flush;
        progress += 100;
        int used = n - b * blocksize;
        if (used > blocksize) used = blocksize;
        for (int i = 0; i < used; i++, k++) {
            photon &ph = block[b][i];
            if (k % divider == 0) {
                ph.precached = 1;
                findn(ph.pos, info);
                ph.irradiance = density();
            } else {
                ph.precached = 0;
            }
        }
    }
}

void photonmap::sumtube(line const &axisl, float length, float r, rgb *out)
{
    out->clear();
    if (count == 0) return;
    sumtube_raw(axisl, length, r, out);
    *out /= PI_F * (r * r);
}

void photonmap::sumtube_raw(line const &axisl, float length, float r, rgb *out)
{
    out->clear();
    if (count == 0) return;
    line segment(axisl.origin, axisl.direction * length);
    const float axisdot = skalar(axisl.direction, axisl.origin);
    const float radius2 = r * r;
    radius = r;
    bool boxtests = true;
    bool finite = std::isfinite(segment.direction.x) && std::isfinite(segment.direction.y) &&
                  std::isfinite(segment.direction.z);
    if (!finite && hastree()) {
        // A ray that hit nothing has the largest float as its length: the
        // box-test segment would overflow and prune everything. Clip it to
        // where photons can be within r of it.
        double lo[3], hi[3];
        double margin = std::fabs((double)r) * 1.001 + 1e-3;
        lo[0] = photonbox.x0; hi[0] = photonbox.x1;
        lo[1] = photonbox.y0; hi[1] = photonbox.y1;
        lo[2] = photonbox.z0; hi[2] = photonbox.z1;
        double o[3] = {axisl.origin.x, axisl.origin.y, axisl.origin.z};
        double d[3] = {axisl.direction.x, axisl.direction.y, axisl.direction.z};
        double t0 = 0.0, t1 = length;
        for (int a = 0; a < 3; a++) {
            double m = margin + 1e-6 * std::max(std::fabs(lo[a]), std::fabs(hi[a]));
            double l = lo[a] - m, h = hi[a] + m;
            if (d[a] == 0.0) {
                if (!(o[a] >= l && o[a] <= h)) t1 = -1.0;
            } else {
                double ta = (l - o[a]) / d[a], tb = (h - o[a]) / d[a];
                if (ta > tb) std::swap(ta, tb);
                t0 = std::max(t0, ta);
                t1 = std::min(t1, tb);
            }
        }
        if (!(t0 <= t1)) {
            boxtests = false;
            segment.direction = vec(0.0f, 0.0f, 0.0f);
            t1 = -1.0;
        } else {
            vec so((float)(o[0] + d[0] * t0), (float)(o[1] + d[1] * t0), (float)(o[2] + d[2] * t0));
            vec sd((float)(d[0] * (t1 - t0)), (float)(d[1] * (t1 - t0)), (float)(d[2] * (t1 - t0)));
            segment = line(so, sd);
            if (!(std::isfinite(so.x) && std::isfinite(so.y) && std::isfinite(so.z) && std::isfinite(sd.x) &&
                  std::isfinite(sd.y) && std::isfinite(sd.z)))
                boxtests = false;
        }
        if (t1 < 0.0) return; // no photon lies near the axis at all
    }
    // The lower subtree first; each subtree's box is its half of its
    // parent's, grown by r across the split, and is entered when the
    // segment cuts it.
    cube everywhere;
    everywhere.x0 = everywhere.y0 = everywhere.z0 = -FLT_MAX;
    everywhere.x1 = everywhere.y1 = everywhere.z1 = FLT_MAX;
    descend<true>(
        everywhere,
        [&](int a, float s, cube &lower, cube &upper, bool &golower, bool &goupper) {
            float *lhi = a == 0 ? &lower.x1 : (a == 1 ? &lower.y1 : &lower.z1);
            float *ulo = a == 0 ? &upper.x0 : (a == 1 ? &upper.y0 : &upper.z0);
            *lhi = s + r;
            *ulo = s - r;
            golower = !boxtests || lower.cut(segment);
            goupper = !boxtests || upper.cut(segment);
        },
        [&](int k, cube const &) {
            photon const &p = at(k);
            float t = skalar(axisl.direction, p.pos) - axisdot;
            if (0.0f < t && t < length) {
                vec c = axisl.origin + axisl.direction * t;
                vec dd = p.pos - c;
                if (skalar(dd, dd) < radius2) *out += p.power;
            }
            return true;
        });
}
