// The surfaces of LWO2 object sets. Reading the file and cutting it into
// triangles is geometry (geometry/objectsets.h); turning the file's surface
// descriptions into composite surfaces, or into the scene surface a
// description's comment names, needs the shading kinds and the symbol table,
// so it happens here, on the set's request while its reader is alive.
#ifndef PELLAR_LANGUAGE_OBJECTSET_SURFACES_H
#define PELLAR_LANGUAGE_OBJECTSET_SURFACES_H

#include <iostream>
#include <memory>

#include "geometry/lightwave.h"
#include "geometry/lister_d.h"
#include "geometry/objectsets.h"
#include "geometry/vectoraxis.h"

class blend;
class surface;
class texture;

// Makes and owns everything a set's surface descriptions need.
class lwo2_surfaces : public lwo2_dresser {
public:
    lwo2_surfaces() {}
    ~lwo2_surfaces() override;

    // Shadow rays stop at every triangle of the set: one opaque blend serves
    // them all (it keeps no state).
    blend *shadow_blend() override;
    surface *surface_for(lwo2_surface const *rec) override { return get_surface(rec); }

    // The surface of one file surface description: a scene surface the
    // comment names, or a composite made from the description's values.
    // Null for no description; a comment naming a symbol that is no surface
    // raises "Type mismatch".
    surface *get_surface(lwo2_surface const *rec);

    dlisterdel<surface> ownsurfaces;
    dlisterdel<texture> owntextures;

private:
    std::unique_ptr<blend> opaque;
};

// An LWO2 set of the scene: the set and the surfaces made for it, in one
// object. The surfaces come first, so they are made before the set reads
// its file and outlive its objects.
class os_lwo2_scene : public lwo2_surfaces, public os_lwo2 {
public:
    os_lwo2_scene(char const *path, vec const &position, axis const &frame, std::ostream &listing = std::cout)
        : lwo2_surfaces(), os_lwo2(path, position, frame, *this, listing)
    {
    }
};

#endif
