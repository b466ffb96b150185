// The direct-shading surface kinds; the interface is shading/surface.h.
#ifndef PELLAR_SHADING_SURFACES_H
#define PELLAR_SHADING_SURFACES_H

#include "geometry/vectoraxis.h"
#include "shading/mapping.h"
#include "shading/surface.h"

class ray;
class texture;
class bitmap;
struct e_subfacedata;

// ---- direct shading -----------------------------------------------------------
// The kinds below colour a hit from the lights of lghts, from a texture alone
// or from a picture. They absorb photons, read no photon map and cause no
// caustics. Textures and pictures are not owned.

// Lambert: every light's shadowed colour times the cosine.
class s_default : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
};

// Lambert through a texture; area lights sample by the ray's precision.
class s_shadedshadowed_p : public surface {
public:
    texture *tex;
    explicit s_shadedshadowed_p(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Every facing light's shadowed colour, whatever the angle, through a
// texture.
class s_shadowed_p : public surface {
public:
    texture *tex;
    explicit s_shadowed_p(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Lambert from the lights' own colours, without shadows.
class s_shaded : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
};

// The grey of the cosine between the ray and the normal, through a texture;
// negative from behind.
class s_coscolor : public surface {
public:
    texture *tex;
    explicit s_coscolor(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// The texture's own colour.
class s_color : public surface {
public:
    texture *tex;
    explicit s_color(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

class s_black : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
};

// A luminous surface: its object becomes an area light with the texture as
// emission. Seen only by precise rays, so that approximate paths do not count
// its light twice.
class s_light : public surface {
public:
    texture *tex;
    explicit s_light(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
    void getradiosity(e_subfacedata *patch) override;
    texture *illuminate() override { return tex; }
};

// Phong highlights of the lights.
class s_reflect : public surface {
public:
    float exponent;
    // Highlight cosines at or below it would add less than 1/256.
    float cutoff;

    s_reflect() : exponent(1.0f) { limit(); }
    explicit s_reflect(float e) : exponent(e) { limit(); }
    void getcol(ray const &r, rgb &col) override;
    void limit();
};

// A highlight rising linearly in the squared cosine above 1 - b.
class s_reflect2 : public surface {
public:
    float b;
    s_reflect2() : b(1.0f) {}
    explicit s_reflect2(float width) : b(width) {}
    void getcol(ray const &r, rgb &col) override;
};

// Shading by a curve read from the middle row of a picture: the diffuse
// cosine runs from its left edge (0) to its centre column (1).
class s_shademap : public surface {
public:
    bitmap *pic;
    texture *tex;
    float scale;

    s_shademap(texture *t, bitmap *p, float s) : pic(p), tex(t), scale(s) {}
    void getcol(ray const &r, rgb &col) override;

protected:
    void shade(ray const &r, rgb &col, bool highlight);
};

// The same curve driven by the highlight cosine.
class s_reflectmap : public s_shademap {
public:
    s_reflectmap(texture *t, bitmap *p, float s) : s_shademap(t, p, s) {}
    void getcol(ray const &r, rgb &col) override;
};

// A picture of the surroundings looked up by the normal's direction.
class s_envmap : public surface {
public:
    m_sphere sphere;
    bitmap *pic;

    s_envmap(axis const &a, bitmap *p) : sphere(vec(0, 0, 0), a), pic(p) {}
    void getcol(ray const &r, rgb &col) override;
};

#endif
