// The sight lines of the radiosity pairs (see the header), tested without
// the shadow walk where every object stops light outright.
#include "rendering/sightlines.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shape.h"
#include "geometry/shapes.h"
#include "geometry/sphere_hit.h"
#include "shading/settings.h"
#include "shading/transmission.h"

// An object is taken only when it stops light outright and has a shape to test against.
bool sightlines::take(object *o) { return stops_outright(o) && o->myshape; }

namespace {

// The largest absolute coordinate of a box, or infinity.
double reach(cube const &c)
{
    // Starting at 0 keeps the result non-negative. An infinite coordinate carries through std::max
    // and later fails the constructor's scale check.
    double r = 0.0;
    for (float f : {c.x0, c.x1, c.y0, c.y1, c.z0, c.z1}) r = std::max(r, std::fabs((double)f));
    return r;
}

// The skew of a square's edges is small enough that its edge coordinates
// place a point as well as they measure it.
bool square_frame(sh_square const *q)
{
    // If the edges have unit length, this accepts edges between 60 and 120 degrees apart.
    float cs = skalar(q->e1, q->e2);
    return std::fabs(cs) <= 0.5f;
}

// Where a point lies from a square's plane, in the plane's own units.
double plane_side(sh_square const *q, vec const &p)
{
    // Worked in double so that the products do not round in float. The value is positive on the
    // side the normal points to.
    return (double)q->n.x * p.x + (double)q->n.y * p.y + (double)q->n.z * p.z + (double)q->d;
}

} // namespace

std::size_t sightlines::side_bytes(e_subfacedata const *p, int64_t n)
{
    // Runs the constructor without laying sides, so only the sorting and the word count are paid
    // for. For example, 3 words give 24 bytes per patch.
    return sightlines(p, n, false).words * sizeof(uint64_t);
}

