// Cameras turn a picture position into the line of a primary ray; the scene
// query traces that line and answers the colour seen there.
#ifndef PELLAR_RENDERING_SCENE_H
#define PELLAR_RENDERING_SCENE_H

#include "geometry/vectoraxis.h"

// Picture positions are in pixels: x from the left edge, y from the top edge;
// the centre of pixel (x, y) is (x + 0.5, y + 0.5).
class camera {
public:
    virtual ~camera() {}
    virtual void pix2line(float x, float y, line *l) = 0;
};

// The pinhole camera. A negative width or height mirrors the picture along
// that axis.
class c_picture : public camera {
public:
    c_picture(vec const &position, axis const &frame, float distance, int width, int height);
    void pix2line(float x, float y, line *l) override;

private:
    vec pos;
    axis ax;
    float dist;
    int halfw, halfh;
    int xsign, ysign;
};

// The equirectangular camera: the picture's width spans a full turn, its
// height half a turn, from straight up at the top row to straight down.
class c_envmap : public camera {
public:
    c_envmap(vec const &position, axis const &frame, int width, int height);
    void pix2line(float x, float y, line *l) override;

private:
    vec pos;
    axis ax;
    int halfw, halfh;
};

// The colour seen through a picture position. The camera is not owned.
// The queries are virtual so that a sampler can be run over a scene made of
// a formula instead of traced geometry.
class scene {
public:
    scene() : cam(nullptr) {}
    virtual ~scene() {}
    void setcam(camera *c) { cam = c; }
    camera *getcam() const { return cam; }
    // Full quality: the camera ray carries the precision flag.
    virtual void getcol(rgb *col, float x, float y);
    // The camera ray without the precision flag, so area lights take a
    // single sample and gatherers a single ray.
    virtual void getcolweak(rgb *col, float x, float y);

private:
    camera *cam;
};

#endif
