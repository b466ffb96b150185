// The radiosity stage.
#include "rendering/radiosity.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <unordered_map>

#include "geometry/console.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/pi.h"
#include "geometry/shapes.h"
#include "geometry/sphere_hit.h"
#include "rendering/membudget.h"
#include "rendering/render.h"
#include "rendering/stages.h"
#include "rendering/world.h"
#include "shading/blends.h"
#include "shading/surface.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

rgb gs_matrix::coefficient(int64_t i, int64_t j, e_subfacedata const *patches) const
{
    for (int64_t k = rowfirst[(size_t)i]; k < rowfirst[(size_t)i + 1]; k++)
        if (wholes[(size_t)k].col == j) return wholes[(size_t)k].c;
    return patches[i].reflectance * shared[i < j ? at(i, j) : at(j, i)];
}

void gs_matrix::firstsolve(e_subfacedata const *patches)
{
    for (int64_t i = 0; i < dim; i++) solution[(size_t)i] = patches[i].emission;
}

namespace {

// A colour in four lanes, the fourth idle: the sweep's products and
// differences are the rgb ones, lane by lane, a term in one instruction
// each.
typedef float lanes __attribute__((vector_size(16)));

inline lanes four(rgb const &c) { return lanes{c.red, c.green, c.blue, 0.0f}; }
inline lanes splat(float f) { return lanes{f, f, f, f}; }

} // namespace

void gs_matrix::solve(e_subfacedata const *patches)
{
    int64_t n = dim;
    if (n <= 0) return;
    // Row r's sum runs over its columns in order, the whole coefficients
    // taking their turn where they stand (the diagonal always one of them).
    // Right of the diagonal it waits for row r - 1 to finish, one addition
    // after the other; left of it, column j's term only needs x[j] final.
    // So each row keeps its sum open (t[r]), and once x[k - 1] is final,
    // while row k's own sum runs right of its diagonal, every later row
    // takes its term of column k - 1: the rows' additions do not wait on
    // one another, and both read the same panels, row k's lines and row
    // k - 1's next to them.
    std::vector<lanes> values((size_t)n), open((size_t)n), reflect((size_t)n);
    for (int64_t r = 0; r < n; r++) {
        values[(size_t)r] = four(solution[(size_t)r]);
        open[(size_t)r] = four(patches[r].emission);
        reflect[(size_t)r] = four(patches[r].reflectance);
    }
    lanes *x = values.data(), *t = open.data();
    lanes const *rho = reflect.data();
    // The wholes left of the diagonal by column (rows in order), and where
    // each row's wholes from its diagonal on begin.
    struct below {
        int64_t row;
        rgb c;
    };
    std::vector<int64_t> colfirst((size_t)n + 1, 0), upper((size_t)n);
    for (int64_t r = 0; r < n; r++) {
        int64_t k = rowfirst[(size_t)r];
        for (; k < rowfirst[(size_t)r + 1] && wholes[(size_t)k].col < r; k++)
            colfirst[(size_t)wholes[(size_t)k].col + 1]++;
        upper[(size_t)r] = k;
    }
    for (int64_t j = 0; j < n; j++) colfirst[(size_t)j + 1] += colfirst[(size_t)j];
    std::vector<below> lower((size_t)colfirst[(size_t)n]);
    {
        std::vector<int64_t> fill(colfirst.begin(), colfirst.end() - 1);
        for (int64_t r = 0; r < n; r++)
            for (int64_t k = rowfirst[(size_t)r]; k < upper[(size_t)r]; k++)
                lower[(size_t)fill[(size_t)wholes[(size_t)k].col]++] = below{r, wholes[(size_t)k].c};
    }

    for (int64_t k = 0; k < n; k++) {
        lanes s = t[k];
        if (k > 0) {
            // Column k - 1 of row k, the first whole of that column if any.
            below const *w = lower.data() + colfirst[(size_t)k - 1];
            if (w != lower.data() + colfirst[(size_t)k] && w->row == k) s -= four(w->c) * x[k - 1];
            else s -= rho[k] * splat(shared[at(k - 1, k)]) * x[k - 1];
        }
        lanes const rk = rho[k];
        whole const *wa = wholes.data() + upper[(size_t)k], *ea = wholes.data() + rowfirst[(size_t)k + 1];
        // The diagonal.
        s -= four(wa->c) * x[k];
        wa++;
        // Row k right of its diagonal (m as column) beside column k - 1
        // below row k (m as row).
        bool down = k > 0;
        below const *wb = down ? lower.data() + colfirst[(size_t)k - 1] : nullptr;
        below const *eb = down ? lower.data() + colfirst[(size_t)k] : nullptr;
        if (down && wb != eb && wb->row == k) wb++;
        lanes const xk = down ? x[k - 1] : lanes{};
        int64_t m = k + 1;
        while (m < n) {
            int64_t ca = wa != ea ? wa->col : n;
            int64_t cb = down && wb != eb ? wb->row : n;
            if (m == ca || m == cb) {
                if (m == ca) {
                    s -= four(wa->c) * x[m];
                    wa++;
                } else {
                    s -= rk * splat(shared[at(k, m)]) * x[m];
                }
                if (down) {
                    if (m == cb) {
                        t[m] -= four(wb->c) * xk;
                        wb++;
                    } else {
                        t[m] -= rho[m] * splat(shared[at(k - 1, m)]) * xk;
                    }
                }
                m++;
                continue;
            }
            int64_t stop = (m | 15) + 1;
            if (ca < stop) stop = ca;
            if (cb < stop) stop = cb;
            // The lines of a row lie a panel apart, too far for the
            // hardware to guess: ask for one a few panels ahead.
            if (m + 128 < n) __builtin_prefetch(shared + at(k, m + 128));
            float const *ra = shared + at(k, m);
            lanes const *xm = x + m;
            int64_t len = stop - m;
            if (down) {
                float const *rb = ra - 16;
                lanes *tm = t + m;
                lanes const *pm = rho + m;
                for (int64_t q = 0; q < len; q++) {
                    s -= rk * splat(ra[q]) * xm[q];
                    tm[q] -= pm[q] * splat(rb[q]) * xk;
                }
            } else {
                for (int64_t q = 0; q < len; q++) s -= rk * splat(ra[q]) * xm[q];
            }
            m = stop;
        }
        // The diagonal coefficient is 1.
        x[k] += s;
    }
    for (int64_t j = 0; j < n; j++) solution[(size_t)j] = rgb(x[j][0], x[j][1], x[j][2]);
}

