// Scenes assembled in code for the octree and ray tests: they own their
// shapes, put their objects into objs, and leave the globals as they found
// them.
#ifndef PELLAR_TESTS_GEOMETRY_SCENE_H
#define PELLAR_TESTS_GEOMETRY_SCENE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shapes.h"
#include "rendering/settings.h"
#include "shading/blends.h"
#include "shading/surfaces.h"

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

class scene_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_settings();
        saved_cube = scenecube;
        objs.delall();
        oct_tree.oct_exit();
        oct_tree.setparams(5, 14);
    }
    void TearDown() override
    {
        oct_tree.oct_exit();
        oct_tree.setparams(5, 14);
        oct_tree.cellbytes = oct_root::default_cellbytes;
        objs.delall();
        scenecube = saved_cube;
        reset_settings();
    }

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
    cube saved_cube;
};

#endif
