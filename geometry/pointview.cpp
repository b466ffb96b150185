#include "geometry/pointview.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/objects.h"
#include "geometry/octcells.h"
#include "geometry/shape.h"
#include "geometry/sphere_hit.h"

namespace {

// The sphere formula's discriminant b^2 - 4ac, with b = 2 fl(u.oc),
// c = fl(fl(oc.oc) - rr), a = fl(u.u), is formed in float steps whose
// roundings, each at most 2^-24 of its value, add up to less than
// 15.1 * 2^-24 |u|^2 |oc|^2 (the dot products' 3 * 2^-24 of the sum of
// their terms' sizes, bounded by |u| |oc|, doubled in b^2, and the
// products' and the difference's own). The exact discriminant is
// -4 |u|^2 (D^2 - rr), D the distance of the sphere's centre from the line.
// So where D^2 - rr exceeds this allowance of |oc|^2, eleven times that
// bound, the float discriminant is negative and the formula answers no
// crossing. (|oc|^2 of at least 1e-20 keeps the absolute errors of
// underflow far below the allowance, and of at most 1e36 keeps every step
// finite.)
constexpr double allowance = 1e-5;

// A sphere ahead of the eye is met no nearer than |oc| - r along the line,
// in the line's own length. The formula's roots fall short of the exact
// ones by its roundings, which near a tangent grow as the square root of
// the discriminant's: at most about 4 sqrt(2^-24) |oc|, 1e-3 |oc|. A
// hundredth of |oc| short of |oc| - r no crossing of the sphere is found.
constexpr double shortfall = 1e-2;

// Directions are filed by the face of the cube their largest coordinate
// points at (+x, -x, +y, -y, +z, -z), and on it by the other two
// coordinates over the largest one's size: s and t, each between -1 and 1.
// The two coordinates of each axis's face, in that order.
constexpr int face_s[3] = {1, 0, 0}, face_t[3] = {2, 2, 1};

} // namespace

bool pointview::build(vec const &eye, std::vector<cubeinfo const *> const &spheres)
{
    *this = pointview();
    size_t ns = spheres.size();
    if (ns > (size_t)most_spheres) return false;
    int n = ns <= 1024 ? 64 : 128;
    // A view whose cells would list far more than a few spheres each
    // proves too little to be worth its memory and its build.
    size_t most = 16 * ns + 65536;
    float h = (float)(n / 2);

    std::vector<target> ts(ns);
    std::vector<found> fs(ns);
    std::vector<unsigned> order(ns);
    for (size_t i = 0; i < ns; i++) {
        cubeinfo const *c = spheres[i];
        vec oc = eye - c->ctr; // as the sphere formula forms it
        double ox = oc.x, oy = oc.y, oz = oc.z;
        double oo = ox * ox + oy * oy + oz * oz;
        if (!(oo >= 1e-20 && oo <= 1e36)) return false;
        double rr = c->rr;
        // The sine squared of the angle between a line missed by the
        // allowance and the line of sight to the centre; a sphere seen so
        // wide is too near the eye to leave much unlisted.
        if (!(rr / oo + allowance < 0.25)) return false;
        double near = std::sqrt(oo) * (1.0 - shortfall) - std::sqrt(rr);
        ts[i] = {c->ctr, c->rr, ox, oy, oz, oo - rr - allowance * oo, near > 0.0 ? near * near : -1.0};
        cube b; // the box the tree placed it by
        if (!c->obj || c->obj->myshape->cubes(&b) != 1) return false;
        fs[i] = {c->obj, b, boxsize(b)};
        order[i] = (unsigned)i;
    }
    // Nearest first, so that a line's look stops at the first sphere
    // beyond its end; the record order among equals.
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) { return ts[a].near2 < ts[b].near2; });

    std::vector<std::pair<unsigned, unsigned>> cells; // (cell, target)
    cells.reserve(std::min(most, 8 * ns));
    for (unsigned k = 0; k < ns; k++) {
        target const &g = ts[order[k]];
        double oo = g.ox * g.ox + g.oy * g.oy + g.oz * g.oz;
        double s2 = (double)g.rr / oo + allowance;
        double len = std::sqrt(oo);
        // Only the directions towards the sphere: a line pointing as near
        // straight away from it has no crossing beyond the eye (clear()).
        // Such a direction lies within the chord 2 sin(th/2) =
        // sqrt(2 - 2 cos th) of the unit vector a towards the centre on
        // every coordinate, th the angle whose sine squared is s2, 1e-4
        // more for the roundings of the bounds below and of a line's own
        // face coordinates. On a face its largest coordinate is at least
        // 1/sqrt(3) of its length: its s and t are bounded by interval
        // division.
        double const a[3] = {-g.ox / len, -g.oy / len, -g.oz / len};
        double chord = std::sqrt(2.0 - 2.0 * std::sqrt(1.0 - s2)) + 1e-4;
        for (int f = 0; f < 6; f++) {
            int m = f / 2;
            double sg = (f & 1) ? -1.0 : 1.0;
            double dlo = std::max(sg * a[m] - chord, 0.577), dhi = sg * a[m] + chord;
            if (!(dlo <= dhi)) continue;
            int lo[2] = {0, 0}, hi[2] = {0, 0};
            int const ax[2] = {face_s[m], face_t[m]};
            bool meets = true;
            for (int q = 0; q < 2 && meets; q++) {
                double A = a[ax[q]] - chord, B = a[ax[q]] + chord;
                double vlo = std::max(-1.0, std::min(A / dlo, A / dhi) - 1e-4);
                double vhi = std::min(1.0, std::max(B / dlo, B / dhi) + 1e-4);
                meets = vlo <= vhi;
                lo[q] = std::min(n - 1, std::max(0, (int)std::floor((vlo + 1.0) * h)));
                hi[q] = std::min(n - 1, std::max(0, (int)std::floor((vhi + 1.0) * h)));
            }
            if (!meets) continue;
            for (int j = lo[1]; j <= hi[1]; j++)
                for (int i = lo[0]; i <= hi[0]; i++) {
                    if (cells.size() >= most) return false;
                    cells.push_back({(unsigned)((f * n + j) * n + i), k});
                }
        }
    }
    // Listed by cell, each cell's spheres nearest first.
    std::vector<unsigned> at((size_t)6 * n * n + 1, 0);
    for (auto const &c : cells) at[c.first + 1]++;
    for (size_t c = 1; c < at.size(); c++) at[c] += at[c - 1];
    std::vector<unsigned> put(at.begin(), at.end() - 1);
    std::vector<unsigned> list(cells.size());
    for (auto const &c : cells) list[put[c.first]++] = c.second;

    targets.resize(ns);
    founds.resize(ns);
    for (unsigned k = 0; k < ns; k++) {
        targets[k] = ts[order[k]];
        founds[k] = fs[order[k]];
    }
    side = n;
    half = h;
    first = std::move(at);
    listed = std::move(list);
    return true;
}

