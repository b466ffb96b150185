// The photon map's flat kd tree against a plain reference: a tree built by
// sorting every level with a stable sort and searched by recursion, and a
// brute-force scan over all photons.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "budget_limit.h"
#include "program/world.h"
#include "rendering/settings.h"
#include "shading/photonmap.h"

namespace {

// ---- reference ----------------------------------------------------------------------

struct refphoton {
    vec pos;
    rgb power;
    int id;
    char precached;
    rgb irradiance;
};

float axisof(vec const &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// Numbers first in order, every NaN after them and equal to each other.
bool refless(float a, float b)
{
    bool na = a != a, nb = b != b;
    if (na || nb) return !na && nb;
    return a < b;
}

struct refnode {
    bool leaf = false;
    int ph = -1; // index into the leaf-ordered photon list
    float split = 0;
    std::unique_ptr<refnode> left, right;
};

// The tree as sorting defines it: every level stable-sorts its run on its
// axis, the median entry opens the upper half.
struct reftree {
    std::vector<refphoton> ph; // ends in leaf order
    std::unique_ptr<refnode> root;
    std::vector<float> splits; // preorder

    explicit reftree(std::vector<refphoton> photons) : ph(std::move(photons))
    {
        if (!ph.empty()) root = build(0, (int)ph.size(), 0);
    }
    std::unique_ptr<refnode> build(int lo, int hi, int depth)
    {
        auto n = std::make_unique<refnode>();
        if (hi - lo < 2) {
            n->leaf = true;
            n->ph = lo;
            return n;
        }
        int a = depth % 3;
        std::stable_sort(ph.begin() + lo, ph.begin() + hi,
                         [a](refphoton const &p, refphoton const &q) { return refless(axisof(p.pos, a), axisof(q.pos, a)); });
        int m = lo + (hi - lo) / 2;
        n->split = axisof(ph[(size_t)m].pos, a);
        splits.push_back(n->split);
        n->left = build(lo, m, depth + 1);
        n->right = build(m, hi, depth + 1);
        return n;
    }

    template <class F> void visit(refnode const *n, int depth, vec const &q, float r, F &&leaf) const
    {
        if (n->leaf) {
            leaf(ph[(size_t)n->ph]);
            return;
        }
        float c = axisof(q, depth % 3);
        if (c + r > n->split) visit(n->right.get(), depth + 1, q, r, leaf);
        if (c - r < n->split) visit(n->left.get(), depth + 1, q, r, leaf);
    }
    static float dist(vec const &q, vec const &p)
    {
        float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    int count(vec const &q, float r) const
    {
        int n = 0;
        if (root) visit(root.get(), 0, q, r, [&](refphoton const &p) { n += dist(q, p.pos) <= r; });
        return n;
    }
    rgb cone(vec const &q, float r) const
    {
        rgb s(0, 0, 0);
        if (root)
            visit(root.get(), 0, q, r, [&](refphoton const &p) {
                float d = dist(q, p.pos);
                if (d <= r) s += p.power * (1.0f - d / r);
            });
        return s;
    }
    // The nearest precached photon within r, the first visited among equals.
    refphoton const *nearest(vec const &q, float r) const
    {
        refphoton const *best = nullptr;
        float bd = FLT_MAX;
        if (root)
            visit(root.get(), 0, q, r, [&](refphoton const &p) {
                float d = dist(q, p.pos);
                if (p.precached && d <= r && d < bd) {
                    bd = d;
                    best = &p;
                }
            });
        return best;
    }
};

// ---- photon sets ---------------------------------------------------------------------

enum layout { in_space, on_plane, on_grid };

std::vector<refphoton> make_photons(int n, layout how, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::uniform_int_distribution<int> cell(-5, 5);
    std::vector<refphoton> v((size_t)n);
    for (int i = 0; i < n; i++) {
        refphoton &p = v[(size_t)i];
        if (how == in_space) p.pos = vec(u(g), u(g), u(g));
        else if (how == on_plane) p.pos = vec(u(g), 0.0f, u(g));
        else p.pos = vec((float)cell(g) * 10.0f, 0.0f, (float)cell(g) * 10.0f); // many equal coordinates
        p.power = rgb((float)i, 1.0f + (float)(i % 7), 0.5f);
        p.id = i;
        p.precached = 0;
    }
    return v;
}

void fill(photonmap &m, std::vector<refphoton> const &v)
{
    m.clear();
    for (refphoton const &r : v) {
        photon *p = m.add();
        ASSERT_NE(p, nullptr);
        p->pos = r.pos;
        p->power = r.power;
    }
}

int brute_count(std::vector<refphoton> const &v, vec const &q, float r)
{
    int n = 0;
    for (auto const &p : v) n += reftree::dist(q, p.pos) <= r;
    return n;
}

std::string where(vec const &q, float r)
{
    return "q=(" + std::to_string(q.x) + "," + std::to_string(q.y) + "," + std::to_string(q.z) + ") r=" + std::to_string(r);
}

struct quiet {
    quiet() { testing::internal::CaptureStdout(); }
    std::string done() { return testing::internal::GetCapturedStdout(); }
};

bool kdize_quiet(photonmap &m, std::string *said = nullptr)
{
    quiet q;
    bool ok = m.kdize();
    std::string s = q.done();
    if (said) *said = s;
    return ok;
}

// A map of the photons with its tree, and its near tree from the start
// (a map left alone builds it once its walks have paid for it).
void build(photonmap &m, std::vector<refphoton> const &v)
{
    fill(m, v);
    ASSERT_TRUE(kdize_quiet(m));
    ASSERT_TRUE(m.buildnear());
}

class PhotonMap : public ::testing::Test {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override
    {
        photonmap_fail_allocation(-1);
        reset_settings();
    }
};

// ---- the tree ------------------------------------------------------------------------

TEST_F(PhotonMap, TreeEqualsTheSortDefinitionAndPhotonsLieInLeafOrder)
{
    struct {
        const char *name;
        int n;
        layout how;
    } table[] = {
        {"one", 1, in_space},       {"two", 2, in_space},         {"three", 3, on_plane},
        {"space", 5000, in_space},  {"plane", 5000, on_plane},    {"grid ties", 5000, on_grid},
        {"blocks", 40000, in_space}, {"blocks plane", 40000, on_grid},
    };
    for (auto const &row : table) {
        SCOPED_TRACE(row.name);
        auto v = make_photons(row.n, row.how, 7u + (unsigned)row.n);
        photonmap m;
        fill(m, v);
        std::string said;
        ASSERT_TRUE(kdize_quiet(m, &said));
        EXPECT_EQ(said, "*** Relocating photons.\n");
        reftree ref(v);
        ASSERT_EQ(m.count, row.n);
        EXPECT_EQ(m.blocks(), (row.n + photonmap::blocksize - 1) / photonmap::blocksize);
        // Every photon once, slot k holding leaf k, across the blocks.
        std::vector<int> seen((size_t)row.n, 0);
        for (int k = 0; k < row.n; k++) {
            int id = (int)m.at(k).power.red;
            ASSERT_EQ(id, ref.ph[(size_t)k].id) << "slot " << k;
            seen[(size_t)id]++;
            EXPECT_EQ(m.at(k).pos.x, v[(size_t)id].pos.x);
        }
        for (int id = 0; id < row.n; id++) ASSERT_EQ(seen[(size_t)id], 1) << id;
        ASSERT_EQ(ref.splits.size(), (size_t)(row.n - 1));
        for (size_t i = 0; i < ref.splits.size(); i++) ASSERT_EQ(m.split((int)i), ref.splits[i]) << "node " << i;
    }
}

TEST_F(PhotonMap, RelocationInPlaceWhenNoFreshBlocksCanBeHad)
{
    auto v = make_photons(40000, in_space, 31u);
    reftree ref(v);
    // The tree's own arrays first, then the fresh block array, then blocks.
    for (int fail : {2, 3, 4, 5}) {
        SCOPED_TRACE(fail);
        photonmap m;
        fill(m, v);
        photonmap_fail_allocation(fail);
        ASSERT_TRUE(kdize_quiet(m));
        for (int k = 0; k < m.count; k++) ASSERT_EQ((int)m.at(k).power.red, ref.ph[(size_t)k].id) << k;
        // The store still grows after it.
        photonmap_fail_allocation(-1);
        for (int i = 0; i < 10000; i++) ASSERT_NE(m.add(), nullptr);
    }
}

TEST_F(PhotonMap, TwoPhotonsSplitWithTheLargerOnTheRight)
{
    photonmap m;
    for (float x : {5.0f, -3.0f}) {
        photon *p = m.add();
        p->pos = vec(x, 0, 0);
        p->power = rgb(x, 0, 0);
    }
    ASSERT_TRUE(kdize_quiet(m));
    EXPECT_EQ(m.split(0), 5.0f);
    EXPECT_EQ(m.at(0).pos.x, -3.0f);
    EXPECT_EQ(m.at(1).pos.x, 5.0f);
}

TEST_F(PhotonMap, NotANumberSortsAfterEveryNumberAndTiesKeepTheirOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<refphoton> v;
    float xs[] = {nan, 3, -0.0f, 0.0f, 3, nan, -7, 3, 0.0f, 1e30f, -INFINITY, INFINITY, 2, 2, 2, nan};
    int i = 0;
    for (float x : xs) {
        refphoton p;
        p.pos = vec(x, (float)(i % 3), i % 2 ? nan : 1.0f);
        p.power = rgb((float)i, 0, 0);
        p.id = i++;
        p.precached = 0;
        v.push_back(p);
    }
    photonmap m;
    build(m, v);
    reftree ref(v);
    for (int k = 0; k < m.count; k++) EXPECT_EQ((int)m.at(k).power.red, ref.ph[(size_t)k].id) << k;
    for (size_t n = 0; n < ref.splits.size(); n++) {
        float a = m.split((int)n), b = ref.splits[n];
        EXPECT_TRUE((a != a && b != b) || a == b) << n;
    }
}

TEST_F(PhotonMap, EmptyMapHasNoTreeAndFindsNothing)
{
    photonmap m;
    std::string said;
    EXPECT_FALSE(kdize_quiet(m, &said));
    EXPECT_EQ(said, "");
    EXPECT_EQ(m.blocks(), 1);
    rgb out(1, 2, 3);
    m.causticsadd(&out, vec(0, 0, 0), 10, phc_info);
    EXPECT_EQ(out.red, 1.0f);
    m.sumtube(line(vec(0, 0, 0), vec(1, 0, 0)), 10, 1, &out);
    EXPECT_EQ(out.red, 0.0f);
}

// ---- searches ------------------------------------------------------------------------

TEST_F(PhotonMap, CountsAndConeSumsMatchReferenceAndBruteForce)
{
    for (layout how : {in_space, on_plane, on_grid}) {
        SCOPED_TRACE((int)how);
        auto v = make_photons(20000, how, 99u);
        photonmap m;
        build(m, v);
        reftree ref(v);
        std::mt19937 g(5);
        std::uniform_real_distribution<float> u(-110.0f, 110.0f), ur(0.5f, 40.0f);
        for (int t = 0; t < 300; t++) {
            vec q(u(g), how == in_space ? u(g) : (t % 2 ? 0.0f : u(g) * 0.1f), u(g));
            float r = ur(g);
            SCOPED_TRACE(where(q, r));
            ph_info one(r, std::nextafter(r, INFINITY), 0, 1 << 30); // a single round at r
            m.findn(q, one);
            EXPECT_EQ(m.radius, r);
            EXPECT_EQ(m.found, ref.count(q, r));
            if (how != on_grid) {
                EXPECT_EQ(m.found, brute_count(v, q, r));
            }
            rgb s;
            m.sumrange(&s);
            rgb rs = ref.cone(q, r);
            EXPECT_EQ(s.red, rs.red);
            EXPECT_EQ(s.green, rs.green);
            rgb b(0, 0, 0);
            for (auto const &p : v) {
                float d = reftree::dist(q, p.pos);
                if (d <= r) b += p.power * (1.0f - d / r);
            }
            EXPECT_NEAR(s.green, b.green, 1e-3f * (1.0f + b.green));
        }
    }
}

TEST_F(PhotonMap, FindnStepsUntilEnoughAreInside)
{
    auto v = make_photons(5000, in_space, 3u);
    photonmap m;
    build(m, v);
    vec q(10, -20, 30);
    ph_info info(2, 80, 3, 25);
    m.findn(q, info);
    float r = 2;
    while (80 > r && brute_count(v, q, r) < 25) r += 3;
    EXPECT_EQ(m.radius, r);
    EXPECT_GE(brute_count(v, q, r), 25);
    // A start radius not below maxradius: no search, the start radius.
    m.findn(q, ph_info(50, 50, 100, 1400));
    EXPECT_EQ(m.radius, 50.0f);
}

TEST_F(PhotonMap, FindnaDoublesThenScalesToTheWantedCount)
{
    auto v = make_photons(5000, in_space, 4u);
    photonmap m;
    build(m, v);
    struct {
        float r0, step, maxr;
        int count;
    } table[] = {{0.3f, 1000, 1000, 40}, {1.0f, 1000, 5, 40}, {0.01f, 0.02f, 1000, 40}, {4, 3, 1000, 1}};
    for (auto const &row : table) {
        vec q(1, 2, 3);
        m.findna(q, row.r0, ph_info(0, row.maxr, row.step, row.count));
        float r = row.r0 / 2;
        int f;
        do {
            r *= 2;
            f = brute_count(v, q, r);
        } while (!(f > 0) && !(r >= row.step));
        r = (float)((double)r * std::sqrt((double)((float)row.count / (float)f)));
        if (r > row.maxr) r = row.maxr;
        EXPECT_EQ(m.radius, r) << row.r0;
        EXPECT_EQ(m.found, f > 0 && r > 0 ? f : 0);
    }
}

TEST_F(PhotonMap, TestrangeCountsDownAndAcceptsAZeroRadius)
{
    auto v = make_photons(3000, in_space, 8u);
    photonmap m;
    build(m, v);
    vec q(0, 0, 0);
    int inside = brute_count(v, q, 20);
    ASSERT_GT(inside, 3);
    m.testrange(q, 20, inside + 5);
    EXPECT_EQ(m.found, 5);
    m.testrange(q, 20, inside);
    EXPECT_EQ(m.found, 0);
    m.testrange(q, 0, 100);
    EXPECT_EQ(m.found, 0);
    m.testrange(q, -1, 100);
    EXPECT_EQ(m.found, 0);
}

// Photons exactly 5 from the query (3-4-5 and on the axes, where the
// squares and the root are exact in floats) lie within a radius of 5; those
// a hair further out do not. The squared sum of (39.75, 0.01, 0) rounds to
// the largest whose root is within 39.75 (one unit above 39.75^2): the
// stepping past 64 radii holds it at 39.75.
TEST_F(PhotonMap, ARadiusHoldsThePhotonsExactlyOnIt)
{
    std::vector<refphoton> v;
    for (vec p : {vec(3, 4, 0), vec(0, -5, 0), vec(5, 0, 0), vec(0, 0, -5), vec(-3, 0, 4), // on it
                  vec(1, 1, 1),                                                             // inside
                  vec(3, 4, 0.01f), vec(5.001f, 0, 0), vec(0, 0, 5.5f), vec(20, -20, 20), vec(-9, 9, 0),
                  vec(39.75f, 0.01f, 0)}) {
        refphoton r{};
        r.pos = p;
        r.power = rgb(1, 1, 1);
        v.push_back(r);
    }
    photonmap m;
    build(m, v);
    vec q(0, 0, 0);
    m.testrange(q, 5, 6);
    EXPECT_EQ(m.found, 0);
    m.testrange(q, 5, 7);
    EXPECT_EQ(m.found, 1);
    // Six seen in the first round: the radius stays.
    m.findna(q, 5, ph_info(0, 1000, 5, 6));
    EXPECT_EQ(m.found, 6);
    EXPECT_EQ(m.radius, 5.0f);
    // Six inside at the start radius: no step.
    m.findn(q, ph_info(5, 100, 1, 6));
    EXPECT_EQ(m.radius, 5.0f);
    m.findn(q, ph_info(5, 100, 1, 7));
    EXPECT_EQ(m.radius, 6.0f);
    // The twelfth: from 0.25 in steps of 0.25, 39.75 is the last radius
    // below 40.
    float sum = 39.75f * 39.75f + 0.01f * 0.01f;
    ASSERT_EQ(sum, photonmap_sqbound(39.75f));
    ASSERT_GT(sum, 39.75f * 39.75f);
    m.findn(q, ph_info(0.25f, 40, 0.25f, 12));
    EXPECT_EQ(m.radius, 39.75f);
    EXPECT_EQ(m.found, 12);
    m.findn(q, ph_info(0.25f, 40, 0.25f, 13));
    EXPECT_EQ(m.radius, 40.0f);
}

TEST_F(PhotonMap, NearestPrecachedMatchesReferenceAndElseEstimatesDensity)
{
    for (layout how : {in_space, on_grid}) {
        auto v = make_photons(8000, how, 11u);
        photonmap m;
        build(m, v);
        {
            quiet q;
            m.precache(4, ph_info(5, 40, 5, 20));
            q.done();
        }
        reftree ref(v);
        for (int k = 0; k < m.count; k++) {
            // Leaves 0, 4, 8, ... are precached.
            ASSERT_EQ(m.at(k).precached, k % 4 == 0 ? 1 : 0) << k;
            refphoton &rp = ref.ph[(size_t)k];
            rp.precached = m.at(k).precached;
            rp.irradiance = m.at(k).irradiance;
        }
        ph_info near(3, 30, 4, 1);
        std::mt19937 g(2);
        std::uniform_real_distribution<float> u(-120.0f, 120.0f);
        for (int t = 0; t < 200; t++) {
            vec q(u(g), how == in_space ? u(g) : 0.0f, u(g));
            rgb out(-1, -1, -1);
            m.getprecached(&out, q, near, phg_info, pmg_divider);
            refphoton const *best = nullptr;
            for (float r = 3; !best; r += 4) {
                best = ref.nearest(q, r);
                if (!(r + 4 < 30)) break;
            }
            if (best) {
                EXPECT_EQ(out.red, best->irradiance.red) << where(q, 0);
                EXPECT_EQ(out.green, best->irradiance.green);
            } else {
                // The density estimate at phg_info's fixed radius 50.
                rgb s = ref.cone(q, 50);
                EXPECT_FLOAT_EQ(out.green, s.green / pm_conearea(50));
            }
        }
    }
}

TEST_F(PhotonMap, PrecacheFillsTheDensityEstimateAndPrintsPerBlock)
{
    struct {
        int n, divider;
        const char *printed;
    } table[] = {
        {0, 4, "*** Done 0%\r"},
        {100, 1, "*** Done 0%\r"},
        {16384, 4, "*** Done 0%\r"},
        {16385, 4, "*** Done 0%\r*** Done 50%\r"},
        {40000, 4, "*** Done 0%\r*** Done 33%\r*** Done 66%\r"},
        {40000, 0, ""},
        {300, -3, "*** Done 0%\r"},
    };
    for (auto const &row : table) {
        SCOPED_TRACE(row.n);
        auto v = make_photons(row.n, in_space, 21u);
        photonmap m;
        fill(m, v);
        kdize_quiet(m);
        ph_info info(10, 60, 10, 8);
        quiet q;
        m.precache(row.divider, info);
        EXPECT_EQ(q.done(), row.printed);
        reftree ref(v);
        for (int k = 0; k < row.n; k += 97) {
            photon const &p = m.at(k);
            bool want = row.divider != 0 && k % row.divider == 0;
            ASSERT_EQ(p.precached, want ? 1 : 0);
            if (!want) continue;
            float r = 10;
            while (60 > r && ref.count(p.pos, r) < 8) r += 10;
            rgb s = ref.cone(p.pos, r);
            EXPECT_EQ(p.irradiance.green, s.green / pm_conearea(r));
        }
    }
}

TEST_F(PhotonMap, EquallyNearPrecachedPhotonsTheFirstVisitedAnswers)
{
    photonmap m;
    for (float x : {-1.0f, 1.0f}) {
        photon *p = m.add();
        p->pos = vec(x, 0, 0);
        p->power = rgb(1, 1, 1);
    }
    kdize_quiet(m);
    {
        quiet q;
        m.precache(1, ph_info(10, 10, 1, 1));
        q.done();
    }
    m.at(0).irradiance = rgb(-1, 0, 0); // x = -1, lower subtree
    m.at(1).irradiance = rgb(+1, 0, 0); // x = +1, upper subtree, visited first
    rgb out;
    m.getprecached(&out, vec(0, 0, 0), ph_info(5, 10, 1, 1), phg_info, pmg_divider);
    EXPECT_EQ(out.red, 1.0f);
}

TEST_F(PhotonMap, CausticsaddEstimatesOnlyWherePhotonsAre)
{
    auto v = make_photons(4000, on_plane, 12u);
    photonmap m;
    build(m, v);
    reftree ref(v);
    ph_info info(3, 50, 4, 30);
    // Far away: the presence test finds nothing and nothing is added.
    rgb out(0.5f, 0.5f, 0.5f);
    m.causticsadd(&out, vec(0, 500, 0), 10, info);
    EXPECT_EQ(out.red, 0.5f);
    // On the plane: the stepped estimate is added.
    vec q(5, 0, 5);
    m.causticsadd(&out, q, 10, info);
    float r = 3;
    while (50 > r && ref.count(q, r) < 30) r += 4;
    rgb s = ref.cone(q, r);
    EXPECT_FLOAT_EQ(out.green, 0.5f + s.green / pm_conearea(r));
    // A presence radius of 0 or below counts as present.
    rgb out2(0, 0, 0);
    m.causticsadd(&out2, q, 0, info);
    EXPECT_FLOAT_EQ(out2.green, s.green / pm_conearea(r));
}

TEST_F(PhotonMap, TubeSumMatchesBruteForce)
{
    auto v = make_photons(20000, in_space, 13u);
    photonmap m;
    build(m, v);
    std::mt19937 g(3);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    for (int t = 0; t < 100; t++) {
        vec o(u(g), u(g), u(g)), d(u(g), u(g), u(g));
        if (t % 3 == 0) d = vec(0, 0, 2); // not of unit length
        float len = t % 4 == 0 ? FLT_MAX : 0.01f * (u(g) + 101.0f);
        float r = 3.0f + (float)(t % 10);
        rgb out;
        m.sumtube(line(o, d), len, r, &out);
        rgb b(0, 0, 0);
        float ad = skalar(d, o);
        for (auto const &p : v) {
            float tt = skalar(d, p.pos) - ad;
            if (0.0f < tt && tt < len) {
                vec c = o + d * tt;
                vec dd = p.pos - c;
                if (skalar(dd, dd) < r * r) b += p.power;
            }
        }
        float a = 3.1415927f * (r * r);
        EXPECT_FLOAT_EQ(out.green, b.green / a) << t;
    }
}

TEST_F(PhotonMap, SearchesAllocateNothing)
{
    auto v = make_photons(20000, in_space, 14u);
    photonmap m;
    build(m, v);
    {
        quiet q;
        m.precache(5, phg_info);
        q.done();
    }
    rgb out;
    // The first presence test makes the map's occupancy grid, once.
    m.testrange(vec(0, 0, 0), 5, 3);
    struct mallinfo2 before = mallinfo2();
    for (int t = 0; t < 200; t++) {
        vec q((float)t - 100, 0, 0);
        m.findn(q, phg_info);
        m.sumrange(&out);
        m.findna(q, 1, ph_info(0, 50, 10, 100));
        m.testrange(q, 5, 3);
        m.causticsadd(&out, q, 10, phc_info);
        m.getprecached(&out, q, phgc_info, phg_info, pmg_divider);
        m.sumtube(line(q, vec(0, 1, 0)), FLT_MAX, 4, &out);
    }
    struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(before.uordblks, after.uordblks);
}

// ---- the stepped search without stepping ---------------------------------------------

// Photon sets that make the fast road's shortcuts hard: ties, photons on
// the split planes and at exactly a stepped radius, one plane, a lattice
// of repeated points, huge and tiny scales.
std::vector<refphoton> adversarial(std::string const &kind, int n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::uniform_int_distribution<int> lat(-4, 4);
    std::vector<refphoton> v((size_t)n);
    for (int i = 0; i < n; i++) {
        refphoton &p = v[(size_t)i];
        if (kind == "lattice") p.pos = vec((float)lat(g), 0.0f, (float)lat(g)); // equal coordinates everywhere
        else if (kind == "lattice3") p.pos = vec((float)lat(g), (float)lat(g), (float)lat(g));
        else if (kind == "plane") p.pos = vec(u(g) * 50.0f, 90.0f, u(g) * 50.0f);
        else if (kind == "space") p.pos = vec(u(g) * 50.0f, u(g) * 50.0f, u(g) * 50.0f);
        else if (kind == "huge") p.pos = vec(u(g) * 3e37f, 1e37f, u(g) * 3e37f); // squares overflow
        else if (kind == "tiny") p.pos = vec(u(g) * 1e-20f, u(g) * 1e-20f, 0.0f); // squares underflow
        else if (kind == "far off") p.pos = vec(1e6f + u(g), 1e6f, u(g)); // radius below the spacing of floats
        else p.pos = vec(0.0f, 0.0f, 0.0f); // "one point": every distance ties
        p.power = rgb(0.25f + (float)(i % 13), 1.0f / (float)(1 + i), 0.5f);
        p.id = i;
        p.precached = 0;
    }
    return v;
}

// findn against the counting at every step: final radius bits, the count
// it leaves, and the cone sum that follows it against a walked one.
void expect_as_stepped(photonmap &m, vec const &q, ph_info const &info)
{
    m.findn_stepped(q, info);
    float r = m.radius;
    int f = m.found;
    rgb s;
    m.sumrange_walked(&s);
    m.found = -12345;
    m.findn(q, info);
    rgb fast;
    m.sumrange(&fast);
    ASSERT_EQ(std::memcmp(&m.radius, &r, sizeof r), 0) << m.radius << " vs " << r;
    ASSERT_EQ(m.found, f);
    ASSERT_EQ(std::memcmp(&fast.red, &s.red, sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(&fast.green, &s.green, sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(&fast.blue, &s.blue, sizeof(float)), 0);
}

// causticsadd at q over r against the same done by stepping and walking:
// the presence test by brute count, then findn and the sum over the cone.
void expect_caustic_as_stepped(photonmap &m, reftree const &ref, vec const &q, float r, ph_info const &info, rgb start)
{
    rgb fast = start, slow = start;
    m.causticsadd(&fast, q, r, info);
    if (ref.count(q, r) > 0) {
        m.findn_stepped(q, info);
        rgb s;
        m.sumrange_walked(&s);
        float a = pm_conearea(m.radius);
        slow += rgb(s.red / a, s.green / a, s.blue / a);
    }
    ASSERT_EQ(std::memcmp(&fast, &slow, sizeof fast), 0) << where(q, r);
}

// What the walk leaves in found after counting n down at r.
int walked_countdown(reftree const &ref, vec const &q, float r, int n)
{
    int inside = ref.count(q, r);
    return n >= 0 ? n - std::min(n, inside) : n - inside;
}

TEST_F(PhotonMap, FindnMatchesTheSteppedWalkOnAdversarialSets)
{
    struct {
        const char *kind;
        int n;
        float scale; // of the queries and radii
    } sets[] = {{"lattice", 3000, 1}, {"lattice3", 2000, 1}, {"plane", 4000, 10},  {"space", 4000, 10},
                {"huge", 500, 3e37f}, {"tiny", 500, 1e-20f},   {"far off", 800, 1}, {"one point", 300, 1},
                {"lattice", 1, 1},    {"space", 7, 10}};
    // Start, largest, step, count: counts of 1, above the map, not positive;
    // radii that land on lattice distances; the largest radius reached;
    // more radii than are counted into at once.
    struct {
        float r0, maxr, step;
        int k;
    } infos[] = {{0, 4, 1, 20},    {1, 9, 1, 1},      {0.5f, 5, 0.5f, 60}, {3, 50, 4, 100}, {1, 3, 1, 5000},
                 {2, 2.5f, 1, 10}, {-2, 6, 1, 30},    {1, 8, 1, 0},        {0.25f, 40, 0.25f, 150},
                 {1, 6, 2, 3000},  {0, 1e-6f, 1e-7f, 2}, {0, 100, 0.1f, 40}};
    int missed = 0; // lattice queries where the walk leaves out a photon inside
    for (auto const &set : sets) {
        SCOPED_TRACE(set.kind);
        auto v = adversarial(set.kind, set.n, 21u);
        photonmap m;
        build(m, v);
        reftree ref(v);
        std::mt19937 g(77);
        std::uniform_int_distribution<int> lat(-5, 5);
        std::uniform_real_distribution<float> u(-1.2f, 1.2f);
        for (int t = 0; t < 60; t++) {
            vec q;
            std::string kind = set.kind;
            if (kind == "lattice" || kind == "lattice3" || kind == "one point")
                q = vec((float)lat(g), kind == "lattice3" ? (float)lat(g) : 0.0f, (float)lat(g)); // on the planes
            else if (kind == "plane") q = vec(u(g) * 50.0f, 90.0f, u(g) * 50.0f);
            else if (kind == "huge") q = vec(u(g) * 3e37f, 1e37f, u(g) * 3e37f);
            else if (kind == "far off") q = vec(1e6f + u(g), 1e6f, u(g));
            else q = vec(u(g) * 50.0f * (set.scale / 10.0f), u(g) * set.scale, u(g) * set.scale);
            for (auto const &in : infos) {
                ph_info info(in.r0 * set.scale, in.maxr * set.scale, in.step * set.scale, in.k);
                SCOPED_TRACE(where(q, info.radius) + " step " + std::to_string(in.step) + " k " + std::to_string(in.k));
                ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, info));
                if (kind == "lattice" && ref.count(q, m.radius) < brute_count(v, q, m.radius)) missed++;
            }
        }
    }
    // The lattice does reach the road where the walk counts fewer than lie
    // inside.
    EXPECT_GT(missed, 0);
}

TEST_F(PhotonMap, FindnMatchesTheSteppedWalkWithoutATreeOrWithNotANumber)
{
    ph_info info(1, 9, 2, 5);
    photonmap empty;
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(empty, vec(0, 0, 0), info));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto v = adversarial("lattice3", 400, 5u);
    for (size_t i = 0; i < v.size(); i += 3) v[i].pos.y = nan;       // splits that are not numbers
    for (size_t i = 1; i < v.size(); i += 7) v[i].pos.z = INFINITY; // nor finite
    photonmap m;
    build(m, v);
    for (vec q : {vec(0, 0, 0), vec(1, 1, 1), vec(nan, 0, 0), vec(INFINITY, 0, 0), vec(2, -3, 4)})
        for (int k : {1, 10, 100, 1000}) {
            SCOPED_TRACE(where(q, (float)k));
            ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(0, 6, 1, k)));
        }
}

