// Random and quasi-random sampling shared by lights, gatherers and samplers.
// Every draw is one rand() call made in the order documented per function:
// the draw order fixes the picture.
#ifndef PELLAR_SHADING_DISTRIBUTION_H
#define PELLAR_SHADING_DISTRIBUTION_H

#include "geometry/vectoraxis.h"

// Shapes a fraction into a sample value.
class distribution {
public:
    virtual float random(float x) const { return x; }
    virtual float random() const;
    virtual ~distribution() {}
};

class di_uni : public distribution {
public:
    di_uni() : range(1.0f) {}
    float random(float x) const override { return range * x; }
    float random() const override;

    float range;
};

// Arc-sine shaped values spanning [0, spread).
class di_cosa : public distribution {
public:
    explicit di_cosa(float spread);
    float random(float x) const override;
    float random() const override;

    float range;
};

// A uniform unit direction (rejection sampling in the integer cube).
void randomdirvec(vec *out);
// A unit direction at cosine c to the unit vector ax, random azimuth.
void randomvec(vec const &ax, float c, vec *out);
// The direction at cosine c to the unit normal n and azimuth a (radians),
// azimuth 0 along t's part perpendicular to n.
void deterministicvec(vec const &n, vec const &t, float a, float c, vec *out);
// A cosine-weighted direction about n; t orients the azimuth.
void randomihemivec(vec const &n, vec const &t, vec *out);
// A uniform direction of the hemisphere about n.
void randomhemivec(vec const &n, vec *out);

// Radical inverse of i in the given base.
float fee(int base, int i);
// The element after x of the radical-inverse sequence in a base; the caller
// keeps the state. Starts at or above 1 restart the sequence from 0.
float feep(int base, float x);
float feep2(float x);
float feep3(float x);

#endif
