// The trace entry points of ray (declared in geometry/ray.h). They sit with
// the renderer because they read its depth settings and the scene: the
// octree, the background and the effects.
#include "geometry/ray.h"

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "rendering/world.h"
#include "shading/background.h"
#include "shading/enviroment.h"
#include "shading/surface.h"

// Past the depth limit the ray reports no hit (t is infinity) and the colour max_ray_col, without
// tracing.
void ray::tracecol(rgb &col)
{
    if (reray >= maxrays) {
        t = infinity;
        col = max_ray_col;
        return;
    }
    // The test is for equality, so mode_aprox runs only at the one depth where a path first
    // reaches maxacrays.
    if (reray == maxacrays) mode_aprox();
    colourtrace(col);
}

void ray::colourtrace(rgb &col)
{
    // reray rises before the octree query and getcol, which may trace further rays, and falls
    // after the effects, so it is back at its entry value on return.
    reray++;
    t = oct_tree.collide(*this, outsidesize);
    if (t < infinity) {
        hitpoint = origin + direction * t;
        hitobj = oct_tree.lastobj;
        hitobj->normal(hitpoint, hitnormal);
        hitobj->getcol(*this, col);
    } else {
        col = back->col(*this);
    }
    // Effects act in list order on hit and background colours alike, still at the raised depth.
    for (enviroment *e = envs.firsto(); e; e = envs.nexto()) e->modifycol(&col, *this);
    reray--;
}

void ray::ctracecol(rgb &col)
{
    // Unlike tracecol, a photon past the limit leaves col and t untouched.
    if (reray >= maxrays) return;
    reray++;
    t = oct_tree.collide(*this, outsidesize);
    // The effects change the photon's power before the surface takes it, the reverse of
    // colourtrace's order.
    for (enviroment *e = envs.firsto(); e; e = envs.nexto()) e->cmodifycol(&col, *this);
    if (t < infinity) {
        hitpoint = origin + direction * t;
        hitobj = oct_tree.lastobj;
        hitobj->normal(hitpoint, hitnormal);
        hitobj->sface()->putcol(*this, col);
    } else {
        col = back->col(*this);
    }
    reray--;
}

float ray::tracez()
{
    // Only t is set; reray and the hit fields stay as they were.
    t = oct_tree.collide(*this, outsidesize);
    return t;
}

ray_primary::ray_primary() { ray_wave_lenght = -1.0f; }

ray_primary::ray_primary(line const &l)
{
    origin = l.origin;
    direction = l.direction;
    ray_wave_lenght = -1.0f;
}

// mode_aprox is never called here, so a primary ray keeps full precision at any depth.
void ray_primary::tracecol(rgb &col)
{
    if (reray >= maxrays) {
        t = infinity;
        col = max_ray_col;
        return;
    }
    colourtrace(col);
}

void ray_primary::ctracecol(rgb &col) { ray::ctracecol(col); }
