// Blends: how an object passes light along a shadow ray.
#ifndef PELLAR_SHADING_BLENDS_H
#define PELLAR_SHADING_BLENDS_H

class blend {
public:
    virtual ~blend() {}
};

#endif
