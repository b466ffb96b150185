// Pictures in memory.
#ifndef PELLAR_GEOMETRY_BITMAP_H
#define PELLAR_GEOMETRY_BITMAP_H

class bitmap {
public:
    virtual ~bitmap() {}
};

#endif
