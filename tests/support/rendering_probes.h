// The render driver's fixtures: a picture given as a formula, and a fresh
// process's keys, edge mask and working directory, without any scene text.
#ifndef PELLAR_TESTS_RENDERING_PROBES_H
#define PELLAR_TESTS_RENDERING_PROBES_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "geometry/bitmap.h"
#include "geometry/vectoraxis.h"
#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/render.h"
#include "rendering/scene.h"
#include "scratch_dir.h"
#include "world_reset.h"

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
        scene_camera.width = w;
        scene_camera.height = h;
        ASSERT_TRUE(screen.alloc(w, h));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) *screen.getcol(x, y) = pixels[(size_t)y * w + x];
    }
};

#endif
