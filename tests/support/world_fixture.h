// The one fixture of the tests that build or parse a scene in process. The
// scene state is the world's (rendering/world.h): every test starts from a
// fresh world and leaves one behind, through reset_world(). The sections
// hold what the tests of each layer build with: scenes assembled in code for
// the octree and ray tests, a small lit world for the light and surface
// tests, probes for the mirror, glass and gathering tests, formula scenes for
// the render driver, and scene texts run through the interpreter.
#ifndef PELLAR_TESTS_WORLD_FIXTURE_H
#define PELLAR_TESTS_WORLD_FIXTURE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "expect_colour.h"
#include "fork_child.h"
#include "geometry/misc.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "language/Parser.h"
#include "language/parsescene.h"
#include "language/symbols.h"
#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/render.h"
#include "rendering/world.h"
#include "scratch_dir.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/enviroment.h"
#include "shading/lights.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

// ---- the world between tests ---------------------------------------------

class world_test : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
    void TearDown() override { reset_world(); }
};

// ---- scenes assembled in code -----------------------------------------------

// A small deterministic generator, so that the tests draw nothing from the
// renderer's rand() stream.
struct testrng {
    unsigned long long s;
    explicit testrng(unsigned long long seed) : s(seed * 2862933555777941757ULL + 3037000493ULL) {}
    unsigned next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (unsigned)(s >> 33);
    }
    float uniform(float lo, float hi) { return lo + (hi - lo) * (float)(next() % 1000000) / 1000000.0f; }
};

// Owns its shapes and puts its objects into objs.
class scene_test : public world_test {
protected:
    template <class S> S *own(S *s)
    {
        shapes.emplace_back(s);
        return s;
    }
    object *add(shape *s, blend *b = nullptr, surface *sf = nullptr)
    {
        object *o = new object_p(s, sf ? sf : &plain_surface, b ? b : &plain_blend);
        objs.add(o);
        return o;
    }
    object *add_sphere(vec c, float r, blend *b = nullptr) { return add(own(new sh_sphere(c, r)), b); }

    // oct_init with its console text captured.
    std::string build(int expect = 1)
    {
        ::testing::internal::CaptureStdout();
        int ok = oct_tree.oct_init();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(ok, expect);
        return out;
    }

    // The nearest hit over every object, found the slow way.
    float brute(line const &l, float tmin, object **hit)
    {
        float best = infinity;
        *hit = nullptr;
        for (object *o = objs.firsto(); o; o = objs.nexto()) {
            float t = o->collide(l, tmin);
            if (t > tmin && t < best) {
                best = t;
                *hit = o;
            }
        }
        return best;
    }

    std::vector<std::unique_ptr<shape>> shapes;
    surface plain_surface;
    blend plain_blend;
};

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

// ---- a small lit world ------------------------------------------------------

// Owns the shapes, surfaces, blends and textures the objects refer to, the
// way the symbol table does in a parsed scene; the world is reset when the
// store is made and again before it lets them go.
struct scene_store {
    std::vector<std::unique_ptr<shape>> shapes;
    std::vector<std::unique_ptr<surface>> surfaces;
    std::vector<std::unique_ptr<blend>> blends;
    std::vector<std::unique_ptr<texture>> textures;

    scene_store() { reset_world(); }
    ~scene_store() { reset_world(); }
    scene_store(scene_store const &) = delete;
    scene_store &operator=(scene_store const &) = delete;

