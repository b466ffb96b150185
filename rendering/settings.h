// Global scene settings. Every one is set by a scene command and read by the
// stages; the defaults below are those of a scene that sets nothing.
#ifndef PELLAR_RENDERING_SETTINGS_H
#define PELLAR_RENDERING_SETTINGS_H

#include "geometry/vectoraxis.h"

// Settings of one family of photon-map radius searches.
struct ph_info {
    float radius, maxradius, step;
    int count;
    ph_info(float r, float mr, float s, int c) : radius(r), maxradius(mr), step(s), count(c) {}
};

// Camera.
extern int cammode;
extern int width, height;
extern float distance;
extern vec campos;
extern axis camaxis;

// Antialiasing.
extern int antialiasmode;
extern float antialiassens;
extern int antialiasrow, antialiasrow2;
extern float antialiasvar;
extern float antialias_oversample;

// Output.
extern const char *outputfilename;
extern int output_format; // 1 BMP, 2 Radiance
extern int pxservnum;
extern char finishwait;

// Tracing.
extern int iterations;
extern int maxrays, maxacrays;
extern rgb max_ray_col;
extern float outsidesize;
extern int ray_avg;

// Photon maps.
extern int caustics_photons;
extern ph_info phc_info;
extern float phc_testsphere;
extern int global_photons;
extern ph_info phg_info, phgc_info;
extern int pmg_divider;
extern float pm_corner_dist;
extern int pm_corner_path;

// Irradiance cache.
extern float irr_maxdist, pm_a, irr_mindist, irr_gradscale;

// Area lights.
extern float lamp_adapt;
extern int lamp_rec_min, lamp_rec_max;
extern float lamp_var;
extern int lamp_probe, lamp_full;

// Restores every setting to its default (a process renders one scene; tests
// run many in one process).
void reset_settings();

#endif
