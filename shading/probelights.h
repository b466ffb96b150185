// The summed light of all lights at a point, as the photon-map surfaces and
// the medium see it.
#ifndef PELLAR_SHADING_PROBELIGHTS_H
#define PELLAR_SHADING_PROBELIGHTS_H

#include "geometry/vectoraxis.h"

// *out = the sum over lghts, in list order, of colpntpm(p), with no cosine.
// Walks lghts with the list's cursor: never call it inside another walk.
void probelightspm(vec const &p, rgb *out);

#endif
