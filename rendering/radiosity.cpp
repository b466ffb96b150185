// The radiosity stage.
#include "rendering/radiosity.h"

#include <algorithm>
#include <cfloat>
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
#include "rendering/render.h"
#include "rendering/settings.h"
#include "rendering/sightlines.h"
#include "rendering/stages.h"
#include "shading/blends.h"
#include "shading/mapping.h"
#include "shading/membudget.h"
#include "shading/surface.h"
#include "shading/transmission.h"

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

// Per patch at most: its index in the doublet map, a bucket, and a cell
// of its own (the node with its key, list and cached hash, and the list's
// first entry).
const std::size_t doublet_search_bytes = sizeof(int64_t) + sizeof(void *) + sizeof(void *) +
                                         sizeof(std::pair<const cellkey, std::vector<int64_t>>) +
                                         sizeof(std::size_t) + sizeof(int64_t);

const std::size_t radiosity_patch_bytes = sizeof(e_subfacedata) + sizeof(rgb) + doublet_search_bytes + sizeof(int64_t);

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

// A pair's factor whose channels differ, by the pair's rank.
struct tint {
    int64_t pair;
    rgb v;
};

// The tinted pairs in the order they are found. Their number is known only
// as the pairs are found (up to one per pair, n^2 / 2), so the list grows
// in blocks that never move, and only as far as `room` pairs: it never
// holds a copy of itself beside it, and stops exactly where the budget
// would be passed. The table of blocks adds a pointer per 4096 pairs.
class tint_list {
public:
    explicit tint_list(uint64_t room) : room(room) {}
    // False, the list unchanged, when one more pair would pass the room.
    bool add(tint const &t)
    {
        if (count >= room) return false;
        if (count % per == 0) {
            uint64_t left = room - count;
            blocks.emplace_back(new tint[left < per ? (size_t)left : per]);
        }
        blocks.back()[count % per] = t;
        count++;
        return true;
    }
    size_t size() const { return count; }
    // Every block but the last holds `per` pairs.
    tint const &operator[](size_t k) const { return blocks[k / per][k % per]; }

private:
    static constexpr size_t per = 4096;
    std::vector<std::unique_ptr<tint[]>> blocks;
    size_t count = 0;
    uint64_t room;
};

} // namespace

uint64_t radiosity_coefficient_bytes(e_subfacedata const *p, int64_t n)
{
    if (n <= 0) return 0;
    uint64_t u = (uint64_t)n;
    // Each patch's own: its solution, its row's first whole, its sight-line
    // sides, and in the sweep its value, open sum and reflectance in four
    // lanes with its column's first whole, its row's first upper whole and
    // its column's fill mark. Shared by them: the factors, one bit per pair
    // and the one more entry of the two first-whole tables.
    uint64_t each = sizeof(rgb) + sizeof(int64_t) + sightlines::side_bytes(p, n) + 3 * sizeof(lanes) +
                    3 * sizeof(int64_t);
    if (u < (uint64_t)1 << 31) {
        uint64_t total = (uint64_t)gs_matrix::factors(n) * sizeof(float) +
                         (u * (u - 1) / 2 / 64 + 1) * sizeof(uint64_t) + u * each + 2 * sizeof(int64_t);
        return (total + u - 1) / u;
    }
    // Past 2^31 patches the factors alone pass 2^63 bytes, which no machine
    // holds: told closely enough to refuse.
    long double q = (long double)((u + 15) / 16);
    long double total = 128.0L * q * (q + 1.0L) * sizeof(float) + (long double)u * (long double)(u - 1) / 16.0L +
                        (long double)u * each;
    return (uint64_t)std::ceil(total / (long double)u);
}

