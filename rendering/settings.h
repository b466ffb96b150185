// The scene settings, one group per stage that reads them. Every one is set
// by a scene command; the initial values below are those of a scene that sets
// nothing, and reset_settings() (rendering/world.h) returns to them. The
// settings in force are the groups of `world`.
#ifndef PELLAR_RENDERING_SETTINGS_H
#define PELLAR_RENDERING_SETTINGS_H

#include "geometry/vectoraxis.h"
// The groups the surfaces and lights read (tracing, photon maps, irradiance
// cache, area lights) live with them.
#include "shading/settings.h"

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
// The world's output group, for the commands that load pictures.
extern output_settings &output_group;

// No scene command sets anything of the shadow-map stage yet; its settings
// land here.
struct shadowmap_settings {
};

struct radiosity_settings {
    int iterations = 10; // sweeps of the energetic coefficients
};

#endif
