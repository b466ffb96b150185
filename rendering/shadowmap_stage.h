// The shadow-map stage: renders the scene's depth maps before any photon or
// pixel is traced. Whoever runs it says which maps there are and what their
// progress lines call them.
#ifndef PELLAR_RENDERING_SHADOWMAP_STAGE_H
#define PELLAR_RENDERING_SHADOWMAP_STAGE_H

#include <vector>

class shadowmap;

struct named_shadowmap {
    const char *name;
    shadowmap *map;
};

// Renders the maps in order, each after its line "*** Rendering shadowmap
// NAME."; `rendered` counts those that rendered. 1 when every map rendered,
// 0 at the first that did not (the rest are left).
int shadowmapsrender(std::vector<named_shadowmap> const &maps, int &rendered);

#endif
