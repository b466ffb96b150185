// The stack the stages trace on: a run deeper than the stack's cap traces as
// deep as the cap, and one level of recursion of every recursive surface
// kind, and one level of every kind of shape nesting, fits in the bytes the
// stack reserves for it.
#include <gtest/gtest.h>

#include <string>

#include "cli_harness.h"
#include "geometry/octree.h"
#include "geometry/ray.h"
#include "geometry/shapes_csg.h"
#include "language_probes.h"
#include "program/world.h"
#include "rendering/tracestack.h"
#include "shading/trace.h"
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

// Stack bytes a primary ray used with the recursion limit at `depth`, on a
// probe stack of `bytes`.
std::size_t stack_at_depth(int depth, std::size_t bytes = std::size_t(48) << 20)
{
    maxrays = depth;
    maxacrays = depth + 1;
    return stack_used(
        [] {
            ray_primary r(line(vec(0, 0, 0), vec(0, 0, 1)));
            rgb c;
            tracecol(r, c);
        },
        bytes);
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
    reset_world();
}

TEST(TraceStack, StackSizeGrowsWithTheDepthUpToTheCap)
{
    EXPECT_EQ(trace_stack_bytes(0, 0), trace_base_bytes);
    EXPECT_EQ(trace_stack_bytes(-5, -5), trace_base_bytes);
    EXPECT_EQ(trace_stack_bytes(10, 0), trace_base_bytes + 10 * trace_level_bytes());
    EXPECT_EQ(trace_stack_bytes(0, 10), trace_base_bytes + 10 * shape_level_bytes());
    EXPECT_EQ(trace_stack_bytes(10, 20), trace_base_bytes + 10 * trace_level_bytes() + 20 * shape_level_bytes());
    EXPECT_EQ(trace_stack_bytes(trace_depth_cap, 0), trace_stack_bytes(2000000000, 0));
    EXPECT_EQ(trace_stack_bytes(0, max_shape_nesting), trace_stack_bytes(0, 2000000000));
}

// The limit is held at the cap while the stages run and given back after,
// also when they throw.
TEST(TraceStack, DepthIsCappedOnlyWhileTheStagesRun)
{
    reset_world();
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
    reset_world();
}

// A ball at (0, 0, 10) under `levels` nodes of one kind, each over the node
// below and a second shape, seen by a mirror from a facing wall: the ray
// from the origin goes down the whole chain at every bounce, and the mirror
// saves and restores the chain's state.
std::string nested_ball(const char *kind, int levels)
{
    std::string s = "texture red, color, (0.9, 0.3, 0.2);\nsurface s, metalic;\nblend solid, total;\n"
                    "shape n0, sphere, (0,0,10), 2;\nshape far, sphere, (0,50,0), 1;\n";
    bool wrapper = std::string(kind) == "neg" || std::string(kind) == "sside";
    // The difference takes away a ball off the ray; the others combine the
    // ball with itself.
    std::string second = std::string(kind) == "sub2" ? "far" : "n0";
    for (int i = 1; i <= levels; i++) {
        s += "shape n" + std::to_string(i) + ", " + kind + ", n" + std::to_string(i - 1);
        s += wrapper ? ";\n" : ", " + second + ";\n";
    }
    s += "shape w, wall, (0,0,-10), (0,0,1);\nobject n" + std::to_string(levels) +
         ", s, solid;\nobject w, s, solid;\nlight point, (0,0,-5), (1,1,1);\n";
    return s;
}

// Stack bytes of a primary ray straight at the ball under `levels` nodes.
std::size_t stack_through(const char *kind, int levels)
{
    scene_run run = run_scene(nested_ball(kind, levels));
    EXPECT_FALSE(run.failed) << kind << " code " << run.code;
    if (run.failed) return 0;
    testing::internal::CaptureStdout();
    bool ok = oct_tree.oct_init();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    std::size_t used = stack_at_depth(3, std::size_t(8) << 20);
    oct_tree.oct_exit();
    return used;
}

TEST(TraceStack, EveryShapeNestingLevelFitsTheBytesReservedForIt)
{
    const char *kinds[] = {"and2", "or2", "sub2", "neg", "sside"};
    const int d1 = 200, d2 = 600;
    std::size_t worst = 0;
    for (const char *kind : kinds) {
        std::size_t a = stack_through(kind, d1), b = stack_through(kind, d2);
        ASSERT_GT(a, 0u) << kind;
        ASSERT_GE(b, a) << kind;
        std::size_t per_level = (b - a) / (d2 - d1);
        std::cout << kind << " " << per_level << " bytes a level\n";
        if (per_level > worst) worst = per_level;
        // At least a return address: the chain is walked call by call.
        EXPECT_GE(per_level, 8u) << kind;
        // Half the reserve is margin.
        EXPECT_LE(2 * per_level, shape_level_bytes()) << kind;
    }
    std::cout << "largest: " << worst << " bytes a level; reserved " << shape_level_bytes() << "\n";
    reset_world();
}

// The deepest chain the bound allows renders: a ball under an even number of
// "neg" wrappers, or under Boolean nodes each joining or cutting the node
// below with the ball itself, is the ball, byte for byte. (A wrapper's level
// takes so little stack that the deepest chain of them fits in the stack's
// fixed part; a Boolean node's level does not.) One level more is refused
// at its line.
TEST(TraceStack, DeepestNestingRendersAndOneMoreIsRefused)
{
    const std::string head = "camera picture, 3, 2, 40, (0,0,0), <0,0,0>;\nantialias 0, 0;\n"
                             "texture red, color, (0.9, 0.3, 0.2);\nsurface s, shaded, red;\n"
                             "blend solid, total;\nshape n0, sphere, (0,0,10), 3;\n";
    const std::string tail = "light point, (0,0,-5), (1,1,1);\n";
    static_assert(max_shape_nesting % 2 == 0, "an even chain turns the normals back");
    cli_result plain = run_pellar(head + "object n0, s, solid;\n" + tail, {"scene.scn"});
    ASSERT_EQ(plain.status, 0) << plain.out;
    std::string want = read_file(plain.dir + "/rend.bmp");
    EXPECT_EQ(want.size(), 54u + 2 * 12u);

    const char *chains[] = {"neg", "or2 and2"};
    for (const char *kinds : chains) {
        SCOPED_TRACE(kinds);
        bool wrapper = std::string(kinds) == "neg";
        std::string chain;
        for (int i = 1; i <= max_shape_nesting; i++) {
            chain += "shape n" + std::to_string(i) + ", ";
            chain += wrapper ? "neg, n" + std::to_string(i - 1) + ";\n"
                             : (i % 2 ? "or2, n" : "and2, n") + std::to_string(i - 1) + ", n0;\n";
        }
        std::string top = "n" + std::to_string(max_shape_nesting);

        cli_result deep = run_pellar(head + chain + "object " + top + ", s, solid;\n" + tail, {"scene.scn"});
        ASSERT_EQ(deep.status, 0) << deep.out.substr(0, 400);
        EXPECT_EQ(read_file(deep.dir + "/rend.bmp"), want);

        std::string more = "shape over, or2, n0, " + top + ";";
        cli_result refused = run_pellar(head + chain + more + "\n" + tail, {"scene.scn"});
        EXPECT_EQ(refused.status, 1);
        std::string report = "\n!!! Line " + std::to_string(6 + max_shape_nesting + 1) + "\n!!! " + more + "\n!!! " +
                             std::string(more.size(), ' ') + "^\n!!! No memory\n";
        ASSERT_GE(refused.out.size(), report.size());
        EXPECT_EQ(refused.out.substr(refused.out.size() - report.size()), report);
    }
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