TEST_F(PhotonMap, FindnStepsAsBeforeWhenTheNearTreeCannotBeHad)
{
    // The near tree's three arrays, its scratch and its heap: without any
    // of them there is none, and it is not asked for again.
    auto v = adversarial("plane", 3000, 6u);
    reftree ref(v);
    for (int fail : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(fail);
        photonmap m;
        fill(m, v);
        ASSERT_TRUE(kdize_quiet(m));
        photonmap_fail_allocation(fail);
        EXPECT_FALSE(m.buildnear());
        photonmap_fail_allocation(-1);
        EXPECT_FALSE(m.hasnear());
        EXPECT_EQ(m.tablebytes(), 0u);
        for (int t = 0; t < 50; t++) {
            vec q((float)(t * 2 - 50), 90.0f, (float)(50 - t * 2));
            ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(3, 50, 4, 100)));
            ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(0.5f, 50, 0.25f, 30)));
            m.testrange(q, 3, 2);
            ASSERT_EQ(m.found, walked_countdown(ref, q, 3, 2));
        }
        EXPECT_FALSE(m.hasnear());
    }
}

TEST_F(PhotonMap, TheFastRoadServesEveryCallerAsTheSteppedWalkWould)
{
    // The caustic estimate (presence test, then findn and the sum) and the
    // precache, against the same done by stepping and walking.
    auto v = adversarial("plane", 6000, 9u);
    photonmap m;
    build(m, v);
    reftree ref(v);
    ph_info info(3, 50, 4, 100);
    std::mt19937 g(3);
    std::uniform_real_distribution<float> u(-80.0f, 80.0f);
    for (int t = 0; t < 400; t++) {
        vec q(u(g), t % 4 ? 90.0f : 90.0f + u(g) * 0.1f, u(g));
        ASSERT_NO_FATAL_FAILURE(expect_caustic_as_stepped(m, ref, q, 10, info, rgb(0.5f, 0.5f, 0.5f)));
    }
    photonmap a, b;
    build(a, v);
    build(b, v);
    {
        quiet q;
        a.precache(3, ph_info(1, 30, 2, 25));
        q.done();
    }
    ph_info pi(1, 30, 2, 25);
    for (int k = 0; k < b.count; k += 3) {
        b.findn_stepped(b.at(k).pos, pi);
        rgb s;
        b.sumrange_walked(&s);
        float ar = pm_conearea(b.radius);
        rgb want(s.red / ar, s.green / ar, s.blue / ar);
        ASSERT_EQ(std::memcmp(&a.at(k).irradiance, &want, sizeof want), 0) << k;
    }
}

