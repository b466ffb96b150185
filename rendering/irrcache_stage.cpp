// The irradiance-cache stage: fits the cache to the scene and sizes the
// gathering strata before the picture, and releases both after it.
#include <cmath>
#include <new>

#include "geometry/octree.h"
#include "rendering/stages.h"
#include "shading/irrcache.h"
#include "shading/membudget.h"
#include "shading/settings.h"

int ilumtree_init()
{
    // A process may render more than one scene: no record outlives its run.
    ilumtree.clear();
    ilumtree.setcube(scenecube);
    int third = ray_avg / 3;
    // Below 3 (negative too) one polar stratum.
    ray_avgz = third > 0 ? (int)std::sqrt((double)third) : 0;
    if (ray_avgz == 0) ray_avgz = 1;
    ray_avgxy = 3 * ray_avgz;
    ray_avgxyz = ray_avgxy * ray_avgz;
    delete[] pm_celldata;
    pm_celldata = nullptr;
    // The stage has no failure of its own: strata beyond the budget end the
    // run as a failed allocation would.
    if (!membudget_admit("irradiance cache", (unsigned long long)ray_avgxyz, "strata", sizeof(rcelldata)))
        throw std::bad_alloc();
    pm_celldata = new rcelldata[ray_avgxyz];
    irrcache.strata.clear();
    return 0;
}

void ilumtree_exit() { irrcache.clear(); }
