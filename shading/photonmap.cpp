#include "shading/photonmap.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "geometry/pi.h"
#include "shading/membudget.h"
#include "shading/photonmap_walks.h"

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

} // namespace

int photonmap_fail_allocation(int n)
{
    int left = fail_countdown;
    fail_countdown = n;
    return left;
}

std::size_t photonmap::bytes_per_photon() { return sizeof(photon) + sizeof(kdkey) + sizeof(float); }

namespace {

// The bytes the account holds: every block's charge and the tables.
// Saturates, as no budget reaches it.
unsigned long long heldbytes(photon_account const &a)
{
    unsigned long long held;
    if (__builtin_mul_overflow(a.blocks, (unsigned long long)photonmap::blocksize * photonmap::bytes_per_photon(), &held) ||
        __builtin_add_overflow(held, a.tables, &held))
        return ~0ull;
    return held;
}

} // namespace

// Whether bytes more fit the budget beside what the account holds.
bool photonmap::affordable(unsigned long long bytes) const
{
    unsigned long long total;
    if (__builtin_add_overflow(heldbytes(*account), bytes, &total)) return false;
    return membudget_fits(total, 1);
}

// The bytes the budget leaves beside what the account holds.
unsigned long long photonmap::leftover() const
{
    unsigned long long limit = membudget_limit(), held = heldbytes(*account);
    return held < limit ? limit - held : 0;
}

// A table beside the photons, held to what the account leaves of the
// budget; null when it does not fit or cannot be had.
void *photonmap::taketable(std::size_t bytes)
{
    if (!affordable(bytes)) return nullptr;
    void *t = pm_alloc(bytes);
    if (!t) return nullptr;
    account->tables += bytes;
    ownbytes += bytes;
    return t;
}

void photonmap::givetable(void *table, std::size_t bytes)
{
    if (!table) return;
    std::free(table);
    account->tables -= bytes;
    ownbytes -= bytes;
}

float pm_conearea(float r) { return (float)(PI_D * (double)r * (double)r / 3.0); }

photonmap::photonmap(photon_account *shared)
    : count(0), radius(0.0f), found(0), lost(0), account(shared ? shared : &own), block(nullptr), nblocks(0), blockcap(0), splits(nullptr), nodes_n(-1), nansplits(false),
      treecount(0), query(0.0f, 0.0f, 0.0f), bestdist(FLT_MAX), best(nullptr), kept(false),
      keptquery(0.0f, 0.0f, 0.0f), keptradius(0.0f), walked(0), nearprice(0), neardue(true), presencedue(true), nearcap(0), crowded(false),
      ownbytes(0), heap(nullptr), heapcap(0), nearpos(nullptr), nearsplit(nullptr), nearaxis(nullptr), picks(nullptr),
      pickcap(0)
{
    newblock();
}

photonmap::~photonmap()
{
    droptree();
    dropblocks();
}

// The blocks go back to the account as they are freed.
void photonmap::dropblocks()
{
    for (int i = 0; i < nblocks; i++) std::free(block[i]);
    account->blocks -= (unsigned long long)nblocks;
    std::free(block);
    block = nullptr;
    nblocks = blockcap = 0;
}

void photonmap::droptree()
{
    dropneartree();
    std::free(splits);
    splits = nullptr;
    nodes_n = -1;
    treecount = 0;
    kept = false;
    account->tables -= presence.bytes();
    ownbytes -= presence.bytes();
    presence.clear();
    walked = 0;
    neardue = presencedue = true;
}

void photonmap::clear()
{
    droptree();
    dropblocks();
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
    // The first block is the empty map's own; the others are held to the
    // budget together with it and with every block of the account. The
    // tables the maps build take only what the blocks leave: they never
    // cost a photon its place.
    if (nblocks > 0 && !membudget_fits((account->blocks + 1) * blocksize, bytes_per_photon())) return false;
    photon *b = (photon *)pm_alloc(sizeof(photon) * blocksize);
    if (!b) return false;
    block[nblocks++] = b;
    account->blocks++;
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
    splits = sp;
    nodes_n = n - 1;
    nansplits = false;
    for (int i = 0; i < n - 1; i++)
        if (sp[i] != sp[i]) nansplits = true;
    treecount = n;
    std::free(keys);
    // The near tree waits for the walks to pay for it: a pass over its
    // photons for each of its levels, a scan for the widest axis and a
    // selection, costs about what a walk spends on as many leaves.
    int levels = 1;
    while (levels < 31 && ((long long)bucket << levels) < n) levels++;
    nearprice = (long long)n * levels;
    // A small map's sums cost little either way: up to a few hundred
    // photons they take the near tree whatever the map's size.
    nearcap = std::max(n / 16, std::min(n, 256));
    walked = 0;
    neardue = presencedue = false;
    return true;
}

// A look-up the near tree would answer, walked instead: its leaves count
// towards the near tree's price, unless the sum is one the near tree
// leaves to the walk anyway.
void photonmap::owe(long long leaves, int inside)
{
    if (neardue || inside > nearcap) return;
    walked += leaves;
}

// Builds the near tree once the walks have paid for it.
void photonmap::collect()
{
    if (!neardue && walked >= nearprice) buildnear();
}

bool photonmap::buildnear()
{
    if (!hastree()) return false;
    neardue = true;
    if (nearpos) return true;
    buildneartree();
    return nearpos != nullptr;
}

