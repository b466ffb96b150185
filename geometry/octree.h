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

#include "geometry/pointview.h"
#include "geometry/vectoraxis.h"

class object;
class shape;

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

    // What the walk is sure to find. It reaches a line's parameter e (at
    // or beyond the line's entry into the tree) in a cell that holds the
    // point there, to within the roundings of its steps; where that point
    // lies inside a box by a margin far above those roundings, that cell
    // meets the box and lists what the box holds. The margin scales with
    // the largest coordinate in play, the line's origin's or the box's
    // (boxsize(), kept by the caller): a point inside the box has none
    // larger than the box's own.
    static double boxsize(cube const &b);
    static double walk_margin(line const &l, double boxsize)
    {
        vec const &o = l.origin;
        double m = std::max(std::fabs((double)o.x), std::max(std::fabs((double)o.y), std::fabs((double)o.z)));
        return 1e-4 * std::max(boxsize, m);
    }
    static bool walk_finds(line const &l, float e, cube const &box, double margin)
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

    // Kept for the shadow queries (shading/transmission.cpp) while this tree
    // stands: the sphere that stopped the last shadow line from each of a
    // few keys, with its room (see shading/transmission.cpp); what the
    // objects in the tree do to light (with seethrough, the largest of
    // radius seethrough_r); and the rooms of the stopping spheres worked
    // out so far, by record (NaN for the others).
    struct stopper {
        bool used = false;
        bool parallel = false;
        vec key = vec(0, 0, 0);
        vec ctr = vec(0, 0, 0);
        float rr = 0;
        cube box;
        double boxsize = 0; // boxsize() of its box
        double room = 0;
    };
    static constexpr int stoppers_kept = 8;
    stopper stoppers[stoppers_kept];
    int nextstopper = 0;
    enum class stops : signed char {
        unknown,    // not worked out yet
        mixed,      // some object does something else
        all,        // every one stops it outright
        seethrough, // the others are spheres that let it pass untouched
    };
    stops stopkind = stops::unknown;
    double seethrough_r = 0;
    std::vector<double> rooms;
    // The views of the tree's spheres from the camera and from the point
    // lights (geometry/pointview.h): for the nearest hit of all spheres,
    // and for the stopping spheres of the shadow queries.
    viewcache sightviews, shadowviews;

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
    void speedtables(long long kept);
    long long crowdleaves(oct_el *&cell, long long room);
    void laneleaves(long long room);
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
