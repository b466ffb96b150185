// Bump maps: perturb a normal.
#ifndef PELLAR_SHADING_BUMP_H
#define PELLAR_SHADING_BUMP_H

class bump {
public:
    virtual ~bump() {}
};

#endif
