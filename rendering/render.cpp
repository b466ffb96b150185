/*
 * Renders the scene into the float picture `screen` and writes it to `outputfilename`.
 * render_scene admits the picture size to the memory budget, builds the camera and then takes one
 * centre sample per pixel, in the order a pixel server hands pixels out. It then runs the chosen
 * anti-aliasing pass: the adaptive pass of the rules in force, path sampling, or a uniform grid
 * over marked pixels. Last, it saves the picture as HDR or as a gamma-corrected bitmap. After each
 * row, render_keys is polled: 'u' abandons the picture and 'e' sets finishwait.
 */
#include "rendering/render.h"

#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>

#include "geometry/console.h"
#include "geometry/objects.h"
#include "rendering/Multip_Base.h"
#include "rendering/antialias.h"
#include "rendering/preview.h"
#include "rendering/settings.h"
#include "rendering/stages.h"
#include "shading/lights.h"
#include "shading/membudget.h"

bmp_float screen;
pixelserver *pxserver = nullptr;
int (*render_keys)() = MultKeys;

namespace {

// The camera outlives the pass that made it (the scene query keeps its
// address); the next rendering replaces it.
std::unique_ptr<camera> active_camera;

void nomemory()
{
    std::cout << "!!! No memory for buffer.";
    endline();
    key();
}

// Absolute value that cannot overflow, since negating INT_MIN is undefined; INT_MIN gives INT_MAX
// and -640 gives 640.
int made_positive(int v)
{
    if (v >= 0) return v;
    return v == INT_MIN ? INT_MAX : -v;
}

pixelserver *make_pixelserver()
{
    switch (pxservnum) {
    case pixel_order::scanrow: return new pxs_scanrow(scene_camera.width, scene_camera.height);
    case pixel_order::progressive: {
        pxs_progressive *p = new pxs_progressive(scene_camera.width, scene_camera.height);
        p->reset();
        return p;
    }
    case pixel_order::random: return new pxs_random(scene_camera.width, scene_camera.height);
    default: return new pxs_scanline(scene_camera.width, scene_camera.height); // also unnamed and unknown values
    }
}

// One sample at every pixel's centre, in the chosen order. False when the
// keyboard abandoned the picture.
bool first_pass(scene &query)
{
    for (int r = 0; r < scene_camera.height; r++) {
        for (int c = 0; c < scene_camera.width; c++) {
            int x, y;
            // The loop always runs width × height times, but the server decides which pixel each
            // step gets; when it has none, the step samples nothing.
            if (!pxserver->getpixel(&x, &y)) continue;
            rgb col;
            query.getcol(&col, (float)x + 0.5f, (float)y + 0.5f);
            previewplot(x, y);
            *screen.getcol(x, y) = col;
        }
        int k = render_keys();
        if (k == 'u') return false;
        if (k == 'e') finishwait = 1;
        // Computed in 64 bits so 100 × r cannot overflow; r = 240 of 480 prints 50%, and the last
        // row prints just under 100.
        std::cout << "*** Done " << 100LL * r / scene_camera.height << "%";
        endprogress();
    }
    return true;
}

// The n x n grid over every marked pixel. False when the keyboard abandoned
// the picture.
bool grid_pass(scene &query)
{
    markedges();
    for (int y = 0; y < scene_camera.height; y++) {
        if (edgerow(y)) {
            // Row y's marks start at y × width, one byte per pixel; size_t keeps that product from
            // overflowing int on large pictures.
            unsigned char const *m = edgemark + (size_t)y * scene_camera.width;
            for (int x = 0; x < scene_camera.width; x++)
                if (m[x]) plot(x, y, query, antialiasrow);
        }
        int k = render_keys();
        if (k == 'e') finishwait = 1;
        if (k == 'u') return false;
        std::cout << "*** Line:" << y + 1 << "/" << scene_camera.height << " (" << 100LL * y / scene_camera.height
                  << "%)";
        endprogress();
    }
    return true;
}

bool write_picture()
{
    // HDR keeps the float values; every other format goes through gamma and exposure.
    if (output_format == picture_format::hdr) return screen.savepic(outputfilename);
    return screen.savebmp(outputfilename, gamma_exposure{output_gamma, output_exposure});
}

} // namespace

