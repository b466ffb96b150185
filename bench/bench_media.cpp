// The participating media: fading, the light-shaft march of one light over a
// scene of 100 spheres, the medium's in-scattering at a few probe counts and
// refinement depths, and the deposits of volume photons. Run: make bench &&
// build-bench/bench/pellar_bench --benchmark_filter='Fade|Volum'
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
#include "shading/blend.h"
#include "shading/enviroment.h"
#include "shading/lights.h"
#include "shading/surface.h"
#include "shading/texture.h"

namespace {

// 100 spheres in a slab below a point light; rays run along z under them.
struct sphere_world {
    std::vector<std::unique_ptr<shape>> shapes;
    surface plain;
    blend solid;
    sphere_world()
    {
        reset_world();
        rng g(88172645463325252ULL);
        for (int i = 0; i < 100; i++) {
            shapes.emplace_back(new sh_sphere(vec(g.next() * 200 - 100, 20 + g.next() * 40, g.next() * 400), 4));
            objs.add(new object_p(shapes.back().get(), &plain, &solid));
        }
        std::ostringstream sink;
        std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
        oct_tree.oct_init();
        std::cout.rdbuf(old);
    }
    ~sphere_world() { reset_world(); }
};

void fill(ray &r, float x, float t)
{
    r.origin = vec(x, 0, 0);
    r.direction = vec(0, 0, 1);
    r.t = t;
}

void BM_Fade(benchmark::State &state)
{
    ev_fade f(100.0f);
    ray r;
    rng g(5);
    rgb c(0.5f, 0.5f, 0.5f);
    for (auto _ : state) {
        r.t = 1 + g.next() * 300;
        c = rgb(0.5f, 0.5f, 0.5f);
        f.modifycol(&c, r);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Fade);

void BM_VolumetricMarch(benchmark::State &state)
{
    sphere_world w;
    l_point lamp(vec(0, 200, 200), rgb(1, 1, 1));
    int steps = (int)state.range(0);
    ev_volumetric v(&lamp, 1.0f, 1.0f, 400.0f / steps, 400.0f / steps, steps);
    ray r;
    rng g(9);
    for (auto _ : state) {
        fill(r, g.next() * 200 - 100, 1000);
        rgb c(0, 0, 0);
        v.modifycol(&c, r);
        benchmark::DoNotOptimize(c);
    }
    state.counters["steps"] = steps;
}
BENCHMARK(BM_VolumetricMarch)->Arg(16)->Arg(64);

// probes: the segments along the ray; the lamp's light varies along it, so
// depth 6 refines.
void BM_VolumeInScatter(benchmark::State &state)
{
    sphere_world w;
    lghts.add(new l_fadepoint(vec(0, 10, 200), rgb(1000, 1000, 1000)));
    t_color tex(rgb(0.01f, 0.01f, 0.01f));
    int probes = (int)state.range(0);
    ev_cvolumetric v(&tex, (int)state.range(1), 0.001f, 400.0f, 400.0f / probes, 1.0f, 1.0f);
    ray r;
    rng g(11);
    for (auto _ : state) {
        fill(r, g.next() * 20 - 10, 1000);
        rgb c(0, 0, 0);
        v.modifycol(&c, r);
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_VolumeInScatter)->Args({10, 1})->Args({10, 6})->Args({100, 1})->Args({100, 6});

void BM_VolumeDeposit(benchmark::State &state)
{
    reset_world();
    t_color tex(rgb(0.5f, 0.5f, 0.5f));
    ev_cvolumetric v(&tex, 1, 1.0f, 100.0f, 1.0f, 1.0f, 1.0f);
    ray r;
    r.ph_set(ph_caustic);
    r.ph_setpass(ph_causticspass);
    rgb p(1e-6f, 1e-6f, 1e-6f);
    for (auto _ : state) {
        if (volumepm.count > 4000000) volumepm.clear();
        fill(r, 0, 10);
        v.cmodifycol(&p, r);
    }
    state.counters["photons"] = benchmark::Counter((double)state.iterations() * 10, benchmark::Counter::kIsRate);
    reset_world();
}
BENCHMARK(BM_VolumeDeposit);

} // namespace
