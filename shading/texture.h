// Textures: multiply a colour by the texture at a point.
#ifndef PELLAR_SHADING_TEXTURE_H
#define PELLAR_SHADING_TEXTURE_H

class texture {
public:
    virtual ~texture() {}
};

#endif
