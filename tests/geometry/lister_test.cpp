/*
 * Tests for dlister and dlisterdel: an empty list, walks in insertion order by element
 * (firsto/nexto) and by node (firstl/nextl), and who deletes the elements. dlister never deletes
 * them; dlisterdel deletes them on delall and when it is destroyed. The shared counter in counted
 * detects both leaks and double deletes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "geometry/lister_d.h"

namespace {

// alive is static and shared by every test, so each test must leave it back at zero or later exact
// counts fail.
struct counted {
    static int alive;
    counted() { alive++; }
    ~counted() { alive--; }
};
int counted::alive = 0;

TEST(Lister, EmptyList)
{
    dlister<int> l;
    EXPECT_EQ(l.firstl(), nullptr);
    EXPECT_EQ(l.firsto(), nullptr);
    EXPECT_EQ(l.elements(), 0);
}

TEST(Lister, WalksInOrder)
{
    int a = 1, b = 2, c = 3;
    dlister<int> l;
    l.add(&a);
    // operator<< chains and takes either a pointer or a reference; the walk below sums 1+2+3
    // through node->element to 6.
    l << &b << c;
    EXPECT_EQ(l.firsto(), &a);
    EXPECT_EQ(l.nexto(), &b);
    EXPECT_EQ(l.nexto(), &c);
    EXPECT_EQ(l.nexto(), nullptr);
    EXPECT_EQ(l.elements(), 3);
    int n = 0;
    for (auto *node = l.firstl(); node; node = l.nextl()) n += *node->element;
    EXPECT_EQ(n, 6);
}

TEST(Lister, OwnershipOfElements)
{
    {
        dlister<counted> l;
        counted *k[3] = {new counted, new counted, new counted};
        for (auto *e : k) l.add(e);
        // suball drops only the nodes: alive stays 3, so the test must delete the objects itself.
        l.suball();
        EXPECT_EQ(l.elements(), 0);
        EXPECT_EQ(counted::alive, 3);
        for (auto *e : k) delete e;
    }
    EXPECT_EQ(counted::alive, 0);
    {
        dlisterdel<counted> l;
        l.add(new counted);
        l.add(new counted);
        EXPECT_EQ(counted::alive, 2);
        l.delall();
        EXPECT_EQ(counted::alive, 0);
        // These two are left for the dlisterdel destructor, which brings alive back to 0.
        l.add(new counted);
        l.add(new counted);
    }
    EXPECT_EQ(counted::alive, 0);
    counted keep1, keep2;
    {
        // Destroying a plain dlister leaves keep1 and keep2 alive, so the count is 2.
        dlister<counted> l;
        l << &keep1 << &keep2;
    }
    EXPECT_EQ(counted::alive, 2);
}

} // namespace

namespace {

// Lists carve their nodes from blocks that grow with the list; walks, counts
// and ownership must not see where one block ends and the next begins.
TEST(Lister, LongListsAcrossNodeBlocks)
{
    const int sizes[] = {1, 7, 8, 9, 24, 25, 100, 4096 + 8 + 1, 20000};
    for (int n : sizes) {
        std::vector<int> values(n);
        dlister<int> l;
        // The second round refills the list emptied by suball, checking that order and count start
        // over.
        for (int round = 0; round < 2; round++) {
            for (int i = 0; i < n; i++) {
                values[i] = i * 3 + round;
                auto *node = l.add(&values[i]);
                ASSERT_EQ(node->element, &values[i]);
                // Each node added becomes the tail, so its next is null.
                ASSERT_EQ(node->next, nullptr);
            }
            EXPECT_EQ(l.elements(), n) << n;
            int i = 0;
            for (int *e = l.firsto(); e; e = l.nexto(), i++) ASSERT_EQ(e, &values[i]) << n;
            EXPECT_EQ(i, n);
            // Emptied lists start over and fill again in order.
            l.suball();
            EXPECT_EQ(l.firstl(), nullptr);
        }
    }
    {
        dlisterdel<counted> l;
        for (int i = 0; i < 10000; i++) l.add(new counted);
        EXPECT_EQ(counted::alive, 10000);
        l.delall();
        EXPECT_EQ(counted::alive, 0);
        for (int i = 0; i < 5000; i++) l.add(new counted);
        EXPECT_EQ(l.elements(), 5000);
    }
    EXPECT_EQ(counted::alive, 0);
}

} // namespace
