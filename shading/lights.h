// The single light kinds; the interface is shading/light.h.
#ifndef PELLAR_SHADING_LIGHTS_H
#define PELLAR_SHADING_LIGHTS_H

#include "geometry/lister_d.h"
#include "geometry/vectoraxis.h"
#include "shading/light.h"

class bitmap;

// 4 pi as the fall-off kinds divide by it.

// A light with a position.
class lightpos : public light {
public:
    vec pos;

    lightpos() {}
    explicit lightpos(rgb const &c) : light(c) {}
    vec *position() override { return &pos; }
    float angcos(vec const &n, vec const &p) override;
    float angcos2(line const &r, vec const &n, vec const &p) override;
    rgb *colpnt(vec const &p) override = 0;
    using light::colpnt;
};

// Projects a picture from its position: the picture's colour along the line
// from the light to the point is the light's colour there.
class lightprojector : public lightpos {
public:
    // From the light towards the point of the last query.
    line shadowline;
    // The frame the picture is projected in.
    axis orient;
    // The projected picture of the one-picture kinds (not owned).
    bitmap *pic = nullptr;

    lightprojector(vec const &p, axis const &o, bitmap *b) : orient(o), pic(b) { pos = p; }
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override { return -1.0f; }
    void sendphoton(line *out, rgb *power) override;
    // Fills result with the colour projected along shadowline's direction.
    virtual void getpnt() = 0;

private:
    rgb *shaded(vec const &p, bool pm);
};

// Shines alike in every direction; never emits photons.
class l_point : public lightpos {
public:
    explicit l_point(vec const &p);
    l_point(vec const &p, rgb const &c);
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override { return -col.power(); }
    void sendphoton(line *out, rgb *power) override;
};

// A point light with inverse-square fall-off; it emits photons.
class l_fadepoint : public l_point {
public:
    explicit l_fadepoint(vec const &p) : l_point(p) {}
    l_fadepoint(vec const &p, rgb const &c) : l_point(p, c) {}
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override { return col.power(); }
};

// Shines into the half-space of its direction, with the cosine to it.
class l_dpoint : public lightpos {
public:
    // Z row: the unit emitting direction.
    axis emitaxis;

    l_dpoint(vec const &p, vec const &dir, rgb const &c);
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override { return -col.power() / 4.0f; }
    void sendphoton(line *out, rgb *power) override;

protected:
    rgb *lit(vec const &p, bool pm);
};

// The patch light of the area lights: a directed point light with
// inverse-square fall-off that emits photons.
class l_fadedpoint : public l_dpoint {
public:
    l_fadedpoint(vec const &p, vec const &dir, rgb const &c) : l_dpoint(p, dir, c) {}
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override { return col.power() / 4.0f; }
};

// A sharp-edged cone of light.
class l_spot : public l_point {
public:
    vec dir;  // unit
    float angle, cosangle;

    l_spot(vec const &p, vec const &d, float a);
    l_spot(vec const &p, vec const &d, rgb const &c, float a);
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override;
    void sendphoton(line *out, rgb *power) override;

private:
    rgb *lit(vec const &p, bool pm);
};

// A cone of light fading from the inner to the outer cone, looked up in a
// table of colours by the cosine to the axis.
class l_spotf : public lightpos {
public:
    rgb *table;  // steps + 3 entries for the cosines i/steps; owned; null when it could not be made
    vec dir;     // unit
    float cosinner, cosouter, meanangle;
    int steps;

    l_spotf(vec const &p, vec const &d, float inner, float outer);
    l_spotf(vec const &p, vec const &d, rgb const &c, float inner, float outer, int steps = 1000);
    l_spotf(l_spotf const &) = delete;
    l_spotf &operator=(l_spotf const &) = delete;
    ~l_spotf() override;

    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override;
    void sendphoton(line *out, rgb *power) override;

    // Orders the two cosines and fills the table.
    void createspot();
    // The colour for the cosine c by the table's rule.
    void ang2col(rgb *out, float c) const;
    // The entry for the cosine c: the table's own, or, for an index the
    // table does not hold (an outer cone wider than a half-space gives
    // negative ones; a table that could not be made holds none), the colour
    // the table's rule gives for that index.
    rgb entry(float c) const;

private:
    rgb *lit(vec const &p, bool pm);
};

// Spherical projection: longitude about Z from Y towards X, latitude from Z.
class l_projector1 : public lightprojector {
public:
    l_projector1(vec const &p, axis const &o, bitmap *b);
    void getpnt() override;
};

// Planar projection through the X-Y plane, alike into both half-spaces.
class l_projector21 : public lightprojector {
public:
    l_projector21(vec const &p, axis const &o, bitmap *b);
    void getpnt() override;
};

// Planar projection in front of the X-Y plane; the colour col behind it.
class l_projector21col : public lightprojector {
public:
    l_projector21col(vec const &p, axis const &o, bitmap *b, rgb const &c);
    void getpnt() override;
};

// Planar projection of one picture in front of the X-Y plane and another
// behind it.
class l_projector22 : public lightprojector {
public:
    bitmap *front, *back;  // not owned

    l_projector22(vec const &p, axis const &o, bitmap *f, bitmap *b);
    void getpnt() override;
};

// Light from one direction, without a position or a far end.
class l_parallel : public light {
public:
    vec tolight;  // unit, from the scene towards the light

    // dir is the direction in which the light travels.
    l_parallel(rgb const &c, vec const &dir);
    float angcos(vec const &n, vec const &p) override;
    float angcos2(line const &r, vec const &n, vec const &p) override;
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
};

// Puts a named light into the scene: every question goes to the target.
class l_light : public light {
public:
    light *target;  // not owned

    explicit l_light(light *t) : target(t) {}
    float angcos(vec const &n, vec const &p) override { return target->angcos(n, p); }
    float angcos2(line const &r, vec const &n, vec const &p) override { return target->angcos2(r, n, p); }
    float ang2cos2(line const &r, vec const &n, vec const &p) override { return target->ang2cos2(r, n, p); }
    rgb *colpnt(vec const &p) override { return target->colpnt(p); }
    using light::colpnt;
    rgb *colpntpm(vec const &p) override { return target->colpntpm(p); }
    float power() override { return target->power(); }
    void sendphoton(line *out, rgb *power) override { target->sendphoton(out, power); }
};

// A named light with inverse-square fall-off from its position (or from the
// origin for a light without one).
class l_fadedist : public light {
public:
    light *target;  // not owned
    vec center;
    float factor;

    explicit l_fadedist(light *t);
    float angcos(vec const &n, vec const &p) override { return target->angcos(n, p); }
    float angcos2(line const &r, vec const &n, vec const &p) override { return target->angcos2(r, n, p); }
    float ang2cos2(line const &r, vec const &n, vec const &p) override { return target->ang2cos2(r, n, p); }
    rgb *colpnt(vec const &p) override;
    using light::colpnt;
    rgb *colpntpm(vec const &p) override;
    float power() override;
    void sendphoton(line *out, rgb *power) override;

private:
    rgb *faded(rgb const *c, vec const &p);
};

// The lights of the scene, in order of creation (members of the world,
// program/world.h).
extern dlisterdel<light> &lghts;
// Owns the named lights (command lightdefine). They are in no scene list and
// light nothing by themselves; the lights that wrap them refer to them.
extern dlisterdel<light> &deflghts;

#endif
