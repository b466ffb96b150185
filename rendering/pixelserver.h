// The orders in which the first pass visits the pixels of the picture.
#ifndef PELLAR_RENDERING_PIXELSERVER_H
#define PELLAR_RENDERING_PIXELSERVER_H

#include <cstddef>

// width * height calls of getpixel visit every pixel exactly once. A call
// after the last pixel answers false and leaves *x and *y as they were.
class pixelserver {
public:
    pixelserver(int w, int h) : width(w), height(h) {}
    virtual ~pixelserver() {}
    virtual bool getpixel(int *x, int *y) = 0;
    virtual void reset() = 0;
    // False when the order could not get the memory it needs.
    virtual bool ok() const { return true; }

    int width, height;
};

// Row after row from the top, each row from the left.
class pxs_scanline : public pixelserver {
public:
    pxs_scanline(int w, int h) : pixelserver(w, h), x(0), y(0) {}
    bool getpixel(int *px, int *py) override;
    void reset() override { x = y = 0; }

private:
    int x, y;
};

// Column after column from the left, each column from the top.
class pxs_scanrow : public pixelserver {
public:
    pxs_scanrow(int w, int h) : pixelserver(w, h), x(0), y(0) {}
    bool getpixel(int *px, int *py) override;
    void reset() override { x = y = 0; }

private:
    int x, y;
};

// A coarse grid first, then every finer power-of-two grid, each level
// visiting only the positions the coarser ones left out, so a preview
// sharpens as the pass goes on. Constructed ready; reset() starts over.
class pxs_progressive : public pixelserver {
public:
    pxs_progressive(int w, int h) : pixelserver(w, h) { reset(); }
    bool getpixel(int *px, int *py) override;
    void reset() override;

private:
    // Positions in 64 bits: a step of twice the picture's size and the
    // position one step beyond the last column must not overflow.
    long long step, xstep, x, y;
    bool firstphase, oddrow, done;
};

// The pixels in an order shuffled with rand() at construction; the same
// order in every run, since rand() is never seeded.
class pxs_random : public pixelserver {
public:
    pxs_random(int w, int h);
    ~pxs_random() override;
    pxs_random(pxs_random const &) = delete;
    pxs_random &operator=(pxs_random const &) = delete;
    bool getpixel(int *px, int *py) override;
    void reset() override { cursor = 0; }
    bool ok() const override { return !failed; }

private:
    int *pairs; // (x, y) pairs, count of them
    long long count, cursor;
    bool failed;
};

#endif
