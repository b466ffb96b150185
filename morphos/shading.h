// The second build's own shading: its volume effect, its Fresnel wrapper and
// its patch-light set. The classes keep their names inside the namespace, so
// that one program (the tests) can hold both builds' kinds side by side.
#ifndef PELLAR_MORPHOS_SHADING_H
#define PELLAR_MORPHOS_SHADING_H

#include "shading/enviroment.h"
#include "shading/lights_area.h"
#include "shading/surfaces_multi.h"

class texture;

namespace morphos {

// The medium's fixed dimensions: no command of this build sets them.
constexpr float volume_dist = 500.0f;       // spacing of samples and deposits
constexpr float volume_max_dist = 10000.0f; // the medium ends here
constexpr float t_txt = 0.00007f;           // scale of gathered and deposited light
constexpr float tube_radius = 100.0f;       // of the volume-photon gather

// A medium lit by every light, sampled at quasi-random points spaced
// volume_dist apart on average, plus the volume photons near the ray. In the
// caustics pass every caustic photon ray leaves photons along its length.
class ev_cvolumetric : public enviroment {
public:
    // Base-2 radical-inverse state, shared by the samples of every ray and
    // the deposits of every photon of the run; drawn in (-1, 0] when made.
    double sequence;
    texture *tex; // not owned; kept, never applied

    explicit ev_cvolumetric(texture *tex);
    void modifycol(rgb *col, ray const &r) override;
    void cmodifycol(rgb *power, ray const &r) override;
    int usesphotonmap() override { return uses_caustics_map; }

    // Samples (or deposits) along a ray of hit parameter t: one per
    // volume_dist of its length up to volume_max_dist, the remainder taking
    // one more with the chance of its share. Draws one fraction.
    static long long samples(float t, float *length);
};

// Scales what the wrapped surface gives or receives by
// offset + factor * cos, the cosine signed: negative from behind.
class s_fresnel : public surfacefilter {
public:
    float offset, factor;

    s_fresnel(surface *s, float offset, float factor) : surfacefilter(s), offset(offset), factor(factor) {}
    void getcol(ray const &r, rgb &col) override;
    void putcol(ray const &r, rgb &power) override;
    float weight(ray const &r) const;
};

// A patch-light set that answers every query with its full quasi-random
// sampling, whether or not the ray asks for precision.
class l_set2 : public ::l_set2 {
public:
    using ::l_set2::l_set2;
    using ::l_set2::colpnt;
    rgb *colpnt(vec const &p, char precision) override { return light::colpnt(p, precision); }
};

// Makers for the scene commands and the stages; null without memory.
enviroment *make_volume(texture *tex);
surface *make_fresnel(surface *inner, float offset, float factor);
::l_set2 *make_patchset(int capacity, int minsamples, int maxsamples, float threshold);

} // namespace morphos

#endif
