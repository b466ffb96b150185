#include "shading/transmission.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shape.h"
#include "geometry/shapes.h"
#include "geometry/sphere_hit.h"
#include "shading/blend.h"
#include "shading/settings.h"
#include "shading/shadowmemo.h"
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
inline float object_crossing(object *u, line const &l, policy const &p, float tmin)
{
    return p.bounded ? u->collide_below(l, tmin, p.end) : u->collide(l, tmin);
}

struct object_crossings {
    line const &l;
    object *u;
    policy const &p;
    float known; // the first crossing where already asked, else NaN
    float next(float tmin)
    {
        if (known == known) {
            float e = known;
            known = std::numeric_limits<float>::quiet_NaN();
            return e;
        }
        return object_crossing(u, l, p, tmin);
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

// The blend of a plain object, whose crossings are its shape's and whose
// light its blend alone decides; null for any other.
blend *plain_blend(object *o) { return typeid(*o) == typeid(object_p) ? o->blnd() : nullptr; }

// Whether the light passes every crossing of o untouched: a plain object
// whose blend lets it.
bool passes_untouched(object *o)
{
    blend *b = plain_blend(o);
    return b && b->passes();
}

// What the objects of the tree do to light (shadow_memo::stopkind), worked
// out once per tree.
using stops = shadow_memo::stops;
stops learn_stops(oct_root const &t, shadow_memo &m)
{
    stops kind = stops::all;
    double r = 0;
    for (int i = 0; i < t.nbound && kind != stops::mixed; i++) {
        cubeinfo const &c = t.infos[i];
        if (c.obj && stops_outright(c.obj)) continue;
        if (c.obj && c.sphere() && passes_untouched(c.obj)) {
            kind = stops::seethrough;
            r = std::max(r, std::sqrt((double)c.rr));
        } else {
            kind = stops::mixed;
        }
    }
    m.stopkind = kind;
    m.seethrough_r = r;
    return kind;
}

inline stops tree_stops(oct_root const &t, shadow_memo &m)
{
    return m.stopkind == stops::unknown ? learn_stops(t, m) : m.stopkind;
}

// The room around a stopping sphere whose box is sb: the least, over the
// see-through spheres, of how far one keeps from the box less a fiftieth of
// its radius (see stopper_blocks). They are looked for as far as the box's
// size out; one any farther keeps at least half that. Where the leaves
// around the box list more records than a look is worth (a sphere spread
// over much of a crowded tree), the answer is no room: the memo leaves that
// sphere to the walk.
double room_around(oct_root const &t, shadow_memo const &m, cube const &sb)
{
    constexpr int most_looked_at = 4096;
    int looked = 0;
    double const lo[3] = {sb.x0, sb.y0, sb.z0}, hi[3] = {sb.x1, sb.y1, sb.z1};
    double w = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    double room = w / 2 - 2e-2 * m.seethrough_r;
    cube q;
    q.x0 = (float)(lo[0] - w), q.x1 = (float)(hi[0] + w);
    q.y0 = (float)(lo[1] - w), q.y1 = (float)(hi[1] + w);
    q.z0 = (float)(lo[2] - w), q.z1 = (float)(hi[2] + w);
    bool whole = t.each_record_meeting(q, [&](cubeinfo const &c) {
        if (++looked > most_looked_at) return false;
        if (!c.obj || stops_outright(c.obj)) return true;
        double r = std::sqrt((double)c.rr);
        double const ctr[3] = {c.ctr.x, c.ctr.y, c.ctr.z};
        double gap = 0.0;
        for (int a = 0; a < 3; a++) gap = std::max({gap, ctr[a] - r - hi[a], lo[a] - (ctr[a] + r)});
        room = std::min(room, gap - 2e-2 * r);
        return true;
    });
    return whole ? room : -1.0;
}

// The room of a stopping sphere, kept by its record: the leaf holding its
// centre lists it. (In a leaf crowded past a short look, no room.)
double room_of(oct_root const &t, shadow_memo &memo, object const *o, vec const &ctr, cube const &box)
{
    if (memo.rooms.empty()) memo.rooms.assign(t.nbound, std::numeric_limits<double>::quiet_NaN());
    int looked = 0;
    for (cubeinfo *const *r = t.rootleaf(ctr)->records(); *r && looked < 256; ++r, ++looked)
        if ((*r)->obj == o) {
            double &m = memo.rooms[*r - t.infos];
            if (m != m) m = room_around(t, memo, box);
            return m;
        }
    return -1.0;
}

// The lines of a point light share their origin, those of a parallel light
// their direction: the key under which the sphere that stopped the last one
// is kept.
vec const &stopper_key(line const &r, bool parallel) { return parallel ? r.direction : r.origin; }

shadow_memo::stopper *find_stopper(shadow_memo &m, line const &r, bool parallel)
{
    vec const &k = stopper_key(r, parallel);
    for (shadow_memo::stopper &s : m.stoppers)
        if (s.used && s.parallel == parallel && s.key.x == k.x && s.key.y == k.y && s.key.z == k.z) return &s;
    return nullptr;
}

void keep_stopper(oct_root const &t, shadow_memo &m, shadow_memo::stopper *s, line const &r, bool parallel,
                  object *o)
{
    cube box;
    if (!o || !stops_outright(o) || !o->myshape || !oct_root::plain_sphere(o->myshape) || o->myshape->cubes(&box) != 1)
        return;
    if (!s) {
        s = &m.stoppers[m.nextstopper];
        m.nextstopper = (m.nextstopper + 1) % shadow_memo::stoppers_kept;
    }
    sh_sphere const *sp = static_cast<sh_sphere const *>(o->myshape);
    s->used = true;
    s->parallel = parallel;
    s->key = stopper_key(r, parallel);
    s->ctr = sp->ctr;
    s->rr = sp->rr;
    s->box = box; // the box the tree placed it by
    s->boxsize = boxsize(box);
    s->room = m.stopkind == stops::seethrough ? room_of(t, m, o, sp->ctr, box) : 0.0;
}

// Whether the walk of a tree whose objects stop the light or let it pass
// untouched is sure to stop this line, at a crossing of the kept sphere or
// before it. The sphere's own test (the very bits the walk computes for it)
// gives a counting crossing at e beyond the line's entry into the tree,
// deep inside the sphere's box: the walk is sure to find it
// (walk_finds(), geometry/octcells.h), so each call of the walk answers a crossing
// before e, or one within the roundings of its steps of it, or stops the
// light. After a crossing of a see-through sphere the next call asks
// beyond it: where none lies at e or within the roundings past it, the
// calls go on until one meets a crossing that stops the light, at e or
// before. Such a crossing would put the line's point there within
// 1.2e-3 (|OP| + 2r) of that sphere of radius r, O the line's origin and P
// the point (the textbook roots' rounding, bounded over the formula's
// steps; 6.3e-4 is the worst seen), plus those roundings: a room above
// 1e-2 |OP| and the margin rules it out.
bool stopper_blocks(oct_root const &t, shadow_memo const &m, shadow_memo::stopper const &s, line const &r,
                    policy const &p)
{
    float dd = skalar(r.direction, r.direction);
    if (!(dd > 0.25f && dd < 4.0f)) return false;
    float e = sphere_hit(s.ctr, s.rr, r, dd, outsidesize);
    if (!p.counts(e) || !(t.tcell <= e)) return false;
    double margin = walk_margin(r, s.boxsize);
    if (!walk_finds(r, e, s.box, margin)) return false;
    return m.stopkind != stops::seethrough || s.room > 1e-2 * (double)e * std::sqrt((double)dd) + margin;
}

// Whether the view from the line's origin, a point light's position,
// shows that no stopping sphere of the tree has a crossing that counts.
// The view holds the spheres that stop the light; a see-through one whose
// surface makes caustics stops the photon map's queries too, so that these
// go without a view in such a tree.
bool sees_clear(oct_root const &t, shadow_memo &m, line const &r, policy const &p)
{
    if (!m.views.may(t.nbound) || (m.stopkind == stops::seethrough && p.caustics_block)) return false;
    float dd = skalar(r.direction, r.direction);
    if (!(dd > 0.25f && dd < 4.0f)) return false;
    bool seethrough = m.stopkind == stops::seethrough;
    pointview const *v = m.views.from(r.origin, t.nbound, [&](std::vector<cubeinfo const *> &stoppers) {
        return t.sphere_records(stoppers, [&](cubeinfo const &c) { return !(seethrough && passes_untouched(c.obj)); });
    });
    return v && v->clear(r, dd, outsidesize, p.end);
}

} // namespace

bool stops_outright(object *o)
{
    blend *b = plain_blend(o);
    return b && b->blocks();
}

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
            float e = first[asked++] = object_crossing(*g, r, p, outsidesize);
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
    if (tree.reach(r)) {
        // Where every object stops the light or lets it pass untouched, the
        // sphere that stopped the last line of this light usually stops this
        // one too: where the walk is sure to be stopped, it is not walked.
        shadow_memo &m = shadowmemo.of(tree);
        bool memo = tree_stops(tree, m) != stops::mixed;
        shadow_memo::stopper *s = memo ? find_stopper(m, r, parallel) : nullptr;
        if (s && stopper_blocks(tree, m, *s, r, p)) {
            colour->clear();
            return;
        }
        // Where a point light's view of the tree shows no stopping sphere
        // near the line, the walk would meet none: only crossings that
        // leave the light as it is, if any.
        if (!(memo && !parallel && sees_clear(tree, m, r, p))) {
            tree.place();
            if (!filter(walk, p, 0.0f, colour)) {
                if (memo) keep_stopper(tree, m, s, r, parallel, tree.lastobj);
                return;
            }
        }
    }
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