namespace {

inline float chmaxabs(rgb const &a, rgb const &b)
{
    float r = std::fabs(a.red - b.red), g = std::fabs(a.green - b.green), bl = std::fabs(a.blue - b.blue);
    float m = r > g ? r : g;
    return m > bl ? m : bl;
}

inline bool same_patch(e_subfacedata const &a, e_subfacedata const &b, float dd)
{
    vec d = a.position - b.position;
    return skalar(d, d) < dd && skalar(a.facenormal, b.facenormal) > 0.9f &&
           chmaxabs(a.emission, b.emission) < 0.005f && chmaxabs(a.reflectance, b.reflectance) < 0.005f;
}

struct cellkey {
    int64_t x, y, z;
    bool operator==(cellkey const &o) const { return x == o.x && y == o.y && z == o.z; }
};
struct cellhash {
    size_t operator()(cellkey const &k) const
    {
        uint64_t h = (uint64_t)k.x * 0x9E3779B97F4A7C15ull;
        h ^= (uint64_t)k.y * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= (uint64_t)k.z * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return (size_t)h;
    }
};

inline int64_t cellof(float x, double c)
{
    double q = std::floor((double)x / c);
    if (q > 4e18) return (int64_t)4e18;
    if (q < -4e18) return (int64_t)-4e18;
    return (int64_t)q;
}

} // namespace

void find_doublets_scan(e_subfacedata const *p, int64_t n, float distance, std::vector<int64_t> &map)
{
    float dd = distance * distance;
    map.assign((size_t)n, -1);
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = 0; j < i; j++)
            if (map[(size_t)j] < 0 && same_patch(p[i], p[j], dd)) {
                map[(size_t)i] = j;
                break;
            }
}

