// Bump maps: perturb a surface normal.
#ifndef PELLAR_SHADING_BUMP_H
#define PELLAR_SHADING_BUMP_H

#include "geometry/vectoraxis.h"

class bump {
public:
    virtual ~bump() {}
    // The plain bump leaves the normal alone.
    virtual void shift(vec *n, vec const &p)
    {
        (void)n;
        (void)p;
    }
    // The perturbed copy of n; the answer lives until the next call.
    virtual vec const &shift2(vec const &n, vec const &p)
    {
        (void)p;
        return n;
    }
};

// The do-nothing bump shared by every surface without a bump map; never
// deleted.
extern bump _stdbum;

#endif
