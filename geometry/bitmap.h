// Pictures in memory: 8-bit pictures read from BMP files and float pictures
// read from and written to Radiance files (the rendered picture among them).
// Pixel (x, y) counts from the top-left corner, rows stored top row first.
#ifndef PELLAR_GEOMETRY_BITMAP_H
#define PELLAR_GEOMETRY_BITMAP_H

#include <cstddef>
#include <cstdio>

#include "geometry/vectoraxis.h"

class bmp_8;

// Largest picture a file may declare or a caller may allocate. Headers come
// from files of unknown origin, so their sizes are checked in 64 bits before
// anything is allocated.
const long long bitmap_maxside = 65535;
const long long bitmap_maxpixels = 1LL << 27;
bool bitmap_size_ok(long long w, long long h);

// The wrapping lookups' cell of coordinate u on a side of n pixels: i0 the
// column (or row) at or left of u, wrapped into [0, n), i1 its wrapped right
// neighbour, f the fraction past i0 (1 at negative whole numbers). NaN,
// infinite and huge coordinates count as 0.
void bitmap_wrapcell(float u, int n, int *i0, int *i1, float *f);

// Whether a picture of w x h pixels fits a 24-bit BMP file, whose size
// fields hold 32 bits (and are read as signed by many readers).
bool bmp_file_fits(long long w, long long h);

// The writers' files. A picture usually replaces an earlier rendering of
// itself: the file is written over in place and cut to the new length when
// closed, which spares the system freeing the old file's pages and blocks
// and allocating them again (a truncated file is also flushed to the disk at
// once by some file systems). The bytes left are those of a fresh file.
FILE *picture_file_open(char const *filename);
// Cuts the file where the writing ended, as it would end after a failed
// write into a fresh file too, and closes it; true when `whole` and every
// step succeeded.
bool picture_file_close(FILE *f, bool whole);

class bitmap {
public:
    int width, height;
    // The lookups of bmp_8 and the bilinear lookups of both kinds compute
    // into this and answer its address, valid until the next lookup.
    rgb result;

    bitmap() : width(0), height(0), result(0.0f, 0.0f, 0.0f) {}
    virtual ~bitmap() {}
    bitmap(bitmap const &) = delete;
    bitmap &operator=(bitmap const &) = delete;

    // The bare base is a picture without pixels: its lookups answer the
    // result colour as it stands and ok() is 0. Both kinds override all.

    // One pixel; the caller keeps 0 <= x < width and 0 <= y < height.
    virtual rgb *getcol(int x, int y)
    {
        (void)x;
        (void)y;
        return &result;
    }
    // Bilinear colour at (u, v) in pixel units; neighbours beyond the last
    // column or row are clamped to it.
    virtual rgb *getcolint(float u, float v)
    {
        (void)u;
        (void)v;
        return &result;
    }
    // Bilinear colour wrapping around the picture's edges.
    virtual rgb *getcolintloop(float u, float v)
    {
        (void)u;
        (void)v;
        return &result;
    }
    // Non-zero when the picture holds pixels.
    virtual int ok() { return 0; }
    virtual bmp_8 *bmp8() { return nullptr; }
};

// 8 bits per channel, four bytes a pixel (the fourth carries no colour
// until the picture is made into a bump map).
class bmp_8 : public bitmap {
public:
    bmprgb *pixels;
    // Set once the picture has been rewritten into height differences, so
    // that a second bump map on the same picture does not convert it again.
    bool bumpconverted;
    // The levels getcol() reads bytes with; the scene's input levels, which
    // whoever loads the picture for a scene hands it.
    gamma_exposure input;

    bmp_8();
    explicit bmp_8(char const *filename);
    bmp_8(int w, int h);
    ~bmp_8() override;

    // Sets the size and allocates zeroed pixels; false (and no pixels) when
    // the size is out of range or memory runs out.
    bool alloc(int w, int h);
    // Reads an 8-bit palette or 24-bit BMP file; on failure the picture has
    // no pixels.
    void loadpic(char const *filename);

    rgb *getcol(int x, int y) override;
    rgb *getcolint(float u, float v) override;
    rgb *getcolintloop(float u, float v) override;
    int ok() override { return pixels != nullptr; }
    bmp_8 *bmp8() override { return this; }

private:
    void freepixels();
    std::size_t pixelbytes;
};

// Float channels with the gamma and exposure of a Radiance file.
class bmp_float : public bitmap {
public:
    rgb *pixels;
    float gamma, exposure;

    bmp_float();
    explicit bmp_float(char const *filename);
    ~bmp_float() override;

    // Sets the size and allocates black pixels within the picture-file
    // limits; false (and no pixels) outside them or when memory runs out.
    bool alloc(int w, int h);
    // The same for the rendered picture, which is bounded only by memory: any
    // size whose byte count fits in 64 bits, a side of 0 included (such a
    // picture holds no pixel yet counts as made, so the writers write its
    // header). False when the count overflows or memory runs out.
    bool allocrender(int w, int h);
    // Reads a Radiance picture (flat or run-length encoded); on failure the
    // picture has no pixels.
    void loadpic(char const *filename);
    // The two halves of the Radiance reader; non-zero on success.
    int loadhdrhead(FILE *f);
    int loadpixels_rle(FILE *f);
    // Writers; they fail silently.
    // Both answer whether the whole file was written.
    // The 24-bit writer turns the colours into bytes with the given levels.
    bool savebmp(char const *filename, gamma_exposure const &out);
    bool savepic(char const *filename);

    rgb *getcol(int x, int y) override { return &pixels[(long long)y * width + x]; }
    rgb *getcolint(float u, float v) override;
    rgb *getcolintloop(float u, float v) override;
    int ok() override { return pixels != nullptr; }

private:
    void freepixels();
    std::size_t pixelbytes;
};

#endif
