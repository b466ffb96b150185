// The variance stop shared by the path antialiasing and the adaptive
// gatherer: its estimate against closed forms, and how many samples its
// loop takes under each stop rule.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "shading/variancestop.h"

namespace {

// Feeds the samples in turn (the last one again if the loop asks for more).
variancestop feed(std::vector<rgb> const &samples, int least, int most, bool nanstops, float limit)
{
    variancestop v;
    size_t next = 0;
    v.run(
        least, [&] { return samples[next < samples.size() ? next++ : samples.size() - 1]; },
        [&](variancestop const &e) {
            if (nanstops) return e.above(limit) && e.count() < most;
            return !(e.within(limit) || e.count() >= most);
        });
    return v;
}

TEST(VarianceStop, MeanAndSpreadOfTheBrightestChannel)
{
    struct {
        std::vector<rgb> samples;
        rgb mean;
        float spread;
    } table[] = {
        // Red 1 and 3: mean 2, mean square 5, spread 1.
        {{rgb(1, 0, 0), rgb(3, 0, 0)}, rgb(2, 0, 0), 1.0f},
        // The largest channels of the two sums differ: the squares' in red
        // (16), the sum's in green (5): 16/6 - (5/6)^2 = 71/36.
        {{rgb(4, 0, 0), rgb(0, 1, 0), rgb(0, 1, 0), rgb(0, 1, 0), rgb(0, 1, 0), rgb(0, 1, 0)},
         rgb(4.0f / 6, 5.0f / 6, 0),
         71.0f / 36},
        {{rgb(0.5f, 0.5f, 0.5f)}, rgb(0.5f, 0.5f, 0.5f), 0.0f},
    };
    for (auto const &row : table) {
        // least + 1 samples, then the limit of -1 asks for the rest.
        int n = (int)row.samples.size();
        variancestop v = feed(row.samples, n - 1, n, true, -1.0f);
        ASSERT_EQ(v.count(), n);
        EXPECT_FLOAT_EQ(v.spread(), row.spread);
        rgb m = v.mean();
        EXPECT_FLOAT_EQ(m.red, row.mean.red);
        EXPECT_FLOAT_EQ(m.green, row.mean.green);
        EXPECT_FLOAT_EQ(m.blue, row.mean.blue);
    }
}

// Red alternating 0, 2 has the spread 1 after every even count.
TEST(VarianceStop, SamplesTaken)
{
    std::vector<rgb> alternating;
    for (int i = 0; i < 100; i++) alternating.push_back(rgb(i % 2 ? 2.0f : 0.0f, 0, 0));
    std::vector<rgb> flat(100, rgb(1, 1, 1));
    std::vector<rgb> infinite(100, rgb(INFINITY, 0, 0));
    struct {
        const char *name;
        std::vector<rgb> const &samples;
        int least, most;
        bool nanstops;
        float limit;
        int count;
    } table[] = {
        {"settled at once", flat, 4, 50, true, 0.0f, 5},
        {"settled at once, gatherer", flat, 4, 50, false, 0.0f, 5},
        {"least + 1 even above the most", flat, 4, 2, false, 0.0f, 5},
        {"never settles: the most", alternating, 3, 40, true, 0.5f, 40},
        {"never settles: the most, gatherer", alternating, 3, 40, false, 0.5f, 40},
        {"spread at the limit stops the gatherer", alternating, 3, 40, false, 1.0f, 4},
        {"spread at the limit stops the path", alternating, 3, 40, true, 1.0f, 4},
        // inf / n - inf^2 is NaN: it ends the path sampler and keeps the
        // gatherer going to its maximum.
        {"NaN ends the path sampler", infinite, 2, 30, true, 0.1f, 3},
        {"NaN keeps the gatherer going", infinite, 2, 30, false, 0.1f, 30},
        {"no least", alternating, 0, 40, true, 5.0f, 1},
        {"negative least", alternating, -3, 40, false, 5.0f, 1},
    };
    for (auto const &row : table) {
        variancestop v = feed(row.samples, row.least, row.most, row.nanstops, row.limit);
        EXPECT_EQ(v.count(), row.count) << row.name;
    }
    variancestop v = feed(infinite, 2, 30, true, 0.1f);
    EXPECT_TRUE(std::isnan(v.spread()));
    EXPECT_FALSE(v.within(1e30f));
    EXPECT_FALSE(v.above(-1e30f));
}

} // namespace
