#include "shading/photonmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "geometry/pi.h"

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

// The squared distance as photondist sums it, before the root.
inline float sqsum(float dx, float dy, float dz) { return dx * dx + dy * dy + dz * dz; }

inline float photondist(vec const &q, vec const &p) { return std::sqrt(sqsum(q.x - p.x, q.y - p.y, q.z - p.z)); }

// Subtrees this small are scanned rather than split further by the
// near-photon searches.
const int bucket = 8;

// Radii a search counts into at once.
const int maxsteps = 64;

} // namespace

void photonmap_fail_allocation(int n) { fail_countdown = n; }

float pm_conearea(float r) { return (float)(PI_D * (double)r * (double)r / 3.0); }

photonmap::photonmap()
    : count(0), radius(0.0f), found(0), lost(0), block(nullptr), nblocks(0), blockcap(0), splits(nullptr), nodes_n(-1),
      treecount(0), query(0.0f, 0.0f, 0.0f), bestdist(FLT_MAX), best(nullptr), kept(false),
      keptquery(0.0f, 0.0f, 0.0f), keptradius(0.0f), heap(nullptr), heapcap(0), nearpos(nullptr), nearsplit(nullptr), nearaxis(nullptr)
{
    newblock();
}

photonmap::~photonmap()
{
    droptree();
    for (int i = 0; i < nblocks; i++) std::free(block[i]);
    std::free(block);
    std::free(heap);
}

void photonmap::droptree()
{
    std::free(splits);
    splits = nullptr;
    nodes_n = -1;
    treecount = 0;
    kept = false;
    presence.clear();
    dropneartree();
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
    // The searches' scratch, made here so that no search allocates: the
    // nearest-k heap for the usual counts (a larger count grows it once),
    // and the occupancy grid in cells of the caustic presence radius.
    growheap(std::min(n, 1 << 16));
    buildneartree();
    if (phc_testsphere > 0.0f && std::isfinite(phc_testsphere))
        presence.build(n, phc_testsphere, [this](int i) -> vec const & { return at(i).pos; });
    return true;
}

// The near tree: over copies of the positions, each node split at the
// median of its widest axis, so that a flat set of photons is split only
// across the plane it lies in (the search tree, cycling through the axes,
// cannot prune on every third level there).
void photonmap::buildneartree()
{
    struct point {
        float c[3];
    };
    int n = treecount;
    nearpos = (float *)pm_alloc(sizeof(point) * (std::size_t)n);
    nearsplit = (float *)pm_alloc(sizeof(float) * (std::size_t)(n > 1 ? n - 1 : 1));
    nearaxis = (unsigned char *)pm_alloc((std::size_t)(n > 1 ? n - 1 : 1));
    if (!nearpos || !nearsplit || !nearaxis) {
        dropneartree();
        return;
    }
    point *pt = (point *)nearpos;
    for (int i = 0; i < n; i++) {
        vec const &p = at(i).pos;
        pt[i] = point{{p.x, p.y, p.z}};
    }
    struct range {
        int lo, hi, node;
    } todo[stackdepth];
    int sp = 0;
    todo[sp++] = range{0, n, 0};
    while (sp > 0) {
        range r = todo[--sp];
        if (r.hi - r.lo <= bucket) continue;
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (int i = r.lo; i < r.hi; i++)
            for (int a = 0; a < 3; a++) {
                if (pt[i].c[a] < lo[a]) lo[a] = pt[i].c[a];
                if (pt[i].c[a] > hi[a]) hi[a] = pt[i].c[a];
            }
        int a = 0;
        double wide = -1.0;
        for (int b = 0; b < 3; b++) {
            double w = (double)hi[b] - (double)lo[b];
            if (w > wide) {
                wide = w;
                a = b;
            }
        }
        int m = r.lo + (r.hi - r.lo) / 2;
        std::nth_element(pt + r.lo, pt + m, pt + r.hi,
                         [a](point const &p, point const &q) { return sortkey(p.c[a]) < sortkey(q.c[a]); });
        nearsplit[r.node] = keyfloat(sortkey(pt[m].c[a]));
        nearaxis[r.node] = (unsigned char)a;
        todo[sp++] = range{r.lo, m, r.node + 1};
        todo[sp++] = range{m, r.hi, r.node + (m - r.lo)};
    }
}

