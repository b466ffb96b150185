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

constexpr int bins = 16;
constexpr int leaf_faces = 4;

double area(double const lo[3], double const hi[3])
{
    double dx = hi[0] - lo[0], dy = hi[1] - lo[1], dz = hi[2] - lo[2];
    return dx * dy + dy * dz + dz * dx;
}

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

    // The inside test bounds the kept coordinates by the corners; the plane
    // then fixes the left-out one, which over the triangle lies between its
    // values above the three corners.
    double lo[3], hi[3];
    vec const *p[3] = {&a, &b, &c};
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = at(a, k);
    for (int j = 0; j < 3; j++) {
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], at(*p[j], k));
            hi[k] = std::fmax(hi[k], at(*p[j], k));
        }
        double pw = -((double)d + at(n, u) * at(*p[j], u) + at(n, v) * at(*p[j], v)) / nw;
        lo[w] = std::fmin(lo[w], pw);
        hi[w] = std::fmax(hi[w], pw);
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
    nodes.clear();
    order.clear();
    always.clear();
    std::vector<int> idx;
    double mag = 0.0;
    for (int i = 0; i < nfaces; i++) {
        facetree_reach const &r = reach[i];
        if (r.kind == facetree_reach::always) {
            always.push_back(i);
        } else if (r.kind == facetree_reach::boxed) {
            idx.push_back(i);
            for (int k = 0; k < 3; k++) mag = std::fmax(mag, std::fmax(std::fabs(r.lo[k]), std::fabs(r.hi[k])));
        }
    }
    pad = mag * rel_margin + abs_margin;
    if (idx.empty()) return;

    std::vector<float> cen(3 * (size_t)nfaces);
    for (int i : idx) {
        for (int k = 0; k < 3; k++) cen[3 * (size_t)i + k] = 0.5f * reach[i].lo[k] + 0.5f * reach[i].hi[k];
    }
    // Past this depth every split halves the count, which bounds the depth.
    int logn = 0;
    while ((1u << logn) < idx.size() && logn < 31) logn++;
    int median_depth = max_depth - logn - 2;
    nodes.reserve(2 * idx.size() / leaf_faces + 1);
    order.reserve(idx.size());
    build_node(idx, 0, (int)idx.size(), reach, cen, 0, median_depth);
}

int facetree::build_node(std::vector<int> &idx, int first, int count, std::vector<facetree_reach> const &reach,
                         std::vector<float> &cen, int depth, int median_depth)
{
    int me = (int)nodes.size();
    nodes.push_back(node());
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double clo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, chi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int j = first; j < first + count; j++) {
        int i = idx[j];
        for (int k = 0; k < 3; k++) {
            lo[k] = std::fmin(lo[k], reach[i].lo[k]);
            hi[k] = std::fmax(hi[k], reach[i].hi[k]);
            double cc = cen[3 * (size_t)i + k];
            clo[k] = std::fmin(clo[k], cc);
            chi[k] = std::fmax(chi[k], cc);
        }
    }
    {
        node &nd = nodes[me];
        for (int k = 0; k < 3; k++) {
            nd.lo[k] = round_down(lo[k] - pad);
            nd.hi[k] = round_up(hi[k] + pad);
        }
    }
    auto make_leaf = [&] {
        std::sort(idx.begin() + first, idx.begin() + first + count);
        nodes[me].first = (int)order.size();
        nodes[me].count = count;
        order.insert(order.end(), idx.begin() + first, idx.begin() + first + count);
        return me;
    };
    if (count <= leaf_faces || depth >= max_depth - 1) return make_leaf();

    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (chi[k] - clo[k] > chi[axis] - clo[axis]) axis = k;
    int mid = -1;
    if (depth < median_depth && chi[axis] > clo[axis]) {
        // Binned surface-area split over the centroids.
        struct bin {
            int n = 0;
            double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        };
        double best_cost = HUGE_VAL;
        int best_axis = -1, best_split = 0;
        double scale[3];
        for (int k = 0; k < 3; k++) {
            if (!(chi[k] > clo[k])) continue;
            scale[k] = bins / (chi[k] - clo[k]);
            bin b[bins];
            for (int j = first; j < first + count; j++) {
                int i = idx[j];
                int s = std::min(bins - 1, (int)((cen[3 * (size_t)i + k] - clo[k]) * scale[k]));
                b[s].n++;
                for (int q = 0; q < 3; q++) {
                    b[s].lo[q] = std::fmin(b[s].lo[q], reach[i].lo[q]);
                    b[s].hi[q] = std::fmax(b[s].hi[q], reach[i].hi[q]);
                }
            }
            double rarea[bins];
            int rn[bins];
            bin acc;
            for (int s = bins - 1; s > 0; s--) {
                acc.n += b[s].n;
                for (int q = 0; q < 3; q++) {
                    acc.lo[q] = std::fmin(acc.lo[q], b[s].lo[q]);
                    acc.hi[q] = std::fmax(acc.hi[q], b[s].hi[q]);
                }
                rn[s] = acc.n;
                rarea[s] = acc.n ? area(acc.lo, acc.hi) : 0.0;
            }
            bin lacc;
            for (int s = 0; s < bins - 1; s++) {
                lacc.n += b[s].n;
                for (int q = 0; q < 3; q++) {
                    lacc.lo[q] = std::fmin(lacc.lo[q], b[s].lo[q]);
                    lacc.hi[q] = std::fmax(lacc.hi[q], b[s].hi[q]);
                }
                if (lacc.n == 0 || rn[s + 1] == 0) continue;
                double cost = area(lacc.lo, lacc.hi) * lacc.n + rarea[s + 1] * rn[s + 1];
                if (cost < best_cost) {
                    best_cost = cost;
                    best_axis = k;
                    best_split = s + 1;
                }
            }
        }
        if (best_axis >= 0 && best_cost < area(lo, hi) * count) {
            int k = best_axis;
            auto it = std::partition(idx.begin() + first, idx.begin() + first + count, [&](int i) {
                return std::min(bins - 1, (int)((cen[3 * (size_t)i + k] - clo[k]) * scale[k])) < best_split;
            });
            mid = (int)(it - idx.begin());
            if (mid == first || mid == first + count) mid = -1;
        } else if (count <= 4 * leaf_faces && best_axis >= 0) {
            return make_leaf();
        }
    }
    if (mid < 0) {
        // Halve by count along the widest centroid spread (ties by index).
        mid = first + count / 2;
        std::nth_element(idx.begin() + first, idx.begin() + mid, idx.begin() + first + count, [&](int x, int y) {
            float cx = cen[3 * (size_t)x + axis], cy = cen[3 * (size_t)y + axis];
            return cx < cy || (cx == cy && x < y);
        });
    }
    build_node(idx, first, mid - first, reach, cen, depth + 1, median_depth);
    int second = build_node(idx, mid, first + count - mid, reach, cen, depth + 1, median_depth);
    nodes[me].first = second;
    nodes[me].count = 0;
    return me;
}

int facetree::depth() const
{
    if (nodes.empty()) return 0;
    int deepest = 0;
    std::vector<std::pair<int, int>> todo{{0, 1}};
    while (!todo.empty()) {
        auto [n, dd] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, dd);
        if (nodes[n].count == 0) {
            todo.push_back({n + 1, dd + 1});
            todo.push_back({nodes[n].first, dd + 1});
        }
    }
    return deepest;
}
