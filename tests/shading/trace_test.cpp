// Rays (geometry/ray.h) and their trace entry points (shading/trace.h):
// flags and copies, depth limits, the precision switch, background and
// effects, photons and bare distances.
#include <string>
#include <type_traits>
#include <vector>

#include "geometry/ray.h"
#include "shading/background.h"
#include "shading/enviroment.h"
#include "shading/photonmap.h"
#include "shading/trace.h"
#include "shading_probes.h"

namespace {

// A ray copy is explicit and takes the flags only; no line or ray converts
// silently into a ray.
static_assert(!std::is_convertible<ray const &, ray>::value, "implicit ray copies");
static_assert(std::is_constructible<ray, ray const &>::value, "explicit ray copies");
static_assert(!std::is_convertible<ray_primary const &, ray_primary>::value, "implicit primary copies");
static_assert(!std::is_convertible<line const &, ray_primary>::value, "line to primary ray");
static_assert(!std::is_convertible<line const &, ray>::value, "line to ray");

// Shared by every surface and effect in a test, so the order of calls across all of them shows in
// one string; depths and precisions get one entry per getcol, in call order.
struct trace_log {
    std::string events;
    std::vector<int> depths;
    std::vector<int> precisions;
};

// Colours a hit with a fixed colour and records what it was given.
class flat_surface : public surface {
public:
    // The log is only pointed to. In these tests it is the fixture's member, which outlives each
    // surface.
    flat_surface(trace_log *log, rgb c) : log(log), c(c) {}
    // Records the global reray on entry as the depth of the trace that reached this hit. A camera
    // ray's first hit logs 1, and reray is back to 0 once tracecol returns.
    void getcol(ray const &r, rgb &col) override
    {
        log->events += "getcol ";
        log->depths.push_back(reray);
        log->precisions.push_back(r.precision());
        // Keeps the hit record as the surface received it, so a test can check that t, point,
        // normal and object were already filled in before getcol ran.
        seen_t = r.t;
        seen_point = r.hitpoint;
        seen_normal = r.hitnormal;
        seen_obj = r.hitobj;
        col = c;
    }
    // The photon counterpart of getcol: it keeps the power that arrived and colours nothing.
    void putcol(ray const &r, rgb &power) override
    {
        log->events += "putcol ";
        log->depths.push_back(reray);
        seen_t = r.t;
        seen_power = power;
    }
    trace_log *log;
    rgb c, seen_power;
    float seen_t = 0;
    vec seen_point, seen_normal;
    object *seen_obj = nullptr;
};

// Reflects every ray back along the x axis and halves what comes back.
class mirror_surface : public surface {
public:
    explicit mirror_surface(trace_log *log) : log(log) {}
    // Each hit traces a new ray from the hit point back along the reversed direction and halves
    // the result. Between two facing planes this recurses until the depth limit answers.
    void getcol(ray const &r, rgb &col) override
    {
        log->depths.push_back(reray);
        log->precisions.push_back(r.precision());
        // Built from r, the new ray takes r's flags (precision, photon kind) but not its record,
        // so it starts with t at infinity.
        ray next(r, line(r.hitpoint, r.direction * -1.0f));
        tracecol(next, col);
        col *= 0.5f;
    }
    trace_log *log;
};

class marking_effect : public enviroment {
public:
    explicit marking_effect(trace_log *log) : log(log) {}
    // Adds 1 to red so a test can count how many effects ran. A hit of red 1 with two effects
    // gives 3; a miss on the sky's red 0.2 gives 2.2.
    void modifycol(rgb *col, ray const &r) override
    {
        log->events += "modify ";
        seen_t = r.t;
        col->red += 1;
    }
    // Leaves the power untouched, so a photon's colour after a miss is the plain background
    // colour.
    void cmodifycol(rgb *, ray const &r) override
    {
        log->events += "cmodify ";
        seen_t = r.t;
    }
    trace_log *log;
    float seen_t = 0;
};

// The sky colour (0.2, 0.3, 0.4) is what missed rays and photons get in the tests below.
class Rays : public sky_test {
protected:
    Rays() : sky_test(sky) {}
    trace_log log;
    background_col sky{rgb(0.2f, 0.3f, 0.4f)};
};

// A new ray has kind 2, both precisions 1, t at infinity and no hit object. Copying r then shows
// which of its changed fields travel as flags (kind 1, spec precision 0, precmult off) and which
// stay behind (t, hitobj).
TEST_F(Rays, NewRaysAndCopies)
{
    ray r;
    EXPECT_EQ(r.ph_kind(), 2);
    EXPECT_EQ(r.precision(), 1);
    EXPECT_EQ(r.spec_precision(), 1);
    EXPECT_EQ(r.t, infinity);
    EXPECT_EQ(r.hitobj, nullptr);

    sh_sphere s(vec(0, 0, 0), 1);
    object_p o(&s, &plain_surface, &plain_blend);
    r.origin = vec(1, 2, 3);
    r.direction = vec(0, 0, 1);
    r.t = 5;
    r.hitobj = &o;
    r.hitpoint = vec(1, 2, 8);
    r.hitnormal = vec(0, 0, -1);
    r.mode_notmult();
    r.ph_set(1);

    ray c(r);
    EXPECT_EQ(c.ph_kind(), 1);
    EXPECT_EQ(c.precision(), 1);
    EXPECT_EQ(c.spec_precision(), 0);
    EXPECT_EQ(c.t, infinity);
    EXPECT_EQ(c.hitobj, nullptr);
    EXPECT_FALSE(c.precmult());

    ray d(r, line(vec(9, 9, 9), vec(1, 0, 0)));
    EXPECT_EQ(d.ph_kind(), 1);
    EXPECT_EQ(d.origin.x, 9);
    EXPECT_EQ(d.t, infinity);

    ray e;
    e.t = 3;
    e.origin = vec(4, 4, 4);
    e = r;  // flags only
    EXPECT_EQ(e.ph_kind(), 1);
    EXPECT_EQ(e.t, 3);
    EXPECT_EQ(e.origin.x, 4);

    ray f;
    f.copyall(r);  // everything but the flags
    // copyall keeps f's own flags, those of a new ray, while t, the hit record and the origin come
    // from r.
    EXPECT_EQ(f.ph_kind(), 2);
    EXPECT_EQ(f.spec_precision(), 1);
    EXPECT_EQ(f.t, 5);
    EXPECT_EQ(f.hitobj, &o);
    EXPECT_EQ(f.hitpoint.z, 8);
    EXPECT_EQ(f.hitnormal.z, -1);
    EXPECT_EQ(f.origin.y, 2);
}

// The photon pass is a flag like the others: every ray a photon goes on as
// keeps the pass it was shot in, and clearing returns to the global pass.
TEST_F(Rays, ThePhotonPassTravelsWithTheFlags)
{
    ray r;
    EXPECT_EQ(r.ph_pass(), ph_globalpass);
    r.ph_setpass(ph_causticspass);
    r.ph_set(ph_caustic);
    EXPECT_EQ(r.ph_pass(), ph_causticspass);
    EXPECT_EQ(r.ph_kind(), ph_caustic);

    ray c(r);
    EXPECT_EQ(c.ph_pass(), ph_causticspass);
    ray d(r, line(vec(1, 2, 3), vec(0, 1, 0)));
    EXPECT_EQ(d.ph_pass(), ph_causticspass);
    ray e;
    e = r;
    EXPECT_EQ(e.ph_pass(), ph_causticspass);
    ray f;
    f.copyall(r);  // not a flag
    EXPECT_EQ(f.ph_pass(), ph_globalpass);

    // Setting the kind leaves the pass, and the pass the kind.
    d.ph_set(ph_indirect);
    EXPECT_EQ(d.ph_pass(), ph_causticspass);
    d.ph_setpass(ph_globalpass);
    EXPECT_EQ(d.ph_kind(), ph_indirect);

    // clear puts both the pass and the kind back to those of a new ray.
    r.clear();
    EXPECT_EQ(r.ph_pass(), ph_globalpass);
    EXPECT_EQ(r.ph_kind(), 2);
}

// Only ray_primary's constructors reset the global ray_wave_lenght to -1; a plain ray leaves it as
// set.
TEST_F(Rays, PrimaryRaysClearTheWavelength)
{
    ray_wave_lenght = 0.3f;
    ray plain;
    EXPECT_EQ(ray_wave_lenght, 0.3f);
    ray_primary p;
    EXPECT_EQ(ray_wave_lenght, -1.0f);
    ray_wave_lenght = 0.7f;
    ray_primary q(line(vec(1, 2, 3), vec(0, 1, 0)));
    EXPECT_EQ(ray_wave_lenght, -1.0f);
    EXPECT_EQ(q.origin.z, 3);
    EXPECT_TRUE(q.precmult());
}

// The direction (0,0,2) is not unit, so t is counted in its lengths. The sphere's near side at z =
// 8 is reached at t = 8 / 2 = 4.
TEST_F(Rays, HitIsHandedToTheObjectWithItsRecord)
{
    flat_surface red(&log, rgb(1, 0, 0));
    object *o = add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    build();
    ray_primary r(line(vec(0, 0, 0), vec(0, 0, 2)));
    rgb col;
    tracecol(r, col);
    EXPECT_EQ(col.red, 1);
    EXPECT_EQ(col.green, 0);
    EXPECT_FLOAT_EQ(r.t, 4);
    EXPECT_EQ(r.hitobj, o);
    EXPECT_FLOAT_EQ(r.hitpoint.z, 8);
    EXPECT_FLOAT_EQ(r.hitnormal.z, -1);
    EXPECT_FLOAT_EQ(red.seen_t, 4);  // the surface saw the finished record
    EXPECT_EQ(red.seen_obj, o);
    EXPECT_FLOAT_EQ(red.seen_normal.z, -1);
    EXPECT_EQ(log.depths, std::vector<int>{1});
    EXPECT_EQ(reray, 0);
}

// The plane through z = 0.05 is crossed at t = 0.05, within outsidesize of the origin, so it is no
// hit. The ray gets the sky's blue 0.4 and the surface is never called.
TEST_F(Rays, MissedRaysSeeTheBackgroundAndHitsWithinOutsidesizeDoNotCount)
{
    flat_surface red(&log, rgb(1, 0, 0));
    add(own(new sh_flatsurface(vec(0, 0, 1), vec(0, 0, 0.05f))), nullptr, &red);
    build();
    ray r;
    r.origin = vec(0, 0, 0);
    r.direction = vec(0, 0, 1);
    rgb col;
    tracecol(r, col);
    EXPECT_EQ(r.t, infinity);
    EXPECT_FLOAT_EQ(col.blue, 0.4f);
    EXPECT_EQ(log.events, "");
}

// Planes at x = 0 and x = 10 face each other, and the ray starts at x = 5. The mirror is called at
// depths 1 to 10, and the trace at depth 11 is answered with max_ray_col. The 8 is then halved
// once per mirror call: 8 × 0.5^10 = 8/1024.
TEST_F(Rays, FacingMirrorsTraceTheCameraRayAndNineReflections)
{
    mirror_surface m(&log);
    add(own(new sh_flatsurface(vec(1, 0, 0), vec(0, 0, 0))), nullptr, &m);
    add(own(new sh_flatsurface(vec(-1, 0, 0), vec(10, 0, 0))), nullptr, &m);
    build();
    max_ray_col = rgb(8, 8, 8);
    ray_primary r(line(vec(5, 0, 0), vec(1, 0, 0)));
    rgb col;
    tracecol(r, col);
    EXPECT_EQ(log.depths, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The ray traced at depth 5 lost its precision; deeper ones inherit that.
    EXPECT_EQ(log.precisions, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(col.red, 8.0f / 1024);
    EXPECT_EQ(reray, 0);
}

// With maxacrays at 0 the switch depth is reached at once. The camera ray keeps precision 1 while
// the plain ray drops to 0, both as seen by the surface and as left on the ray afterwards.
TEST_F(Rays, OnlyPlainRaysLosePrecisionAtTheSwitchDepth)
{
    flat_surface red(&log, rgb(1, 0, 0));
    add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    build();
    maxacrays = 0;
    rgb col;
    ray_primary cam(line(vec(0, 0, 0), vec(0, 0, 1)));
    tracecol(cam, col);
    EXPECT_EQ(cam.precision(), 1);
    ray plain;
    plain.origin = vec(0, 0, 0);
    plain.direction = vec(0, 0, 1);
    tracecol(plain, col);
    EXPECT_EQ(plain.precision(), 0);
    EXPECT_EQ(log.precisions, (std::vector<int>{1, 0}));
}

// maxrays = 0 puts even the first trace past the limit. The answer is max_ray_col exactly, t is
// set to infinity, and reray is restored.
TEST_F(Rays, DepthLimitAnswersTheLimitColourWithoutWork)
{
    flat_surface red(&log, rgb(1, 0, 0));
    add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    envs.add(new marking_effect(&log));
    build();
    maxrays = 0;
    max_ray_col = rgb(0.5f, 0.25f, 0.125f);
    ray_primary r(line(vec(0, 0, 0), vec(0, 0, 1)));
    r.t = 3;
    rgb col;
    tracecol(r, col);
    EXPECT_EQ(col.red, 0.5f);
    EXPECT_EQ(col.blue, 0.125f);
    EXPECT_EQ(r.t, infinity);
    EXPECT_EQ(log.events, "");  // no hit handed on, no effect applied
    EXPECT_EQ(reray, 0);
    // A photon at the limit changes nothing, t included.
    r.t = 3;
    rgb power(1, 1, 1);
    ctracecol(r, power);
    EXPECT_EQ(r.t, 3);
    EXPECT_EQ(power.red, 1);
}

// With a unit direction toward the sphere at z = 10 of radius 2, the hit is at t = 8. Both effects
// run after getcol, first added first.
TEST_F(Rays, EffectsApplyToHitsAndMissesInListOrder)
{
    flat_surface red(&log, rgb(1, 0, 0));
    add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    marking_effect *first = new marking_effect(&log);
    envs.add(first);
    envs.add(new marking_effect(&log));
    build();
    ray r;
    r.origin = vec(0, 0, 0);
    r.direction = vec(0, 0, 1);
    rgb col;
    tracecol(r, col);
    EXPECT_EQ(log.events, "getcol modify modify ");
    EXPECT_EQ(col.red, 3);
    EXPECT_FLOAT_EQ(first->seen_t, 8);
    log.events.clear();
    r.direction = vec(0, 1, 0);
    tracecol(r, col);
    EXPECT_EQ(log.events, "modify modify ");
    EXPECT_FLOAT_EQ(col.red, 2.2f);
    EXPECT_EQ(first->seen_t, infinity);
}

// The photon's power of 3 reaches putcol unchanged, because cmodifycol runs first and alters
// nothing.
TEST_F(Rays, PhotonsMeetTheEffectsBeforeTheSurface)
{
    flat_surface red(&log, rgb(1, 0, 0));
    add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    envs.add(new marking_effect(&log));
    build();
    ray_primary p(line(vec(0, 0, 0), vec(0, 0, 1)));
    rgb power(3, 3, 3);
    ctracecol(p, power);
    EXPECT_EQ(log.events, "cmodify putcol ");
    EXPECT_EQ(red.seen_power.red, 3);
    EXPECT_FLOAT_EQ(red.seen_t, 8);
    EXPECT_EQ(log.depths, std::vector<int>{1});
    // A photon that misses everything takes the background colour.
    log.events.clear();
    ray q;
    q.origin = vec(0, 0, 0);
    q.direction = vec(1, 0, 0);
    ctracecol(q, power);
    EXPECT_EQ(log.events, "cmodify ");
    EXPECT_FLOAT_EQ(power.green, 0.3f);
    EXPECT_EQ(reray, 0);
}

// tracez returns the distance and sets t, but leaves hitpoint, hitobj and reray untouched. Only
// the tree's lastobj names the object that was hit.
TEST_F(Rays, BareDistanceLeavesDepthAndRecordAlone)
{
    flat_surface red(&log, rgb(1, 0, 0));
    object *o = add(own(new sh_sphere(vec(0, 0, 10), 2)), nullptr, &red);
    build();
    reray = 7;
    ray r;
    r.origin = vec(0, 0, 0);
    r.direction = vec(0, 0, 1);
    r.hitpoint = vec(-1, -1, -1);
    EXPECT_FLOAT_EQ(tracez(r), 8);
    EXPECT_FLOAT_EQ(r.t, 8);
    EXPECT_EQ(r.hitpoint.x, -1);
    EXPECT_EQ(r.hitobj, nullptr);
    EXPECT_EQ(oct_tree.lastobj, o);
    EXPECT_EQ(reray, 7);
    EXPECT_EQ(log.events, "");
}

} // namespace
