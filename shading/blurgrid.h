// The grid of perturbed incoming directions shared by the blurred mirror and
// the blur wrapper. The two offsets are cross products of the direction and
// the normal, left unnormalised: the spread grows with the sine of the angle
// of incidence and vanishes when the ray meets the surface head-on.
#ifndef PELLAR_SHADING_BLURGRID_H
#define PELLAR_SHADING_BLURGRID_H

#include <cmath>
#include <cstdint>

#include "geometry/vectoraxis.h"

class blurgrid {
public:
    // Starts at the corner d - u - w of the grid over direction d and normal
    // n, u and w scaled by halfspread, then scales them to one grid step.
    blurgrid(vec const &d, vec const &n, float halfspread, float gridstep)
    {
        u = normal(d, n);
        w = normal(u, d);
        u *= halfspread;
        w *= halfspread;
        rowstart = d - u - w;
        u *= gridstep;
        w *= gridstep;
        at = rowstart;
    }

    // Calls f with every grid direction, normalised: gridsize rows, each of
    // gridsize columns.
    template <class F> void each(int gridsize, F f)
    {
        for (int row = 0; row < gridsize; row++) {
            for (int column = 0; column < gridsize; column++) {
                f(wersor(at));
                at += u;
            }
            rowstart += w;
            at = rowstart;
        }
    }

    // The number of grid points, gridsize squared: in 64 bits, as the
    // square of a side above 46340 does not fit an int.
    static int64_t cells(int gridsize) { return (int64_t)gridsize * (int64_t)gridsize; }

    // The step between grid points relative to the half spread,
    // (spread / (gridsize - 1)) / (spread / 2). A spread of 0 (or one so
    // small that its half vanishes) would give 0/0 and NaN directions
    // everywhere; the limit 2 / (gridsize - 1) gives a plain mirror instead,
    // as every offset is 0 then.
    static float step(float spread, int gridsize)
    {
        float s = (spread / (float)(gridsize - 1)) / (spread / 2.0f);
        if (!std::isfinite(s)) s = 2.0f / (float)(gridsize - 1);
        return s;
    }

private:
    vec u, w, rowstart, at;
};

// The spread of a blur over a gridsize x gridsize grid, as the blurred
// mirror and the blur wrapper keep it.
struct blurspread {
    int gridsize;
    float spread, halfspread, gridstep;

    // A grid below 2 is taken as 2 (the step divides by gridsize - 1); a
    // spread of 0 is no blur.
    blurspread(float s, int g)
        : gridsize(g < 2 ? 2 : g), spread(s), halfspread(s / 2.0f), gridstep(blurgrid::step(s, gridsize))
    {
    }
    // Every grid point has an equal share of the hit.
    int64_t cells() const { return blurgrid::cells(gridsize); }
};

#endif
