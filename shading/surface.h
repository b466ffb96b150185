// The surface interface: what a hit looks like, what a photon does there,
// and what the stages before rendering ask a surface. The kinds live in
// shading/surfaces.h and its siblings.
#ifndef PELLAR_SHADING_SURFACE_H
#define PELLAR_SHADING_SURFACE_H

#include "geometry/vectoraxis.h"
#include "shading/bump.h"

class ray;
class texture;
struct e_subfacedata;

// The photon maps that a surface, or an effect (shading/enviroment.h), needs
// the photon stage to build. Bits: a blend asks for what any of its members
// asks for, and the stage builds what anything in the scene asks for.
enum photonmap_use {
    uses_no_map = 0,
    uses_global_map = 1,
    uses_caustics_map = 2,
    uses_both_maps = uses_global_map | uses_caustics_map,
};

// The bare base is a black, photon-absorbing surface that takes no part in
// radiosity, reads no photon map, causes no caustics and gives no light.
class surface {
public:
    // Applied by the object to the shape's normal; owned unless it is the
    // shared _stdbum.
    bump *mybump;

    surface() : mybump(&_stdbum) {}
    surface(surface const &) = delete;
    surface &operator=(surface const &) = delete;
    virtual ~surface() { releasebump(); }

    // Replaces the bump, releasing the old one.
    void changebump(bump *b)
    {
        releasebump();
        mybump = b;
    }

    // Patch size for the radiosity solution; 0: no part in it.
    virtual float dissize() { return 0.0f; }
    // Writes a patch's emission, reflectance and correction.
    virtual void getradiosity(e_subfacedata *) {}
    // The colour leaving the hit point of r back along r. Never changes r.
    virtual void getcol(ray const &, rgb &col) { col.clear(); }
    // A photon of the given power arriving at the hit point of r.
    virtual void putcol(ray const &, rgb &) {}
    // The photon maps the surface reads or stores into: photonmap_use bits.
    virtual char usesphotonmap() { return uses_no_map; }
    // 1 when the photons this surface passes on are caustic photons.
    virtual char causescaustics() { return 0; }
    // The emission texture of a luminous surface, or null.
    virtual texture *illuminate() { return nullptr; }

private:
    // The surface is the one owner of its bump: the symbol that holds a
    // surface deletes only the surface.
    void releasebump()
    {
        if (mybump != &_stdbum) delete mybump;
    }
};

#endif
