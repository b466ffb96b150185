// The world: all state of the scene being rendered, in one object with one
// reset. A process renders one scene; the tests build many in one process,
// and reset_world() returns everything to the state of a fresh process.
//
// The names the code has always used stay: each setting is a reference to
// the member of its stage's group, and each scene list is
// declared, as a reference to its member here, in the header of its kind
// (objs in geometry/objects.h, lghts and deflghts in shading/lights.h, envs
// in shading/enviroment.h, back in shading/background.h, oct_tree and
// scenecube in geometry/octree.h, shadowmemo in shading/shadowmemo.h, osets
// in geometry/objectsets.h, reray and ray_wave_lenght in geometry/ray.h,
// symbols in language/symbols.h), so that lower layers need not see the
// world to use them. So are the settings of
// the render driver and its stages (rendering/settings.h), those the shading
// reads (shading/settings.h), the photon maps (globalpm, causticspm,
// volumepm in shading/photonmap.h) and the irradiance cache (ilumtree and
// its strata in shading/irrcache.h); world.cpp binds them all.
#ifndef PELLAR_PROGRAM_WORLD_H
#define PELLAR_PROGRAM_WORLD_H

#include <memory>
#include <vector>

#include "geometry/lister_d.h"
#include "geometry/octree.h"
#include "rendering/radiosity.h"
#include "rendering/settings.h"
#include "shading/irrcache.h"
#include "shading/photonmap.h"
#include "shading/shadowmemo.h"

class object;
class light;
class enviroment;
class background;
class symbol;
class obj_set;

// What the scene program builds.
struct scene_state {
    dlisterdel<object> objs;          // in order of creation
    dlisterdel<light> lghts;          // in order of creation
    dlisterdel<light> deflghts;       // the named lights the lights may wrap
    dlisterdel<enviroment> envs;      // effects, applied in list order
    dlisterdel<obj_set> osets;        // object sets; own the shapes of their objects
    background *back;                 // &stdback unless the scene sets one
    oct_root oct_tree;                // the index over objs
    shadow_memo shadowmemo;           // what the shadow queries keep of it
    cube scenecube;                   // the union of the indexed boxes
    dlisterdel<symbol> symbols;       // in order of definition
};

// The path being traced.
struct path_state {
    int reray = 0;                    // trace depth; 0 at rest
    float ray_wave_lenght = -1.0f;    // wavelength of a dispersive path, or -1
};

// What the stages before the picture compute for it: each result is the
// member of its stage, filled by its _init and released by its _exit. The
// photon maps (photon_maps) and the irradiance cache (irradiance_cache) are
// declared with their stores in shading/photonmap.h and shading/irrcache.h.
// The maps themselves are shadowmap values (shading/shadowmap.h) held by
// their symbols, which own their depths; the stage counts what it rendered.
struct shadow_maps {
    int rendered = 0;
};

struct world_state {
    world_state();
    ~world_state();
    world_state(world_state const &) = delete;
    world_state &operator=(world_state const &) = delete;

    scene_state scene;
    path_state path;

    camera_settings camera;
    antialias_settings antialias;
    output_settings output;
    tracing_settings tracing;
    photonmap_settings photons;
    irradiance_settings irradiance;
    arealight_settings arealights;
    shadowmap_settings shadowmap;
    radiosity_settings radiosity;

    photon_maps photonmaps;
    irradiance_cache irrcache;
    radiosity_solution energy;
    shadow_maps shadowmaps;
};

// The world is never destroyed: the process ends with its scene in place, so
// no order of teardown between files matters (the symbols' name index, for
// one, lives in language/symbols.cpp).
union world_storage {
    world_storage();
    ~world_storage() {}
    world_state state;
};
extern world_storage the_world;
inline world_state &world = the_world.state;

// Every setting at its initial value.
void reset_settings();
// Empties the scene, restores every setting, the octree's build limits (5
// and 14) and the interpreter's state: a fresh process as far as a scene can
// tell.
void reset_world();

#endif