    template <class T, class... A> T *shp(A... a) { return keep<T>(shapes, a...); }
    template <class T, class... A> T *srf(A... a) { return keep<T>(surfaces, a...); }
    template <class T, class... A> T *bln(A... a) { return keep<T>(blends, a...); }
    template <class T, class... A> T *tex(A... a) { return keep<T>(textures, a...); }
    // An object of one shape, surface and blend, appended to objs.
    object_p *add(shape *s, surface *sf, blend *b)
    {
        object_p *o = new object_p(s, sf, b);
        objs.add(o);
        return o;
    }
    template <class T> T *light(T *l)
    {
        lghts.add(l);
        return l;
    }
    // Indexes objs; the octree's console line is kept off the test output.
    void index()
    {
        testing::internal::CaptureStdout();
        oct_tree.oct_init();
        testing::internal::GetCapturedStdout();
    }

private:
    // Makes a T and hands it to the store of its kind.
    template <class T, class B, class... A> static T *keep(std::vector<std::unique_ptr<B>> &store, A... a)
    {
        T *made = new T(a...);
        store.emplace_back(made);
        return made;
    }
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

// ---- mirrors, glass and gathering -------------------------------------------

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
        r.tracecol(c);
        return c;
    }

    // Shoots a photon of the given power and kind from `from`.
    rgb shoot(vec from, vec dir, rgb power, int kind = 2)
    {
        ray_primary r(line(from, dir));
        r.ph_set((char)kind);
        r.ctracecol(power);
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

// ---- the render driver ------------------------------------------------------

struct probe_point {
    float x, y;
    bool weak;
};

// Colour as a function of the picture position; every query is recorded.
struct formula_scene : scene {
    std::function<rgb(float, float)> f;
    std::vector<probe_point> asked;

    explicit formula_scene(std::function<rgb(float, float)> fn) : f(std::move(fn)) {}
    void getcol(rgb *col, float x, float y) override
    {
        asked.push_back({x, y, false});
        *col = f(x, y);
    }
    void getcolweak(rgb *col, float x, float y) override
    {
        asked.push_back({x, y, true});
        *col = f(x, y);
    }
};

inline rgb grey(float v) { return rgb(v, v, v); }

// Runs in a scratch directory, with the keyboard hook and the edge mask of
// a fresh process.
class RenderTest : public world_test {
protected:
    scratch_dir scratch;
    void SetUp() override
    {
        world_test::SetUp();
        render_keys = MultKeys;
        clredges();
        scratch.enter();
    }
    void TearDown() override
    {
        scratch.leave();
        world_test::TearDown();
        render_keys = MultKeys;
        clredges();
    }
    // Fills `screen` with a picture of w x h given row by row.
    static void set_screen(int w, int h, std::vector<rgb> const &pixels)
    {
        width = w;
        height = h;
        ASSERT_TRUE(screen.alloc(w, h));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) *screen.getcol(x, y) = pixels[(size_t)y * w + x];
    }
};

// ---- scene texts ------------------------------------------------------------

struct scene_run {
    std::string out;          // everything written to standard output
    bool failed = false;      // a scene error was thrown
    int code = -1;            // its code
    long offset = -1;         // offset of pc into the text at the error
    std::shared_ptr<std::vector<char>> text; // the parsed buffer, kept alive
};

// Parses `scene` from a fresh world. The buffer stays alive as long
// as the result, since settings may point into it.
// `setup`, when given, runs after the reset and before parsing.
inline scene_run run_scene(std::string const &scene, std::function<void()> const &setup = nullptr)
{
    reset_world();
    if (setup) setup();
    scene_run r;
    r.text = std::make_shared<std::vector<char>>(scene.begin(), scene.end());
    r.text->push_back(0);
    char *base = r.text->data();
    testing::internal::CaptureStdout();
    try {
        parsescene(base);
    } catch (error &) {
        r.failed = true;
        r.code = code;
        r.offset = pc - base;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    return r;
}

// One row of a table of scenes: the text, what it prints, and for a scene
// that fails the error code and where the cursor stands (code -1: no error).
struct scene_case {
    const char *scene;
    const char *out;
    int code;
    long offset;
};

inline std::ostream &operator<<(std::ostream &o, scene_case const &c) { return o << "scene \"" << c.scene << "\""; }

// The run ended in a scene error of `code` with the cursor at `offset`.
inline void expect_error(scene_run const &r, int code, long offset, std::string const &label)
{
    EXPECT_TRUE(r.failed) << label;
    EXPECT_EQ(r.code, code) << label;
    EXPECT_EQ(r.offset, offset) << label;
}

inline void expect_scene(scene_case const &c)
{
    scene_run r = run_scene(c.scene);
    EXPECT_EQ(r.out, c.out) << c;
    if (c.code < 0) {
        EXPECT_FALSE(r.failed) << c << " failed with code " << r.code << " at " << r.offset;
    } else {
        std::ostringstream label;
        label << c;
        expect_error(r, c.code, c.offset, label.str());
    }
}

// A writable, NUL-terminated copy of a text for the argument readers, which
// write terminators into what they read.
struct writable_text {
    explicit writable_text(const char *s) : buf(s, s + std::string(s).size() + 1) {}
    char *at(long i) { return buf.data() + i; }
    long off(const char *p) const { return p - buf.data(); }
    std::vector<char> buf;
};

// The value of the symbol of that name, or null.
inline symbolel *value(const char *name)
{
    symbol *s = symbol::find(name);
    return s ? s->value : nullptr;
}

// Offset just past the first occurrence of `mark` in `text`: where a cursor
// that stopped after it stands.
inline long after(std::string const &text, std::string const &mark) { return (long)(text.find(mark) + mark.size()); }

// The scene error code a call raises, or -1.
template <class F> int code_of(F f)
{
    try {
        f();
    } catch (error &) {
        return code;
    }
    return -1;
}

#endif
