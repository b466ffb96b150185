#include "geometry/facetree.h"

#include <algorithm>
#include <new>

namespace {

// Bounds within which the rounding argument of the header holds; beyond
// them a face is tested every time and a ray walks every face.
constexpr double big_coord = 0x1p64;
constexpr double small_normal = 0x1p-60;
constexpr double big_dir = 0x1p40, small_dir = 0x1p-40;

// Widening of every box: relative to the largest coordinate in play (the
// faces' and the ray origin's), plus a floor for arithmetic that strays
// into the denormals.
constexpr double rel_margin = 0x1p-16;
constexpr double abs_margin = 0x1p-80;

bool finite(vec const &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

double at(vec const &v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

float round_down(double x)
{
    float f = (float)x;
    return (double)f > x ? std::nextafter(f, -FLT_MAX) : f;
}

float round_up(double x)
{
    float f = (float)x;
    return (double)f < x ? std::nextafter(f, FLT_MAX) : f;
}

// How far the float inside test can reach beyond a face, in the kept
// coordinates u, v of its corners p[0..2]: every point it accepts lies in
// the hull of the points p[j] + grow (p[j] - p[i]). False when no such
// bound holds and the face must be tested on every query.
//
// Each of the test's edge products is a difference of two products of
// rounded differences. Rounding a product and the final difference is
// monotone, so a sign it reports is the sign of the exact difference of
// the products of the rounded differences; those differences are each off
// by at most one rounding, 2^-24 relative (exact among the denormals, and
// no overflow at the coordinates allowed here). So where the test accepts,
// the exact edge functions g_i = (Q-P) x (p-P) of all three edges have one
// sign s up to a slack of gamma (|X_i| |p_v - P_v| + |Y_i| |p_u - P_u|),
// gamma = 2^-23 + 2^-48, (X_i, Y_i) the exact edge. The three g_i add up
// to D, twice the signed area, so the barycentric weights g_i / D are each
// at least -e_i (with s the sign of D) and the e_i add up to E, the total
// slack over |D|, which grows with the distance R of p from the corners'
// centre. With l the sum of the edges' |X| + |Y| and h the larger half
// width of the corners' box: E <= gamma l (R + h) / |D| and R <= (1 + 2E) h,
// which bound E by q / (1 - q), q = 2 gamma l h / |D|. The other sign s
// needs E > 1, which the same bounds rule out while q <= 3/8. A sliver's
// |D| shrinks with its smallest angle while l h does not: below an angle of
// about 2^-20 q passes 3/8, and the region the test accepts runs along the
// sliver far past its corners, without bound once the angle nears 2^-23.
bool inside_reach(vec const *const p[3], int u, int v, double &grow)
{
    double pu[3], pv[3];
    for (int j = 0; j < 3; j++) {
        pu[j] = at(*p[j], u);
        pv[j] = at(*p[j], v);
    }
    // Twice the area from doubles, and how far their rounding can move it.
    double eu = pu[1] - pu[0], ev = pv[1] - pv[0], fu = pu[2] - pu[0], fv = pv[2] - pv[0];
    double area = std::fabs(eu * fv - ev * fu) - (std::fabs(eu * fv) + std::fabs(ev * fu)) * 0x1p-50;
    if (!(area > 0.0)) return false;
    double edges = 0.0;
    for (int j = 0; j < 3; j++) {
        int i = (j + 1) % 3;
        edges += std::fabs(pu[i] - pu[j]) + std::fabs(pv[i] - pv[j]);
    }
    double hu = std::fmax(pu[0], std::fmax(pu[1], pu[2])) - std::fmin(pu[0], std::fmin(pu[1], pu[2]));
    double hv = std::fmax(pv[0], std::fmax(pv[1], pv[2])) - std::fmin(pv[0], std::fmin(pv[1], pv[2]));
    // gamma with room for the rounding of these doubles.
    constexpr double gamma = 0x1p-23 * (1.0 + 0x1p-20);
    double q = 2.0 * gamma * edges * (0.5 * std::fmax(hu, hv)) / area;
    if (!(q <= 0.375)) return false;
    grow = q / (1.0 - q) * (1.0 + 0x1p-20);
    return true;
}

constexpr int bins = 16;
constexpr int leaf_faces = 4;

} // namespace

facetree_reach facetree_face_reach(vec const &a, vec const &b, vec const &c, vec const &n, float d, int drop)
{
    facetree_reach r;
    r.kind = facetree_reach::always;
    for (int k = 0; k < 3; k++) r.lo[k] = r.hi[k] = 0.0f;
    if (!finite(a) || !finite(b) || !finite(c) || !finite(n) || !std::isfinite(d)) return r;
    // A zero normal makes the plane test divide by zero for every finite
    // direction (the only ones that reach the tree).
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
        r.kind = facetree_reach::never;
        return r;
    }
    if (drop < 0 || drop > 2) return r;
    int w = 2 - drop;               // the coordinate the inside test leaves out
    int u = w == 0 ? 1 : 0, v = w == 2 ? 1 : 2;
    double nmax = std::fmax(std::fabs(n.x), std::fmax(std::fabs(n.y), std::fabs(n.z)));
    double nw = at(n, w);
    if (nmax < small_normal || nw == 0.0) return r;

    vec const *p[3] = {&a, &b, &c};
    double grow;
    if (!inside_reach(p, u, v, grow)) return r;

    // The inside test bounds the kept coordinates by the corners pushed
    // apart by `grow`; the plane then fixes the left-out one, which over
    // that region lies between its values above those points.
    double lo[3], hi[3];
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = at(a, k);
    for (int j = 0; j < 3; j++) {
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], at(*p[j], k));
            hi[k] = std::fmax(hi[k], at(*p[j], k));
        }
        for (int i = 0; i < 3; i++) {
            double qu = at(*p[j], u) + grow * (at(*p[j], u) - at(*p[i], u));
            double qv = at(*p[j], v) + grow * (at(*p[j], v) - at(*p[i], v));
            double pw = -((double)d + at(n, u) * qu + at(n, v) * qv) / nw;
            lo[u] = std::fmin(lo[u], qu);
            hi[u] = std::fmax(hi[u], qu);
            lo[v] = std::fmin(lo[v], qv);
            hi[v] = std::fmax(hi[v], qv);
            lo[w] = std::fmin(lo[w], pw);
            hi[w] = std::fmax(hi[w], pw);
        }
    }
    for (int k = 0; k < 3; k++) {
        if (!(std::fabs(lo[k]) <= big_coord && std::fabs(hi[k]) <= big_coord)) return r;
    }
    for (int k = 0; k < 3; k++) {
        r.lo[k] = round_down(lo[k]);
        r.hi[k] = round_up(hi[k]);
    }
    r.kind = facetree_reach::boxed;
    return r;
}