TEST_F(PhotonMap, PresenceTestCountsDownAsTheWalk)
{
    for (std::string kind : {"lattice", "plane", "space", "huge", "tiny", "far off"}) {
        SCOPED_TRACE(kind);
        auto v = adversarial(kind, 3000, 13u);
        photonmap m;
        build(m, v);
        reftree ref(v);
        std::mt19937 g(8);
        std::uniform_real_distribution<float> u(-2.0f, 2.0f);
        float scale = kind == "huge" ? 3e37f : kind == "tiny" ? 1e-20f : kind == "plane" || kind == "space" ? 50.0f : 4.0f;
        vec centre = kind == "far off" ? vec(1e6f, 1e6f, 0) : kind == "plane" ? vec(0, 90, 0) : vec(0, 0, 0);
        int nothing = 0;
        for (int t = 0; t < 500; t++) {
            vec q = centre + vec(u(g) * scale, t % 3 ? 0.0f : u(g) * scale, u(g) * scale);
            if (kind == "lattice") q = vec(std::round(q.x), 0, std::round(q.z));
            for (float r : {scale * 0.05f, scale * 0.25f, 1.0f, scale}) {
                for (int n : {1, 4}) {
                    m.testrange(q, r, n);
                    int want = std::max(0, n - ref.count(q, r));
                    ASSERT_EQ(m.found, want) << where(q, r) << " n " << n;
                    nothing += want == n;
                }
            }
        }
        EXPECT_GT(nothing, 0);
    }
}

