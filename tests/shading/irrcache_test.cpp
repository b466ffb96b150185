#include "shading/irrcache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "irrcache_probes.h"

namespace {

// Octant indices from the root down to the node whose list holds d; false
// when no node holds it.
bool path_of(ioctreenode const *n, illumdata const *d, std::vector<int> &path, ioctreenode const **at)
{
    for (illumdata const *r = n->head; r; r = r->next)
        if (r == d) {
            *at = n;
            return true;
        }
    for (int i = 0; i < 8; i++)
        if (n->children[i]) {
            path.push_back(i);
            if (path_of(n->children[i], d, path, at)) return true;
            path.pop_back();
        }
    return false;
}

// Walks down by following the only child each node has (the chain a lone
// record builds); answers the depth of the deepest node.
int chain_depth(ioctreenode const *n)
{
    int depth = 0;
    for (;;) {
        ioctreenode const *next = nullptr;
        for (ioctreenode *c : n->children)
            if (c) next = c;
        if (!next) return depth;
        n = next;
        depth++;
    }
}

vec unit(vec v) { return v / std::sqrt(skalar(v, v)); }

class IrrCache : public irrcache_fixture {
protected:
    std::vector<std::unique_ptr<ioctree>> caches;
    // A fresh cache over the cube [0, 8]: half side 4, centre planes at 4.
    ioctree &eight()
    {
        caches.emplace_back(new ioctree);
        caches.back()->setcube(box(vec(0, 0, 0), vec(8, 8, 8)));
        return *caches.back();
    }
};

TEST_F(IrrCache, CubizeKeepsTheCentreAndTakesTheLargestHalfExtent)
{
    struct row {
        cube in, out;
    } rows[] = {
        {box(vec(0, 0, 1), vec(2, 4, 1)), box(vec(-1, 0, -1), vec(3, 4, 3))},
        {box(vec(-5, 0, 0), vec(5, 1, 2)), box(vec(-5, -4.5f, -4), vec(5, 5.5f, 6))},
        {box(vec(1, 1, 1), vec(1, 1, 1)), box(vec(1, 1, 1), vec(1, 1, 1))},
        {box(vec(0, 0, 10), vec(1, 1, 30)), box(vec(-9.5f, -9.5f, 10), vec(10.5f, 10.5f, 30))},
    };
    for (row const &r : rows) {
        cube c = r.in;
        cubize(c);
        EXPECT_EQ(c.x0, r.out.x0);
        EXPECT_EQ(c.x1, r.out.x1);
        EXPECT_EQ(c.y0, r.out.y0);
        EXPECT_EQ(c.y1, r.out.y1);
        EXPECT_EQ(c.z0, r.out.z0);
        EXPECT_EQ(c.z1, r.out.z1);
        ioctree t;
        t.setcube(r.in);
        EXPECT_EQ(t.half, (r.out.x1 - r.out.x0) / 2);
    }
}

TEST_F(IrrCache, RecordLandsInTheFirstNodeWhoseHalfSideIsNotAboveItsRadius)
{
    const float up4 = std::nextafter(4.0f, 5.0f), up6 = std::nextafter(6.0f, 7.0f);
    struct row {
        float radius;
        vec pos;
        std::vector<int> path;
        vec centre;
        float size;
    } rows[] = {
        // Root: radius above half, and radius equal to half.
        {5, vec(1, 1, 1), {}, vec(0, 0, 0), 0},
        {4, vec(1, 1, 1), {}, vec(0, 0, 0), 0},
        {3.99f, vec(1, 1, 1), {0}, vec(2, 2, 2), 4},
        {2, vec(1, 1, 1), {0}, vec(2, 2, 2), 4},
        {1.99f, vec(1, 1, 1), {0, 0}, vec(1, 1, 1), 2},
        {1, vec(7, 7, 7), {7, 7}, vec(7, 7, 7), 2},
        {0.999f, vec(7, 1, 7), {5, 5, 0}, vec(6.5f, 0.5f, 6.5f), 1},
        // On a centre plane: the lower half; just above it: the upper half.
        {3, vec(4, 4, 4), {0}, vec(2, 2, 2), 4},
        {3, vec(up4, 4, 4), {1}, vec(6, 2, 2), 4},
        {3, vec(4, up4, 4), {2}, vec(2, 6, 2), 4},
        {3, vec(4, 4, up4), {4}, vec(2, 2, 6), 4},
        {1.5f, vec(6, 6, 6), {7, 0}, vec(5, 5, 5), 2},
        {1.5f, vec(up6, 2, 6), {5, 1}, vec(7, 1, 5), 2},
    };
    for (row const &r : rows) {
        ioctree &t = eight();
        ASSERT_EQ(t.half, 4);
        illumdata *d = t.adata(r.radius, r.pos);
        EXPECT_EQ(d->radius, r.radius);
        EXPECT_EQ(d->pos.x, r.pos.x);
        EXPECT_EQ(d->next, nullptr);
        std::vector<int> path;
        ioctreenode const *at = nullptr;
        ASSERT_TRUE(path_of(t.root, d, path, &at));
        EXPECT_EQ(path, r.path) << "radius " << r.radius << " at " << r.pos;
        if (!r.path.empty()) {
            EXPECT_EQ(at->centre.x, r.centre.x);
            EXPECT_EQ(at->centre.y, r.centre.y);
            EXPECT_EQ(at->centre.z, r.centre.z);
            EXPECT_EQ(at->size, r.size);
        }
        // The record's node is a leaf of the chain just built.
        EXPECT_EQ(chain_depth(t.root), (int)r.path.size());
    }
}

TEST_F(IrrCache, RecordsOfOneNodeKeepTheirOrder)
{
    ioctree &t = eight();
    illumdata *a = t.adata(3, vec(1, 1, 1));
    illumdata *b = t.adata(2.5f, vec(3, 3, 3));
    illumdata *c = t.adata(2, vec(0, 0, 0));
    EXPECT_EQ(t.root->children[0]->head, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(t.root->children[0]->tail, &c->next);
    EXPECT_EQ(t.records(), 3u);
}

// A radius of 0 descends until the halved side reaches 0: from a half side
// of 2^2 through 2^-149 that is 152 levels. A negative radius (which would
// never stop) files the same way; NaN stays at the root.
TEST_F(IrrCache, TinyAndNegativeRadiiEndAtTheBottomOfTheHalving)
{
    struct row {
        float radius;
        int depth;
    } rows[] = {
        {0.0f, 152},
        {-1.0f, 152},
        {-std::numeric_limits<float>::infinity(), 152},
        {std::numeric_limits<float>::denorm_min(), 151},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (row const &r : rows) {
        ioctree &t = eight();
        illumdata *d = t.adata(r.radius, vec(1, 1, 1));
        std::vector<int> path;
        ioctreenode const *at = nullptr;
        ASSERT_TRUE(path_of(t.root, d, path, &at));
        EXPECT_EQ((int)path.size(), r.depth) << "radius " << r.radius;
    }
}

TEST_F(IrrCache, AnInfiniteCubeKeepsItsRecordsInTheRoot)
{
    ioctree t;
    float big = std::numeric_limits<float>::max();
    t.setcube(box(vec(-big, 0, 0), vec(big, 1, 1)));
    ASSERT_TRUE(std::isinf(t.half));
    illumdata *d = t.adata(1, vec(0, 0, 0));
    EXPECT_EQ(t.root->head, d);
}

TEST_F(IrrCache, WeightFollowsTheErrorAndIsCappedAtAThousand)
{
    const float s = std::sqrt(1.0f - 0.75f * 0.75f);
    struct row {
        const char *what;
        float accuracy;
        float radius, dist, offset;
        vec qnormal;
        float weight; // 0: the record is not accepted
    } rows[] = {
        {"same point and normal", 0.5f, 10, 4, 0, vec(0, 0, 1), 1000},
        {"tiny error", 0.5f, 10, 100, 0.001f, vec(0, 0, 1), 1000},
        {"error 0.25", 0.5f, 10, 4, 1, vec(0, 0, 1), 4},
        {"error 0.01", 0.5f, 10, 100, 1, vec(0, 0, 1), 100},
        {"error equal to accuracy", 0.5f, 10, 4, 2, vec(0, 0, 1), 0},
        {"farther than the radius", 0.5f, 1, 1000, 1.5f, vec(0, 0, 1), 0},
        {"exactly at the radius", 0.5f, 1, 4, 1, vec(0, 0, 1), 4},
        {"turned normal", 0.6f, 10, 4, 0, vec(0, s, 0.75f), 2},
        {"perpendicular normal", 0.99f, 10, 4, 0, vec(1, 0, 0), 0},
        {"perpendicular normal, loose", 1.5f, 10, 1000, 0, vec(1, 0, 0), 1},
        {"opposite normal", 1.2f, 10, 1000, 0, vec(0, 0, -1), 0},
        // Normals a rounding above unit length: no square root of a negative.
        {"long normal", 0.5f, 10, 4, 0, vec(0, 0, 1.0000001f), 1000},
    };
    for (row const &r : rows) {
        pm_a = r.accuracy;
        ioctree &t = eight();
        vec p(4, 4, 4), q(4 + r.offset, 4, 4);
        put(t, r.radius, p, rgb(1, 2, 3), r.dist);
        t.search(q, r.qnormal);
        EXPECT_FLOAT_EQ(t.weight, r.weight) << r.what;
        EXPECT_FLOAT_EQ(t.maxweight, r.weight) << r.what;
        if (r.weight > 0) {
            // With no gradients the sum is the weighted irradiance.
            EXPECT_FLOAT_EQ(t.sum.red, r.weight * 1) << r.what;
            EXPECT_FLOAT_EQ(t.sum.blue, r.weight * 3) << r.what;
        } else {
            EXPECT_EQ(t.sum.green, 0) << r.what;
        }
    }
}

// The distance is compared after rounding to float: sqrt 2 rounds down onto
// a radius that the exact distance exceeds.
TEST_F(IrrCache, DistanceIsRoundedToFloatBeforeTheRadiusTest)
{
    pm_a = 0.5f;
    const float r = std::sqrt(2.0f);
    ASSERT_LT((double)r, std::sqrt(2.0));
    ioctree &t = eight();
    put(t, r, vec(4, 4, 4), rgb(1, 1, 1), 1e6f);
    t.search(vec(5, 5, 4), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 1000);
}

TEST_F(IrrCache, WeightsAddAndTheLargestIsKept)
{
    pm_a = 0.6f;
    ioctree &t = eight();
    put(t, 10, vec(3, 4, 4), rgb(1, 1, 1), 4);  // e 1: w 4
    put(t, 10, vec(6, 4, 4), rgb(10, 10, 10), 8); // e 2: w 4
    put(t, 10, vec(4, 4, 5), rgb(2, 2, 2), 2);  // e 1: w 2
    t.search(vec(4, 4, 4), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 10);
    EXPECT_EQ(t.maxweight, 4);
    EXPECT_EQ(t.sum.red, 4 * 1 + 4 * 10 + 2 * 2);
    // The query state is cleared by the next search.
    t.search(vec(100, 100, 100), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 0);
    EXPECT_EQ(t.maxweight, 0);
    EXPECT_EQ(t.sum.red, 0);
}

TEST_F(IrrCache, LookupAnswersWhenTheLargestWeightBeatsTheAccuracy)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct row {
        float accuracy;
        bool hit;
        rgb out;
    } rows[] = {
        {0.1f, true, rgb(1, 2, 3)},
        // 1/pm_a above the largest weight: the cache never answers.
        {0.0005f, false, rgb(nan, nan, nan)},
        {0.0f, false, rgb(nan, nan, nan)},
        // A negative accuracy accepts no record yet answers every lookup:
        // black, not 0/0.
        {-0.1f, true, rgb(0, 0, 0)},
    };
    for (row const &r : rows) {
        pm_a = r.accuracy;
        ioctree &t = eight();
        put(t, 1, vec(4, 4, 4), rgb(1, 2, 3), 10);
        rgb out(nan, nan, nan);
        EXPECT_EQ(t.lookup(vec(4, 4, 4), vec(0, 0, 1), out), r.hit) << r.accuracy;
        if (r.hit) {
            EXPECT_EQ(out.red, r.out.red);
            EXPECT_EQ(out.green, r.out.green);
            EXPECT_EQ(out.blue, r.out.blue);
        } else {
            EXPECT_TRUE(std::isnan(out.red)) << "out untouched";
        }
    }
    pm_a = -0.1f;
    ioctree t;
    rgb out(9, 9, 9);
    EXPECT_TRUE(t.lookup(vec(0, 0, 0), vec(0, 0, 1), out));
    EXPECT_EQ(t.weight, 0);
    EXPECT_EQ(out.red, 0);
}

// An error one float below the accuracy is accepted, yet its weight rounds
// to 1/pm_a, which is not below it: no answer.
TEST_F(IrrCache, LookupNeedsAWeightStrictlyAboveTheInverseAccuracy)
{
    pm_a = 0.9f;
    const float eps = std::nextafter(pm_a, 0.0f);
    ASSERT_EQ(1.0f / eps, 1.0f / pm_a);
    ioctree &t = eight();
    put(t, 10, vec(0, 4, 4), rgb(1, 2, 3), 1);
    rgb out(7, 7, 7);
    EXPECT_FALSE(t.lookup(vec(eps, 4, 4), vec(0, 0, 1), out));
    EXPECT_EQ(t.weight, 1.0f / pm_a);
    EXPECT_EQ(t.maxweight, 1.0f / pm_a);
    EXPECT_EQ(out.red, 7);
    // A little nearer the weight grows and the cache answers.
    EXPECT_TRUE(t.lookup(vec(0.5f, 4, 4), vec(0, 0, 1), out));
    EXPECT_EQ(out.green, 2);
}

// Records of a field that is linear in position and in the normal, with its
// exact gradients, give back the field wherever some record accepts the
// query, whatever mix of records does.
TEST_F(IrrCache, LinearFieldIsReproducedWithinTheRadii)
{
    pm_a = 0.5f;
    const vec n(0, 0, 1);
    const float plane = 0.3f;
    const float a[3] = {2.0f, -1.0f, 0.5f};
    const vec g[3] = {vec(0.7f, -0.4f, 0.0f), vec(-0.2f, 0.9f, 0.0f), vec(0.35f, 0.25f, 0.0f)};
    // The normal part, across the surface normal.
    const vec k[3] = {vec(1.5f, -0.5f, 0), vec(0.3f, 2.0f, 0), vec(-1.0f, -1.0f, 0)};
    auto field = [&](int c, vec const &x, vec const &q) {
        return (double)a[c] + skalar(g[c], x) + skalar(q, k[c]);
    };

    ioctree t;
    t.setcube(box(vec(-10, -10, -10), vec(10, 10, 10)));
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<illumdata *> recs;
    for (int i = 0; i < 300; i++) {
        vec p(-9 + 18 * u(gen), -9 + 18 * u(gen), plane);
        float radius = 0.3f + 2.0f * u(gen);
        illumdata *d = t.adata(radius, p);
        d->irradiance = rgb((float)field(0, p, n), (float)field(1, p, n), (float)field(2, p, n));
        d->surfnormal = n;
        // Position error at most 1/4 within the radius.
        d->dist = 4 * radius;
        for (int c = 0; c < 3; c++) {
            d->transgrad[c] = g[c];
            d->rotgrad[c] = normal(n, k[c]);
        }
        recs.push_back(d);
    }
    int answered = 0, empty = 0;
    for (int i = 0; i < 2000; i++) {
        vec q(-10 + 20 * u(gen), -10 + 20 * u(gen), plane);
        // Tilted by up to 0.2 rad: normal error below 0.15.
        float tilt = 0.2f * u(gen), az = 6.2831855f * u(gen);
        vec qn = unit(vec(std::sin(tilt) * std::cos(az), std::sin(tilt) * std::sin(az), std::cos(tilt)));
        bool within = false;
        for (illumdata const *d : recs) {
            vec v = q - d->pos;
            if (std::sqrt(skalar(v, v)) <= d->radius) within = true;
        }
        t.search(q, qn);
        if (!within) {
            EXPECT_EQ(t.weight, 0);
            empty++;
            continue;
        }
        ASSERT_GT(t.weight, 0);
        answered++;
        rgb got = t.sum / t.weight;
        float gotc[3] = {got.red, got.green, got.blue};
        for (int c = 0; c < 3; c++) EXPECT_NEAR(gotc[c], field(c, q, qn), 2e-5 * 32) << "query " << q;
    }
    // Both kinds of query occurred.
    EXPECT_GT(answered, 500);
    EXPECT_GT(empty, 20);
}

// Each node's list in filing order, then its children 0 to 7 depth first.
// The float sum depends on the order of its terms, so the terms below are
// chosen to make other orders add up differently.
TEST_F(IrrCache, SearchVisitsListsThenChildrenInIndexOrder)
{
    pm_a = 0.5f;
    ioctree &t = eight();
    const vec q(4, 4, 4), n(0, 0, 1);
    struct rec {
        vec pos;
        float radius;
        float value;
    };
    // Filing order scrambles octants and depths.
    std::vector<rec> filed = {
        {vec(6, 6, 6), 3.5f, 1e7f},      // child 7
        {vec(2, 2, 2), 3.5f, -3.25f},    // child 0
        {vec(4, 4, 4), 9, 0.0625f},      // root
        {vec(6, 2, 2), 3.5f, -1e7f},     // child 1
        {vec(3, 3, 3), 1.9f, 1.5f},      // child 0's child 7
        {vec(2, 6, 6), 3.5f, 4097.0f},   // child 6
        {vec(4.5f, 4, 4), 9, 1e-3f},     // root
        {vec(2, 6, 2), 3.5f, 7.75f},     // child 2
        {vec(6, 2, 6), 3.5f, -8191.5f},  // child 5
        {vec(2, 2, 6), 3.5f, 3.0e6f},    // child 4
        {vec(2.5f, 2.5f, 2.5f), 3.5f, 0.1f}, // child 0 again
        {vec(6, 6, 2), 3.5f, -2.5e6f},   // child 3
    };
    for (rec const &r : filed) put(t, r.radius, r.pos, rgb(r.value, 0, 0), 1e6f, n);
    // Every record accepts the query with the capped weight.
    auto sum_in = [&](std::vector<int> const &order) {
        float s = 0;
        for (int i : order) s += 1000.0f * (filed[i].value + 0.0f + 0.0f);
        return s;
    };
    std::vector<int> expected = {2, 6, 1, 10, 4, 3, 7, 11, 9, 8, 5, 0};
    std::vector<int> filing = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<int> children_first = {1, 10, 4, 3, 7, 11, 9, 8, 5, 0, 2, 6};
    std::vector<int> breadth_first = {2, 6, 1, 10, 3, 7, 11, 9, 8, 5, 0, 4};
    ASSERT_NE(sum_in(expected), sum_in(filing));
    ASSERT_NE(sum_in(expected), sum_in(children_first));
    ASSERT_NE(sum_in(expected), sum_in(breadth_first));
    t.search(q, n);
    EXPECT_EQ(t.weight, 12000);
    EXPECT_EQ(t.sum.red, sum_in(expected));
}

// A query finds exactly the records a test of every record accepts, as long
// as the records lie in the cache cube; queries may lie outside it.
TEST_F(IrrCache, SearchFindsWhatTestingEveryRecordFinds)
{
    pm_a = 0.3f;
    for (int layout = 0; layout < 2; layout++) {
        ioctree t;
        t.setcube(box(vec(-50, -20, -50), vec(50, 20, 50)));
        std::mt19937 gen(11 + layout);
        std::uniform_real_distribution<float> u(0, 1);
        std::vector<illumdata *> recs;
        const int count = 4000;
        for (int i = 0; i < count; i++) {
            // Layout 0: all over the cube; layout 1: on the plane y = 0, where
            // many records sit on a centre plane.
            vec p(-50 + 100 * u(gen), layout ? 0.0f : -50 + 100 * u(gen), -50 + 100 * u(gen));
            // Radii from tiny to beyond the half side.
            float radius = std::exp(std::log(0.05f) + u(gen) * std::log(1200.0f));
            // Weight 1000 for every accepted record: the weight counts them.
            recs.push_back(put(t, radius, p, rgb(1, u(gen), 0), radius * 1e5f, vec(0, 1, 0)));
        }
        ASSERT_EQ(t.records(), (size_t)count);
        double total = 0;
        for (int i = 0; i < 3000; i++) {
            vec q(-70 + 140 * u(gen), layout ? 0.1f * u(gen) : -70 + 140 * u(gen), -70 + 140 * u(gen));
            int found = 0;
            double green = 0;
            for (illumdata const *d : recs) {
                vec v = q - d->pos;
                if (std::sqrt(skalar(v, v)) <= d->radius) {
                    found++;
                    green += d->irradiance.green;
                }
            }
            t.search(q, vec(0, 1, 0));
            ASSERT_EQ(t.weight, 1000.0f * found) << "query " << q;
            EXPECT_NEAR(t.sum.green / 1000.0, green, 1e-4 * (1 + green));
            EXPECT_EQ(t.maxweight, found ? 1000 : 0);
            total += found;
        }
        // Enough overlap for the comparison to mean something.
        EXPECT_GT(total, 3000 * 2);
    }
}

TEST_F(IrrCache, QueryOutsideTheCubeFindsRootAndBorderRecords)
{
    pm_a = 0.5f;
    ioctree &t = eight();
    put(t, 100, vec(4, 4, 4), rgb(1, 0, 0), 1e6f); // root
    put(t, 1, vec(7.8f, 4, 4), rgb(1, 0, 0), 1e6f); // deep, at the border
    t.search(vec(8.5f, 4, 4), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 2000);
}

// A record filed from a point outside the cube hangs in a node whose cube is
// far from the point: a query there does not reach it (a fresh gathering
// follows, which costs time only).
TEST_F(IrrCache, RecordFromOutsideTheCubeIsNotFoundAgain)
{
    pm_a = 0.5f;
    ioctree &t = eight();
    put(t, 1, vec(20, 1, 1), rgb(1, 0, 0), 1e6f);
    t.search(vec(20, 1, 1), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 0);
    // The same record from inside the cube is found.
    put(t, 1, vec(7, 1, 1), rgb(1, 0, 0), 1e6f);
    t.search(vec(7, 1, 1), vec(0, 0, 1));
    EXPECT_EQ(t.weight, 1000);
}

} // namespace
