#include "rendering/photonmap.h"
#include "rendering/world.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

int fail_countdown = -1;

// Every allocation of the store and the tree passes here, so that a test can
// make one fail.
void *pm_alloc(std::size_t bytes)
{
    if (fail_countdown >= 0) {
        if (fail_countdown == 0) {
            fail_countdown = -1;
            return nullptr;
        }
        fail_countdown--;
    }
    return std::malloc(bytes ? bytes : 1);
}

// The coordinate on a split axis: 0 x, 1 y, 2 z.
inline float coord(vec const &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// An unsigned key that orders floats as numbers do, with -0 equal to +0 and
// every NaN equal to every other and after every number.
inline std::uint32_t sortkey(float f)
{
    if (f != f) return 0xFFFFFFFFu;
    if (f == 0.0f) f = 0.0f;
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return (b & 0x80000000u) ? ~b : (b | 0x80000000u);
}

// The float a key stands for (a zero comes back as +0, which compares as
// -0 does; a NaN as a NaN).
inline float keyfloat(std::uint32_t k)
{
    std::uint32_t b = (k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k;
    if (k == 0xFFFFFFFFu) b = 0x7FC00000u;
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// One photon while the tree is built: its keys on x, y, z and its storage
// index, which breaks every remaining tie.
struct kdkey {
    std::uint32_t k[3];
    std::int32_t idx;
};

// Each level orders its run by its own axis. A sort that keeps equal
// entries in place leaves the run ordered by the parent's axis, then the
// grandparent's, then storage order beneath that; a selection ordered by
// the same chain of keys picks the same median and the same halves.
template <int Levels> struct kdless {
    int a, b, c; // this level's axis, the parent's, the grandparent's
    bool operator()(kdkey const &p, kdkey const &q) const
    {
        if (p.k[a] != q.k[a]) return p.k[a] < q.k[a];
        if (Levels >= 2 && p.k[b] != q.k[b]) return p.k[b] < q.k[b];
        if (Levels >= 3 && p.k[c] != q.k[c]) return p.k[c] < q.k[c];
        return p.idx < q.idx;
    }
};

struct kdbuilder {
    kdkey *keys;
    float *splits;

    template <int Levels> void order(int lo, int hi, int m, kdless<Levels> const &less)
    {
        if (hi - lo <= 12) {
            // Sorting a short run puts the same entries on each side.
            for (int i = lo + 1; i < hi; i++) {
                kdkey k = keys[i];
                int j = i;
                for (; j > lo && less(k, keys[j - 1]); j--) keys[j] = keys[j - 1];
                keys[j] = k;
            }
        } else {
            std::nth_element(keys + lo, keys + m, keys + hi, less);
        }
    }

    void build(int lo, int hi, int node, int depth)
    {
        while (hi - lo >= 2) {
            int m = lo + (hi - lo) / 2;
            int a = depth % 3;
            if (depth == 0)
                order(lo, hi, m, kdless<1>{a, 0, 0});
            else if (depth == 1)
                order(lo, hi, m, kdless<2>{a, (depth + 2) % 3, 0});
            else
                order(lo, hi, m, kdless<3>{a, (depth + 2) % 3, (depth + 1) % 3});
            splits[node] = keyfloat(keys[m].k[a]);
            // The lower half recurses; the upper half continues here.
            build(lo, m, node + 1, depth + 1);
            node += m - lo;
            lo = m;
            depth++;
        }
    }
};

// Depth of the tree is below 32 for any int count: a pending sibling per
// level and the node in hand fit in this.
const int stackdepth = 64;

inline float photondist(vec const &q, vec const &p)
{
    float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

void photonmap_fail_allocation(int n) { fail_countdown = n; }

float pm_conearea(float r) { return (float)(3.14159265359 * (double)r * (double)r / 3.0); }

photonmap::photonmap()
    : count(0), radius(0.0f), found(0), lost(0), block(nullptr), nblocks(0), blockcap(0), splits(nullptr), nodes_n(-1),
      treecount(0), query(0.0f, 0.0f, 0.0f), bestdist(FLT_MAX), best(nullptr)
{
    newblock();
}

photonmap::~photonmap()
{
    droptree();
    for (int i = 0; i < nblocks; i++) std::free(block[i]);
    std::free(block);
}

void photonmap::droptree()
{
    std::free(splits);
    splits = nullptr;
    nodes_n = -1;
    treecount = 0;
}

void photonmap::clear()
{
    droptree();
    for (int i = 0; i < nblocks; i++) std::free(block[i]);
    std::free(block);
    block = nullptr;
    nblocks = blockcap = 0;
    count = 0;
    lost = 0;
    newblock();
}

bool photonmap::newblock()
{
    if (nblocks == blockcap) {
        int cap = blockcap ? blockcap * 2 : 8;
        photon **grown = (photon **)pm_alloc(sizeof(photon *) * (std::size_t)cap);
        if (!grown) return false;
        if (nblocks) std::memcpy(grown, block, sizeof(photon *) * (std::size_t)nblocks);
        std::free(block);
        block = grown;
        blockcap = cap;
    }
    photon *b = (photon *)pm_alloc(sizeof(photon) * blocksize);
    if (!b) return false;
    block[nblocks++] = b;
    return true;
}

photon *photonmap::add()
{
    if (count == 2147483647 || ((long long)count == (long long)nblocks * blocksize && !newblock())) {
        lost++;
        return nullptr;
    }
    photon *p = &at(count);
    p->precached = 0;
    count++;
    return p;
}

bool photonmap::kdize()
{
    droptree();
    if (count <= 0) return false;
    int n = count;
    kdkey *keys = (kdkey *)pm_alloc(sizeof(kdkey) * (std::size_t)n);
    if (!keys) return false;
    float *sp = (float *)pm_alloc(sizeof(float) * (std::size_t)(n > 1 ? n - 1 : 1));
    if (!sp) {
        std::free(keys);
        return false;
    }
    photonbox = cube(at(0).pos);
    for (int k = 0; k < n; k++) {
        vec const &p = at(k).pos;
        keys[k].k[0] = sortkey(p.x);
        keys[k].k[1] = sortkey(p.y);
        keys[k].k[2] = sortkey(p.z);
        keys[k].idx = k;
        photonbox.expand(p);
    }
    kdbuilder b{keys, sp};
    b.build(0, n, 0, 0);

    std::cout << "*** Relocating photons." << "\n" << std::flush;
    relocate(keys, n);
    std::free(keys);
    splits = sp;
    nodes_n = n - 1;
    treecount = n;
    return true;
}

// Slot k takes leaf k. Gathered into fresh blocks when they can be had
// (the reads are independent, so they overlap); otherwise in place, one
// cycle of the permutation at a time.
void photonmap::relocate(void *leafkeys, int n)
{
    kdkey *keys = (kdkey *)leafkeys;
    photon **fresh = (photon **)pm_alloc(sizeof(photon *) * (std::size_t)blockcap);
    int got = 0;
    if (fresh) {
        for (; got < nblocks; got++) {
            fresh[got] = (photon *)pm_alloc(sizeof(photon) * blocksize);
            if (!fresh[got]) break;
        }
    }
    if (fresh && got == nblocks) {
        for (int k = 0; k < n; k++) fresh[k >> 14][k & (blocksize - 1)] = at(keys[k].idx);
        for (int b = 0; b < nblocks; b++) std::free(block[b]);
        std::free(block);
        block = fresh;
        return;
    }
    for (int b = 0; b < got; b++) std::free(fresh[b]);
    std::free(fresh);
    for (int s = 0; s < n; s++) {
        if (keys[s].idx == s) continue;
        photon held = at(s);
        int j = s;
        for (;;) {
            int src = keys[j].idx;
            keys[j].idx = j;
            if (src == s) {
                at(j) = held;
                break;
            }
            at(j) = at(src);
            j = src;
        }
    }
}

// Walks the radius-search order: at a node on axis depth mod 3 the upper
// subtree when q + radius > split, then the lower when q - radius < split.
// leaf(k) answers false to end the walk.
template <class F> void photonmap::walk(F &&leaf)
{
    if (!hastree()) return;
    struct frame {
        int node, lo, hi, depth;
    } stack[stackdepth];
    int sp = 0;
    frame f{0, 0, treecount, 0};
    for (;;) {
        bool have = true;
        while (f.hi - f.lo >= 2) {
            int m = f.lo + (f.hi - f.lo) / 2;
            float s = splits[f.node];
            float q = coord(query, f.depth % 3);
            bool up = q + radius > s, down = q - radius < s;
            if (up) {
                if (down) stack[sp++] = frame{f.node + 1, f.lo, m, f.depth + 1};
                f = frame{f.node + (m - f.lo), m, f.hi, f.depth + 1};
            } else if (down) {
                f = frame{f.node + 1, f.lo, m, f.depth + 1};
            } else {
                have = false;
                break;
            }
        }
        if (have && f.hi - f.lo == 1 && !leaf(f.lo)) return;
        if (sp == 0) return;
        f = stack[--sp];
    }
}

int photonmap::countrange()
{
    found = 0;
    walk([this](int k) {
        if (photondist(query, at(k).pos) <= radius) found++;
        return true;
    });
    return found;
}

bool photonmap::testrange_walk(int wanted)
{
    found = wanted;
    walk([this](int k) {
        if (found == 0) return false;
        if (photondist(query, at(k).pos) <= radius) found--;
        return true;
    });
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

void photonmap::findn(vec const &p, ph_info const &info)
{
    query = p;
    stepradius(info);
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
    testrange_walk(n);
}

void photonmap::sumrange(rgb *out)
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

void photonmap::getprecached(rgb *out, vec const &p, ph_info const &near, ph_info const &dens)
{
    if (pmg_divider != 0) {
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
    *out /= 3.1415927f * (r * r);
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
    if (hastree()) {
        struct frame {
            int node, lo, hi, depth;
            cube bounds;
        } stack[stackdepth];
        int sp = 0;
        frame f;
        f.node = 0;
        f.lo = 0;
        f.hi = treecount;
        f.depth = 0;
        f.bounds.x0 = f.bounds.y0 = f.bounds.z0 = -FLT_MAX;
        f.bounds.x1 = f.bounds.y1 = f.bounds.z1 = FLT_MAX;
        for (;;) {
            bool have = true;
            while (f.hi - f.lo >= 2) {
                int m = f.lo + (f.hi - f.lo) / 2;
                float s = splits[f.node];
                int a = f.depth % 3;
                frame lower{f.node + 1, f.lo, m, f.depth + 1, f.bounds};
                frame upper{f.node + (m - f.lo), m, f.hi, f.depth + 1, f.bounds};
                float *lhi = a == 0 ? &lower.bounds.x1 : (a == 1 ? &lower.bounds.y1 : &lower.bounds.z1);
                float *ulo = a == 0 ? &upper.bounds.x0 : (a == 1 ? &upper.bounds.y0 : &upper.bounds.z0);
                *lhi = s + r;
                *ulo = s - r;
                bool goleft = !boxtests || lower.bounds.cut(segment);
                bool goright = !boxtests || upper.bounds.cut(segment);
                if (goleft) {
                    if (goright) stack[sp++] = upper;
                    f = lower;
                } else if (goright) {
                    f = upper;
                } else {
                    have = false;
                    break;
                }
            }
            if (have && f.hi - f.lo == 1) {
                photon const &p = at(f.lo);
                float t = skalar(axisl.direction, p.pos) - axisdot;
                if (0.0f < t && t < length) {
                    vec c = axisl.origin + axisl.direction * t;
                    vec dd = p.pos - c;
                    if (skalar(dd, dd) < radius2) *out += p.power;
                }
            }
            if (sp == 0) break;
            f = stack[--sp];
        }
    }
}
