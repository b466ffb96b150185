// Photon maps: storing and building the tree, and the radius searches, over
// photons spread through space and over photons on one plane (where every
// third split cannot prune). Run: make bench && build-bench/bench/pellar_bench
// --benchmark_filter=Photon
#include <benchmark/benchmark.h>

#include <cfloat>
#include <iostream>
#include <sstream>
#include <vector>

#include "bench_rng.h"
#include "program/world.h"
#include "shading/photonmap.h"

namespace {

const unsigned long long seed = 2463534242ULL;

// Photons in the cube [0, 1000]^3, or on the plane y = 0 over [0, 1000]^2.
std::vector<vec> positions(int n, bool plane)
{
    rng g(seed);
    std::vector<vec> v;
    v.reserve((size_t)n);
    for (int i = 0; i < n; i++) {
        float x = g.next() * 1000.0f, y = g.next() * 1000.0f, z = g.next() * 1000.0f;
        v.push_back(plane ? vec(x, 0.0f, z) : vec(x, y, z));
    }
    return v;
}

void store(photonmap &m, std::vector<vec> const &v)
{
    m.clear();
    for (vec const &p : v) {
        photon *ph = m.add();
        ph->pos = p;
        ph->power = rgb(1e-6f, 1e-6f, 1e-6f);
    }
}

// The stage's progress lines stay off the benchmark's report.
struct silence {
    std::ostringstream sink;
    std::streambuf *old;
    silence() : old(std::cout.rdbuf(sink.rdbuf())) {}
    ~silence() { std::cout.rdbuf(old); }
};

// With near, the map's near tree is built at once rather than once its
// walks have paid for it; without, it is refused (as when the budget
// leaves no room for it) and the searches always walk.
photonmap &shared_map(int n, bool plane, bool precached, bool near = true)
{
    static photonmap m;
    static int built_n = -1;
    static int built_kind = -1;
    int kind = (plane ? 1 : 0) + (precached ? 2 : 0) + (near ? 4 : 0);
    if (built_n != n || built_kind != kind) {
        silence s;
        store(m, positions(n, plane));
        m.kdize();
        if (!near) photonmap_fail_allocation(0);
        m.buildnear();
        photonmap_fail_allocation(-1);
        if (precached) m.precache(4, ph_info(5, 5, 1, 1));
        built_n = n;
        built_kind = kind;
    }
    return m;
}

std::vector<vec> queries(bool plane)
{
    std::vector<vec> q = positions(1024, plane);
    for (vec &p : q) p = p + vec(0.37f, 0.0f, 0.71f);
    return q;
}

// The tree alone, or storing the photons as well (the target: a million
// photons stored, the tree built and the photons relocated within a second).
void kdbuild(benchmark::State &state, bool plane, bool withstore)
{
    int n = (int)state.range(0);
    std::vector<vec> v = positions(n, plane);
    photonmap m;
    silence s;
    for (auto _ : state) {
        if (!withstore) state.PauseTiming();
        store(m, v);
        if (!withstore) state.ResumeTiming();
        benchmark::DoNotOptimize(m.kdize());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_PhotonStoreAndBuild(benchmark::State &state, bool plane) { kdbuild(state, plane, true); }
void BM_PhotonKdBuild(benchmark::State &state, bool plane) { kdbuild(state, plane, false); }

// The near tree over a built map: what the walks pay for before a map
// builds it.
void BM_PhotonNearBuild(benchmark::State &state, bool plane)
{
    int n = (int)state.range(0);
    std::vector<vec> v = positions(n, plane);
    photonmap m;
    silence s;
    for (auto _ : state) {
        state.PauseTiming();
        store(m, v);
        m.kdize();
        state.ResumeTiming();
        benchmark::DoNotOptimize(m.buildnear());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// findn with the caustic settings, then its cone sum, as the caustic
// estimate does; walked: without the near tree.
void findn(benchmark::State &state, bool plane, bool near)
{
    reset_settings();
    photonmap &m = shared_map((int)state.range(0), plane, false, near);
    std::vector<vec> q = queries(plane);
    size_t i = 0;
    long found = 0;
    for (auto _ : state) {
        m.findn(q[i++ & 1023], phc_info);
        rgb s;
        m.sumrange(&s);
        found += m.found;
        benchmark::DoNotOptimize(s);
    }
    state.counters["found"] = benchmark::Counter((double)found / (double)state.iterations());
}
void BM_PhotonFindn(benchmark::State &state, bool plane) { findn(state, plane, true); }
void BM_PhotonFindnWalked(benchmark::State &state, bool plane) { findn(state, plane, false); }

void BM_PhotonCausticsadd(benchmark::State &state, bool plane)
{
    reset_settings();
    photonmap &m = shared_map((int)state.range(0), plane, false);
    std::vector<vec> q = queries(plane);
    size_t i = 0;
    rgb out(0, 0, 0);
    for (auto _ : state) {
        m.causticsadd(&out, q[i++ & 1023], phc_testsphere, phc_info);
        benchmark::DoNotOptimize(out);
    }
}

void BM_PhotonNearestPrecached(benchmark::State &state, bool plane)
{
    reset_settings();
    photonmap &m = shared_map((int)state.range(0), plane, true);
    std::vector<vec> q = queries(plane);
    size_t i = 0;
    rgb out(0, 0, 0);
    ph_info near(5, 50, 5, 1);
    for (auto _ : state) {
        m.getprecached(&out, q[i++ & 1023], near, phg_info, pmg_divider);
        benchmark::DoNotOptimize(out);
    }
}

void sizes(benchmark::internal::Benchmark *b) { b->Arg(10000)->Arg(100000)->Arg(1000000); }

BENCHMARK_CAPTURE(BM_PhotonStoreAndBuild, space, false)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonStoreAndBuild, plane, true)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonKdBuild, space, false)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonKdBuild, plane, true)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonNearBuild, space, false)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonNearBuild, plane, true)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PhotonFindn, space, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonFindn, plane, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonFindnWalked, space, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonFindnWalked, plane, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonCausticsadd, space, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonCausticsadd, plane, true)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonNearestPrecached, space, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PhotonNearestPrecached, plane, true)->Apply(sizes);

} // namespace
