// The world: all state of the scene being rendered, in one object with one
// reset. A process renders one scene; the tests build many in one process,
// and reset_world() returns everything to the state of a fresh process.
//
// The names the code has always used stay: the settings are references to
// the members of their stage's group (the groups of the render driver and
// its stages, and their settings, are declared in rendering/settings.h; the
// rest below), and each scene list is declared, as a reference to its member
// here, in the header of its kind (objs in geometry/objects.h, lghts and
// deflghts in shading/lights.h, envs in shading/enviroment.h, back in
// shading/background.h, oct_tree and scenecube in geometry/octree.h, osets
// in geometry/objectsets.h, reray and ray_wave_lenght in geometry/ray.h,
// symbols in language/symbols.h), so that lower layers need not see the
// world to use them.
#ifndef PELLAR_RENDERING_WORLD_H
#define PELLAR_RENDERING_WORLD_H

#include <memory>
#include <vector>

#include "geometry/lister_d.h"
#include "geometry/octree.h"
#include "rendering/irrcache.h"
#include "rendering/photonmap.h"
#include "rendering/settings.h"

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
    cube scenecube;                   // the union of the indexed boxes
    dlisterdel<symbol> symbols;       // in order of definition
};

// The path being traced.
struct path_state {
    int reray = 0;                    // trace depth; 0 at rest
    float ray_wave_lenght = -1.0f;    // wavelength of a dispersive path, or -1
};

// What the stages before the picture compute for it: each result is the
// member of its stage, filled by its _init and released by its _exit.
// photon_init fills them, photon_exit empties them.
struct photon_maps {
    photonmap globalpm, causticspm, volumepm;
    char ph_map = 0;                  // the pass running: 1 caustics, 0 global
    void clear()
    {
        globalpm.clear();
        causticspm.clear();
        volumepm.clear();
        ph_map = 0;
    }
};
// ilumtree_init files nothing yet but fits the cache and sizes the strata;
// the gathering surfaces file and read records; ilumtree_exit releases both.
struct irradiance_cache {
    ioctree ilumtree;
    int ray_avgz = 0, ray_avgxy = 0, ray_avgxyz = 0; // polar, azimuthal, all strata
    rcelldata *pm_celldata = nullptr;                // ray_avgxyz strata
    // The strata of the gatherings by trace depth (pm_strata), made as the
    // depths are first reached; each keeps its address while deeper ones
    // are added.
    std::vector<std::unique_ptr<rcelldata[]>> strata;
    void clear()
    {
        delete[] pm_celldata;
        pm_celldata = nullptr;
        strata.clear();
        ray_avgz = ray_avgxy = ray_avgxyz = 0;
        ilumtree.clear();
    }
};
// energy_init fills it, energy_exit empties it: one solved colour per patch
// in the order the shapes cut them; each cut shape points into it.
struct radiosity_solution {
    rgb *colors = nullptr;
    void clear()
    {
        delete[] colors;
        colors = nullptr;
    }
};
// The maps themselves are shadowmap values (rendering/shadowmap.h) held by
// their symbols, which own their depths; the stage counts what it rendered.
struct shadow_maps {          // shadowmapsrender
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

// ---- the settings under their own names ----------------------------------
// Those of the render driver and the stages are declared in
// rendering/settings.h.
inline int &maxrays = world.tracing.maxrays;
inline int &maxacrays = world.tracing.maxacrays;
inline rgb &max_ray_col = world.tracing.max_ray_col;
inline float &outsidesize = world.tracing.outsidesize;
inline int &ray_avg = world.tracing.ray_avg;

inline int &caustics_photons = world.photons.caustics_photons;
inline ph_info &phc_info = world.photons.phc_info;
inline float &phc_testsphere = world.photons.phc_testsphere;
inline int &global_photons = world.photons.global_photons;
inline ph_info &phg_info = world.photons.phg_info;
inline ph_info &phgc_info = world.photons.phgc_info;
inline int &pmg_divider = world.photons.pmg_divider;
inline float &pm_corner_dist = world.photons.pm_corner_dist;
inline int &pm_corner_path = world.photons.pm_corner_path;

inline float &irr_maxdist = world.irradiance.irr_maxdist;
inline float &pm_a = world.irradiance.pm_a;
inline float &irr_mindist = world.irradiance.irr_mindist;
inline float &irr_gradscale = world.irradiance.irr_gradscale;

inline float &lamp_adapt = world.arealights.lamp_adapt;
inline int &lamp_rec_min = world.arealights.lamp_rec_min;
inline int &lamp_rec_max = world.arealights.lamp_rec_max;
inline float &lamp_var = world.arealights.lamp_var;
inline int &lamp_probe = world.arealights.lamp_probe;
inline int &lamp_full = world.arealights.lamp_full;
inline int &min_cells = world.arealights.min_cells;

// ---- the stages' results under their own names --------------------------
inline photonmap &globalpm = world.photonmaps.globalpm;
inline photonmap &causticspm = world.photonmaps.causticspm;
inline photonmap &volumepm = world.photonmaps.volumepm;
inline char &ph_map = world.photonmaps.ph_map;
inline ioctree &ilumtree = world.irrcache.ilumtree;
inline int &ray_avgz = world.irrcache.ray_avgz;
inline int &ray_avgxy = world.irrcache.ray_avgxy;
inline int &ray_avgxyz = world.irrcache.ray_avgxyz;
inline rcelldata *&pm_celldata = world.irrcache.pm_celldata;
inline rgb *&colors = world.energy.colors;

#endif
