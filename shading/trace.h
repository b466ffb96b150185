// The trace entry points through which every ray is followed: the camera's,
// a mirror's or glass's next ray, a photon. They sit with the surfaces that
// call them again from inside a hit, and read only what shading sees: the
// octree, the background, the effects and the tracing settings.
#ifndef PELLAR_SHADING_TRACE_H
#define PELLAR_SHADING_TRACE_H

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
