// A bounding-volume hierarchy over the faces of one mesh. It answers exactly
// what testing every face in order answers: the smallest qualifying distance
// (same bits) and, among faces at that very distance, the lowest face index.
//
// Exactness rests on the boxes being wider than anything a face's own float
// arithmetic can report: every face's box holds the region its float inside
// test can accept (its corners pushed apart by a proven bound, which for a
// thin sliver reaches well past them) and the points of its stored plane
// above it, widened by a margin far above the rounding error of a plane
// intersection. Faces the argument does not cover (non-finite or enormous
// data, normals deep in the denormals, slivers so thin that the inside
// test's reach has no useful bound) sit in a list tested on every query;
// rays it does not cover (non-finite, enormous, tiny directions, a cut-off
// that lets misses qualify) take the plain loop. Faces whose normal is
// exactly zero can never be hit (their plane test divides by zero) and are
// left out.
#ifndef PELLAR_GEOMETRY_FACETREE_H
#define PELLAR_GEOMETRY_FACETREE_H

#include <cfloat>
#include <cmath>
#include <vector>

#include "geometry/vectoraxis.h"

// What the tree is to do with one face.
struct facetree_reach {
    enum kind_t : unsigned char { never, boxed, always };
    kind_t kind;
    float lo[3], hi[3]; // world box (boxed only)
};

// The reach of a flat face with corners a, b, c whose plane is n.p + d = 0
// and whose inside test leaves out coordinate drop (0: z, 1: y, 2: x).
facetree_reach facetree_face_reach(vec const &a, vec const &b, vec const &c, vec const &n, float d, int drop);

class facetree {
public:
    facetree() : nfaces(0), pad(0.0), has_root(false), root() {}

    // Builds over faces 0 .. reach.size()-1. Replaces any earlier tree.
    // Without the memory for it, size() answers -1 and the tree is unusable.
    void build(std::vector<facetree_reach> const &reach);

    int size() const { return nfaces; }
    int node_count() const { return has_root ? 1 + 2 * (int)pairs.size() : 0; }
    int always_count() const { return (int)always.size(); }
    int depth() const;

    // The nearest face: hit(i, L) answers face i's plane parameter or -1 (no
    // minimum applied). Answers the distance, or -1 with face = -1.
    template <class Hit>
    float query(line const &L, float tmin, Hit &&hit, int &face) const
    {
        return query_slots(L, tmin, [&hit](int i, int, line const &l) { return hit(i, l); }, face);
    }

    // The same, where hit(i, slot, L) also learns where face i sits in
    // leaf_order() (slot -1: a face tested on every query), so that its
    // owner can read a copy of the face laid out in tree order.
    template <class Hit>
    float query_slots(line const &L, float tmin, Hit &&hit, int &face) const;

    // The boxed faces in the order the leaves visit them.
    std::vector<int> const &leaf_order() const { return order; }

    // Every face, in order: the reference the tree must agree with.
    template <class Hit>
    static float brute(int n, line const &L, float tmin, Hit &&hit, int &face)
    {
        float best = FLT_MAX;
        face = -1;
        for (int i = 0; i < n; i++) {
            float t = hit(i, L);
            if (t > tmin && t < best) {
                best = t;
                face = i;
            }
        }
        return face < 0 ? -1.0f : best;
    }

    // The deepest stack a query can need: build() keeps the tree shallower.
    static constexpr int max_depth = 120;

private:
    struct node {
        float bnd[2][3]; // the box: its low corner, its high corner
        int first;       // leaf: first entry of order; inner: its pair of children
        int count;       // leaf: face count (> 0); inner: 0
    };
    // Both children of a node side by side in one cache line: a step down
    // reads both boxes with one fetch.
    struct alignas(64) node_pair {
        node c[2];
    };

    int nfaces;
    double pad;               // the part of the margin owed to the faces
    bool has_root;            // false when no face is boxed
    node root;
    std::vector<node_pair> pairs; // depth first
    std::vector<node> nodes;  // while building: depth first, second child at first
    std::vector<int> order;   // face indices of the leaves
    std::vector<int> always;  // ascending

