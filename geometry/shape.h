// The shape interface: what the octree and the tracer ask of any shape, and
// how a shape cuts itself into radiosity patches. The kinds live in
// geometry/shapes.h.
#ifndef PELLAR_GEOMETRY_SHAPE_H
#define PELLAR_GEOMETRY_SHAPE_H

#include <cfloat>

#include "geometry/vectoraxis.h"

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

// The grid counts of a shape's last cut into patches.
class e_data {
public:
    int ucells = 0, vcells = 0;
};

class shape;

// One grid a shape lays its patches on, told as geometry: the radiosity
// solution makes from it the mapping that finds a hit point's cell again.
// The numbers are those of the shape's last cut.
struct patch_grid_frame {
    enum kind_t { sphere, triangle, smooth_triangle, circle, rect, tube };
    kind_t kind = sphere;
    vec a, b, c;        // sphere: a the centre; triangles: the corners; circle, tube: a the base
    axis frame;         // sphere, circle, tube: the axes; rect: the cell axes and origin
    float s = 0.0f;     // the mapping's first scale
    float t = 0.0f;     // and its second
    shape const *owner = nullptr; // the shape whose grid it is
    int slot = 0;                 // which of the owner's grids
    // Cut again within one solution, a shape keeps the mapping of its first
    // cut, except for grids marked here, which take the new one.
    bool renewed = false;

    // A grid laid about a point and a frame (sphere, circle, tube).
    static patch_grid_frame about(kind_t k, vec const &a, axis const &f, float s, float t, shape const *owner,
                                  int slot = 0, bool renewed = false)
    {
        patch_grid_frame g;
        g.kind = k;
        g.a = a;
        g.frame = f;
        g.s = s;
        g.t = t;
        g.owner = owner;
        g.slot = slot;
        g.renewed = renewed;
        return g;
    }
    // A grid over three corners (the triangles).
    static patch_grid_frame over(kind_t k, vec const &a, vec const &b, vec const &c, float s, float t,
                                 shape const *owner)
    {
        patch_grid_frame g;
        g.kind = k;
        g.a = a;
        g.b = b;
        g.c = c;
        g.s = s;
        g.t = t;
        g.owner = owner;
        return g;
    }
};

// The grid the patch under a shape's last hit lies on.
struct patch_grid_ref {
    shape const *owner;
    int slot;
};

// The most grids one shape lays out (a box: one per face).
constexpr int max_patch_grids = 6;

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
    // The grids of the last cut (at most max_patch_grids), and the one of
    // the last hit.
    virtual int patchgrids(patch_grid_frame *) { return 0; }
    virtual patch_grid_ref patchgrid() { return patch_grid_ref{this, 0}; }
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
    // With no buffer: the number of boxes, or -1 for an unbounded shape.
    virtual int cubes(cube *) { return -1; }
    virtual int corners(vec *, vec *, vec *, vec *) { return 0; }

    e_data nrg;
};

#endif
