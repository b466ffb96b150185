#include "rendering/scene.h"

#include <climits>
#include <cmath>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/trace.h"

namespace {

// Half of a picture size, made positive; the sign says whether the size was
// negative. Halving first keeps the most negative int from overflowing.
void half_size(int size, int *half, int *sign)
{
    int h = size / 2;
    *sign = 1;
    if (h < 0) {
        h = -h;
        *sign = -1;
    }
    *half = h;
}

} // namespace

c_picture::c_picture(vec const &position, axis const &frame, float distance, int width, int height)
    : pos(position), ax(frame), dist(distance), columns(0), row(-1), rowdirs(nullptr)
{
    half_size(width, &halfw, &xsign);
    half_size(height, &halfh, &ysign);
    // The rendered picture's width: negative widths mirror, the most
    // negative int becomes the largest.
    columns = width >= 0 ? width : (width == INT_MIN ? INT_MAX : -width);
}

c_picture::~c_picture() { delete[] rowdirs; }

vec c_picture::direction(float x, float y) const
{
    vec d((x - (float)halfw) * (float)xsign, (y - (float)halfh) * (float)ysign, dist);
    return wersor(d * ax);
}

void c_picture::pix2line(float x, float y, line *l)
{
    l->origin = pos;
    // A centre of the prepared row: the same float inputs, so the same
    // direction.
    if (row >= 0 && x >= 0.5f && x < (float)columns && y == (float)row + 0.5f) {
        int i = (int)x;
        if ((float)i + 0.5f == x) {
            l->direction = rowdirs[i];
            return;
        }
    }
    l->direction = direction(x, y);
}

void c_picture::rowahead(int y)
{
    // Whole-number columns up to 2^20 are exact in a float, and each has one
    // centre; wider pictures and rows off the picture's grid go pixel by
    // pixel.
    const int widest = 1 << 20;
    row = -1;
    if (y < 0 || y >= (1 << 24) || columns <= 0 || columns > widest) return;
    if (!rowdirs) {
        rowdirs = new (std::nothrow) vec[(size_t)columns];
        if (!rowdirs) return;
    }
    float yc = (float)y + 0.5f;
    int i = 0;
#ifdef __SSE2__
    // Four columns side by side, each lane doing what direction() and
    // wersor() do, operation for operation: d * ax is
    // (d.x X + d.y Y) + d.z Z per coordinate, the length the square root of
    // (x x + y y) + z z, divided by only where its double exceeds 1e-7.
    float dy = (yc - (float)halfh) * (float)ysign, dz = dist;
    const __m128 hw = _mm_set1_ps((float)halfw), xs = _mm_set1_ps((float)xsign), half = _mm_set1_ps(0.5f);
    const __m128 Xx = _mm_set1_ps(ax.X.x), Xy = _mm_set1_ps(ax.X.y), Xz = _mm_set1_ps(ax.X.z);
    const __m128 yYx = _mm_set1_ps(dy * ax.Y.x), yYy = _mm_set1_ps(dy * ax.Y.y), yYz = _mm_set1_ps(dy * ax.Y.z);
    const __m128 zZx = _mm_set1_ps(dz * ax.Z.x), zZy = _mm_set1_ps(dz * ax.Z.y), zZz = _mm_set1_ps(dz * ax.Z.z);
    const __m128d least = _mm_set1_pd(1e-7);
    for (; i + 4 <= columns; i += 4) {
        __m128 xc = _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), half);
        __m128 dx = _mm_mul_ps(_mm_sub_ps(xc, hw), xs);
        __m128 rx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, Xx), yYx), zZx);
        __m128 ry = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, Xy), yYy), zZy);
        __m128 rz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, Xz), yYz), zZz);
        __m128 len =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(rx, rx), _mm_mul_ps(ry, ry)), _mm_mul_ps(rz, rz)));
        __m128d lo = _mm_cmpgt_pd(_mm_cvtps_pd(len), least);
        __m128d hi = _mm_cmpgt_pd(_mm_cvtps_pd(_mm_movehl_ps(len, len)), least);
        __m128 big = _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0));
        rx = _mm_or_ps(_mm_and_ps(big, _mm_div_ps(rx, len)), _mm_andnot_ps(big, rx));
        ry = _mm_or_ps(_mm_and_ps(big, _mm_div_ps(ry, len)), _mm_andnot_ps(big, ry));
        rz = _mm_or_ps(_mm_and_ps(big, _mm_div_ps(rz, len)), _mm_andnot_ps(big, rz));
        alignas(16) float ox[4], oy[4], oz[4];
        _mm_store_ps(ox, rx);
        _mm_store_ps(oy, ry);
        _mm_store_ps(oz, rz);
        for (int k = 0; k < 4; k++) rowdirs[i + k] = vec(ox[k], oy[k], oz[k]);
    }
#endif
    for (; i < columns; i++) rowdirs[i] = direction((float)i + 0.5f, yc);
    row = y;
}

c_envmap::c_envmap(vec const &position, axis const &frame, int width, int height)
    : pos(position), ax(frame), halfw(width / 2), halfh(height / 2)
{
}

void c_envmap::pix2line(float x, float y, line *l)
{
    l->origin = pos;
    float phi = x * PI_F / (float)halfw;
    float theta = y * HALF_PI_F / (float)halfh;
    // The trigonometry runs in double and is rounded to float, as everywhere
    // else in the renderer.
    float st = (float)std::sin((double)theta);
    float cp = (float)std::cos((double)phi), sp = (float)std::sin((double)phi);
    vec d(-cp * st, -(float)std::cos((double)theta), sp * st);
    l->direction = d * ax;
}

void scene::getcol(rgb *col, float x, float y)
{
    ray_wave_lenght = -1.0f;
    ray_primary r;
    cam->pix2line(x, y, &r);
    tracecol(r, *col);
}

void scene::getcolweak(rgb *col, float x, float y)
{
    ray_wave_lenght = -1.0f;
    ray_primary r;
    r.mode_aprox();
    cam->pix2line(x, y, &r);
    tracecol(r, *col);
}
