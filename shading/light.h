// The light interface. The bare base is the ambient light; the kinds live in
// shading/lights.h.
//
// The colour answers (colpnt, colpntpm) point into the light's own `result`
// buffer (a wrapper of a named light answers its target's), so a caller uses
// or copies an answer before it asks the same light again.
#ifndef PELLAR_SHADING_LIGHT_H
#define PELLAR_SHADING_LIGHT_H

#include "geometry/vectoraxis.h"

class light {
public:
    // Answer buffer of colpnt() and colpntpm() for the kinds that compute
    // their answer; valid until the next call on the same light.
    rgb result;
    // The light's colour (intensity per channel). Black unless the kind
    // sets it: surfaces that shade without shadows read it from every
    // light, wrappers and projectors included.
    rgb col;

    light() : result(0, 0, 0), col(0, 0, 0) {}
    explicit light(rgb const &c) : result(0, 0, 0), col(c) {}
    light(light const &) = delete;
    light &operator=(light const &) = delete;
    // Lights are released through the scene list.
    virtual ~light() {}

    // The light's position, or null for a light without one.
    virtual vec *position() { return nullptr; }
    // Diffuse cosine towards the light for normal n at point p.
    virtual float angcos(vec const &, vec const &) { return 1.0f; }
    // Highlight cosine for a viewing line.
    virtual float angcos2(line const &, vec const &, vec const &) { return 0.0f; }
    virtual float ang2cos2(line const &r, vec const &n, vec const &p) { return angcos2(r, n, p); }
    // The colour arriving at p after the shadow test.
    virtual rgb *colpnt(vec const &) { return &col; }
    virtual rgb *colpnt(vec const &p, char) { return colpnt(p); }
    // As colpnt, with caustics left to the caustics photon map.
    virtual rgb *colpntpm(vec const &p) { return colpnt(p); }
    // Above 0: emits photons in proportion to it.
    virtual float power() { return 0.0f; }
    // Starts one photon: its line and power.
    virtual void sendphoton(line *, rgb *) {}
};

#endif
