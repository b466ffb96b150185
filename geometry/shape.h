// The shape interface: what the octree and the tracer ask of any shape, and
// the radiosity patch records every shape carries. The kinds live in
// geometry/shapes.h.
#ifndef PELLAR_GEOMETRY_SHAPE_H
#define PELLAR_GEOMETRY_SHAPE_H

#include <cfloat>

#include "geometry/vectoraxis.h"

class mapping;

// The distance of "no hit" on the octree and ray paths: the largest float.
constexpr float infinity = FLT_MAX;

// True when every bound is a finite number and no box is inverted. A box
// that fails this cannot be indexed: such a shape reports itself unbounded.
bool cube_usable(cube const &c);

// Saved last-hit state of a shape: an index or a pointer, never both.
union normal_data {
    int index;
    void *pointer;
};

// One radiosity patch.
struct e_subfacedata {
    float area;
    vec position;
    vec facenormal;
    rgb emission;
    rgb reflectance;
    rgb correction;
    e_subfacedata()
        : emission(1.0f, 1.0f, 1.0f), reflectance(1.0f, 1.0f, 1.0f), correction(0.0f, 0.0f, 0.0f)
    {
    }
};

// The radiosity block of a shape: its patch-grid mapping (owned), the grid
// counts of the last cut, and the solved patch colours (not owned).
class e_data {
public:
    e_data() : nrgmapping(nullptr), ucells(0), vcells(0), mycols(nullptr) {}
    e_data(e_data const &) = delete;
    e_data &operator=(e_data const &) = delete;
    ~e_data();
    // The first mapping stored stays; a later one is released at once.
    void setnrgmapping(mapping *m);
    void setmycols(rgb *c) { mycols = c; }

    mapping *nrgmapping;
    int ucells, vcells;
    rgb *mycols;
};

// A shape answers where a line first meets it beyond a minimum parameter,
// and, for that hit, the normal and the surface index. The hit queries leave
// a small last-hit state in the shape, so normal() and lastsurface() must be
// asked before the next collide() on the same shape.
class shape {
public:
    shape() {}
    shape(shape const &) = delete;
    shape &operator=(shape const &) = delete;
    virtual ~shape() {}

    virtual void pushnormal(normal_data *) {}
    virtual void popnormal(normal_data *) {}
    // Radiosity patches; a shape that cannot be cut answers -1.
    virtual int discretize(e_subfacedata *, float) { return -1; }
    virtual int undiscretize(int, int) { return 0; }
    virtual void allocnrgmapping() {}
    // Nearest parameter strictly above tmin, or -1.
    virtual float collide(line const &, float) { return -1.0f; }
    // As collide(), for a caller that already holds a hit at `below`: a
    // distance at or above it may be answered as -1 instead. A shape that
    // can turn such a line down early, with no state of the hit left
    // behind, says so here.
    virtual float collide_below(line const &l, float tmin, float below)
    {
        (void)below;
        return collide(l, tmin);
    }
    virtual void normal(vec const &, vec &) {}
    virtual int lastsurface() { return 0; }
    virtual int maxsurface() { return 1; }
    virtual mapping *nrgmap() { return nrg.nrgmapping; }
    // With no buffer: the number of boxes, or -1 for an unbounded shape.
    virtual int cubes(cube *) { return -1; }
    virtual int corners(vec *, vec *, vec *, vec *) { return 0; }

    e_data nrg;
};

#endif
