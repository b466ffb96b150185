/*
 * Rays are followed through the octree. A colour ray takes the hit surface's colour, or the
 * background's, and then passes through every effect. A photon hands its power to the hit surface.
 * Depth is counted in reray, raised before each level and lowered after it.
 */
#include "shading/trace.h"

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "shading/background.h"
#include "shading/enviroment.h"
#include "shading/settings.h"
#include "shading/surface.h"

namespace {

// One level deeper: the colour along r from what it hits, or from the
// background, through every effect in list order.
void colourtrace(ray &r, rgb &col)
{
    reray++;
    r.t = oct_tree.collide(r, outsidesize);
    if (r.t < infinity) {
        r.hitpoint = r.origin + r.direction * r.t;
        r.hitobj = oct_tree.lastobj;
        r.hitobj->normal(r.hitpoint, r.hitnormal);
        r.hitobj->getcol(r, col);
    } else {
        col = back->col(r);
    }
    for (enviroment *e = envs.firsto(); e; e = envs.nexto()) e->modifycol(&col, r);
    reray--;
}

} // namespace

void tracecol(ray &r, rgb &col)
{
    // Past maxrays the ray counts as a miss and shows max_ray_col.
    if (reray >= maxrays) {
        r.t = infinity;
        col = max_ray_col;
        return;
    }
    // Only at exactly this depth does the ray switch to approximate mode, which deeper rays then
    // inherit. Primary rays skip this.
    if (reray == maxacrays) r.mode_aprox();
    colourtrace(r, col);
}

void tracecol(ray_primary &r, rgb &col)
{
    if (reray >= maxrays) {
        r.t = infinity;
        col = max_ray_col;
        return;
    }
    colourtrace(r, col);
}

void ctracecol(ray &r, rgb &col)
{
    if (reray >= maxrays) return;
    reray++;
    r.t = oct_tree.collide(r, outsidesize);
    // The effects act on the photon's power before it reaches the surface, whereas for colour rays
    // they act after it.
    for (enviroment *e = envs.firsto(); e; e = envs.nexto()) e->cmodifycol(&col, r);
    if (r.t < infinity) {
        r.hitpoint = r.origin + r.direction * r.t;
        r.hitobj = oct_tree.lastobj;
        r.hitobj->normal(r.hitpoint, r.hitnormal);
        r.hitobj->sface()->putcol(r, col);
    } else {
        col = back->col(r);
    }
    reray--;
}

float tracez(ray &r)
{
    r.t = oct_tree.collide(r, outsidesize);
    return r.t;
}
