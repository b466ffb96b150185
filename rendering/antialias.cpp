#include "rendering/antialias.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "geometry/bigbuffer.h"
#include "geometry/console.h"
#include "geometry/misc.h"
#include "rendering/preview.h"
#include "rendering/render.h"
#include "rendering/settings.h"
#include "rendering/stages.h"
#include "shading/distribution.h"
#include "shading/variancestop.h"

unsigned char *edgemark = nullptr;

namespace {

// The mask's allocation: width * height marks, then one byte per row that
// is non-zero when the row holds a mark, so that the passes skip unmarked
// rows without reading (and faulting in) their part of the mask.
std::size_t edgemark_bytes = 0;
long long edgemark_pixels = 0;
int edgemark_height = 0;

float largest_difference(rgb const &a, rgb const &b)
{
    rgb d(std::fabs(a.red - b.red), std::fabs(a.green - b.green), std::fabs(a.blue - b.blue));
    return d.chmax();
}

// The common build's edge rule with its two levels passed in: the mask's
// stores may alias the settings, which would otherwise be read again for
// every pixel.
bool common_edge(rgb const &p, rgb const &q, float sens, float oversample)
{
    return largest_difference(p, q) > sens && (oversample > p.power() || oversample > q.power());
}

// Never says a block of pixels is quiet: every pair goes to the rule, in
// order (a build's rule may draw random numbers).
struct never_quiet {
    bool operator()(rgb const *, rgb const *, rgb const *) const { return false; }
};

// Whether the four pixels p[0..3] surely mark nothing against their left
// neighbours left[0..3] and upper ones up[0..3] under the common rule: no
// channel differs by more than the sensitivity. The rule's largest
// difference is one of the channel differences (or NaN, which marks
// nothing), so a block this test passes holds no edge; any other block goes
// to the rule pair by pair.
struct quiet_under {
    float sens;
    bool operator()(rgb const *p, rgb const *left, rgb const *up) const
    {
#ifdef __SSE2__
        static_assert(sizeof(rgb) == 3 * sizeof(float), "pixels are three floats side by side");
        float const *a = reinterpret_cast<float const *>(p), *l = reinterpret_cast<float const *>(left),
                    *u = reinterpret_cast<float const *>(up);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)), s = _mm_set1_ps(sens);
        __m128 above = _mm_setzero_ps();
        for (int k = 0; k < 12; k += 4) {
            __m128 v = _mm_loadu_ps(a + k);
            above = _mm_or_ps(above, _mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(v, _mm_loadu_ps(l + k)), magnitude), s));
            above = _mm_or_ps(above, _mm_cmpgt_ps(_mm_and_ps(_mm_sub_ps(v, _mm_loadu_ps(u + k)), magnitude), s));
        }
        return _mm_movemask_ps(above) == 0;
#else
        (void)p;
        (void)left;
        (void)up;
        return false;
#endif
    }
};

// Marks every pair of neighbours for which is_edge(pixel, neighbour) holds,
// row by row, each pixel with its left and then its upper neighbour; blocks
// of four that `quiet` clears are passed over (marks only ever go from 0 to
// 1, so the mask is the same).
template <class Edge, class Quiet> void mark_pairs(Edge is_edge, Quiet quiet, int w, int h, unsigned char *rows)
{
    for (int y = 0; y < h; y++) {
        rgb const *row = screen.getcol(0, y);
        rgb const *above = y > 0 ? screen.getcol(0, y - 1) : row;
        unsigned char *m = edgemark + (size_t)y * w;
        unsigned char *mabove = y > 0 ? m - w : m;
        unsigned char *rabove = y > 0 ? rows + y - 1 : rows + y;
        auto pair = [&](int x) {
            // The first column and the top row compare a pixel with itself,
            // which marks only under a negative sensitivity.
            int left = x > 0 ? x - 1 : x;
            if (is_edge(row[x], row[left])) {
                m[x] = m[left] = 1;
                rows[y] = 1;
            }
            if (is_edge(row[x], above[x])) {
                m[x] = mabove[x] = 1;
                rows[y] = 1;
                *rabove = 1;
            }
        };
        int x = 0;
        if (w > 0) pair(x++);
        for (; x + 4 <= w; x += 4) {
            if (quiet(row + x, row + x - 1, above + x)) continue;
            for (int k = 0; k < 4; k++) pair(x + k);
        }
        for (; x < w; x++) pair(x);
    }
}

} // namespace