void photonmap::dropneartree()
{
    std::free(nearpos);
    std::free(nearsplit);
    std::free(nearaxis);
    nearpos = nullptr;
    nearsplit = nullptr;
    nearaxis = nullptr;
}

bool photonmap::growheap(int k)
{
    if (k <= heapcap) return true;
    float *grown = (float *)std::malloc(sizeof(float) * (std::size_t)k);
    if (!grown) return false;
    std::free(heap);
    heap = grown;
    heapcap = k;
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

// The depth-first walk over the tree on a fixed stack that every search
// but the nearest-k one takes. Each subtree carries a state of the search's
// own. At an inner node on axis `axis` with split plane s,
// split(axis, s, lower, upper, golower, goupper) receives both subtrees'
// states as copies of the node's, narrows them, and says which subtrees to
// enter; the lower one first when LowerFirst, else the upper one, while the
// other waits on the stack. leaf(k, state) answers false to end the walk.
template <bool LowerFirst, class State, class Split, class Leaf>
void photonmap::descend(State const &top, Split &&split, Leaf &&leaf)
{
    if (!hastree()) return;
    struct frame {
        int node, lo, hi, depth;
        State state;
    } stack[stackdepth];
    int sp = 0;
    frame f{0, 0, treecount, 0, top};
    for (;;) {
        bool have = true;
        while (f.hi - f.lo >= 2) {
            int m = f.lo + (f.hi - f.lo) / 2;
            frame lower{f.node + 1, f.lo, m, f.depth + 1, f.state};
            frame upper{f.node + (m - f.lo), m, f.hi, f.depth + 1, f.state};
            bool golower = false, goupper = false;
            split(f.depth % 3, splits[f.node], lower.state, upper.state, golower, goupper);
            frame const &first = LowerFirst ? lower : upper;
            frame const &second = LowerFirst ? upper : lower;
            bool gofirst = LowerFirst ? golower : goupper;
            bool gosecond = LowerFirst ? goupper : golower;
            if (gofirst) {
                if (gosecond) stack[sp++] = second;
                f = first;
            } else if (gosecond) {
                f = second;
            } else {
                have = false;
                break;
            }
        }
        if (have && f.hi - f.lo == 1 && !leaf(f.lo, f.state)) return;
        if (sp == 0) return;
        f = stack[--sp];
    }
}

// Walks the radius-search order: at a node on axis depth mod 3 the upper
// subtree when q + radius > split, then the lower when q - radius < split.
// leaf(k) answers false to end the walk.
template <class F> void photonmap::walk(F &&leaf)
{
    walkwith<false>(0.0f, [&leaf](int k, bool) { return leaf(k); });
}

// The walk, telling each leaf as well whether the walk at the smaller
// radius inner would have reached it (Inner; otherwise always true): the
// decisions at a node only widen as the radius grows, so one walk at the
// larger radius sees everything the smaller one would.
template <bool Inner, class F> void photonmap::walkwith(float inner, F &&leaf)
{
    descend<false>(
        true,
        [this, inner](int axis, float s, bool &inlower, bool &inupper, bool &golower, bool &goupper) {
            float q = coord(query, axis);
            goupper = q + radius > s;
            golower = q - radius < s;
            if (Inner) {
                inupper = inupper && q + inner > s;
                inlower = inlower && q - inner < s;
            }
        },
        leaf);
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

bool photonmap::samekept() const
{
    return kept && std::memcmp(&keptradius, &radius, sizeof radius) == 0 &&
           std::memcmp(&keptquery.x, &query.x, sizeof(float)) == 0 &&
           std::memcmp(&keptquery.y, &query.y, sizeof(float)) == 0 &&
           std::memcmp(&keptquery.z, &query.z, sizeof(float)) == 0;
}

// One walk at radius that counts (into found) and makes the cone sum the
// caller will ask for next, in the walk's own order of additions.
bool photonmap::countsum(int wanted)
{
    countsum2(radius);
    return found >= wanted;
}

// As countsum, but found counts what the walk at inner <= radius would.
void photonmap::countsum2(float inner)
{
    int n = 0;
    keptsum.clear();
    walkwith<true>(inner, [this, inner, &n](int k, bool in) {
        photon const &p = at(k);
        float d = photondist(query, p.pos);
        if (d <= radius) {
            keptsum += p.power * (1.0f - d / radius);
            if (in && d <= inner) n++;
        }
        return true;
    });
    found = n;
    kept = true;
    keptquery = query;
    keptradius = radius;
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

// Visits the photons near the query, nearer subtrees first, skipping every
// subtree whose bound skip() rejects. The bound of a subtree is the sum of
// its squared per-axis gaps from the query, rounded as a photon's squared
// distance is: every float step is monotone, so it never exceeds the sum of
// any photon inside. take(sum) gets each photon's squared sum.
template <class Skip, class Take> void photonmap::nearwalk(Skip &&skip, Take &&take)
{
    struct frame {
        int node, lo, hi, depth;
        float g[3];
        float sum;
    } stack[stackdepth];
    int sp = 0;
    frame f{0, 0, treecount, 0, {0.0f, 0.0f, 0.0f}, 0.0f};
    float q[3] = {query.x, query.y, query.z};
    for (;;) {
        if (!skip(f.sum)) {
            while (f.hi - f.lo > bucket) {
                int m = f.lo + (f.hi - f.lo) / 2;
                float s = nearsplit[f.node];
                int a = nearaxis[f.node];
                frame lower{f.node + 1, f.lo, m, f.depth + 1, {f.g[0], f.g[1], f.g[2]}, f.sum};
                frame upper{f.node + (m - f.lo), m, f.hi, f.depth + 1, {f.g[0], f.g[1], f.g[2]}, f.sum};
                // Past a split that is not a number lie only photons whose
                // coordinate is not one either.
                if (s != s) {
                    f = lower;
                    continue;
                }
                frame *nearer = &lower, *farther = &upper;
                float gap = s - q[a];
                if (q[a] > s) {
                    nearer = &upper;
                    farther = &lower;
                    gap = q[a] - s;
                }
                if (gap > farther->g[a]) farther->g[a] = gap;
                farther->sum = sqsum(farther->g[0], farther->g[1], farther->g[2]);
                if (!skip(farther->sum)) stack[sp++] = *farther;
                f = *nearer;
            }
            for (int i = f.lo; i < f.hi; i++) {
                float const *p = nearpos + 3 * i;
                take(sqsum(query.x - p[0], query.y - p[1], query.z - p[2]));
            }
        }
        if (sp == 0) break;
        f = stack[--sp];
    }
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
             [&](float v) {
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
// cannot tell (no near tree).
int photonmap::firstholding(int k, int n, float const *r)
{
    if (k > treecount || !nearable()) return n;
    if (!nearpos) return -1;
    float top[maxsteps];
    int counts[maxsteps];
    for (int i = 0; i < n; i++) {
        // No distance lies within a negative radius.
        top[i] = r[i] >= 0.0f ? photonmap_sqbound(r[i]) : -1.0f;
        counts[i] = 0;
    }
    int first = n;
    float bound = top[n - 1];
    nearwalk([&](float sum) { return sum > bound; },
             [&](float v) {
                 if (!(v <= bound)) return;
                 int i = 0;
                 while (!(v <= top[i])) i++;
                 counts[i]++;
                 int held = 0;
                 for (int j = 0; j < first; j++) {
                     held += counts[j];
                     if (held >= k) {
                         first = j;
                         bound = top[j];
                         break;
                     }
                 }
             });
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
    query = p;
    radius = info.radius;
    if (!(info.maxradius > radius)) return;
    // Dense maps often hold enough at the start radius.
    if (countsum(info.count)) return;
    float next = radius + info.step;
    if (!(next > radius)) return;
    radius = next;
    if (!(info.maxradius > radius)) return;
    float last = radius, end;
    for (;;) {
        float n = last + info.step;
        if (!(n > last)) {
            end = last;
            break;
        }
        if (!(info.maxradius > n)) {
            end = n;
            break;
        }
        last = n;
    }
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
    // Nothing within r: the walk would count nothing down.
    if (presence.built() && presence.nothingwithin(p, r)) {
        found = n;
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
