// Pixel orders: every order visits every pixel once, in the sequence its
// rules give, and the shuffled order repeats for the same rand() state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "budget_limit.h"
#include "fork_child.h"
#include "rendering/pixelserver.h"

namespace {

// Each pair is (x, y), kept in the order getpixel handed them out.
typedef std::vector<std::pair<int, int>> sequence;

// Asks for at most `calls` pixels and stops at the first false answer, so a short result means the
// order ran out; with `calls` 0 it returns empty without calling getpixel.
sequence drain(pixelserver &p, long long calls)
{
    sequence s;
    for (long long i = 0; i < calls; i++) {
        int x = -1, y = -1;
        if (!p.getpixel(&x, &y)) break;
        s.push_back({x, y});
    }
    return s;
}

enum kind { SCANLINE, SCANROW, PROGRESSIVE, RANDOM };

// Only the progressive order gets a reset before use; the other orders are used just as
// constructed.
std::unique_ptr<pixelserver> make(kind k, int w, int h)
{
    switch (k) {
    case SCANLINE: return std::unique_ptr<pixelserver>(new pxs_scanline(w, h));
    case SCANROW: return std::unique_ptr<pixelserver>(new pxs_scanrow(w, h));
    case PROGRESSIVE: {
        auto p = std::unique_ptr<pixelserver>(new pxs_progressive(w, h));
        p->reset();
        return p;
    }
    default: return std::unique_ptr<pixelserver>(new pxs_random(w, h));
    }
}

// Indexed by kind, so its order must follow the enum.
const char *const names[] = {"scanline", "scanrow", "progressive", "random"};

TEST(PixelOrders, EveryPixelExactlyOnce)
{
    // Squares, one-pixel strips, odd sides and sides that are not powers of two, up to 256x256.
    const std::pair<int, int> sizes[] = {{1, 1}, {4, 2}, {2, 4}, {3, 2}, {7, 5}, {5, 7},  {1, 9},
                                         {9, 1}, {13, 1}, {6, 6}, {17, 3}, {33, 65}, {256, 256}};
    for (int k = SCANLINE; k <= RANDOM; k++)
        for (auto const &sz : sizes) {
            int w = sz.first, h = sz.second;
            auto p = make((kind)k, w, h);
            ASSERT_TRUE(p->ok());
            // Asking for exactly w*h pixels lets the size check catch an order that ends early,
            // and the seen counts catch one that repeats a pixel.
            sequence s = drain(*p, (long long)w * h);
            ASSERT_EQ(s.size(), (size_t)w * h) << names[k] << " " << w << "x" << h;
            std::vector<int> seen((size_t)w * h, 0);
            for (auto const &xy : s) {
                ASSERT_TRUE(xy.first >= 0 && xy.first < w && xy.second >= 0 && xy.second < h)
                    << names[k] << " " << w << "x" << h << " gave " << xy.first << "," << xy.second;
                // Row-major index y*w+x: in a 3x2 picture, (2,1) lands at 5.
                seen[(size_t)xy.second * w + xy.first]++;
            }
            for (size_t i = 0; i < seen.size(); i++)
                ASSERT_EQ(seen[i], 1) << names[k] << " " << w << "x" << h << " pixel " << i;
            // Sentinels that a false answer must leave untouched.
            int x = 77, y = 88;
            EXPECT_FALSE(p->getpixel(&x, &y)) << names[k] << " has a pixel beyond the last";
            EXPECT_EQ(x, 77);
            EXPECT_EQ(y, 88);
        }
}

// A zero side must give nothing, even on the very first call.
TEST(PixelOrders, EmptyPicturesGiveNothing)
{
    const std::pair<int, int> sizes[] = {{0, 0}, {0, 5}, {5, 0}};
    for (int k = SCANLINE; k <= RANDOM; k++)
        for (auto const &sz : sizes) {
            auto p = make((kind)k, sz.first, sz.second);
            int x, y;
            EXPECT_FALSE(p->getpixel(&x, &y)) << names[k];
        }
}

struct seq_case {
    kind k;
    int w, h;
    sequence want;
};

// For 4x2 the step-2 grid holds only (0,0) and (2,0), since row 2 is outside; the step-1 pass then
// walks the rows in order and skips those two.
TEST(PixelOrders, ExactSequences)
{
    const seq_case cases[] = {
        {SCANLINE, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {SCANROW, 3, 2, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        {PROGRESSIVE, 4, 2, {{0, 0}, {2, 0}, {1, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}}},
        // Step 8: (0,0); step 4 adds nothing; step 2: (2,0), row 2 is odd;
        // step 1: the gaps.
        {PROGRESSIVE, 3, 3, {{0, 0}, {2, 0}, {0, 2}, {2, 2}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
        // The smaller side is 1, so the first grid has step 2.
        {PROGRESSIVE, 8, 1, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {1, 0}, {3, 0}, {5, 0}, {7, 0}}},
        {PROGRESSIVE, 1, 5, {{0, 0}, {0, 2}, {0, 4}, {0, 1}, {0, 3}}},
        {PROGRESSIVE, 1, 1, {{0, 0}}},
    };
    for (auto const &c : cases) {
        auto p = make(c.k, c.w, c.h);
        EXPECT_EQ(drain(*p, (long long)c.w * c.h), c.want) << names[c.k] << " " << c.w << "x" << c.h;
    }
}

// The first grid has step 128, so the 256 square opens with its four grid corners.
TEST(PixelOrders, ProgressiveOf256Square)
{
    auto p = make(PROGRESSIVE, 256, 256);
    sequence s = drain(*p, 4);
    EXPECT_EQ(s, (sequence{{0, 0}, {128, 0}, {0, 128}, {128, 128}}));
    // The next level fills the centres of the 128 grid: row 0 gets 64, 192.
    s = drain(*p, 2);
    EXPECT_EQ(s, (sequence{{64, 0}, {192, 0}}));
}

// Reset must restore the start after a full drain, after a zero-length drain and midway; for the
// random order it replays the same shuffle rather than making a new one.
TEST(PixelOrders, ResetStartsOver)
{
    for (int k = SCANLINE; k <= RANDOM; k++) {
        auto p = make((kind)k, 5, 3);
        sequence first = drain(*p, 15);
        p->reset();
        EXPECT_EQ(drain(*p, 15), first) << names[k];
        drain(*p, 0);
        p->reset();
        drain(*p, 4);
        p->reset();
        EXPECT_EQ(drain(*p, 15), first) << names[k] << " reset midway";
    }
}

// Writes every pixel of a fresh random order as "x,y " so two whole orders compare as one string.
std::string order_text(int w, int h)
{
    pxs_random p(w, h);
    std::string s;
    int x, y;
    while (p.getpixel(&x, &y)) s += std::to_string(x) + "," + std::to_string(y) + " ";
    return s;
}

// Both orders are built through in_child, so each starts from the same rand() state.
TEST(PixelOrders, RandomOrderRepeatsForTheSameRandState)
{
    std::string a = in_child([] { return order_text(7, 5); });
    std::string b = in_child([] { return order_text(7, 5); });
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // And it is a shuffle, not the scan-line order.
    EXPECT_NE(a, std::string("0,0 1,0 2,0 3,0 4,0 5,0 6,0 0,1 1,1 2,1 3,1 4,1 5,1 6,1 0,2 1,2 2,2 "
                             "3,2 4,2 5,2 6,2 0,3 1,3 2,3 3,3 4,3 5,3 6,3 0,4 1,4 2,4 3,4 4,4 5,4 6,4 "));
}

TEST(PixelOrders, RandomOrderIsTheSwapShuffleOfTheDraws)
{
    const int w = 4, h = 3, n = w * h;
    // One child reports the 2n draws it would see, another the order built
    // from the same state; the shuffle is redone here in exact integers.
    std::string draws = in_child([] {
        std::string s;
        for (int i = 0; i < 2 * n; i++) s += std::to_string(rand()) + " ";
        return s;
    });
    std::string order = in_child([] { return order_text(w, h); });
    std::vector<long long> r;
    size_t pos = 0;
    // Splits the space-separated draws; the trailing space moves pos past the end and stops the
    // loop.
    while (pos < draws.size()) {
        size_t end = draws.find(' ', pos);
        r.push_back(std::stoll(draws.substr(pos, end - pos)));
        pos = end + 1;
    }
    ASSERT_EQ(r.size(), (size_t)2 * n);
    sequence pairs;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) pairs.push_back({x, y});
    for (int k = 0; k < n; k++) {
        // Joins two draws into one value: the first shifted up 31 bits, the second added below. If
        // each draw is under 2^31, the value stays under 2^62.
        unsigned __int128 v = ((unsigned __int128)r[2 * k] << 31) + (unsigned __int128)r[2 * k + 1];
        // Scales v into [0, n): with n 12 and v = 2^61, i = (2^61 * 12) >> 62 = 6; the clamp keeps
        // the top edge at n-1.
        long long i = (long long)((v * n) >> 62);
        if (i >= n) i = n - 1;
        // Position k swaps with an index drawn from the whole range, not only from k onward.
        std::swap(pairs[k], pairs[i]);
    }
    std::string want;
    for (auto const &xy : pairs) want += std::to_string(xy.first) + "," + std::to_string(xy.second) + " ";
    EXPECT_EQ(order, want);
}

TEST(PixelOrders, RandomOrderRefusesAnImpossibleSize)
{
    testing::internal::CaptureStderr();
    // 2e9 * 2e9 is 4e18 pixels; at 8 bytes a pixel that is 3.2e19 bytes, which the message shows
    // as 32.0 EB.
    pxs_random p(2000000000, 2000000000);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pixel order: 4000000000000000000 pixels need 32.0 EB\n");
    EXPECT_FALSE(p.ok());
    int x, y;
    EXPECT_FALSE(p.getpixel(&x, &y));
}

// The shuffled order holds two ints a pixel: past the budget it is refused
// before it draws, at the budget it is made.
TEST(PixelOrders, RandomOrderBeyondTheBudgetIsRefusedBeforeItDraws)
{
    // With 4-byte ints this is 35 pixels * 2 * 4 = 280 bytes, the figure in the message.
    const unsigned long long need = 7 * 5 * 2 * sizeof(int);
    {
        budget_limit limit(need - 1);
        // Taken before construction so that draws_since can show the refused order used no random
        // numbers.
        std::vector<int> ahead = peek_rand(4);
        testing::internal::CaptureStderr();
        pxs_random p(7, 5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "pixel order: 35 pixels need 280 bytes\n");
        EXPECT_FALSE(p.ok());
        EXPECT_EQ(draws_since(ahead), 0);
        int x, y;
        EXPECT_FALSE(p.getpixel(&x, &y));
    }
    // Exactly at the budget the order is built with no message; draining up to 100 would expose an
    // order longer than 35.
    budget_limit limit(need);
    testing::internal::CaptureStderr();
    pxs_random p(7, 5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(p.ok());
    EXPECT_EQ(drain(p, 100).size(), 35u);
}

} // namespace