// ---- the near tree standing in for the walk ------------------------------------------

// The axis of every inner node of a tree over n photons, in preorder.
void nodeaxes(int lo, int hi, int depth, std::vector<int> &out)
{
    if (hi - lo < 2) return;
    out.push_back(depth % 3);
    int m = lo + (hi - lo) / 2;
    nodeaxes(lo, m, depth + 1, out);
    nodeaxes(m, hi, depth + 1, out);
}

vec withaxis(vec v, int a, float c)
{
    if (a == 0) v.x = c;
    else if (a == 1) v.y = c;
    else v.z = c;
    return v;
}

// Queries whose window edge q + r or q - r falls exactly on a split plane
// (the walk then passes by photons lying on the plane at exactly r), on
// planar sets, lattices and a single point: the sum, the count and the
// presence answer of the near tree against the walk's.
TEST_F(PhotonMap, WindowEdgesOnSplitPlanesAnswerAsTheWalk)
{
    int leftout = 0; // queries where the walk passes by a photon within r
    for (std::string kind : {"lattice", "lattice3", "plane", "one point", "space"}) {
        SCOPED_TRACE(kind);
        auto v = adversarial(kind, 2500, 31u);
        photonmap m;
        build(m, v);
        reftree ref(v);
        std::vector<int> axes;
        nodeaxes(0, m.count, 0, axes);
        std::mt19937 g(12);
        std::uniform_int_distribution<int> pick(0, (int)axes.size() - 1), ph(0, m.count - 1);
        for (int t = 0; t < 150; t++) {
            int node = pick(g);
            int a = axes[(size_t)node];
            float s = m.split(node);
            for (float r : {1.0f, 2.0f, 0.5f, 3.0f}) {
                for (float c : {s - r, s + r}) {
                    vec q = withaxis(m.at(ph(g)).pos, a, c);
                    SCOPED_TRACE(where(q, r) + " node " + std::to_string(node));
                    if (ref.count(q, r) < brute_count(v, q, r)) leftout++;
                    // Stepped from r: the first count is at r itself.
                    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(r, 8, 1, 30)));
                    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(r, r + 3.5f, 1, 5000)));
                    for (int n : {1, 3, 40}) {
                        m.testrange(q, r, n);
                        ASSERT_EQ(m.found, walked_countdown(ref, q, r, n)) << n;
                    }
                }
            }
        }
    }
    EXPECT_GT(leftout, 0);
}