void find_doublets(e_subfacedata const *p, int64_t n, float distance, std::vector<int64_t> &map)
{
    float dd = distance * distance;
    map.assign((size_t)n, -1);
    // No pair is closer than a distance that is not a positive number.
    if (!(dd > 0.0f)) return;
    if (!std::isfinite(dd)) {
        find_doublets_scan(p, n, distance, map);
        return;
    }
    // Cells a little wider than the distance: a pair that passes the
    // distance test in floats always lies in neighbouring cells.
    double c = (double)distance * 1.001;
    std::unordered_map<cellkey, std::vector<int64_t>, cellhash> cells;
    cells.reserve((size_t)n);
    for (int64_t i = 0; i < n; i++) {
        vec const &q = p[i].position;
        if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z))) continue;
        cellkey k{cellof(q.x, c), cellof(q.y, c), cellof(q.z, c)};
        int64_t best = -1;
        for (int dx = -1; dx <= 1; dx++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dz = -1; dz <= 1; dz++) {
                    auto it = cells.find(cellkey{k.x + dx, k.y + dy, k.z + dz});
                    if (it == cells.end()) continue;
                    for (int64_t j : it->second) {
                        if (best >= 0 && j >= best) break;
                        if (same_patch(p[i], p[j], dd)) {
                            best = j;
                            break;
                        }
                    }
                }
        if (best >= 0) map[(size_t)i] = best;
        else cells[k].push_back(i);
    }
}

float form_factor(e_subfacedata const &pi, e_subfacedata const &pj)
{
    vec d = pi.position - pj.position;
    float A = pi.area > pj.area ? pi.area : pj.area;
    float d2 = skalar(d, d);
    float q = A > d2 ? A * d2 : d2 * d2;
    float cj = skalar(pj.facenormal, d);
    if (!(cj > 0.0f)) cj = 0.0f;
    return cj * -skalar(pi.facenormal, d) / (PI_F * q);
}

namespace {

// A reflectance that leaves a cleared coefficient (+0) as it is: finite and
// without a sign bit in every channel.
inline bool keeps_zero(rgb const &r)
{
    return !std::signbit(r.red) && !std::signbit(r.green) && !std::signbit(r.blue) && std::isfinite(r.red) &&
           std::isfinite(r.green) && std::isfinite(r.blue);
}

inline uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

} // namespace

namespace {

// The sight lines of the pairs, answered as oct_tree.blend() answers them.
// The shadow walk hands each crossing of the line, in order, to its
// object's blend; when every object is a plain one whose blend stops the
// light outright, the answer is all or nothing: a line is blocked when any
// one object's first crossing beyond outsidesize lies strictly between 0
// and the end (the tree's walk counting it only while still in the tree).
// Which object blocks makes no difference, and a crossing depends on the
// line alone, so the objects may be asked in any order and the first
// blocker found ends the test: the one that blocked the last line, which
// usually stands in the way of the next too, is asked first.
//
// A blocking crossing lies on the line beyond 0 and short of the end, and
// near the shape: the flat kinds accept a point whose plane distance and
// edge coordinates are each right to a few roundings, the sphere's formula
// near a tangent one off by about the square root of the rounding unit
// (both relative to the largest coordinate involved). So a square, a box or
// a sphere cannot block a line that stays a margin far beyond those errors
// (at the scale of every coordinate a line test meets) away from it, and
// the line lies within a few roundings of the segment between its patches.
// Each patch knows on which side of each such margin it lies: beyond the
// grown box of the shape on each axis, and beyond the plane of each flat
// face on either side. A segment whose two ends lie beyond one same side
// stays beyond it: the shape (or the face of a box) is not asked. A box is
// not asked either when both ends lie beyond the plane of one face, on the
// side away from its centre; the box and the sphere, whose own tests cost
// more, are tested against the line in double precision first. The faces
// of a box are asked one by one: with crossings only beyond a non-negative
// outsidesize, the box blocks when any face does.
class sightlines {
public:
    sightlines(e_subfacedata const *p, int64_t n);
    // False when some object does not stop light outright: then the pairs
    // ask oct_tree.blend().
    bool usable() const { return plain; }
    // The line from patch `from` to patch `to`.
    bool blocked(int64_t from, int64_t to);

private:
    enum kind : unsigned char { other, square, box, sphere };
    struct item {
        shape *s;
        kind k;
        bool bounded;
        bool sided; // the patches keep its sides
        // The object's sides among the patches' bits: word, first bit, and
        // for a box the bits of the sides away from its centre.
        unsigned word, shift;
        uint64_t outer;
        double lo[3], hi[3];
    };
    // One line in double precision for the box tests.
    struct probe {
        double o[3], d[3], inv[3];
        double end;
    };
    static bool misses(item const &b, probe const &q);
    // The object (of those sides shared by both ends) blocks the line.
    bool crosses(item const &b, uint64_t shared, line const &l, float tmin, float end) const;
    // Whether an object is a plain one whose blend stops light outright.
    static bool take(object *o);

