// The walks through the octree: the nearest hit of a line and the crossings
// of a shadow line, cell by cell from where the line enters the tree. The
// build is geometry/octree_build.cpp.
#include "geometry/octree.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/leafgrid.h"
#include "geometry/objects.h"
#include "geometry/shapes_csg.h"
#include "geometry/sphere_hit.h"

oct_el *oct_node::getleaf()
{
    vec const &p = *oct_tree.locpoint;
    cube const &c0 = children[0]->box;
    int i = (c0.x1 < p.x ? 1 : 0) + (c0.y1 < p.y ? 2 : 0) + (c0.z1 < p.z ? 4 : 0);
    return children[i]->getleaf();
}

namespace {

// The same descent without virtual calls; a point on a dividing plane goes
// to the lower octant.
inline oct_el *descend(oct_el *c, vec const &p)
{
    while (!c->leaf()) {
        oct_node *n = static_cast<oct_node *>(c);
        vec const &m = n->mid;
        int i = (m.x < p.x ? 1 : 0) + (m.y < p.y ? 2 : 0) + (m.z < p.z ? 4 : 0);
        c = n->children[i];
    }
    return c;
}

// A leaf with a grid, out of the walk's loop as the other leaves' loops are
// not: its grid answers the lines it can take, its lane block (or its plain
// loop) the others. (The walk's own choice between lanes and plain loop is
// repeated here rather than shared: a test of the grid's answer inside the
// loop costs every other leaf of every walk about 1% more instructions.)
// A grid answers for the whole line within it, up to the best hit so far,
// which only falls as the walk goes on: asked again in the same walk (by
// the next leaf of a stack that shares it), it would find nothing new.
// `answered` is the last grid that answered in this walk.
__attribute__((noinline)) void crowded(oct_el *leaf, line const &l, float dd, float tmin, unsigned serial,
                                       float &best, object *&hit, leafgrid const *&answered)
{
    leafgrid const *grid = static_cast<oct_crowdleaf *>(leaf)->grid.get();
    if (grid == answered) return;
    if (grid->answer(l, dd, tmin, serial, best, hit)) {
        answered = grid;
        return;
    }
    if (leaf->lanes)
        leaflanes::scan(leaf->lanes, leaf->records(), l, dd, tmin, serial, best, hit);
    else
        leaf_scan(leaf->records(), l, dd, tmin, serial, best, hit);
}

} // namespace

int oct_root::fineindex(int ax, float x) const
{
    int i = 0;
    for (int k = 0; k < fine - 1; k++) i += planes[ax][k] < x ? 1 : 0;
    return i;
}

oct_el *oct_root::rootleaf(vec const &p) const
{
    if (!fine) return descend(root, p);
#if defined(__SSE2__)
    // The three axes side by side, so that their counts overlap.
    __m128 vx = _mm_set1_ps(p.x), vy = _mm_set1_ps(p.y), vz = _mm_set1_ps(p.z);
    __m128i cx = _mm_setzero_si128(), cy = cx, cz = cx;
    for (int k = 0; k < fine - 1; k += 4) {
        cx = _mm_sub_epi32(cx, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[0] + k), vx)));
        cy = _mm_sub_epi32(cy, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[1] + k), vy)));
        cz = _mm_sub_epi32(cz, _mm_castps_si128(_mm_cmplt_ps(_mm_load_ps(planes[2] + k), vz)));
    }
    // Each comparison's lane is -1 where the plane lies below the point.
    auto total = [](__m128i c) {
        c = _mm_add_epi32(c, _mm_shuffle_epi32(c, 0x4e));
        c = _mm_add_epi32(c, _mm_shuffle_epi32(c, 0xb1));
        return _mm_cvtsi128_si32(c);
    };
    int x = total(cx), y = total(cy), z = total(cz);
#else
    int x = fineindex(0, p.x), y = fineindex(1, p.y), z = fineindex(2, p.z);
#endif
    return leafof[((size_t)z * fine + y) * fine + x];
}

// ---------------------------------------------------------------- walk

