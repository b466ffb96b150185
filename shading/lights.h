// The light interface.
#ifndef PELLAR_SHADING_LIGHTS_H
#define PELLAR_SHADING_LIGHTS_H

class light {
public:
    virtual ~light() {}
};

#endif
