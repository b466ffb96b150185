// The radiosity stage's parts: cutting each shape kind into about a thousand
// patches, the doublet search (hashed against the plain scan, which must
// agree), the coefficient of one pair with and without the visibility walk,
// and one Gauss-Seidel sweep.
// Run: cmake -DPELLAR_BENCH=ON .. && make pellar_bench && bench/pellar_bench --benchmark_filter=Radiosity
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
#include "rendering/radiosity.h"
#include "shading/blends.h"
#include "shading/surfaces.h"
#include "shading/transmission.h"

namespace {

// One fixed seed feeds both the doublet patches and the sweep's matrix, so every run measures the
// same data.
const unsigned long long seed = 0x2545F4914F6CDD1DULL;

// ---- cutting ---------------------------------------------------------------------

// Each kind at a patch size that gives it roughly a thousand patches.
struct cut_case {
    const char *name;
    // Builds a fresh shape on each call; size is the patch size handed to discretize.
    std::unique_ptr<shape> (*make)();
    float size;
};

// Eight entries, picked by the benchmark argument through DenseRange(0, 7); a new case needs that
// range widened to match.
const cut_case cuts[] = {
    {"sphere", [] { return std::unique_ptr<shape>(new sh_sphere(vec(0, 0, 0), 10.0f)); }, 1.1f},
    {"square", [] { return std::unique_ptr<shape>(new sh_square(vec(0, 0, 0), vec(30, 0, 0), vec(0, 30, 0))); }, 1.0f},
    {"triangle", [] { return std::unique_ptr<shape>(new sh_triangle(vec(0, 0, 0), vec(40, 0, 0), vec(0, 40, 0))); },
     1.0f},
    {"circle", [] { return std::unique_ptr<shape>(new sh_circle(vec(0, 0, 1), vec(0, 0, 0), 10.0f)); }, 0.6f},
    {"tube", [] { return std::unique_ptr<shape>(new sh_tube(vec(0, 0, 0), axis(), 5.0f, 20.0f)); }, 0.8f},
    {"cone", [] { return std::unique_ptr<shape>(new sh_cone(vec(0, 0, 0), axis(), 5.0f, 2.0f, 20.0f)); }, 0.6f},
    {"paraboloid",
     [] { return std::unique_ptr<shape>(new sh_paraboloid(vec(0, 0, 0), axis(), 5.0f, 5.0f, 20.0f)); }, 0.6f},
    {"box", [] { return std::unique_ptr<shape>(new sh_box(vec(0, 0, 0), axis(), 10.0f, 10.0f, 10.0f)); }, 0.8f},
};

void BM_RadiosityDiscretize(benchmark::State &state)
{
    cut_case const &c = cuts[state.range(0)];
    std::unique_ptr<shape> s = c.make();
    // Called with no buffer it only counts the patches; a count of zero or less means the shape
    // cannot be cut at this size, and the case is skipped.
    int n = s->discretize(nullptr, c.size);
    if (n <= 0) {
        state.SkipWithError("the shape does not cut");
        return;
    }
    // Sized from the count up front, so the filling call inside the loop writes exactly n patches.
    std::vector<e_subfacedata> buf((size_t)n);
    for (auto _ : state) {
        // Counted, then filled, as the stage does.
        benchmark::DoNotOptimize(s->discretize(nullptr, c.size));
        benchmark::DoNotOptimize(s->discretize(buf.data(), c.size));
        // Keeps the patches written into buf from being dropped as unused.
        benchmark::ClobberMemory();
    }
    state.SetLabel(c.name);
    state.counters["patches"] = n;
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RadiosityDiscretize)->DenseRange(0, 7);

// ---- doublets ----------------------------------------------------------------------

// Patches of a room cut twice over, as two objects sharing walls leave
// them: every second patch has a twin at the same place.
std::vector<e_subfacedata> twinned(int n)
{
    rng g(seed);
    std::vector<e_subfacedata> p((size_t)n);
    for (int i = 0; i < n; i++) {
        e_subfacedata &e = p[(size_t)i];
        // Odd indices copy the whole previous patch, position included, so the twin sits at
        // exactly the same place; with an odd n the last patch has no twin.
        if (i % 2 == 1) {
            e = p[(size_t)i - 1];
            continue;
        }
        e.position = vec(g.next() * 100, g.next() * 100, g.next() * 100);
        // A face of 0 gives the normal (1, 0, 0), 1 gives (0, 1, 0), and 2 to 5 all give (0, 0,
        // 1).
        int face = (int)(g.next() * 6);
        e.facenormal = vec(face == 0 ? 1.0f : 0.0f, face == 1 ? 1.0f : 0.0f, face >= 2 ? 1.0f : 0.0f);
        float c = g.next() < 0.5f ? 0.8f : 0.2f;
        e.reflectance = rgb(c, c, c);
        e.area = 1.0f;
    }
    return p;
}

void doublets(benchmark::State &state, bool hashed)
{
    int n = (int)state.range(0);
    std::vector<e_subfacedata> p = twinned(n);
    std::vector<int64_t> a, b;
    // Both searches run once on the same patches with the tolerance 0.1 and are compared entry by
    // entry; timings are reported only when they agree.
    find_doublets(p.data(), n, 0.1f, a);
    find_doublets_scan(p.data(), n, 0.1f, b);
    if (a != b) {
        state.SkipWithError("the hashed search and the scan disagree");
        return;
    }
    for (auto _ : state) {
        if (hashed) find_doublets(p.data(), n, 0.1f, a);
        else find_doublets_scan(p.data(), n, 0.1f, a);
        benchmark::DoNotOptimize(a.data());
    }
    int64_t d = 0;
    // Only the entries that are not negative are counted as doublets.
    for (int64_t m : a) d += m >= 0;
    state.counters["doublets"] = (double)d;
    state.SetItemsProcessed(state.iterations() * n);
}
void BM_RadiosityDoubletsHashed(benchmark::State &state) { doublets(state, true); }
void BM_RadiosityDoubletsScan(benchmark::State &state) { doublets(state, false); }
BENCHMARK(BM_RadiosityDoubletsHashed)->Arg(1000)->Arg(10000);
BENCHMARK(BM_RadiosityDoubletsScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// ---- coefficients ---------------------------------------------------------------

// A room of six walls with a box and a sphere inside, indexed; patch pairs
// across the room, most facing each other.
struct room {
    std::vector<std::unique_ptr<shape>> shapes;
    surface sf;
    b_total bl;
    std::vector<e_subfacedata> p;
    room()
    {
        // Settings are reset and the object list is emptied, so the octree indexes this room's
        // eight shapes and nothing else.
        reset_settings();
        objs.delall();
        vec X(100, 0, 0), Y(0, 100, 0), Z(0, 0, 100), O(0, 0, 0);
        shape *walls[] = {new sh_square(O, Y, X),     new sh_square(O, Z, Y),     new sh_square(O, X, Z),
                          new sh_square(O + Z, X, Y), new sh_square(O + X, Y, Z), new sh_square(O + Y, Z, X),
                          new sh_box(vec(50, 30, 50), axis(), 20, 20, 20), new sh_sphere(vec(30, 70, 40), 12)};
        for (shape *s : walls) {
            shapes.emplace_back(s);
            objs.add(new object_p(s, &sf, &bl));
            int n = s->discretize(nullptr, 10.0f);
            // Each shape is counted first, then filled in place after the patches of the shapes
            // before it, so p holds every shape's patches in order.
            size_t at = p.size();
            p.resize(at + (size_t)n);
            s->discretize(p.data() + at, 10.0f);
        }
        std::ostringstream quiet;
        // The octree's progress output goes to a discarded stream and is restored afterwards,
        // keeping it off the report.
        std::streambuf *old = std::cout.rdbuf(quiet.rdbuf());
        oct_tree.oct_init();
        std::cout.rdbuf(old);
    }
    ~room()
    {
        // The octree is torn down before the objects it indexes are deleted.
        oct_tree.oct_exit();
        objs.delall();
    }
};

void coefficients(benchmark::State &state, bool visibility)
{
    room r;
    size_t n = r.p.size();
    // i steps by 1 and j by 7, wrapping modulo n, so the pairs keep changing; with n = 100, (0,
    // 50) is followed by (1, 57), and j = 99 wraps to 6.
    size_t i = 0, j = n / 2, facing = 0;
    float sum = 0;
    for (auto _ : state) {
        e_subfacedata const &a = r.p[i], &b = r.p[j];
        float F = form_factor(a, b);
        // The visibility walk runs only for pairs with a positive form factor. The ray goes from b
        // towards a, starting with white, and F is scaled by the red channel that is left.
        if (visibility && F > 0.0f) {
            rgb v(1, 1, 1);
            shadow::blend(oct_tree, line(b.position, a.position - b.position), &v);
            F *= v.red;
            facing++;
        }
        sum += F;
        if (++i == n) i = 0;
        j += 7;
        if (j >= n) j -= n;
    }
    benchmark::DoNotOptimize(sum);
    state.counters["patches"] = (double)n;
    // kAvgIterations divides by the iteration count, giving the share of pairs that were walked.
    if (visibility) state.counters["walked"] = benchmark::Counter((double)facing, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
void BM_RadiosityPairNoVisibility(benchmark::State &state) { coefficients(state, false); }
void BM_RadiosityPairWithVisibility(benchmark::State &state) { coefficients(state, true); }
BENCHMARK(BM_RadiosityPairNoVisibility);
BENCHMARK(BM_RadiosityPairWithVisibility);

// ---- one sweep ------------------------------------------------------------------------

void BM_RadiositySweep(benchmark::State &state)
{
    int64_t n = state.range(0);
    // The block is declared before m, so it outlives the matrix that works in it.
    std::unique_ptr<float[]> block(new float[(size_t)gs_matrix::factors(n)]);
    gs_matrix m(block.get(), n);
    std::vector<e_subfacedata> p((size_t)n);
    rng g(seed);
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = i + 1; j < n; j++) m.shared[gs_matrix::at(i, j)] = -0.5f * g.next() / (float)n;
    for (int64_t i = 0; i < n; i++) {
        p[(size_t)i].emission = rgb(g.next(), g.next(), g.next());
        p[(size_t)i].reflectance = rgb(0.8f, 0.7f, 0.6f);
        // The diagonal, as the fill keeps it: one whole coefficient a row.
        m.wholes.push_back(gs_matrix::whole{i, rgb(1.0f, 1.0f, 1.0f)});
        // Setting rowfirst[i + 1] = i + 1 gives row i exactly the one whole pushed just before it.
        m.rowfirst[(size_t)i + 1] = i + 1;
    }
    // The first solve runs once, outside the timed loop; each timed iteration is one further
    // sweep.
    m.firstsolve(p.data());
    for (auto _ : state) {
        m.solve(p.data());
        benchmark::DoNotOptimize(m.solution.data());
    }
    // A sweep is counted as n * n items, for example a million per iteration at n = 1000.
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_RadiositySweep)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace
