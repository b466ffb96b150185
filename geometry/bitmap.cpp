#include "geometry/bitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

#include "geometry/bigbuffer.h"
#include "geometry/misc.h"

FILE *picture_file_open(char const *filename)
{
    int fd = open(filename, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) close(fd);
    return f;
}

bool picture_file_close(FILE *f, bool whole)
{
    bool ok = std::fflush(f) == 0;
    int fd = fileno(f);
    struct stat st;
    // Only a regular file has a length to cut; devices and pipes take the
    // bytes as they come.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        off_t end = lseek(fd, 0, SEEK_CUR);
        if (end < 0 || ftruncate(fd, end) != 0) ok = false;
    }
    return std::fclose(f) == 0 && ok && whole;
}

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

// The cell of a bilinear lookup: the columns i0, i1 and rows j0, j1 of its
// four neighbours and the fractions past the first of each.
struct cell {
    int i0, i1, j0, j1;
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
cell clamped(float u, float v, int w, int h)
{
    cell c;
    int i = float2int(u), j = float2int(v);
    c.fx = u - (float)i;
    c.fy = v - (float)j;
    c.i0 = clampindex(i, w);
    c.i1 = clampindex((long long)i + 1, w);
    c.j0 = clampindex(j, h);
    c.j1 = clampindex((long long)j + 1, h);
    return c;
}

cell wrapped(float u, float v, int w, int h)
{
    cell c;
    bitmap_wrapcell(u, w, &c.i0, &c.i1, &c.fx);
    bitmap_wrapcell(v, h, &c.j0, &c.j1, &c.fy);
    return c;
}

// 8-bit sums are divided by 255 (no gamma, no exposure); float sums are the
// colour itself.
float scaled(float s, bmprgb const *) { return s / 255.0f; }
float scaled(float s, rgb const *) { return s; }

// The bilinear colour of a cell, each channel summed in this order; 8-bit
// pixels enter as their bytes.
template <class P> void interpolate(cell const &c, P const *px, int w, rgb *out)
{
    P const &p00 = px[(long long)c.j0 * w + c.i0];
    P const &p10 = px[(long long)c.j0 * w + c.i1];
    P const &p11 = px[(long long)c.j1 * w + c.i1];
    P const &p01 = px[(long long)c.j1 * w + c.i0];
    float w00 = (1.0f - c.fx) * (1.0f - c.fy), w10 = c.fx * (1.0f - c.fy), w11 = c.fx * c.fy,
          w01 = (1.0f - c.fx) * c.fy;
    auto mix = [&](float a, float b, float d, float e) { return scaled(w00 * a + w10 * b + w11 * d + w01 * e, px); };
    *out = rgb(mix(p00.red, p10.red, p11.red, p01.red), mix(p00.green, p10.green, p11.green, p01.green),
               mix(p00.blue, p10.blue, p11.blue, p01.blue));
}

// The shared body of the four lookups: a picture without pixels (or without
// area) answers black.
template <class P> rgb *lookup(bitmap &pic, P const *px, cell (*at)(float, float, int, int), float u, float v)
{
    if (!px || pic.width <= 0 || pic.height <= 0) pic.result.clear();
    else interpolate(at(u, v, pic.width, pic.height), px, pic.width, &pic.result);
    return &pic.result;
}

// Pixel memory: zeroed, from the system for large pictures.
template <class P> P *newpixels(long long w, long long h, std::size_t *bytes)
{
    if (w < 0 || h < 0 || !bigbuffer_bytes((unsigned long long)w * (unsigned long long)h, sizeof(P), bytes))
        return nullptr;
    return static_cast<P *>(bigbuffer_alloc(*bytes));
}

template <class P> void droppixels(P *&px, std::size_t &bytes)
{
    bigbuffer_free(px, bytes);
    px = nullptr;
    bytes = 0;
}

// Replaces the pixels of either kind with w x h fresh ones; a picture whose
// pixels could not be had has no size.
template <class P> bool takepixels(bitmap &pic, P *&px, std::size_t &bytes, long long w, long long h)
{
    droppixels(px, bytes);
    px = newpixels<P>(w, h, &bytes);
    if (!px) {
        pic.width = pic.height = 0;
        return false;
    }
    pic.width = (int)w;
    pic.height = (int)h;
    return true;
}

} // namespace

// ---- bmp_8 ----

bmp_8::bmp_8() : pixels(nullptr), bumpconverted(false), pixelbytes(0) {}

bmp_8::bmp_8(char const *filename) : pixels(nullptr), bumpconverted(false), pixelbytes(0) { loadpic(filename); }

bmp_8::bmp_8(int w, int h) : pixels(nullptr), bumpconverted(false), pixelbytes(0) { alloc(w, h); }

bmp_8::~bmp_8() { freepixels(); }

void bmp_8::freepixels() { droppixels(pixels, pixelbytes); }

bool bmp_8::alloc(int w, int h)
{
    freepixels();
    bumpconverted = false;
    if (!bitmap_size_ok(w, h)) {
        width = height = 0;
        return false;
    }
    return takepixels(*this, pixels, pixelbytes, w, h);
}

rgb *bmp_8::getcol(int x, int y)
{
    result = pixels[(long long)y * width + x].torgb(input);
    return &result;
}

rgb *bmp_8::getcolint(float u, float v) { return lookup(*this, pixels, clamped, u, v); }

rgb *bmp_8::getcolintloop(float u, float v) { return lookup(*this, pixels, wrapped, u, v); }

// ---- bmp_float ----

bmp_float::bmp_float() : pixels(nullptr), gamma(1.0f), exposure(0.0f), pixelbytes(0) {}

bmp_float::bmp_float(char const *filename) : pixels(nullptr), gamma(1.0f), exposure(0.0f), pixelbytes(0)
{
    loadpic(filename);
}

bmp_float::~bmp_float() { freepixels(); }

void bmp_float::freepixels() { droppixels(pixels, pixelbytes); }

bool bmp_float::alloc(int w, int h)
{
    freepixels();
    if (!bitmap_size_ok(w, h)) {
        width = height = 0;
        return false;
    }
    return allocrender(w, h);
}

// Zero bits are the float 0, so fresh pages are black pixels already and
// the first pass writes each pixel once.
bool bmp_float::allocrender(int w, int h) { return takepixels(*this, pixels, pixelbytes, w, h); }

rgb *bmp_float::getcolint(float u, float v) { return lookup(*this, pixels, clamped, u, v); }

rgb *bmp_float::getcolintloop(float u, float v) { return lookup(*this, pixels, wrapped, u, v); }
