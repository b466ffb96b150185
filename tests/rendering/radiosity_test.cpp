// The radiosity stage: its console lines, the merging of coincident patches,
// the coefficients against closed forms, and the radiosity surfaces read
// from scene files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "budget_limit.h"
#include "geometry/ray.h"
#include "geometry/shapes.h"
#include "geometry/shapes_csg.h"
#include "language_probes.h"
#include "program/world.h"
#include "rendering/radiosity.h"
#include "rendering/stages.h"
#include "shading/blends.h"
#include "shading/membudget.h"
#include "shading/surfaces.h"
#include "shading/surfaces_energetic.h"
#include "shading/transmission.h"
#include "test_rng.h"
#include "world_reset.h"

namespace {

// What the stage prints up to its coefficients: the count line for m
// members and the patches as it writes them, then the progress of the
// first `rows` of n rows.
std::string coefficient_lines(int m, std::string const &patches, int rows, int n)
{
    std::string out = "*** Decompozing scene.\n*** Searching for doublets.\n"
                      "*** Computing energetic coefficients M=" +
                      std::to_string(m) + " N=" + patches + "\n";
    for (int i = 0; i < rows; i++)
        out += "*** Coef.:" + std::to_string(i + 1) + "/" + std::to_string(n) + " (" + std::to_string(100 * i / n) +
               "%)\r";
    return out;
}

struct staged {
    int ok;
    std::string out;
};

// The closed cube [0, side]^3 of six squares facing inwards, each with the
// given surface and blend.
void add_cube_room(scene_store &w, float side, surface *sf, blend *b)
{
    vec X(side, 0, 0), Y(0, side, 0), Z(0, 0, side), O(0, 0, 0);
    w.add(w.shp<sh_square>(O, Y, X), sf, b);
    w.add(w.shp<sh_square>(O, Z, Y), sf, b);
    w.add(w.shp<sh_square>(O, X, Z), sf, b);
    w.add(w.shp<sh_square>(O + Z, X, Y), sf, b);
    w.add(w.shp<sh_square>(O + X, Y, Z), sf, b);
    w.add(w.shp<sh_square>(O + Y, Z, X), sf, b);
}

staged run_stage()
{
    testing::internal::CaptureStdout();
    int ok = energy_init();
    return staged{ok, testing::internal::GetCapturedStdout()};
}

// A square with edges e1 and e2 centred at c; it faces along e2 x e1.
sh_square *facing(scene_store &w, vec c, vec e1, vec e2)
{
    return w.shp<sh_square>(c - (e1 + e2) / 2.0f, e1, e2);
}

TEST(RadiosityStage, NothingToSolve)
{
    scene_store w;
    w.add(w.shp<sh_sphere>(vec(0, 0, 0), 1.0f), w.srf<s_default>(), w.bln<b_total>());
    staged s = run_stage();
    EXPECT_EQ(s.ok, 1);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(world.energy.colors, nullptr);
}

TEST(RadiosityStage, UncuttableShapeFailsBeforeAnyLine)
{
    scene_store w;
    texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    w.add(w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)), w.srf<s_energetic_p>(t, t, 1.0f), w.bln<b_total>());
    staged s = run_stage();
    EXPECT_EQ(s.ok, 0);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(world.energy.colors, nullptr);
}

// What the stage printed on both streams, with its answer.
struct staged2 {
    int ok;
    std::string out, err;
};

staged2 run_stage_both()
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int ok = energy_init();
    std::string err = testing::internal::GetCapturedStderr();
    return staged2{ok, testing::internal::GetCapturedStdout(), err};
}

// Bytes per kept patch (rounded up) of the coefficients of n patches, table
// by table, with the sight lines' sides `words` words a patch.
unsigned long long kept_patch_bytes(unsigned long long n, unsigned long long words)
{
    unsigned long long total = (unsigned long long)gs_matrix::factors((int64_t)n) * sizeof(float) // factors
                               + n * sizeof(rgb)                                  // solution
                               + (n + 1) * sizeof(int64_t)                        // rows' first wholes
                               + (n * (n - 1) / 2 / 64 + 1) * sizeof(uint64_t)    // a bit per pair
                               + n * words * sizeof(uint64_t)                     // sides
                               + n * 3 * 4 * sizeof(float)                        // sweep: x, sums, reflectances
                               + (n + 1 + n + n) * sizeof(int64_t);               // sweep: column firsts, upper firsts, fill
    return (total + n - 1) / n;
}

TEST(RadiosityStage, PatchCostCoversTheListsThatHoldEveryPatch)
{
    // The record, the colour, the doublet map and the number map at least;
    // the hashed doublet search costs more on top.
    EXPECT_GT(radiosity_patch_bytes, sizeof(e_subfacedata) + sizeof(rgb) + 2 * sizeof(int64_t));
}

// A list of patches beyond the budget is refused before its first line and
// before any of it is allocated; at the budget it is made.
TEST(RadiosityStage, PatchListBeyondTheBudgetIsRefusedBeforeAnyLine)
{
    scene_store w;
    texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    // Two unit squares, cut at 0.5 and at 1: 3 x 3 and 2 x 2 nodes, and a
    // copy of the first whose 9 patches the merging folds into its own.
    for (int k = 0; k < 2; k++)
        w.add(w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)), w.srf<s_energetic_p>(t, t, 0.5f),
              w.bln<b_total>());
    w.add(w.shp<sh_square>(vec(0, 0, 5), vec(0, 1, 0), vec(1, 0, 0)), w.srf<s_energetic_p>(t, t, 1.0f),
          w.bln<b_total>());
    w.index();
    scene_radiosity.iterations = 1;
    const unsigned long long need = 22 * (unsigned long long)radiosity_patch_bytes;
    {
        budget_limit limit(need - 1);
        staged2 s = run_stage_both();
        EXPECT_EQ(s.ok, 0);
        EXPECT_EQ(s.out, "");
        EXPECT_EQ(s.err, "radiosity: 22 patches need " + membudget_bytes_text((long double)need) + "\n");
        EXPECT_EQ(world.energy.colors, nullptr);
    }
    // The coefficients of the 13 patches the merging keeps (the three
    // squares' sides in one word) fit the same budget.
    ASSERT_LE(13 * kept_patch_bytes(13, 1), need);
    budget_limit limit(need);
    staged2 s = run_stage_both();
    EXPECT_EQ(s.ok, 1);
    EXPECT_EQ(s.err, "");
    EXPECT_EQ(s.out.substr(0, 23), "*** Decompozing scene.\n");
    EXPECT_NE(s.out.find("M=3 N=(22-9)=13\n"), std::string::npos) << s.out;
    EXPECT_NE(world.energy.colors, nullptr);
    energy_exit();
}

// A 200 x 200 square cut at 0.011: 18183 x 18183 nodes. Refused at once
// under a budget far below the list, which the stage would otherwise spend
// seconds growing before the machine gave out.
TEST(RadiosityStage, PatchListOfARealTypoIsRefusedWithoutAllocating)
{
    scene_store w;
    texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    w.add(w.shp<sh_square>(vec(-100, -100, 20), vec(200, 0, 0), vec(0, 200, 0)),
          w.srf<s_energetic_p>(t, t, 0.011f), w.bln<b_total>());
    w.index();
    budget_limit limit(8000000000ull);
    const unsigned long long n = 18183ull * 18183ull;
    staged2 s = run_stage_both();
    EXPECT_EQ(s.ok, 0);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.err, "radiosity: 330621489 patches need " + membudget_bytes_text((long double)n * radiosity_patch_bytes) +
                         "\n");
    EXPECT_EQ(n, 330621489ull);
    EXPECT_EQ(world.energy.colors, nullptr);
}

