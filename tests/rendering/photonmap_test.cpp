// The photon map's flat kd tree against a plain reference: a tree built by
// sorting every level with a stable sort and searched by recursion, and a
// brute-force scan over all photons.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "rendering/photonmap.h"
#include "rendering/world.h"
#include "rendering/settings.h"

namespace {

// ---- reference ----------------------------------------------------------------------

struct refphoton {
    // Each reference photon mirrors one photon put into the map; the map keeps only pos and power,
    // so the tests identify photons through power.red, which make_photons sets to the same index
    // as id.
    vec pos;
    rgb power;
    int id;
    // Zero until copied back from the map after precache, so nearest() only considers the photons
    // the map itself precached.
    char precached;
    rgb irradiance;
};

// Axis 0 is x, 1 is y and anything else z; build passes depth % 3, so the split axis cycles x, y,
// z down the tree.
float axisof(vec const &v, int a) { return a == 0 ? v.x : (a == 1 ? v.y : v.z); }

// Numbers first in order, every NaN after them and equal to each other.
bool refless(float a, float b)
{
    // NaN is the only float unequal to itself.
    bool na = a != a, nb = b != b;
    // When either side is NaN, a comes first only if it is a number and b is not; two NaNs are
    // equal, so the stable sort keeps their input order.
    if (na || nb) return !na && nb;
    return a < b;
}

// Every leaf holds exactly one photon: build only splits runs of two or more, and both halves of
// such a run are non-empty.
struct refnode {
    bool leaf = false;
    int ph = -1; // index into the leaf-ordered photon list
    float split = 0;
    std::unique_ptr<refnode> left, right;
};

// The tree as sorting defines it: every level stable-sorts its run on its
// axis, the median entry opens the upper half.
struct reftree {
    // Reordered in place by the sorts, so once built, index k is the photon the map must hold in
    // slot k.
    std::vector<refphoton> ph; // ends in leaf order
    std::unique_ptr<refnode> root;
    // One entry per inner node, pushed before either child is built; n photons give n - 1 splits,
    // compared one by one with m.split(i).
    std::vector<float> splits; // preorder

    explicit reftree(std::vector<refphoton> photons) : ph(std::move(photons))
    {
        // An empty set leaves root null, and count, cone and nearest then return their empty
        // results.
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
        // Only the run [lo, hi) is sorted, so the order fixed by the levels above stays outside
        // it.
        std::stable_sort(ph.begin() + lo, ph.begin() + hi,
                         [a](refphoton const &p, refphoton const &q) { return refless(axisof(p.pos, a), axisof(q.pos, a)); });
        // The median index: a run of 5 from 0 gives m = 2, two photons left and three right; a run
        // of 2 gives m = lo + 1, putting the larger coordinate alone on the right.
        int m = lo + (hi - lo) / 2;
        // The split is the coordinate of the first photon of the upper half, so the right subtree
        // holds coordinates at or above it and the left at or below.
        n->split = axisof(ph[(size_t)m].pos, a);
        splits.push_back(n->split);
        n->left = build(lo, m, depth + 1);
        n->right = build(m, hi, depth + 1);
        return n;
    }

