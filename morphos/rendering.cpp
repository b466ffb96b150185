/*
 * Replaces three of the standard build's stages: the edge test, the adaptive pass (empty here) and
 * the patch-light set maker.
 */
#include "morphos/rendering.h"

#include <cmath>

#include "geometry/vectoraxis.h"
#include "morphos/shading.h"
#include "rendering/settings.h"

namespace morphos {

bool edge_pair(rgb const &p, rgb const &q)
{
    // A NaN power fails the comparison too, so such a pixel never counts as an edge.
    if (!(p.power() < 1.0f)) return false;
    rgb d(std::fabs(p.red - q.red), std::fabs(p.green - q.green), std::fabs(p.blue - q.blue));
    return d.chmax() > antialiassens;
}

void adaptive_pass(scene &) {}

program_parts stages()
{
    program_parts p = standard_build.stages;
    p.edge_pair = edge_pair;
    p.adaptive_pass = adaptive_pass;
    p.make_patchset = make_patchset;
    return p;
}

} // namespace morphos