bool fill_coefficients(gs_matrix &m, e_subfacedata const *p, bool (*row)(int64_t i, int64_t n))
{
    int64_t n = m.dim;
    // Each pair's shared factor v F goes to its place in the upper
    // triangle, which the rows fill in order, contiguously. `open` marks
    // the pairs with F > 0: the others are cleared, whatever their
    // reflectances. A factor whose channels differ waits in `tints` (in
    // pair order) to become both whole coefficients of its pair.
    std::vector<uint64_t> open((size_t)(n * (n - 1) / 2 / 64 + 1), 0);
    // The tinted pairs have what the budget leaves beside the tables the
    // stage admitted for the coefficients.
    uint64_t each = radiosity_coefficient_bytes(p, n), room = 0;
    if (membudget_fits((uint64_t)n, each)) room = (membudget_limit() - (uint64_t)n * each) / sizeof(tint);
    tint_list tints(room);
    sightlines sight(p, n);
    int64_t b = 0; // the pair's rank in row order
    for (int64_t i = 0; i < n; i++) {
        if (row && !row(i, n)) return false;
        for (int64_t j = i + 1; j < n; j++, b++) {
            float F = form_factor(p[i], p[j]);
            float shared = 0.0f;
            if (F > 0.0f) {
                rgb v(1.0f, 1.0f, 1.0f);
                if (!sight.usable()) shadow::blend(oct_tree, line(p[j].position, p[i].position - p[j].position), &v);
                else if (sight.blocked(j, i)) v.clear();
                v *= -F;
                open[(size_t)(b >> 6)] |= (uint64_t)1 << (b & 63);
                if (bits(v.red) == bits(v.green) && bits(v.red) == bits(v.blue)) shared = v.red;
                else if (!tints.add(tint{b, v})) {
                    membudget_refusal("radiosity", (uint64_t)tints.size() + 1, "tinted pairs or more", sizeof(tint));
                    return false;
                }
            }
            m.shared[m.at(i, j)] = shared;
        }
    }

    struct placed {
        int64_t row;
        gs_matrix::whole w;
    };
    // Pairs (i, j > i) before row i: i (2n - i - 1) / 2.
    auto rank = [n](int64_t i, int64_t j) { return i * (2 * n - i - 1) / 2 + (j - i - 1); };
    // The whole coefficients are counted before any is made: rows whose
    // reflectance would not keep a zero ask for one per pair that does not
    // face itself, up to n^2, many times the factors. Each is placed here,
    // kept in the matrix and, left of the diagonal, copied by the sweep.
    uint64_t count = (uint64_t)n + 2 * (uint64_t)tints.size();
    for (int64_t i = 0; i < n; i++) {
        if (keeps_zero(p[i].reflectance)) continue;
        for (int64_t j = 0; j < n; j++) {
            if (j == i) continue;
            int64_t k = i < j ? rank(i, j) : rank(j, i);
            if (!(open[(size_t)(k >> 6)] >> (k & 63) & 1)) count++;
        }
    }
    if (!membudget_admit("radiosity", count, "whole coefficients", sizeof(placed) + 2 * sizeof(gs_matrix::whole)))
        return false;
    std::vector<placed> wholes;
    wholes.reserve((size_t)count);
    for (int64_t i = 0; i < n; i++) wholes.push_back(placed{i, {i, rgb(1.0f, 1.0f, 1.0f)}});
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
        if (c < 0) {
            // A shape that cuts at the coarsest size refused this one for
            // its count alone: more patches than a count holds.
            if (o->myshape && o->myshape->discretize(nullptr, FLT_MAX) >= 0)
                membudget_refusal("radiosity", (uint64_t)INT_MAX + 1, "patches or more", radiosity_patch_bytes);
            return 0;
        }
        list.push_back(member{o, s, size, c});
        N += c;
    }
    if (N == 0) return 1;
    int64_t m = (int64_t)list.size();
    // A patch size far below the shapes' makes a list that alone outgrows
    // the machine, long before the coefficients are asked for.
    if (!membudget_admit("radiosity", (uint64_t)N, "patches", radiosity_patch_bytes)) return 0;

    std::vector<e_subfacedata> patches((size_t)N);
    rgb *colors = scene_energy.colors = new rgb[(size_t)N];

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
        patch_grid_frame grids[max_patch_grids];
        int g = sh->patchgrids(grids);
        scene_energy.patches.add(sh, c > 0 ? colors + k : nullptr, grids, g);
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

    // The factors with every table the kept patches' count sizes while
    // they are made and swept, before any of them is allocated.
    if (!membudget_admit("radiosity", (uint64_t)n, "patches", radiosity_coefficient_bytes(patches.data(), n))) return 0;
    if ((uint64_t)gs_matrix::factors(n) > SIZE_MAX / sizeof(float)) return 0;
    gs_matrix M(nullptr, n);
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
    for (int s = 0; s < scene_radiosity.iterations; s++) {
        if (!poll()) return 0;
        std::cout << "*** Iteration:" << s + 1 << "/" << scene_radiosity.iterations << " ("
                  << (int64_t)100 * s / scene_radiosity.iterations << "%)\r" << std::flush;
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
    if (!ok) scene_energy.clear();
    return ok;
}

void energy_exit() { scene_energy.clear(); }

// ---- the patch table --------------------------------------------------------

rgb const *patch_table::colours(shape const *s) const
{
    if (!colours_known || colours_of != s) {
        auto it = firsts.find(s);
        known_colours = it == firsts.end() ? nullptr : it->second;
        colours_of = s;
        colours_known = true;
    }
    return known_colours;
}

mapping *patch_table::grid(patch_grid_ref const &g) const
{
    if (g.slot < 0 || g.slot >= 3) return nullptr;
    if (!grid_known || grid_of.owner != g.owner || grid_of.slot != g.slot) {
        auto it = grids.find(g.owner);
        known_grid = it == grids.end() ? nullptr : it->second[(size_t)g.slot].get();
        grid_of = g;
        grid_known = true;
    }
    return known_grid;
}

void patch_table::add(shape const *s, rgb const *first, patch_grid_frame const *frames, int n)
{
    colours_known = grid_known = false;
    for (int k = 0; k < n; k++) {
        patch_grid_frame const &f = frames[k];
        if (f.slot < 0 || f.slot >= 3) continue;
        std::unique_ptr<mapping> &m = grids[f.owner][(size_t)f.slot];
        if (!m || f.renewed) m.reset(patch_mapping(f));
    }
    firsts[s] = first;
}

void patch_table::clear()
{
    colours_known = grid_known = false;
    firsts.clear();
    grids.clear();
}
