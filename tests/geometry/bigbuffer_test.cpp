// Large zeroed buffers: every size reads as zero without being cleared, can
// be written in full and released; byte counts that overflow are refused.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/bigbuffer.h"

namespace {

TEST(BigBuffer, EverySizeIsZeroedAndWritable)
{
    const std::size_t sizes[] = {0,
                                 1,
                                 4095,
                                 4097,
                                 bigbuffer_threshold - 1,
                                 bigbuffer_threshold,
                                 bigbuffer_threshold + 1,
                                 3 * bigbuffer_threshold + 12345};
    for (std::size_t n : sizes) {
        unsigned long long before = bigbuffer_requested();
        unsigned char *p = static_cast<unsigned char *>(bigbuffer_alloc(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(bigbuffer_requested() - before, n);
        // Every 4 KB page and the last byte read as zero.
        int nonzero = 0;
        for (std::size_t k = 0; k < n; k += 4096) nonzero += p[k] != 0;
        if (n) nonzero += p[n - 1] != 0;
        EXPECT_EQ(nonzero, 0) << n;
        if (n) {
            std::memset(p, 0xA5, n);
            EXPECT_EQ(p[n - 1], 0xA5);
        }
        bigbuffer_free(p, n);
    }
    bigbuffer_free(nullptr, 100);
}

// A released large buffer's pages go back to the system: asking again gives
// zeroed memory, not the previous contents.
TEST(BigBuffer, ReusedMemoryIsZeroAgain)
{
    std::size_t n = 2 * bigbuffer_threshold;
    for (int round = 0; round < 3; round++) {
        unsigned char *p = static_cast<unsigned char *>(bigbuffer_alloc(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[n / 2], 0);
        EXPECT_EQ(p[n - 1], 0);
        std::memset(p, 0xFF, n);
        bigbuffer_free(p, n);
    }
}

TEST(BigBuffer, ByteCountsThatOverflowAreRefused)
{
    struct {
        unsigned long long count;
        std::size_t size;
        bool ok;
        std::size_t bytes;
    } cases[] = {
        {0, 12, true, 0},
        {12000ULL * 12000ULL, 12, true, 1728000000},
        {70000, 12, true, 840000},
        {(unsigned long long)INT_MAX * INT_MAX, 4, true, (std::size_t)INT_MAX * INT_MAX * 4},
        {(unsigned long long)INT_MAX * INT_MAX, 12, false, 0},
        {ULLONG_MAX, 1, true, SIZE_MAX},
        {ULLONG_MAX / 12 + 1, 12, false, 0},
    };
    for (auto const &c : cases) {
        std::size_t got = 7;
        EXPECT_EQ(bigbuffer_bytes(c.count, c.size, &got), c.ok) << c.count << " x " << c.size;
        if (c.ok) {
            EXPECT_EQ(got, c.bytes) << c.count << " x " << c.size;
        }
    }
}

TEST(BigBuffer, ImpossibleSizesFailWithoutCrashing)
{
    EXPECT_EQ(bigbuffer_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(bigbuffer_alloc(SIZE_MAX / 2), nullptr);
}

// Bringing pages in changes no byte: neither of a buffer already written
// (the pages it covers wholly and the ends it covers in part), nor of fresh
// memory, which stays zero; ranges inside one page and empty ones are
// passed over.
TEST(BigBuffer, PrefaultKeepsEveryByte)
{
    for (std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(4095), std::size_t(4097),
                             std::size_t(3 * 4096 + 17), std::size_t(1) << 20}) {
        std::vector<unsigned char> v(size);
        for (std::size_t i = 0; i < size; i++) v[i] = (unsigned char)(i * 131 + 7);
        for (std::size_t from : {std::size_t(0), std::size_t(1), size / 3}) {
            prefault(v.data() + from, size - from);
            prefault(v.data() + from, 0);
        }
        for (std::size_t i = 0; i < size; i++) ASSERT_EQ(v[i], (unsigned char)(i * 131 + 7)) << size << " " << i;
    }
    std::size_t big = 5u << 20;
    unsigned char *z = static_cast<unsigned char *>(bigbuffer_alloc(big));
    ASSERT_NE(z, nullptr);
    prefault(z + 3, big - 5);
    for (std::size_t i = 0; i < big; i += 511) ASSERT_EQ(z[i], 0) << i;
    z[big - 1] = 9;
    EXPECT_EQ(z[big - 1], 9);
    bigbuffer_free(z, big);
}

} // namespace
