// The render driver: the first pass over every pixel, the antialiasing pass
// and the written picture.
#ifndef PELLAR_RENDERING_RENDER_H
#define PELLAR_RENDERING_RENDER_H

#include "geometry/bitmap.h"
#include "rendering/pixelserver.h"
#include "rendering/scene.h"

// The rendered picture; pixel (x, y) at y * width + x, y = 0 the top row.
extern bmp_float screen;
// The pixel order of the first pass; null outside it.
extern pixelserver *pxserver;

// The keyboard poll of the first pass and of the grid pass, once per row:
// 'u' abandons the picture, 'e' asks for a wait at the end of the run.
// MultKeys unless another source of keys is plugged in.
extern int (*render_keys)();

// Replaces pixel (x, y) of `screen` by the mean of an n x n grid of samples
// at x + (i + 0.5) / n, y + (j + 0.5) / n. A count of 0 or less leaves the
// pixel as it is.
void plot(int x, int y, scene &query, int n);

// render() on a given scene query, to which it hands the camera it makes.
// 1 when the picture was written; 0 when it was abandoned or could not be
// allocated or written.
int render_scene(scene &query);

#endif