// The coefficients of the kept patches are refused after the list is made
// and the merging has counted them: a square of 9 x 9 cut at 1, 10 x 10
// patches whose 7 panels of factors, with the tables beside them, cost more
// per patch than the list.
TEST(RadiosityStage, CoefficientsBeyondTheBudgetAreRefusedAfterTheirCountLine)
{
    const unsigned long long need = 100 * kept_patch_bytes(100, 1);
    ASSERT_EQ(need, 39400u);
    ASSERT_LT(100 * (unsigned long long)radiosity_patch_bytes, need);
    for (bool refused : {true, false}) {
        scene_store w;
        texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
        w.add(w.shp<sh_square>(vec(0, 0, 0), vec(9, 0, 0), vec(0, 9, 0)), w.srf<s_energetic_p>(t, t, 1.0f),
              w.bln<b_total>());
        w.index();
        scene_radiosity.iterations = 1;
        budget_limit limit(refused ? need - 1 : need);
        staged2 s = run_stage_both();
        std::string head = coefficient_lines(1, "100", 0, 100);
        if (refused) {
            EXPECT_EQ(s.ok, 0);
            EXPECT_EQ(s.out, head);
            EXPECT_EQ(s.err, "radiosity: 100 patches need " + membudget_bytes_text((long double)need) + "\n");
            EXPECT_EQ(world.energy.colors, nullptr);
        } else {
            EXPECT_EQ(s.ok, 1);
            EXPECT_EQ(s.out.substr(0, head.size()), head);
            EXPECT_EQ(s.err, "");
            energy_exit();
        }
    }
}

// What the coefficients cost per kept patch, summed by hand table by table
// (factors in panels of 16 columns, solution 12, rows' first wholes 8 + 8
// in all, a bit per pair in words, sides 8 a word, and the sweep's three
// four-lane copies 48 with its three index tables 24 + 8 in all): squares
// that stop light keep a word of sides for each 8 of them; a tinting
// object keeps none, its pairs asking the shadow walk.
TEST(RadiosityStage, CoefficientBytesCountEveryTableOfTheKeptPatches)
{
    struct row {
        int n, squares;
        bool tinting;
        unsigned long long each;
    } rows[] = {
        // 1024 + 12 + 16 + 8 + 8 + 80
        {1, 1, false, 1148},
        // (1024 + 156 + 112 + 16 + 104 + 944) / 13 = 181.2
        {13, 1, false, 182},
        // (3072 + 204 + 144 + 24 + 0 + 1232) / 17 = 275.1
        {17, 1, true, 276},
        // (28672 + 1200 + 808 + 624 + 800 w + 7208) / 100 with w = 0, 1, 2
        {100, 1, true, 386},
        {100, 1, false, 394},
        {100, 8, false, 394},
        {100, 9, false, 402},
    };
    for (row const &r : rows) {
        scene_store w;
        for (int k = 0; k < r.squares; k++)
            w.add(w.shp<sh_square>(vec((float)k, 0, 0), vec(0.5f, 0, 0), vec(0, 0.5f, 0)), w.srf<s_default>(),
                  w.bln<b_total>());
        if (r.tinting)
            w.add(w.shp<sh_sphere>(vec(0, 0, 3), 0.5f), w.srf<s_default>(), w.bln<b_partial>(rgb(0.5f, 0.25f, 1)));
        w.index();
        std::vector<e_subfacedata> p((size_t)r.n);
        for (int i = 0; i < r.n; i++) p[(size_t)i].position = vec(0.01f * (float)i, 0.5f, 1.0f);
        EXPECT_EQ(radiosity_coefficient_bytes(p.data(), r.n), r.each) << r.n << " " << r.squares;
        EXPECT_EQ(kept_patch_bytes((unsigned long long)r.n, r.tinting ? 0 : (r.squares + 7) / 8), r.each)
            << r.n << " " << r.squares;
    }
}

// Two squares of 2 x 2 patches face each other through a tinting ball:
// their 16 pairs are tinted, found in rows 0 to 3. A third square of
// 10 x 10 patches faces away and sees none. The tinted pairs have what the
// budget leaves beside the coefficients of the 108 patches; the 16th past
// it stops the stage in its row, with one line on standard error. At the
// budget all 16 are kept and the stage ends.
TEST(RadiosityStage, TintedPairsBeyondWhatTheBudgetLeavesStopTheCoefficients)
{
    const unsigned long long admitted = 108 * kept_patch_bytes(108, 0);
    ASSERT_EQ(admitted, 108u * 365u);
    const unsigned long long pair = 24; // a rank and a colour, aligned to 8
    for (bool refused : {true, false}) {
        scene_store w;
        texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
        surface *s = w.srf<s_energetic_p>(t, t, 1.0f);
        w.add(w.shp<sh_square>(vec(0, 0, 0), vec(0, 1, 0), vec(1, 0, 0)), s, w.bln<b_total>());
        w.add(w.shp<sh_square>(vec(0, 0, 4), vec(1, 0, 0), vec(0, 1, 0)), s, w.bln<b_total>());
        w.add(w.shp<sh_square>(vec(-4.5f, -4.5f, -10), vec(9, 0, 0), vec(0, 9, 0)), s, w.bln<b_total>());
        w.add(w.shp<sh_sphere>(vec(0.5f, 0.5f, 2), 1.5f), w.srf<s_default>(), w.bln<b_partial>(rgb(0.5f, 0.25f, 1)));
        w.index();
        scene_radiosity.iterations = 1;
        // Besides, the list and the whole coefficients (the diagonal and
        // both of each tinted pair) fit.
        ASSERT_LE(108 * (unsigned long long)radiosity_patch_bytes, admitted);
        ASSERT_LE((108 + 32) * (sizeof(int64_t) + 3 * sizeof(gs_matrix::whole)), admitted);
        budget_limit limit(admitted + 16 * pair - (refused ? 1 : 0));
        staged2 r = run_stage_both();
        std::string out = coefficient_lines(3, "108", 4, 108);
        if (refused) {
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(r.out, out);
            EXPECT_EQ(r.err, "radiosity: 16 tinted pairs or more need 384 bytes\n");
            EXPECT_EQ(world.energy.colors, nullptr);
        } else {
            EXPECT_EQ(r.ok, 1);
            EXPECT_EQ(r.out.substr(0, out.size()), out);
            EXPECT_NE(r.out.find("*** Iteration:1/1 (0%)\r"), std::string::npos);
            EXPECT_EQ(r.err, "");
            ASSERT_NE(world.energy.colors, nullptr);
            energy_exit();
        }
    }
}

