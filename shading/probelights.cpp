/*
 * Sums each light's photon-map colour at p into a cleared *out.
 */
#include "shading/probelights.h"

#include "shading/light.h"
#include "shading/lights.h"

void probelightspm(vec const &p, rgb *out)
{
    out->clear();
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) *out += *l->colpntpm(p);
}
