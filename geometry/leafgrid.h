// A leaf of the octree that holds hundreds of spheres (a scene denser than
// the tree's depth can divide) costs every ray that enters it hundreds of
// sphere tests. Such a leaf gets a small grid of its own over its spheres,
// built with the tree, which answers exactly what the plain loop over the
// leaf's list answers (the same record, the same distance bits, the same
// winner among equal distances) while testing only the spheres near the line.
#ifndef PELLAR_GEOMETRY_LEAFGRID_H
#define PELLAR_GEOMETRY_LEAFGRID_H

#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/objects.h"
#include "geometry/octcells.h"
#include "geometry/sphere_hit.h"

// A record's distance along the line for walk serial `serial`, through its
// mailbox: each record is intersected once per walk. A shape may answer -1
// for a distance at or above the walk's best so far (`below`); as the best
// only falls during a walk, the cached -1 loses wherever the distance would.
inline float leaf_distance(cubeinfo *c, line const &l, float dd, float tmin, unsigned serial, float below)
{
    if (c->mark == serial) return c->lastt;
    c->mark = serial;
    return c->lastt = c->sphere() ? sphere_hit(c->ctr, c->rr, l, dd, tmin)
                                  : c->obj->myshape->collide_below(l, tmin, below);
}

// The plain leaf loop, the reference every faster answer is held to: the
// records in list order, a distance above 0 and below the best so far wins,
// so among equal distances the first record (or a hit from an earlier cell)
// stays.
inline void leaf_scan(cubeinfo *const *p, line const &l, float dd, float tmin, unsigned serial, float &best,
                      object *&hit)
{
    for (; *p; ++p) {
        cubeinfo *c = *p;
        float w = leaf_distance(c, l, dd, tmin, serial, best);
        if (w > 0.0f && w < best) {
            best = w;
            hit = c->obj;
        }
    }
}

// The sphere records of a plain leaf laid out side by side, four to a
// group (centres by axis, squared radii), so that a walk tests four spheres
// with one pass of the sphere formula's very operations: the same bits per
// sphere as sphere_hit(). A block starts with one group holding the count of
// records and whether any is not a sphere; a lane that is not a sphere (or
// pads the last group) has a NaN squared radius, which no float formula
// turns into a hit.
// Spheres skip the mailbox: their distance is a pure function of the line
// and tmin, both fixed within one walk step, so testing one again answers
// the bits the mailbox would have kept. Every other record goes through
// leaf_distance() in list order, with the best so far as it stands there.
class leaflanes {
public:
    // Floats the block of a null-terminated list takes, or of a list of n
    // records.
    static size_t floats(cubeinfo *const *list);
    static size_t floats(size_t n) { return 4 + (n + 3) / 4 * 16; }
    static void fill(cubeinfo *const *list, float *block);

    // What every group tests a line with, set once per walk step rather
    // than once per leaf.
    struct query {
        line const *l;
        float dd, tmin;
#if defined(__SSE2__)
        __m128 ox, oy, oz, dx, dy, dz, four_a, two_a, lo;
#endif
        query(line const &ln, float dd_, float tmin_);
    };
    // As leaf_scan() over the list the block was filled from.
    // (Inlined into the walk: a call per leaf costs as much as a group's
    // test.)
    __attribute__((always_inline)) static void scan(float const *block, cubeinfo *const *list, query const &q,
                                                    unsigned serial, float &best, object *&hit);
    static void scan(float const *block, cubeinfo *const *list, line const &l, float dd, float tmin,
                     unsigned serial, float &best, object *&hit)
    {
        scan(block, list, query(l, dd, tmin), serial, best, hit);
    }
};

inline leaflanes::query::query(line const &ln, float dd_, float tmin_) : l(&ln), dd(dd_), tmin(tmin_)
{
#if defined(__SSE2__)
    ox = _mm_set1_ps(ln.origin.x);
    oy = _mm_set1_ps(ln.origin.y);
    oz = _mm_set1_ps(ln.origin.z);
    dx = _mm_set1_ps(ln.direction.x);
    dy = _mm_set1_ps(ln.direction.y);
    dz = _mm_set1_ps(ln.direction.z);
    four_a = _mm_set1_ps(4.0f * dd);
    two_a = _mm_set1_ps(2.0f * dd);
    lo = _mm_set1_ps(tmin);
#endif
}

