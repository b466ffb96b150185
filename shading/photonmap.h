// Photon maps: photons shot from the lights and stored where they came to
// rest, a kd tree over them, and the radius queries the photon-map surfaces,
// the caustic radiosity surfaces and the volume effect ask while rendering.
//
// Storage grows in blocks of 16384 photons, so millions of photons never
// reallocate. The tree is flat: a node over the photons [lo, hi) splits at
// m = lo + (hi - lo) / 2, so the shape of the tree follows from the count
// alone and only the split planes are stored, in preorder. Once the tree is
// built the photons are moved so that slot k holds leaf k; a leaf is then
// simply a photon index and a subtree a run of neighbouring photons.
//
// Every query walks the tree iteratively on a fixed stack in the order a
// recursive descent would take (upper subtree first for the radius searches,
// lower first for the tube), and allocates nothing.
//
// The stepped search (findn) grows its radius until enough photons lie
// inside, one full walk per step. Its answer depends only on the k-th
// nearest photon, so findn finds that distance once with a pruned nearest-k
// search and walks only at the radius it implies; the plain stepping stays
// as findn_stepped, the reference the fast road must match bit for bit.
//
// The tree cannot prune across a plane its photons share (a caustic on a
// floor), so the cone sums, the counts that go with them and the presence
// test find their photons in a second tree split on the widest axis (the
// near tree), test each one's path through the kd tree as the walk would,
// and add in the walk's order, which is descending slot order. Building it
// costs about as much as the kd tree, and a map asked little (a picture of
// a few pixels, a volume map that only sums tubes) never earns that back,
// so a map walks until the walks the near tree would have spared have cost
// what building it does, and builds it then (see owe and collect). A sum
// over more than a sixteenth of the map walks even then: its walk wastes
// little beside the photons it adds, and sorting them costs more. The walks
// stay wherever the near tree or its scratch cannot be had.
#ifndef PELLAR_SHADING_PHOTONMAP_H
#define PELLAR_SHADING_PHOTONMAP_H

#include <cstddef>
#include <cstdint>

#include "geometry/vectoraxis.h"
#include "shading/presencegrid.h"
#include "shading/settings.h"

// The photon kind codes a ray carries in its first flag byte.
enum { ph_indirect = 0, ph_caustic = 1, ph_direct = 2, ph_shadow = 3 };
// The photon passes a ray carries in its last flag byte: the global map's
// and the caustics map's (which the volume map is filled in too).
enum { ph_globalpass = 0, ph_causticspass = 1 };

// One stored photon. It keeps neither its kind nor its incoming direction.
struct photon {
    vec pos;
    rgb power;
    char precached;   // 1 when irradiance holds a precomputed estimate
    rgb irradiance;

    char cached() const { return precached; }
    void c_set() { precached = 1; }
    void c_clear() { precached = 0; }
};

// The blocks of the maps that are alive together, held to the memory budget
// as one: a scene's maps grow side by side until its picture is done. The
// tables the maps build beside their photons (near trees, scratch, presence
// grids) take their bytes from what the blocks' charge leaves.
struct photon_account {
    unsigned long long blocks = 0;
    unsigned long long tables = 0; // bytes
};

class photonmap {
public:
    static constexpr int blocksize = 16384;
    // Subtrees this small are scanned rather than split further by the
    // near-photon searches.
    static constexpr int bucket = 16;

    // A map held to the budget alone, or with the other maps of `shared`.
    explicit photonmap(photon_account *shared = nullptr);
    ~photonmap();
    photonmap(photonmap const &) = delete;
    photonmap &operator=(photonmap const &) = delete;

    // Bytes a kept photon is charged: its slot, and what building the tree
    // over it takes, its sort keys and its split plane. The stage holds its
    // maps to the memory budget by it. The rest is taken only from what the
    // charge leaves of the budget: the fresh blocks the move into leaf
    // order gathers into (without them it moves the photons in place), the
    // near tree, the searches' scratch and the presence grid.
    static std::size_t bytes_per_photon();

    // Photons stored.
    int count;
    // Radius of the last search: the final radius of findn, findna and a
    // precached lookup, which the callers normalise with.
    float radius;
    // Counter of the last search (see each search).
    int found;

