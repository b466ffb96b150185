// The grid of perturbed incoming directions shared by the blurred mirror and
// the blur wrapper. The two offsets are cross products of the direction and
// the normal, left unnormalised: the spread grows with the sine of the angle
// of incidence and vanishes when the ray meets the surface head-on.
#ifndef PELLAR_SHADING_BLURGRID_H
#define PELLAR_SHADING_BLURGRID_H

#include <cmath>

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

    // The current grid direction, normalised.
    vec unit() const { return wersor(at); }
    void nextcolumn() { at += u; }
    void nextrow()
    {
        rowstart += w;
        at = rowstart;
    }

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

#endif