// The tinted pairs are kept in blocks of 4096: two squares of 9 x 9 patches
// facing each other through a tinting ball have 6561, every pair of them,
// kept in order across the blocks (each coefficient as the shadow walk
// gives it). Whatever room the budget leaves them, at a block's edge or
// within one, the pair past it is refused with its line; with room for all
// of them the whole coefficients, 160 bytes a tinted pair, are refused next.
TEST(RadiosityStage, TintedPairsAreKeptAcrossBlocksUpToTheirRoom)
{
    scene_store w;
    sh_square *a = w.shp<sh_square>(vec(0, 0, 0), vec(0, 1, 0), vec(1, 0, 0));
    sh_square *b = w.shp<sh_square>(vec(0, 0, 4), vec(1, 0, 0), vec(0, 1, 0));
    w.add(a, w.srf<s_default>(), w.bln<b_total>());
    w.add(b, w.srf<s_default>(), w.bln<b_total>());
    w.add(w.shp<sh_sphere>(vec(0.5f, 0.5f, 2), 1.5f), w.srf<s_default>(), w.bln<b_partial>(rgb(0.5f, 0.25f, 1)));
    w.index();
    const int64_t n = 162;
    std::vector<e_subfacedata> p((size_t)n);
    ASSERT_EQ(a->discretize(p.data(), 0.125f), 81);
    ASSERT_EQ(b->discretize(p.data() + 81, 0.125f), 81);
    const unsigned long long admitted = n * kept_patch_bytes(n, 0), pair = 24;
    ASSERT_EQ(radiosity_coefficient_bytes(p.data(), n), kept_patch_bytes(n, 0));
    {
        std::vector<float> block((size_t)gs_matrix::factors(n));
        gs_matrix m(block.data(), n);
        ASSERT_TRUE(fill_coefficients(m, p.data(), nullptr));
        int tinted = 0;
        for (int64_t i = 0; i < 81; i++)
            for (int64_t j = 81; j < n; j++) {
                float F = form_factor(p[(size_t)i], p[(size_t)j]);
                ASSERT_GT(F, 0.0f);
                rgb v(1, 1, 1);
                shadow::blend(oct_tree, line(p[(size_t)j].position, p[(size_t)i].position - p[(size_t)j].position), &v);
                tinted += v.red != v.green;
                v *= -F;
                rgb want[2] = {v * p[(size_t)i].reflectance, v * p[(size_t)j].reflectance};
                rgb got[2] = {m.coefficient(i, j, p.data()), m.coefficient(j, i, p.data())};
                ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << i << " " << j;
            }
        EXPECT_EQ(tinted, 6561);
        EXPECT_EQ(m.wholes.size(), (size_t)(n + 2 * 6561));
    }
    for (unsigned long long room : {0ull, 1ull, 4095ull, 4096ull, 4097ull, 6560ull, 6561ull}) {
        std::vector<float> block((size_t)gs_matrix::factors(n));
        gs_matrix m(block.data(), n);
        // A byte short of one more pair.
        budget_limit limit(admitted + (room + 1) * pair - 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fill_coefficients(m, p.data(), nullptr)) << room;
        std::string err = testing::internal::GetCapturedStderr();
        if (room < 6561)
            EXPECT_EQ(err, "radiosity: " + std::to_string(room + 1) + " tinted pairs or more need " +
                               membudget_bytes_text((long double)((room + 1) * pair)) + "\n");
        else
            EXPECT_EQ(err, "radiosity: 13284 whole coefficients need " +
                               membudget_bytes_text(13284.0L * (sizeof(int64_t) + 3 * sizeof(gs_matrix::whole))) +
                               "\n");
    }
}

// A reflectance that would not keep a cleared coefficient (negative here)
// makes every pair that does not face itself a whole coefficient: a flat
// square's 9 patches see none of each other, 9 + 9 x 8 wholes. They are
// counted and refused before any is made; at the budget they are made.
TEST(RadiosityStage, WholeCoefficientsBeyondTheBudgetAreRefusedBeforeTheyAreMade)
{
    const unsigned long long each = sizeof(int64_t) + 3 * sizeof(gs_matrix::whole), need = 81 * each;
    for (bool refused : {true, false}) {
        scene_store w;
        texture *e = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
        texture *r = w.tex<t_color>(rgb(-0.5f, -0.5f, -0.5f));
        w.add(w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)), w.srf<s_energetic_p>(e, r, 0.5f),
              w.bln<b_total>());
        w.index();
        scene_radiosity.iterations = 1;
        // The list and the factors of 9 patches fit far below it.
        ASSERT_LT(9 * (unsigned long long)radiosity_patch_bytes, need);
        budget_limit limit(refused ? need - 1 : need);
        staged2 s = run_stage_both();
        std::string coef = coefficient_lines(1, "9", 9, 9);
        if (refused) {
            EXPECT_EQ(s.ok, 0);
            EXPECT_EQ(s.out, coef);
            EXPECT_EQ(s.err, "radiosity: 81 whole coefficients need " + membudget_bytes_text((long double)need) + "\n");
            EXPECT_EQ(world.energy.colors, nullptr);
        } else {
            EXPECT_EQ(s.ok, 1);
            EXPECT_EQ(s.out, coef + "*** Computing iterations.\n*** Iteration:1/1 (0%)\r");
            EXPECT_EQ(s.err, "");
            energy_exit();
        }
    }
}

// A shape whose count passes the int range cannot answer it: the stage
// says it needs more patches than that, where the same shape does cut at a
// coarse size. A kind that cannot be cut at all says nothing.
TEST(RadiosityStage, CountsPastTheIntRangeAreRefusedAsTooMany)
{
    const std::string line = "radiosity: 2147483648 patches or more need " +
                             membudget_bytes_text(2147483648.0L * radiosity_patch_bytes) + "\n";
    struct row {
        const char *name;
        std::function<shape *(scene_store &)> make;
        float size;
        std::string err;
    } rows[] = {
        {"square", [](scene_store &w) { return w.shp<sh_square>(vec(0, 0, 0), vec(200, 0, 0), vec(0, 200, 0)); },
         1e-6f, line},
        {"sphere", [](scene_store &w) { return w.shp<sh_sphere>(vec(0, 0, 0), 1000.0f); }, 1e-6f, line},
        // Each face fits the range, the six together do not: 6 x 20001^2.
        {"box", [](scene_store &w) { return w.shp<sh_box>(vec(0, 0, 0), axis(), 2.0f, 2.0f, 2.0f); }, 1e-4f, line},
        {"tiny size", [](scene_store &w) { return w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)); },
         1e-38f, line},
        {"wall", [](scene_store &w) { return w.shp<sh_flatsurface>(vec(0, 1, 0), vec(0, 0, 0)); }, 1e-6f, ""},
    };
    for (row const &r : rows) {
        scene_store w;
        texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
        w.add(r.make(w), w.srf<s_energetic_p>(t, t, r.size), w.bln<b_total>());
        w.index();
        staged2 s = run_stage_both();
        EXPECT_EQ(s.ok, 0) << r.name;
        EXPECT_EQ(s.out, "") << r.name;
        EXPECT_EQ(s.err, r.err) << r.name;
        EXPECT_EQ(world.energy.colors, nullptr) << r.name;
    }
}

TEST(RadiosityStage, CoincidentObjectsMergeTheirPatches)
{
    scene_store w;
    texture *e = w.tex<t_color>(rgb(0.4f, 0.2f, 0.1f));
    texture *r = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    surface *sf = w.srf<s_energetic_p>(e, r, 0.5f);
    blend *b = w.bln<b_total>();
    sh_square *a = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    sh_square *c = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    w.add(a, sf, b);
    w.add(c, sf, b);
    w.index();
    scene_radiosity.iterations = 3;
    staged s = run_stage();
    ASSERT_EQ(s.ok, 1);
    std::string want = coefficient_lines(2, "(18-9)=9", 9, 9);
    want += "*** Computing iterations.\n*** Iteration:1/3 (0%)\r*** Iteration:2/3 (33%)\r*** Iteration:3/3 (66%)\r";
    EXPECT_EQ(s.out, want);
    // Coplanar patches see nothing of each other: emission stays.
    ASSERT_NE(world.energy.colors, nullptr);
    for (int k = 0; k < 18; k++) {
        EXPECT_FLOAT_EQ(world.energy.colors[k].red, 0.4f) << k;
        EXPECT_FLOAT_EQ(world.energy.colors[k].blue, 0.1f) << k;
    }
    EXPECT_EQ(world.energy.patches.colours(a), world.energy.colors);
    EXPECT_EQ(world.energy.patches.colours(c), world.energy.colors + 9);
    energy_exit();
    EXPECT_EQ(world.energy.colors, nullptr);
}

