// The nearest-face query of a mesh read from an LWO2 terrain of 10^3 to 10^6
// faces: rays per second from a camera above it, in random order (every ray
// far from the last) and in picture order, and the random rays through the
// every-face loop at the small sizes for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_rng.h"
#include "geometry/shapes_mesh.h"
#include "mesh_lwo2.h"

namespace {

const unsigned long long seed = 0x9E3779B97F4A7C15ULL;

// One mesh per size, loaded once (with its listing kept off the console).
sh_trimesh &terrain(long faces)
{
    static std::map<long, std::unique_ptr<sh_trimesh>> made;
    auto it = made.find(faces);
    if (it != made.end()) return *it->second;
    char path[] = "/tmp/pellar-bench-mesh-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    if (!mesh_lwo2::write(path, mesh_lwo2::grid_for(faces))) std::abort();
    std::ostringstream quiet;
    std::streambuf *was = std::cout.rdbuf(quiet.rdbuf());
    sh_trimesh *m = new sh_trimesh(path, vec(0, 0, 0), axis());
    std::cout.rdbuf(was);
    std::remove(path);
    if (!m->ok()) std::abort();
    made[faces].reset(m);
    return *m;
}

// Rays from a camera position above the terrain's front edge towards random
// points of the terrain's box.
std::vector<line> camera_rays(int n)
{
    rng g(seed);
    std::vector<line> v;
    vec eye(0, -500, -1500);
    for (int i = 0; i < n; i++) {
        vec at(1000 * g.next() - 500, 200 * g.next() - 100, 1000 * g.next() - 500);
        v.push_back(line(eye, at - eye));
    }
    return v;
}

void BM_MeshQuery(benchmark::State &state)
{
    sh_trimesh &m = terrain(state.range(0));
    std::vector<line> rays = camera_rays(4096);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m.collide(rays[i], 0.0f));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = (double)m.nfaces;
    // How much of the mesh one ray meets.
    long tested = 0;
    for (line const &l : rays) {
        int f;
        m.tree.query(l, 0.0f, [&](int j, line const &L) { tested++; return m.faces[j].collide(L); }, f);
    }
    state.counters["tested/ray"] = (double)tested / (double)rays.size();
}

// The camera rays of a 640x480 picture of the terrain in the renderer's
// order, row by row: what a render asks of the mesh.
void BM_MeshQueryRaster(benchmark::State &state)
{
    sh_trimesh &m = terrain(state.range(0));
    vec eye(0, -700, -1200);
    // Looking at the terrain's middle, 640x480 pixels spread over it.
    vec fwd = vec(0, 0, 0) - eye, right(1, 0, 0);
    vec up = wersor(normal(fwd, right));
    fwd = wersor(fwd);
    int x = 0, y = 0;
    for (auto _ : state) {
        vec d = fwd + right * ((x - 320) / 600.0f) + up * ((240 - y) / 600.0f);
        benchmark::DoNotOptimize(m.collide(line(eye, d), 0.0f));
        if (++x == 640) {
            x = 0;
            if (++y == 480) y = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = (double)m.nfaces;
}

void BM_MeshQueryEveryFace(benchmark::State &state)
{
    sh_trimesh &m = terrain(state.range(0));
    std::vector<line> rays = camera_rays(4096);
    size_t i = 0;
    for (auto _ : state) {
        float best;
        benchmark::DoNotOptimize(m.nearest_face_all(rays[i], 0.0f, best));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["faces"] = (double)m.nfaces;
}

} // namespace

BENCHMARK(BM_MeshQuery)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_MeshQueryRaster)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_MeshQueryEveryFace)->Arg(1000)->Arg(10000);
