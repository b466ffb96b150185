// The two walks every photon-map search is written with: the depth-first
// walk of the kd tree on a fixed stack, and the nearest-first walk of the
// near tree. Only the photon map's own files include this.
#ifndef PELLAR_SHADING_PHOTONMAP_WALKS_H
#define PELLAR_SHADING_PHOTONMAP_WALKS_H

#include <cmath>

#include "shading/photonmap.h"

namespace {

// The coordinate on a split axis: 0 x, 1 y, 2 z.
inline float coord(vec const &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// Depth of the tree is below 32 for any int count: a pending sibling per
// level and the node in hand fit in this.
const int stackdepth = 64;

// The squared distance as photondist sums it, before the root.
inline float sqsum(float dx, float dy, float dz) { return dx * dx + dy * dy + dz * dz; }

inline float photondist(vec const &q, vec const &p) { return std::sqrt(sqsum(q.x - p.x, q.y - p.y, q.z - p.z)); }

} // namespace

// The depth-first walk over the tree on a fixed stack that every search
// but the nearest-k one takes. Each subtree carries a state of the search's
// own. At an inner node on axis `axis` with split plane s,
// split(axis, s, lower, upper, golower, goupper) receives both subtrees'
// states as copies of the node's, narrows them, and says which subtrees to
// enter; the lower one first when LowerFirst, else the upper one, while the
// other waits on the stack. leaf(k, state) answers false to end the walk.
template <bool LowerFirst, class State, class Split, class Leaf>
void photonmap::descend(State const &top, Split &&split, Leaf &&leaf)
{
    if (!hastree()) return;
    struct frame {
        int node, lo, hi, depth;
        State state;
    } stack[stackdepth];
    int sp = 0;
    frame f{0, 0, treecount, 0, top};
    for (;;) {
        bool have = true;
        while (f.hi - f.lo >= 2) {
            int m = f.lo + (f.hi - f.lo) / 2;
            frame lower{f.node + 1, f.lo, m, f.depth + 1, f.state};
            frame upper{f.node + (m - f.lo), m, f.hi, f.depth + 1, f.state};
            bool golower = false, goupper = false;
            split(f.depth % 3, splits[f.node], lower.state, upper.state, golower, goupper);
            frame const &first = LowerFirst ? lower : upper;
            frame const &second = LowerFirst ? upper : lower;
            bool gofirst = LowerFirst ? golower : goupper;
            bool gosecond = LowerFirst ? goupper : golower;
            if (gofirst) {
                if (gosecond) stack[sp++] = second;
                f = first;
            } else if (gosecond) {
                f = second;
            } else {
                have = false;
                break;
            }
        }
        if (have && f.hi - f.lo == 1 && !leaf(f.lo, f.state)) return;
        if (sp == 0) return;
        f = stack[--sp];
    }
}

// Walks the radius-search order: at a node on axis depth mod 3 the upper
// subtree when q + radius > split, then the lower when q - radius < split.
// leaf(k) answers false to end the walk.
template <class F> void photonmap::walk(F &&leaf)
{
    walkwith<false>(0.0f, [&leaf](int k, bool) { return leaf(k); });
}

// The walk, telling each leaf as well whether the walk at the smaller
// radius inner would have reached it (Inner; otherwise always true): the
// decisions at a node only widen as the radius grows, so one walk at the
// larger radius sees everything the smaller one would.
template <bool Inner, class F> void photonmap::walkwith(float inner, F &&leaf)
{
    descend<false>(
        true,
        [this, inner](int axis, float s, bool &inlower, bool &inupper, bool &golower, bool &goupper) {
            float q = coord(query, axis);
            goupper = q + radius > s;
            golower = q - radius < s;
            if (Inner) {
                inupper = inupper && q + inner > s;
                inlower = inlower && q - inner < s;
            }
        },
        leaf);
}

// Visits the photons near the query, nearer subtrees first, skipping every
// subtree whose bound skip() rejects. The bound of a subtree is the sum of
// its squared per-axis gaps from the query, rounded as a photon's squared
// distance is: every float step is monotone, so it never exceeds the sum of
// any photon inside. take(sum, leaf) gets each photon's squared sum and its
// near-tree leaf.
template <class Skip, class Take> void photonmap::nearwalk(Skip &&skip, Take &&take)
{
    struct frame {
        int node, lo, hi, depth;
        float g[3];
        float sum;
    } stack[stackdepth];
    int sp = 0;
    frame f{0, 0, treecount, 0, {0.0f, 0.0f, 0.0f}, 0.0f};
    float q[3] = {query.x, query.y, query.z};
    for (;;) {
        if (!skip(f.sum)) {
            while (f.hi - f.lo > bucket) {
                int m = f.lo + (f.hi - f.lo) / 2;
                float s = nearsplit[f.node];
                int a = nearaxis[f.node];
                frame lower{f.node + 1, f.lo, m, f.depth + 1, {f.g[0], f.g[1], f.g[2]}, f.sum};
                frame upper{f.node + (m - f.lo), m, f.hi, f.depth + 1, {f.g[0], f.g[1], f.g[2]}, f.sum};
                // Past a split that is not a number lie only photons whose
                // coordinate is not one either.
                if (s != s) {
                    f = lower;
                    continue;
                }
                frame *nearer = &lower, *farther = &upper;
                float gap = s - q[a];
                if (q[a] > s) {
                    nearer = &upper;
                    farther = &lower;
                    gap = q[a] - s;
                }
                if (gap > farther->g[a]) farther->g[a] = gap;
                farther->sum = sqsum(farther->g[0], farther->g[1], farther->g[2]);
                if (!skip(farther->sum)) stack[sp++] = *farther;
                f = *nearer;
            }
            for (int i = f.lo; i < f.hi; i++) {
                nearleaf const &p = nearpos[i];
                take(sqsum(query.x - p.c[0], query.y - p.c[1], query.z - p.c[2]), p);
            }
        }
        if (sp == 0) break;
        f = stack[--sp];
    }
}

#endif
