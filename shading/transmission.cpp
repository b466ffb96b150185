#include "shading/transmission.h"

#include <cmath>
#include <limits>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shape.h"
#include "shading/blend.h"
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
    float known; // the first crossing where already asked, else NaN
    float ask(float tmin) const { return p.bounded ? u->collide_below(l, tmin, p.end) : u->collide(l, tmin); }
    float next(float tmin)
    {
        if (known == known) {
            float e = known;
            known = std::numeric_limits<float>::quiet_NaN();
            return e;
        }
        return ask(tmin);
    }
    bool live() const { return true; }
    object *hit() const { return u; }
};

// Walks the crossings in order and hands each to its blend. A two-sided
// blend gets the crossing and the next one as entry and exit; after a
// one-sided crossing the walk goes on from `step` beyond it. Answers false
// when a blend (or a caustic surface) stopped the light.
template <class Crossings>
bool filter(Crossings &c, policy const &p, float step, rgb *colour)
{
    line const &l = c.l;
    float e = c.next(outsidesize);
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

// Whether a counting crossing of o leaves the light black, as filter()
// would treat it: a caustic surface or the blend stops the light, or it
// arrives black and the blend keeps it so.
bool leaves_black(object *o, policy const &p, bool black)
{
    if (p.caustics_block && causes_caustics(o)) return true;
    blend *b = o->blnd();
    return b && (b->blocks() || (black && b->keepsblack()));
}

} // namespace

void transmit(oct_root &tree, vec from, vec dir, rgb *colour, transmission kind)
{
    // The point lights walk a unit line, so that distances are lengths and
    // outsidesize keeps clear of both ends; a parallel light's line is
    // walked as given, without end.
    bool parallel = kind == transmission::parallel;
    line r(from, dir);
    float len = infinity;
    if (!parallel) {
        // wersor()'s own length (vec_length() has its very sum) and
        // quotients: the length is the line's end as well, taken once.
        len = vec_length(dir);
        if (len > 1e-7) r.direction = vec(dir.x / len, dir.y / len, dir.z / len);
    }
    policy p;
    p.caustics_block = kind == transmission::point_caustic;
    p.bounded = !parallel;
    p.end = parallel ? infinity : len - outsidesize;

    // The unbounded objects' first crossings come before the walk: where one
    // of them stops the light and every later one that is crossed keeps it
    // black, the answer is black whatever the tree's crossings would do
    // (every stop leaves the light black), and the tree is not walked. A
    // crossing found here is not asked again where it ends its object's
    // part at once (it does not count).
    constexpr int most = 16;
    float first[most];
    int asked = 0;
    bool black = false;
    if (object **g = tree.glist) {
        for (; *g && asked < most; ++g) {
            object_crossings one{r, *g, p, 0.0f};
            float e = first[asked++] = one.ask(outsidesize);
            if (p.counts(e)) black = leaves_black(*g, p, black);
        }
        if (black && !*g) {
            colour->clear();
            return;
        }
    }

    // A light stopped in the tree is stopped; in the unbounded list a stop
    // ends only that object's crossings.
    tree_crossings walk{tree, r, p.end};
    if (tree.enter(r) && !filter(walk, p, 0.0f, colour)) return;
    if (!tree.glist) return;
    float step = parallel ? 0.0f : outsidesize;
    int k = 0;
    for (object **g = tree.glist; *g; ++g, ++k) {
        bool reuse = k < asked && !p.counts(first[k]);
        object_crossings one{r, *g, p, reuse ? first[k] : std::numeric_limits<float>::quiet_NaN()};
        filter(one, p, step, colour);
    }
}

void shadow::blend(oct_root &tree, line const &l, rgb *colour) { transmit(tree, l, colour, transmission::point); }

void shadow::blendpm(oct_root &tree, line const &l, rgb *colour)
{
    transmit(tree, l, colour, transmission::point_caustic);
}

void shadow::blendinf(oct_root &tree, line const &l, rgb *colour) { transmit(tree, l, colour, transmission::parallel); }
