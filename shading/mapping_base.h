// The mapping interface: a point in space to picture coordinates, with the
// tangents bump maps push the normal along. The kinds live in
// shading/mapping.h; a shape owns its radiosity patch mapping through this.
#ifndef PELLAR_SHADING_MAPPING_BASE_H
#define PELLAR_SHADING_MAPPING_BASE_H

#include "geometry/vectoraxis.h"

// Picture coordinates answered by a mapping.
struct mappos {
    float u, v;
};

class mapping {
public:
    virtual ~mapping() {}
    // The bare base leaves the position unchanged; every kind overrides it.
    virtual void position(mappos *out, vec const &p)
    {
        (void)out;
        (void)p;
    }
    // Tangents along u and v at p, or null when the kind has none. The
    // answer points into the mapping and lives until the next call.
    virtual vec *mapx(vec const &p)
    {
        (void)p;
        return nullptr;
    }
    virtual vec *mapy(vec const &p)
    {
        (void)p;
        return nullptr;
    }
};

#endif
