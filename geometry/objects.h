// A placed shape with its surfaces and blend.
#ifndef PELLAR_GEOMETRY_OBJECTS_H
#define PELLAR_GEOMETRY_OBJECTS_H

class object {
public:
    virtual ~object() {}
};

#endif
