// A small lit world and the probes the mirror, glass and gathering tests
// look through; nothing here runs the interpreter or the render driver.
#ifndef PELLAR_TESTS_SHADING_PROBES_H
#define PELLAR_TESTS_SHADING_PROBES_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fork_child.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "geometry_probes.h"
#include "shading/background.h"
#include "shading/blend.h"
#include "shading/light.h"
#include "shading/surface.h"
#include "shading/texture.h"
#include "shading/trace.h"
#include "world_reset.h"

// A scene under a background of the fixture's own: in force from SetUp on,
// and handed back before the world is reset, since the world deletes a
// background it was given.
class sky_test : public scene_test {
protected:
    explicit sky_test(background &s) : own_sky(s) {}
    void SetUp() override
    {
        scene_test::SetUp();
        back = &own_sky;
    }
    void TearDown() override
    {
        back = &stdback;
        scene_test::TearDown();
    }

private:
    background &own_sky;
};

// Twenty small spheres far from everything else: with them the octree builds
// a real tree instead of its plain list.
inline void add_far_spheres(scene_store &w, surface *sf, blend *b)
{
    for (int i = 0; i < 20; i++) w.add(w.shp<sh_sphere>(vec(100.0f + 10.0f * (float)i, -50.0f, 100.0f), 1.0f), sf, b);
}

// A blend that passes all light and counts the crossings it is asked about.
struct counting_blend : blend {
    int crossings = 0;
    bool modcol(rgb *, line const &, object *, float) override
    {
        crossings++;
        return true;
    }
    using blend::modcol;
};

namespace glass_testing {

// ---- rand() without consuming it -------------------------------------------------------

// The draws ahead, shared with the other tests that replay rand().
using ::draws_since;
using ::peek_rand;

// The fraction the renderer makes of a rand() value.
inline float frac_of(int r)
{
    float u = (float)r * 4.656613e-10f;
    return u >= 1.0f ? 0.99999994f : u;
}

// Draws from rand() until the next fraction satisfies `want`, and answers
// that fraction (still to be drawn). Fails the test when none of the next
// 20000 values would do.
inline float steer_rand(std::function<bool(float)> want)
{
    std::vector<int> next = peek_rand(20000);
    for (size_t i = 0; i < next.size(); i++) {
        if (want(frac_of(next[i]))) {
            for (size_t k = 0; k < i; k++) rand();
            return frac_of(next[i]);
        }
    }
    ADD_FAILURE() << "no such draw ahead";
    return -1.0f;
}

// ---- what escapes, what arrives ---------------------------------------------------

// Every ray that misses everything ends here: the line and the wavelength
// of the path are kept, and the colour is a function of the unit direction.
class probe_background : public background {
public:
    struct escape {
        vec origin, direction; // direction normalised
        float wavelength;
    };
    std::vector<escape> seen;
    std::function<rgb(vec const &)> sky = [](vec const &) { return rgb(1, 1, 1); };
    std::string *log = nullptr;

    rgb &col(line const &l) override
    {
        vec d = wersor(l.direction);
        seen.push_back({l.origin, d, ray_wave_lenght});
        if (log) *log += "B";
        result = sky(d);
        return result;
    }
};

// A surface that answers a fixed colour and records every ray and photon
// that reaches it. A photon's power is overwritten after it is recorded, as
// an absorbing or filtering surface may do.
class recorder : public surface {
public:
    struct arrival {
        vec origin, direction, hitpoint, hitnormal;
        rgb power;
        int kind, prec, specprec;
        float wavelength;
    };
    std::vector<arrival> rays, photons;
    rgb colour{0, 0, 0};
    float size = 0.0f;
    char caustics = 0, photonmap = 0;
    std::string *log = nullptr;
    const char *name = "R";

