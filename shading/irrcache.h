// The irradiance cache: irradiance gathered at surface points, kept with its
// rotational and translational gradients in an octree over the scene so that
// nearby hits interpolate instead of gathering again.
//
// A record is filed in the first node on its point's path whose half side is
// not above the record's radius, so a query only walks nodes whose cube grown
// by half its side on every face can hold it. Records and nodes come from
// arenas owned by the cache: filing a record allocates only when a block
// fills, a query never allocates.
#ifndef PELLAR_SHADING_IRRCACHE_H
#define PELLAR_SHADING_IRRCACHE_H

#include <cstddef>
#include <memory>
#include <vector>

#include "geometry/vectoraxis.h"

// One cached irradiance value. The cache sets next, pos and radius; the
// gathering surface fills the rest right after adata.
struct illumdata {
    illumdata *next;
    vec pos;
    rgb irradiance;
    float radius;     // queries farther than this ignore the record
    vec surfnormal;   // unit normal at pos
    float dist;       // harmonic mean distance of the surfaces seen from pos
    vec rotgrad[3];   // red, green, blue
    vec transgrad[3]; // red, green, blue
};

// One gathering stratum: the distance and colour its ray found.
struct rcelldata {
    float dist;
    rgb seen;
};

class ioctreenode {
public:
    enum { xmask = 1, ymask = 2, zmask = 4 };
    vec centre;
    float size; // side of the node's cube; the root's centre and size are unused
    ioctreenode *children[8];
    illumdata *head;
    illumdata **tail; // link that receives the next record
    // Where the node hangs, so that a query walks the tree without a stack.
    ioctreenode *parent;
    int index;

    void reset(ioctreenode *up, int octant, vec const &c, float s);
    // Whether q can lie within the radius of a record filed here: within
    // 1.5 sides of the centre on every axis.
    bool reaches(vec const &q) const;
};

// Fixed-address storage handed out in blocks; everything is released at once.
template <class T> class cache_arena {
public:
    T *take()
    {
        if (used == cap) grow();
        ++total;
        return &blocks.back()[used++];
    }
    void release()
    {
        blocks.clear();
        used = cap = total = 0;
    }
    std::size_t count() const { return total; }

private:
    void grow()
    {
        std::size_t n = cap == 0 ? 64 : (cap < 65536 ? cap * 2 : cap);
        blocks.emplace_back(new T[n]);
        cap = n;
        used = 0;
    }
    std::vector<std::unique_ptr<T[]>> blocks;
    std::size_t used = 0, cap = 0, total = 0;
};

class ioctree {
public:
    cube box;   // a cube: equal sides
    float half; // half its side
    // State of the running query.
    vec const *qpos;
    vec const *qnormal;
    rgb sum;
    float weight;
    float maxweight;
    ioctreenode *root;

    ioctree();
    ioctree(ioctree const &) = delete;
    ioctree &operator=(ioctree const &) = delete;

    // Takes the box made into a cube about its centre.
    void setcube(cube const &c);
    // Files a new record at position with the given validity radius and
    // answers it for the caller to fill.
    illumdata *adata(float radius, vec const &position);
    // Sums the weighted extrapolations of every record that accepts the
    // query into sum, weight and maxweight.
    void search(vec const &position, vec const &normal);
    // search, then whether the cache answers (1/pm_a below the largest
    // weight); out is sum/weight then, black when no record weighed in.
    bool lookup(vec const &position, vec const &normal, rgb &out);
    // Drops every record and node; the box stays.
    void clear();
    std::size_t records() const { return recs.count(); }

private:
    void search(ioctreenode *from);
    ioctreenode *newnode(ioctreenode *up, int octant, vec const &c, float s);
    cache_arena<illumdata> recs;
    cache_arena<ioctreenode> nodes;
};

// A box made into the cube with the same centre whose half side is its
// largest half extent.
void cubize(cube &c);

// Largest weight of one record.
constexpr float max_weight = 1000.0f;
// The ray_avgxyz strata of the gathering at trace depth `depth`, made when a
// gathering first reaches that depth and kept until the cache stage ends: a
// gathering ray that meets a surface which gathers again does not overwrite
// the strata of the gathering it belongs to.
rcelldata *pm_strata(int depth);

// The cache of the run and its strata. ilumtree_init files nothing yet but
// fits the cache and sizes the strata; the gathering surfaces file and read
// records; ilumtree_exit releases both. The world holds it
// (program/world.h); the names below are bound to its member in
// program/world.cpp.
struct irradiance_cache {
    ioctree ilumtree;
    int ray_avgz = 0, ray_avgxy = 0, ray_avgxyz = 0; // polar, azimuthal, all strata
    rcelldata *pm_celldata = nullptr;                // ray_avgxyz strata
    // The strata of the gatherings by trace depth (pm_strata), made as the
    // depths are first reached; each keeps its address while deeper ones
    // are added.
    std::vector<std::unique_ptr<rcelldata[]>> strata;
    void clear()
    {
        delete[] pm_celldata;
        pm_celldata = nullptr;
        strata.clear();
        ray_avgz = ray_avgxy = ray_avgxyz = 0;
        ilumtree.clear();
    }
};
extern irradiance_cache &irrcache;
extern ioctree &ilumtree;
extern int &ray_avgz;
extern int &ray_avgxy;
extern int &ray_avgxyz;
extern rcelldata *&pm_celldata;

#endif
