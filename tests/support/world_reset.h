// Every test that builds a scene in process starts from a fresh world and
// leaves one behind, since the scene state is the world's (program/world.h).
#ifndef PELLAR_TESTS_WORLD_RESET_H
#define PELLAR_TESTS_WORLD_RESET_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shape.h"
#include "program/world.h"
#include "shading/blend.h"
#include "shading/lights.h"
#include "shading/surface.h"
#include "shading/texture.h"

class world_test : public ::testing::Test {
protected:
    void SetUp() override { reset_world(); }
    void TearDown() override { reset_world(); }
};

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

#endif
