// A small scene built in process for the light, surface and spot-cone tests:
// objects in objs, lights in lghts, the octree over them, and the clean-up
// of every global the tests touch.
#ifndef PELLAR_TESTS_LIGHTS_WORLD_H
#define PELLAR_TESTS_LIGHTS_WORLD_H

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "language/parsescene.h"
#include "rendering/settings.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/lights.h"
#include "shading/surfaces.h"
#include "shading/texture.h"

// Empties the scene lists, the octree and the language state.
inline void clear_world()
{
    oct_tree.oct_exit();
    objs.delall();
    lghts.delall();
    deflghts.delall();
    if (back != &stdback) delete back;
    back = &stdback;
    reset_language();
    reray = 0;
    ray_wave_lenght = -1.0f;
}

// Owns the shapes, surfaces, blends and textures the objects refer to, the
// way the symbol table does in a parsed scene.
struct world {
    std::vector<std::unique_ptr<shape>> shapes;
    std::vector<std::unique_ptr<surface>> surfaces;
    std::vector<std::unique_ptr<blend>> blends;
    std::vector<std::unique_ptr<texture>> textures;

    world() { clear_world(); }
    ~world() { clear_world(); }
    world(world const &) = delete;
    world &operator=(world const &) = delete;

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
inline void add_far_spheres(world &w, surface *sf, blend *b)
{
    for (int i = 0; i < 20; i++) w.add(w.shp<sh_sphere>(vec(100.0f + 10.0f * (float)i, -50.0f, 100.0f), 1.0f), sf, b);
}

inline void expect_rgb(rgb const &c, float r, float g, float b, float tol = 1e-6f)
{
    EXPECT_NEAR(c.red, r, tol);
    EXPECT_NEAR(c.green, g, tol);
    EXPECT_NEAR(c.blue, b, tol);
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

#endif
