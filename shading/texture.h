// Textures: multiply a colour by the texture's colour at a point.
#ifndef PELLAR_SHADING_TEXTURE_H
#define PELLAR_SHADING_TEXTURE_H

#include "geometry/vectoraxis.h"

class bitmap;
class mapping;

class texture {
public:
    virtual ~texture() {}
    // The plain texture leaves the colour as it is.
    virtual void modifycol(rgb *col, vec const &p)
    {
        (void)col;
        (void)p;
    }
};

// A constant filter colour.
class t_color : public texture {
public:
    rgb col;

    explicit t_color(rgb const &c) : col(c) {}
    void modifycol(rgb *c, vec const &p) override;
};

// A picture laid on by a mapping, wrapping at its edges.
class t_dside_p : public texture {
public:
    mapping *map; // not owned
    bitmap *pic;  // not owned

    t_dside_p(mapping *m, bitmap *b) : map(m), pic(b) {}
    void modifycol(rgb *c, vec const &p) override;
};

// The same, with the picture's colour scaled by bness.
class t_dsidebness_p : public texture {
public:
    float bness;
    mapping *map; // not owned
    bitmap *pic;  // not owned

    t_dsidebness_p(mapping *m, bitmap *b, float bn) : bness(bn), map(m), pic(b) {}
    void modifycol(rgb *c, vec const &p) override;
};

#endif
