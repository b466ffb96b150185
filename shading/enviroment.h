// Participating-medium effects applied to every traced ray.
#ifndef PELLAR_SHADING_ENVIROMENT_H
#define PELLAR_SHADING_ENVIROMENT_H

class enviroment {
public:
    virtual ~enviroment() {}
};

#endif
