// The colour of a ray that hits nothing.
#ifndef PELLAR_SHADING_BACKGROUND_H
#define PELLAR_SHADING_BACKGROUND_H

class background {
public:
    virtual ~background() {}
};

#endif
