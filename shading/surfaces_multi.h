// Surfaces made of other surfaces: fixed weighted composites with members
// embedded by value, choosers over members held by reference, and wrappers
// of one surface.
#ifndef PELLAR_SHADING_SURFACES_MULTI_H
#define PELLAR_SHADING_SURFACES_MULTI_H

#include <memory>

#include "shading/surfaces.h"
#include "shading/surfaces_mirror.h"

// ---- fixed composites ------------------------------------------------------------
// Every member is evaluated at every hit, whatever its weight: the members'
// draws from rand() and their traced rays are part of the picture. The
// composites absorb photons and take no part in radiosity or the photon
// maps, whatever their members would.

// The shaded, mirror and highlight members, with their weights, that the
// composites below share.
class s_fixedmix : public surface {
public:
    float shadepart;
    s_shadedshadowed_p shade;
    float metalpart;
    s_metalic metal;
    float reflectpart;
    s_reflect reflect;

protected:
    s_fixedmix(float shadew, float metalw, float reflectw, texture *t, float exponent)
        : shadepart(shadew), shade(t), metalpart(metalw), reflectpart(reflectw), reflect(exponent)
    {
    }
    // The colour of a composite whose own member goes first: that member's
    // weighted colour, then the weighted shade, mirror and highlight added
    // in that order.
    void mixafter(surface &first, float weight, ray const &r, rgb &col);
};

// Shaded, mirror, absorbing solid glass and highlight.
class s_all : public s_fixedmix {
public:
    float glasspart;
    s_glasstransparent glass;

    s_all(float shadew, float metalw, float glassw, float reflectw, texture *t, float ior, rgb const &absorption,
          float exponent)
        : s_fixedmix(shadew, metalw, reflectw, t, exponent), glasspart(glassw), glass(ior, absorption)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

// As s_all with clear solid glass.
class s_allnotrans : public s_fixedmix {
public:
    float glasspart;
    s_glass glass;

    s_allnotrans(float shadew, float metalw, float glassw, float reflectw, texture *t, float ior, float exponent)
        : s_fixedmix(shadew, metalw, reflectw, t, exponent), glasspart(glassw), glass(ior)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

// Shaded, mirror, absorbing see-through and highlight.
class s_allnoglass : public s_fixedmix {
public:
    float transpart;
    s_transparent trans;

    s_allnoglass(float shadew, float metalw, float transw, float reflectw, texture *t, rgb const &absorption,
                 float exponent)
        : s_fixedmix(shadew, metalw, reflectw, t, exponent), transpart(transw), trans(absorption)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

// Shaded, invisible pass-through, mirror and highlight.
class s_zerotransglass : public s_fixedmix {
public:
    float transpart;
    s_zerotransparent trans;

    s_zerotransglass(float shadew, float metalw, float transw, float reflectw, texture *t, float exponent)
        : s_fixedmix(shadew, metalw, reflectw, t, exponent), transpart(transw)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

class s_shademetalicreflect : public s_fixedmix {
public:
    s_shademetalicreflect(float shadew, float metalw, float reflectw, texture *t, float exponent)
        : s_fixedmix(shadew, metalw, reflectw, t, exponent)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

class s_shadereflect : public surface {
public:
    float shadepart;
    s_shadedshadowed_p shade;
    float reflectpart;
    s_reflect reflect;

    s_shadereflect(float shadew, float reflectw, texture *t, float exponent)
        : shadepart(shadew), shade(t), reflectpart(reflectw), reflect(exponent)
    {
    }
    void getcol(ray const &r, rgb &col) override;
};

// ---- choosers ----------------------------------------------------------------------

// Members with shares of 1. A precise ray sees the weighted sum; an
// approximate ray and a photon go to the member whose choice interval holds
// one random fraction. Where the shares pass 1 the intervals restart at 0
// and overlap; where they fall short of 1 the rest is black or absorbed.
//
// Made in two steps: the creator fills surfs() and percs(), then calls
// init(). The tables belong to the hybrid, the member surfaces do not.
class s_hybrid : public surface {
public:
    // At least one member; unfilled members are black and absorb photons.
    explicit s_hybrid(int count);
    // Whether the tables could be allocated; a hybrid without them must not
    // be used.
    bool ok() const { return members && weights && lower && upper; }

    surface **surfs() { return members.get(); }
    float *percs() { return weights.get(); }
    // Moves the first radiosity member to the front and builds the choice
    // intervals.
    void init();

    float dissize() override;
    void getradiosity(e_subfacedata *e) override;
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    char usesphotonmap() override;
    char causescaustics() override;

    int count;
    std::unique_ptr<surface *[]> members;
    std::unique_ptr<float[]> weights;
    std::unique_ptr<float[]> lower, upper;
};

// Three members weighted by the red, green and blue of a texture at the hit.
// Members of a weight at or below 1/256 are skipped; the radiosity member,
// if any, is evaluated first.
class s_hybrid_rgb : public surface {
public:
    surface *rsurf, *gsurf, *bsurf; // not owned
    texture *tex;                   // not owned
    surface *leading;

    s_hybrid_rgb(surface *r, surface *g, surface *b, texture *t);
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    char usesphotonmap() override;
    char causescaustics() override;
};

// ---- wrappers ---------------------------------------------------------------------

// Wraps one surface (not owned) and answers the stages' questions as it
// does. A wrapped luminous surface does not become an area light.
class surfacefilter : public surface {
public:
    surface *inner;

    explicit surfacefilter(surface *s) : inner(s) {}
    float dissize() override { return inner->dissize(); }
    void getradiosity(e_subfacedata *e) override { inner->getradiosity(e); }
    char usesphotonmap() override { return inner->usesphotonmap(); }
    char causescaustics() override { return inner->causescaustics(); }
};

// Front hits only; the tangent plane and the back are black.
class s_in : public surfacefilter {
public:
    explicit s_in(surface *s) : surfacefilter(s) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Back hits only.
class s_out : public surfacefilter {
public:
    explicit s_out(surface *s) : surfacefilter(s) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Two-sided: a hit from behind is shaded with the normal turned.
class s_dside : public surfacefilter {
public:
    explicit s_dside(surface *s) : surfacefilter(s) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Scales by offset + factor * |n.d|^exponent.
class s_fresnel : public surfacefilter {
public:
    float offset, factor, exponent;

    s_fresnel(surface *s, float o, float f, float e) : surfacefilter(s), offset(o), factor(f), exponent(e) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Averages the wrapped surface over the blurred mirror's grid of incoming
// directions, keeping those that meet the front.
class s_blur : public surfacefilter, public blurspread {
public:
    s_blur(surface *s, float spread, int gridsize) : surfacefilter(s), blurspread(spread, gridsize) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// A texture applied after the wrapped surface.
class s_filter : public surfacefilter {
public:
    texture *tex;

    s_filter(surface *s, texture *t) : surfacefilter(s), tex(t) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

#endif
