// The grid of a crowded leaf. Why its answer is the plain loop's:
//
// The plain loop keeps, among the records whose distance w is above 0 and
// below the best of earlier cells, the smallest w, the first in list order
// among equal ones. Lists hold their records in increasing address order, so
// that is the smallest (w, address) pair; any order of testing that compares
// pairs finds it, provided every record that could hold it is tested. A
// record that is never tested here is tested afresh by a later cell, with
// the same result, and a sphere's test has no side effect; the other records
// are all tested, in list order, as the loop tests them.
//
// Which spheres could hold it: the float formula answers a hit only when the
// line passes within sqrt(rr) + e of the centre, e bounding its rounding
// (slack() below, from the error of each operation of sphere_hit), and every
// root it answers lies within (r + e) / |d| plus rounding of the parameter
// t_c of the point nearest the centre. A sphere is filed in every cell its
// box widened by `margin` meets, and the grid is used only for lines whose e
// is within the margin, so the point of the line at t_c lies in a cell that
// holds the sphere. The walk visits every cell the line crosses (widened by
// a tolerance far above the double rounding of the walk) for parameters from
// tmin less the largest such offset to the best w found so far plus it.
#include "geometry/leafgrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const double unit = 1.0 / 16777216.0; // the float rounding unit, 2^-24

// Sizes within which slack()'s bound holds: no float of the formula
// overflows and none underflows to a loss that matters.
const double least_dd = 1e-12, most_dd = 1e12, most_oc = 1e12, most_rr = 1e24;

double len(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

// Lines through a convex body, in every place and direction alike: the
// share of them that meet a convex part of it is the ratio of the two
// surfaces. `within` holds the body's box; the part is the box lo..hi
// clipped to it. A body without surface (a flat or empty box) gives every
// part the whole share.
struct linechance {
    double lo[3], hi[3], whole;
    explicit linechance(cube const &within)
        : lo{within.x0, within.y0, within.z0}, hi{within.x1, within.y1, within.z1},
          whole(halfsurface(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]))
    {
    }
    static double halfsurface(double a, double b, double c) { return a * b + b * c + c * a; }
    double operator()(double const a[3], double const b[3]) const
    {
        if (!(whole > 0)) return 1;
        double s[3];
        for (int k = 0; k < 3; k++) {
            s[k] = std::min(b[k], hi[k]) - std::max(a[k], lo[k]);
            if (!(s[k] > 0)) s[k] = 0;
        }
        return halfsurface(s[0], s[1], s[2]) / whole;
    }
};

} // namespace

bool leafgrid::may_pay(cubeinfo *const *list, size_t spheres, cube const &through)
{
    linechance chance(through);
    double met = 0, most = (double)spheres;
    // (At least one cell is crossed.)
    if (cost(1, 0) > most) return false;
    for (; *list; ++list) {
        cubeinfo const &c = **list;
        if (!c.sphere()) continue;
        double r = std::sqrt((double)c.rr), q[3] = {c.ctr.x, c.ctr.y, c.ctr.z};
        double a[3] = {q[0] - r, q[1] - r, q[2] - r}, b[3] = {q[0] + r, q[1] + r, q[2] + r};
        met += chance(a, b);
        if (cost(1, met) > most) return false;
    }
    return true;
}