// The presence test with counts of none, below none and above the map, and
// over photons and queries that are not numbers or not finite.
TEST_F(PhotonMap, PresenceTestOverTheNearTreeTakesEveryCount)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto v = adversarial("lattice3", 600, 17u);
    for (size_t i = 0; i < v.size(); i += 3) v[i].pos.y = nan;
    for (size_t i = 1; i < v.size(); i += 5) v[i].pos.x = -INFINITY;
    photonmap m;
    build(m, v);
    reftree ref(v);
    bool nansplit = false;
    for (int i = 0; i + 1 < m.count; i++) nansplit = nansplit || m.split(i) != m.split(i);
    EXPECT_TRUE(nansplit); // some photons lie below a split no walk passes
    std::mt19937 g(4);
    std::uniform_int_distribution<int> lat(-5, 5);
    for (int t = 0; t < 200; t++) {
        vec q((float)lat(g), (float)lat(g), (float)lat(g));
        if (t == 7) q.x = nan;
        if (t == 9) q.z = INFINITY;
        for (float r : {0.5f, 1.0f, 2.0f, 4.5f, 100.0f})
            for (int n : {0, -3, 1, 2, 50, 601}) {
                m.testrange(q, r, n);
                ASSERT_EQ(m.found, walked_countdown(ref, q, r, n)) << where(q, r) << " n " << n;
            }
        for (int k : {1, 25, 400}) {
            SCOPED_TRACE(where(q, (float)k));
            ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(0.5f, 7, 0.5f, k)));
        }
    }
}

