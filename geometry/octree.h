// The octree ("8T"): the one spatial index of the scene. It answers the
// nearest hit of every traced ray and walks every crossing of a shadow line
// for the lights. Unbounded objects sit in a plain list every query tests
// after the tree.
#ifndef PELLAR_GEOMETRY_OCTREE_H
#define PELLAR_GEOMETRY_OCTREE_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "geometry/octcells.h"
#include "geometry/pointview.h"
#include "geometry/vectoraxis.h"

class object;
class shape;

class oct_root {
public:
    oct_root();
    oct_root(oct_root const &) = delete;
    oct_root &operator=(oct_root const &) = delete;
    ~oct_root();

    // Build limits, effective at the next oct_init.
    void setparams(int depth, int objs)
    {
        maxdepth = depth;
        maxobjs = objs;
    }
    // Builds from objs and prints the counts line; 0 only when not even
    // the plain list of every object could be allocated.
    int oct_init();
    // Releases the tree and the lists; answers 1.
    int oct_exit();

    // Nearest hit distance above tmin, or infinity; the object is left in
    // lastobj.
    float collide(line const &l, float tmin);

    // The walk over the crossings of a line through the tree, for the shadow
    // queries: enter() places the walk where the line enters the root box
    // (false when there is no tree or the line misses it); every cross()
    // answers the nearest crossing above tmin found from the current cell on,
    // each shape intersected once per call, with its object in lastobj.
    // The walk has left the tree when walking() turns false; a crossing
    // beyond tmax in a later cell answers infinity. Each cross() continues
    // from the cell where the last crossing was found.
    bool enter(line const &l)
    {
        if (!reach(l)) return false;
        place();
        return true;
    }
    // enter() in two steps, for a caller that may stop between them: reach()
    // finds where the line enters the root box (tcell and point), place()
    // the leaf there.
    bool reach(line const &l);
    void place()
    {
        locpoint = &point;
        curleaf = rootleaf(point);
    }
    float cross(line const &l, float tmin, float tmax);
    bool walking() const { return curleaf != nullptr; }
    // The leaf a descent from the root reaches for a point (a point on a
    // dividing plane goes to the lower side); the tree must be built. The
    // finest cells along an axis its look-up table has, 0 without one.
    oct_el *rootleaf(vec const &p) const;
    int finecells() const { return fine; }

    // A plain sphere: a shape whose crossings the walk tests from its
    // record's centre and squared radius.
    static bool plain_sphere(shape const *s);
    static bool plain_sphere(cubeinfo const &c); // a record of one

    // The views of the tree's spheres from the camera (geometry/pointview.h),
    // for the nearest hit of all spheres.
    viewcache sightviews;
    // The serial of the tree as built: a new one, never given to any tree
    // of the process before, whenever it is released, so that what a
    // caller keeps of one tree (shading/shadowmemo.h) is not taken for
    // another's, nor for the same tree built again.
    unsigned long long builds() const { return serial; }

    // The records that keep() accepts, in record order, where every record
    // is a plain sphere's; false where one is not.
    template <class Keep>
    bool sphere_records(std::vector<cubeinfo const *> &out, Keep &&keep) const
    {
        for (int i = 0; i < nbound; i++) {
            cubeinfo const &c = infos[i];
            if (!plain_sphere(c)) return false;
            if (keep(c)) out.push_back(&c);
        }
        return true;
    }

    // Calls f with every record of every leaf whose box meets q (a record
    // listed in several such leaves, once for each) until f answers false;
    // false when it did.
    template <class F>
    bool each_record_meeting(cube const &q, F &&f) const
    {
        return !root || records_meeting(root, q, f);
    }

    cube rootbox;
    cubeinfo *infos;   // nbound + 1 records
    object **glist;    // null-terminated
    oct_el *root;
    unsigned char xneg, yneg, zneg;
    unsigned char *path;
    int pathtop;
    int xexit, yexit, zexit;
    int nbound;
    int depth;
    int maxdepth, maxobjs;
    unsigned raycount;
    float tcell;
    oct_el *curleaf;
    vec point;
    vec const *locpoint;
    object *lastobj;
    // Most bytes the cells of one tree may take; past it the build falls
    // back to the plain list as when memory runs out. They are counted in
    // fixed units, not in the sizes of the cell records of the day, so that
    // no change to a record's layout moves the scenes that give up: a node
    // counts 136 bytes, an empty leaf 56, a leaf with records 64 and 8 for
    // each record and 8 for its list's end.
    long long cellbytes;
    static constexpr long long default_cellbytes = 1LL << 30;
    static constexpr long long node_cost = 136, empty_leaf_cost = 56, leaf_cost = 64, record_cost = 8;
    // The tables a build adds to speed up the queries, all on unless a
    // benchmark switches one off to measure what it buys: grids in crowded
    // leaves, lane blocks in the others, views from the camera and the
    // lights. None of them changes an answer. (Not scene state: the world's
    // reset leaves them.)
    struct speedups {
        bool grids = true, lanes = true, views = true;
    };
    speedups speed;

private:
    template <class F>
    static bool records_meeting(oct_el const *c, cube const &q, F &f)
    {
        if (!c->box.intersects(q)) return true;
        if (c->leaf()) {
            for (cubeinfo *const *r = c->records(); *r; ++r)
                if (!f(**r)) return false;
            return true;
        }
        for (oct_el const *k : static_cast<oct_node const *>(c)->children)
            if (!records_meeting(k, q, f)) return false;
        return true;
    }

    struct builder;
    void release();
    void dropboxes();
    static cube spherebox(cubeinfo const *c);
    int fallback();
    bool buildtree(int unbounded, int bounded, long long boxcount);
    bool cutbeg(line const &l);
    void raise();
    float walkon(line const &l, float tmin, float tmax);
    oct_el *neighbour(int ax);
    void speedtables(long long kept, long long lists, std::vector<unsigned> const &listed);
    struct gridshare;
    long long crowdleaf(oct_el *&cell, cube const &box, size_t n, size_t spheres, long long room, gridshare &share);
    void leaftable(int height);
    int fineindex(int ax, float x) const;

    // The lane blocks of the plain leaves, one after another.
    std::unique_ptr<float[]> lanepool;
    // The leaf of every cell of the tree's finest level (fine cells along
    // each axis, x fastest), so that a descent from the root is one look-up:
    // along each axis the planes dividing those cells, in order, tell which
    // one holds a point. No table (fine 0) where it would be large.
    // (The planes are padded with NaN, which no point lies above, to whole
    // groups of four.)
    static constexpr int most_fine = 32;
    int fine = 0;
    std::vector<oct_el *> leafof;
    alignas(16) float planes[3][most_fine];

    int pathsize;
    unsigned long long serial = 0;
    // During a build: the usable boxes of a record that is not a sphere, of
    // rank k = its mark, are boxes[boxfirst[k]] to boxes[boxfirst[k + 1] - 1].
    // A sphere has one usable box, which spherebox() works out again from
    // its record.
    std::vector<cube> boxes;
    std::vector<int> boxfirst;
};

// The index of the scene and the union of every indexed box, left by
// oct_init: members of the world (program/world.h).
extern oct_root &oct_tree;
extern cube &scenecube;

#endif