inline void leaflanes::scan(float const *block, cubeinfo *const *list, query const &q, unsigned serial,
                            float &best, object *&hit)
{
    unsigned n;
    std::memcpy(&n, block, sizeof n);
    bool mixed = block[1] != 0.0f;
    line const &l = *q.l;
    float const dd = q.dd, tmin = q.tmin;
#if defined(__SSE2__)
    float const *g = block + 4;
    // nearroot() of sphere_hit() lane by lane; a blend keeps a lane's value
    // where its mask is set.
    auto pick = [](__m128 m, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); };
    const __m128 two = _mm_set1_ps(2.0f), big = _mm_set1_ps(infinity), none = _mm_set1_ps(-1.0f);
    const __m128 zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    cubeinfo *win = nullptr;
    for (unsigned i = 0; i < n; i += 4, g += 16) {
        __m128 ocx = _mm_sub_ps(q.ox, _mm_loadu_ps(g));
        __m128 ocy = _mm_sub_ps(q.oy, _mm_loadu_ps(g + 4));
        __m128 ocz = _mm_sub_ps(q.oz, _mm_loadu_ps(g + 8));
        __m128 b = _mm_mul_ps(
            two, _mm_add_ps(_mm_add_ps(_mm_mul_ps(q.dx, ocx), _mm_mul_ps(q.dy, ocy)), _mm_mul_ps(q.dz, ocz)));
        __m128 c = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(ocx, ocx), _mm_mul_ps(ocy, ocy)), _mm_mul_ps(ocz, ocz)),
                              _mm_loadu_ps(g + 12));
        __m128 disc = _mm_sub_ps(_mm_mul_ps(b, b), _mm_mul_ps(q.four_a, c));
        __m128 ok = _mm_cmpge_ps(disc, zero);
        int live = _mm_movemask_ps(ok);
        alignas(16) float w[4];
        if (live) {
            __m128 s = _mm_sqrt_ps(disc);
            __m128 t1 = _mm_div_ps(_mm_sub_ps(_mm_xor_ps(b, sign), s), q.two_a);
            __m128 near = _mm_and_ps(_mm_cmpgt_ps(t1, q.lo), _mm_cmplt_ps(t1, big));
            __m128 r = pick(near, t1, big);
            // The far root is never below the near one (s is not negative),
            // so it changes only lanes whose near root does not count.
            if ((_mm_movemask_ps(near) & live) != live) {
                __m128 t2 = _mm_div_ps(_mm_sub_ps(s, b), q.two_a);
                r = pick(_mm_and_ps(_mm_cmpgt_ps(t2, q.lo), _mm_cmplt_ps(t2, r)), t2, r);
            }
            r = pick(_mm_cmpeq_ps(r, big), none, r);
            r = pick(ok, r, none);
            _mm_store_ps(w, r);
            live = _mm_movemask_ps(_mm_cmpgt_ps(r, zero));
        }
        if (!mixed) {
            // Only lanes above 0 can win; padding lanes never are. The
            // winner's record is read once, at the end.
            for (; live; live &= live - 1) {
                int j = __builtin_ctz((unsigned)live);
                if (w[j] < best) {
                    best = w[j];
                    win = list[i + j];
                }
            }
            continue;
        }
        unsigned e = n - i < 4 ? n - i : 4;
        for (unsigned j = 0; j < e; j++) {
            cubeinfo *rec = list[i + j];
            float v;
            if (rec->sphere()) {
                if (!((live >> j) & 1)) continue;
                v = w[j];
            } else {
                v = leaf_distance(rec, l, dd, tmin, serial, best);
            }
            if (v > 0.0f && v < best) {
                best = v;
                win = rec;
            }
        }
    }
    if (win) hit = win->obj;
#else
    (void)mixed;
    for (unsigned i = 0; i < n; i++) {
        cubeinfo *rec = list[i];
        float v = rec->sphere() ? sphere_hit(rec->ctr, rec->rr, l, dd, tmin)
                                : leaf_distance(rec, l, dd, tmin, serial, best);
        if (v > 0.0f && v < best) {
            best = v;
            hit = rec->obj;
        }
    }
#endif
}

class leafgrid {
public:
    // The fewest spheres for which a leaf is worth a grid.
    static constexpr int crowd = 48;
    // The most cell entries a grid holds for each of its spheres, on the
    // average: a sphere as wide as a cell, with the filing margin, meets
    // three cells along each axis. Where spheres are nested, duplicated or
    // overlap, each would be filed in most cells, and the grid would grow
    // with the square of their number.
    static constexpr int spread = 27;