    e_subfacedata const *patches;
    std::vector<item> items;
    size_t words = 0;
    // The patches keep the sides of the first objects only, as many as fit
    // in a few words: a list of thousands would cost each patch kilobytes.
    static constexpr size_t most_words = 8;
    // Per patch, `words` words of sides. A square: its plane's two sides
    // (bits 0 and 1), then below and above its grown box on each axis (2 to
    // 7); a box: both sides of each face's plane (bits 2f and 2f + 1); a
    // sphere: below and above its grown box (0 to 5).
    std::vector<uint64_t> sides;
    size_t last = 0;
    bool plain = false;
    bool tree = false;
};

bool sightlines::take(object *o)
{
    if (typeid(*o) != typeid(object_p)) return false;
    blend *b = o->blnd();
    if (!b || typeid(*b) != typeid(b_total) || !o->myshape) return false;
    return true;
}

// The largest absolute coordinate of a box, or infinity.
double reach(cube const &c)
{
    double r = 0.0;
    for (float f : {c.x0, c.x1, c.y0, c.y1, c.z0, c.z1}) r = std::max(r, std::fabs((double)f));
    return r;
}

// The skew of a square's edges is small enough that its edge coordinates
// place a point as well as they measure it.
bool square_frame(sh_square const *q)
{
    float cs = skalar(q->e1, q->e2);
    return std::fabs(cs) <= 0.5f;
}

// Where a point lies from a square's plane, in the plane's own units.
double plane_side(sh_square const *q, vec const &p)
{
    return (double)q->n.x * p.x + (double)q->n.y * p.y + (double)q->n.z * p.z + (double)q->d;
}

sightlines::sightlines(e_subfacedata const *p, int64_t n) : patches(p)
{
    if (oct_tree.root) {
        for (int k = 0; k < oct_tree.nbound; k++)
            if (!oct_tree.infos[k].obj || !take(oct_tree.infos[k].obj)) return;
        tree = true;
    }
    if (oct_tree.glist)
        for (object **g = oct_tree.glist; *g; ++g) {
            if (!take(*g)) return;
            item it{};
            it.s = (*g)->myshape;
            it.k = other;
            it.bounded = false;
            items.push_back(it);
        }
    plain = true;

    // The scale of every coordinate a line test meets: the patches (both
    // ends of each line) and the boxes of the bounded shapes.
    double S = 0.0;
    for (int64_t i = 0; i < n; i++) {
        vec const &q = p[i].position;
        S = std::max(S, std::max(std::fabs((double)q.x), std::max(std::fabs((double)q.y), std::fabs((double)q.z))));
    }
    bool flat_ok = outsidesize >= 0.0f && std::isfinite(outsidesize);
    std::vector<cube> boxes(items.size());
    for (size_t k = 0; k < items.size(); k++) {
        item &it = items[k];
        shape *s = it.s;
        std::type_info const &t = typeid(*s);
        if (t == typeid(sh_square)) {
            if (square_frame(static_cast<sh_square *>(s))) it.k = square;
        } else if (t == typeid(sh_box)) {
            sh_box *b = static_cast<sh_box *>(s);
            bool ok = true;
            for (int f = 0; f < 6; f++) ok = ok && square_frame(b->faces[f]);
            if (ok) it.k = box;
        } else if (t == typeid(sh_sphere) || t == typeid(sh_insphere)) {
            it.k = sphere;
        }
        if (it.k == other) continue;
        if (!flat_ok || s->cubes(nullptr) != 1 || s->cubes(&boxes[k]) != 1 || !cube_usable(boxes[k])) {
            it.k = other;
            continue;
        }
        S = std::max(S, reach(boxes[k]));
    }
    if (!(S > 1e-30 && S < 1e30)) {
        for (item &it : items) it.k = other;
        return;
    }
    unsigned used = 64;
    for (size_t k = 0; k < items.size(); k++) {
        item &it = items[k];
        if (it.k == other) continue;
        double m = it.k == sphere ? S / 16.0 : S / 4096.0;
        cube const &c = boxes[k];
        it.lo[0] = c.x0 - m;
        it.hi[0] = c.x1 + m;
        it.lo[1] = c.y0 - m;
        it.hi[1] = c.y1 + m;
        it.lo[2] = c.z0 - m;
        it.hi[2] = c.z1 + m;
        it.bounded = true;
        unsigned width = it.k == square ? 8 : it.k == box ? 12 : 6;
        if (used + width > 64) {
            if (words == most_words) continue;
            words++;
            used = 0;
        }
        it.sided = true;
        it.word = (unsigned)words - 1;
        it.shift = used;
        used += width;
        if (it.k == box) {
            sh_box const *b = static_cast<sh_box const *>(it.s);
            vec centre((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, (c.z0 + c.z1) / 2);
            for (int f = 0; f < 6; f++) {
                // Only a face with the centre clearly on one side has an
                // outer side.
                double h = plane_side(b->faces[f], centre);
                if (h < -m) it.outer |= (uint64_t)1 << (2 * f);
                if (h > m) it.outer |= (uint64_t)2 << (2 * f);
            }
        }
    }
    sides.assign((size_t)n * words, 0);
    for (int64_t i = 0; i < n; i++) {
        vec const &q = p[i].position;
        double c[3] = {q.x, q.y, q.z};
        uint64_t *w = sides.data() + (size_t)i * words;
        for (size_t k = 0; k < items.size(); k++) {
            item const &it = items[k];
            if (!it.sided) continue;
            double m = S / 4096.0;
            uint64_t b = 0;
            int at = 0;
            if (it.k == square) {
                double h = plane_side(static_cast<sh_square const *>(it.s), q);
                if (h > m) b |= 1;
                if (h < -m) b |= 2;
                at = 2;
            }
            if (it.k == box) {
                sh_box const *x = static_cast<sh_box const *>(it.s);
                for (int f = 0; f < 6; f++) {
                    double h = plane_side(x->faces[f], q);
                    if (h > m) b |= (uint64_t)1 << (2 * f);
                    if (h < -m) b |= (uint64_t)2 << (2 * f);
                }
            } else {
                for (int a = 0; a < 3; a++) {
                    if (c[a] < it.lo[a]) b |= (uint64_t)1 << (at + 2 * a);
                    if (c[a] > it.hi[a]) b |= (uint64_t)2 << (at + 2 * a);
                }
            }
            w[it.word] |= b << it.shift;
        }
    }
}

bool sightlines::misses(item const &b, probe const &q)
{
    double lo = 0.0, hi = q.end;
    for (int a = 0; a < 3; a++) {
        if (q.d[a] == 0.0) {
            if (q.o[a] < b.lo[a] || q.o[a] > b.hi[a]) return true;
            continue;
        }
        double t0 = (b.lo[a] - q.o[a]) * q.inv[a], t1 = (b.hi[a] - q.o[a]) * q.inv[a];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > lo) lo = t0;
        if (t1 < hi) hi = t1;
        if (lo > hi) return true;
    }
    return false;
}

bool sightlines::crosses(item const &b, uint64_t shared, line const &l, float tmin, float end) const
{
    float t;
    switch (b.k) {
    case square:
        t = static_cast<sh_square *>(b.s)->sh_square::collide_below(l, tmin, end);
        return t > 0.0f && t < end;
    case box: {
        sh_box const *x = static_cast<sh_box const *>(b.s);
        for (int f = 0; f < 6; f++) {
            if (shared >> (2 * f) & 3) continue;
            t = x->faces[f]->sh_square::collide_below(l, tmin, end);
            if (t > 0.0f && t < end) return true;
        }
        return false;
    }
    case sphere: {
        sh_sphere const *x = static_cast<sh_sphere const *>(b.s);
        t = sphere_hit(x->ctr, x->rr, l, tmin);
        return t > 0.0f && t < end;
    }
    default:
        t = b.s->collide_below(l, tmin, end);
        return t > 0.0f && t < end;
    }
}

bool sightlines::blocked(int64_t from, int64_t to)
{
    vec const &o = patches[from].position;
    vec dir = patches[to].position - o;
    line r(o, wersor(dir));
    float end = (float)std::sqrt(skalar(dir, dir)) - outsidesize;
    // Nothing counts at or beyond the end, nor at or before 0.
    if (!(end > 0.0f)) return false;
    float tmin = outsidesize;
    uint64_t const *sa = sides.data() + (size_t)from * words, *sb = sides.data() + (size_t)to * words;
    probe q{};
    bool probed = false, finite = true;
    size_t count = items.size();
    for (size_t c = 0, k = last; c < count; c++, k = k + 1 == count ? 0 : k + 1) {
        item const &b = items[k];
        uint64_t shared = 0;
        if (b.bounded) {
            if (b.sided) {
                shared = (sa[b.word] & sb[b.word]) >> b.shift;
                if (b.k == box ? (shared & b.outer) != 0 : (shared & (b.k == square ? 255 : 63)) != 0) continue;
            }
            if (b.k != square) {
                if (!probed) {
                    probed = true;
                    vec const &d = r.direction;
                    finite = std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z) && std::isfinite(end);
                    q.o[0] = o.x;
                    q.o[1] = o.y;
                    q.o[2] = o.z;
                    q.d[0] = d.x;
                    q.d[1] = d.y;
                    q.d[2] = d.z;
                    for (int a = 0; a < 3; a++) q.inv[a] = q.d[a] != 0.0 ? 1.0 / q.d[a] : 0.0;
                    q.end = end;
                }
                if (finite && misses(b, q)) continue;
            }
        }
        if (crosses(b, shared, r, tmin, end)) {
            last = k;
            return true;
        }
    }
    if (tree && oct_tree.enter(r)) {
        float e = oct_tree.cross(r, tmin, end);
        if (e > 0.0f && e < end && oct_tree.walking()) return true;
    }
    return false;
}

} // namespace

