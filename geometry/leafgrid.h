// A leaf of the octree that holds hundreds of spheres (a scene denser than
// the tree's depth can divide) costs every ray that enters it hundreds of
// sphere tests. Such a leaf gets a small grid of its own over its spheres,
// built with the tree, which answers exactly what the plain loop over the
// leaf's list answers (the same record, the same distance bits, the same
// winner among equal distances) while testing only the spheres near the line.
#ifndef PELLAR_GEOMETRY_LEAFGRID_H
#define PELLAR_GEOMETRY_LEAFGRID_H

#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/sphere_hit.h"

// A record's distance along the line for walk serial `serial`, through its
// mailbox: each record is intersected once per walk. A shape may answer -1
// for a distance at or above the walk's best so far (`below`); as the best
// only falls during a walk, the cached -1 loses wherever the distance would.
inline float leaf_distance(cubeinfo *c, line const &l, float dd, float tmin, unsigned serial, float below)
{
    if (c->mark == serial) return c->lastt;
    c->mark = serial;
    return c->lastt = c->sphere() ? sphere_hit(c->ctr, c->rr, l, dd, tmin)
                                  : c->obj->myshape->collide_below(l, tmin, below);
}

// The plain leaf loop, the reference every faster answer is held to: the
// records in list order, a distance above 0 and below the best so far wins,
// so among equal distances the first record (or a hit from an earlier cell)
// stays.
inline void leaf_scan(cubeinfo *const *p, line const &l, float dd, float tmin, unsigned serial, float &best,
                      object *&hit)
{
    for (; *p; ++p) {
        cubeinfo *c = *p;
        float w = leaf_distance(c, l, dd, tmin, serial, best);
        if (w > 0.0f && w < best) {
            best = w;
            hit = c->obj;
        }
    }
}

// The sphere records of a plain leaf laid out side by side, four to a
// group (centres by axis, squared radii), so that a walk tests four spheres
// with one pass of the sphere formula's very operations: the same bits per
// sphere as sphere_hit(). A block starts with one group holding the count of
// records and whether any is not a sphere; a lane that is not a sphere (or
// pads the last group) has a NaN squared radius, which no float formula
// turns into a hit.
// Spheres skip the mailbox: their distance is a pure function of the line
// and tmin, both fixed within one walk step, so testing one again answers
// the bits the mailbox would have kept. Every other record goes through
// leaf_distance() in list order, with the best so far as it stands there.
class leaflanes {
public:
    // Floats the block of a null-terminated list takes.
    static size_t floats(cubeinfo *const *list);
    static void fill(cubeinfo *const *list, float *block);
    // As leaf_scan() over the list the block was filled from.
    static void scan(float const *block, cubeinfo *const *list, line const &l, float dd, float tmin,
                     unsigned serial, float &best, object *&hit);
};

class leafgrid {
public:
    // The fewest spheres for which a leaf is worth a grid.
    static constexpr int crowd = 48;

    // Sorts the spheres of a null-terminated list (records of the array at
    // base, in increasing order) into the grid; false, with nothing kept,
    // when the list does not suit one.
    bool build(cubeinfo *const *list, cubeinfo *base);
    // As leaf_scan() over the list the grid was built from.
    void nearest(cubeinfo *const *list, line const &l, float dd, float tmin, unsigned serial, float &best,
                 object *&hit) const;
    // Whether a line is traced through the grid rather than by the plain
    // loop (its rounding bound fits the grid's margin).
    bool usable(line const &l) const;

private:
    // The bound on how far a line the sphere formula reports as a hit may
    // pass outside the sphere, or a negative value when the line's sizes
    // are outside what the bound covers.
    double slack(line const &l, double *ocmax) const;
    int cellof(int ax, double x) const;
    void test(unsigned cell, line const &l, float dd, float tmin, unsigned serial, float &best,
              cubeinfo *&win) const;

    cubeinfo *base = nullptr;
    // Grid box and cells; a cell (i, j, k) is cells i..i+1 along x etc. of
    // side cs.
    double g0[3] = {0, 0, 0}, g1[3] = {0, 0, 0}, cs[3] = {1, 1, 1}, inv[3] = {1, 1, 1};
    int n[3] = {1, 1, 1};
    // Registration margin around every sphere's box, and the sizes the
    // rounding bound of a query needs.
    double margin = 0;
    double rrmin = 0, rmax = 0;
    double mid[3] = {0, 0, 0}, halfdiag = 0;
    std::vector<unsigned> start; // per cell, into items; one past the last
    std::vector<unsigned> items; // record indices into base
    std::vector<cubeinfo *> others; // the records that are not spheres, null-terminated
};

// A leaf with its grid; the walk tells it by oct_el::crowded.
class oct_crowdleaf : public oct_leaflist {
public:
    explicit oct_crowdleaf(cubeinfo **l) : oct_leaflist(l) { crowded = true; }
    leafgrid grid;
};

#endif
