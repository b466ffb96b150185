// Depth maps around a light position: for every direction, seen as a
// latitude and longitude picture, the distance to the nearest surface.
#ifndef PELLAR_SHADING_SHADOWMAP_H
#define PELLAR_SHADING_SHADOWMAP_H

#include "geometry/vectoraxis.h"

class shadowmap {
public:
    // cols x (rows + 1) distances, row after row; the last row repeats row
    // 0 for the dilation. Owned; null when the map could not be made.
    float *values;
    int cols, rows;     // 0 without values; rows may be 0 with values
    // The distances a map too large to be made asked for; 0 otherwise.
    unsigned long long wanted;
    float ufactor;      // cols / 2 pi
    float vfactor;      // rows / pi
    vec origin;

    // A width below 1, a negative height, or a size that cannot be
    // allocated or that would take the maps alive together past the memory
    // budget, leaves the map without values: it then fails to render. A
    // height of 0 makes a map without rows, which renders nothing and sees
    // nothing in any direction.
    shadowmap(vec const &position, int width, int height);
    // A map without values, at the origin.
    shadowmap() : shadowmap(vec(0, 0, 0), 0, 0) {}
    virtual ~shadowmap();
    shadowmap(shadowmap const &) = delete;
    shadowmap &operator=(shadowmap const &) = delete;

    // One nearest-hit distance per texel, then every texel becomes the
    // largest of its 2 x 2 block. 0 without values, else 1.
    int render();
    // The stored distance in the direction of d (any length); the largest
    // float for a map without rows.
    float posval(vec const &d) const;
    // The dilation alone, on the values as they stand.
    void dilate();
};

#endif
