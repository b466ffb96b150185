// The spheres of the octree as seen from one point: the camera, or a point
// light. Lines from there by the hundred thousand ask the tree for their
// nearest sphere, or whether any stops the light; most of them pass all but
// a few spheres by far, and the view finds those few from the line's
// direction alone, cheaper than the walk through the cells. Around the
// point sits a cube of cells by direction; each cell lists the spheres
// whose line of sight may come near a direction in it. A sphere not listed
// in a line's cell is missed by the line so clearly that the sphere
// formula's discriminant, with every rounding of its float steps, comes
// out negative, or lies behind the point: the walk would find no crossing
// of it.
#ifndef PELLAR_GEOMETRY_POINTVIEW_H
#define PELLAR_GEOMETRY_POINTVIEW_H

#include <algorithm>
#include <cstddef>
#include <vector>

#include "geometry/vectoraxis.h"

class object;
struct cubeinfo;

class pointview {
public:
    // Past this many spheres a view's build and its memory (about 100
    // bytes a sphere, and 4 for each cell a sphere is listed in) cost more
    // than its lines save.
    static constexpr int most_spheres = 8192;
    static bool fits(int n) { return n >= 0 && n <= most_spheres; }

    // Builds the view from eye of the spheres of the given records (plain
    // spheres of the tree); false (and an empty view) where it would prove
    // nothing or cost too much: a sphere too near the eye or too far from
    // it for the float formula's bounds, or cells that would list too many
    // spheres.
    bool build(vec const &eye, std::vector<cubeinfo const *> const &spheres);

    // For a line l from the eye the view was built from, of squared
    // direction dd (between 1/4 and 4), and crossings beyond tmin as
    // sphere_hit() answers them:
    // whether no sphere of the view has a crossing before end;
    bool clear(line const &l, float dd, float tmin, float end) const;
    // the nearest crossing and its sphere's object, true where the walk is
    // sure to answer the same (no crossing answers infinity and no
    // object), false where it is not (two spheres crossed at the one
    // nearest distance, or the crossing too near a face of its sphere's
    // box). A crossing that deep inside its box lies inside the tree's box
    // by as much, beyond where the line enters the tree by far more than
    // the rounding of that entry: the walk starts before it.
    bool nearest(line const &l, float dd, float tmin, float &t, object *&hit) const;

private:
    // A listed sphere: its record's centre and squared radius for the
    // sphere formula; the eye's offset from it as that formula forms it;
    // |oc|^2 less rr less the rounding allowance, the least squared
    // distance from the centre (times the direction's square) of a line
    // the float formula surely misses; and the square of a distance no
    // crossing the formula answers falls short of (|oc| - r less its
    // roundings; -1 where that is not beyond the eye).
    struct target {
        vec ctr;
        float rr;
        double ox, oy, oz;
        double gap;
        double near2;
    };
    // What only the nearest crossing's sphere is asked for: its object,
    // the box the tree placed it by and that box's boxsize().
    struct found {
        object *obj;
        cube box;
        double boxsize;
    };

    // The listed spheres of the line's cell, and the line's direction in
    // double.
    struct look {
        unsigned const *at, *stop;
        double dx, dy, dz, nn;
    };
    look cell(line const &l) const;

    int side = 0;   // cells along an edge of a face
    float half = 0; // side / 2
    std::vector<unsigned> first; // each cell's first listing, and the end
    std::vector<unsigned> listed;
    std::vector<target> targets;
    std::vector<found> founds; // by target
};

// The views from the few points asked from most. A point is counted until
// it has been asked from often enough to be worth a view (as often as the
// tree has spheres, halved: a view's build costs about as much as a
// couple of walks per sphere); a built view (or one found not to be had)
// keeps its place, and a new point takes the place of the least asked one
// still counting. (Lines from points that change all the time, as an area
// light's, never build one.)
class viewcache {
public:
    // The view from eye of a tree of n spheres; null until eye has been
    // asked from often enough, and where none is to be had. gather(list)
    // lists the spheres to view, or answers false where the tree cannot
    // have views at all (they are then given up, shut()).
    template <class Gather>
    pointview const *from(vec const &eye, int n, Gather &&gather)
    {
        if (!may(n)) return nullptr;
        unsigned after = std::max(64u, (unsigned)n / 2);
        slot *v = last;
        if (!(v && same(v->key, eye))) {
            v = nullptr;
            slot *spare = nullptr;
            for (slot &s : slots) {
                if (s.asked && same(s.key, eye)) {
                    v = &s;
                    break;
                }
                if (s.state == 0 && (!spare || s.asked < spare->asked)) spare = &s;
            }
            if (!v) {
                if (!spare) return nullptr;
                v = spare;
                v->key = eye;
                v->asked = 0;
            }
            last = v;
        }
        if (v->state == 0 && ++v->asked >= after) {
            std::vector<cubeinfo const *> spheres;
            bool may_view = gather(spheres);
            if (!may_view) shut();
            v->state = may_view && v->view.build(eye, spheres) ? 1 : -1;
        }
        return v->state > 0 ? &v->view : nullptr;
    }
    void reset();
    // No view from any point: what the views are of cannot have one.
    void shut() { open = false; }
    // Whether views of n spheres may be had at all.
    bool may(int n) const { return open && pointview::fits(n); }

private:
    static bool same(vec const &a, vec const &b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    struct slot {
        vec key = vec(0, 0, 0);
        unsigned asked = 0;
        signed char state = 0; // 0 counting, 1 built, -1 none to be had
        pointview view;
    };
    static constexpr int kept = 4;
    slot slots[kept];
    slot *last = nullptr;
    bool open = true;
};

#endif
