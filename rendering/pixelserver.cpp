#include "rendering/pixelserver.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "shading/membudget.h"

bool pxs_scanline::getpixel(int *px, int *py)
{
    if (y >= height || width <= 0) return false;
    *px = x;
    *py = y;
    if (++x >= width) {
        x = 0;
        y++;
    }
    return true;
}

bool pxs_scanrow::getpixel(int *px, int *py)
{
    if (x >= width || height <= 0) return false;
    *px = x;
    *py = y;
    if (++y >= height) {
        y = 0;
        x++;
    }
    return true;
}

void pxs_progressive::reset()
{
    long long smaller = width < height ? width : height;
    long long twice = 2 * smaller;
    long long s = 1;
    if (twice >= 2) {
        s = 2;
        while (s < twice) s *= 2;
    }
    step = xstep = s;
    x = y = 0;
    firstphase = true;
    oddrow = false;
    done = false;
}

bool pxs_progressive::getpixel(int *px, int *py)
{
    while (!done) {
        if (y >= height) {
            // This level is complete: go on with the grid of half the step.
            firstphase = false;
            step /= 2;
            if (step < 1) {
                done = true;
                break;
            }
            y = 0;
            oddrow = false;
            x = step;
            xstep = 2 * step;
            continue;
        }
        if (x >= width) {
            y += step;
            if (firstphase) {
                x = 0;
            } else {
                // Rows at even multiples of the step only fill the gaps
                // between the coarser level's columns; odd rows are new.
                oddrow = !oddrow;
                x = oddrow ? 0 : step;
                xstep = oddrow ? step : 2 * step;
            }
            continue;
        }
        *px = (int)x;
        *py = (int)y;
        x += xstep;
        return true;
    }
    return false;
}

pxs_random::pxs_random(int w, int h)
    : pixelserver(w, h), pairs(nullptr), count(0), cursor(0), failed(false)
{
    if (w <= 0 || h <= 0) return;
    long long n = (long long)w * (long long)h;
    // The order is two thirds the size of the picture beside it: a picture
    // that just fits must not have it outgrow the machine.
    if (!membudget_admit("pixel order", (unsigned long long)n, "pixels", 2 * sizeof(int))) {
        failed = true;
        return;
    }
    if ((unsigned long long)n <= SIZE_MAX / (2 * sizeof(int))) pairs = new (std::nothrow) int[2 * (size_t)n];
    if (!pairs) {
        failed = true;
        return;
    }
    count = n;
    long long k = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            pairs[2 * k] = x;
            pairs[2 * k + 1] = y;
            k++;
        }
    // Every pair swaps with a partner drawn from the whole array. The
    // partner's index scales a 62-bit draw by the count in extended
    // precision; the two halves are drawn in two statements so their order
    // is fixed.
    const long double two31 = 2147483648.0L;
    const long double two_m62 = 1.0L / (two31 * two31);
    long double lcount = (long double)n;
    for (k = 0; k < n; k++) {
        long double r1 = (long double)rand();
        long double r2 = (long double)rand();
        long double f = (r1 * two31 + r2) * lcount * two_m62;
        long long i = (long long)f;
        if (i >= n) i = n - 1;
        if (i < 0) i = 0;
        int tx = pairs[2 * k], ty = pairs[2 * k + 1];
        pairs[2 * k] = pairs[2 * i];
        pairs[2 * k + 1] = pairs[2 * i + 1];
        pairs[2 * i] = tx;
        pairs[2 * i + 1] = ty;
    }
}

pxs_random::~pxs_random() { delete[] pairs; }

bool pxs_random::getpixel(int *px, int *py)
{
    if (cursor >= count) return false;
    *px = pairs[2 * cursor];
    *py = pairs[2 * cursor + 1];
    cursor++;
    return true;
}
