// The blend kinds; the interface is shading/blend.h.
#ifndef PELLAR_SHADING_BLENDS_H
#define PELLAR_SHADING_BLENDS_H

#include "geometry/vectoraxis.h"
#include "shading/blend.h"

class texture;

// An opaque object: the crossing turns the light black and stops it.
class b_total : public blend {
public:
    bool modcol(rgb *col, line const &l, object *o, float t) override;
    using blend::modcol;
    bool blocks() const override { return true; }
    bool keepsblack() const override { return true; }
};

// A see-through object: the light passes untouched.
class b_none : public blend {
public:
    bool passes() const override { return true; }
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
