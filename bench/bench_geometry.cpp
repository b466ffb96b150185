// Ray-shape intersections and octree queries over sphere scenes of growing
// size. Run: cmake -DPELLAR_BENCH=ON .. && make pellar_bench && bench/pellar_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_rng.h"
#include "geometry/objects.h"
#include "geometry/octree.h"
#include "geometry/shapes.h"
#include "program/world.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "shading/transmission.h"

namespace {

// Where this file's generators start.
const unsigned long long seed = 88172645463325252ULL;

// Returns n lines whose origin coordinates are g.next() scaled by extent and whose direction
// components are g.next() less 0.5, so directions are not unit length. The generator restarts from
// seed on every call, so equal n gives equal lines.
std::vector<line> random_lines(int n, float extent)
{
    rng g(seed);
    std::vector<line> v;
    for (int i = 0; i < n; i++) {
        vec o(g.next() * extent, g.next() * extent, g.next() * extent);
        vec d(g.next() - 0.5f, g.next() - 0.5f, g.next() - 0.5f);
        v.push_back(line(o, d));
    }
    return v;
}

template <class S> void shape_collide(benchmark::State &state, S &s)
{
    std::vector<line> lines = random_lines(1024, 4);
    // Each origin moves by (-2, -2, -2) and back four direction lengths along its line, centring
    // the cloud on shapes near the origin; origin (3, 1, 2) with direction (0.1, -0.2, 0.3)
    // becomes (0.6, -0.2, -1.2).
    for (line &l : lines) l.origin = l.origin - vec(2, 2, 2) - l.direction * 4;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.collide(lines[i], 0.1f));
        // The mask wraps the index because there are exactly 1024 lines, a power of two.
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Sphere(benchmark::State &state)
{
    sh_sphere s(vec(0, 0, 0), 1);
    shape_collide(state, s);
}
void BM_Triangle(benchmark::State &state)
{
    sh_triangle s(vec(-1, -1, 0), vec(1, -1, 0), vec(0, 1, 0.5f));
    shape_collide(state, s);
}
void BM_Box(benchmark::State &state)
{
    sh_box s(vec(0, 0, 0), HPB2axis(10, 20, 30), 1, 2, 1.5f);
    shape_collide(state, s);
}
void BM_Tube(benchmark::State &state)
{
    sh_tube s(vec(0, 0, -1), HPB2axis(10, 20, 30), 1, 2);
    shape_collide(state, s);
}
BENCHMARK(BM_Sphere);
BENCHMARK(BM_Triangle);
BENCHMARK(BM_Box);
BENCHMARK(BM_Tube);

// A cube of side 1000 filled with n spheres whose radius shrinks with the
// spacing, so that a ray crosses about the same number of spheres per unit
// of its length at every n.
struct sphere_scene {
    std::vector<std::unique_ptr<shape>> shapes;
    surface sf;
    blend bl;
    explicit sphere_scene(int n, int depth = 5)
    {
        reset_settings();
        oct_tree.setparams(depth, 14);
        objs.delall();
        rng g(seed);
        // The mean spacing is 1000 / cbrt(n), and the radius is a quarter of it: n = 1000 gives
        // 25, and n = 100000 gives about 5.39.
        float r = 0.25f * 1000.0f / std::cbrt((float)n);
        for (int i = 0; i < n; i++) {
            shapes.emplace_back(new sh_sphere(vec(g.next() * 1000, g.next() * 1000, g.next() * 1000), r));
            objs.add(new object_p(shapes.back().get(), &sf, &bl));
        }
        // oct_init writes to std::cout, so its output is swallowed here and the stream is restored
        // right after.
        std::ostringstream quiet;
        std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
        oct_tree.oct_init();
        std::cout.rdbuf(old);
    }
    ~sphere_scene()
    {
        // Puts back depth 5 so that a scene built later without a depth argument does not inherit
        // this one's.
        oct_tree.setparams(5, 14);
        oct_tree.oct_exit();
        objs.delall();
    }
};

// Arguments: sphere count, and the "otree" depth (5 by default).
void BM_OctreeNearestHit(benchmark::State &state)
{
    sphere_scene scene((int)state.range(0), (int)state.range(1));
    std::vector<line> lines = random_lines(4096, 1000);
    size_t i = 0, hits = 0;
    for (auto _ : state) {
        float t = oct_tree.collide(lines[i], 0.1f);
        // The hit% counter tracks how many lines hit anything, where a miss returns infinity.
        hits += t < infinity;
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit%"] = 100.0 * hits / state.iterations();
}
BENCHMARK(BM_OctreeNearestHit)->Args({100, 5})->Args({10000, 5})->Args({100000, 5})->Args({100000, 7});

void BM_OctreeShadow(benchmark::State &state)
{
    sphere_scene scene((int)state.range(0));
    std::vector<line> lines = random_lines(4096, 1000);
    // Segments of a tenth of the scene.
    for (line &l : lines) l.direction = wersor(l.direction) * 100.0f;
    size_t i = 0;
    for (auto _ : state) {
        // shadow::blend changes c through the pointer, so it is reset to white on every iteration.
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, lines[i], &c);
        benchmark::DoNotOptimize(c);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OctreeShadow)->Arg(100)->Arg(10000)->Arg(100000);

void BM_OctreeBuild(benchmark::State &state)
{
    for (auto _ : state) {
        // Building and destroying the scene both happen inside the timed loop, so the timing also
        // covers oct_exit and delall in the destructor.
        sphere_scene scene((int)state.range(0));
        benchmark::DoNotOptimize(oct_tree.root);
    }
}
BENCHMARK(BM_OctreeBuild)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
