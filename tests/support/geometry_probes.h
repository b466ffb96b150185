// Scenes assembled in code for the octree, shape and ray tests, so that they
// need neither the interpreter nor the render driver.
#ifndef PELLAR_TESTS_GEOMETRY_PROBES_H
#define PELLAR_TESTS_GEOMETRY_PROBES_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shapes.h"
#include "shading/blend.h"
#include "shading/surface.h"
#include "test_rng.h"
#include "world_reset.h"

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

#endif
