// Depth maps around a light position.
#ifndef PELLAR_RENDERING_SHADOWMAP_H
#define PELLAR_RENDERING_SHADOWMAP_H

class shadowmap {
public:
    virtual ~shadowmap() {}
};

#endif
