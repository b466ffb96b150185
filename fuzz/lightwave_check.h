// What every LightWave reader must hold to on any input: either nothing
// (no points, no triangles) or a walk that delivers exactly its counts,
// finite points, and triangles whose indices and surface numbers keep to the
// mesh. A breach aborts, so the fuzzer reports it.
#ifndef PELLAR_FUZZ_LIGHTWAVE_CHECK_H
#define PELLAR_FUZZ_LIGHTWAVE_CHECK_H

#include <cmath>
#include <cstdlib>

#include "geometry/lightwave.h"

inline void check_mesh(meshloader &m)
{
    if (m.npoints == 0) {
        if (m.ntris != 0) std::abort();
        return;
    }
    if (m.npoints < 0 || m.ntris < 0 || m.nsurfs < 1) std::abort();
    m.newpoint();
    vec v;
    for (int k = 0; k < m.npoints; k++) {
        if (m.getnextpoint(&v) != 1) std::abort();
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) std::abort();
    }
    if (m.getnextpoint(&v) != 0) std::abort();
    m.newtriface();
    for (int k = 0; k < m.ntris; k++) {
        triface const t = *m.getnexttriface();
        if (t.i0 < 0 || t.i0 >= m.npoints || t.i1 < 0 || t.i1 >= m.npoints || t.i2 < 0 || t.i2 >= m.npoints) std::abort();
        if (t.surf < 1 || t.surf > m.nsurfs) std::abort();
    }
}

#endif
