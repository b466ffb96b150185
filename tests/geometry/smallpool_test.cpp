#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "geometry/smallpool.h"

namespace {

struct pooled {
    PELLAR_SMALLPOOL_ALLOC(16)
    virtual ~pooled() {}
    void *payload = nullptr;
};
struct bigger : pooled {
    double extra[4] = {1, 2, 3, 4};
};
static_assert(sizeof(pooled) == 16, "one slot");

// Slots are distinct, aligned, writable across many blocks; freed slots are
// reused; emptying the pool counts none in use.
TEST(SmallPool, SlotsAcrossBlocks)
{
    const std::size_t counts[] = {1, 1023, 1024, 1025, 5000};
    for (std::size_t n : counts) {
        ASSERT_EQ(smallpool<40>::inuse(), 0u);
        std::vector<void *> got;
        std::set<void *> seen;
        for (std::size_t i = 0; i < n; i++) {
            void *p = smallpool<40>::take();
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(void *), 0u);
            std::memset(p, (int)(i & 0xff), 40);
            got.push_back(p);
            seen.insert(p);
        }
        EXPECT_EQ(seen.size(), n);
        for (std::size_t i = 0; i < n; i++) {
            unsigned char const *b = static_cast<unsigned char const *>(got[i]);
            for (int k = 0; k < 40; k++) ASSERT_EQ(b[k], (unsigned char)(i & 0xff)) << i;
        }
        EXPECT_EQ(smallpool<40>::inuse(), n);
        EXPECT_TRUE(smallpool<40>::owns(got[n / 2]));
        int local = 0;
        EXPECT_FALSE(smallpool<40>::owns(&local));
        // A freed slot is the next one handed out while others live.
        if (n > 1) {
            void *back = got.back();
            smallpool<40>::give(back);
            EXPECT_EQ(smallpool<40>::take(), back);
        }
        for (void *p : got) smallpool<40>::give(p);
        EXPECT_EQ(smallpool<40>::inuse(), 0u);
    }
}

// The class routes its own size to the pool, a larger derived kind to the
// heap, through plain, nothrow and virtual deletion alike.
TEST(SmallPool, ClassAllocationBySize)
{
    std::size_t before = smallpool<16>::inuse();
    pooled *a = new pooled;
    pooled *b = new (std::nothrow) pooled;
    EXPECT_EQ(smallpool<16>::inuse(), before + 2);
    pooled *c = new bigger;
    pooled *d = new (std::nothrow) bigger;
    EXPECT_EQ(smallpool<16>::inuse(), before + 2);
    EXPECT_TRUE(smallpool<16>::owns(a));
    EXPECT_FALSE(smallpool<16>::owns(c));
    EXPECT_EQ(static_cast<bigger *>(d)->extra[3], 4.0);
    delete c;
    delete d;
    EXPECT_EQ(smallpool<16>::inuse(), before + 2);
    delete a;
    delete b;
    EXPECT_EQ(smallpool<16>::inuse(), before);
}

} // namespace
