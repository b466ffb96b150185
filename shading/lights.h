// The light interface; the bare base is the ambient light.
#ifndef PELLAR_SHADING_LIGHTS_H
#define PELLAR_SHADING_LIGHTS_H

#include "geometry/lister_d.h"
#include "geometry/vectoraxis.h"

class light {
public:
    // Answer buffer of colpnt() and colpntpm() for the kinds that compute
    // their answer; valid until the next call on the same light.
    rgb result;
    // The light's colour (intensity per channel).
    rgb col;

    light() {}
    explicit light(rgb const &c) : col(c) {}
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

// The lights of the scene, in order of creation.
extern dlisterdel<light> lghts;

#endif