TEST(RadiosityStage, HashedDoubletsAnswerAsTheScan)
{
    testrng g(7);
    for (int n : {10, 300, 2000}) {
        std::vector<e_subfacedata> p((size_t)n);
        for (auto &e : p) {
            // Points on a coarse lattice with jitter: many pairs close.
            e.position = vec((float)(g.next() % 8) * 0.07f + g.uniform(0, 0.03f), (float)(g.next() % 8) * 0.07f,
                             g.uniform(-0.05f, 0.05f));
            e.facenormal = (g.next() % 5) ? vec(0, 0, 1) : vec(0, 1, 0);
            float c = (g.next() % 3) ? 0.5f : 0.503f;
            e.emission = rgb(c, c, c);
            e.area = 1.0f;
        }
        std::vector<int64_t> hashed, scanned;
        find_doublets(p.data(), n, 0.1f, hashed);
        find_doublets_scan(p.data(), n, 0.1f, scanned);
        EXPECT_EQ(hashed, scanned) << n;
        int64_t merged = 0;
        for (int64_t m : hashed) merged += m >= 0;
        EXPECT_GT(merged, 0);
    }
}

// Two patches at the same place and a second one changed in one respect:
// each threshold of the doublet test from both sides, and exactly on it.
TEST(RadiosityStage, DoubletThresholds)
{
    auto tilted = [](float c) { return vec(0, std::sqrt(1.0f - c * c), c); };
    struct {
        const char *name;
        vec position, normal;
        rgb emission, reflectance;
        bool merged;
    } cases[] = {
        {"the same", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), true},
        {"0.099 apart", vec(0.099f, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), true},
        {"0.101 apart", vec(0, 0.101f, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), false},
        {"normals 0.91", vec(0, 0, 0), tilted(0.91f), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), true},
        {"normals 0.9", vec(0, 0, 0), tilted(0.9f), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), false},
        {"normals 0.89", vec(0, 0, 0), tilted(0.89f), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), false},
        {"red emission 0.004", vec(0, 0, 0), vec(0, 0, 1), rgb(0.504f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), true},
        {"red emission 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.506f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.25f), false},
        {"green emission 0.004", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.496f, 0.5f), rgb(0.25f, 0.25f, 0.25f), true},
        {"green emission 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.494f, 0.5f), rgb(0.25f, 0.25f, 0.25f), false},
        {"blue emission 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.506f), rgb(0.25f, 0.25f, 0.25f), false},
        {"red reflectance 0.004", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.254f, 0.25f, 0.25f), true},
        {"red reflectance 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.256f, 0.25f, 0.25f), false},
        {"green reflectance 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.244f, 0.25f), false},
        {"blue reflectance 0.004", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.246f), true},
        {"blue reflectance 0.006", vec(0, 0, 0), vec(0, 0, 1), rgb(0.5f, 0.5f, 0.5f), rgb(0.25f, 0.25f, 0.256f), false},
    };
    for (auto const &c : cases) {
        std::vector<e_subfacedata> p(2);
        p[0].position = vec(0, 0, 0);
        p[0].facenormal = vec(0, 0, 1);
        p[0].emission = rgb(0.5f, 0.5f, 0.5f);
        p[0].reflectance = rgb(0.25f, 0.25f, 0.25f);
        p[1].position = c.position;
        p[1].facenormal = c.normal;
        p[1].emission = c.emission;
        p[1].reflectance = c.reflectance;
        std::vector<int64_t> want = {-1, c.merged ? 0 : -1}, hashed, scanned;
        find_doublets(p.data(), 2, 0.1f, hashed);
        find_doublets_scan(p.data(), 2, 0.1f, scanned);
        EXPECT_EQ(hashed, want) << c.name;
        EXPECT_EQ(scanned, want) << c.name;
    }
    // A difference of exactly 0.005 is not within it.
    for (bool emission : {true, false}) {
        std::vector<e_subfacedata> p(2);
        for (auto &e : p) {
            e.position = vec(0, 0, 0);
            e.facenormal = vec(0, 0, 1);
            e.emission = e.reflectance = rgb(0, 0, 0);
        }
        (emission ? p[1].emission : p[1].reflectance).green = 0.005f;
        std::vector<int64_t> hashed, scanned;
        find_doublets(p.data(), 2, 0.1f, hashed);
        find_doublets_scan(p.data(), 2, 0.1f, scanned);
        EXPECT_EQ(hashed, (std::vector<int64_t>{-1, -1})) << emission;
        EXPECT_EQ(scanned, (std::vector<int64_t>{-1, -1})) << emission;
    }
}

// Two unit squares one apart, facing each other, each cut into its four
// corner nodes of area 1/4. Corner to corner the offset d has d.n = 1 at
// both ends, so a pair at distance r couples by 1 / (pi r^4): every patch
// gathers S = (1/4)(1 + 2/4 + 1/9) / pi = 29 / (72 pi) of the other side's
// colour, from the corner facing it, the two next to that and the far one.
// A sweep runs the first square's rows first, each row reading the values
// already updated: a = Ea + ra S b, then b = Eb + rb S a, from a = Ea, b = Eb.
TEST(RadiosityStage, OneSweepUpdatesTheRowsInOrderInPlace)
{
    const double Ea = 1.0, ra = 0.5, Eb = 2.0, rb = 0.75;
    const double S = 29.0 / (72.0 * M_PI);
    double a = Ea, b = Eb;
    for (int sweeps = 1; sweeps <= 3; sweeps++) {
        a = Ea + ra * S * b;
        b = Eb + rb * S * a;
        scene_store w;
        blend *bl = w.bln<b_total>();
        auto grey = [&](double v) { return w.tex<t_color>(rgb((float)v, (float)v, (float)v)); };
        // Facing +z at z = 0, then -z at z = 1; the cut size spans a whole side.
        w.add(facing(w, vec(0.5f, 0.5f, 0), vec(0, 1, 0), vec(1, 0, 0)), w.srf<s_energetic_p>(grey(Ea), grey(ra), 2.0f), bl);
        w.add(facing(w, vec(0.5f, 0.5f, 1), vec(1, 0, 0), vec(0, 1, 0)), w.srf<s_energetic_p>(grey(Eb), grey(rb), 2.0f), bl);
        w.index();
        scene_radiosity.iterations = sweeps;
        staged st = run_stage();
        ASSERT_EQ(st.ok, 1);
        ASSERT_NE(st.out.find("M=2 N=8\n"), std::string::npos) << st.out;
        for (int k = 0; k < 8; k++) {
            double want = k < 4 ? a : b;
            EXPECT_NEAR(world.energy.colors[k].red, want, 2e-6 * want) << sweeps << " sweeps, patch " << k;
            EXPECT_EQ(world.energy.colors[k].blue, world.energy.colors[k].red) << k;
        }
        energy_exit();
    }
}

// Emitter and receiver: two small squares facing each other d apart.
struct pair_scene {
    scene_store w;
    sh_square *emitter, *receiver;
    pair_scene(float d, rgb rho, bool blocked, blend *between = nullptr)
    {
        texture *e = w.tex<t_color>(rgb(2.0f, 3.0f, 4.0f));
        texture *r = w.tex<t_color>(rho);
        blend *b = w.bln<b_total>();
        // Side 0.01: one cut of 2 x 2 nodes each, quarter areas.
        emitter = w.shp<sh_square>(vec(0, 0, 0), vec(0, 0.01f, 0), vec(0.01f, 0, 0));
        receiver = w.shp<sh_square>(vec(0, 0, d), vec(0.01f, 0, 0), vec(0, 0.01f, 0));
        w.add(emitter, w.srf<s_energetic_p>(e, nullptr, 1.0f), b);
        w.add(receiver, w.srf<s_energetic_p>(nullptr, r, 1.0f), b);
        if (blocked) w.add(w.shp<sh_sphere>(vec(0.005f, 0.005f, d / 2), 0.5f), w.srf<s_default>(), between);
        w.index();
        scene_radiosity.iterations = 2;
    }
};