// More photons within the radius than the near tree sums (a sixteenth of
// the map): the walk answers, also for every larger radius stepped to.
TEST_F(PhotonMap, SumsOverMuchOfTheMapWalk)
{
    auto v = adversarial("one point", (1 << 16) + 3000, 3u);
    for (size_t i = 0; i < v.size(); i += 2) v[i].pos.x = 0.5f; // two points, half on a plane
    photonmap m;
    build(m, v);
    vec q(0.25f, 0, 0);
    ph_info all(0.5f, 4, 1, m.count);
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, all));
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(0.5f, 4, 1, m.count / 2 + 1)));
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec(0.5f, 0, 0), ph_info(0, 2, 1, 100)));
    // Nothing at the start radius, and more photons within the steps than
    // the count can leave for the sum.
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec(3, 0, 0), ph_info(0.5f, 6, 1, m.count)));
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec(3, 0, 0), ph_info(0.5f, 6, 1, m.count - 10)));
    // The start radius holding the count, and all within the next step.
    ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec(0.25f, 0, 0), ph_info(0.3f, 6, 1, 5)));
}

// The count into the start radius, the steps and the end radius leaves the
// photons the sum after it takes: photons lie all around every radius the
// count stops at, before and after it stops.
TEST_F(PhotonMap, OneCountLeavesThePhotonsForTheSumAfterIt)
{
    for (std::string kind : {"plane", "space", "lattice"}) {
        SCOPED_TRACE(kind);
        auto v = adversarial(kind, 20000, 41u);
        photonmap m;
        build(m, v);
        std::mt19937 g(6);
        std::uniform_real_distribution<float> u(-60.0f, 60.0f);
        float s = kind == "lattice" ? 0.5f : 2.5f;
        for (int t = 0; t < 80; t++) {
            vec q(u(g), kind == "plane" ? 90.0f : u(g) * 0.1f, u(g));
            if (kind == "lattice") q = vec(u(g) / 12.0f, 0, u(g) / 12.0f);
            for (int k : {1, 7, 60, 333}) {
                SCOPED_TRACE(where(q, (float)k));
                ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(s, 12 * s, s, k)));
                ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, q, ph_info(s * 0.5f, 7 * s, s * 0.75f, k)));
            }
        }
    }
}

TEST_F(PhotonMap, SquaredBoundIsTheLastSumWithinTheRadius)
{
    for (float r : {0.0f, -0.0f, 1.0f, 3.0f, 47.0f, 0.1f, 1e-30f, 1e-45f, 1e19f, 3.4e38f, 7.0f / 3.0f}) {
        float top = photonmap_sqbound(r);
        EXPECT_TRUE(std::sqrt(top) <= r) << r;
        EXPECT_FALSE(std::sqrt(std::nextafter(top, INFINITY)) <= r) << r;
    }
}

// ---- mended faults -------------------------------------------------------------------

TEST_F(PhotonMap, RadiusSteppingThatCannotGrowEnds)
{
    auto v = make_photons(500, in_space, 15u);
    photonmap m;
    build(m, v);
    vec q(1000, 1000, 1000); // nothing near
    for (float step : {0.0f, -5.0f, 1e-9f, std::numeric_limits<float>::quiet_NaN()}) {
        m.findn(q, ph_info(1, 10, step, 10));
        EXPECT_EQ(m.radius, 1.0f) << step;
        rgb out(7, 7, 7);
        // No precached photon near and a step that does not grow: the
        // density estimate follows.
        m.getprecached(&out, q, ph_info(1, 10, step, 1), ph_info(2, 3, 1, 5), pmg_divider);
        EXPECT_EQ(out.red, 0.0f) << step;
        EXPECT_EQ(m.radius, 3.0f);
    }
}

