// The trace entry points through which the renderer follows every ray. They
// sit with the renderer because they read its depth settings and the scene:
// the octree, the background and the effects.
#ifndef PELLAR_RENDERING_TRACE_H
#define PELLAR_RENDERING_TRACE_H

#include "geometry/ray.h"

// The colour seen along r; sets r.t and, on a hit, r.hitpoint, r.hitobj and
// r.hitnormal.
void tracecol(ray &r, rgb &col);
// As above, but a camera or light ray keeps its precision at any depth.
void tracecol(ray_primary &r, rgb &col);
// Carries a photon of power col along r to the hit surface.
void ctracecol(ray &r, rgb &col);
// The nearest hit distance along r only; also left in r.t.
float tracez(ray &r);

#endif
