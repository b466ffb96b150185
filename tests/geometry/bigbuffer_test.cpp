// Large zeroed buffers: every size reads as zero without being cleared, can
// be written in full and released; byte counts that overflow are refused.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/bigbuffer.h"
#include "fork_child.h"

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

// After the heap is set up for large pages, blocks of every size still hold
// what is written to them; the heap's first megabytes stay in small pages,
// where a small scene's blocks lie without a large page adding to its peak,
// and the part past them is marked for large pages ("hg" among the region's
// flags), so that a big block taken from the heap there lies in them. Run in
// a child: the setup is for a whole process.
TEST(BigBuffer, HeapInLargePagesStillAllocates)
{
    std::string got = in_child([] {
        bigbuffer_heap_in_large_pages();
        std::vector<unsigned char *> blocks;
        const std::size_t sizes[] = {1, 24, 4096, 100000, 1u << 20, 20u << 20, 5u << 20, 40u << 20};
        for (std::size_t n : sizes) {
            unsigned char *p = static_cast<unsigned char *>(std::malloc(n));
            if (!p) return std::string("no memory");
            std::memset(p, (int)(n & 0xff), n);
            blocks.push_back(p);
        }
        for (std::size_t i = 0; i < blocks.size(); i++) {
            std::size_t n = sizes[i];
            if (blocks[i][0] != (unsigned char)(n & 0xff) || blocks[i][n - 1] != (unsigned char)(n & 0xff))
                return std::string("block lost its bytes");
        }
        // The flags of the region holding a block.
        auto flags_of = [](void const *block) {
            std::uintptr_t at = (std::uintptr_t)block;
            std::ifstream maps("/proc/self/smaps");
            std::string line, flags;
            bool inside = false;
            while (std::getline(maps, line)) {
                unsigned long lo, hi;
                char dash;
                std::istringstream head(line);
                if (line.find("VmFlags:") == 0) {
                    if (inside) flags = line;
                    continue;
                }
                if ((head >> std::hex >> lo >> dash >> hi) && dash == '-') inside = lo <= at && at < hi;
            }
            return flags;
        };
        std::string small = flags_of(blocks[4]), large = flags_of(blocks[6]);
        for (unsigned char *p : blocks) std::free(p);
        bool sanitized = false;
#if defined(__SANITIZE_ADDRESS__)
        sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
        sanitized = true;
#endif
#endif
        // Under a bounded address space the heap stays as it was.
        struct rlimit as, data;
        bool bounded = getrlimit(RLIMIT_AS, &as) != 0 || getrlimit(RLIMIT_DATA, &data) != 0 ||
                       (as.rlim_cur != RLIM_INFINITY && as.rlim_cur < (rlim_t(1) << 32)) ||
                       (data.rlim_cur != RLIM_INFINITY && data.rlim_cur < (rlim_t(1) << 32));
        if (small.find(" hg") != std::string::npos) return "the first block in large pages: " + small;
#if defined(__GLIBC__)
        if (!sanitized && !bounded && large.find(" hg") == std::string::npos)
            return "not in large pages: " + large;
#endif
        (void)sanitized;
        (void)bounded;
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
}

// Under a bounded address space the heap is left as the C library keeps
// it: its end does not move ahead of need.
TEST(BigBuffer, BoundedAddressSpaceLeavesTheHeapAlone)
{
    std::string got = in_child([] {
        struct rlimit low = {rlim_t(2) << 30, rlim_t(2) << 30};
        if (setrlimit(RLIMIT_AS, &low) != 0) return std::string("setrlimit failed");
        std::uintptr_t before = (std::uintptr_t)sbrk(0);
        bigbuffer_heap_in_large_pages();
        std::uintptr_t after = (std::uintptr_t)sbrk(0);
        if (after != before) return std::string("the heap was extended");
        return std::string("ok");
    });
    EXPECT_EQ(got, "ok");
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