    // A free slot for a new photon, count + 1; the caller fills pos and
    // power. Null (count unchanged, lost + 1) when the count is at its
    // largest or no block can be had: memory runs out, or one more block
    // would take the maps of its account past the memory budget. The
    // maps are held by the photons they keep, not by those the lights
    // send: most photons of a caustics pass come to rest nowhere, and
    // bounces and media store more than the lights shoot.
    photon *add();
    // Photons add() could not take since the map was last cleared.
    long long lost;
    // Builds the tree over all stored photons and moves them into leaf
    // order. False when there is no tree: no photon, or no memory (then the
    // photons stay where they were and every search finds nothing).
    bool kdize();
    bool hastree() const { return nodes_n >= 0; }
    // Drops tree and photons; one empty block remains.
    void clear();

    // Blocks in use, in creation order: at least one, even when empty.
    int blocks() const { return nblocks; }
    // Photon k in storage order (after kdize: leaf k).
    photon &at(int k) { return block[k >> 14][k & (blocksize - 1)]; }
    photon const &at(int k) const { return block[k >> 14][k & (blocksize - 1)]; }

    // Fills irradiance of every divider-th photon, with a progress line per
    // block; nothing when divider is 0.
    void precache(int divider, ph_info const &info);
    // The radius stepped from info's start radius until info's count of
    // photons lies within it, or until it reaches info's maxradius. Leaves
    // in found the count of the last radius the stepping counted at.
    void findn(vec const &p, ph_info const &info);
    // The same by counting at every step; the reference findn must equal.
    void findn_stepped(vec const &p, ph_info const &info);
    // The radius doubled from r until something lies within it (or it
    // reaches info's step), then scaled to hold about info's count. Leaves
    // in found how many photons the last round saw; 0 when the estimate is
    // meaningless (r not positive, a count not positive, a final radius not
    // positive).
    void findna(vec const &p, float r, ph_info const &info);
    // How many of n wanted photons within r of p were not found (0: at
    // least n are there; also 0 when r is not positive).
    void testrange(vec const &p, float r, int n);
    // Cone-filtered power within radius of the last query, into *out.
    void sumrange(rgb *out);
    // The same, always by walking the tree; the reference sumrange equals.
    void sumrange_walked(rgb *out);
    void sumrange(rgb *out, vec const *p, float r);
    // Irradiance at p from the nearest precached photon, else a density
    // estimate. divider is the one the map was precached with: with 0
    // nothing was, and the estimate answers alone.
    void getprecached(rgb *out, vec const &p, ph_info const &near, ph_info const &dens, int divider);
    // Adds the caustic irradiance estimate at p to *out.
    void causticsadd(rgb *out, vec const &p, float r, ph_info const &info);
    // Power of the photons within r of the axis segment [0, length],
    // divided by pi r^2.
    void sumtube(line const &axisl, float length, float r, rgb *out);
    // The same power before the division, for callers that divide
    // otherwise.
    void sumtube_raw(line const &axisl, float length, float r, rgb *out);

    // Split plane of node i in preorder (inner nodes only); for tests.
    float split(int node) const { return splits[node]; }
    // Builds the near tree and its scratch now rather than once the
    // searches have walked enough (tests and benchmarks ask for it at
    // once). False when they cannot be had; the searches then no longer
    // ask for them.
    bool buildnear();
    bool hasnear() const { return nearpos != nullptr; }
    // Bytes of this map's tables beside its photons.
    unsigned long long tablebytes() const { return ownbytes; }

private:
    photon_account own;
    photon_account *account; // own, or the one the map shares
    photon **block;      // block pointers in creation order
    int nblocks, blockcap;
    float *splits;       // count - 1 split planes, preorder
    int nodes_n;         // inner nodes, -1 when there is no tree
    bool nansplits;      // some split plane is not a number
    int treecount;       // photons the tree was built over
    cube photonbox;      // bounds of the stored photons (for the tube)

    // State of the running search.
    vec query;
    float bestdist;
    photon *best;

    // The cone sum of the last walk that made one, for the query and radius
    // it was made at: findn's last walk has it ready for the sum that
    // follows every findn.
    bool kept;
    vec keptquery;
    float keptradius;
    rgb keptsum;