bool edge_pair_common(rgb const &p, rgb const &q) { return common_edge(p, q, antialiassens, antialias_oversample); }

bool edgerow(int y)
{
    return edgemark && y >= 0 && y < edgemark_height && edgemark[edgemark_pixels + y] != 0;
}

void clredges()
{
    bigbuffer_free(edgemark, edgemark_bytes);
    edgemark = nullptr;
    edgemark_bytes = 0;
    edgemark_pixels = 0;
    edgemark_height = 0;
}

void markedges()
{
    std::cout << "*** Edge detect & antialiasing";
    endline();
    clredges();
    int w = screen.width, h = screen.height;
    if (w <= 0 || h <= 0 || !screen.ok()) return;
    unsigned long long n = (unsigned long long)w * (unsigned long long)h;
    std::size_t bytes;
    if (n > SIZE_MAX || !bigbuffer_bytes(n + (unsigned long long)h, 1, &bytes)) return;
    // Zeroed without clearing by hand where the pages come fresh from the
    // system: the mask of rows without marks is then never touched.
    edgemark = static_cast<unsigned char *>(bigbuffer_alloc(bytes));
    if (!edgemark) return;
    edgemark_bytes = bytes;
    edgemark_pixels = (long long)n;
    edgemark_height = h;
    unsigned char *rows = edgemark + n;
    bool (*is_edge)(rgb const &, rgb const &) = parts_in_force->edge_pair;
    if (is_edge == edge_pair_common) {
        float sens = antialiassens, oversample = antialias_oversample;
        mark_pairs([sens, oversample](rgb const &p, rgb const &q) { return common_edge(p, q, sens, oversample); },
                   quiet_under{sens}, w, h, rows);
    } else {
        mark_pairs(is_edge, never_quiet(), w, h, rows);
    }
    for (int y = 0; y < h; y++)
        if (rows[y])
            for (int x = 0; x < w; x++)
                if (edgemark[(size_t)y * w + x]) previewplot(x, y);
}

a_adaptive::a_adaptive(bmp_float &picture, scene &query, float s, int mind, int maxd, int w, int h)
    : pic(picture), sc(query), sens(s), thresh(s), depth(0), px(0), py(0), maxdepth(maxd > 31 ? 31 : maxd),
      mindepth(mind), width(w), height(h)
{
    steps = maxdepth > 1 ? 1 << (maxdepth - 1) : 1;
}

bool a_adaptive::marked(int x, int y) const { return edgemark[(size_t)y * width + x] != 0; }

void a_adaptive::probe(int i, int j, rgb &out)
{
    sc.getcol(&out, (float)px + (float)i / (float)steps, (float)py + (float)j / (float)steps);
}