TEST(RadiosityStage, SmallEmitterLightsAReceiverByTheClosedForm)
{
    pair_scene s(10.0f, rgb(0.5f, 0.25f, 1.0f), false);
    // Facing each other along z.
    ASSERT_FLOAT_EQ(s.emitter->n.z, 1.0f);
    ASSERT_FLOAT_EQ(s.receiver->n.z, -1.0f);
    staged st = run_stage();
    ASSERT_EQ(st.ok, 1);
    // rho E A cos cos / (pi d^2), cosines 1 to within 1e-6.
    double A = 1e-4, d2 = 100.0;
    for (int k = 4; k < 8; k++) {
        EXPECT_NEAR(world.energy.colors[k].red, 0.5 * 2.0 * A / (M_PI * d2), 1e-4 * 0.5 * 2.0 * A / (M_PI * d2)) << k;
        EXPECT_NEAR(world.energy.colors[k].green, 0.25 * 3.0 * A / (M_PI * d2), 1e-4 * 0.25 * 3.0 * A / (M_PI * d2)) << k;
        EXPECT_NEAR(world.energy.colors[k].blue, 1.0 * 4.0 * A / (M_PI * d2), 1e-4 * 4.0 * A / (M_PI * d2)) << k;
    }
    // The emitter without reflectance keeps its own emission.
    EXPECT_FLOAT_EQ(world.energy.colors[0].green, 3.0f);
}

TEST(RadiosityStage, BlockersStopOrFilterTheExchange)
{
    struct {
        blend *between;
        float expect; // share of the unblocked exchange
    } cases[] = {{new b_total(), 0.0f}, {new b_partial(rgb(0.5f, 0.5f, 0.5f)), -1.0f}, {new blend(), 1.0f}};
    float open = 0;
    {
        pair_scene s(10.0f, rgb(1, 1, 1), false);
        ASSERT_EQ(run_stage().ok, 1);
        open = world.energy.colors[4].red;
        ASSERT_GT(open, 0.0f);
    }
    for (auto &c : cases) {
        {
            pair_scene s(10.0f, rgb(1, 1, 1), true, c.between);
            ASSERT_EQ(run_stage().ok, 1);
            for (int k = 4; k < 8; k++) {
                if (c.expect >= 0) EXPECT_FLOAT_EQ(world.energy.colors[k].red, c.expect * open) << k;
                else EXPECT_TRUE(world.energy.colors[k].red > 0.0f && world.energy.colors[k].red < open) << k;
            }
        }
        delete c.between;
    }
}

TEST(RadiosityStage, ClosedRoomApproachesTheGeometricSeries)
{
    // A cube of six inward squares, every patch emitting E and reflecting
    // rho: light bounces until E / (1 - rho).
    scene_store w;
    texture *e = w.tex<t_color>(rgb(1, 1, 1));
    texture *r = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    surface *sf = w.srf<s_energetic_p>(e, r, 0.25f);
    blend *b = w.bln<b_total>();
    // The box's faces face outwards; six squares face inwards.
    add_cube_room(w, 1.0f, sf, b);
    w.index();
    scene_radiosity.iterations = 40;
    staged st = run_stage();
    ASSERT_EQ(st.ok, 1);
    // Face centres: node (2, 2) of each 5 x 5 face; edges merge with their
    // neighbours, centres do not. Discretisation keeps it within 15%.
    double sum = 0;
    for (int f = 0; f < 6; f++) sum += world.energy.colors[25 * f + 12].red;
    EXPECT_NEAR(sum / 6, 2.0, 0.3);
}

TEST(RadiosityStage, SharedBoxOfTwoSizesEndsCleanly)
{
    scene_store w;
    texture *e = w.tex<t_color>(rgb(1, 1, 1));
    sh_box *box = w.shp<sh_box>(vec(0, 0, 0), axis(), 1.0f, 2.0f, 3.0f);
    w.add(box, w.srf<s_energetic_p>(e, nullptr, 0.5f), w.bln<b_total>());
    w.add(box, w.srf<s_energetic_p>(e, nullptr, 1.0f), w.bln<b_total>());
    w.index();
    scene_radiosity.iterations = 1;
    staged st = run_stage();
    EXPECT_EQ(st.ok, 1);
    EXPECT_NE(st.out.find("M=2 N=("), std::string::npos);
}

TEST(RadiosityScenes, KindsReadFromSceneFilesAndEnergeticZero)
{
    const char *kinds[] = {"energetic",         "smoothenergetic",   "shenergetic",   "shsmoothenergetic",
                           "sdenergetic",       "sdsmoothenergetic", "shsdenergetic", "shsdsmoothenergetic"};
    for (const char *k : kinds) {
        std::string text = std::string("texture t, color, (0.5,0.5,0.5);\nsurface s, ") + k +
                           ", t, t, 0.5;\nblend b, total;\nshape q, square, (0,0,0), (1,0,0), (0,1,0);\nobject q, s, b;\n"
                           "energetic 0;\n";
        scene_run r = run_scene(text);
        ASSERT_FALSE(r.failed) << k;
        symbolel *v = value("s");
        ASSERT_NE(v, nullptr);
        surface *sf = v->getsurface();
        EXPECT_FLOAT_EQ(sf->dissize(), 0.5f) << k;
        EXPECT_NE(dynamic_cast<s_energetic_p *>(sf), nullptr) << k;
        EXPECT_EQ(scene_radiosity.iterations, 0);
    }
    scene_run r = run_scene("texture t, color, (0.5,0.5,0.5);\nsurface s, nrgshaded, t, 2;\n");
    ASSERT_FALSE(r.failed);
    EXPECT_NE(dynamic_cast<s_nrgshaded *>(value("s")->getsurface()), nullptr);
}

TEST(RadiosityStage, IterationsZeroKeepEmissionMinusCorrection)
{
    scene_store w;
    texture *t = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
    w.add(w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0)), w.srf<s_nrgshaded>(t, 0.5f), w.bln<b_total>());
    l_point *lp = w.light(new l_point(vec(0.5f, 0.5f, 3.0f), rgb(1, 1, 1)));
    (void)lp;
    w.index();
    scene_radiosity.iterations = 0;
    staged st = run_stage();
    ASSERT_EQ(st.ok, 1);
    EXPECT_NE(st.out.find("*** Computing iterations.\n"), std::string::npos);
    EXPECT_EQ(st.out.find("Iteration:"), std::string::npos);
    // The split kind keeps its direct light out: emission (black) plus the
    // correction, less the correction.
    for (int k = 0; k < 9; k++) EXPECT_NEAR(world.energy.colors[k].red, 0.0f, 1e-6) << k;
}

} // namespace

namespace {

TEST(RadiositySurfaces, FlatAndSmoothReadsOfTheSolvedPatches)
{
    scene_store w;
    texture *e = w.tex<t_color>(rgb(1, 1, 1));
    s_energetic_p *flat = w.srf<s_energetic_p>(e, nullptr, 0.5f);
    s_energetici_p *smooth = w.srf<s_energetici_p>(e, nullptr, 0.5f);
    sh_square *q = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    object_p *o = w.add(q, flat, w.bln<b_total>());
    w.index();
    ASSERT_EQ(run_stage().ok, 1);
    for (int k = 0; k < 9; k++) world.energy.colors[k] = rgb((float)k, 0, 0);
    ray r;
    r.hitobj = o;
    struct {
        vec p;
        float flat, smooth;
    } cases[] = {
        {vec(0.5f, 0.5f, 0), 4.0f, 4.0f},    // the centre node alone
        {vec(0.75f, 0.5f, 0), 5.0f, 4.5f},   // half-way to node (2, 1): the flat cell edge
        {vec(0.5f, 0.75f, 0), 7.0f, 5.5f},   // half-way to node (1, 2)
        {vec(0.0f, 0.0f, 0), 0.0f, 0.0f},    // the corner, clamped around
        {vec(1.0f, 1.0f, 0), 8.0f, 8.0f},
    };
    for (auto const &c : cases) {
        r.hitpoint = c.p;
        rgb a, b;
        flat->getcol(r, a);
        smooth->getcol(r, b);
        EXPECT_FLOAT_EQ(a.red, c.flat) << c.p.x << "," << c.p.y;
        EXPECT_FLOAT_EQ(b.red, c.smooth) << c.p.x << "," << c.p.y;
    }
    // A shape the stage never reached reads black.
    sh_square *other = w.shp<sh_square>(vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    object_p unsolved(other, flat, nullptr);
    r.hitobj = &unsolved;
    rgb a(1, 1, 1);
    flat->getcol(r, a);
    EXPECT_EQ(a.red, 0.0f);
}

} // namespace

namespace {

// ---- an independent solve ----------------------------------------------------

// The patches of one object as its shape cuts them, with the emission and
// reflectance the object's surface would give each.
struct wall {
    shape *sh;
    double E, rho;
};

// B = E + rho * sum_j K_ij A_j B_j with K_ij = cos_i cos_j / (pi max(r^2,
// larger area)), all visible, in double precision and iterated until it
// stands still; s_i = sum_j K_ij A_j, the share of the hemisphere the other
// patches fill.
struct exact_room {
    std::vector<e_subfacedata> p;
    std::vector<double> E, rho, B, s, K;