const program_parts common_rules = {};
const program_parts *parts_in_force = &common_rules;

void adaptive_pass_common(scene &query)
{
    a_adaptive a(screen, query, antialiassens, antialiasrow, antialiasrow2, scene_camera.width, scene_camera.height);
    a.sample();
}

void plot(int x, int y, scene &query, int n)
{
    // Takes n × n samples at offsets (i + 0.5) / n and (c + 0.5) / n inside the pixel; for n = 2
    // that is 0.25 and 0.75 on each axis.
    if (n <= 0) return;
    rgb sum(0, 0, 0);
    for (int c = 0; c < n; c++)
        for (int i = 0; i < n; i++) {
            rgb col;
            query.getcol(&col, (float)x + ((float)i + 0.5f) / (float)n, (float)y + ((float)c + 0.5f) / (float)n);
            sum += col;
        }
    // The product is taken in long long so a large n cannot overflow int before the division.
    sum /= (float)((long long)n * n);
    previewplot(x, y);
    *screen.getcol(x, y) = sum;
}

int render_scene(scene &query)
{
    if (!objs.firsto()) {
        std::cout << "**! No objects in scene.";
        endline();
    }
    if (!lghts.firsto()) {
        std::cout << "**! No direct lights in scene.";
        endline();
    }
    // The signed sizes are kept for c_picture; the envmap camera and the buffers get the positive
    // ones.
    int w0 = scene_camera.width, h0 = scene_camera.height;
    scene_camera.width = made_positive(scene_camera.width);
    scene_camera.height = made_positive(scene_camera.height);

    // Only memory bounds the rendered picture; the writers refuse what their
    // format cannot hold. A size past the memory budget (a typo in the
    // camera's size) is refused before its pages are asked for, and the old
    // picture still goes.
    bool fits = membudget_admit("picture", (unsigned long long)scene_camera.width * (unsigned long long)scene_camera.height,
                                "pixels", sizeof(rgb));
    // When the size is refused, a 0 × 0 picture is asked for, so the old picture is released;
    // allocated stays false even if that call succeeds.
    bool allocated = screen.allocrender(fits ? scene_camera.width : 0, fits ? scene_camera.height : 0) && fits;
    pre.set(scene_camera.width, scene_camera.height);
    if (!allocated) {
        nomemory();
        return 0;
    }

    if (cammode == camera_mode::envmap)
        active_camera.reset(new c_envmap(campos, camaxis, scene_camera.width, scene_camera.height));
    else
        active_camera.reset(new c_picture(campos, camaxis, scene_camera.distance, w0, h0));
    query.setcam(active_camera.get());

    std::cout << "*** Rendering in progress (" << scene_camera.width << "x" << scene_camera.height << ")";
    endline();

    // The server is freed and pxserver cleared as soon as the first pass ends, so the
    // anti-aliasing passes never see it.
    std::unique_ptr<pixelserver> order(make_pixelserver());
    if (!order->ok()) {
        nomemory();
        return 0;
    }
    pxserver = order.get();
    bool complete = first_pass(query);
    pxserver = nullptr;
    order.reset();
    if (!complete) return 0;

    if (antialiasmode == antialias_mode::adaptive) {
        parts_in_force->adaptive_pass(query);
    } else if (antialiasmode == antialias_mode::path) {
        a_path a(query, antialiasrow, antialiasrow2, antialiasvar);
        a.sample();
    } else if (antialiasrow != 0) { // unnamed, uniform and unknown values
        // Skipped when antialiasrow is 0; a negative value enters grid_pass, but plot then returns
        // without sampling.
        if (!grid_pass(query)) return 0;
    }

    std::cout << "*** Frame rendering done.";
    endline();

    if (!write_picture()) {
        std::cout << "!!! Cannot write " << outputfilename;
        endline();
        return 0;
    }
    return 1;
}

int render()
{
    scene query;
    return render_scene(query);
}