    // What the walks the near tree would have spared have cost since the
    // tree was built, in leaves visited, and what building the near tree
    // costs in the same leaves; past it the searches build it, once.
    long long walked, nearprice;
    bool neardue;        // built or refused: the walks no longer count
    bool presencedue;    // the presence grid built or refused
    // The most photons a sum takes over the near tree, and whether the
    // running findn has had more within a radius (the larger radii it
    // steps to then hold more still).
    int nearcap;
    bool crowded;
    unsigned long long ownbytes; // this map's share of account->tables

    // Scratch of the nearest-k search: a max-heap of squared distances,
    // made with the near tree and grown only when a larger k is asked for.
    float *heap;
    int heapcap;

    // The near tree (see buildneartree): positions in its leaf order with
    // each photon's slot in the search tree, and per inner node (numbered as
    // the search tree's) its split and axis.
    struct nearleaf {
        float c[3];
        int slot;
    };
    nearleaf *nearpos;
    float *nearsplit;
    unsigned char *nearaxis;

    // Scratch of the sums and counts taken over the near tree: the slots
    // the walk would add, as many again for sorting them, and as many near
    // leaves a count leaves for the sum after it, nearcap each; made with
    // the near tree.
    unsigned *picks;
    int pickcap;

    // Occupancy of the photons for the presence test.
    presencegrid presence;

    void droptree();
    void dropblocks();
    bool newblock();
    bool affordable(unsigned long long bytes) const;
    unsigned long long leftover() const;
    void *taketable(std::size_t bytes);
    void givetable(void *table, std::size_t bytes);
    void collect();
    void owe(long long leaves, int inside);
    void buildpresence();
    void relocate(void *leafkeys, int n);
    template <bool LowerFirst, class State, class Split, class Leaf>
    void descend(State const &top, Split &&split, Leaf &&leaf);
    template <class F> void walk(F &&leaf);
    template <bool Inner, class F> void walkwith(float inner, F &&leaf);
    int countrange();
    // nleaves of countsum and countsum2 without leaves: more photons lie
    // within the radius than the near tree sums, so the walk answers.
    static constexpr int manyleaves = -1;
    bool countsum(int wanted, unsigned const *leaves = nullptr, int nleaves = 0);
    void countsum2(float inner, unsigned const *leaves = nullptr, int nleaves = 0);
    bool countsum2_near(float inner, unsigned const *leaves, int nleaves);
    bool findn_counted(ph_info const &info);
    int reachtest(int k, float const *up, float const *down, float const *inup, float const *indown) const;
    int reachnear(nearleaf const &p, float const *up, float const *down, float const *inup, float const *indown) const;
    int testrange_near(int wanted);
    template <class Skip, class Take> void nearwalk(Skip &&skip, Take &&take);
    bool nearable() const;
    int kthdistance(int k, float bound, float *dk);
    int firstholding(int k, int n, float const *r, int *kept = nullptr);
    void stepfrom(ph_info const &info);
    bool samekept() const;
    bool growheap(int k);
    void buildneartree();
    void dropneartree();
    bool testrange_walk(int wanted);
    void sumrange_walk(rgb *out);
    void stepradius(ph_info const &info);
    // The cone-filtered sum at the last query over pi r^2 / 3.
    rgb density();
};

// The largest float whose root (in float) is within r >= 0: the bound a
// squared distance sum is held to where its root is compared with r.
float photonmap_sqbound(float r);

// Density estimate divisor: the integral of the cone weight over the disc of
// radius r, pi r^2 / 3, rounded to float.
float pm_conearea(float r);

// Photons a light sends in a pass: the budget times its share of the power,
// truncated (saturating); none for a share that is not finite.
int pm_photoncount(int budget, float share);

// The maps of the run: photon_init fills them, photon_exit empties them.
// The world holds them (program/world.h); the names below are bound to its
// member in program/world.cpp.
struct photon_maps {
    // (First: the maps give their blocks back to it as they go.)
    photon_account account;
    photonmap globalpm{&account}, causticspm{&account}, volumepm{&account};
    void clear()
    {
        globalpm.clear();
        causticspm.clear();
        volumepm.clear();
    }
};
extern photonmap &globalpm;
extern photonmap &causticspm;
extern photonmap &volumepm;

// Allocation seam for the photon store, the tree and its tables: a test
// makes the n-th next allocation fail (n >= 0) or none (-1). Answers what
// was left of the countdown set before (-1 once it failed or when none
// was), so that a countdown set high counts the allocations made.
int photonmap_fail_allocation(int n);

#endif
