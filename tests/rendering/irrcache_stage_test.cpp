// The irradiance-cache stage: the cache fitted to the scene, the strata
// sized from the gathering's ray count and held to the memory budget, and
// every run starting from an empty cache.
#include <gtest/gtest.h>

#include <new>

#include "budget_limit.h"
#include "irrcache_probes.h"

namespace {

class IrrCacheStage : public irrcache_fixture {};

TEST_F(IrrCacheStage, StageFitsTheCubeAndSizesTheStrata)
{
    struct row {
        int avg, z, xy, xyz;
    } rows[] = {
        {200, 8, 24, 192}, {12, 2, 6, 12}, {11, 1, 3, 3}, {3, 1, 3, 3}, {2, 1, 3, 3},
        {0, 1, 3, 3},      {-2, 1, 3, 3},  {-300, 1, 3, 3}, {300, 10, 30, 300},
    };
    scenecube = box(vec(-1, 0, 2), vec(3, 10, 4));
    for (row const &r : rows) {
        ray_avg = r.avg;
        ilumtree_init();
        EXPECT_EQ(ray_avgz, r.z) << r.avg;
        EXPECT_EQ(ray_avgxy, r.xy) << r.avg;
        EXPECT_EQ(ray_avgxyz, r.xyz) << r.avg;
        ASSERT_NE(pm_celldata, nullptr);
        // Every stratum can be written.
        for (int i = 0; i < ray_avgxyz; i++) pm_celldata[i].dist = (float)i;
        ilumtree_exit();
        EXPECT_EQ(pm_celldata, nullptr);
    }
    ilumtree_init();
    EXPECT_EQ(ilumtree.half, 5);
    EXPECT_EQ(ilumtree.box.x0, -4);
    EXPECT_EQ(ilumtree.box.x1, 6);
    EXPECT_EQ(ilumtree.box.y0, 0);
    EXPECT_EQ(ilumtree.box.z1, 8);
}

TEST_F(IrrCacheStage, StrataBeyondTheBudgetEndTheStageAsMemoryRunningOut)
{
    scenecube = box(vec(0, 0, 0), vec(8, 8, 8));
    // statavg 300: 10 x 30 strata.
    ray_avg = 300;
    {
        budget_limit limit(300 * sizeof(rcelldata) - 1);
        testing::internal::CaptureStderr();
        EXPECT_THROW(ilumtree_init(), std::bad_alloc);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "irradiance cache: 300 strata need " + membudget_bytes_text(300.0L * sizeof(rcelldata)) + "\n");
        EXPECT_EQ(pm_celldata, nullptr);
    }
    budget_limit limit(300 * sizeof(rcelldata));
    ilumtree_init();
    EXPECT_NE(pm_celldata, nullptr);
    ilumtree_exit();
}

// Every depth a gathering reaches has strata of its own; together they are
// held to the budget, and the depth past it ends the run as memory running
// out, with the strata of every depth counted on standard error.
TEST_F(IrrCacheStage, StrataOfEveryDepthTogetherStayWithinTheBudget)
{
    scenecube = box(vec(0, 0, 0), vec(8, 8, 8));
    ray_avg = 300;
    budget_limit limit(2 * 300 * sizeof(rcelldata));
    ilumtree_init();
    testing::internal::CaptureStderr();
    rcelldata *first = pm_strata(0);
    rcelldata *deep = pm_strata(6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_NE(first, deep);
    // Depths already made answer without asking again.
    EXPECT_EQ(pm_strata(0), first);
    EXPECT_EQ(pm_strata(6), deep);
    testing::internal::CaptureStderr();
    EXPECT_THROW(pm_strata(3), std::bad_alloc);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "irradiance cache: 900 strata need " + membudget_bytes_text(900.0L * sizeof(rcelldata)) + "\n");
    EXPECT_EQ(pm_strata(6), deep);
    ilumtree_exit();
}

TEST_F(IrrCacheStage, StageStartsWithAnEmptyCache)
{
    scenecube = box(vec(0, 0, 0), vec(8, 8, 8));
    ilumtree_init();
    put(ilumtree, 10, vec(4, 4, 4), rgb(1, 1, 1), 10);
    put(ilumtree, 1, vec(1, 1, 1), rgb(1, 1, 1), 10);
    ilumtree.search(vec(4, 4, 4), vec(0, 0, 1));
    EXPECT_EQ(ilumtree.weight, 1000);
    EXPECT_EQ(ilumtree.records(), 2u);
    ilumtree_exit();
    ilumtree_init();
    EXPECT_EQ(ilumtree.records(), 0u);
    ilumtree.search(vec(4, 4, 4), vec(0, 0, 1));
    EXPECT_EQ(ilumtree.weight, 0);
    for (ioctreenode *c : ilumtree.root->children) EXPECT_EQ(c, nullptr);
    EXPECT_EQ(ilumtree.root->head, nullptr);
}

} // namespace
