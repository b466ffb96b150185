// The scene settings, one group per stage that reads them. Every one is set
// by a scene command; the initial values below are those of a scene that sets
// nothing, and reset_settings() (rendering/world.h) returns to them. The
// settings in force are the groups of `world`; the render driver, the stages
// and the scene language reach theirs through the references declared at the
// end of this header, so that they need not see the world.
#ifndef PELLAR_RENDERING_SETTINGS_H
#define PELLAR_RENDERING_SETTINGS_H

#include "geometry/vectoraxis.h"

// Settings of one family of photon-map radius searches.
struct ph_info {
    float radius, maxradius, step;
    int count;
    ph_info(float r, float mr, float s, int c) : radius(r), maxradius(mr), step(s), count(c) {}
};

struct camera_settings {
    int cammode = 0;
    int width = 320, height = 200;
    float distance = 200.0f;
    vec campos = vec(0, 0, 0);
    axis camaxis = axis();
};

struct antialias_settings {
    int antialiasmode = 0;
    float antialiassens = 25.0f / 256.0f;
    int antialiasrow = 3, antialiasrow2 = 1000;
    float antialiasvar = 0.01f;
    float antialias_oversample = 1.0f;
};

// The written picture, and the conversion of 8-bit pictures read and written.
struct output_settings {
    const char *outputfilename = "rend.bmp";
    int output_format = 1; // 1 BMP, 2 Radiance
    float input_gamma = 1.0f, input_exposure = 1.0f;
    float output_gamma = 1.0f, output_exposure = 1.0f;
    int pxservnum = 0;
    char finishwait = 0;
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

// No scene command sets anything of the shadow-map stage yet; its settings
// land here.
struct shadowmap_settings {
};

struct radiosity_settings {
    int iterations = 10; // sweeps of the energetic coefficients
};

// ---- the groups in force ---------------------------------------------------
// Members of the world, bound in rendering/world.cpp. A setting whose name a
// member or a parameter may well share (the picture's width and height, the
// camera's distance, the radiosity's iterations) is read through its group
// only, so that a missing local cannot quietly bind to it.
extern camera_settings &scene_camera;
extern antialias_settings &scene_antialias;
extern output_settings &scene_output;
extern shadowmap_settings &scene_shadowmap;
extern radiosity_settings &scene_radiosity;

// ---- the settings under their own names ------------------------------------
extern int &cammode;
extern vec &campos;
extern axis &camaxis;

extern int &antialiasmode;
extern float &antialiassens;
extern int &antialiasrow;
extern int &antialiasrow2;
extern float &antialiasvar;
extern float &antialias_oversample;

extern const char *&outputfilename;
extern int &output_format;
extern float &input_gamma;
extern float &input_exposure;
extern float &output_gamma;
extern float &output_exposure;
extern int &pxservnum;
extern char &finishwait;

#endif