bool leafgrid::build(cubeinfo *const *list, cubeinfo *b, size_t room, cube const *served, cube const *through)
{
    base = b;
    others.clear();
    start.clear();
    items.clear();
    size_t spheres = 0, nothers = 0;
    double lo[3], hi[3];
    rrmin = most_rr;
    rmax = 0;
    for (int a = 0; a < 3; a++) {
        lo[a] = HUGE_VAL;
        hi[a] = -HUGE_VAL;
    }
    cubeinfo const *prev = nullptr;
    for (cubeinfo *const *p = list; *p; ++p) {
        cubeinfo const &c = **p;
        // The tie rule compares addresses as list positions.
        if (prev && !(prev < &c)) return false;
        prev = &c;
        if (!c.sphere()) {
            nothers++;
            continue;
        }
        spheres++;
        double q[3] = {c.ctr.x, c.ctr.y, c.ctr.z};
        if (!(c.rr <= most_rr)) return false;
        for (int a = 0; a < 3; a++) {
            if (!(std::fabs(q[a]) <= most_oc)) return false;
            lo[a] = std::min(lo[a], q[a]);
            hi[a] = std::max(hi[a], q[a]);
        }
        rrmin = std::min(rrmin, (double)c.rr);
        rmax = std::max(rmax, std::sqrt((double)c.rr));
    }
    if (spheres < (size_t)crowd) return false;
    for (int a = 0; a < 3; a++) mid[a] = 0.5 * (lo[a] + hi[a]);
    halfdiag = 0.5 * len(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);

    // About one sphere per cell, the cells as near cubes as the box allows.
    double ext[3], vol = 1;
    for (int a = 0; a < 3; a++) {
        ext[a] = hi[a] - lo[a] + 2 * rmax;
        if (!(ext[a] > 0)) return false;
        vol *= ext[a];
    }
    double side = std::cbrt(vol / (double)spheres);
    double least = HUGE_VAL;
    for (int a = 0; a < 3; a++) {
        n[a] = (int)std::min(64.0, std::max(1.0, std::floor(ext[a] / side + 0.5)));
        least = std::min(least, ext[a] / n[a]);
    }
    margin = least / 8;
    if (served) {
        // The farthest corner of the box from the grid's middle, and the
        // spheres as far again beyond it.
        double far[3];
        double const c0[3] = {served->x0, served->y0, served->z0}, c1[3] = {served->x1, served->y1, served->z1};
        for (int a = 0; a < 3; a++) far[a] = std::max(std::fabs(c0[a] - mid[a]), std::fabs(c1[a] - mid[a]));
        if (!within_margin(slack(len(far[0], far[1], far[2]) + halfdiag))) return false;
    }
    for (int a = 0; a < 3; a++) {
        g0[a] = lo[a] - rmax - margin;
        cs[a] = (ext[a] + 2 * margin) / n[a];
        inv[a] = 1 / cs[a];
        g1[a] = g0[a] + cs[a] * n[a];
    }

    // The cells each sphere is filed in, widened by the margin.
    auto span = [&](cubeinfo const &c, int k0[3], int k1[3]) {
        double h = std::sqrt((double)c.rr) + margin;
        double q[3] = {c.ctr.x, c.ctr.y, c.ctr.z};
        for (int a = 0; a < 3; a++) {
            k0[a] = cellof(a, q[a] - h);
            k1[a] = cellof(a, q[a] + h);
        }
    };
    // Counted before anything is allocated: a list the grid does not pay
    // for costs no more than a look at each of its records.
    unsigned ncells = (unsigned)(n[0] * n[1] * n[2]);
    size_t total = 0;
    // The spheres a line through the leaf is expected to test: those filed
    // in the cells it crosses; and the cells it crosses there.
    linechance chance(through ? *through : cube(vec(0, 0, 0)));
    double met = 0;
    for (cubeinfo *const *p = list; *p; ++p) {
        if (!(*p)->sphere()) continue;
        int k0[3], k1[3];
        span(**p, k0, k1);
        total += (size_t)(k1[0] - k0[0] + 1) * (size_t)(k1[1] - k0[1] + 1) * (size_t)(k1[2] - k0[2] + 1);
        if (total > (size_t)spread * spheres) return false;
        if (through) {
            double a[3], c[3];
            for (int k = 0; k < 3; k++) {
                a[k] = g0[k] + k0[k] * cs[k];
                c[k] = g0[k] + (k1[k] + 1) * cs[k];
            }
            met += chance(a, c);
        }
    }
    // A grid pays where a line meets few of the spheres, so where a cell
    // holds few of them.
    if (total * 8 > spheres * ncells) return false;
    if (through) {
        // The cells a line crosses within the leaf, by the same chances:
        // the cells' parts of the leaf's surface, added up per axis (m
        // cells along an axis, the leaf's sides s within the grid).
        double m[3], s[3];
        for (int k = 0; k < 3; k++) {
            double lo = std::max(chance.lo[k], g0[k]), hi = std::min(chance.hi[k], g1[k]);
            s[k] = std::max(0.0, hi - lo);
            m[k] = s[k] > 0 ? std::ceil((hi - g0[k]) * inv[k]) - std::floor((lo - g0[k]) * inv[k]) : 1;
        }
        double crossed = 1;
        if (chance.whole > 0) crossed = (s[0] * s[1] * m[2] + s[1] * s[2] * m[0] + s[2] * s[0] * m[1]) / chance.whole;
        if (cost(crossed, met) > (double)spheres) return false;
    }
    if (footprint(ncells, total, nothers) > room) return false;

    others.reserve(nothers + 1);
    for (cubeinfo *const *p = list; *p; ++p)
        if (!(*p)->sphere()) others.push_back(*p);
    others.push_back(nullptr);
    start.assign(ncells + 1, 0);
    items.resize(total);
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1)
            for (unsigned c = 0; c < ncells; c++) start[c + 1] += start[c];
        for (cubeinfo *const *p = list; *p; ++p) {
            if (!(*p)->sphere()) continue;
            unsigned i = (unsigned)(*p - base);
            int k0[3], k1[3];
            span(**p, k0, k1);
            for (int z = k0[2]; z <= k1[2]; z++)
                for (int y = k0[1]; y <= k1[1]; y++)
                    for (int x = k0[0]; x <= k1[0]; x++) {
                        unsigned cell = (unsigned)((z * n[1] + y) * n[0] + x);
                        // The first pass counts into the next cell's slot,
                        // the second fills from the cell's start upwards
                        // (start moves on and is put back below).
                        if (pass == 0) start[cell + 1]++;
                        else items[start[cell]++] = i;
                    }
        }
    }
    for (unsigned c = ncells; c > 0; c--) start[c] = start[c - 1];
    start[0] = 0;
    return true;
}

