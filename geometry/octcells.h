// The octree's records and cells, and what its walk is sure to find: what
// the tree (geometry/octree.h), the grids of its crowded leaves
// (geometry/leafgrid.h) and the views of its spheres (geometry/pointview.h)
// share, so that none of them needs another's header for it.
#ifndef PELLAR_GEOMETRY_OCTCELLS_H
#define PELLAR_GEOMETRY_OCTCELLS_H

#include <algorithm>
#include <cmath>

#include "geometry/vectoraxis.h"

class object;

// One bounded object. mark and lastt are the mailbox that lets a walk
// intersect each shape once. A sphere keeps its centre and squared radius
// here, so that the walk tests it without reaching for the shape; any other
// shape has rr -1 and is reached through its object. What the walk reads
// comes first; 32 bytes a record. (The boxes of the objects live beside the
// records, and only while the tree is built.)
struct cubeinfo {
    unsigned mark;  // walk serial of the cached distance
    float lastt;
    vec ctr;
    float rr;
    object *obj;
    bool sphere() const { return rr >= 0.0f; }
};

// The shared list of an empty leaf: a single null.
extern cubeinfo *const _oct_empty_list[1];

// One cell. Octant bits: 1 upper half in x, 2 in y, 4 in z.
class oct_el {
public:
    unsigned char level;  // 1 at the root, doubled per level (wraps)
    signed char index;    // octant in the parent
    bool crowded;         // a leaf with a grid of its own (geometry/leafgrid.h)
    cube box;
    oct_el *parent;

    // A plain leaf's records side by side for the sphere test
    // (geometry/leafgrid.h, leaflanes); null where the walk scans the list.
    float const *lanes;

    oct_el() : level(0), index(0), crowded(false), parent(nullptr), lanes(nullptr), items(nullptr) {}
    oct_el(oct_el const &) = delete;
    oct_el &operator=(oct_el const &) = delete;
    virtual ~oct_el() {}
    // Null-terminated records of a leaf; null for an inner cell.
    virtual cubeinfo *const *getlist() const { return items; }
    // The leaf below this cell holding oct_tree's locpoint.
    virtual oct_el *getleaf() = 0;
    virtual bool isleaf() const { return false; }
    virtual void setdata(int index, cube const &box, oct_el *parent, int level);

    // The walk's non-virtual view of getlist()/isleaf().
    cubeinfo *const *records() const { return items; }
    bool leaf() const { return items != nullptr; }

protected:
    cubeinfo *const *items;
};

class oct_leaf : public oct_el {
public:
    oct_leaf() { items = _oct_empty_list; }
    oct_el *getleaf() override { return this; }
    bool isleaf() const override { return true; }
};

class oct_leaflist : public oct_leaf {
public:
    // Takes ownership of a null-terminated array.
    explicit oct_leaflist(cubeinfo **l) : list(l) { items = l; }
    ~oct_leaflist() override { delete[] list; }

    cubeinfo **list;
};

class oct_node : public oct_el {
public:
    oct_node() : mid(0, 0, 0)
    {
        for (int i = 0; i < 8; i++) children[i] = nullptr;
    }
    ~oct_node() override
    {
        for (int i = 0; i < 8; i++) delete children[i];
    }
    oct_el *getleaf() override;
    void setdata(int index, cube const &box, oct_el *parent, int level) override;

    oct_el *children[8];
    // The upper corner of child 0's box: the planes dividing this cell, kept
    // here so that a descent reads one cell per level.
    vec mid;
};

// What the walk is sure to find. It reaches a line's parameter e (at or
// beyond the line's entry into the tree) in a cell that holds the point
// there, to within the roundings of its steps; where that point lies inside
// a box by a margin far above those roundings, that cell meets the box and
// lists what the box holds. The margin scales with the largest coordinate in
// play, the line's origin's or the box's (boxsize(), kept by the caller): a
// point inside the box has none larger than the box's own.
inline double boxsize(cube const &b)
{
    return std::max({std::fabs((double)b.x0), std::fabs((double)b.x1), std::fabs((double)b.y0),
                     std::fabs((double)b.y1), std::fabs((double)b.z0), std::fabs((double)b.z1)});
}

inline double walk_margin(line const &l, double boxsize)
{
    vec const &o = l.origin;
    double m = std::max(std::fabs((double)o.x), std::max(std::fabs((double)o.y), std::fabs((double)o.z)));
    return 1e-4 * std::max(boxsize, m);
}

inline bool walk_finds(line const &l, float e, cube const &box, double margin)
{
    vec const &o = l.origin, &d = l.direction;
    double const O[3] = {o.x, o.y, o.z}, D[3] = {d.x, d.y, d.z};
    double const lo[3] = {box.x0, box.y0, box.z0}, hi[3] = {box.x1, box.y1, box.z1};
    for (int a = 0; a < 3; a++) {
        double P = O[a] + D[a] * (double)e;
        if (!(P - margin >= lo[a] && P + margin <= hi[a])) return false;
    }
    return true;
}

#endif
