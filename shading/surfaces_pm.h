// Indirect light from the irradiance cache and the photon maps.
//
// s_irrgrad gathers the light over the hemisphere in strata, derives the
// irradiance gradients from the same rays and files the result in the cache
// (shading/irrcache.h), from which later nearby hits interpolate. The
// photon-map kinds store photons while the photon stage runs and read the
// global and caustics maps (shading/photonmap.h) while rendering; near
// corners they follow short paths instead. s_gstat gathers through the cache
// on precise rays and follows one random path otherwise; s_gradcachetest
// paints white where it gathers and black where the cache answers.
#ifndef PELLAR_SHADING_SURFACES_PM_H
#define PELLAR_SHADING_SURFACES_PM_H

#include "shading/distribution.h"
#include "shading/surface.h"

// The gathering surface: a cache hit interpolates, anything else gathers
// ray_avgxyz rays and files a record.
class s_irrgrad : public surface {
public:
    di_uni unused; // part of the kind's layout; no operation reads it
    void getcol(ray const &r, rgb &col) override;
};

// Gathers through the cache on precise rays; one Russian-roulette path
// otherwise.
class s_gstat : public s_irrgrad {
public:
    texture *tex; // not owned
    explicit s_gstat(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Cache and caustics map on precise rays, the global map's precomputed
// irradiance otherwise; stores global and caustic photons.
class s_pmcshaded : public s_irrgrad {
public:
    texture *tex; // not owned
    explicit s_pmcshaded(texture *t) : tex(t) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    char usesphotonmap() override { return uses_both_maps; }

protected:
    // Whether the caustic estimate takes part in the colour.
    virtual bool caustics() const { return true; }
    // Stores the photon in the global map and sends it on or absorbs it.
    void storeglobal(ray const &r, rgb &power);
};

// As s_pmcshaded without the caustics map.
class s_pmshaded : public s_pmcshaded {
public:
    explicit s_pmshaded(texture *t) : s_pmcshaded(t) {}
    void putcol(ray const &r, rgb &power) override;
    char usesphotonmap() override { return uses_global_map; }

protected:
    bool caustics() const override { return false; }
};

// The density of the global map's nearest photons, seen directly.
class s_pmdirect : public s_pmshaded {
public:
    explicit s_pmdirect(texture *t) : s_pmshaded(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// The global map's precomputed irradiance, seen directly.
class s_pmdirect2 : public s_pmdirect {
public:
    explicit s_pmdirect2(texture *t) : s_pmdirect(t) {}
    void getcol(ray const &r, rgb &col) override;
};

// Direct light and caustics only; stores caustic photons.
class s_cshaded : public s_pmcshaded {
public:
    explicit s_cshaded(texture *t) : s_pmcshaded(t) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    char usesphotonmap() override { return uses_caustics_map; }
};

// Shows where the cache is used: black on a cache hit, white where it
// gathers. Gathers on every ray, precise or not.
class s_gradcachetest : public surface {
public:
    void getcol(ray const &r, rgb &col) override;
};

// What one gathering found, before its radius is clamped: the mean colour,
// the harmonic mean distance and the gradients per channel.
struct irr_gathering {
    rgb irradiance;
    float dist;
    vec rotgrad[3], transgrad[3];
};

// Gathers at r's hit point into the strata of the current trace depth.
// With jitter the polar cosine of each stratum is drawn at random (u1
// before u2); without it each stratum keeps its lower bound.
void irr_gather(ray const &r, bool jitter, irr_gathering &g);

#endif
