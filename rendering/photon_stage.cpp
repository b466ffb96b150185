// The photon stage: decides which maps the scene needs, shoots the photons
// from the lights in proportion to their power, lets the surfaces and
// effects they reach store them, and builds each map's tree.
#include <cmath>
#include <iostream>
#include <vector>

#include "geometry/console.h"
#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/ray.h"
#include "rendering/stages.h"
#include "shading/enviroment.h"
#include "shading/lights.h"
#include "shading/photonmap.h"
#include "shading/surfaces.h"
#include "shading/trace.h"


int pm_photoncount(int budget, float share)
{
    // A share that is not a number (powers summing to infinity) sends
    // nothing; a count past the int range saturates.
    return std::isfinite(share) ? float2int((float)budget * share) : 0;
}

namespace {

struct emitter {
    light *l;
    float share;
};

// Shoots a pass's budget from every emitting light: 100 progress steps per
// light, each sending a hundredth of the light's photons. Every photon
// carries its pass, which tells the surfaces it reaches the map it goes to.
void emit(std::vector<emitter> const &lights, int budget, char pass)
{
    int n = (int)lights.size();
    for (int i = 0; i < n; i++) {
        float share = lights[(size_t)i].share;
        int N = pm_photoncount(budget, share);
        int per = N / 100;
        for (int s = 0; s < 100; s++) {
            std::cout << "*** Light: " << i + 1 << "/" << n << " " << s << "% done.\r" << std::flush;
            for (int k = 0; k < per; k++) {
                ray_primary r;
                r.clear();
                r.ph_setpass(pass);
                ray_wave_lenght = -1.0f;
                line l;
                rgb power;
                lights[(size_t)i].l->sendphoton(&l, &power);
                power /= N;
                r.origin = l.origin;
                r.direction = l.direction;
                ctracecol(r, power);
            }
        }
    }
}

// The pass goes on when a map is full, as the photons already stored are
// still good; but the picture then carries only part of the light, which
// the user must hear of, once per map.
void report_lost(photonmap const &map, char const *name)
{
    if (map.lost == 0) return;
    std::cerr << name << " photon map: no room for " << map.lost << " photons after " << map.count
              << "; the picture lacks their light\n"
              << std::flush;
}

} // namespace

int photon_init()
{
    int wanted = uses_no_map; // photonmap_use bits
    char caustics = 0;
    for (object *o = objs.firsto(); o; o = objs.nexto()) {
        surface *s = o->sface();
        if (!s) continue;
        wanted |= s->usesphotonmap();
        caustics |= s->causescaustics();
    }
    for (enviroment *e = envs.firsto(); e; e = envs.nexto()) wanted |= e->usesphotonmap();
    // Caustic photons come only from a surface that causes them: without
    // one, an effect's wish for the caustics pass builds nothing.
    if (!caustics) wanted &= ~uses_caustics_map;
    if (!(wanted & uses_both_maps)) return 1;

    // The lights are taken out of the list first: the passes trace photons
    // while they go through them.
    std::vector<emitter> lights;
    float sum = 0.0f;
    bool simple = false;
    for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
        float p = l->power();
        if (p > 0.0f) {
            sum += p;
            lights.push_back(emitter{l, p});
        } else if (p <= 0.0f) {
            simple = true;
        }
    }
    if (simple) {
        std::cout << "!** Simple light model in scene with caustics (skipping).";
        endline();
    }
    if (lights.empty()) return 1;
    for (emitter &e : lights) e.share = e.share / sum;

    // The maps are held to the memory budget by the photons they keep, as
    // they grow (photonmap::add), not by the counts asked for: a caustics
    // pass keeps only the photons a specular surface sent on.
    if (wanted & uses_caustics_map) {
        std::cout << "*** Caustics PM tracing";
        endline();
        emit(lights, caustics_photons, ph_causticspass);
        std::cout << "*** Creating caustics KD (" << causticspm.count << " photon hits)";
        endline();
        causticspm.kdize();
        if (volumepm.count > 0) {
            std::cout << "*** Creating volume KD (" << volumepm.count << " photons stored)";
            endline();
            volumepm.kdize();
        }
    }
    if (wanted & uses_global_map) {
        std::cout << "*** Global PM tracing";
        endline();
        emit(lights, global_photons, ph_globalpass);
        std::cout << "*** Creating global KD (" << globalpm.count << " photon hits)";
        endline();
        globalpm.kdize();
        std::cout << "*** Precaching irradiances.";
        endline();
        globalpm.precache(pmg_divider, phg_info);
    }
    report_lost(causticspm, "caustics");
    report_lost(volumepm, "volume");
    report_lost(globalpm, "global");
    return 1;
}

void photon_exit()
{
    globalpm.clear();
    causticspm.clear();
    volumepm.clear();
}
