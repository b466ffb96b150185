// The memory budget of the tables a setting sizes: the byte texts, the
// machine's limit, and each stage refusing its table at once, with its own
// failure line and the count and bytes on standard error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "budget_limit.h"
#include "cli_harness.h"
#include "fork_child.h"
#include "shading/membudget.h"
#include "world_fixture.h"

namespace {

TEST(MemBudget, BytesReadInDecimalUnits)
{
    struct {
        long double bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {1000, "1.0 KB"},
        {1949, "1.9 KB"},
        {999949, "999.9 KB"},
        // One decimal would read 1000.0 KB: the next unit instead.
        {999950, "1.0 MB"},
        {12.0L * 40401 * 40402, "19.6 GB"},
        {4.0L * 46341 * 46342, "8.6 GB"},
        {16e9L, "16.0 GB"},
        {4.0L * 2147483647 * 2147483648.0L, "18.4 EB"},
        {1e21L, "1000.0 EB"},
    };
    for (auto const &c : cases) EXPECT_EQ(membudget_bytes_text(c.bytes), c.text) << (double)c.bytes;
}

TEST(MemBudget, TablesUpToTheLimitFit)
{
    budget_limit small(1000);
    EXPECT_EQ(membudget_limit(), 1000u);
    struct {
        unsigned long long count, size;
        bool fits;
    } cases[] = {
        {10, 100, true}, {0, 1ull << 62, true}, {1000, 1, true}, {1001, 1, false},
        {1, 1001, false}, {1ull << 62, 4, false}, {1ull << 63, 4, false}, {~0ull, ~0ull, false},
    };
    for (auto const &c : cases) EXPECT_EQ(membudget_fits(c.count, c.size), c.fits) << c.count << " x " << c.size;
}

TEST(MemBudget, MachineLimitIsHalfThePhysicalMemoryWithinTheAddressSpaceLimit)
{
    unsigned long long half =
        (unsigned long long)sysconf(_SC_PHYS_PAGES) * (unsigned long long)sysconf(_SC_PAGESIZE) / 2;
    membudget_set_limit(0);
    struct rlimit rl;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &rl), 0);
    if (rl.rlim_cur == RLIM_INFINITY) {
        EXPECT_EQ(membudget_limit(), half);
    }
    // A lower address-space limit in a child (raised back before it answers:
    // the sanitizers' reservations outgrow any small limit).
    std::string got = in_child([half] {
        struct rlimit saved, low;
        getrlimit(RLIMIT_AS, &saved);
        low = saved;
        unsigned long long below = half / 4;
        low.rlim_cur = (rlim_t)below;
        if (setrlimit(RLIMIT_AS, &low) != 0) return std::string("setrlimit failed");
        unsigned long long limited = membudget_limit();
        setrlimit(RLIMIT_AS, &saved);
        return std::string(limited == below ? "address space" : "other ") + std::to_string(limited);
    });
    EXPECT_EQ(got.substr(0, 13), "address space") << got;
    // A chosen limit stands until it is taken back.
    membudget_set_limit(12345);
    EXPECT_EQ(membudget_limit(), 12345u);
    membudget_set_limit(0);
    EXPECT_NE(membudget_limit(), 12345u);
}