    // Sorts the spheres of a null-terminated list (records of the array at
    // base, in increasing order) into the grid; false, with nothing kept,
    // when the list does not suit one: too few spheres, more than `spread`
    // entries a sphere, cells holding more than an eighth of the spheres
    // on the average (a line would meet most of them anyway), tables of
    // more than `room` bytes, or, given the box `served`, a grid that lines
    // starting in that box could not use (usable()): a grid of spheres
    // small against their distance from the lines' origins, whose rounding
    // outgrows its margin, would only add its cost to the plain loop's.
    // Given the box `through` of the leaf whose walk would ask it, a grid
    // that lines through that box are expected to cost more than the
    // leaf's lanes (cost()) is refused too. All of it is counted before
    // anything is allocated.
    bool build(cubeinfo *const *list, cubeinfo *base, size_t room, cube const *served = nullptr,
               cube const *through = nullptr);
    // Whether any grid could pay for lines through the box `through`
    // (the leaf's), given the `spheres` of the list: a line meets the boxes
    // of some spheres whatever the cells; where those alone cost more than
    // the lanes (spheres wider than the leaf, or copies of one another), no
    // grid can. Stops reading the list as soon as it can tell.
    static bool may_pay(cubeinfo *const *list, size_t spheres, cube const &through);
    // What a line is expected to cost the grid, in spheres tested by a
    // leaf's lanes (a quarter of a group's pass): the call's own work (the
    // line's rounding bound, its range through the grid) and each cell it
    // crosses and each sphere it tests, one at a time through the mailbox.
    // A leaf's lanes cost it one such test a sphere.
    static double cost(double cells, double spheres) { return 80 + 8 * cells + 5 * spheres; }
    // The bytes the grid takes, its own record included.
    size_t bytes() const
    {
        return start.empty() ? sizeof(leafgrid) : footprint(start.size() - 1, items.size(), others.size() - 1);
    }
    // The entries of its cells.
    size_t entries() const { return items.size(); }
    // As leaf_scan() over the list the grid was built from.
    void nearest(cubeinfo *const *list, line const &l, float dd, float tmin, unsigned serial, float &best,
                 object *&hit) const
    {
        if (!answer(l, dd, tmin, serial, best, hit)) leaf_scan(list, l, dd, tmin, serial, best, hit);
    }
    // The same for a line the grid can be used for; false, with nothing
    // done, for any other, which the caller's own loop over the list
    // answers (its lane block, where the leaf has one).
    bool answer(line const &l, float dd, float tmin, unsigned serial, float &best, object *&hit) const;
    // Whether a line is traced through the grid rather than by the plain
    // loop (its rounding bound fits the grid's margin).
    bool usable(line const &l) const;

private:
    static size_t footprint(size_t cells, size_t entries, size_t others)
    {
        return sizeof(leafgrid) + (cells + 1 + entries) * sizeof(unsigned) + (others + 1) * sizeof(cubeinfo *);
    }
    // The bound on how far a line the sphere formula reports as a hit may
    // pass outside the sphere, or a negative value when the line's sizes
    // are outside what the bound covers.
    double slack(line const &l, double *ocmax) const;
    // That bound for lines whose origin lies within oc of the centres.
    double slack(double oc) const;
    // Whether a line of bound e is traced through the grid.
    bool within_margin(double e) const { return e >= 0 && e <= margin; }
    int cellof(int ax, double x) const;
    void test(unsigned cell, line const &l, float dd, float tmin, unsigned serial, float &best,
              cubeinfo *&win) const;

    cubeinfo *base = nullptr;
    // Grid box and cells; a cell (i, j, k) is cells i..i+1 along x etc. of
    // side cs.
    double g0[3] = {0, 0, 0}, g1[3] = {0, 0, 0}, cs[3] = {1, 1, 1}, inv[3] = {1, 1, 1};
    int n[3] = {1, 1, 1};
    // Registration margin around every sphere's box, and the sizes the
    // rounding bound of a query needs.
    double margin = 0;
    double rrmin = 0, rmax = 0;
    double mid[3] = {0, 0, 0}, halfdiag = 0;
    std::vector<unsigned> start; // per cell, into items; one past the last
    std::vector<unsigned> items; // record indices into base
    std::vector<cubeinfo *> others; // the records that are not spheres, null-terminated
};

// A leaf with its grid; the walk tells it by oct_el::crowded. Leaves that
// list the same records share one grid: a sheet or a line of spheres, each
// sphere wider than the leaves across it, lists its spheres again in every
// leaf of a stack, and a grid is a function of the list alone.
class oct_crowdleaf : public oct_leaflist {
public:
    oct_crowdleaf(cubeinfo **l, std::shared_ptr<leafgrid const> g) : oct_leaflist(l), grid(std::move(g))
    {
        crowded = true;
    }
    std::shared_ptr<leafgrid const> grid;
};

#endif
