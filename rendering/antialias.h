// The second pass: find the pixels that lie on colour edges and refine them
// with more samples.
#ifndef PELLAR_RENDERING_ANTIALIAS_H
#define PELLAR_RENDERING_ANTIALIAS_H

#include "geometry/bitmap.h"
#include "rendering/scene.h"

// One byte per pixel of `screen`, in its order (y * width + x); non-zero
// marks a pixel for refinement. Null when no mask could be made: then no
// pixel is refined.
extern unsigned char *edgemark;

// Prints the pass's heading and makes a new mask from `screen`: a pixel and
// its left or upper neighbour are both marked when the edge rule of the
// build in force (program_parts::edge_pair, rendering/stages.h) holds for the
// pair; in the common build, when their colours differ by more than
// `antialiassens` in some channel and at least one of them is darker than
// `antialias_oversample`.
void markedges();
void clredges();
// False when row y of the mask holds no mark or there is no mask: the
// passes skip such rows whole.
bool edgerow(int y);

// Corner subdivision: a marked pixel is cut into quarters, those next to a
// marked neighbour are refined by recursive subdivision of squares whose
// corners disagree, down to the largest depth.
class a_adaptive {
public:
    // maxdepth above 31 is clamped to 31, which keeps the grid of
    // 2^(maxdepth - 1) steps per pixel in an int.
    a_adaptive(bmp_float &picture, scene &query, float sens, int mindepth, int maxdepth, int w, int h);
    void sample();
    // The colour of the square (x0, y0)-(x1, y1) of the current pixel, in
    // steps of 1/N pixel, from its corner colours: upper left, upper right,
    // lower left, lower right.
    void sample(rgb const &c0, rgb const &c1, rgb const &c2, rgb const &c3, int x0, int y0, int x1, int y1,
                rgb *out);
    // The scene colour at (x + i/N, y + j/N) of the current pixel.
    void probe(int i, int j, rgb &out);

private:
    void refine(int x, int y);
    bool marked(int x, int y) const;

    bmp_float &pic;
    scene &sc;
    float sens, thresh;
    int depth;
    int px, py;
    int steps; // N
    int maxdepth, mindepth;
    int width, height;
};

// Quasi-random samples over a marked pixel until their spread is small.
class a_path {
public:
    a_path(scene &query, int minsamples, int maxsamples, float var);
    void sample();
    void sample(int x, int y, rgb *out);

private:
    scene &sc;
    int minsamples, maxsamples;
    float var;
};

#endif