int leafgrid::cellof(int ax, double x) const
{
    double k = std::floor((x - g0[ax]) * inv[ax]);
    if (!(k >= 0)) return 0;
    if (k >= n[ax] - 1) return n[ax] - 1;
    return (int)k;
}

double leafgrid::slack(line const &l, double *ocmax) const
{
    double o[3] = {l.origin.x, l.origin.y, l.origin.z};
    double dd = len(l.direction.x, l.direction.y, l.direction.z);
    dd *= dd;
    double oc = len(o[0] - mid[0], o[1] - mid[1], o[2] - mid[2]) + halfdiag;
    *ocmax = oc;
    if (!(dd >= least_dd && dd <= most_dd)) return -1;
    return slack(oc);
}

double leafgrid::slack(double oc) const
{
    if (!(oc <= most_oc)) return -1;
    // With oc the centre as the formula sees it (o - c rounded), a tangent
    // may pass as a hit up to perp^2 <= rr (1 + 8u) + 20u |oc|^2: the
    // rounding of b^2 and of 4ac, of a, b and c each. The shift of the
    // centre by the rounding of o - c adds 2u |oc|; underflow adds the last
    // few units.
    double x = 20 * unit * oc * oc + 1e-30 * (1 + oc);
    double e = 4 * unit * rmax + x / (std::sqrt(rrmin + x) + std::sqrt(rrmin)) + 2 * unit * oc;
    return 1.25 * e;
}

void leafgrid::test(unsigned cell, line const &l, float dd, float tmin, unsigned serial, float &best,
                    cubeinfo *&win) const
{
    for (unsigned k = start[cell], e = start[cell + 1]; k < e; k++) {
        cubeinfo *c = base + items[k];
        float w = leaf_distance(c, l, dd, tmin, serial, best);
        if (w > 0.0f && (w < best || (w == best && win && c < win))) {
            best = w;
            win = c;
        }
    }
}

bool leafgrid::usable(line const &l) const
{
    double oc;
    double e = slack(l, &oc);
    return within_margin(e);
}

