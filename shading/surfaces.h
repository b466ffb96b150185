// The material interface.
#ifndef PELLAR_SHADING_SURFACES_H
#define PELLAR_SHADING_SURFACES_H

class surface {
public:
    virtual ~surface() {}
};

#endif