    bool ray_ok(line const &L) const;
    void build_all(std::vector<facetree_reach> const &reach);
    struct prim {
        float lo[3], hi[3], c[3];
        int id;
    };
    int build_node(prim *p, int count, int depth, int median_depth);
    node pair_up(int i);
};

template <class Hit>
float facetree::query_slots(line const &L, float tmin, Hit &&hit, int &face) const
{
    // A miss answers -1: under a cut-off below that, misses qualify and
    // only the plain loop picks the right one.
    if (!(tmin >= -1.0f) || !ray_ok(L))
        return brute(nfaces, L, tmin, [&hit](int i, line const &l) { return hit(i, -1, l); }, face);

    float best = FLT_MAX;
    int bi = -1;
    auto consider = [&](int i, int slot) {
        float t = hit(i, slot, L);
        if (t > tmin && (t < best || (t == best && i < bi))) {
            best = t;
            bi = i;
        }
    };
    for (int i : always) consider(i, -1);

    if (has_root) {
        double o[3] = {L.origin.x, L.origin.y, L.origin.z};
        double dir[3] = {L.direction.x, L.direction.y, L.direction.z};
        double mo = std::fmax(std::fabs(o[0]), std::fmax(std::fabs(o[1]), std::fabs(o[2])));
        double m = mo * 0x1p-16;
        // Per axis: which corner the ray meets first, and the origin moved
        // so that a corner minus it reaches the box widened by m. An axis
        // the ray does not move along gets an infinite inverse: a corner on
        // the near side gives -inf, one beyond +inf, one level with the
        // widened origin NaN, which the comparisons below ignore (no
        // constraint is the safe side).
        double onear[3], ofar[3], inv[3];
        int nearc[3];
        for (int k = 0; k < 3; k++) {
            bool neg = dir[k] < 0.0;
            nearc[k] = neg ? 1 : 0;
            inv[k] = dir[k] == 0.0 ? HUGE_VAL : 1.0 / dir[k];
            onear[k] = neg ? o[k] - m : o[k] + m;
            ofar[k] = neg ? o[k] + m : o[k] - m;
        }
        double dmin = tmin;
        auto enter = [&](node const &nd, double &tin) -> bool {
            double a = -HUGE_VAL, b = HUGE_VAL;
            for (int k = 0; k < 3; k++) {
                double tn = ((double)nd.bnd[nearc[k]][k] - onear[k]) * inv[k];
                double tf = ((double)nd.bnd[1 - nearc[k]][k] - ofar[k]) * inv[k];
                a = tn > a ? tn : a;
                b = tf < b ? tf : b;
            }
            if (a > b || b < dmin || a > (double)best) return false;
            tin = a;
            return true;
        };

        struct entry {
            node const *n;
            double t;
        };
        entry stack[max_depth + 2];
        int sp = 0;
        double t0;
        if (enter(root, t0)) stack[sp++] = {&root, t0};
        while (sp > 0) {
            entry e = stack[--sp];
            // Equal to best is still worth a look: a lower index may tie.
            if (e.t > (double)best) continue;
            node const *ni = e.n;
            for (;;) {
                node const &nd = *ni;
                if (nd.count > 0) {
                    for (int j = nd.first, e = nd.first + nd.count; j < e; j++) consider(order[j], j);
                    break;
                }
                node const *c1 = &pairs[nd.first].c[0], *c2 = &pairs[nd.first].c[1];
                double t1 = 0.0, t2 = 0.0;
                bool h1 = enter(*c1, t1), h2 = enter(*c2, t2);
                if (h1 && h2) {
                    if (t2 < t1) {
                        stack[sp++] = {c1, t1};
                        ni = c2;
                    } else {
                        stack[sp++] = {c2, t2};
                        ni = c1;
                    }
                } else if (h1) {
                    ni = c1;
                } else if (h2) {
                    ni = c2;
                } else {
                    break;
                }
            }
        }
    }
    face = bi;
    return bi < 0 ? -1.0f : best;
}

#endif