// Inlined into enter(), its one caller, as neighbour() is into the walk:
// each is asked once per line or per step, and its call cost a fair share
// of its own work.
__attribute__((always_inline)) inline bool oct_root::cutbeg(line const &l)
{
    vec const &o = l.origin, &d = l.direction;
    cube const &b = rootbox;
    if (b.fitsin(o)) {
        tcell = 0.0f;
        point = o;
        return true;
    }
    if (d.x != 0.0f) {
        float t = ((d.x > 0.0f ? b.x0 : b.x1) - o.x) / d.x;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.y >= b.y0 && p.y <= b.y1 && p.z >= b.z0 && p.z <= b.z1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    if (d.y != 0.0f) {
        float t = ((d.y > 0.0f ? b.y0 : b.y1) - o.y) / d.y;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.x >= b.x0 && p.x <= b.x1 && p.z >= b.z0 && p.z <= b.z1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    if (d.z != 0.0f) {
        float t = ((d.z > 0.0f ? b.z0 : b.z1) - o.z) / d.z;
        if (t >= 0.0f) {
            vec p = o + d * t;
            if (p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1) {
                tcell = t;
                point = p;
                return true;
            }
        }
    }
    return false;
}

// A new walk serial invalidates every cached distance. The serial is
// unsigned and skips 0, the value the marks are cleared to.
void oct_root::raise()
{
    if (++raycount == 0) {
        for (int i = 0; i < nbound; i++) infos[i].mark = 0;
        raycount = 1;
    }
}


// The cell across the exit face along axis ax: climb while the cell lies on
// the exit side of its parent, step to the sibling, and descend again
// mirroring the recorded octants. Null when the walk leaves the tree.
__attribute__((always_inline)) inline oct_el *oct_root::neighbour(int ax)
{
    int m = 1 << ax;
    bool neg = (ax == 0 ? xneg : ax == 1 ? yneg : zneg) != 0;
    oct_el *c = curleaf;
    pathtop = 0;
    while (neg ? !(c->index & m) : (c->index & m)) {
        path[pathtop++] = (unsigned char)c->index;
        c = c->parent;
        if (!c) return nullptr;
    }
    if (!c->parent) return nullptr;
    oct_el *n = static_cast<oct_node *>(c->parent)->children[c->index ^ m];
    while (!n->leaf() && pathtop > 0) n = static_cast<oct_node *>(n)->children[path[--pathtop] ^ m];
    return n;
}

float oct_root::walkon(line const &l, float tmin, float tmax)
{
    vec const &o = l.origin, &d = l.direction;
    float dd = skalar(d, d);
    float best = infinity;
    leaflanes::query const q(l, dd, tmin);
    // A cell's exit distance along an axis depends on its exit plane alone:
    // neighbours often share the planes of the two axes not stepped along,
    // and a plane with the bits of the last one has its distance already.
    bool const lowx = xexit == 0, lowy = yexit == 2, lowz = zexit == 4;
    std::uint32_t px = ~0u, py = ~0u, pz = ~0u; // the bits of a NaN: no plane has them
    float tx = infinity, ty = infinity, tz = infinity;
    leafgrid const *answered = nullptr;
    auto bitsof = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (;;) {
        if (!curleaf || !curleaf->leaf()) {
            point = o + d * tcell;
            locpoint = &point;
            curleaf = curleaf ? descend(curleaf, point) : rootleaf(point);
        }
        cube const &b = curleaf->box;
        float ex = lowx ? b.x0 : b.x1, ey = lowy ? b.y0 : b.y1, ez = lowz ? b.z0 : b.z1;
        if (bitsof(ex) != px) {
            px = bitsof(ex);
            tx = d.x != 0.0f ? (ex - o.x) / d.x : infinity;
        }
        if (bitsof(ey) != py) {
            py = bitsof(ey);
            ty = d.y != 0.0f ? (ey - o.y) / d.y : infinity;
        }
        if (bitsof(ez) != pz) {
            pz = bitsof(ez);
            tz = d.z != 0.0f ? (ez - o.z) / d.z : infinity;
        }
        int ax;
        if (tx < ty && tx < tz) {
            ax = 0;
            tcell = tx;
        } else if (ty < tz) {
            ax = 1;
            tcell = ty;
        } else {
            ax = 2;
            tcell = tz;
        }
        if (curleaf->crowded)
            crowded(curleaf, l, dd, tmin, raycount, best, lastobj, answered);
        else if (curleaf->lanes)
            leaflanes::scan(curleaf->lanes, curleaf->records(), q, raycount, best, lastobj);
        else
            leaf_scan(curleaf->records(), l, dd, tmin, raycount, best, lastobj);
        // A line that never leaves this cell (its exit distances overflowed
        // or are undefined, as for a direction too short to normalise) ends
        // the walk here: without a hit it has left the tree.
        if (!(tcell < infinity)) {
            if (!(best < infinity)) curleaf = nullptr;
            return best;
        }
        if (best <= tcell) return best;
        if (tmax < tcell) return infinity;
        curleaf = neighbour(ax);
        if (!curleaf) return best;
    }
}

float oct_root::collide(line const &l, float tmin)
{
    float t = infinity;
    // From a point many lines start at (the camera), the view answers what
    // the walk would, where it is sure to; the line's entry into the tree
    // is then not needed either.
    pointview const *v = nullptr;
    float dd = 0;
    if (root && sightviews.may(nbound)) {
        dd = skalar(l.direction, l.direction);
        if (dd > 0.25f && dd < 4.0f)
            v = sightviews.from(l.origin, nbound, [&](std::vector<cubeinfo const *> &all) {
                return sphere_records(all, [](cubeinfo const &) { return true; });
            });
    }
    object *hit = nullptr;
    if (v && v->nearest(l, dd, tmin, t, hit)) {
        if (hit) lastobj = hit;
    } else if (enter(l)) {
        t = cross(l, tmin, infinity);
    }
    bool unbounded = false;
    if (glist)
        for (object **g = glist; *g; ++g) {
            float e = (*g)->collide_below(l, tmin, t);
            if (tmin < e && e < t) {
                t = e;
                lastobj = *g;
                unbounded = true;
            }
        }
    // A Boolean node probes its children along the line, and a child may be
    // the shape of the nearest object too (or of a node tested earlier):
    // asked again, the winner's state is the one of its hit.
    if (t < infinity && sh_and2::alive() > 0) {
        if (unbounded) lastobj->collide(l, tmin);
        else lastobj->myshape->collide(l, tmin);
    }
    return t;
}

// ---------------------------------------------------------------- crossings

bool oct_root::reach(line const &l)
{
    if (!root || !cutbeg(l)) return false;
    vec const &d = l.direction;
    xneg = d.x < 0.0f ? 1 : 0;
    yneg = d.y < 0.0f ? 2 : 0;
    zneg = d.z < 0.0f ? 4 : 0;
    xexit = d.x < 0.0f ? 0 : 1;
    yexit = d.y < 0.0f ? 2 : 3;
    zexit = d.z < 0.0f ? 4 : 5;
    return true;
}

float oct_root::cross(line const &l, float tmin, float tmax)
{
    raise();
    return walkon(l, tmin, tmax);
}
