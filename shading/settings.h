// The scene settings the shading reads, one group per concern. Every one is
// set by a scene command; the initial values below are those of a scene that
// sets nothing. The world (program/world.h) holds the groups in force and
// returns them to these values on reset; the references below are bound to
// its members once, in program/world.cpp, so that the surfaces and lights
// reach them without seeing the world.
#ifndef PELLAR_SHADING_SETTINGS_H
#define PELLAR_SHADING_SETTINGS_H

#include "geometry/vectoraxis.h"

// Settings of one family of photon-map radius searches.
struct ph_info {
    float radius, maxradius, step;
    int count;
    ph_info(float r, float mr, float s, int c) : radius(r), maxradius(mr), step(s), count(c) {}
};

struct tracing_settings {
    int maxrays = 10, maxacrays = 5;
    rgb max_ray_col = rgb(0, 0, 0);
    float outsidesize = 0.1f;
    int ray_avg = 200;
};

struct photonmap_settings {
    int caustics_photons = 1000000;
    ph_info phc_info = ph_info(3, 50, 4, 1400);
    float phc_testsphere = 10.0f;
    int global_photons = 1000000;
    ph_info phg_info = ph_info(50, 50, 100, 1400), phgc_info = ph_info(50, 50, 100, 1400);
    int pmg_divider = 4;
    float pm_corner_dist = 0.0f;
    int pm_corner_path = 4;
};

struct irradiance_settings {
    float irr_maxdist = 1500.0f, pm_a = 0.1f, irr_mindist = 0.0f, irr_gradscale = 1.0f;
};

struct arealight_settings {
    float lamp_adapt = 1.0f / 1024.0f;
    int lamp_rec_min = 1, lamp_rec_max = 6;
    float lamp_var = 0.01f;
    int lamp_probe = 10, lamp_full = 200;
    int min_cells = 1000; // fewest patches of a patch-light set; no command sets it
};

// The groups in force. Every reference here and below is bound to a member
// of a static object by a constant expression, so it is set before any code
// of the process runs, whatever the order the files are initialised in.
extern tracing_settings &scene_tracing;
extern photonmap_settings &scene_photons;
extern irradiance_settings &scene_irradiance;
extern arealight_settings &scene_arealights;

// ---- the settings under their own names ----------------------------------
extern int &maxrays;
extern int &maxacrays;
extern rgb &max_ray_col;
extern float &outsidesize;
extern int &ray_avg;

extern int &caustics_photons;
extern ph_info &phc_info;
extern float &phc_testsphere;
extern int &global_photons;
extern ph_info &phg_info;
extern ph_info &phgc_info;
extern int &pmg_divider;
extern float &pm_corner_dist;
extern int &pm_corner_path;

extern float &irr_maxdist;
extern float &pm_a;
extern float &irr_mindist;
extern float &irr_gradscale;

extern float &lamp_adapt;
extern int &lamp_rec_min;
extern int &lamp_rec_max;
extern float &lamp_var;
extern int &lamp_probe;
extern int &lamp_full;
extern int &min_cells;

#endif
