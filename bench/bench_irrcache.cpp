// Irradiance-cache lookups over 10^3 to 10^5 records, filed on a plane (a
// floor seen by the camera) or through a volume, with radii chosen so that a
// point lies within about four records, as a gathering surface leaves them.
// Run: cmake -DPELLAR_BENCH=ON .. && make pellar_bench && bench/pellar_bench --benchmark_filter=Cache
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_rng.h"
#include "program/world.h"
#include "shading/irrcache.h"

namespace {

const unsigned long long seed = 0x9E3779B97F4A7C15ULL;
const float side = 200.0f; // the cache cube spans [-100, 100] on every axis
const float cover = 4.0f;  // records over a point, on average

vec spot(rng &g, bool plane)
{
    return vec(g.next() * side - side / 2, plane ? 0.0f : g.next() * side - side / 2,
               g.next() * side - side / 2);
}

// Mean radius for `cover` records over a point.
float mean_radius(int n, bool plane)
{
    if (plane) return std::sqrt(cover * side * side / (3.1415927f * n));
    return std::cbrt(cover * side * side * side / (4.0f / 3.0f * 3.1415927f * n));
}

void fill_cache(ioctree &t, int n, bool plane)
{
    cube c;
    c.x0 = c.y0 = c.z0 = -side / 2;
    c.x1 = c.y1 = c.z1 = side / 2;
    t.setcube(c);
    rng g(seed);
    float r0 = mean_radius(n, plane);
    for (int i = 0; i < n; i++) {
        vec p = spot(g, plane);
        // Radii spread over a factor 4 about the mean.
        float radius = r0 * std::exp2(2.0f * g.next() - 1.0f);
        illumdata *d = t.adata(radius, p);
        d->irradiance = rgb(g.next(), g.next(), g.next());
        d->surfnormal = vec(0, 1, 0);
        d->dist = radius / pm_a;
        for (int k = 0; k < 3; k++) {
            d->rotgrad[k] = vec(g.next(), 0, g.next());
            d->transgrad[k] = vec(g.next(), 0, g.next());
        }
    }
}

// Nodes a query enters and records it tests, counted by a walk of its own.
void walk_counts(ioctreenode const *n, vec const &q, double &nodes, double &tested)
{
    nodes += 1;
    for (illumdata const *d = n->head; d; d = d->next) tested += 1;
    for (ioctreenode const *c : n->children)
        if (c && c->reaches(q)) walk_counts(c, q, nodes, tested);
}

void search_bench(benchmark::State &state, bool plane)
{
    reset_settings();
    int n = (int)state.range(0);
    ioctree t;
    fill_cache(t, n, plane);
    rng g(seed + 1);
    std::vector<vec> queries;
    for (int i = 0; i < 4096; i++) queries.push_back(spot(g, plane));
    const vec up(0, 1, 0);
    double nodes = 0, tested = 0;
    for (vec const &q : queries) walk_counts(t.root, q, nodes, tested);
    state.counters["nodes"] = nodes / queries.size();
    state.counters["tested"] = tested / queries.size();
    size_t i = 0;
    double hits = 0;
    for (auto _ : state) {
        t.search(queries[i], up);
        hits += t.weight > 0;
        benchmark::DoNotOptimize(t.sum);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["answered"] = hits / state.iterations();
}

void BM_CacheSearchPlane(benchmark::State &state) { search_bench(state, true); }
void BM_CacheSearchSpace(benchmark::State &state) { search_bench(state, false); }

// The same queries answered by testing every record, for scale.
void BM_CacheSearchPlaneEveryRecord(benchmark::State &state)
{
    reset_settings();
    int n = (int)state.range(0);
    ioctree t;
    fill_cache(t, n, true);
    std::vector<illumdata const *> all;
    std::vector<ioctreenode const *> stack(1, t.root);
    while (!stack.empty()) {
        ioctreenode const *nd = stack.back();
        stack.pop_back();
        for (illumdata const *d = nd->head; d; d = d->next) all.push_back(d);
        for (ioctreenode const *c : nd->children)
            if (c) stack.push_back(c);
    }
    rng g(seed + 1);
    std::vector<vec> queries;
    for (int i = 0; i < 4096; i++) queries.push_back(spot(g, true));
    size_t i = 0;
    for (auto _ : state) {
        float w = 0;
        for (illumdata const *d : all) {
            vec v = queries[i] - d->pos;
            if (std::sqrt(skalar(v, v)) <= d->radius) w += 1;
        }
        benchmark::DoNotOptimize(w);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CacheFile(benchmark::State &state)
{
    reset_settings();
    int n = (int)state.range(0);
    for (auto _ : state) {
        ioctree t;
        fill_cache(t, n, true);
        benchmark::DoNotOptimize(t.root);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_CacheSearchPlane)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_CacheSearchSpace)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_CacheSearchPlaneEveryRecord)->RangeMultiplier(10)->Range(1000, 100000);
BENCHMARK(BM_CacheFile)->RangeMultiplier(10)->Range(1000, 100000);

} // namespace