    exact_room(std::vector<wall> const &walls, float size)
    {
        for (wall const &w : walls) {
            int n = w.sh->discretize(nullptr, size);
            size_t at = p.size();
            p.resize(at + (size_t)n);
            w.sh->discretize(p.data() + at, size);
            E.insert(E.end(), (size_t)n, w.E);
            rho.insert(rho.end(), (size_t)n, w.rho);
        }
        size_t n = p.size();
        K.assign(n * n, 0.0);
        s.assign(n, 0.0);
        for (size_t i = 0; i < n; i++)
            for (size_t j = 0; j < n; j++) {
                if (i == j) continue;
                double d[3] = {(double)p[i].position.x - p[j].position.x, (double)p[i].position.y - p[j].position.y,
                               (double)p[i].position.z - p[j].position.z};
                double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                double ci = -(p[i].facenormal.x * d[0] + p[i].facenormal.y * d[1] + p[i].facenormal.z * d[2]);
                double cj = p[j].facenormal.x * d[0] + p[j].facenormal.y * d[1] + p[j].facenormal.z * d[2];
                if (ci <= 0 || cj <= 0) continue;
                double A = std::max((double)p[i].area, (double)p[j].area);
                double q = A > r2 ? A * r2 : r2 * r2;
                K[i * n + j] = ci * cj / (M_PI * q);
                s[i] += K[i * n + j] * p[j].area;
            }
        B = E;
        for (int sweep = 0; sweep < 1000; sweep++) {
            double change = 0;
            for (size_t i = 0; i < n; i++) {
                double sum = 0;
                for (size_t j = 0; j < n; j++) sum += K[i * n + j] * p[j].area * B[j];
                double b = E[i] + rho[i] * sum;
                change = std::max(change, std::fabs(b - B[i]));
                B[i] = b;
            }
            if (change < 1e-13) break;
        }
    }
};

// Six squares of side 0.8 inset in the faces of the unit cube, facing in:
// no two patches of different walls coincide or face the same way, so no
// patch merges and every pair sees the other.
std::vector<sh_square *> inset_room(scene_store &w)
{
    vec X(0.8f, 0, 0), Y(0, 0.8f, 0), Z(0, 0, 0.8f);
    vec a(0.1f, 0.1f, 0.0f), b(0.0f, 0.1f, 0.1f), c(0.1f, 0.0f, 0.1f);
    vec x1(1, 0, 0), y1(0, 1, 0), z1(0, 0, 1);
    return {w.shp<sh_square>(a, Y, X),      w.shp<sh_square>(a + z1, X, Y), w.shp<sh_square>(b, Z, Y),
            w.shp<sh_square>(b + x1, Y, Z), w.shp<sh_square>(c, X, Z),      w.shp<sh_square>(c + y1, Z, X)};
}

TEST(RadiosityStage, MatchesAnIndependentSolveOfTheSamePatches)
{
    struct {
        const char *name;
        float E[6];
        float rho[6];
    } cases[] = {
        {"uniform", {1, 1, 1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"floor lamp", {2, 0, 0, 0, 0, 0}, {0.25f, 0.75f, 0.5f, 0.5f, 0.9f, 0.1f}},
    };
    for (auto const &c : cases) {
        scene_store w;
        std::vector<sh_square *> walls = inset_room(w);
        std::vector<wall> ws;
        blend *b = w.bln<b_total>();
        for (int k = 0; k < 6; k++) {
            texture *e = w.tex<t_color>(rgb(c.E[k], c.E[k], c.E[k]));
            texture *r = w.tex<t_color>(rgb(c.rho[k], c.rho[k], c.rho[k]));
            w.add(walls[k], w.srf<s_energetic_p>(e, r, 0.2f), b);
            ws.push_back(wall{walls[k], c.E[k], c.rho[k]});
        }
        w.index();
        scene_radiosity.iterations = 80;
        staged st = run_stage();
        ASSERT_EQ(st.ok, 1) << c.name;
        exact_room x(ws, 0.2f);
        size_t n = x.p.size();
        // 5 x 5 nodes a wall, none merged.
        ASSERT_EQ(n, 150u);
        EXPECT_NE(st.out.find("M=6 N=150\n"), std::string::npos) << st.out;
        // Every patch faces the room's middle.
        for (size_t i = 0; i < n; i++) {
            vec m = vec(0.5f, 0.5f, 0.5f) - x.p[i].position;
            ASSERT_GT(skalar(m, x.p[i].facenormal), 0.0f) << c.name << " " << i;
        }
        // t_j: the share of patch j's power that the others take in and
        // reflect, sum_i rho_i K_ij A_i (K is symmetric).
        std::vector<double> t(n, 0.0);
        for (size_t j = 0; j < n; j++)
            for (size_t i = 0; i < n; i++) t[j] += x.rho[i] * x.K[i * n + j] * x.p[i].area;
        double emitted = 0, absorbed = 0, gone = 0, spread = 0;
        for (size_t i = 0; i < n; i++) {
            EXPECT_NEAR(world.energy.colors[i].red, x.B[i], 2e-5 * (1 + x.B[i])) << c.name << " patch " << i;
            EXPECT_EQ(world.energy.colors[i].red, world.energy.colors[i].green) << c.name << " patch " << i;
            double A = x.p[i].area, B = world.energy.colors[i].red;
            emitted += A * x.E[i];
            absorbed += A * (1 - x.rho[i]) * B;
            // All power that leaves a patch and is not reflected back in is
            // absorbed or lost through the gaps of the coverage.
            gone += A * B * (1 - t[i]);
            spread += A * x.rho[i] * B * std::fabs(1 - x.s[i]);
        }
        // The power balance of the stage's colours.
        EXPECT_NEAR(gone, emitted, 1e-4 * emitted) << c.name;
        // With one reflectance, what is absorbed is what is emitted up to
        // the rows' coverage of their hemispheres.
        if (std::string(c.name) == "uniform") {
            EXPECT_LE(std::fabs(absorbed - emitted), spread + 1e-4 * emitted) << c.name;
            EXPECT_GT(spread, 0.0) << c.name;
        }
        energy_exit();
    }
}

// A sphere seen from inside through neg is a closed room; the sphere and the
// inner sphere keep outward patches, which see nothing of each other.
TEST(RadiosityStage, ASphereUnderNegIsAClosedRoom)
{
    struct {
        const char *name;
        std::function<shape *(scene_store &)> make;
        double mean, tol;
    } cases[] = {
        {"neg sphere",
         [](scene_store &w) { return w.shp<sh_neg>(w.shp<sh_sphere>(vec(0, 0, 0), 1.0f)); }, 2.0, 0.2},
        {"sphere", [](scene_store &w) { return w.shp<sh_sphere>(vec(0, 0, 0), 1.0f); }, 1.0, 1e-6},
        {"inner sphere", [](scene_store &w) { return w.shp<sh_insphere>(vec(0, 0, 0), 1.0f); }, 1.0, 1e-6},
    };
    for (auto const &c : cases) {
        scene_store w;
        texture *e = w.tex<t_color>(rgb(1, 1, 1));
        texture *r = w.tex<t_color>(rgb(0.5f, 0.5f, 0.5f));
        shape *sh = c.make(w);
        w.add(sh, w.srf<s_energetic_p>(e, r, 0.3f), w.bln<b_total>());
        w.index();
        scene_radiosity.iterations = 40;
        staged st = run_stage();
        ASSERT_EQ(st.ok, 1) << c.name;
        int n = sh->discretize(nullptr, 0.3f);
        ASSERT_GT(n, 100) << c.name;
        std::vector<e_subfacedata> p((size_t)n);
        sh->discretize(p.data(), 0.3f);
        // Weighted by area: the pole rows' slivers count for little.
        double sum = 0, area = 0;
        for (int i = 0; i < n; i++) {
            sum += (double)world.energy.colors[i].red * p[(size_t)i].area;
            area += p[(size_t)i].area;
        }
        EXPECT_NEAR(sum / area, c.mean, c.tol) << c.name;
        energy_exit();
    }
}

} // namespace

namespace {

// Fills the coefficients of the patches p and checks both entries of every
// facing pair, bit for bit, against the form factor times the visibility
// sight(patch i, patch j) gives (the line from j to i) times each side's
// reflectance; blocked and open pairs must both occur more than `least`
// times, so that neither answer goes untested.
template <class Sight>
void expect_fill_as(std::vector<e_subfacedata> const &p, char const *name, int least, Sight sight)
{
    const int64_t n = (int64_t)p.size();
    std::vector<float> block((size_t)gs_matrix::factors(n));
    gs_matrix m(block.data(), n);
    ASSERT_TRUE(fill_coefficients(m, p.data(), nullptr));
    int blocked = 0, seen = 0;
    for (int64_t i = 0; i < n; i++)
        for (int64_t j = i + 1; j < n; j++) {
            float F = form_factor(p[(size_t)i], p[(size_t)j]);
            if (!(F > 0.0f)) continue;
            rgb v = sight(p[(size_t)i], p[(size_t)j]);
            (v.red == 0.0f ? blocked : seen)++;
            v *= -F;
            rgb want[2] = {v * p[(size_t)i].reflectance, v * p[(size_t)j].reflectance};
            rgb got[2] = {m.coefficient(i, j, p.data()), m.coefficient(j, i, p.data())};
            ASSERT_EQ(std::memcmp(got, want, sizeof got), 0) << name << " " << i << " " << j;
        }
    EXPECT_GT(blocked, least) << name;
    EXPECT_GT(seen, least) << name;
}

// The coefficients filled row by row and then paired up in tiles, kept as
// one shared factor per entry and the few whole ones, read back bit for bit
// as what filling both entries of each pair at once gives: F > 0 pairs
// scaled by each side's reflectance (negative, infinite, signed-zero ones
// and tinted visibility too, of blue alone as well), the others cleared. Sweeps over them give,
// bit for bit, what sweeping that dense matrix gives.
TEST(RadiosityStage, TiledFillEqualsThePairwiseFill)
{
    scene_store w;
    w.add(w.shp<sh_sphere>(vec(0.5f, 0.5f, 0.5f), 0.2f), w.srf<s_default>(), w.bln<b_partial>(rgb(0.5f, 0.25f, 1)));
    w.add(w.shp<sh_sphere>(vec(0.2f, 0.8f, 0.3f), 0.1f), w.srf<s_default>(), w.bln<b_total>());
    w.add(w.shp<sh_sphere>(vec(0.8f, 0.2f, 0.7f), 0.12f), w.srf<s_default>(), w.bln<b_partial>(rgb(0.5f, 0.5f, 0.5f)));
    // A tint whose red and green agree: only its blue sets it apart.
    w.add(w.shp<sh_sphere>(vec(0.25f, 0.3f, 0.75f), 0.1f), w.srf<s_default>(),
          w.bln<b_partial>(rgb(0.75f, 0.75f, 0.25f)));
    w.index();
    testrng g(11);
    for (int64_t n = 1; n <= 130; n++) {
        std::vector<e_subfacedata> p((size_t)n);
        for (auto &e : p) {
            e.position = vec(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
            vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
            e.facenormal = d / (float)std::sqrt(skalar(d, d) + 1e-6f);
            e.area = g.uniform(0, 0.01f);
            e.reflectance = rgb(g.uniform(-0.5f, 1), g.uniform(0, 1), g.uniform(0, 1));
            e.emission = rgb(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
        }
        if (n > 5) p[5].reflectance.blue = INFINITY;
        if (n > 7) p[7].reflectance = rgb(-0.0f, 0.5f, 0.5f);
        if (n > 9) p[9].reflectance = rgb(0.0f, 0.0f, 0.0f);
        std::vector<float> got((size_t)gs_matrix::factors(n));
        gs_matrix m(got.data(), n);
        ASSERT_TRUE(fill_coefficients(m, p.data(), nullptr));
        std::vector<rgb> want((size_t)(n * n));
        auto at = [&](int64_t i, int64_t j) -> rgb & { return want[(size_t)(i * n + j)]; };
        int64_t open = 0, tinted = 0, blue = 0;
        for (int64_t i = 0; i < n; i++) {
            at(i, i) = rgb(1, 1, 1);
            for (int64_t j = i + 1; j < n; j++) {
                float F = form_factor(p[(size_t)i], p[(size_t)j]);
                if (F > 0.0f) {
                    open++;
                    rgb v(1, 1, 1);
                    shadow::blend(oct_tree, line(p[(size_t)j].position, p[(size_t)i].position - p[(size_t)j].position),
                                  &v);
                    tinted += v.red != v.green;
                    blue += v.red == v.green && v.green != v.blue;
                    v *= -F;
                    at(i, j) = v * p[(size_t)i].reflectance;
                    at(j, i) = v * p[(size_t)j].reflectance;
                } else {
                    at(i, j).clear();
                    at(j, i).clear();
                }
            }
        }
        if (n > 30) {
            EXPECT_GT(open, n) << n;
        }
        if (n == 130) {
            EXPECT_GT(tinted, 0);
            EXPECT_GT(blue, 0);
        }
        for (int64_t i = 0; i < n; i++)
            for (int64_t j = 0; j < n; j++) {
                rgb c = m.coefficient(i, j, p.data());
                ASSERT_EQ(std::memcmp(&c, &at(i, j), sizeof c), 0) << n << " " << i << " " << j;
            }
        // The plain Gauss-Seidel sweep over the dense matrix.
        std::vector<rgb> x((size_t)n);
        for (int64_t i = 0; i < n; i++) x[(size_t)i] = p[(size_t)i].emission;
        m.firstsolve(p.data());
        for (int sweep = 0; sweep < 3; sweep++) {
            for (int64_t i = 0; i < n; i++) {
                rgb s = p[(size_t)i].emission;
                for (int64_t j = 0; j < n; j++) s -= at(i, j) * x[(size_t)j];
                x[(size_t)i] += s / at(i, i);
            }
            m.solve(p.data());
            ASSERT_EQ(std::memcmp(m.solution.data(), x.data(), sizeof(rgb) * (size_t)n), 0) << n << " " << sweep;
        }
    }
}

// The pairs' visibility, answered by the shadow walk (through the tree when
// the scene has one, else through the plain list), blocks exactly the pairs
// whose segment some object crosses farther than outsidesize from both
// ends, as testing every object on its own says.
TEST(RadiosityStage, PairVisibilityAgreesWithTestingEveryObject)
{
    struct {
        const char *name;
        int blockers;
        bool tree;
    } cases[] = {{"plain list", 6, false}, {"tree", 40, true}};
    for (auto const &c : cases) {
        scene_store w;
        blend *solid = w.bln<b_total>();
        testrng g(5);
        for (int k = 0; k < c.blockers; k++)
            w.add(w.shp<sh_sphere>(vec(g.uniform(0.2f, 0.8f), g.uniform(0.2f, 0.8f), g.uniform(0.2f, 0.8f)),
                                   g.uniform(0.02f, 0.08f)),
                  w.srf<s_default>(), solid);
        // A pane across the middle, and one touching a patch.
        w.add(w.shp<sh_square>(vec(0.3f, 0.5f, 0.3f), vec(0.4f, 0, 0), vec(0, 0, 0.4f)), w.srf<s_default>(), solid);
        w.add(w.shp<sh_square>(vec(0, 0.05f, 0), vec(1, 0, 0), vec(0, 0, 1)), w.srf<s_default>(), solid);
        w.index();
        ASSERT_EQ(oct_tree.root != nullptr, c.tree) << c.name;
        const int64_t n = 90;
        std::vector<e_subfacedata> p((size_t)n);
        for (auto &e : p) {
            e.position = vec(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
            if (&e - p.data() < 10) e.position.y = 0.05f + (&e - p.data() < 5 ? 0.05f : 0.2f);
            vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
            e.facenormal = d / (float)std::sqrt(skalar(d, d) + 1e-6f);
            e.area = g.uniform(0, 0.01f);
            e.reflectance = rgb(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
        }
        expect_fill_as(p, c.name, 50, [&](e_subfacedata const &a, e_subfacedata const &b) {
            vec d = a.position - b.position;
            line l(b.position, wersor(d));
            float end = (float)std::sqrt(skalar(d, d)) - outsidesize;
            bool stop = false;
            for (object *o = objs.firsto(); o; o = objs.nexto()) {
                float t = o->collide(l, outsidesize);
                if (t > 0.0f && t < end) stop = true;
            }
            return stop ? rgb(0, 0, 0) : rgb(1, 1, 1);
        });
    }
}

} // namespace

namespace {

// A closed room of inward squares around a turned box, a box flattened to
// a pane, a ball, a ball seen from inside, a square with skewed edges and a
// triangle, all stopping light outright: the fill's sight lines block
// exactly the pairs the shadow walk blocks, bit for bit, through the tree
// and through the plain list (also one of more objects than the patches
// keep the sides of), whatever outsidesize (a negative one lets crossings
// before the start count). Patches lie on the walls and the
// box's faces, as cut patches do, and in the air between; with specks (balls
// so small that the sphere formula's rounding near a tangent reaches well
// beyond their surface), pairs of them also lie on lines that pass a speck
// by its radius and up to half as much again, on every side.
TEST(RadiosityStage, SightLinesOfAClosedRoomAnswerAsTheShadowWalk)
{
    struct {
        const char *name;
        int balls;
        bool tree;
        float outside;
        bool specks;
    } cases[] = {{"plain", 0, false, 0.1f, false},          {"plain, touching", 0, false, 0.0f, false},
                 {"plain, before", 0, false, -0.05f, false},  {"plain, wide", 0, false, 2.0f, false},
                 {"plain, crowded", 150, false, 0.1f, false}, {"plain, specks", 0, false, 0.1f, true},
                 {"tree", 30, true, 0.1f, false},             {"tree, before", 30, true, -0.05f, false}};
    const vec specks[] = {vec(7.5f, 7, 7.5f), vec(2, 4, 8)};
    const float speck_r = 5e-4f;
    for (auto const &c : cases) {
        scene_store w;
        blend *solid = w.bln<b_total>();
        surface *sf = w.srf<s_default>();
        add_cube_room(w, 10.0f, sf, solid);
        vec a = wersor(vec(1, 0.3f, 0.2f)), b = wersor(normal(vec(0, 0.1f, 1), a)), e = normal(a, b);
        sh_box *crate = w.shp<sh_box>(vec(6.5f, 3.5f, 6), axis(a, b, e), 3.0f, 2.5f, 4.0f);
        w.add(crate, sf, solid);
        w.add(w.shp<sh_sphere>(vec(3, 6, 3.5f), 1.5f), sf, solid);
        w.add(w.shp<sh_square>(vec(2, 2, 7), vec(3, 0, 0), vec(2.4f, 0.3f, 1.5f)), sf, solid);
        w.add(w.shp<sh_triangle>(vec(1, 8, 1), vec(4, 9, 2), vec(2, 7, 5)), sf, solid);
        // A box flattened to a pane, and a ball seen from inside.
        w.add(w.shp<sh_box>(vec(2.5f, 2, 3), axis(b, e, a), 2.0f, 0.0f, 3.0f), sf, solid);
        w.add(w.shp<sh_insphere>(vec(8, 8, 2), 0.8f), sf, solid);
        testrng g(17);
        for (int k = 0; k < c.balls; k++)
            w.add(w.shp<sh_sphere>(vec(g.uniform(1, 9), g.uniform(1, 9), g.uniform(1, 9)), g.uniform(0.1f, 0.4f)), sf,
                  solid);
        if (c.specks)
            for (vec const &at : specks) w.add(w.shp<sh_sphere>(at, speck_r), sf, solid);
        // A crowded list, more objects than the patches keep the sides of.
        if (!c.tree) oct_tree.setparams(1, 14);
        w.index();
        oct_tree.setparams(5, 14);
        ASSERT_EQ(oct_tree.root != nullptr, c.tree) << c.name;
        outsidesize = c.outside;
        const int64_t n = 160;
        std::vector<e_subfacedata> p((size_t)n);
        for (int64_t k = 0; k < n; k++) {
            e_subfacedata &q = p[(size_t)k];
            float u = g.uniform(0, 10), v = g.uniform(0, 10);
            switch (k % 8) {
            case 0: q.position = vec(u, 0, v); break;
            case 1: q.position = vec(u, 10, v); break;
            case 2: q.position = vec(0, u, v); break;
            case 3: q.position = vec(10, u, v); break;
            case 4: q.position = vec(u, v, 0); break;
            case 5: q.position = vec(u, v, 10); break;
            case 6: {
                sh_square const *f = crate->faces[k / 8 % 6];
                q.position = f->corner + f->e1 * (f->len1 * g.uniform(0, 1)) + f->e2 * (f->len2 * g.uniform(0, 1));
                break;
            }
            default: q.position = vec(u, v, g.uniform(0, 10));
            }
            vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
            q.facenormal = d / (float)std::sqrt(skalar(d, d) + 1e-6f);
            q.area = g.uniform(0, 0.01f);
            q.reflectance = rgb(g.uniform(0, 1), g.uniform(0, 1), g.uniform(0, 1));
        }
        if (c.specks) {
            // Facing each other 3 apart along one axis, off the speck's
            // centre along another by its radius and a little more.
            const vec axes[3] = {vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 1)};
            for (vec const &at : specks)
                for (int side = 0; side < 6; side++)
                    for (int k = 0; k < 10; k++) {
                        vec off = axes[side / 2] * ((side % 2 ? -1.0f : 1.0f) * speck_r * (1 + 0.05f * (float)k));
                        vec along = axes[(side / 2 + 1) % 3];
                        e_subfacedata a{}, b{};
                        a.position = at + off - along * 1.5f;
                        b.position = at + off + along * 1.5f;
                        a.facenormal = along;
                        b.facenormal = -along;
                        a.area = b.area = 0.001f;
                        a.reflectance = b.reflectance = rgb(0.5f, 0.5f, 0.5f);
                        p.push_back(a);
                        p.push_back(b);
                    }
        }
        expect_fill_as(p, c.name, 300, [](e_subfacedata const &a, e_subfacedata const &b) {
            rgb v(1, 1, 1);
            shadow::blend(oct_tree, line(b.position, a.position - b.position), &v);
            return v;
        });
    }
}

} // namespace
