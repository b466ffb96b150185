// Mirrors, glass and see-through surfaces: they colour a hit by tracing
// further rays, and in the photon pass send the photon on along the same
// directions. Textures are not owned.
//
// Every kind starts its rays as new rays that take only the three flags of
// the ray it is given; the given ray is never changed. Mirror and glass kinds
// mark the photons they pass on as caustic photons; the straight see-through
// kinds keep the photon's kind.
#ifndef PELLAR_SHADING_SURFACES_MIRROR_H
#define PELLAR_SHADING_SURFACES_MIRROR_H

#include "shading/blurgrid.h"
#include "shading/surfaces.h"

// The mirror and glass kinds: the photons they pass on are caustic photons.
class s_caustic : public surface {
public:
    char causescaustics() override { return 1; }
};

// The glass kinds' indices of refraction: `ior` bends rays that leave the
// material, `invior` rays that enter it. 1.2 unless given.
class s_refractive : public s_caustic {
public:
    float invior, ior;

protected:
    s_refractive() : invior(1.0f / 1.2f), ior(1.2f) {}
    explicit s_refractive(float index) : invior(1.0f / index), ior(index) {}
};

// Glass tinted by a texture at the hit point.
class s_tintedrefractive : public s_refractive {
public:
    texture *tex;

    explicit s_tintedrefractive(texture *t) : tex(t) {}
    s_tintedrefractive(float index, texture *t) : s_refractive(index), tex(t) {}
};

// Glass that absorbs inside: per channel, light falls to 1/e over
// `absorption` (ray parameter units); 500 unless given.
class s_absorbingrefractive : public s_refractive {
public:
    rgb absorption;

protected:
    s_absorbingrefractive() : absorption(500, 500, 500) {}
    s_absorbingrefractive(float index, rgb const &a) : s_refractive(index), absorption(a) {}
};

// ---- mirrors ------------------------------------------------------------------

class s_metalic : public s_caustic {
public:
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// A mirror tinted by a texture at the hit point.
class s_smetalic : public s_caustic {
public:
    texture *tex;
    explicit s_smetalic(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// A mirror blurred over a gridsize x gridsize grid of perturbed incoming
// directions. The perturbation is scaled by the sine of the incidence angle,
// so a ray meeting the surface head-on sees a plain mirror.
class s_mblur : public s_caustic, public blurspread {
public:
    s_mblur(float spread, int gridsize) : blurspread(spread, gridsize) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// ---- solid glass ----------------------------------------------------------------
// Follows the refracted ray through the inside of the object (bare distance
// queries, no depth level) to where it leaves, and traces only the leaving
// ray with shading.

class s_glass : public s_refractive {
public:
    s_glass() {}
    explicit s_glass(float index) : s_refractive(index) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Splits light by wavelength: the index of refraction is base + slope * w
// for a wavelength w in [0, 1). A precise ray averages `samples` evenly
// spaced wavelengths; any other ray, and every photon, follows one random
// wavelength, which the whole path then keeps in ray_wave_lenght.
class s_dispglass : public s_glass {
public:
    float base, slope;
    int samples;

    // A sample count below 1 is taken as 1.
    s_dispglass(float base, float slope, int samples);
    // Sets the index of refraction (and its reciprocal) for a wavelength.
    void ior(float wavelength);
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;

private:
    // The wavelength rule shared by both roads: pick() takes the path's
    // wavelength or draws one; a drawn one tints (weigh) and ends with the
    // hit (release).
    struct wavelength;
    wavelength pick();
    static void weigh(wavelength const &l, rgb &c);
    static void release(wavelength const &l);
};

// Solid glass tinted by a texture at the entry point.
class s_sglass : public s_tintedrefractive {
public:
    using s_tintedrefractive::s_tintedrefractive;
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Solid glass that absorbs along its inner path.
class s_glasstransparent : public s_absorbingrefractive {
public:
    s_glasstransparent() {}
    s_glasstransparent(float index, rgb const &a) : s_absorbingrefractive(index, a) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// ---- single-interface glass ---------------------------------------------------------
// Refracts at each hit on its own; the side is told by the normal.

class s_glass2 : public s_refractive {
public:
    s_glass2() {}
    explicit s_glass2(float index) : s_refractive(index) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

class s_sglass2 : public s_tintedrefractive {
public:
    using s_tintedrefractive::s_tintedrefractive;
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Absorbs along the rays that run inside the material.
class s_glasstransparent2 : public s_absorbingrefractive {
public:
    s_glasstransparent2() {}
    s_glasstransparent2(float index, rgb const &a) : s_absorbingrefractive(index, a) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// ---- straight see-through surfaces ------------------------------------------------------
// The ray goes on unbent. These pass photons on with their kind unchanged
// and cause no caustics.

// Absorbs over the distance to the far side of the object.
class s_transparent : public surface {
public:
    rgb absorption;

    s_transparent() : absorption(500, 500, 500) {}
    explicit s_transparent(rgb const &a) : absorption(a) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Tinted by a texture at the hit point.
class s_stransparent : public surface {
public:
    texture *tex;
    explicit s_stransparent(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Invisible: the ray goes on from the hit point.
class s_zerotransparent : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

// Invisible, and the far side of the object is skipped too.
class s_zerotransparent2 : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
};

#endif