TEST_F(PhotonMap, FindnaWithoutAUsableRadiusOrCountAddsNothing)
{
    auto v = make_photons(500, in_space, 16u);
    photonmap m;
    build(m, v);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float r, maxr;
        int count;
    } table[] = {{0, 50, 100}, {-3, 50, 100}, {nan, 50, 100}, {5, 50, 0}, {5, 50, -4}, {5, 0, 100}, {5, -2, 100}};
    for (auto const &row : table) {
        SCOPED_TRACE(std::to_string(row.r) + " " + std::to_string(row.count));
        rgb out(0.25f, 0.25f, 0.25f);
        m.causticsadd(&out, vec(0, 0, 0), row.r, ph_info(0, row.maxr, 10, row.count));
        EXPECT_EQ(out.red, 0.25f);
        EXPECT_EQ(m.found, 0);
    }
    // A tiny radius doubles until it finds something, however large the
    // step.
    rgb out(0, 0, 0);
    m.causticsadd(&out, vec(5000, 0, 0), 1e-30f, ph_info(0, 1e30f, FLT_MAX, 1000));
    EXPECT_EQ(m.found, 500);
    EXPECT_GT(m.radius, 5200.0f);
    EXPECT_GT(out.red, 0.0f);
}

TEST_F(PhotonMap, NoSlotWhenNoBlockCanBeHad)
{
    photonmap m;
    for (int i = 0; i < photonmap::blocksize; i++) ASSERT_NE(m.add(), nullptr);
    photonmap_fail_allocation(0);
    EXPECT_EQ(m.add(), nullptr);
    EXPECT_EQ(m.count, photonmap::blocksize);
    EXPECT_EQ(m.blocks(), 1);
    photon *p = m.add();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m.count, photonmap::blocksize + 1);
    EXPECT_EQ(m.blocks(), 2);
}

// A kept photon is charged its slot and what building the tree over it
// takes: its three keys with its index and its split plane. The fresh
// copy of the move into leaf order and the near tree are not charged.
TEST_F(PhotonMap, PhotonCostCoversTheTreeBeingBuilt)
{
    EXPECT_EQ(photonmap::bytes_per_photon(), sizeof(photon) + 4 * sizeof(std::uint32_t) + sizeof(float));
}

// Bounces and media store more photons than the lights shoot: the store
// stops at the budget, counting what it could not take, and the photons it
// holds still make their tree.
TEST_F(PhotonMap, StoreStopsAtTheBudget)
{
    const int B = photonmap::blocksize;
    photonmap m;
    {
        budget_limit limit(3ull * B * photonmap::bytes_per_photon() - 1);
        for (int i = 0; i < 2 * B; i++) {
            photon *p = m.add();
            ASSERT_NE(p, nullptr) << i;
            p->pos = vec((float)(i % 97), (float)(i % 89), (float)(i % 83));
            p->power = rgb(1, 1, 1);
        }
        EXPECT_EQ(m.add(), nullptr);
        EXPECT_EQ(m.add(), nullptr);
        EXPECT_EQ(m.count, 2 * B);
        EXPECT_EQ(m.lost, 2);
        EXPECT_EQ(m.blocks(), 2);
        EXPECT_TRUE(kdize_quiet(m));
    }
    // At the budget the third block is had.
    photonmap n;
    budget_limit limit(3ull * B * photonmap::bytes_per_photon());
    for (int i = 0; i < 2 * B + 1; i++) ASSERT_NE(n.add(), nullptr) << i;
    EXPECT_EQ(n.blocks(), 3);
    EXPECT_EQ(n.lost, 0);
    // A cleared map always keeps its first block, whatever the budget.
    budget_limit none(1);
    n.clear();
    EXPECT_EQ(n.blocks(), 1);
    EXPECT_NE(n.add(), nullptr);
}

// The move into leaf order gathers into fresh blocks only where the budget
// leaves room for them beside the photons' charge; otherwise it moves the
// photons in place: the tree's two arrays are then all it allocates. The
// photons end in leaf order either way.
TEST_F(PhotonMap, RelocationTakesFreshBlocksOnlyWhereTheBudgetLeavesThem)
{
    const unsigned long long B = photonmap::blocksize;
    auto v = make_photons(40000, in_space, 32u); // three blocks
    reftree ref(v);
    struct {
        unsigned long long limit;
        int allocations; // keys, splits, then the fresh block array and blocks
    } table[] = {{3 * B * photonmap::bytes_per_photon(), 2}, {6 * B * photonmap::bytes_per_photon(), 6}};
    for (auto const &row : table) {
        SCOPED_TRACE(row.limit);
        budget_limit limit(row.limit);
        photonmap m;
        fill(m, v);
        ASSERT_EQ(m.blocks(), 3);
        photonmap_fail_allocation(1000);
        ASSERT_TRUE(kdize_quiet(m));
        EXPECT_EQ(1000 - photonmap_fail_allocation(-1), row.allocations);
        for (int k = 0; k < m.count; k++) ASSERT_EQ((int)m.at(k).power.red, ref.ph[(size_t)k].id) << k;
    }
}

// The near tree and its scratch take only what the blocks' charge and the
// tables the account's maps already hold leave of the budget, and give it
// back when their map is cleared; the tables never cost a photon its
// block. Without the near tree the searches answer as before.
TEST_F(PhotonMap, TheNearTreeTakesOnlyWhatTheChargeLeaves)
{
    const unsigned long long B = photonmap::blocksize, charge = B * photonmap::bytes_per_photon();
    auto v = adversarial("plane", 3000, 6u); // one block
    photonmap sizer;
    build(sizer, v);
    const unsigned long long T = sizer.tablebytes();
    ASSERT_GT(T, 3000u * 16u);

    {
        budget_limit limit(charge + T - 1);
        photonmap m;
        fill(m, v);
        ASSERT_TRUE(kdize_quiet(m));
        EXPECT_FALSE(m.buildnear());
        EXPECT_EQ(m.tablebytes(), 0u);
        for (int t = 0; t < 20; t++)
            ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec((float)(t * 5 - 50), 90, 0), ph_info(3, 50, 4, 100)));
    }
    {
        budget_limit limit(charge + T);
        photonmap m;
        fill(m, v);
        ASSERT_TRUE(kdize_quiet(m));
        EXPECT_TRUE(m.buildnear());
        EXPECT_EQ(m.tablebytes(), T);
    }

    // Two maps of one account with room beside their blocks for one map's
    // tables, not for both; then for a third block, not beside the tables,
    // which the block is had before.
    for (int blocks : {2, 3}) {
        SCOPED_TRACE(blocks);
        photon_account shared;
        photonmap a(&shared), b(&shared);
        budget_limit limit(blocks == 2 ? 2 * charge + 2 * T - 1 : 3 * charge + T - 1);
        fill(a, v);
        fill(b, v);
        ASSERT_TRUE(kdize_quiet(a));
        ASSERT_TRUE(kdize_quiet(b));
        EXPECT_TRUE(a.buildnear());
        EXPECT_EQ(shared.tables, T);
        if (blocks == 2) {
            EXPECT_FALSE(b.buildnear());
            a.clear();
            EXPECT_EQ(shared.tables, 0u);
            EXPECT_TRUE(b.buildnear());
            EXPECT_EQ(shared.tables, T);
        } else {
            for (int i = b.count; i < (int)B; i++) ASSERT_NE(b.add(), nullptr);
            EXPECT_NE(b.add(), nullptr);
            EXPECT_EQ(b.blocks(), 2);
            ASSERT_TRUE(kdize_quiet(b));
            EXPECT_FALSE(b.buildnear());
        }
    }
}