TEST(MemBudget, RefusalSaysWhatAndHowMuch)
{
    budget_limit limit(8000000000ull);
    testing::internal::CaptureStderr();
    bool ok = membudget_admit("radiosity", 40401, "patches", 40402ull * 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "radiosity: 40401 patches need 19.6 GB\n");
    EXPECT_FALSE(ok);
    testing::internal::CaptureStderr();
    ok = membudget_admit("radiosity", 20000, "patches", 20001ull * 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(ok);
}

// One row per stage: a scene whose setting asks too much of an 8 GB budget
// (the sizes of real typos), the same scene with a setting that fits, the
// stage's last line and the line on standard error.
struct refusal {
    const char *name;
    std::string big, fits;
    const char *last_line;
    std::string err;
};

const char *scene_head = "camera picture, 8, 6, 10, (0, 0, -300), <0, 0, 0>;\n"
                         "texture t, color, (0.5, 0.5, 0.5);\nblend b, total;\n"
                         "shape ball, sphere, (0, 0, 0), 10;\n";

TEST(MemBudget, EachStageRefusesItsOversizedTableAtOnce)
{
    std::string head = scene_head;
    std::string square = "shape q, square, (-100, -100, 20), (200, 0, 0), (0, 200, 0);\nobject q, s, b;\n";
    const refusal cases[] = {
        // 401 x 401 patches: half a square matrix of floats and a bit per
        // pair, about 2.06 bytes x N^2.
        {"radiosity", head + "surface s, energetic, t, t, 0.5;\n" + square + "light point, (0, 0, -100), (1, 1, 1);\n",
         head + "surface s, energetic, t, t, 50;\n" + square + "light point, (0, 0, -100), (1, 1, 1);\n",
         "!!! Cannot compute energetic coefficients\n", "radiosity: 160801 patches need 53.4 GB\n"},
        // 18183 x 18183 patches: the list alone, before any coefficient.
        {"patch list", head + "surface s, energetic, t, t, 0.011;\n" + square + "light point, (0, 0, -100), (1, 1, 1);\n",
         head + "surface s, energetic, t, t, 50;\n" + square + "light point, (0, 0, -100), (1, 1, 1);\n",
         "!!! Cannot compute energetic coefficients\n", "radiosity: 330621489 patches need 56.9 GB\n"},
        {"shadow map", head + "shadowmap sm, (0, 0, -100), 46341, 46341;\nlight smapoint, sm, (1, 1, 1);\n",
         head + "shadowmap sm, (0, 0, -100), 64, 32;\nlight smapoint, sm, (1, 1, 1);\n",
         "!!! Cannot render shadow maps\n", "shadowmap sm: 2147534622 distances need 8.6 GB\n"},
        {"strata", head + "statavg 1000000000;\nsurface s, gstat, t;\nobject ball, s, b;\nlight point, (0, 0, -100), (1, 1, 1);\n",
         head + "statavg 12;\nsurface s, gstat, t;\nobject ball, s, b;\nlight point, (0, 0, -100), (1, 1, 1);\n",
         "!!! No memory\n", "irradiance cache: 999954147 strata need 16.0 GB\n"},
    };
    auto setup = [] {
        reset_world();
        membudget_set_limit(8000000000ull);
    };
    for (auto const &c : cases) {
        cli_result r = run_pellar_forked(c.big, {"scene.scn"}, setup);
        EXPECT_EQ(r.status, 1) << c.name;
        std::string tail = c.last_line;
        ASSERT_GE(r.out.size(), tail.size()) << c.name;
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("*** Rendering in progress"), std::string::npos) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_FALSE(file_exists(r.dir + "/rend.bmp")) << c.name;

        cli_result ok = run_pellar_forked(c.fits, {"scene.scn"}, setup);
        EXPECT_EQ(ok.status, 0) << c.name << "\n" << ok.out;
        EXPECT_EQ(ok.err, "") << c.name;
        EXPECT_TRUE(file_exists(ok.dir + "/rend.bmp")) << c.name;
    }
}

// The tinted pairs are found one by one while the coefficients are made:
// two squares of 2 x 2 patches seeing each other through a tinting ball
// have 16, in rows 1 to 4 of 108 (a square of 10 x 10 patches facing away
// adds rows that see nothing). The coefficients of 108 patches take
// 108 x 365 bytes; a budget that leaves the pairs a byte short of 16 x 24
// ends the run in row 4 with the stage's line and one line on standard
// error, and a byte more renders the picture.
TEST(MemBudget, TintedPairsPastWhatTheBudgetLeavesEndTheRunInTheirRow)
{
    const std::string scene = std::string(scene_head) +
                              "surface e, energetic, t, t, 1;\nsurface d, shaded, t;\nblend tinted, partial, (30, 60, 200);\n"
                              "shape a, square, (0, 0, 0), (0, 1, 0), (1, 0, 0);\nobject a, e, b;\n"
                              "shape c, square, (0, 0, 4), (1, 0, 0), (0, 1, 0);\nobject c, e, b;\n"
                              "shape far, square, (-4.5, -4.5, -10), (9, 0, 0), (0, 9, 0);\nobject far, e, b;\n"
                              "shape filter, sphere, (0.5, 0.5, 2), 1.5;\nobject filter, d, tinted;\n"
                              "light point, (0, 0, -100), (1, 1, 1);\n";
    const unsigned long long fits = 108 * 365 + 16 * 24;
    cli_result r = run_pellar_forked(scene, {"scene.scn"}, [&] {
        reset_world();
        membudget_set_limit(fits - 1);
    });
    EXPECT_EQ(r.status, 1);
    const std::string tail = "*** Computing energetic coefficients M=3 N=108\n*** Coef.:1/108 (0%)\r"
                             "*** Coef.:2/108 (0%)\r*** Coef.:3/108 (1%)\r*** Coef.:4/108 (2%)\r"
                             "!!! Cannot compute energetic coefficients\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.err, "radiosity: 16 tinted pairs or more need 384 bytes\n");
    EXPECT_FALSE(file_exists(r.dir + "/rend.bmp"));

    cli_result ok = run_pellar_forked(scene, {"scene.scn"}, [&] {
        reset_world();
        membudget_set_limit(fits);
    });
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(ok.err, "");
    EXPECT_TRUE(file_exists(ok.dir + "/rend.bmp"));
}

// The executable asks the machine itself: a map of 2^62 distances fits none.
TEST(MemBudget, TheProgramRefusesWhatNoMachineHolds)
{
    cli_result r = run_pellar("shadowmap sm, (0, 0, 0), 2147483647, 2147483647;\n", {"scene.scn"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n*** Input  : scene.scn\n*** Output : rend.bmp\n*** 8T G=0 L=0/0\n*** No 8T needed\n"
                     "*** Rendering shadowmap sm.\n!!! Cannot render shadow maps\n");
    EXPECT_EQ(r.err, "shadowmap sm: 4611686016279904256 distances need 18.4 EB\n");
}

} // namespace
