// The second build beside the common one, in process: a scene lit by a
// luminous triangle (its patch-light set), rendered with either build's
// stages; the two builds' volume effects over the same picture; a scene with
// nothing that differs, to see that the stages' rules cost nothing; and the
// patch-light query alone. Arg 0 is the common build, 1 the second one.
// Run: make bench && build-bench/bench/pellar_bench --benchmark_filter='Morphos'
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/octree.h"
#include "geometry/ray.h"
#include "language/parsescene.h"
#include "morphos/rendering.h"
#include "morphos/shading.h"
#include "program/program.h"
#include "program/world.h"
#include "rendering/render.h"
#include "rendering/scene.h"
#include "shading/enviroment.h"
#include "shading/lights_area.h"
#include "shading/texture.h"

namespace {

// A floor, a mirror ball and a luminous triangle above them; reflected rays
// lose their precision flag (arecurse 1), so the set's answer to them is
// where the builds part.
const char *const LAMP_SCENE = "camera picture, 48, 32, 40, (0, -60, -200), <0, -10, 0>;\n"
                               "outputto \"/tmp/pellar_bench_morphos.bmp\";\n"
                               "texture grey, color, (0.8, 0.8, 0.8);\n"
                               "texture glow, color, (40, 38, 34);\n"
                               "surface floor, shaded, grey;\nsurface lamp, light, glow;\n"
                               "surface mirror, metalic;\nblend solid, total;\n"
                               "shape ground, wall, (0, 0, 0), (0, -1, 0);\n"
                               "shape ball, sphere, (0, -30, 0), 30;\n"
                               "shape tri, triangle, (-40, -150, -40), (0, -150, 40), (40, -150, -40);\n"
                               "object ground, floor, solid;\nobject ball, mirror, solid;\nobject tri, lamp, solid;\n"
                               "arecurse 1;\nantialias uniform, 0.1, 0;\n";

// The same without the lamp, under a point light: every pixel darker than 1.
const char *const PLAIN_SCENE = "camera picture, 96, 64, 80, (0, -60, -200), <0, -10, 0>;\n"
                                "outputto \"/tmp/pellar_bench_morphos.bmp\";\n"
                                "texture grey, color, (0.8, 0.8, 0.8);\n"
                                "surface floor, shaded, grey;\nsurface mirror, metalic;\nblend solid, total;\n"
                                "shape ground, wall, (0, 0, 0), (0, -1, 0);\n"
                                "shape ball, sphere, (0, -30, 0), 30;\n"
                                "object ground, floor, solid;\nobject ball, mirror, solid;\n"
                                "light point, (0, -200, -100), (0.5, 0.5, 0.5);\nlight ambient, (0.1, 0.1, 0.1);\n";

// A parsed scene with its octree and area lights, made with one build's
// stages; the text outlives it (symbols point into it).
struct staged_scene {
    std::vector<char> text;
    program_parts parts;
    program_parts const *saved;
    std::ostringstream sink;
    std::streambuf *old;

    staged_scene(const char *scene, int build) : parts(build ? morphos::stages() : standard_build.stages)
    {
        saved = parts_in_force;
        parts_in_force = &parts;
        old = std::cout.rdbuf(sink.rdbuf());
        reset_world();
        text.assign(scene, scene + std::string(scene).size() + 1);
        parsescene(text.data());
        parts.oct_init();
        parts.plannar_init();
    }
    ~staged_scene()
    {
        reset_world();
        std::cout.rdbuf(old);
        parts_in_force = saved;
    }
    int render()
    {
        sink.str("");
        scene query;
        return render_scene(query);
    }
};

void BM_MorphosLuminousTriangle(benchmark::State &state)
{
    staged_scene s(LAMP_SCENE, (int)state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(s.render());
    state.counters["pixels"] =
        benchmark::Counter((double)scene_camera.width * scene_camera.height, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MorphosLuminousTriangle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each build's volume effect over the plain picture: the common one with
// segments of 500 up to 10000 and no refinement, this build's own.
void BM_MorphosVolumePicture(benchmark::State &state)
{
    int build = (int)state.range(0);
    staged_scene s(PLAIN_SCENE, build);
    t_color tex(rgb(1, 1, 1));
    if (build)
        envs.add(morphos::make_volume(&tex));
    else
        envs.add(new ev_cvolumetric(&tex, 1, 1.0f, 10000.0f, 500.0f, 500.0f, 100.0f));
    for (auto _ : state) benchmark::DoNotOptimize(s.render());
}
BENCHMARK(BM_MorphosVolumePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Nothing that differs: the first pass and the grid pass (no pixel reaches
// 1, so both rules mark the same pixels).
void BM_MorphosPlainPicture(benchmark::State &state)
{
    staged_scene s(PLAIN_SCENE, (int)state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(s.render());
}
BENCHMARK(BM_MorphosPlainPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One query of the triangle's patch-light set without the precision flag.
void BM_MorphosPatchQuery(benchmark::State &state)
{
    staged_scene s(LAMP_SCENE, (int)state.range(0));
    l_set2 *set = nullptr;
    for (light *l = lghts.firsto(); l; l = lghts.nexto())
        if ((set = dynamic_cast<l_set2 *>(l))) break;
    if (!set) {
        state.SkipWithError("no patch-light set");
        return;
    }
    float x = 0;
    for (auto _ : state) {
        x = x > 50 ? -50 : x + 1.7f;
        benchmark::DoNotOptimize(set->colpnt(vec(x, -1, x * 0.5f), 0));
    }
    state.counters["members"] = set->count;
}
BENCHMARK(BM_MorphosPatchQuery)->Arg(0)->Arg(1);

// Volume photons left by caustic photon rays of 10000 (20 each).
void BM_MorphosVolumeDeposit(benchmark::State &state)
{
    reset_world();
    t_color tex(rgb(1, 1, 1));
    morphos::ev_cvolumetric v(&tex);
    ray r;
    r.origin = vec(0, 0, 0);
    r.direction = vec(0, 0, 1);
    r.t = 10000;
    r.ph_set(ph_caustic);
    r.ph_setpass(ph_causticspass);
    rgb p(1, 1, 1);
    for (auto _ : state) {
        if (volumepm.count > 4000000) volumepm.clear();
        v.cmodifycol(&p, r);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 20);
    reset_world();
}
BENCHMARK(BM_MorphosVolumeDeposit);

} // namespace
