// Geometry interface of every shape kind.
#ifndef PELLAR_GEOMETRY_SHAPES_H
#define PELLAR_GEOMETRY_SHAPES_H

class shape {
public:
    virtual ~shape() {}
};

#endif
