// Blends: how an object passes light along a shadow ray.
#ifndef PELLAR_SHADING_BLENDS_H
#define PELLAR_SHADING_BLENDS_H

#include "geometry/vectoraxis.h"

class object;
class texture;

// A false answer of modcol blocks the light. A blend whose dbl() is non-zero
// is asked once per object with the entry and exit parameters of the shadow
// line; any other blend once per crossing.
class blend {
public:
    virtual ~blend() {}
    virtual bool modcol(rgb *col, line const &l, object *o, float tin, float tout)
    {
        (void)col;
        (void)l;
        (void)o;
        (void)tin;
        (void)tout;
        return true;
    }
    virtual bool modcol(rgb *col, line const &l, object *o, float t)
    {
        (void)col;
        (void)l;
        (void)o;
        (void)t;
        return true;
    }
    virtual int dbl() { return 0; }
};

// An opaque object: the crossing turns the light black and stops it.
class b_total : public blend {
public:
    bool modcol(rgb *col, line const &l, object *o, float t) override;
    using blend::modcol;
};

// Absorbs along the thickness between entry and exit, exp(-thickness/kabs)
// per channel.
class b_partial : public blend {
public:
    rgb kabs; // absorption distance per channel

    b_partial() : kabs(500.0f, 500.0f, 500.0f) {}
    explicit b_partial(rgb const &k) : kabs(k) {}
    bool modcol(rgb *col, line const &l, object *o, float tin, float tout) override;
    using blend::modcol;
    int dbl() override { return 1; }
};

// Filters the light by a texture at the crossing point.
class b_superficial : public blend {
public:
    texture *tex; // not owned

    explicit b_superficial(texture *t) : tex(t) {}
    bool modcol(rgb *col, line const &l, object *o, float t) override;
    using blend::modcol;
};

#endif