sightlines::sightlines(e_subfacedata const *p, int64_t n, bool lay) : patches(p)
{
    // A single bounded object that fails take() returns with plain still false, so usable()
    // answers false and the pairs fall back to the shadow walk.
    if (oct_tree.root) {
        for (int k = 0; k < oct_tree.nbound; k++)
            if (!oct_tree.infos[k].obj || !take(oct_tree.infos[k].obj)) return;
        tree = true;
    }
    // The unbounded objects of the null-terminated glist become items of kind other with no
    // bounds. Without a margin test, each of them is always asked through collide_below.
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
    // The margins rest on a finite, non-negative outsidesize. Otherwise every item below falls
    // back to other.
    bool flat_ok = outsidesize >= 0.0f && std::isfinite(outsidesize);
    std::vector<cube> boxes(items.size());
    for (size_t k = 0; k < items.size(); k++) {
        item &it = items[k];
        shape *s = it.s;
        std::type_info const &t = typeid(*s);
        // typeid matches the exact class only, so a class derived from one of these shapes stays
        // other.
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
        // The shape must report exactly one bounding box, and that box must pass cube_usable.
        if (!flat_ok || s->cubes(nullptr) != 1 || s->cubes(&boxes[k]) != 1 || !cube_usable(boxes[k])) {
            it.k = other;
            continue;
        }
        S = std::max(S, reach(boxes[k]));
    }
    // The comparison also fails for NaN. With every item back to other, words stays 0 and no sides
    // are laid.
    if (!(S > 1e-30 && S < 1e30)) {
        for (item &it : items) it.k = other;
        return;
    }
    // Starting at 64 makes the first sided item open word 1.
    unsigned used = 64;
    for (size_t k = 0; k < items.size(); k++) {
        item &it = items[k];
        if (it.k == other) continue;
        // For example, with S = 1000 the margin is 62.5 for a sphere and about 0.244 for a flat
        // shape.
        double m = it.k == sphere ? S / 16.0 : S / 4096.0;
        cube const &c = boxes[k];
        it.lo[0] = c.x0 - m;
        it.hi[0] = c.x1 + m;
        it.lo[1] = c.y0 - m;
        it.hi[1] = c.y1 + m;
        it.lo[2] = c.z0 - m;
        it.hi[2] = c.z1 + m;
        it.bounded = true;
        // A square takes 2 plane bits and 6 box bits, a box takes 2 bits per face, and a sphere
        // takes 6 box bits. For example, eight squares fill one word exactly, and the ninth opens
        // the next word.
        unsigned width = it.k == square ? 8 : it.k == box ? 12 : 6;
        if (used + width > 64) {
            // Once most_words are full, the item keeps its grown box and the double-precision test
            // but gets no side bits.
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
                // When the centre lies on the negative side, the outer side is the positive one
                // (bit 2f). A face with the centre inside the margin sets neither bit, so it can
                // never let the whole box be skipped.
                if (h < -m) it.outer |= (uint64_t)1 << (2 * f);
                if (h > m) it.outer |= (uint64_t)2 << (2 * f);
            }
        }
    }
    if (!lay) return;
    sides.assign((size_t)n * words, 0);
    for (int64_t i = 0; i < n; i++) {
        vec const &q = p[i].position;
        double c[3] = {q.x, q.y, q.z};
        uint64_t *w = sides.data() + (size_t)i * words;
        for (size_t k = 0; k < items.size(); k++) {
            item const &it = items[k];
            if (!it.sided) continue;
            // The grown boxes already carry their margins, so this margin serves only the plane
            // tests.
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
                    // For example, for a square the z axis uses bit 6 for below and bit 7 for
                    // above.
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
    // The direction has unit length, so t is a distance along the line, clipped to [0, end].
    double lo = 0.0, hi = q.end;
    for (int a = 0; a < 3; a++) {
        // A line parallel to this axis can only meet the box if its origin already lies within the
        // slab.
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
        // The qualified call skips virtual dispatch, because the kind was fixed by exact type.
        t = static_cast<sh_square *>(b.s)->sh_square::collide_below(l, tmin, end);
        return t > 0.0f && t < end;
    case box: {
        sh_box const *x = static_cast<sh_box const *>(b.s);
        for (int f = 0; f < 6; f++) {
            // A face is skipped when both ends lie beyond the same side of its plane.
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
    // For example, patches 10 apart with outsidesize 0.1 give tmin 0.1 and end 9.9, so crossings
    // within 0.1 of either patch are ignored.
    float end = (float)std::sqrt(skalar(dir, dir)) - outsidesize;
    // Nothing counts at or beyond the end, nor at or before 0.
    if (!(end > 0.0f)) return false;
    float tmin = outsidesize;
    uint64_t const *sa = sides.data() + (size_t)from * words, *sb = sides.data() + (size_t)to * words;
    probe q{};
    bool probed = false, finite = true;
    size_t count = items.size();
    // The search starts at the item that blocked the last line and wraps around the list.
    for (size_t c = 0, k = last; c < count; c++, k = k + 1 == count ? 0 : k + 1) {
        item const &b = items[k];
        uint64_t shared = 0;
        if (b.bounded) {
            if (b.sided) {
                // The AND keeps only the sides that both ends lie beyond.
                shared = (sa[b.word] & sb[b.word]) >> b.shift;
                // A box is skipped only on a shared outer side. Its other shared face bits go to
                // crosses() so that only those faces are skipped.
                if (b.k == box ? (shared & b.outer) != 0 : (shared & (b.k == square ? 255 : 63)) != 0) continue;
            }
            if (b.k != square) {
                // The probe is built once per line, and only when a box or a sphere needs it.
                if (!probed) {
                    probed = true;
                    vec const &d = r.direction;
                    // A non-finite direction or end skips the slab test and leaves the decision to
                    // crosses().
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
    // The tree is walked after the items, and its crossing counts only while the walk is still
    // inside the tree.
    if (tree && oct_tree.enter(r)) {
        float e = oct_tree.cross(r, tmin, end);
        if (e > 0.0f && e < end && oct_tree.walking()) return true;
    }
    return false;
}
