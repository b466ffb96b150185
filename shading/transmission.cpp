#include "shading/transmission.h"

#include <cmath>
#include <typeinfo>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shape.h"
#include "geometry/shapes.h"
#include "shading/blend.h"
#include "shading/blends.h"
#include "shading/settings.h"
#include "shading/surface.h"

namespace {

inline bool causes_caustics(object *o)
{
    surface *s = o->sface();
    return s && s->causescaustics();
}

// What one query asks of every crossing.
struct policy {
    bool caustics_block;
    bool bounded; // crossings at or beyond end do not count
    float end;

    bool counts(float t) const { return 0.0f < t && (!bounded || t < end); }
};

// The crossings of the tree: each step answers the next crossing of any
// bounded object, continuing the one walk.
struct tree_crossings {
    oct_root &t;
    line const &l;
    float tmax;
    float next(float tmin) { return t.cross(l, tmin, tmax); }
    bool live() const { return t.walking(); }
    object *hit() const { return t.lastobj; }
};

// The crossings of one unbounded object. On a line with an end, a crossing
// at or beyond it stops the walk as it is, so the object may turn such a
// line down early.
struct object_crossings {
    line const &l;
    object *u;
    policy const &p;
    float next(float tmin) { return p.bounded ? u->collide_below(l, tmin, p.end) : u->collide(l, tmin); }
    bool live() const { return true; }
    object *hit() const { return u; }
};

// Walks the crossings in order, from the first (e, which the caller asks
// with c.next(outsidesize)), and hands each to its blend. A two-sided
// blend gets the crossing and the next one as entry and exit; after a
// one-sided crossing the walk goes on from `step` beyond it. Answers false
// when a blend (or a caustic surface) stopped the light.
template <class Crossings>
__attribute__((always_inline)) inline bool filter(Crossings &c, policy const &p, float step, rgb *colour, float e)
{
    line const &l = c.l;
    while (p.counts(e) && c.live()) {
        object *h = c.hit();
        if (p.caustics_block && causes_caustics(h)) {
            colour->clear();
            return false;
        }
        class blend *b = h->blnd();
        float from = e;
        if (b->dbl()) {
            float x = c.next(e);
            if (p.counts(x) && c.live()) {
                object *o = c.hit();
                if (!o->blnd()->modcol(colour, l, o, e, x)) return false;
                from = x;
            }
        } else {
            if (!b->modcol(colour, l, h, e)) return false;
            from = e + step;
        }
        e = c.next(from);
    }
    return true;
}

// The line a query walks and what it asks of every crossing; answers the
// step after a one-sided crossing of an unbounded object. The point lights
// walk a unit line, so that distances are lengths and outsidesize keeps
// clear of both ends; a parallel light's line is walked as given, without
// end.
inline float prepare(line const &l, transmission kind, line &r, policy &p)
{
    bool parallel = kind == transmission::parallel;
    r = l;
    float len = infinity;
    if (!parallel) {
        // wersor()'s own length (vec_length() has its very sum) and
        // quotients: the length is the line's end as well, taken once.
        vec const &d = l.direction;
        len = vec_length(d);
        if (len > 1e-7) r.direction = vec(d.x / len, d.y / len, d.z / len);
    }
    p.caustics_block = kind == transmission::point_caustic;
    p.bounded = !parallel;
    p.end = parallel ? infinity : len - outsidesize;
    return parallel ? 0.0f : outsidesize;
}

// Every crossing of the tree, then of each unbounded object. A light
// stopped in the tree is stopped; in the unbounded list a stop ends only
// that object's crossings.
inline void walk_all(oct_root &tree, line const &r, policy const &p, float step, rgb *colour)
{
    tree_crossings walk{tree, r, p.end};
    if (tree.enter(r) && !filter(walk, p, 0.0f, colour, walk.next(outsidesize))) return;
    if (!tree.glist) return;
    for (object **g = tree.glist; *g; ++g) {
        object_crossings one{r, *g, p};
        filter(one, p, step, colour, one.next(outsidesize));
    }
}

// What the tree of one build lets a shadow query skip, found once per
// build. A light that the one unbounded object stops comes through black
// whatever the tree did before, as every stop in the tree clears the colour
// too; when the tree's walk has no other effect, the object's first crossing
// alone settles such a query, and the walk is not needed. The walk has no
// other effect when the records are spheres (tested without their shapes)
// of plain objects whose blends only compute (none, total, partial); the
// object must be a plain wall, whose crossing is pure arithmetic, so that
// asking it first and once answers as asking it after the tree.
struct wallcase {
    oct_root const *tree = nullptr;
    unsigned long long build = 0;
    object *wall = nullptr; // null: no shortcut
    bool total = false;     // the wall's blend stops the light
    bool caustic = false;   // the wall's surface causes caustics
};

wallcase const &wallcase_of(oct_root &tree)
{
    static wallcase w;
    if (w.tree == &tree && w.build == tree.buildserial) return w;
    w = wallcase();
    w.tree = &tree;
    w.build = tree.buildserial;
    object **g = tree.glist;
    if (!g || !g[0] || g[1]) return w;
    object *u = g[0];
    if (typeid(*u) != typeid(object_p) || typeid(*u->myshape) != typeid(sh_flatsurface)) return w;
    bool quiet = tree.spheresonly;
    for (int i = 0; i < tree.nbound && quiet; i++) {
        object *o = tree.infos[i].obj;
        blend *b = typeid(*o) == typeid(object_p) ? o->blnd() : nullptr;
        quiet = b && (typeid(*b) == typeid(blend) || typeid(*b) == typeid(b_total) || typeid(*b) == typeid(b_partial));
    }
    if (!quiet) return w;
    blend *b = u->blnd();
    w.total = b && typeid(*b) == typeid(b_total);
    w.caustic = causes_caustics(u);
    w.wall = u;
    return w;
}

} // namespace

void transmit(oct_root &tree, line const &l, rgb *colour, transmission kind)
{
    line r;
    policy p;
    float step = prepare(l, kind, r, p);
    wallcase const &w = wallcase_of(tree);
    if (!w.wall || !(w.total || (p.caustics_block && w.caustic))) {
        walk_all(tree, r, p, step, colour);
        return;
    }
    object_crossings one{r, w.wall, p};
    float e = one.next(outsidesize);
    if (p.counts(e)) {
        colour->clear();
        return;
    }
    // walk_all() with the wall's first crossing known.
    tree_crossings walk{tree, r, p.end};
    if (tree.enter(r) && !filter(walk, p, 0.0f, colour, walk.next(outsidesize))) return;
    filter(one, p, step, colour, e);
}

void transmit_plain(oct_root &tree, line const &l, rgb *colour, transmission kind)
{
    line r;
    policy p;
    float step = prepare(l, kind, r, p);
    walk_all(tree, r, p, step, colour);
}

void shadow::blend(oct_root &tree, line const &l, rgb *colour) { transmit(tree, l, colour, transmission::point); }

void shadow::blendpm(oct_root &tree, line const &l, rgb *colour)
{
    transmit(tree, l, colour, transmission::point_caustic);
}

void shadow::blendinf(oct_root &tree, line const &l, rgb *colour) { transmit(tree, l, colour, transmission::parallel); }
