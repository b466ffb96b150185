// Mirrors and glass: camera rays through a closed room of mirrors (every ray
// bounces to the depth limit), a solid glass sphere, a dispersive prism, and
// a diffuse gather for comparison. Items are camera rays.
// Run: cmake -DPELLAR_BENCH=ON .. && make pellar_bench && bench/pellar_bench --benchmark_filter=Glass
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_rng.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "program/world.h"
#include "shading/background.h"
#include "shading/blends.h"
#include "shading/surfaces_gather.h"
#include "shading/surfaces_mirror.h"
#include "shading/texture.h"
#include "shading/trace.h"

namespace {

// Where this file's generators start.
const unsigned long long seed = 0x9E3779B97F4A7C15ULL;

// A scene held for one benchmark: its shapes, the objects in objs, the
// octree over them and a sky; everything is released at the end.
class scene_holder {
public:
    scene_holder()
    {
        reset_settings();
        objs.delall();
        oct_tree.oct_exit();
        back = &sky;
    }
    ~scene_holder()
    {
        oct_tree.oct_exit();
        objs.delall();
        back = &stdback;
        reset_settings();
    }
    void put(shape *s, surface *sf)
    {
        shapes.emplace_back(s);
        objs.add(new object_p(s, sf, &plain));
    }
    void build()
    {
        std::ostringstream quiet;
        std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
        oct_tree.oct_init();
        std::cout.rdbuf(old);
    }

    std::vector<std::unique_ptr<shape>> shapes;
    blend plain;
    background_sky sky{rgb(0.5f, 0.6f, 0.7f), rgb(0.1f, 0.2f, 0.9f), rgb(0.3f, 0.2f, 0.1f), vec(0, 1, 0)};
};

// Camera rays from `eye` through a square grid of n x n points around
// `target`, spread over `size`.
std::vector<line> grid(vec eye, vec target, float size, int n)
{
    std::vector<line> v;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            vec p = target + vec(size * ((i + 0.5f) / n - 0.5f), size * ((j + 0.5f) / n - 0.5f), 0);
            v.push_back(line(eye, p - eye));
        }
    return v;
}

void trace_all(benchmark::State &state, std::vector<line> const &lines)
{
    size_t i = 0;
    rgb sum(0, 0, 0);
    for (auto _ : state) {
        ray_primary r(lines[i]);
        rgb c;
        tracecol(r, c);
        sum += c;
        if (++i == lines.size()) i = 0;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// Six mirrors facing inwards: each camera ray makes the full ten levels of
// the default recursion.
void BM_GlassMirrorRoom(benchmark::State &state)
{
    scene_holder h;
    s_metalic mirror;
    h.put(new sh_box(vec(0, 0, 0), axis(), 10, 8, 12), &mirror);
    h.build();
    rng g(seed);
    std::vector<line> lines;
    for (int k = 0; k < 1024; k++)
        lines.push_back(line(vec(0.5f, 0.2f, -0.3f), vec(g.next() - 0.5f, g.next() - 0.5f, g.next() - 0.5f)));
    trace_all(state, lines);
}
BENCHMARK(BM_GlassMirrorRoom);

// A blurred mirror of a 2 x 2 grid inside a sphere (normals facing in, so
// every reflection stays above the surface), at a depth of 6: the rays
// multiply by four at every level.
void BM_GlassBlurredMirrorRoom(benchmark::State &state)
{
    scene_holder h;
    maxrays = 6;
    s_mblur mirror(0.1f, 2);
    h.put(new sh_insphere(vec(0, 0, 0), 10), &mirror);
    h.build();
    rng g(seed);
    std::vector<line> lines;
    for (int k = 0; k < 256; k++)
        lines.push_back(line(vec(0.5f, 0.2f, -0.3f), vec(g.next() - 0.5f, g.next() - 0.5f, g.next() - 0.5f)));
    trace_all(state, lines);
}
BENCHMARK(BM_GlassBlurredMirrorRoom);

// A solid glass sphere filling most of the view, over a floor.
void BM_GlassSphere(benchmark::State &state)
{
    scene_holder h;
    s_glass glass(1.5f);
    s_metalic floor;
    h.put(new sh_sphere(vec(0, 0, 0), 1), &glass);
    h.put(new sh_flatsurface(vec(0, 1, 0), vec(0, -1.5f, 0)), &floor);
    h.build();
    trace_all(state, grid(vec(0, 0, 5), vec(0, 0, 0), 2.2f, 64));
}
BENCHMARK(BM_GlassSphere);

// A triangular prism of dispersive glass, eight wavelengths per precise
// camera ray.
void BM_GlassDispersivePrism(benchmark::State &state)
{
    scene_holder h;
    s_dispglass glass(1.3f, 0.2f, (int)state.range(0));
    // Cross-section A(-1, 0), B(1, 0), C(0, 1.5), from z = -2 to 2; every
    // face's normal points outwards.
    vec A(-1, 0, -2), B(1, 0, -2), C(0, 1.5f, -2), Z(0, 0, 4);
    h.put(new sh_square(A, Z, B - A), &glass);
    h.put(new sh_square(A, C - A, Z), &glass);
    h.put(new sh_square(B, Z, C - B), &glass);
    h.put(new sh_triangle(A + Z, B + Z, C + Z), &glass);
    h.put(new sh_triangle(B, A, C), &glass);
    h.build();
    // Seen from the side, through the two slanted faces.
    std::vector<line> lines;
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++) {
            vec eye(-6, 0.5f, 0), p(0, 0.2f + 0.6f * i / 63, -1.5f + 3.0f * j / 63);
            lines.push_back(line(eye, p - eye));
        }
    trace_all(state, lines);
}
BENCHMARK(BM_GlassDispersivePrism)->Arg(1)->Arg(8);

// A diffuse gather of the default 200 rays under the sky, for scale.
void BM_GlassStatGather(benchmark::State &state)
{
    scene_holder h;
    texture white;
    s_stat stat(&white);
    h.put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), &stat);
    h.build();
    trace_all(state, grid(vec(0, 5, 5), vec(0, 0, 0), 2, 16));
}
BENCHMARK(BM_GlassStatGather);

} // namespace