// A map builds its near tree only once the look-ups it would answer have
// walked about as many leaves as building it costs: not at once, not after
// a few look-ups, but before long when it is asked much. A map that only
// sums tubes, or whose sums all cover more than the near tree sums, is
// never asked anything it would answer. The answers are the walk's
// throughout.
TEST_F(PhotonMap, TheNearTreeWaitsForTheWalksToPayForIt)
{
    auto v = adversarial("plane", 20000, 7u);
    reftree ref(v);
    ph_info info(1, 8, 1, 30);
    photonmap m;
    fill(m, v);
    ASSERT_TRUE(kdize_quiet(m));
    EXPECT_FALSE(m.hasnear());
    std::mt19937 g(9);
    std::uniform_real_distribution<float> u(-50.0f, 50.0f);
    int asked = 0;
    for (; asked < 20000 && !m.hasnear(); asked++) {
        ASSERT_NO_FATAL_FAILURE(expect_caustic_as_stepped(m, ref, vec(u(g), 90.0f, u(g)), 2, info, rgb(0, 0, 0)));
    }
    EXPECT_TRUE(m.hasnear());
    EXPECT_GT(asked, 20);
    for (int t = 0; t < 50; t++)
        ASSERT_NO_FATAL_FAILURE(expect_as_stepped(m, vec(u(g), 90.0f, u(g)), info));

    // Due but not to be had: the map walks on and does not ask again.
    photonmap refused;
    fill(refused, v);
    ASSERT_TRUE(kdize_quiet(refused));
    photonmap_fail_allocation(0);
    for (int t = 0; t < 2 * asked; t++) {
        rgb out(0, 0, 0);
        refused.causticsadd(&out, vec(u(g), 90.0f, u(g)), 2, info);
    }
    photonmap_fail_allocation(-1);
    EXPECT_FALSE(refused.hasnear());
    for (int t = 0; t < 2 * asked; t++) {
        rgb out(0, 0, 0);
        refused.causticsadd(&out, vec(u(g), 90.0f, u(g)), 2, info);
    }
    EXPECT_FALSE(refused.hasnear());

    photonmap tube;
    fill(tube, v);
    ASSERT_TRUE(kdize_quiet(tube));
    for (int t = 0; t < 20000; t++) {
        rgb out;
        tube.sumtube(line(vec(u(g), 80.0f, u(g)), vec(0, 1, 0)), 20.0f, 2.0f, &out);
    }
    EXPECT_FALSE(tube.hasnear());
    EXPECT_EQ(tube.tablebytes(), 0u);

    auto w = adversarial("one point", 5000, 8u);
    photonmap crowd;
    fill(crowd, w);
    ASSERT_TRUE(kdize_quiet(crowd));
    for (int t = 0; t < 4000; t++) crowd.findn(vec(0.5f, 0, 0), ph_info(1, 3, 1, 1 + t));
    EXPECT_FALSE(crowd.hasnear());
}

// The presence grid is made for a map once it is asked the presence test
// with its near tree due, in cells of the caustic presence radius: a map
// only asked for estimates, or a scene without that radius, has none.
TEST_F(PhotonMap, ThePresenceGridIsOnlyForMapsAskedThePresenceTest)
{
    auto v = adversarial("plane", 3000, 6u);
    photonmap estimated, tested, unsized;
    for (photonmap *m : {&estimated, &tested, &unsized}) build(*m, v);
    const unsigned long long T = estimated.tablebytes();
    for (int t = 0; t < 100; t++) {
        vec q((float)(t - 50), 90.0f, 0.0f);
        estimated.findn(q, ph_info(3, 50, 4, 100));
        tested.testrange(q, 10, 1);
    }
    EXPECT_EQ(estimated.tablebytes(), T);
    EXPECT_GT(tested.tablebytes(), T);
    phc_testsphere = 0.0f;
    unsized.testrange(vec(0, 90, 0), 10, 1);
    EXPECT_EQ(unsized.tablebytes(), T);
}

TEST_F(PhotonMap, WithoutATreeSearchesFindNothing)
{
    auto v = make_photons(500, in_space, 17u);
    for (int fail : {0, 1}) {
        photonmap m;
        fill(m, v);
        photonmap_fail_allocation(fail);
        std::string said;
        EXPECT_FALSE(kdize_quiet(m, &said));
        EXPECT_EQ(said, "");
        EXPECT_FALSE(m.hastree());
        // The photons keep their storage order.
        for (int k = 0; k < 500; k++) ASSERT_EQ((int)m.at(k).power.red, k);
        m.findn(vec(0, 0, 0), ph_info(1, 20, 5, 10));
        EXPECT_EQ(m.radius, 21.0f);
        rgb out(0, 0, 0);
        m.causticsadd(&out, vec(0, 0, 0), 10, phc_info);
        m.causticsadd(&out, vec(0, 0, 0), 10, ph_info(0, 50, INFINITY, 10));
        EXPECT_EQ(out.red, 0.0f);
        m.sumtube(line(vec(0, 0, 0), vec(0, 0, 1)), FLT_MAX, 50, &out);
        EXPECT_EQ(out.red, 0.0f);
        quiet q;
        m.precache(2, ph_info(1, 20, 5, 10));
        EXPECT_EQ(q.done(), "*** Done 0%\r");
        EXPECT_EQ(m.at(0).irradiance.red, 0.0f);
    }
}

TEST_F(PhotonMap, TubeAlongAMissedRayStillFindsItsPhotons)
{
    photonmap m;
    for (int i = 1; i <= 100; i++) {
        photon *p = m.add();
        p->pos = vec(0.5f, 0, -5.0f + 0.01f * (float)i);
        p->power = rgb(1, 1, 1);
    }
    ASSERT_TRUE(kdize_quiet(m));
    rgb far, missed;
    // Twice unit length: the point on the axis is origin + direction times
    // direction . (pos - origin), so photons a little past the origin, at
    // most 0.2887 along it, lie within 1 of it.
    line l(vec(0, 0, -5), vec(0, 0, 2));
    m.sumtube(l, 1e6f, 1, &far);
    m.sumtube(l, FLT_MAX, 1, &missed); // direction * length overflows
    EXPECT_FLOAT_EQ(far.red, 28.0f / (3.1415927f * 1.0f));
    EXPECT_EQ(missed.red, far.red);
    // A tube that passes nowhere near the photons.
    m.sumtube(line(vec(100, 0, 0), vec(0, 0, 2)), FLT_MAX, 1, &missed);
    EXPECT_EQ(missed.red, 0.0f);
}

TEST_F(PhotonMap, PhotonCountOfAShare)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        int budget;
        float share;
        int n;
    } table[] = {{1000, 0.25f, 250}, {1000000, 1.0f / 3.0f, 333333}, {1000, nan, 0},
                 {1000, INFINITY, 0}, {2147483647, 1.0f, 2147483647}, {-500, 1.0f, -500},
                 {99, 1.0f, 99}};
    for (auto const &row : table) EXPECT_EQ(pm_photoncount(row.budget, row.share), row.n) << row.budget << " " << row.share;
}

} // namespace