bool fill_coefficients(gs_matrix &m, e_subfacedata const *p, bool (*row)(int64_t i, int64_t n))
{
    int64_t n = m.dim;
    // Each pair's shared factor v F goes to its place in the upper
    // triangle, which the rows fill in order, contiguously. `open` marks
    // the pairs with F > 0: the others are cleared, whatever their
    // reflectances. A factor whose channels differ waits in `tints` (in
    // pair order) to become both whole coefficients of its pair.
    std::vector<uint64_t> open((size_t)(n * (n - 1) / 2 / 64 + 1), 0);
    struct tint {
        int64_t pair;
        rgb v;
    };
    std::vector<tint> tints;
    sightlines sight(p, n);
    int64_t b = 0; // the pair's rank in row order
    for (int64_t i = 0; i < n; i++) {
        if (row && !row(i, n)) return false;
        for (int64_t j = i + 1; j < n; j++, b++) {
            float F = form_factor(p[i], p[j]);
            float shared = 0.0f;
            if (F > 0.0f) {
                rgb v(1.0f, 1.0f, 1.0f);
                if (!sight.usable()) oct_tree.blend(line(p[j].position, p[i].position - p[j].position), &v);
                else if (sight.blocked(j, i)) v.clear();
                v *= -F;
                open[(size_t)(b >> 6)] |= (uint64_t)1 << (b & 63);
                if (bits(v.red) == bits(v.green) && bits(v.red) == bits(v.blue)) shared = v.red;
                else tints.push_back(tint{b, v});
            }
            m.shared[m.at(i, j)] = shared;
        }
    }

    struct placed {
        int64_t row;
        gs_matrix::whole w;
    };
    std::vector<placed> wholes;
    for (int64_t i = 0; i < n; i++) wholes.push_back(placed{i, {i, rgb(1.0f, 1.0f, 1.0f)}});
    // Pairs (i, j > i) before row i: i (2n - i - 1) / 2.
    auto rank = [n](int64_t i, int64_t j) { return i * (2 * n - i - 1) / 2 + (j - i - 1); };
    for (int64_t i = 0, t = 0; t < (int64_t)tints.size(); i++)
        for (; t < (int64_t)tints.size() && tints[(size_t)t].pair < rank(i + 1, i + 2); t++) {
            int64_t j = tints[(size_t)t].pair - rank(i, i + 1) + i + 1;
            rgb const &v = tints[(size_t)t].v;
            wholes.push_back(placed{i, {j, v * p[i].reflectance}});
            wholes.push_back(placed{j, {i, v * p[j].reflectance}});
        }
    for (int64_t i = 0; i < n; i++) {
        if (keeps_zero(p[i].reflectance)) continue;
        for (int64_t j = 0; j < n; j++) {
            if (j == i) continue;
            int64_t k = i < j ? rank(i, j) : rank(j, i);
            if (!(open[(size_t)(k >> 6)] >> (k & 63) & 1)) wholes.push_back(placed{i, {j, rgb(0.0f, 0.0f, 0.0f)}});
        }
    }
    std::sort(wholes.begin(), wholes.end(), [](placed const &a, placed const &b) {
        return a.row != b.row ? a.row < b.row : a.w.col < b.w.col;
    });
    m.wholes.clear();
    m.wholes.reserve(wholes.size());
    std::fill(m.rowfirst.begin(), m.rowfirst.end(), 0);
    for (placed const &w : wholes) {
        m.wholes.push_back(w.w);
        m.rowfirst[(size_t)w.row + 1]++;
    }
    for (int64_t i = 0; i < n; i++) m.rowfirst[(size_t)i + 1] += m.rowfirst[(size_t)i];
    return true;
}

