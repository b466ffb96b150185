#include "geometry/bitmap.h"

#include <cmath>
#include <new>

#include "geometry/misc.h"

bool bitmap_size_ok(long long w, long long h)
{
    return w > 0 && h > 0 && w <= bitmap_maxside && h <= bitmap_maxside && w * h <= bitmap_maxpixels;
}

// Coordinates an int cannot hold (and NaN) carry no usable position; they
// become 0 rather than undefined conversions.
void bitmap_wrapcell(float u, int n, int *i0, int *i1, float *f)
{
    if (!(std::fabs(u) < 1073741824.0f)) u = 0.0f;
    int i = (int)u;
    if (u < 0.0f) i -= 1;
    *f = u - (float)i;
    i %= n;
    if (i < 0) i += n;
    *i0 = i;
    *i1 = (i + 1 == n) ? 0 : i + 1;
}

namespace {

// The four neighbours of a bilinear lookup as pixel indices, with the
// weights of the two fractions.
struct corners4 {
    long long p00, p10, p01, p11;
    float fx, fy;
};

int clampindex(long long i, int n)
{
    if (i < 0) return 0;
    if (i >= n) return n - 1;
    return (int)i;
}

// Truncation toward zero. The right and lower neighbours are clamped to the
// picture: callers pass positions up to the full width and height, and the
// last column must not borrow the next row's first pixel.
corners4 clamped(float u, float v, int w, int h)
{
    corners4 c;
    int i = float2int(u), j = float2int(v);
    c.fx = u - (float)i;
    c.fy = v - (float)j;
    int i0 = clampindex(i, w), i1 = clampindex((long long)i + 1, w);
    int j0 = clampindex(j, h), j1 = clampindex((long long)j + 1, h);
    c.p00 = (long long)j0 * w + i0;
    c.p10 = (long long)j0 * w + i1;
    c.p01 = (long long)j1 * w + i0;
    c.p11 = (long long)j1 * w + i1;
    return c;
}

corners4 wrapped(float u, float v, int w, int h)
{
    corners4 c;
    int i0, i1, j0, j1;
    bitmap_wrapcell(u, w, &i0, &i1, &c.fx);
    bitmap_wrapcell(v, h, &j0, &j1, &c.fy);
    c.p00 = (long long)j0 * w + i0;
    c.p10 = (long long)j0 * w + i1;
    c.p01 = (long long)j1 * w + i0;
    c.p11 = (long long)j1 * w + i1;
    return c;
}

// Bilinear weights of the four neighbours.
struct weights4 {
    float w00, w10, w11, w01;
    explicit weights4(corners4 const &c)
        : w00((1.0f - c.fx) * (1.0f - c.fy)), w10(c.fx * (1.0f - c.fy)), w11(c.fx * c.fy),
          w01((1.0f - c.fx) * c.fy)
    {
    }
};

// Interpolated channel of 8-bit pixels: the bytes enter as numbers, summed
// in this order, then /255 (no gamma, no exposure).
float mix8(corners4 const &c, weights4 const &w, bmprgb const *px, unsigned char bmprgb::*ch)
{
    float s = w.w00 * (float)(px[c.p00].*ch) + w.w10 * (float)(px[c.p10].*ch) +
              w.w11 * (float)(px[c.p11].*ch) + w.w01 * (float)(px[c.p01].*ch);
    return s / 255.0f;
}

void interpolate8(corners4 const &c, bmprgb const *px, rgb *out)
{
    weights4 w(c);
    out->red = mix8(c, w, px, &bmprgb::red);
    out->green = mix8(c, w, px, &bmprgb::green);
    out->blue = mix8(c, w, px, &bmprgb::blue);
}

void interpolatef(corners4 const &c, rgb const *px, rgb *out)
{
    weights4 w(c);
    *out = w.w00 * px[c.p00] + w.w10 * px[c.p10] + w.w11 * px[c.p11] + w.w01 * px[c.p01];
}

} // namespace

// ---- bmp_8 ----

bmp_8::bmp_8() : pixels(nullptr), bumpconverted(false) {}

bmp_8::bmp_8(char const *filename) : pixels(nullptr), bumpconverted(false) { loadpic(filename); }

bmp_8::bmp_8(int w, int h) : pixels(nullptr), bumpconverted(false) { alloc(w, h); }

bmp_8::~bmp_8() { freepixels(); }

void bmp_8::freepixels()
{
    delete[] pixels;
    pixels = nullptr;
}

bool bmp_8::alloc(int w, int h)
{
    freepixels();
    bumpconverted = false;
    if (!bitmap_size_ok(w, h)) {
        width = height = 0;
        return false;
    }
    pixels = new (std::nothrow) bmprgb[(size_t)w * (size_t)h]();
    if (!pixels) {
        width = height = 0;
        return false;
    }
    width = w;
    height = h;
    return true;
}

rgb *bmp_8::getcol(int x, int y)
{
    result = pixels[(long long)y * width + x];
    return &result;
}

rgb *bmp_8::getcolint(float u, float v)
{
    if (!pixels) {
        result.clear();
        return &result;
    }
    interpolate8(clamped(u, v, width, height), pixels, &result);
    return &result;
}

rgb *bmp_8::getcolintloop(float u, float v)
{
    if (!pixels) {
        result.clear();
        return &result;
    }
    interpolate8(wrapped(u, v, width, height), pixels, &result);
    return &result;
}

// ---- bmp_float ----

bmp_float::bmp_float() : pixels(nullptr), gamma(1.0f), exposure(0.0f) {}

bmp_float::bmp_float(char const *filename) : pixels(nullptr), gamma(1.0f), exposure(0.0f)
{
    loadpic(filename);
}

bmp_float::~bmp_float() { freepixels(); }

void bmp_float::freepixels()
{
    delete[] pixels;
    pixels = nullptr;
}

bool bmp_float::alloc(int w, int h)
{
    freepixels();
    if (!bitmap_size_ok(w, h)) {
        width = height = 0;
        return false;
    }
    pixels = new (std::nothrow) rgb[(size_t)w * (size_t)h];
    if (!pixels) {
        width = height = 0;
        return false;
    }
    for (size_t k = 0, n = (size_t)w * (size_t)h; k < n; k++) pixels[k].clear();
    width = w;
    height = h;
    return true;
}

rgb *bmp_float::getcolint(float u, float v)
{
    if (!pixels) {
        result.clear();
        return &result;
    }
    interpolatef(clamped(u, v, width, height), pixels, &result);
    return &result;
}

rgb *bmp_float::getcolintloop(float u, float v)
{
    if (!pixels) {
        result.clear();
        return &result;
    }
    interpolatef(wrapped(u, v, width, height), pixels, &result);
    return &result;
}