bool facetree::ray_ok(line const &L) const
{
    if (!finite(L.origin) || !finite(L.direction)) return false;
    double mo = std::fmax(std::fabs(L.origin.x), std::fmax(std::fabs(L.origin.y), std::fabs(L.origin.z)));
    double md = std::fmax(std::fabs(L.direction.x), std::fmax(std::fabs(L.direction.y), std::fabs(L.direction.z)));
    return mo <= big_coord && md <= big_dir && md >= small_dir;
}

void facetree::build(std::vector<facetree_reach> const &reach)
{
    try {
        build_all(reach);
    } catch (std::bad_alloc const &) {
        // No room for the tree: an empty one of no faces, which its owner
        // recognises by the count and answers by testing every face.
        *this = facetree();
        nfaces = -1;
    }
}

void facetree::build_all(std::vector<facetree_reach> const &reach)
{
    nfaces = (int)reach.size();
    has_root = false;
    pairs.clear();
    nodes.clear();
    order.clear();
    always.clear();
    std::vector<prim> prims;
    float mag = 0.0f;
    size_t boxed = 0;
    for (int i = 0; i < nfaces; i++) boxed += reach[i].kind == facetree_reach::boxed;
    prims.reserve(boxed);
    for (int i = 0; i < nfaces; i++) {
        facetree_reach const &r = reach[i];
        if (r.kind == facetree_reach::always) {
            always.push_back(i);
        } else if (r.kind == facetree_reach::boxed) {
            prim q;
            for (int k = 0; k < 3; k++) {
                q.lo[k] = r.lo[k];
                q.hi[k] = r.hi[k];
                q.c[k] = 0.5f * r.lo[k] + 0.5f * r.hi[k];
                mag = std::max(mag, std::max(std::fabs(r.lo[k]), std::fabs(r.hi[k])));
            }
            q.id = i;
            prims.push_back(q);
        }
    }
    pad = (double)mag * rel_margin + abs_margin;
    if (prims.empty()) return;

    // Past this depth every split halves the count, which bounds the depth.
    int logn = 0;
    while ((1u << logn) < prims.size() && logn < 31) logn++;
    int median_depth = max_depth - logn - 2;
    nodes.reserve(2 * prims.size() / leaf_faces + 1);
    order.reserve(prims.size());
    build_node(prims.data(), (int)prims.size(), 0, median_depth);
    pairs.reserve((nodes.size() - 1) / 2);
    root = pair_up(0);
    has_root = true;
    std::vector<node>().swap(nodes);
}

facetree::node facetree::pair_up(int i)
{
    node r = nodes[i];
    if (r.count > 0) return r;
    int k = (int)pairs.size();
    pairs.push_back(node_pair());
    node a = pair_up(i + 1);
    node b = pair_up(nodes[i].first);
    pairs[k].c[0] = a;
    pairs[k].c[1] = b;
    r.first = k;
    return r;
}