void a_adaptive::sample(rgb const &c0, rgb const &c1, rgb const &c2, rgb const &c3, int x0, int y0, int x1, int y1,
                        rgb *out)
{
    float keep = thresh;
    depth++;
    thresh *= 4.0f;
    rgb avg = c0 + c1 + c2 + c3;
    avg /= 4.0f;
    if (depth >= maxdepth) {
        *out = avg;
    } else {
        bool f[4];
        if (depth <= mindepth) {
            f[0] = f[1] = f[2] = f[3] = true;
        } else {
            f[0] = largest_difference(avg, c0) > thresh;
            f[1] = largest_difference(avg, c1) > thresh;
            f[2] = largest_difference(avg, c2) > thresh;
            f[3] = largest_difference(avg, c3) > thresh;
        }
        // Midpoints without overflow: x0 + x1 may not fit an int.
        int xm = x0 + (x1 - x0) / 2, ym = y0 + (y1 - y0) / 2;
        rgb m, l, t, r, b;
        if (f[0] || f[1] || f[2] || f[3]) probe(xm, ym, m);
        if (f[0] || f[2]) probe(x0, ym, l);
        if (f[0] || f[1]) probe(xm, y0, t);
        if (f[1] || f[3]) probe(x1, ym, r);
        if (f[2] || f[3]) probe(xm, y1, b);
        rgb s0, s1, s2, s3;
        if (f[0]) sample(c0, t, l, m, x0, y0, xm, ym, &s0);
        else s0 = c0;
        if (f[1]) sample(t, c1, m, r, xm, y0, x1, ym, &s1);
        else s1 = c1;
        if (f[2]) sample(l, m, c2, b, x0, ym, xm, y1, &s2);
        else s2 = c2;
        if (f[3]) sample(m, r, b, c3, xm, ym, x1, y1, &s3);
        else s3 = c3;
        rgb sum = s0 + s1 + s2 + s3;
        sum /= 4.0f;
        *out = sum;
    }
    depth--;
    thresh = keep;
}

void a_adaptive::refine(int x, int y)
{
    px = x;
    py = y;
    depth = 0;
    thresh = sens;
    const int n = steps, h = steps / 2;
    rgb c = *pic.getcol(x, y);
    bool left = x > 0 && marked(x - 1, y);
    bool up = y > 0 && marked(x, y - 1);
    bool right = x < width - 1 && marked(x + 1, y);
    bool down = y < height - 1 && marked(x, y + 1);
    bool q0 = left || up, q1 = up || right, q2 = left || down, q3 = right || down;

    // Corners and edge midpoints, each traced once, row by row.
    rgb s00, sh0, sn0, s0h, snh, s0n, shn, snn;
    if (q0) probe(0, 0, s00);
    if (q0 || q1) probe(h, 0, sh0);
    if (q1) probe(n, 0, sn0);
    if (q0 || q2) probe(0, h, s0h);
    if (q1 || q3) probe(n, h, snh);
    if (q2) probe(0, n, s0n);
    if (q2 || q3) probe(h, n, shn);
    if (q3) probe(n, n, snn);

    rgb v0 = c, v1 = c, v2 = c, v3 = c;
    if (q0) sample(s00, sh0, s0h, c, 0, 0, h, h, &v0);
    if (q1) sample(sh0, sn0, c, snh, h, 0, n, h, &v1);
    if (q2) sample(s0h, c, s0n, shn, 0, h, h, n, &v2);
    if (q3) sample(c, snh, shn, snn, h, h, n, n, &v3);
    rgb sum = v0 + v1 + v2 + v3;
    sum /= 4.0f;
    *pic.getcol(x, y) = sum;
    previewplot(x, y);
}

void a_adaptive::sample()
{
    markedges();
    for (int y = 0; y < height; y++) {
        std::cout << "*** Done " << 100LL * y / height << "%";
        endprogress();
        if (!edgerow(y)) continue;
        for (int x = 0; x < width; x++)
            if (marked(x, y)) refine(x, y);
    }
}

a_path::a_path(scene &query, int mins, int maxs, float v) : sc(query), minsamples(mins), maxsamples(maxs), var(v) {}

void a_path::sample(int x, int y, rgb *out)
{
    float u = randfrac();
    float v = randfrac();
    variancestop estimate;
    estimate.run(
        minsamples,
        [&] {
            u = feep2(u);
            v = feep3(v);
            rgb c;
            sc.getcolweak(&c, (float)x + u, (float)y + v);
            return c;
        },
        [&](variancestop const &e) { return e.above(var) && e.count() < maxsamples; });
    *out = estimate.mean();
}

void a_path::sample()
{
    markedges();
    if (!edgemark) return;
    int w = screen.width, h = screen.height;
    for (int y = 0; y < h; y++)
        if (edgerow(y))
            for (int x = 0; x < w; x++)
                if (edgemark[(size_t)y * w + x]) {
                    rgb c;
                    sample(x, y, &c);
                    previewplot(x, y);
                    *screen.getcol(x, y) = c;
                }
}
