// The blend interface: how an object passes light along a shadow ray. The
// kinds live in shading/blends.h.
#ifndef PELLAR_SHADING_BLEND_H
#define PELLAR_SHADING_BLEND_H

#include "geometry/vectoraxis.h"

class object;

// A false answer of modcol blocks the light, which it leaves black. A blend
// whose dbl() is non-zero is asked once per object with the entry and exit
// parameters of the shadow line; any other blend once per crossing.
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
    // Every crossing stops the light: a one-sided blend whose modcol clears
    // the colour and answers false, whatever the colour was.
    virtual bool blocks() const { return false; }
    // modcol turns a black colour into the same black and does nothing
    // else (a kind that may not, or that cannot tell, answers false).
    virtual bool keepsblack() const { return false; }
    // A one-sided blend whose modcol leaves the colour as it is, answers
    // true and does nothing else: the light passes untouched.
    virtual bool passes() const { return false; }
};

#endif
