// Textures: multiply a colour by the texture's colour at a point.
#ifndef PELLAR_SHADING_TEXTURE_H
#define PELLAR_SHADING_TEXTURE_H

#include "geometry/vectoraxis.h"

class texture {
public:
    virtual ~texture() {}
    // The plain texture leaves the colour as it is.
    virtual void modifycol(rgb *col, vec const &p)
    {
        (void)col;
        (void)p;
    }
};

#endif
