// Area lights and shadow maps: one query of the luminous square (at the
// defaults, with a forced depth of 4, in a penumbra), one patch-light set
// query of 11 and of 200 samples, a shadow-map lookup and a map's render,
// over a field of spheres. Run: make bench && build-bench/bench/pellar_bench
// --benchmark_filter='Adaptive|PatchLight|ShadowMap'
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "bench_rng.h"
#include "geometry/objects.h"
#include "geometry/shapes.h"
#include "program/world.h"
#include "shading/blends.h"
#include "shading/lights_area.h"
#include "shading/shadowmap.h"
#include "shading/surface.h"
#include "shading/texture.h"

namespace {

struct field {
    std::vector<std::unique_ptr<shape>> shapes;
    surface plain;
    b_total solid;
    int built = -1;

    // n spheres of radius 2 in [0, 200] x [10, 60] x [0, 200] over nothing.
    void build(int n)
    {
        if (built == n) return;
        reset_world();
        shapes.clear();
        rng g(88172645463325252ULL);
        for (int i = 0; i < n; i++) {
            vec c(g.next() * 200.0f, 10.0f + g.next() * 50.0f, g.next() * 200.0f);
            shapes.emplace_back(new sh_sphere(c, 2.0f));
            objs.add(new object_p(shapes.back().get(), &plain, &solid));
        }
        std::ostringstream sink;
        std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
        oct_tree.oct_init();
        std::cout.rdbuf(old);
        built = n;
    }
};

field &scene(int n)
{
    static field f;
    f.build(n);
    return f;
}

// A 20 x 20 lamp at height 100 over the field's middle, emitting down.
l_adaptive *lamp(int recmax, int recmin)
{
    static t_color glow(rgb(10, 10, 10));
    return new l_adaptive(vec(90, 100, 90), vec(90, 100, 110), vec(110, 100, 90), vec(110, 100, 110),
                          1.0f / 1024.0f, &glow, recmax, recmin);
}

// Floor points under the field; in the penumbra of some sphere for most.
std::vector<vec> floor_points()
{
    rng g(12345);
    std::vector<vec> v;
    for (int i = 0; i < 256; i++) v.push_back(vec(50.0f + g.next() * 100.0f, 0.0f, 50.0f + g.next() * 100.0f));
    return v;
}

void BM_AdaptiveLight(benchmark::State &st)
{
    scene((int)st.range(0));
    bool forced = st.range(1) != 0;
    std::unique_ptr<l_adaptive> l(forced ? lamp(5, 4) : lamp(6, 1));
    std::vector<vec> pts = floor_points();
    size_t i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(l->colpnt(pts[i++ & 255])->red);
    }
}
BENCHMARK(BM_AdaptiveLight)->Args({100, 0})->Args({100, 1})->Args({10000, 0});

// Members: l_fadedpoint patches of the lamp, 32 x 32.
void BM_PatchLightSet(benchmark::State &st)
{
    scene(100);
    int samples = (int)st.range(0);
    l_set2 s(1025, samples - 1, samples, -1.0f);
    for (int a = 0; a < 32; a++)
        for (int b = 0; b < 32; b++)
            s.add(new l_fadedpoint(vec(90.0f + a * 0.625f, 100, 90.0f + b * 0.625f), vec(0, -1, 0), rgb(1, 1, 1)));
    std::vector<vec> pts = floor_points();
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(s.colpnt(pts[i++ & 255])->red);
    st.SetItemsProcessed(st.iterations() * samples);
}
BENCHMARK(BM_PatchLightSet)->Arg(11)->Arg(200);

void BM_ShadowMapLookup(benchmark::State &st)
{
    scene((int)st.range(0));
    static shadowmap m(vec(100, 150, 100), 360, 180);
    m.render();
    l_shadowmap l(&m, rgb(1, 1, 1));
    std::vector<vec> pts = floor_points();
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(l.colpnt(pts[i++ & 255])->red);
}
BENCHMARK(BM_ShadowMapLookup)->Arg(100)->Arg(10000);

void BM_PointLightBeside(benchmark::State &st)
{
    scene((int)st.range(0));
    l_point l(vec(100, 150, 100), rgb(1, 1, 1));
    std::vector<vec> pts = floor_points();
    size_t i = 0;
    for (auto _ : st) benchmark::DoNotOptimize(l.colpnt(pts[i++ & 255])->red);
}
BENCHMARK(BM_PointLightBeside)->Arg(100)->Arg(10000);

void BM_ShadowMapRender(benchmark::State &st)
{
    scene((int)st.range(0));
    shadowmap m(vec(100, 150, 100), 360, 180);
    for (auto _ : st) benchmark::DoNotOptimize(m.render());
}
BENCHMARK(BM_ShadowMapRender)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
