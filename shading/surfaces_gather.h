// Gathering surfaces: estimate the light arriving at a hit by tracing many
// rays from it. s_stat, s_qstat and s_astat gather diffuse light
// (cosine-weighted); s_statreflect and s_qstatreflect are glossy reflectors
// that spread their rays in a cone around the mirror direction and add a
// highlight. Only a ray with both the precision and the specular-precision
// flag gathers many rays; any other takes a single Russian-roulette or
// glossy ray, so a gathered ray never starts a second gather.
#ifndef PELLAR_SHADING_SURFACES_GATHER_H
#define PELLAR_SHADING_SURFACES_GATHER_H

#include "shading/distribution.h"
#include "shading/surfaces.h"

// The highlight of a glossy gatherer: its exponent makes cos^exponent fall
// to 1/32 at the cosine 1 - spread.
class s_reflect3 : public s_reflect {
public:
    explicit s_reflect3(float spread);
    static float exponentfor(float spread);
};

// Diffuse gathering with random cosine-weighted directions, `ray_avg` rays.
class s_stat : public surface {
public:
    texture *tex; // not owned
    explicit s_stat(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Diffuse gathering with evenly spaced azimuths and base-2 radical-inverse
// squared cosines, `ray_avg` rays.
class s_qstat : public surface {
public:
    texture *tex; // not owned
    explicit s_qstat(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Diffuse gathering along two radical-inverse sequences until the variance
// of the brightest channel settles (at least minsamples + 1 rays).
class s_astat : public surface {
public:
    texture *tex; // not owned
    int minsamples, maxsamples;
    float threshold;

    s_astat(texture *t, int minimum, int maximum, float limit)
        : tex(t), minsamples(minimum), maxsamples(maximum), threshold(limit)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

// Glossy reflection: `rays` random directions about the mirror direction at
// cosines 1 - spread.random(), plus the highlight.
class s_statreflect : public surface {
public:
    di_cosa spread;
    s_reflect3 highlight;
    int rays;

    // A ray count of 0 or less gathers nothing on the many-ray road: black
    // plus the highlight.
    s_statreflect(float spread, int rays);
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    char causescaustics() override { return 1; }

protected:
    // One glossy direction about the mirror direction R: the cosine is
    // drawn before randomvec's own draws.
    void glossy(vec const &R, vec *out) const;
    // The cosine 1 - spread.random(x), kept within [-1, 1].
    float glossycos(float x) const;
    // The single-ray road of a ray without both flags.
    void single(ray const &r, vec const &R, rgb &col);
    // Adds the highlight, which every road ends with.
    void addhighlight(ray const &r, rgb &col);
};

// As s_statreflect, with evenly spaced azimuths and base-2 radical-inverse
// cone angles on the many-ray road.
class s_qstatreflect : public s_statreflect {
public:
    s_qstatreflect(float spread, int rays) : s_statreflect(spread, rays) {}
    void getcol(ray const &r, rgb &col) override;
};

#endif
