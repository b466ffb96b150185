// The visible glowing cone of a spot light: an object that adds light along
// the part of a ray that runs inside the cone, and that neither colours,
// shadows nor stops anything itself.
#ifndef PELLAR_SHADING_SPOTCONE_H
#define PELLAR_SHADING_SPOTCONE_H

#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "shading/blend.h"
#include "shading/surface.h"

class spotcone : public object {
public:
    // Black, photon-absorbing, no radiosity, not luminous.
    surface glowsurface;
    // Passes all light: the cone casts no shadow.
    blend glowblend;
    // Height 1, radius tan(angle) there; myshape points at it.
    sh_spotcone cone;
    rgb glowcolor;
    float intensity;
    // Square of the fall-off distance; 0: the glow does not fall off.
    float falloff2;

    // The cone alone, without light of its own; its axis is the frame's
    // third row. The spot commands add the light that goes with it.
    spotcone(vec const &apex, axis const &frame, float angle, rgb const &colour, float intensity, float falloff);

    float collide(line const &l, float tmin) override { return cone.collide(l, tmin); }
    void normal(vec const &p, vec &n) override { cone.sh_cone::normal(p, n); }
    void getcol(ray const &r, rgb &col) override;
    surface *sface() override { return &glowsurface; }
    surface *esface() override { return &glowsurface; }
    blend *blnd() override { return &glowblend; }

    float raylenin(line const &l) { return cone.raylenin(l); }
    float raylenout(line const &l) { return cone.raylenin(l); }
    void inside(vec &p) { cone.inside(p); }
};

#endif
