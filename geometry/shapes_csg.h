// Shapes made of other, named shapes: the Boolean combinations of two closed
// shapes (intersection, union, difference) and the two wrappers that turn a
// shape's normals around or keep only its front-facing hits. None of them
// owns the shapes it is made of; one shape may serve several of them and
// several objects at once.
#ifndef PELLAR_GEOMETRY_SHAPES_CSG_H
#define PELLAR_GEOMETRY_SHAPES_CSG_H

#include <vector>

#include "geometry/shape.h"
#include "geometry/vectoraxis.h"

// ---- nesting ----------------------------------------------------------------
// A call into a node goes one call deeper per node or wrapper down to a plain
// shape, so the stack the rays are traced on must be sized for the deepest
// nesting. Nodes deeper than this are not made: a bounded stack holds them.
const int max_shape_nesting = 100000;

// Nodes and wrappers from s down to the deepest plain shape under it; 0 for
// a plain shape.
int shape_nesting(shape const *s);
// The deepest nesting of any node or wrapper made since the last reset.
int deepest_shape_nesting();
// Forgets it, with the scene the nodes belonged to.
void reset_shape_nesting();

// Intersection of two closed shapes ("and2"). The node tells on which side of
// a child a point of the line lies by the parity of the child's crossings
// beyond it, so every answer is a crossing of one child, and lastchild is
// that child.
//
// A node's collide leaves the answering child (and, through nested nodes,
// the shape that finally answered) in the state of the answered crossing:
// once the answer is known the node collides that child once more with the
// argument that produced the answer, which reproduces the same crossing
// exactly, because collide depends on its arguments alone. While the answer
// is being sought, every child crossing is asked at most once per line (the
// crossings are remembered for the outermost node's call), so nesting costs
// no more than the distinct crossings it asks for.
class sh_and2 : public shape {
public:
    sh_and2(shape *a, shape *b);
    ~sh_and2() override;

    // The node's state (lastchild) into the slot, and the children's into
    // the node's own tables at the entry of the current trace depth.
    void pushnormal(normal_data *slot) override;
    void popnormal(normal_data *slot) override;
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override;

    // The parity test: true when s has an odd number of crossings beyond t.
    static bool inshape(line const &l, shape *s, float t);

    // Saved children's states, one entry per trace depth, grown to the
    // deepest depth that saves into them.
    std::vector<normal_data> savea, saveb;
    shape *shapea;     // not owned
    shape *shapeb;     // not owned
    shape *lastchild;  // the child of the last answered crossing; null before
    int nesting;       // 1 + the deeper child's

    // How many Boolean nodes exist: while there are any, a shape may have
    // been probed by a node after it answered a query of its own.
    static int alive();

protected:
    // One answer of the node's rule: the crossing, the child it belongs to
    // and the argument of the child's collide that produced it.
    struct answer {
        float t;
        shape *child;
        float from;
    };
    virtual answer solve(line const &l, float tmin);
    float settle(line const &l, float tmin, answer const &a, bool outermost, bool finishing);
};

// Union ("or2").
class sh_or2 : public sh_and2 {
public:
    sh_or2(shape *a, shape *b) : sh_and2(a, b) {}

protected:
    answer solve(line const &l, float tmin) override;
};

// Difference ("sub2"): the part of the first shape outside the second.
class sh_sub2 : public sh_and2 {
public:
    sh_sub2(shape *a, shape *b) : sh_and2(a, b) {}
    // The subtracted shape's normal turned around: its inside faces out.
    void normal(vec const &p, vec &out) override;

protected:
    answer solve(line const &l, float tmin) override;
};

// The first shape under s that is not a "neg" or "sside" wrapper; they pass
// some questions on unchanged, and a long chain of them is followed here in
// a loop rather than one call per wrapper (the scene reader asks them on a
// stack of its own size).
shape *unwrapped(shape *s);

// The wrapped shape with every normal turned around ("neg"), its radiosity
// patches' normals included. It reports no corners.
class sh_neg : public shape {
public:
    explicit sh_neg(shape *s);

    void pushnormal(normal_data *s) override { inner->pushnormal(s); }
    void popnormal(normal_data *s) override { inner->popnormal(s); }
    int discretize(e_subfacedata *buf, float size) override;
    int undiscretize(int u, int v) override { return inner->undiscretize(u, v); }
    int patchgrids(patch_grid_frame *out) override { return inner->patchgrids(out); }
    float collide(line const &l, float tmin) override { return inner->collide(l, tmin); }
    void normal(vec const &p, vec &out) override;
    int lastsurface() override { return inner->lastsurface(); }
    int maxsurface() override { return unwrapped(inner)->maxsurface(); }
    patch_grid_ref patchgrid() override { return inner->patchgrid(); }
    int cubes(cube *buf) override { return inner->cubes(buf); }

    shape *inner;  // not owned
    int nesting;   // 1 + inner's
};

// The wrapped shape seen from the front only ("sside"): the first hit counts
// when the line meets it against its normal; a back-facing first hit is no
// hit, and no later hit is looked for.
class sh_singleside : public shape {
public:
    explicit sh_singleside(shape *s);

    void pushnormal(normal_data *s) override { inner->pushnormal(s); }
    void popnormal(normal_data *s) override { inner->popnormal(s); }
    int discretize(e_subfacedata *buf, float size) override { return inner->discretize(buf, size); }
    int undiscretize(int u, int v) override { return inner->undiscretize(u, v); }
    int patchgrids(patch_grid_frame *out) override { return inner->patchgrids(out); }
    float collide(line const &l, float tmin) override;
    void normal(vec const &p, vec &out) override { inner->normal(p, out); }
    int lastsurface() override { return inner->lastsurface(); }
    int maxsurface() override { return unwrapped(inner)->maxsurface(); }
    patch_grid_ref patchgrid() override { return inner->patchgrid(); }
    int cubes(cube *buf) override { return inner->cubes(buf); }
    int corners(vec *p0, vec *p1, vec *p2, vec *p3) override { return inner->corners(p0, p1, p2, p3); }

    shape *inner;  // not owned
    int nesting;   // 1 + inner's
};

#endif
