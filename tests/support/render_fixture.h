// Shared by the render driver and antialiasing tests: a scene query made of
// a formula that records where it was asked, and a fixture that restores
// the settings and runs in a scratch directory.
#ifndef PELLAR_TESTS_RENDER_FIXTURE_H
#define PELLAR_TESTS_RENDER_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/render.h"
#include "rendering/settings.h"
#include "scratch_dir.h"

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

class RenderTest : public ::testing::Test {
protected:
    scratch_dir scratch;
    void SetUp() override
    {
        reset_settings();
        render_keys = MultKeys;
        clredges();
        scratch.enter();
    }
    void TearDown() override
    {
        scratch.leave();
        reset_settings();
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

#endif
