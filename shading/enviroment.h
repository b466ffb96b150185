// Participating-medium effects applied to every traced ray and photon.
#ifndef PELLAR_SHADING_ENVIROMENT_H
#define PELLAR_SHADING_ENVIROMENT_H

#include "geometry/lister_d.h"
#include "geometry/vectoraxis.h"

class ray;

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
    // The photon pass the effect needs (2: the caustics pass).
    virtual int usesphotonmap() { return 0; }
};

// The effects of the scene, applied in list order (a member of the world,
// rendering/world.h).
extern dlisterdel<enviroment> &envs;

#endif