namespace {

// The keyboard between rows and sweeps: 'u' stops the stage.
bool poll()
{
    int k = render_keys();
    if (k == 'e') finishwait = 1;
    return k != 'u';
}

bool coefrow(int64_t i, int64_t n)
{
    if (!poll()) return false;
    std::cout << "*** Coef.:" << i + 1 << "/" << n << " (" << 100 * i / n << "%)\r" << std::flush;
    return true;
}

// The matrix is tens to hundreds of megabytes, touched once row by row: in
// large pages its first touch costs a fault per 2 MB instead of per 4 KB.
float *matrix_alloc(size_t bytes)
{
    const size_t large = (size_t)2 << 20;
    void *m = nullptr;
    if (bytes >= large) {
        size_t rounded = (bytes + large - 1) / large * large;
        if (rounded < bytes || posix_memalign(&m, large, rounded) != 0) m = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (m) madvise(m, rounded, MADV_HUGEPAGE);
#endif
    } else {
        m = std::malloc(bytes ? bytes : 1);
    }
    return static_cast<float *>(m);
}
struct matrix_free {
    void operator()(float *m) const { std::free(m); }
};

struct member {
    object *o;
    surface *s;
    float size;
    int count;
};

int stage()
{
    std::vector<member> list;
    int64_t N = 0;
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        surface *s = o->esface();
        if (!s) continue;
        float size = s->dissize();
        if (!(size > 0.0f)) continue;
        int c = o->myshape ? o->myshape->discretize(nullptr, size) : -1;
        if (c < 0) return 0;
        list.push_back(member{o, s, size, c});
        N += c;
    }
    if (N == 0) return 1;
    int64_t m = (int64_t)list.size();