// The occupancy grid in cells of the caustic presence radius, for a map
// the presence test is asked of, once its near tree is due.
void photonmap::buildpresence()
{
    presencedue = true;
    if (!(phc_testsphere > 0.0f && std::isfinite(phc_testsphere))) return;
    if (presence.build(treecount, phc_testsphere, [this](int i) -> vec const & { return at(i).pos; }, leftover())) {
        account->tables += presence.bytes();
        ownbytes += presence.bytes();
    }
}

// The near tree: over copies of the positions, each node split at the
// median of its widest axis, so that a flat set of photons is split only
// across the plane it lies in (the search tree, cycling through the axes,
// cannot prune on every third level there). Built on the search tree's
// integer keys of the photons in leaf order, which compare as the numbers
// do and cheaper, laid in the leaves' own room; the copies come back from
// them with every zero positive and every NaN alike, which changes no
// squared sum and no comparison. Its scratch comes with it: a tree the
// searches cannot use whole is none.
void photonmap::buildneartree()
{
    static_assert(sizeof(kdkey) == sizeof(nearleaf), "the keys are laid where the leaves go");
    int n = treecount;
    std::size_t inner = (std::size_t)(n > 1 ? n - 1 : 1);
    nearpos = (nearleaf *)taketable(sizeof(nearleaf) * (std::size_t)n);
    nearsplit = (float *)taketable(sizeof(float) * inner);
    nearaxis = (unsigned char *)taketable(inner);
    pickcap = nearcap;
    picks = (unsigned *)taketable(3 * sizeof(unsigned) * (std::size_t)pickcap);
    if (!nearpos || !nearsplit || !nearaxis || !picks || !growheap(std::min(n, 1 << 16))) {
        dropneartree();
        return;
    }
    unsigned char *room = (unsigned char *)nearpos;
    kdkey *pt = (kdkey *)room;
    for (int i = 0; i < n; i++) {
        vec const &p = at(i).pos;
        new (room + sizeof(kdkey) * (std::size_t)i) kdkey{{sortkey(p.x), sortkey(p.y), sortkey(p.z)}, i};
    }
    const std::uint32_t nan = 0xFFFFFFFFu;
    struct range {
        int lo, hi, node;
    } todo[stackdepth];
    int sp = 0;
    todo[sp++] = range{0, n, 0};
    while (sp > 0) {
        range r = todo[--sp];
        if (r.hi - r.lo <= bucket) continue;
        std::uint32_t lo[3] = {nan, nan, nan}, hi[3] = {0, 0, 0};
        for (int i = r.lo; i < r.hi; i++)
            for (int a = 0; a < 3; a++) {
                std::uint32_t k = pt[i].k[a];
                if (k == nan) continue;
                if (k < lo[a]) lo[a] = k;
                if (k > hi[a]) hi[a] = k;
            }
        int a = 0;
        double wide = -1.0;
        for (int b = 0; b < 3; b++) {
            if (lo[b] > hi[b]) continue; // no number on this axis
            double w = (double)keyfloat(hi[b]) - (double)keyfloat(lo[b]);
            if (w > wide) {
                wide = w;
                a = b;
            }
        }
        int m = r.lo + (r.hi - r.lo) / 2;
        std::nth_element(pt + r.lo, pt + m, pt + r.hi, [a](kdkey const &p, kdkey const &q) { return p.k[a] < q.k[a]; });
        nearsplit[r.node] = keyfloat(pt[m].k[a]);
        nearaxis[r.node] = (unsigned char)a;
        todo[sp++] = range{r.lo, m, r.node + 1};
        todo[sp++] = range{m, r.hi, r.node + (m - r.lo)};
    }
    for (int i = 0; i < n; i++) {
        kdkey k = pt[i];
        new (room + sizeof(nearleaf) * (std::size_t)i) nearleaf{{keyfloat(k.k[0]), keyfloat(k.k[1]), keyfloat(k.k[2])}, k.idx};
    }
}

void photonmap::dropneartree()
{
    std::size_t n = (std::size_t)treecount, inner = (std::size_t)(treecount > 1 ? treecount - 1 : 1);
    givetable(nearpos, sizeof(nearleaf) * n);
    givetable(nearsplit, sizeof(float) * inner);
    givetable(nearaxis, inner);
    givetable(picks, 3 * sizeof(unsigned) * (std::size_t)pickcap);
    givetable(heap, sizeof(float) * (std::size_t)heapcap);
    nearpos = nullptr;
    nearsplit = nullptr;
    nearaxis = nullptr;
    picks = nullptr;
    pickcap = 0;
    heap = nullptr;
    heapcap = 0;
}

bool photonmap::growheap(int k)
{
    if (k <= heapcap) return true;
    float *grown = (float *)taketable(sizeof(float) * (std::size_t)k);
    if (!grown) return false;
    givetable(heap, sizeof(float) * (std::size_t)heapcap);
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
    // The fresh blocks only where the budget leaves room for them beside
    // the charge of every kept photon and the tables held.
    unsigned long long copy = (unsigned long long)nblocks * blocksize * sizeof(photon) + sizeof(photon *) * (unsigned long long)blockcap;
    photon **fresh = affordable(copy) ? (photon **)pm_alloc(sizeof(photon *) * (std::size_t)blockcap) : nullptr;
    int got = 0;
    if (fresh) {
        for (; got < nblocks; got++) {
            fresh[got] = (photon *)pm_alloc(sizeof(photon) * blocksize);
            if (!fresh[got]) break;
        }
    }
    if (fresh && got == nblocks) {
        // The reads are scattered: each is asked for well before it is due.
        for (int k = 0; k < n; k++) {
            if (k + 16 < n) __builtin_prefetch(&at(keys[k + 16].idx));
            fresh[k >> 14][k & (blocksize - 1)] = at(keys[k].idx);
        }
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
