// The stack the stages trace on: a run deeper than the stack's cap traces as
// deep as the cap, and one level of recursion of every recursive surface
// kind fits in the bytes the stack reserves for it.
#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "language_probes.h"
#include "rendering/tracestack.h"
#include "rendering/world.h"
#include "stack_probe.h"

namespace {

// A ray from the origin straight at the first of two facing walls: every
// level of recursion is one more bounce (or pass) between them.
std::string facing_walls(std::string const &surface)
{
    return "texture red, color, (0.9, 0.3, 0.2);\n" + surface +
           "\nblend solid, total;\n"
           "shape w1, wall, (0,0,10), (0,0,-1);\nshape w2, wall, (0,0,-10), (0,0,1);\n"
           "object w1, s, solid;\nobject w2, s, solid;\nlight ambient, (0.1, 0.1, 0.1);\n";
}

// Stack bytes a primary ray used with the recursion limit at `depth`.
std::size_t stack_at_depth(int depth)
{
    maxrays = depth;
    maxacrays = depth + 1;
    return stack_used(
        [] {
            ray_primary r(line(vec(0, 0, 0), vec(0, 0, 1)));
            rgb c;
            r.tracecol(c);
        },
        std::size_t(48) << 20);
}

// Every kind that traces a further ray from inside its own call, with the
// two depths compared: kinds that trace one ray a level reach deep levels in
// linear time; the blur traces a grid of at least 2 x 2 rays a level, so its
// depths stay small (every path down the tree has the same frames, so the
// growth per level is the same at any depth).
struct recursive_kind {
    const char *surface;
    int d1, d2;
};
const recursive_kind recursive_kinds[] = {
    {"surface s, metalic;", 500, 1500},
    {"surface s, filtermetalic, red;", 500, 1500},
    {"surface s, blurmetalic, 0, 2;", 3, 7},
};

TEST(TraceStack, EveryLevelFitsTheBytesReservedForIt)
{
    std::size_t worst = 0;
    for (recursive_kind const &k : recursive_kinds) {
        const char *kind = k.surface;
        const int d1 = k.d1, d2 = k.d2;
        scene_run run = run_scene(facing_walls(kind));
        ASSERT_FALSE(run.failed) << kind << " code " << run.code;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(oct_tree.oct_init());
        testing::internal::GetCapturedStdout();
        std::size_t a = stack_at_depth(d1), b = stack_at_depth(d2);
        oct_tree.oct_exit();
        ASSERT_GT(a, 0u);
        ASSERT_GE(b, a) << kind;
        std::size_t per_level = (b - a) / (d2 - d1);
        std::cout << kind << " " << per_level << " bytes a level\n";
        if (per_level > worst) worst = per_level;
        // At least the frame of the trace itself: the walls do recurse.
        EXPECT_GT(per_level, 16u) << kind;
        // Half the reserve is margin.
        EXPECT_LE(2 * per_level, trace_level_bytes()) << kind;
    }
    std::cout << "largest: " << worst << " bytes a level; reserved " << trace_level_bytes() << "\n";
    reset_language();
}

TEST(TraceStack, StackSizeGrowsWithTheDepthUpToTheCap)
{
    EXPECT_EQ(trace_stack_bytes(0), trace_base_bytes);
    EXPECT_EQ(trace_stack_bytes(-5), trace_base_bytes);
    EXPECT_EQ(trace_stack_bytes(10), trace_base_bytes + 10 * trace_level_bytes());
    EXPECT_EQ(trace_stack_bytes(trace_depth_cap), trace_stack_bytes(2000000000));
}

// The limit is held at the cap while the stages run and given back after,
// also when they throw.
TEST(TraceStack, DepthIsCappedOnlyWhileTheStagesRun)
{
    reset_language();
    const int asked[] = {10, trace_depth_cap, trace_depth_cap + 1, 10000000};
    for (int a : asked) {
        maxrays = a;
        int seen = -1;
        EXPECT_EQ(run_on_trace_stack([&] {
                      seen = maxrays;
                      return 7;
                  }),
                  7);
        EXPECT_EQ(seen, a < trace_depth_cap ? a : trace_depth_cap);
        EXPECT_EQ(maxrays, a);
    }
    maxrays = 10000000;
    EXPECT_THROW(run_on_trace_stack([]() -> int { throw error(err_io); }), error);
    EXPECT_EQ(maxrays, 10000000);
    reset_language();
}

// The case from the field: two facing mirrors and recurse 10000000 ran the
// stack out. Now it traces to the cap and finishes.
TEST(TraceStack, FacingMirrorsWithAHugeRecursionFinish)
{
    std::string scene = "camera picture, 1, 1, 1, (0,0,0), <0,0,0>;\nantialias 25, 0;\nrecurse 10000000;\n" +
                        facing_walls("surface s, metalic;");
    cli_result r = run_pellar(scene, {"scene.scn"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(r.dir + "/rend.bmp").size(), 58u);
}

} // namespace