pointview::look pointview::cell(line const &l) const
{
    vec const &u = l.direction;
    float ux = std::fabs(u.x), uy = std::fabs(u.y), uz = std::fabs(u.z);
    int f;
    float m, s, t;
    if (ux >= uy && ux >= uz) {
        f = u.x > 0.0f ? 0 : 1, m = ux, s = u.y, t = u.z;
    } else if (uy >= uz) {
        f = u.y > 0.0f ? 2 : 3, m = uy, s = u.x, t = u.z;
    } else {
        f = u.z > 0.0f ? 4 : 5, m = uz, s = u.x, t = u.y;
    }
    float k = half / m;
    int i = std::min(side - 1, std::max(0, (int)(s * k + half)));
    int j = std::min(side - 1, std::max(0, (int)(t * k + half)));
    unsigned c = (unsigned)((f * side + j) * side + i);
    look v;
    v.at = listed.data() + first[c];
    v.stop = listed.data() + first[c + 1];
    v.dx = u.x, v.dy = u.y, v.dz = u.z;
    v.nn = v.dx * v.dx + v.dy * v.dy + v.dz * v.dz;
    return v;
}

// For each listed sphere: |u|^2 D^2 = |u|^2 |oc|^2 - w^2, w = u.oc, and
// clear of the allowance the line has no crossing. A line that comes
// nearer points nearly straight at the sphere or straight away from it
// (within 30 degrees). Away (w > 0, and then far above the float dot
// product's rounding) b is positive; as 4ac is too, the float
// discriminant is at most fl(b b), whose float root is |b|, so both roots
// are at most 0. Otherwise the formula itself, as the walk would ask it.
// A sphere whose crossings lie beyond a distance d (near2 above d^2 |u|^2,
// with room for the roundings of both) is passed, and so is every later
// one.

bool pointview::clear(line const &l, float dd, float tmin, float end) const
{
    look v = cell(l);
    if (v.at == v.stop) return true;
    double far2 = (double)end * (double)end * v.nn * 1.00001;
    for (; v.at < v.stop; ++v.at) {
        target const &g = targets[*v.at];
        if (g.near2 > far2) break;
        double w = v.dx * g.ox + v.dy * g.oy + v.dz * g.oz;
        if (w * w < v.nn * g.gap || w > 0.0) continue;
        float x = sphere_hit(g.ctr, g.rr, l, dd, tmin);
        if (0.0f < x && x < end) return false;
    }
    return true;
}

bool pointview::nearest(line const &l, float dd, float tmin, float &t, object *&hit) const
{
    look v = cell(l);
    float best = infinity;
    target const *win = nullptr;
    bool tie = false;
    for (; v.at < v.stop; ++v.at) {
        target const &g = targets[*v.at];
        if (best < infinity && g.near2 > (double)best * (double)best * v.nn * 1.00001) break;
        double w = v.dx * g.ox + v.dy * g.oy + v.dz * g.oz;
        if (w * w < v.nn * g.gap || w > 0.0) continue;
        float x = sphere_hit(g.ctr, g.rr, l, dd, tmin);
        if (x > 0.0f && x < best) {
            best = x;
            win = &g;
            tie = false;
        } else if (x > 0.0f && x == best) {
            tie = true;
        }
    }
    if (tie) return false;
    found const *won = win ? &founds[win - targets.data()] : nullptr;
    if (won && !walk_finds(l, best, won->box, walk_margin(l, won->boxsize))) return false;
    t = best;
    hit = won ? won->obj : nullptr;
    return true;
}

void viewcache::reset()
{
    for (slot &s : slots) s = slot();
    last = nullptr;
    open = true;
}
