/*
 * Holds the whole render state in one world object that is never destroyed, and binds each
 * long-standing global name to a reference into it. Settings, scene lists, path variables and
 * stage stores all resolve to members of `world`, so writing through a name changes the world
 * itself. `reset_settings` restores every settings group. `reset_world` releases the scene in
 * dependency order, then restores settings, octree limits, background, path state and the
 * interpreter.
 */
#include "program/world.h"

#include "geometry/objects.h"
#include "geometry/objectsets.h"
#include "geometry/ray.h"
#include "geometry/shapes_csg.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "shading/background.h"
#include "shading/enviroment.h"
#include "shading/lights.h"

// Constructs `state` as the union's one member; the union's empty destructor means `state` is
// never destroyed.
world_storage::world_storage() : state() {}
world_storage the_world;

// The scene starts with the static background, as `reset_world` leaves it.
world_state::world_state() { scene.back = &stdback; }
world_state::~world_state() {}

// The scene's names, bound once to their members.
dlisterdel<object> &objs = world.scene.objs;
dlisterdel<light> &lghts = world.scene.lghts;
dlisterdel<light> &deflghts = world.scene.deflghts;
dlisterdel<enviroment> &envs = world.scene.envs;
dlisterdel<obj_set> &osets = world.scene.osets;
// This is a reference to the pointer, so assigning through `back` replaces `world.scene.back`
// itself.
background *&back = world.scene.back;
oct_root &oct_tree = world.scene.oct_tree;
shadow_memo &shadowmemo = world.scene.shadowmemo;
cube &scenecube = world.scene.scenecube;
dlisterdel<symbol> &symbols = world.scene.symbols;
int &reray = world.path.reray;
float &ray_wave_lenght = world.path.ray_wave_lenght;
// This is a read-only view of the solution's patches; `scene_energy` is the writable handle to the
// same solution.
patch_reader const &radiosity_patches = world.energy.patches;
radiosity_solution &scene_energy = world.energy;

// The settings the shading reads (shading/settings.h) and the stores it
// fills and reads (shading/photonmap.h, shading/irrcache.h), bound the same
// way: each initialiser is a constant expression, so every reference is set
// before any file's initialisation can run.
tracing_settings &scene_tracing = world.tracing;
photonmap_settings &scene_photons = world.photons;
irradiance_settings &scene_irradiance = world.irradiance;
arealight_settings &scene_arealights = world.arealights;

int &maxrays = world.tracing.maxrays;
int &maxacrays = world.tracing.maxacrays;
rgb &max_ray_col = world.tracing.max_ray_col;
float &outsidesize = world.tracing.outsidesize;
int &ray_avg = world.tracing.ray_avg;

int &caustics_photons = world.photons.caustics_photons;
ph_info &phc_info = world.photons.phc_info;
float &phc_testsphere = world.photons.phc_testsphere;
int &global_photons = world.photons.global_photons;
ph_info &phg_info = world.photons.phg_info;
ph_info &phgc_info = world.photons.phgc_info;
int &pmg_divider = world.photons.pmg_divider;
float &pm_corner_dist = world.photons.pm_corner_dist;
int &pm_corner_path = world.photons.pm_corner_path;

float &irr_maxdist = world.irradiance.irr_maxdist;
float &pm_a = world.irradiance.pm_a;
float &irr_mindist = world.irradiance.irr_mindist;
float &irr_gradscale = world.irradiance.irr_gradscale;

float &lamp_adapt = world.arealights.lamp_adapt;
int &lamp_rec_min = world.arealights.lamp_rec_min;
int &lamp_rec_max = world.arealights.lamp_rec_max;
float &lamp_var = world.arealights.lamp_var;
int &lamp_probe = world.arealights.lamp_probe;
int &lamp_full = world.arealights.lamp_full;
int &min_cells = world.arealights.min_cells;

photonmap &globalpm = world.photonmaps.globalpm;
photonmap &causticspm = world.photonmaps.causticspm;
photonmap &volumepm = world.photonmaps.volumepm;
irradiance_cache &irrcache = world.irrcache;
ioctree &ilumtree = world.irrcache.ilumtree;
int &ray_avgz = world.irrcache.ray_avgz;
int &ray_avgxy = world.irrcache.ray_avgxy;
int &ray_avgxyz = world.irrcache.ray_avgxyz;
// This is a reference to the pointer, so `ilumtree_init`'s `delete[]` and `new` act on the cache's
// own member.
rcelldata *&pm_celldata = world.irrcache.pm_celldata;

// The settings' groups and names, bound once to their members.
camera_settings &scene_camera = world.camera;
antialias_settings &scene_antialias = world.antialias;
output_settings &scene_output = world.output;
shadowmap_settings &scene_shadowmap = world.shadowmap;
radiosity_settings &scene_radiosity = world.radiosity;

camera_mode &cammode = world.camera.cammode;
vec &campos = world.camera.campos;
axis &camaxis = world.camera.camaxis;

antialias_mode &antialiasmode = world.antialias.antialiasmode;
float &antialiassens = world.antialias.antialiassens;
int &antialiasrow = world.antialias.antialiasrow;
int &antialiasrow2 = world.antialias.antialiasrow2;
float &antialiasvar = world.antialias.antialiasvar;
float &antialias_oversample = world.antialias.antialias_oversample;

const char *&outputfilename = world.output.outputfilename;
picture_format &output_format = world.output.output_format;
float &input_gamma = world.output.input_gamma;
float &input_exposure = world.output.input_exposure;
float &output_gamma = world.output.output_gamma;
float &output_exposure = world.output.output_exposure;
pixel_order &pxservnum = world.output.pxservnum;
char &finishwait = world.output.finishwait;

void reset_settings()
{
    // Assigning a value-initialised temporary returns every field of a group to its in-class
    // default.
    world.camera = camera_settings();
    world.antialias = antialias_settings();
    world.output = output_settings();
    world.tracing = tracing_settings();
    world.photons = photonmap_settings();
    world.irradiance = irradiance_settings();
    world.arealights = arealight_settings();
    world.shadowmap = shadowmap_settings();
    world.radiosity = radiosity_settings();
}

void reset_world()
{
    scene_state &s = world.scene;
    // The octree lists the objects; the objects refer to the shapes,
    // surfaces and blends of the symbols and of the object sets, which own
    // the shapes of their objects; the lights may wrap named lights.
    s.oct_tree.oct_exit();
    // The memo is dropped right after the octree it was derived from.
    s.shadowmemo.reset();
    s.objs.delall();
    // Object sets go only after the objects whose shapes they own.
    s.osets.delall();
    s.lghts.delall();
    // Named lights go after the lights that may wrap them.
    s.deflghts.delall();
    s.envs.delall();
    world.photonmaps.clear();
    world.irrcache.clear();
    world.shadowmaps = shadow_maps();
    world.energy.clear();
    // Symbols are cleared only once no object or set still refers to their shapes, surfaces or
    // blends.
    clear_symbols();
    reset_shape_nesting();
    reset_settings();
    s.oct_tree.setparams(5, 14);
    s.oct_tree.cellbytes = oct_root::default_cellbytes;
    s.scenecube = cube(vec(0, 0, 0));
    // The static background was never allocated, so only a background the scene set is deleted.
    if (s.back != &stdback) delete s.back;
    s.back = &stdback;
    world.path = path_state();
    // The interpreter is reset last, after everything it built is gone.
    reset_interpreter();
}
