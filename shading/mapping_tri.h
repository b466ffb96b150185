// The patch grids of triangles: polar coordinates about the sharpest corner.
#ifndef PELLAR_SHADING_MAPPING_TRI_H
#define PELLAR_SHADING_MAPPING_TRI_H

#include "shading/mapping_base.h"

// u: the angle from the edge towards the second corner, in sectors; v: the
// height over the corner towards the far edge, in bands. A flat triangle's
// cell (sector j, band i) spans j..j+1 and i..i+1.
class m_tri : public mapping {
public:
    vec corner;
    vec grad;
    vec dir;
    float angle;
    float scale;

    m_tri(vec const &a, vec const &b, vec const &c, float sectors, float bands);
    void position(mappos *out, vec const &p) override;
};

// The node grid of smooth triangles: node (j, i) maps to (j + 0.5, i + 0.5).
class m_inttri : public m_tri {
public:
    m_inttri(vec const &a, vec const &b, vec const &c, float sectors, float bands) : m_tri(a, b, c, sectors, bands) {}
    void position(mappos *out, vec const &p) override;
};

#endif
