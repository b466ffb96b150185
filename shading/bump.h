// Bump maps: perturb a surface normal.
#ifndef PELLAR_SHADING_BUMP_H
#define PELLAR_SHADING_BUMP_H

#include "geometry/vectoraxis.h"

class bump {
public:
    virtual ~bump() {}
    // The plain bump leaves the normal alone.
    virtual void shift(vec *n, vec const &p)
    {
        (void)n;
        (void)p;
    }
    // The perturbed copy of n; the answer lives until the next call.
    virtual vec const &shift2(vec const &n, vec const &p)
    {
        (void)p;
        return n;
    }
};

class bmp_8;
class mapping;

// A bump map made from an 8-bit picture: the picture is rewritten in place
// into height differences along x and y (so every other user of the picture
// sees the converted pixels), and the normal is pushed along the mapping's
// tangents by the interpolated differences.
class b_texture_p : public bump {
public:
    float strength;
    vec out;       // the answer of shift2()
    bmp_8 *pic;    // not owned
    mapping *map;  // not owned; must answer mapx() and mapy()

    b_texture_p(bmp_8 *pic, mapping *map, float depth);
    void shift(vec *n, vec const &p) override;
    vec const &shift2(vec const &n, vec const &p) override;
    // Converts the picture unless an earlier bump map already did.
    void pic2bump();
};

// The do-nothing bump shared by every surface without a bump map; never
// deleted.
extern bump _stdbum;

#endif