    std::vector<e_subfacedata> patches((size_t)N);
    colors = new rgb[(size_t)N];

    std::cout << "*** Decompozing scene.";
    endline();
    int64_t k = 0;
    for (member &e : list) {
        shape *sh = e.o->myshape;
        // The count again for this size right before the fill: a fill may
        // never write past what was counted for it.
        if (sh->discretize(nullptr, e.size) != e.count) return 0;
        int c = sh->discretize(patches.data() + k, e.size);
        if (c != e.count) return 0;
        for (int i = 0; i < c; i++) e.s->getradiosity(&patches[(size_t)(k + i)]);
        sh->allocnrgmapping();
        sh->nrg.setmycols(c > 0 ? colors + k : nullptr);
        k += c;
    }

    std::cout << "*** Searching for doublets.";
    endline();
    std::vector<int64_t> map;
    find_doublets(patches.data(), N, outsidesize, map);
    int64_t D = 0;
    for (int64_t i = 0; i < N; i++)
        if (map[(size_t)i] >= 0) {
            D++;
            patches[(size_t)map[(size_t)i]].area += patches[(size_t)i].area;
        }
    int64_t n = N - D;
    // number[k]: the index among the kept patches of patch k or of the patch
    // it duplicates.
    std::vector<int64_t> number((size_t)N);
    {
        int64_t t = 0;
        for (int64_t i = 0; i < N; i++) {
            if (map[(size_t)i] < 0) {
                number[(size_t)i] = t;
                patches[(size_t)t] = patches[(size_t)i];
                t++;
            } else {
                number[(size_t)i] = number[(size_t)map[(size_t)i]];
            }
        }
        patches.resize((size_t)n);
    }

