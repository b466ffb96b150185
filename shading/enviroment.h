// Participating-medium effects applied to every traced ray and photon.
#ifndef PELLAR_SHADING_ENVIROMENT_H
#define PELLAR_SHADING_ENVIROMENT_H

#include "geometry/lister_d.h"
#include "geometry/vectoraxis.h"
#include "shading/surface.h" // photonmap_use

class ray;
class light;
class texture;

class enviroment {
public:
    enviroment() {}
    enviroment(enviroment const &) = delete;
    enviroment &operator=(enviroment const &) = delete;
    virtual ~enviroment() {}

    // Changes the colour seen along r (r's t is the largest float for a
    // miss). The bare base leaves it alone.
    virtual void modifycol(rgb *, ray const &) {}
    // Acts on a photon ray before its hit is handled.
    virtual void cmodifycol(rgb *, ray const &) {}
    // The photon maps the effect needs (photonmap_use bits); an effect
    // deposits its photons during the caustics pass.
    virtual int usesphotonmap() { return uses_no_map; }
};

// Fog to black: the colour times exp(-t/distance).
class ev_fade : public enviroment {
public:
    float negdist;   // minus the fading distance
    explicit ev_fade(float distance) : negdist(-distance) {}
    void modifycol(rgb *col, ray const &r) override;
};

// Fog to a colour: fog + (colour - fog) exp(-t/distance).
class ev_colorfade : public enviroment {
public:
    float negdist;
    rgb fog;
    ev_colorfade(rgb const &fog, float distance) : negdist(-distance), fog(fog) {}
    void modifycol(rgb *col, ray const &r) override;
};

// Light shafts of one light: its colour, shadow included, summed at up to
// `steps` points marched from `start` with a step that grows by `stepinc`.
class ev_volumetric : public enviroment {
public:
    light *lightsrc;   // not owned: a named light
    float weight;      // density / steps
    float start;
    float step;        // the first step
    float stepinc;     // (last step - first step) / steps
    int steps;
    ev_volumetric(light *lightsrc, float density, float start, float firststep, float laststep, int steps);
    void modifycol(rgb *col, ray const &r) override;
};

// A medium lit by every light: the in-scattered light integrated along the
// ray by a trapezoid rule refined where neighbouring probes differ, plus the
// volume photons near the ray. In the caustics pass it deposits photons
// along every caustic photon ray.
class ev_cvolumetric : public enviroment {
public:
    int depth;         // 0 between calls
    int maxdepth;
    float threshold;   // doubles per refinement level during a call
    float weight;      // 0.5 between calls, halves per level during a call
    float gatherstep;
    float photonstep;
    float maxdist;
    float radius;
    float sequence;    // base-2 radical-inverse state of the deposits
    texture *tex;      // not owned
    float segend;      // of the call running: where the medium ends
    line const *eyeline; // of the call running: the ray integrated

    // Draws sequence's start: the draw happens while the scene is read.
    ev_cvolumetric(texture *tex, int maxdepth, float threshold, float maxdist, float gatherstep, float photonstep,
                   float radius);
    void modifycol(rgb *col, ray const &r) override;
    void cmodifycol(rgb *power, ray const &r) override;
    int usesphotonmap() override { return uses_caustics_map; }
    void rerand();

    // Refinements forced by a threshold not above 0 reach no deeper.
    static constexpr int forced_depth = 24;

private:
    rgb probe(float x);
    void integrate(float x1, float x2, rgb const &c1, rgb const &c2, rgb &acc);
};

// The effects of the scene, applied in list order (a member of the world,
// program/world.h).
extern dlisterdel<enviroment> &envs;

#endif
