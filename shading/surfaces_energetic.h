// The radiosity surface kinds: they size and colour the patches of the
// radiosity solution and, while rendering, read the solved patch colours of
// the hit shape, flat per patch or blended between patch centres.
#ifndef PELLAR_SHADING_SURFACES_ENERGETIC_H
#define PELLAR_SHADING_SURFACES_ENERGETIC_H

#include "shading/surface.h"
#include "shading/surfaces_pm.h"

class texture;
class ray;
class mapping;
class shape;
struct patch_grid_ref;

// How the energetic surfaces read the radiosity solution: the solved
// colours of a cut shape (null for a shape not cut, or cut into nothing),
// and the mapping of one of the grids the solution laid out.
class patch_reader {
public:
    virtual rgb const *colours(shape const *s) const = 0;
    virtual mapping *grid(patch_grid_ref const &g) const = 0;

protected:
    ~patch_reader() {}
};

// The solution in force (a member of the world).
extern patch_reader const &radiosity_patches;

class s_energetic_p : public surface {
public:
    float patchsize;
    texture *emittex; // not owned; may be null
    texture *refltex; // not owned; may be null

    s_energetic_p(texture *emission, texture *reflectance, float size)
        : patchsize(size), emittex(emission), refltex(reflectance)
    {
    }
    float dissize() override { return patchsize; }
    // emission = the emission texture's white, reflectance = the reflectance
    // texture's (black without one).
    void getradiosity(e_subfacedata *e) override;
    // The solved colour of the patch under the hit point.
    void getcol(ray const &r, rgb &col) override;
    // The four patch colours around the hit point, blended bilinearly.
    virtual void getcoli(ray const &r, rgb &col);

protected:
    // The plain part of getradiosity; false when nothing is reflected.
    bool base(e_subfacedata *e);
};

// Adds every light's own colour at the patch's cosine, no shadows; the
// reflectance texture applies to each light term.
class s_energeticshaded_p : public s_energetic_p {
public:
    using s_energetic_p::s_energetic_p;
    void getradiosity(e_subfacedata *e) override;
};

// Adds every light's shadowed colour whatever the angle; the reflectance
// texture applies to the whole sum, emission included.
class s_energeticshadowed_p : public s_energetic_p {
public:
    using s_energetic_p::s_energetic_p;
    void getradiosity(e_subfacedata *e) override;
};

// Adds every light's shadowed colour at the patch's cosine; the reflectance
// texture applies to the whole sum.
class s_energeticshadedshadowed_p : public s_energetic_p {
public:
    using s_energetic_p::s_energetic_p;
    void getradiosity(e_subfacedata *e) override;
};

// The smooth forms: the same patches, read blended.
template <class Flat> class smooth_energetic : public Flat {
public:
    using Flat::Flat;
    void getcol(ray const &r, rgb &col) override { this->getcoli(r, col); }
};
using s_energetici_p = smooth_energetic<s_energetic_p>;
using s_energeticshadedi_p = smooth_energetic<s_energeticshaded_p>;
using s_energeticshadowedi_p = smooth_energetic<s_energeticshadowed_p>;
using s_energeticshadedshadowedi_p = smooth_energetic<s_energeticshadedshadowed_p>;

// Direct light kept out of the solution and added per pixel: the patch's
// correction holds its direct light, which the solved colour leaves out.
class s_nrgshaded : public s_energeticshadedshadowedi_p {
public:
    s_nrgshaded(texture *t, float size) : s_energeticshadedshadowedi_p(nullptr, t, size) {}
    void getradiosity(e_subfacedata *e) override;
    void getcol(ray const &r, rgb &col) override;
};

// As s_nrgshaded, with the caustics map: the patch keeps its caustic light
// out of the solution too, and the pixel adds the caustic estimate. Stores
// caustic photons.
class s_nrgcshaded : public s_nrgshaded {
public:
    s_cshaded caustics;
    s_nrgcshaded(texture *t, float size) : s_nrgshaded(t, size), caustics(t) {}
    void getradiosity(e_subfacedata *e) override;
    void getcol(ray const &r, rgb &col) override;
    char usesphotonmap() override { return uses_caustics_map; }
    void putcol(ray const &r, rgb &power) override { caustics.putcol(r, power); }
};

// The direct light folded into the solution; precise rays gather through
// the irradiance cache instead of reading the patches.
class s_nrgshaded2 : public s_energeticshadedshadowedi_p {
public:
    texture *tex2; // not owned
    s_irrgrad gather;
    s_nrgshaded2(texture *t, float size) : s_energeticshadedshadowedi_p(nullptr, t, size), tex2(t) {}
    void getradiosity(e_subfacedata *e) override;
    void getcol(ray const &r, rgb &col) override;
};

// As s_nrgshaded2 with the caustics map, in the patches and on precise
// rays. Stores caustic photons.
class s_nrgcshaded2 : public s_nrgshaded {
public:
    s_cshaded caustics;
    texture *tex2; // not owned
    s_irrgrad gather;
    s_nrgcshaded2(texture *t, float size) : s_nrgshaded(t, size), caustics(t), tex2(t) {}
    void getradiosity(e_subfacedata *e) override;
    void getcol(ray const &r, rgb &col) override;
    char usesphotonmap() override { return uses_caustics_map; }
    void putcol(ray const &r, rgb &power) override { caustics.putcol(r, power); }
};

#endif