namespace {

struct box3 {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void add(float const l[3], float const h[3])
    {
        for (int k = 0; k < 3; k++) {
            lo[k] = l[k] < lo[k] ? l[k] : lo[k];
            hi[k] = h[k] > hi[k] ? h[k] : hi[k];
        }
    }
    double area() const
    {
        double dx = (double)hi[0] - lo[0], dy = (double)hi[1] - lo[1], dz = (double)hi[2] - lo[2];
        return dx * dy + dy * dz + dz * dx;
    }
};

} // namespace

int facetree::build_node(prim *p, int count, int depth, int median_depth)
{
    int me = (int)nodes.size();
    nodes.push_back(node());
    box3 all, cb;
    for (int j = 0; j < count; j++) {
        all.add(p[j].lo, p[j].hi);
        cb.add(p[j].c, p[j].c);
    }
    for (int k = 0; k < 3; k++) {
        nodes[me].bnd[0][k] = round_down((double)all.lo[k] - pad);
        nodes[me].bnd[1][k] = round_up((double)all.hi[k] + pad);
    }
    auto make_leaf = [&] {
        std::sort(p, p + count, [](prim const &x, prim const &y) { return x.id < y.id; });
        nodes[me].first = (int)order.size();
        nodes[me].count = count;
        for (int j = 0; j < count; j++) order.push_back(p[j].id);
        return me;
    };
    if (count <= leaf_faces || depth >= max_depth - 1) return make_leaf();

    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (cb.hi[k] - cb.lo[k] > cb.hi[axis] - cb.lo[axis]) axis = k;
    int mid = -1;
    if (depth < median_depth && cb.hi[axis] > cb.lo[axis]) {
        // Binned surface-area split over the centroids, all three axes in
        // one pass.
        box3 b[3][bins];
        int n[3][bins] = {};
        float scale[3];
        for (int k = 0; k < 3; k++) scale[k] = cb.hi[k] > cb.lo[k] ? bins / (cb.hi[k] - cb.lo[k]) : 0.0f;
        auto slot = [&](prim const &q, int k) {
            float f = (q.c[k] - cb.lo[k]) * scale[k];
            return f >= 0.0f ? (f < (float)bins ? (int)f : bins - 1) : 0; // NaN: 0
        };
        for (int j = 0; j < count; j++)
            for (int k = 0; k < 3; k++) {
                int s = slot(p[j], k);
                n[k][s]++;
                b[k][s].add(p[j].lo, p[j].hi);
            }
        double best_cost = HUGE_VAL;
        int best_axis = -1, best_split = 0;
        for (int k = 0; k < 3; k++) {
            if (!(scale[k] > 0.0f)) continue;
            double rarea[bins];
            int rn[bins];
            box3 acc;
            int an = 0;
            for (int s = bins - 1; s > 0; s--) {
                an += n[k][s];
                acc.add(b[k][s].lo, b[k][s].hi);
                rn[s] = an;
                rarea[s] = an ? acc.area() : 0.0;
            }
            box3 lacc;
            int ln = 0;
            for (int s = 0; s < bins - 1; s++) {
                ln += n[k][s];
                lacc.add(b[k][s].lo, b[k][s].hi);
                if (ln == 0 || rn[s + 1] == 0) continue;
                double cost = lacc.area() * ln + rarea[s + 1] * rn[s + 1];
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = k;
                    best_split = s + 1;
                }
            }
        }
        if (best_axis >= 0 && best_cost < all.area() * count) {
            int k = best_axis;
            prim *it = std::partition(p, p + count, [&](prim const &q) { return slot(q, k) < best_split; });
            mid = (int)(it - p);
            if (mid == 0 || mid == count) mid = -1;
        } else if (count <= 4 * leaf_faces && best_axis >= 0) {
            return make_leaf();
        }
    }
    if (mid < 0) {
        // Halve by count along the widest centroid spread (ties by index).
        mid = count / 2;
        std::nth_element(p, p + mid, p + count, [axis](prim const &x, prim const &y) {
            return x.c[axis] < y.c[axis] || (x.c[axis] == y.c[axis] && x.id < y.id);
        });
    }
    build_node(p, mid, depth + 1, median_depth);
    int second = build_node(p + mid, count - mid, depth + 1, median_depth);
    nodes[me].first = second;
    nodes[me].count = 0;
    return me;
}

int facetree::depth() const
{
    if (!has_root) return 0;
    int deepest = 0;
    std::vector<std::pair<node const *, int>> todo{{&root, 1}};
    while (!todo.empty()) {
        auto [n, dd] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, dd);
        if (n->count == 0) {
            todo.push_back({&pairs[n->first].c[0], dd + 1});
            todo.push_back({&pairs[n->first].c[1], dd + 1});
        }
    }
    return deepest;
}