    void getcol(ray const &r, rgb &col) override
    {
        rays.push_back(record(r, rgb(0, 0, 0)));
        if (log) *log += name;
        col = colour;
    }
    void putcol(ray const &r, rgb &power) override
    {
        photons.push_back(record(r, power));
        if (log) *log += name;
        power = rgb(9, 9, 9);
    }
    float dissize() override { return size; }
    char causescaustics() override { return caustics; }
    char usesphotonmap() override { return photonmap; }

private:
    arrival record(ray const &r, rgb const &p)
    {
        return {r.origin, r.direction, r.hitpoint, r.hitnormal, p, r.ph_kind(), r.precision(), r.spec_precision(),
                ray_wave_lenght};
    }
};

// A light with fixed cosines and no shadow test.
class fixed_light : public light {
public:
    float diffuse, highlight;
    std::string *log = nullptr;

    fixed_light(rgb const &c, float dc, float hc) : light(c), diffuse(dc), highlight(hc) {}
    float angcos(vec const &, vec const &) override
    {
        if (log) *log += "L";
        return diffuse;
    }
    float angcos2(line const &, vec const &, vec const &) override
    {
        if (log) *log += "H";
        return highlight;
    }
};

// A constant filter that notes where it was applied.
class logging_texture : public texture {
public:
    rgb filter;
    std::string *log = nullptr;
    std::vector<vec> points;

    explicit logging_texture(rgb const &f) : filter(f) {}
    void modifycol(rgb *c, vec const &p) override
    {
        if (log) *log += "T";
        points.push_back(p);
        *c *= filter;
    }
};

// ---- comparisons --------------------------------------------------------------------------

inline vec unitv(double x, double y, double z)
{
    double l = std::sqrt(x * x + y * y + z * z);
    return vec((float)(x / l), (float)(y / l), (float)(z / l));
}

// The whole visible state of a ray, to show that a surface left it alone.
struct ray_snapshot {
    unsigned char flags[3];
    vec origin, direction, hitnormal, hitpoint;
    float t;
    object *hitobj;
    explicit ray_snapshot(ray const &r)
        : flags{r.phkind, r.prec, r.specprec}, origin(r.origin), direction(r.direction), hitnormal(r.hitnormal),
          hitpoint(r.hitpoint), t(r.t), hitobj(r.hitobj)
    {
    }
    bool operator==(ray_snapshot const &o) const
    {
        auto same = [](vec const &a, vec const &b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; };
        return std::memcmp(flags, o.flags, 3) == 0 && same(origin, o.origin) && same(direction, o.direction) &&
               same(hitnormal, o.hitnormal) && same(hitpoint, o.hitpoint) &&
               std::memcmp(&t, &o.t, sizeof t) == 0 && hitobj == o.hitobj;
    }
};

// ---- the fixture ------------------------------------------------------------------------

class glass_test : public sky_test {
protected:
    glass_test() : sky_test(sky) {}

    // Places a shape with a surface.
    object *put(shape *s, surface *sf) { return add(own(s), nullptr, sf); }

    // A box of the given half sizes around a centre, axis-aligned.
    shape *box(vec c, float hx, float hy, float hz)
    {
        return new sh_box(c, axis(), 2.0f * hx, 2.0f * hy, 2.0f * hz);
    }

    // The colour a camera ray sees.
    rgb look(vec from, vec dir)
    {
        ray_primary r(line(from, dir));
        rgb c;
        tracecol(r, c);
        return c;
    }

    // Shoots a photon of the given power and kind from `from`.
    rgb shoot(vec from, vec dir, rgb power, int kind = 2)
    {
        ray_primary r(line(from, dir));
        r.ph_set((char)kind);
        ctracecol(r, power);
        return power;
    }

    // A ray that hits `o` as the trace would hand it to its surface.
    void hit(ray &r, vec from, vec dir)
    {
        r.origin = from;
        r.direction = dir;
        r.t = oct_tree.collide(r, outsidesize);
        ASSERT_LT(r.t, infinity);
        r.hitpoint = from + dir * r.t;
        r.hitobj = oct_tree.lastobj;
        r.hitobj->normal(r.hitpoint, r.hitnormal);
    }

    probe_background sky;
};

} // namespace glass_testing

#endif
