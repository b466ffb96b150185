#include "rendering/scene.h"

#include <cmath>

#include "geometry/pi.h"
#include "geometry/ray.h"
#include "shading/trace.h"

namespace {

// Half of a picture size, made positive; the sign says whether the size was
// negative. Halving first keeps the most negative int from overflowing.
void half_size(int size, int *half, int *sign)
{
    int h = size / 2;
    *sign = 1;
    if (h < 0) {
        h = -h;
        *sign = -1;
    }
    *half = h;
}

} // namespace

c_picture::c_picture(vec const &position, axis const &frame, float distance, int width, int height)
    : pos(position), ax(frame), dist(distance)
{
    half_size(width, &halfw, &xsign);
    half_size(height, &halfh, &ysign);
}

void c_picture::pix2line(float x, float y, line *l)
{
    l->origin = pos;
    vec d((x - (float)halfw) * (float)xsign, (y - (float)halfh) * (float)ysign, dist);
    l->direction = wersor(d * ax);
}

c_envmap::c_envmap(vec const &position, axis const &frame, int width, int height)
    : pos(position), ax(frame), halfw(width / 2), halfh(height / 2)
{
}

void c_envmap::pix2line(float x, float y, line *l)
{
    l->origin = pos;
    float phi = x * PI_F / (float)halfw;
    float theta = y * HALF_PI_F / (float)halfh;
    // The trigonometry runs in double and is rounded to float, as everywhere
    // else in the renderer.
    float st = (float)std::sin((double)theta);
    float cp = (float)std::cos((double)phi), sp = (float)std::sin((double)phi);
    vec d(-cp * st, -(float)std::cos((double)theta), sp * st);
    l->direction = d * ax;
}

void scene::getcol(rgb *col, float x, float y)
{
    ray_wave_lenght = -1.0f;
    ray_primary r;
    cam->pix2line(x, y, &r);
    tracecol(r, *col);
}

void scene::getcolweak(rgb *col, float x, float y)
{
    ray_wave_lenght = -1.0f;
    ray_primary r;
    r.mode_aprox();
    cam->pix2line(x, y, &r);
    tracecol(r, *col);
}