    // The right subtree is visited before the left, which fixes which of two equally near photons
    // nearest() keeps.
    template <class F> void visit(refnode const *n, int depth, vec const &q, float r, F &&leaf) const
    {
        if (n->leaf) {
            leaf(ph[(size_t)n->ph]);
            return;
        }
        float c = axisof(q, depth % 3);
        // A side is entered only when the query's reach along this axis strictly crosses the
        // split; a NaN coordinate crosses neither test and visits nothing.
        if (c + r > n->split) visit(n->right.get(), depth + 1, q, r, leaf);
        if (c - r < n->split) visit(n->left.get(), depth + 1, q, r, leaf);
    }
    // Static so brute_count and the brute-force sums use the same formula as the tree searches.
    static float dist(vec const &q, vec const &p)
    {
        float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    int count(vec const &q, float r) const
    {
        int n = 0;
        // Inclusive: a photon exactly at distance r counts.
        if (root) visit(root.get(), 0, q, r, [&](refphoton const &p) { n += dist(q, p.pos) <= r; });
        return n;
    }
    rgb cone(vec const &q, float r) const
    {
        rgb s(0, 0, 0);
        if (root)
            visit(root.get(), 0, q, r, [&](refphoton const &p) {
                float d = dist(q, p.pos);
                // Cone weight: 1 at the query falling linearly to 0 at r; with r = 10 a photon 4
                // away adds 0.6 of its power.
                if (d <= r) s += p.power * (1.0f - d / r);
            });
        return s;
    }
    // The nearest precached photon within r, the first visited among equals.
    refphoton const *nearest(vec const &q, float r) const
    {
        refphoton const *best = nullptr;
        // Starts above any finite distance, so the first precached photon within r always replaces
        // it.
        float bd = FLT_MAX;
        if (root)
            visit(root.get(), 0, q, r, [&](refphoton const &p) {
                float d = dist(q, p.pos);
                // The strict comparison keeps the first visited among equal distances.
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

// A fixed seed makes every set, and so every expected result, repeat exactly.
std::vector<refphoton> make_photons(int n, layout how, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    // Grid cells -5..5 times 10 give only 11 values on each of x and z, so thousands of photons
    // share coordinates and exercise ties.
    std::uniform_int_distribution<int> cell(-5, 5);
    std::vector<refphoton> v((size_t)n);
    for (int i = 0; i < n; i++) {
        refphoton &p = v[(size_t)i];
        if (how == in_space) p.pos = vec(u(g), u(g), u(g));
        else if (how == on_plane) p.pos = vec(u(g), 0.0f, u(g));
        else p.pos = vec((float)cell(g) * 10.0f, 0.0f, (float)cell(g) * 10.0f); // many equal coordinates
        // Green cycles through 1..7 so sums over different photon sets differ.
        p.power = rgb((float)i, 1.0f + (float)(i % 7), 0.5f);
        p.id = i;
        p.precached = 0;
    }
    return v;
}

// Clears first so one map can be refilled; the ASSERT leaves only this helper, not the calling
// test.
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

// Captures stdout from construction; done() ends the capture and returns what was printed, and
// every use here calls it.
struct quiet {
    quiet() { testing::internal::CaptureStdout(); }
    std::string done() { return testing::internal::GetCapturedStdout(); }
};

// Runs kdize with its console output captured and handed back through said when asked.
bool kdize_quiet(photonmap &m, std::string *said = nullptr)
{
    quiet q;
    bool ok = m.kdize();
    std::string s = q.done();
    if (said) *said = s;
    return ok;
}

// A map of the photons with its tree.
void build(photonmap &m, std::vector<refphoton> const &v)
{
    fill(m, v);
    ASSERT_TRUE(kdize_quiet(m));
}

// photonmap_fail_allocation(-1) lets allocations succeed again, so TearDown undoes any injected
// failure a test left behind by stopping early.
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
    // Sizes 1 to 3 reach the leaf edge cases; 40000 photons span several blocks, so relocation
    // must move photons between blocks.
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
        // The seed depends on the size, so each row gets its own deterministic set.
        auto v = make_photons(row.n, row.how, 7u + (unsigned)row.n);
        photonmap m;
        fill(m, v);
        std::string said;
        ASSERT_TRUE(kdize_quiet(m, &said));
        EXPECT_EQ(said, "*** Relocating photons.\n");
        reftree ref(v);
        ASSERT_EQ(m.count, row.n);
        // Ceiling division: the map holds exactly as many blocks as the photons need.
        EXPECT_EQ(m.blocks(), (row.n + photonmap::blocksize - 1) / photonmap::blocksize);
        // Every photon once, slot k holding leaf k, across the blocks.
        std::vector<int> seen((size_t)row.n, 0);
        for (int k = 0; k < row.n; k++) {
            // Indices up to 40000 are exact in a float, so the cast recovers the photon's id.
            int id = (int)m.at(k).power.red;
            ASSERT_EQ(id, ref.ph[(size_t)k].id) << "slot " << k;
            seen[(size_t)id]++;
            EXPECT_EQ(m.at(k).pos.x, v[(size_t)id].pos.x);
        }
        for (int id = 0; id < row.n; id++) ASSERT_EQ(seen[(size_t)id], 1) << id;
        // One split per inner node of a tree whose leaves hold one photon each.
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
        // Adds after the relocation must still find slots, whichever allocation failed during it.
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
    // The reference median for two photons is the larger x, 5, with -3 in the left leaf.
    EXPECT_EQ(m.split(0), 5.0f);
    EXPECT_EQ(m.at(0).pos.x, -3.0f);
    EXPECT_EQ(m.at(1).pos.x, 5.0f);
}

TEST_F(PhotonMap, NotANumberSortsAfterEveryNumberAndTiesKeepTheirOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<refphoton> v;
    // The list mixes NaNs, both zeros (equal under <, so their order is kept), infinities and
    // repeated values.
    float xs[] = {nan, 3, -0.0f, 0.0f, 3, nan, -7, 3, 0.0f, 1e30f, -INFINITY, INFINITY, 2, 2, 2, nan};
    int i = 0;
    for (float x : xs) {
        refphoton p;
        // Ties on y and NaN z for odd entries reach the deeper levels, whose axes are y and z.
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
        // NaN splits cannot be compared with ==, so two NaNs count as a match.
        EXPECT_TRUE((a != a && b != b) || a == b) << n;
    }
}

TEST_F(PhotonMap, EmptyMapHasNoTreeAndFindsNothing)
{
    photonmap m;
    std::string said;
    // Without photons kdize reports failure and prints not even the relocation line.
    EXPECT_FALSE(kdize_quiet(m, &said));
    EXPECT_EQ(said, "");
    EXPECT_EQ(m.blocks(), 1);
    rgb out(1, 2, 3);
    // With no tree causticsadd leaves out untouched, while sumtube overwrites it with zero.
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
            // Plane layouts take half their queries exactly on y = 0 and half within a thin band
            // beside it.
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
            // Exact equality with the reference, while the brute-force sum in storage order is
            // only held to a relative 1e-3, since float sums in another order may round
            // differently.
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
        // Starts at r0 / 2 so the first doubling tries r0 itself.
        float r = row.r0 / 2;
        int f;
        do {
            r *= 2;
            f = brute_count(v, q, r);
        } while (!(f > 0) && !(r >= row.step));
        // Then the radius is scaled by sqrt(count / found): 10 found with 40 wanted doubles it.
        r = (float)((double)r * std::sqrt((double)((float)row.count / (float)f)));
        if (r > row.maxr) r = row.maxr;
        EXPECT_EQ(m.radius, r) << row.r0;
        // found is only kept when the search saw photons and the final radius is positive.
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
    // found counts how many are still missing: five more wanted than lie inside leaves 5, exactly
    // the number inside leaves 0.
    m.testrange(q, 20, inside + 5);
    EXPECT_EQ(m.found, 5);
    m.testrange(q, 20, inside);
    EXPECT_EQ(m.found, 0);
    // A radius of 0, or below, yields found 0 even with 100 wanted.
    m.testrange(q, 0, 100);
    EXPECT_EQ(m.found, 0);
    m.testrange(q, -1, 100);
    EXPECT_EQ(m.found, 0);
}

// Photons exactly 5 from the query (3-4-5 and on the axes, where the
// squares and the root are exact in floats) lie within a radius of 5; those
// a hair further out do not.
TEST_F(PhotonMap, ARadiusHoldsThePhotonsExactlyOnIt)
{
    std::vector<refphoton> v;
    for (vec p : {vec(3, 4, 0), vec(0, -5, 0), vec(5, 0, 0), vec(0, 0, -5), vec(-3, 0, 4), // on it
                  vec(1, 1, 1),                                                             // inside
                  vec(3, 4, 0.01f), vec(5.001f, 0, 0), vec(0, 0, 5.5f), vec(20, -20, 20), vec(-9, 9, 0)}) {
        refphoton r{};
        r.pos = p;
        r.power = rgb(1, 1, 1);
        v.push_back(r);
    }
    photonmap m;
    build(m, v);
    vec q(0, 0, 0);
    // Five photons lie on the radius and one inside, six in all: wanting 6 leaves none missing,
    // wanting 7 leaves one.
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
    // One step to 6 takes in the photons a hair past 5, giving seven.
    EXPECT_EQ(m.radius, 6.0f);
}

TEST_F(PhotonMap, NearestPrecachedMatchesReferenceAndElseEstimatesDensity)
{
    for (layout how : {in_space, on_grid}) {
        auto v = make_photons(8000, how, 11u);
        photonmap m;
        build(m, v);
        {
            quiet q;
            // Divider 4 precaches leaves 0, 4, 8 and so on.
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
        // Start radius 3, limit 30, step 4, wanting a single photon.
        ph_info near(3, 30, 4, 1);
        std::mt19937 g(2);
        std::uniform_real_distribution<float> u(-120.0f, 120.0f);
        for (int t = 0; t < 200; t++) {
            vec q(u(g), how == in_space ? u(g) : 0.0f, u(g));
            rgb out(-1, -1, -1);
            m.getprecached(&out, q, near, phg_info);
            refphoton const *best = nullptr;
            // Mirrors the stepped search: radii 3, 7, ..., 27, stopping when the next would not be
            // below 30.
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
            // k % -3 takes k's sign in C++, so the negative divider precaches every third leaf
            // like 3 would.
            bool want = row.divider != 0 && k % row.divider == 0;
            ASSERT_EQ(p.precached, want ? 1 : 0);
            if (!want) continue;
            float r = 10;
            while (60 > r && ref.count(p.pos, r) < 8) r += 10;
            rgb s = ref.cone(p.pos, r);
            // Irradiance is the cone sum over the area pm_conearea gives for the final radius.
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
    m.getprecached(&out, vec(0, 0, 0), ph_info(5, 10, 1, 1), phg_info);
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
    // The presence radius of 10 around a point 500 above the plane holds no photon.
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
        // Either an unbounded tube or a length between 0.01 and 2.01.
        float len = t % 4 == 0 ? FLT_MAX : 0.01f * (u(g) + 101.0f);
        float r = 3.0f + (float)(t % 10);
        rgb out;
        m.sumtube(line(o, d), len, r, &out);
        rgb b(0, 0, 0);
        // The brute force measures tt as d dotted with the photon's offset from o, scaled by the
        // direction's length like the map's own tube.
        float ad = skalar(d, o);
        for (auto const &p : v) {
            float tt = skalar(d, p.pos) - ad;
            if (0.0f < tt && tt < len) {
                // For a non-unit direction this point is not the foot of the perpendicular; the
                // map uses the same point, so both select alike.
                vec c = o + d * tt;
                vec dd = p.pos - c;
                if (skalar(dd, dd) < r * r) b += p.power;
            }
        }
        // Power per cross-section area of the tube, pi r squared.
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
    // glibc's uordblks is the heap bytes in use; it must be the same after 200 rounds of every
    // search.
    struct mallinfo2 before = mallinfo2();
    for (int t = 0; t < 200; t++) {
        vec q((float)t - 100, 0, 0);
        m.findn(q, phg_info);
        m.sumrange(&out);
        m.findna(q, 1, ph_info(0, 50, 10, 100));
        m.testrange(q, 5, 3);
        m.causticsadd(&out, q, 10, phc_info);
        m.getprecached(&out, q, phgc_info, phg_info);
        m.sumtube(line(q, vec(0, 1, 0)), FLT_MAX, 4, &out);
    }
    struct mallinfo2 after = mallinfo2();
    EXPECT_EQ(before.uordblks, after.uordblks);
}

// ---- mended faults -------------------------------------------------------------------

TEST_F(PhotonMap, RadiusSteppingThatCannotGrowEnds)
{
    auto v = make_photons(500, in_space, 15u);
    photonmap m;
    build(m, v);
    vec q(1000, 1000, 1000); // nothing near
    // Steps that cannot grow a radius of 1: zero, negative, one too small to change a float near
    // 1, and NaN.
    for (float step : {0.0f, -5.0f, 1e-9f, std::numeric_limits<float>::quiet_NaN()}) {
        m.findn(q, ph_info(1, 10, step, 10));
        // The search ends at once and keeps the start radius.
        EXPECT_EQ(m.radius, 1.0f) << step;
        rgb out(7, 7, 7);
        // No precached photon near and a step that does not grow: the
        // density estimate follows.
        m.getprecached(&out, q, ph_info(1, 10, step, 1), ph_info(2, 3, 1, 5));
        EXPECT_EQ(out.red, 0.0f) << step;
        // The density estimate's own search ends at its limit of 3.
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
    // From 1e-30 the radius doubles until photons about 5000 away are reached; the step of FLT_MAX
    // never stops the doubling, and scaling to 1000 wanted then takes in all 500.
    m.causticsadd(&out, vec(5000, 0, 0), 1e-30f, ph_info(0, 1e30f, FLT_MAX, 1000));
    EXPECT_EQ(m.found, 500);
    EXPECT_GT(m.radius, 5200.0f);
    EXPECT_GT(out.red, 0.0f);
}

TEST_F(PhotonMap, NoSlotWhenNoBlockCanBeHad)
{
    photonmap m;
    for (int i = 0; i < photonmap::blocksize; i++) ASSERT_NE(m.add(), nullptr);
    // The injected failure hits the next block, so the add that needs it gets no slot and the
    // count stays at the full block.
    photonmap_fail_allocation(0);
    EXPECT_EQ(m.add(), nullptr);
    EXPECT_EQ(m.count, photonmap::blocksize);
    EXPECT_EQ(m.blocks(), 1);
    // The failure is used up: this add gets the second block.
    photon *p = m.add();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m.count, photonmap::blocksize + 1);
    EXPECT_EQ(m.blocks(), 2);
}

TEST_F(PhotonMap, WithoutATreeSearchesFindNothing)
{
    auto v = make_photons(500, in_space, 17u);
    // Failing either of the first two allocations of kdize leaves the map without a tree.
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
        // With nothing found the radius steps 1, 6, 11, 16, 21 and stops past the limit of 20.
        EXPECT_EQ(m.radius, 21.0f);
        rgb out(0, 0, 0);
        m.causticsadd(&out, vec(0, 0, 0), 10, phc_info);
        m.causticsadd(&out, vec(0, 0, 0), 10, ph_info(0, 50, INFINITY, 10));
        EXPECT_EQ(out.red, 0.0f);
        m.sumtube(line(vec(0, 0, 0), vec(0, 0, 1)), FLT_MAX, 50, &out);
        EXPECT_EQ(out.red, 0.0f);
        quiet q;
        m.precache(2, ph_info(1, 20, 5, 10));
        // precache still prints its first line but fills no irradiance.
        EXPECT_EQ(q.done(), "*** Done 0%\r");
        EXPECT_EQ(m.at(0).irradiance.red, 0.0f);
    }
}

TEST_F(PhotonMap, TubeAlongAMissedRayStillFindsItsPhotons)
{
    photonmap m;
    // Photons at x = 0.5 with z from -4.99 to -4.00 in steps of 0.01.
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
    // Along z the axis point is -5 + 4s for a photon at -5 + s, so the distance is sqrt(0.25 +
    // 9s^2), below 1 for s under 0.2887: the first 28 photons, each of power 1, over an area of
    // pi.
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
