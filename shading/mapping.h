// The mapping kinds; their interface is shading/mapping_base.h.
#ifndef PELLAR_SHADING_MAPPING_H
#define PELLAR_SHADING_MAPPING_H

#include "geometry/vectoraxis.h"
#include "shading/mapping_base.h"

// A plane: u and v measured from the origin O along the scaled directions U
// and V (the rows of the frame).
class m_rect : public mapping {
public:
    float uoff, voff;
    vec tu, tv; // U and V made unit
    axis frame; // rows U, V, O

    explicit m_rect(axis const &f);
    void position(mappos *out, vec const &p) override;
    vec *mapx(vec const &p) override;
    vec *mapy(vec const &p) override;
};

// Longitude and latitude about the pole axis Y of the frame.
class m_sphere : public mapping {
public:
    vec ctr;
    axis ax;
    vec tu, tv; // tangents of the last mapx()

    m_sphere(vec const &c, axis const &a);
    void position(mappos *out, vec const &p) override;
    // mapy() answers the tangent the preceding mapx() computed; ask mapx()
    // first, for the same point.
    vec *mapx(vec const &p) override;
    vec *mapy(vec const &p) override;
};

// The sphere's patch grid: scaled, with u running the other way round and v
// from the arc sine.
class m_sphere2 : public m_sphere {
public:
    float su, sv;

    m_sphere2(vec const &c, axis const &a, float su, float sv);
    void position(mappos *out, vec const &p) override;
};

// Angle about the axis Z of the frame, and length along it.
class m_tube : public mapping {
public:
    vec ctr;
    axis ax;
    vec tu; // tangent of the last mapx()
    vec vdir;
    float voff;

    // voff is deliberately not divided by len (unlike m_tube2).
    m_tube(vec const &c, axis const &a, float len);
    void position(mappos *out, vec const &p) override;
    vec *mapx(vec const &p) override;
    vec *mapy(vec const &p) override;

protected:
    m_tube(vec const &c, axis const &a, vec const &vd, float vo) : ctr(c), ax(a), vdir(vd), voff(vo) {}
};

// The patch grid of tubes, cones and paraboloids.
class m_tube2 : public m_tube {
public:
    float su;

    m_tube2(vec const &c, axis const &a, float len, float su);
    void position(mappos *out, vec const &p) override;
};

// The patch grid of discs and caps: angle about Z, and distance from the
// centre in units of rstep. No tangents.
class m_circle : public mapping {
public:
    float rstep, su;
    axis ax;
    vec ctr;

    m_circle(vec const &c, axis const &a, float rstep, float su);
    void position(mappos *out, vec const &p) override;
};

struct patch_grid_frame;

// The mapping that finds a hit point's cell on a shape's patch grid; the
// caller owns it.
mapping *patch_mapping(patch_grid_frame const &g);

#endif
