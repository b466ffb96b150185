// Mappings of surface points to picture coordinates.
#ifndef PELLAR_SHADING_MAPPING_H
#define PELLAR_SHADING_MAPPING_H

class mapping {
public:
    virtual ~mapping() {}
};

#endif