bool leafgrid::answer(line const &l, float dd, float tmin, unsigned serial, float &best, object *&hit) const
{
    double ocmax;
    double e = slack(l, &ocmax);
    if (!within_margin(e)) return false;
    float b = best;
    cubeinfo *win = nullptr;
    for (cubeinfo *const *p = others.data(); *p; ++p) {
        cubeinfo *c = *p;
        float w = leaf_distance(c, l, dd, tmin, serial, b);
        if (w > 0.0f && w < b) {
            b = w;
            win = c;
        }
    }

    double o[3] = {l.origin.x, l.origin.y, l.origin.z};
    double d[3] = {l.direction.x, l.direction.y, l.direction.z};
    double dl = len(d[0], d[1], d[2]);
    // How far before tmin, and past a distance, the nearest point to a
    // centre may lie when the formula answers a root beyond tmin (or at
    // that distance).
    double reach = (rmax + e + 4 * unit * ocmax) * (1 + 1e-6) / dl;
    double t0 = (double)tmin - 8 * unit * std::fabs((double)tmin) - reach;
    auto upto = [&](float w) { return (double)w + 8 * unit * std::fabs((double)w) + reach; };
    double t1 = upto(b);
    double eta = margin / 8;

    for (int a = 0; a < 3; a++) {
        if (d[a] == 0) {
            if (o[a] < g0[a] - eta || o[a] > g1[a] + eta) t1 = -HUGE_VAL;
            continue;
        }
        double ta = (g0[a] - eta - o[a]) / d[a], tb = (g1[a] + eta - o[a]) / d[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 <= t1) {
        // Slabs across the axis the line runs most along, in the line's
        // order, so that a hit ends the walk early; within a slab, the cells
        // the line crosses row by row.
        int A = 0;
        for (int a = 1; a < 3; a++)
            if (std::fabs(d[a]) > std::fabs(d[A])) A = a;
        int B = (A + 1) % 3, C = (A + 2) % 3;
        int stride[3] = {1, n[0], n[0] * n[1]};
        double xa = o[A] + d[A] * t0, xb = o[A] + d[A] * t1;
        int ka = cellof(A, std::min(xa, xb) - eta), kb = cellof(A, std::max(xa, xb) + eta);
        int step = d[A] > 0 ? 1 : -1;
        int k = step > 0 ? ka : kb, kend = (step > 0 ? kb : ka) + step;
        auto range = [&](int ax, double s0, double s1, int *j0, int *j1) {
            double p = o[ax] + d[ax] * s0, q = o[ax] + d[ax] * s1;
            *j0 = cellof(ax, std::min(p, q) - eta);
            *j1 = cellof(ax, std::max(p, q) + eta);
        };
        auto within = [&](int ax, int j, double *s0, double *s1) {
            if (d[ax] == 0) return *s0 <= *s1;
            double p = (g0[ax] + j * cs[ax] - eta - o[ax]) / d[ax];
            double q = (g0[ax] + (j + 1) * cs[ax] + eta - o[ax]) / d[ax];
            if (p > q) std::swap(p, q);
            *s0 = std::max(*s0, p);
            *s1 = std::min(*s1, q);
            return *s0 <= *s1;
        };
        for (; k != kend; k += step) {
            double s0 = t0, s1 = t1;
            if (!within(A, k, &s0, &s1)) {
                if (s0 > t1) break;
                continue;
            }
            int jb0, jb1;
            range(B, s0, s1, &jb0, &jb1);
            for (int jb = jb0; jb <= jb1; jb++) {
                double q0 = s0, q1 = s1;
                if (!within(B, jb, &q0, &q1)) continue;
                int jc0, jc1;
                range(C, q0, q1, &jc0, &jc1);
                for (int jc = jc0; jc <= jc1; jc++)
                    test((unsigned)(k * stride[A] + jb * stride[B] + jc * stride[C]), l, dd, tmin, serial, b, win);
            }
            t1 = std::min(t1, upto(b));
        }
    }
    if (win) {
        best = b;
        hit = win->obj;
    }
    return true;
}

// ---------------------------------------------------------------- lanes

size_t leaflanes::floats(cubeinfo *const *list)
{
    size_t n = 0;
    while (list[n]) n++;
    return floats(n);
}

void leaflanes::fill(cubeinfo *const *list, float *block)
{
    unsigned n = 0;
    bool mixed = false;
    for (; list[n]; n++) mixed = mixed || !list[n]->sphere();
    std::memcpy(block, &n, sizeof n);
    block[1] = mixed ? 1.0f : 0.0f;
    block[2] = block[3] = 0.0f;
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float *g = block + 4;
    for (unsigned i = 0; i < (n + 3) / 4 * 4; i++) {
        float *grp = g + i / 4 * 16;
        unsigned j = i % 4;
        cubeinfo const *c = i < n ? list[i] : nullptr;
        bool sp = c && c->sphere();
        grp[j] = sp ? c->ctr.x : 0.0f;
        grp[4 + j] = sp ? c->ctr.y : 0.0f;
        grp[8 + j] = sp ? c->ctr.z : 0.0f;
        grp[12 + j] = sp ? c->rr : nan;
    }
}
