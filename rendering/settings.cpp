/*
 * Defines the scene settings as globals and gives them their starting values. reset_settings()
 * assigns each one, and the object defined at the end of the file calls it while this file's
 * globals are initialised. Calling reset_settings() again later returns every setting listed there
 * to the same values.
 */
#include "rendering/settings.h"

int cammode;
int width, height;
float distance;
vec campos;
axis camaxis;
int antialiasmode;
float antialiassens;
int antialiasrow, antialiasrow2;
float antialiasvar;
float antialias_oversample;
const char *outputfilename;
int output_format;
int pxservnum;
char finishwait;
int iterations;
int maxrays, maxacrays;
rgb max_ray_col;
float outsidesize;
int ray_avg;
int caustics_photons;
// Constructed with the same values reset_settings() gives it, so it holds them even before the
// start-up reset runs.
ph_info phc_info(3, 50, 4, 1400);
float phc_testsphere;
int global_photons;
ph_info phg_info(50, 50, 100, 1400), phgc_info(50, 50, 100, 1400);
int pmg_divider;
float pm_corner_dist;
int pm_corner_path;
float irr_maxdist, pm_a, irr_mindist, irr_gradscale;
float lamp_adapt;
int lamp_rec_min, lamp_rec_max;
float lamp_var;
int lamp_probe, lamp_full;

void reset_settings()
{
    cammode = 0;
    width = 320;
    height = 200;
    distance = 200.0f;
    campos = vec(0, 0, 0);
    camaxis = axis();
    antialiasmode = 0;
    // The sensitivity is kept in 256ths: 25 / 256 is about 0.098.
    antialiassens = 25.0f / 256.0f;
    antialiasrow = 3;
    antialiasrow2 = 1000;
    antialiasvar = 0.01f;
    antialias_oversample = 1.0f;
    outputfilename = "rend.bmp";
    output_format = 1;
    output_gamma = 1.0f;
    output_exposure = 1.0f;
    pxservnum = 0;
    finishwait = 0;
    iterations = 10;
    maxrays = 10;
    maxacrays = 5;
    max_ray_col = rgb(0, 0, 0);
    outsidesize = 0.1f;
    ray_avg = 200;
    caustics_photons = 1000000;
    phc_info = ph_info(3, 50, 4, 1400);
    phc_testsphere = 10.0f;
    global_photons = 1000000;
    phg_info = ph_info(50, 50, 100, 1400);
    phgc_info = ph_info(50, 50, 100, 1400);
    pmg_divider = 4;
    pm_corner_dist = 0.0f;
    pm_corner_path = 4;
    irr_maxdist = 1500.0f;
    pm_a = 0.1f;
    irr_mindist = 0.0f;
    irr_gradscale = 1.0f;
    // 1 / 1024 is about 0.00098.
    lamp_adapt = 1.0f / 1024.0f;
    lamp_rec_min = 1;
    lamp_rec_max = 6;
    lamp_var = 0.01f;
    lamp_probe = 10;
    lamp_full = 200;
}

namespace {
// This object is defined after every setting in the file, so its constructor runs after they are
// constructed and overwrites them with the reset values.
struct defaults_at_start {
    defaults_at_start() { reset_settings(); }
} defaults_at_start_instance;
}