    std::cout << "*** Computing energetic coefficients M=" << m << " N=";
    if (D > 0) std::cout << "(" << N << "-" << D << ")=" << n;
    else std::cout << N;
    endline();

    gs_matrix M(nullptr, n);
    // The factors and the solution, told per patch (rounded up).
    uint64_t need = (uint64_t)gs_matrix::factors(n) * sizeof(float) + (uint64_t)n * sizeof(rgb);
    if (!membudget_admit("radiosity", (uint64_t)n, "patches", (need + n - 1) / n)) return 0;
    if ((uint64_t)gs_matrix::factors(n) > SIZE_MAX / sizeof(float)) return 0;
    std::unique_ptr<float, matrix_free> owner(matrix_alloc((size_t)gs_matrix::factors(n) * sizeof(float)));
    float *block = owner.get();
    if (!block) return 0;
    M.shared = block;
    for (e_subfacedata &p : patches) {
        p.emission *= p.area;
        p.reflectance *= p.area;
    }
    if (!fill_coefficients(M, patches.data(), coefrow)) return 0;

    M.firstsolve(patches.data());
    std::cout << "*** Computing iterations.";
    endline();
    for (int s = 0; s < iterations; s++) {
        if (!poll()) return 0;
        std::cout << "*** Iteration:" << s + 1 << "/" << iterations << " (" << (int64_t)100 * s / iterations
                  << "%)\r" << std::flush;
        M.solve(patches.data());
    }

    for (int64_t i = 0; i < N; i++) {
        int64_t t = number[(size_t)i];
        float a = patches[(size_t)t].area;
        // A patch without area has no radiosity to show.
        if (a > 0.0f) colors[i] = M.solution[(size_t)t] / a - patches[(size_t)t].correction;
        else colors[i].clear();
    }
    return 1;
}

} // namespace

int energy_init()
{
    int ok;
    try {
        ok = stage();
    } catch (std::bad_alloc const &) {
        ok = 0;
    } catch (std::length_error const &) {
        ok = 0;
    }
    if (!ok) world.energy.clear();
    return ok;
}

void energy_exit() { world.energy.clear(); }
