// The scene settings, one group per stage that reads them. Every one is set
// by a scene command; the initial values below are those of a scene that sets
// nothing, and reset_settings() (program/world.h) returns to them. The
// settings in force are the groups of `world`; the render driver, the stages
// and the scene language reach theirs through the references declared at the
// end of this header, so that they need not see the world.
#ifndef PELLAR_RENDERING_SETTINGS_H
#define PELLAR_RENDERING_SETTINGS_H

#include "geometry/vectoraxis.h"
// The groups the surfaces and lights read (tracing, photon maps, irradiance
// cache, area lights) live with them.
#include "shading/settings.h"

// The kinds that camera, antialias, outputformat and pixelorder choose. The
// last three store the position of the kind's word in the command's table (1
// the first word), 0 where the command read no word it knows: the scene keeps
// what it read, and the render driver decides what an unknown value does.

// camera: picture stores 0, envmap 1. Anything but envmap gets the picture
// camera.
enum class camera_mode : int { picture = 0, envmap = 1 };

// antialias: no kind word, or one not in the table, is `unnamed`, which
// differs from uniform only in reading the sensitivity in 256ths. Both, and
// any other value, take the grid pass.
enum class antialias_mode : int { unnamed = 0, uniform = 1, adaptive = 2, path = 3 };

// outputformat: anything but hdr (a Radiance picture) is written as a BMP.
enum class picture_format : int { unnamed = 0, bmp = 1, hdr = 2 };

// pixelorder: `unnamed`, and any other value, visits the pixels as scanline
// does.
enum class pixel_order : int { unnamed = 0, scanline = 1, scanrow = 2, progressive = 3, random = 4 };

struct camera_settings {
    camera_mode cammode = camera_mode::picture;
    int width = 320, height = 200;
    float distance = 200.0f;
    vec campos = vec(0, 0, 0);
    axis camaxis = axis();
};

struct antialias_settings {
    antialias_mode antialiasmode = antialias_mode::unnamed;
    float antialiassens = 25.0f / 256.0f;
    int antialiasrow = 3, antialiasrow2 = 1000;
    float antialiasvar = 0.01f;
    float antialias_oversample = 1.0f;
};

// The written picture, and the conversion of 8-bit pictures read and written.
struct output_settings {
    const char *outputfilename = "rend.bmp";
    picture_format output_format = picture_format::bmp;
    float input_gamma = 1.0f, input_exposure = 1.0f;
    float output_gamma = 1.0f, output_exposure = 1.0f;
    pixel_order pxservnum = pixel_order::unnamed;
    char finishwait = 0;
};

// No scene command sets anything of the shadow-map stage yet; its settings
// land here.
struct shadowmap_settings {
};

struct radiosity_settings {
    int iterations = 10; // sweeps of the energetic coefficients
};

// ---- the groups in force ---------------------------------------------------
// Members of the world, bound in program/world.cpp. A setting whose name a
// member or a parameter may well share (the picture's width and height, the
// camera's distance, the radiosity's iterations) is read through its group
// only, so that a missing local cannot quietly bind to it.
extern camera_settings &scene_camera;
extern antialias_settings &scene_antialias;
extern output_settings &scene_output;
extern shadowmap_settings &scene_shadowmap;
extern radiosity_settings &scene_radiosity;

// ---- the settings under their own names ------------------------------------
extern camera_mode &cammode;
extern vec &campos;
extern axis &camaxis;

extern antialias_mode &antialiasmode;
extern float &antialiassens;
extern int &antialiasrow;
extern int &antialiasrow2;
extern float &antialiasvar;
extern float &antialias_oversample;

extern const char *&outputfilename;
extern picture_format &output_format;
extern float &input_gamma;
extern float &input_exposure;
extern float &output_gamma;
extern float &output_exposure;
extern pixel_order &pxservnum;
extern char &finishwait;

#endif
