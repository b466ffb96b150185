// Composite surfaces: the fixed weighted composites, the choosers s_hybrid
// and s_hybrid_rgb, and the wrappers.
#include <cmath>
#include <memory>

#include "expect_colour.h"
#include "shading/surfaces_multi.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

// Adds to the shared fixture a way to build a hit by hand, so a surface's getcol or putcol can be
// called directly without tracing through a scene.
class Composites : public glass_test {
protected:
    // A hit at the origin of the plane y = 0 along `dir`.
    static void handmade(ray &r, vec dir, vec n = vec(0, 1, 0))
    {
        // The origin sits two units back along dir and t is 2, so origin + t * dir lands exactly
        // on the hit point at the origin and the ray stays self-consistent.
        r.origin = vec(0, 0, 0) - dir * 2.0f;
        r.direction = dir;
        r.t = 2.0f;
        r.hitpoint = vec(0, 0, 0);
        r.hitnormal = n;
        r.hitobj = nullptr;
    }
};

// ---- fixed composites ---------------------------------------------------------------

// The lit member gives C c1 T, the highlight C c2^e, the mirror what lies
// above, glass and see-through members what lies below. Every member is
// evaluated, in the composite's own order, whatever its weight.
TEST_F(Composites, FixedCompositesWeighTheirMembers)
{
    // One string is shared by the light, the texture and the sky, so the order of their calls
    // across all members can be compared with each row's order string.
    std::string log;
    // C is the light's colour and T the texture's; up and down are what the sky returns. The
    // channels of up and down differ by factors of ten, so a member that mixes them up cannot
    // pass.
    const rgb C(2, 4, 8), T(0.5f, 0.25f, 1), up(1, 10, 100), down(3, 30, 300);
    const float c1 = 0.5f, c2 = 0.8f;
    // With C = (2,4,8), c1 = 0.5 and T = (0.5,0.25,1), the lit part S below comes to (0.5,0.5,4);
    // the highlight for exponent 3 is C * 0.8^3 = (1.024,2.048,4.096).
    fixed_light *l = new fixed_light(C, c1, c2);
    l->log = &log;
    lghts.add(l);
    logging_texture tex(T);
    tex.log = &log;
    sky.log = &log;
    // Looking straight down onto an upward normal, a mirror member asks upward and sees up, while
    // glass and see-through members continue downward and see down.
    sky.sky = [&](vec const &d) { return d.y > 0 ? up : down; };
    rgb S = C * c1 * T;
    auto H = [&](float e) { return C * (float)std::pow((double)c2, (double)e); };
    // An absorption of 1e30 makes exp(-L / a) equal 1 for any path length here, so the absorbing
    // members pass their colour on unchanged.
    rgb none(1e30f, 1e30f, 1e30f);

    struct weights {
        float shade, metal, pass, reflect;
    };
    struct {
        const char *name;
        std::function<surface *(weights)> make;
        // The sphere of radius 1 centred at (0,-1,0) has its top at the origin, so the viewing ray
        // hits the same point and normal as it does on the plane y = 0.
        bool sphere; // the glass members need a solid to pass through
        const char *order;
        float exponent;
    } table[] = {
        {"multi", [&](weights w) { return new s_all(w.shade, w.metal, w.pass, w.reflect, &tex, 1.5f, none, 3); },
         true, "BLTBH", 3},
        {"zerotransmulti",
         [&](weights w) { return new s_allnotrans(w.shade, w.metal, w.pass, w.reflect, &tex, 1.5f, 2); }, true,
         "BLTBH", 2},
        {"zeroglassmulti",
         [&](weights w) { return new s_allnoglass(w.shade, w.metal, w.pass, w.reflect, &tex, none, 4); }, false,
         "BLTBH", 4},
        {"zerotransglass",
         [&](weights w) { return new s_zerotransglass(w.shade, w.metal, w.pass, w.reflect, &tex, 5); }, false,
         "BLTBH", 5},
        {"shademetrefl", [&](weights w) { return new s_shademetalicreflect(w.shade, w.metal, w.reflect, &tex, 6); },
         false, "LTBH", 6},
        {"shadereflect", [&](weights w) { return new s_shadereflect(w.shade, w.reflect, &tex, 1); }, false, "LTH",
         1},
    };
    // Mixed weights, including a reflect weight of 2 above one; shade alone; all zero, where every
    // member is still evaluated but the colour must be black; and shade and reflect half and half.
    weights cases[] = {{0.25f, 0.5f, 0.125f, 2.0f}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0, 0, 0.5f}};
    for (auto const &row : table) {
        for (weights w : cases) {
            SCOPED_TRACE(std::string(row.name) + " " + std::to_string(w.shade) + " " + std::to_string(w.metal));
            std::unique_ptr<surface> s(row.make(w));
            objs.delall();
            oct_tree.oct_exit();
            if (row.sphere)
                put(new sh_sphere(vec(0, -1, 0), 1), s.get());
            else
                put(new sh_flatsurface(vec(0, 1, 0), vec(0, 0, 0)), s.get());
            build();
            log.clear();
            // Straight down from y = 5, the ray meets either shape at the origin with normal
            // (0,1,0).
            rgb c = look(vec(0, 5, 0), vec(0, -1, 0));
            EXPECT_EQ(log, row.order);
            bool pass = std::string(row.order).size() == 5;
            bool metal = std::string(row.order).find('B') != std::string::npos;
            // Worked for "multi" with the first weights: (0.125,0.125,1) + (2.048,4.096,8.192) +
            // up * 0.5 + down * 0.125 gives (3.048,12.971,96.692). The tolerance of 2e-4 leaves
            // room for pow.
            rgb expect = S * w.shade + H(row.exponent) * w.reflect;
            if (metal) expect += up * w.metal;
            if (pass) expect += down * w.pass;
            EXPECT_RGB_NEAR(c, expect, 2e-4);
            // Photons end here; nothing of the members shows to the stages.
            log.clear();
            // An empty log after the shot shows that putcol consulted none of the logged light,
            // texture or sky.
            shoot(vec(0, 5, 0), vec(0, -1, 0), rgb(1, 1, 1));
            EXPECT_EQ(log, "");
            EXPECT_EQ(s->causescaustics(), 0);
            EXPECT_EQ(s->usesphotonmap(), uses_no_map);
            EXPECT_EQ(s->dissize(), 0.0f);
        }
    }
    // The fixed light was added to the shared light list at 621, so it is removed here by hand.
    lghts.delall();
}

// Half the shaded colour plus half the highlight.
TEST_F(Composites, ShadeReflectHalfAndHalf)
{
    // Worked: the shade half is 0.5 * 0.6 * (1,0.5,0.25) = (0.3,0.15,0.075), and the highlight
    // half is 0.5 * 0.9^1 = 0.45 in every channel.
    lghts.add(new fixed_light(rgb(1, 1, 1), 0.6f, 0.9f));
    logging_texture tex(rgb(1, 0.5f, 0.25f));
    s_shadereflect s(0.5f, 0.5f, &tex, 1);
    ray r;
    handmade(r, vec(0, -1, 0));
    rgb c;
    s.getcol(r, c);
    EXPECT_RGB_NEAR(c, rgb(0.3f + 0.45f, 0.15f + 0.45f, 0.075f + 0.45f), 1e-6);
}

// ---- s_hybrid ---------------------------------------------------------------------------

struct hybrid_case {
    // Member weights, and the [lower, upper] interval that init is expected to give each member.
    std::vector<float> weights;
    std::vector<std::pair<float, float>> intervals;
};

TEST_F(Composites, HybridChoiceIntervals)
{
    hybrid_case table[] = {
        {{0.3f, 0.5f}, {{0, 0.3f}, {0.3f, 0.8f}}},
        {{0.7f, 0.6f}, {{0, 0.7f}, {0.4f, 1}}},
        {{0.5f, 0.25f, 0.25f}, {{0, 0.5f}, {0.5f, 0.75f}, {0.75f, 1}}},
        {{0.5f, 0.75f, 0.5f, 0.25f}, {{0, 0.5f}, {0.25f, 1}, {0, 0.5f}, {0.5f, 0.75f}}},
        {{1.5f}, {{-0.5f, 1}}},
    };
    // Four recorders cover the largest row; only their addresses are used here.
    recorder m[4];
    for (auto const &row : table) {
        // The count goes to the constructor, surfs and percs are filled afterwards, and init must
        // run before lower and upper can be read.
        s_hybrid h((int)row.weights.size());
        for (size_t i = 0; i < row.weights.size(); i++) {
            h.surfs()[i] = &m[i];
            h.percs()[i] = row.weights[i];
        }
        h.init();
        for (size_t i = 0; i < row.weights.size(); i++) {
            EXPECT_NEAR(h.lower[i], row.intervals[i].first, 1e-6) << i;
            EXPECT_NEAR(h.upper[i], row.intervals[i].second, 1e-6) << i;
        }
    }
}

// An approximate ray adds the unweighted colour of every member whose
// interval holds the drawn fraction: none, one, or several.
TEST_F(Composites, HybridPicksByTheDrawnFraction)
{
    recorder a, b;
    a.colour = rgb(1, 2, 3);
    b.colour = rgb(10, 20, 30);
    struct {
        float w0, w1;
        // Worked for the fourth row: weights 0.7 and 0.6 give [0,0.7] and [0.4,1]. A draw in
        // (0.41,0.69) lies in both, so the colours add to (11,22,33); in the first row, a draw
        // above 0.8 lies in neither and gives black.
        float lo, hi; // where the draw is steered
        rgb expect;
    } table[] = {
        {0.3f, 0.5f, 0.81f, 0.99f, rgb(0, 0, 0)},
        {0.3f, 0.5f, 0.01f, 0.29f, rgb(1, 2, 3)},
        {0.3f, 0.5f, 0.31f, 0.79f, rgb(10, 20, 30)},
        {0.7f, 0.6f, 0.41f, 0.69f, rgb(11, 22, 33)},
        {0.7f, 0.6f, 0.71f, 0.99f, rgb(10, 20, 30)},
        {0.7f, 0.6f, 0.01f, 0.39f, rgb(1, 2, 3)},
    };
    ray r;
    handmade(r, vec(0, -1, 0));
    // Only an approximate ray picks by a draw; the hand-made ray in the next test skips this call
    // and is weighed instead.
    r.mode_aprox();
    for (auto const &row : table) {
        s_hybrid h(2);
        h.surfs()[0] = &a;
        h.surfs()[1] = &b;
        h.percs()[0] = row.w0;
        h.percs()[1] = row.w1;
        h.init();
        // The draw is steered into (lo, hi). The snapshot taken next lets the test check that
        // getcol draws exactly once, however many members it picks.
        float x = steer_rand([&](float u) { return u > row.lo && u < row.hi; });
        std::vector<int> before = peek_rand(2);
        rgb c;
        h.getcol(r, c);
        EXPECT_EQ(draws_since(before), 1) << x;
        EXPECT_RGB_NEAR(c, row.expect, 0);
    }
}

// A precise ray sees the weighted sum, every member evaluated even at
// weight 0, and draws nothing.
TEST_F(Composites, HybridPreciseRayWeighsEveryMember)
{
    std::string log;
    recorder m[3];
    const char *names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; i++) {
        m[i].log = &log;
        m[i].name = names[i];
        m[i].colour = rgb(1.0f + i, 2.0f * (i + 1), 4.0f);
    }
    s_hybrid h(3);
    // Member b has weight 0: it is still evaluated, as "abc" shows, yet adds nothing. The sum is
    // 0.3 * (1,2,4) + 0.5 * (3,6,4) = (1.8,3.6,3.2).
    float w[] = {0.3f, 0.0f, 0.5f};
    for (int i = 0; i < 3; i++) {
        h.surfs()[i] = &m[i];
        h.percs()[i] = w[i];
    }
    h.init();
    ray r;
    handmade(r, vec(0, -1, 0));
    std::vector<int> before = peek_rand(2);
    rgb c;
    h.getcol(r, c);
    EXPECT_EQ(draws_since(before), 0);
    EXPECT_EQ(log, "abc");
    EXPECT_RGB_NEAR(c, rgb(0.3f * 1 + 0.5f * 3, 0.3f * 2 + 0.5f * 6, 0.3f * 4 + 0.5f * 4), 1e-6);
}

// A fraction equal to an upper bound picks that member for a colour but
// not for a photon (both ends strict there).
TEST_F(Composites, HybridUpperBoundIsInsideForColoursOutsideForPhotons)
{
    recorder a, b;
    a.colour = rgb(1, 1, 1);
    b.colour = rgb(5, 5, 5);
    ray r;
    handmade(r, vec(0, -1, 0));
    r.mode_aprox();
    for (int photon = 0; photon < 2; photon++) {
        // The fraction the draw will give is read first and becomes member 0's weight, so upper[0]
        // equals the draw exactly.
        float x = steer_rand([](float u) { return u > 0.1f && u < 0.6f; });
        s_hybrid h(2);
        h.surfs()[0] = &a;
        h.surfs()[1] = &b;
        h.percs()[0] = x; // member 0: (0, x]
        // Member 1's interval starts at x. A colour of (1,1,1) alone shows that the draw at x does
        // not pick b either, so its lower end is excluded.
        h.percs()[1] = 0.3f;
        h.init();
        ASSERT_EQ(h.upper[0], x);
        if (photon) {
            rgb p(1, 1, 1);
            h.putcol(r, p);
            EXPECT_TRUE(a.photons.empty());
            EXPECT_TRUE(b.photons.empty());
        } else {
            rgb c;
            h.getcol(r, c);
            EXPECT_RGB_NEAR(c, rgb(1, 1, 1), 0);
        }
    }
}

// A photon goes to the chosen members, each with a copy of the power; the
// caller's power stays as it was.
TEST_F(Composites, HybridPhotonsGoToTheChosenMembers)
{
    // Weights of 0.7 and 0.6 give the overlapping intervals [0,0.7] and [0.4,1], so a single draw
    // can choose one member or both.
    recorder a, b;
    s_hybrid h(2);
    h.surfs()[0] = &a;
    h.surfs()[1] = &b;
    h.percs()[0] = 0.7f;
    h.percs()[1] = 0.6f;
    h.init();
    ray r;
    handmade(r, vec(0, -1, 0));
    struct {
        float lo, hi;
        size_t na, nb;
    } table[] = {{0.41f, 0.69f, 1, 1}, {0.01f, 0.39f, 1, 0}, {0.71f, 0.99f, 0, 1}};
    for (auto const &row : table) {
        a.photons.clear();
        b.photons.clear();
        steer_rand([&](float u) { return u > row.lo && u < row.hi; });
        rgb p(1, 2, 3);
        h.putcol(r, p);
        // The power is not split among the chosen members: each one receives the full (1,2,3), and
        // p itself comes back unchanged.
        EXPECT_RGB_NEAR(p, rgb(1, 2, 3), 0);
        ASSERT_EQ(a.photons.size(), row.na);
        ASSERT_EQ(b.photons.size(), row.nb);
        for (auto *m : {&a, &b})
            for (auto const &ph : m->photons) EXPECT_RGB_NEAR(ph.power, rgb(1, 2, 3), 0);
    }
}

// The first radiosity member moves to the front with its weight, so the
// hybrid answers its patch size.
TEST_F(Composites, HybridRadiosityMemberGoesFirst)
{
    // Only m[2] and m[3] have a nonzero size. The expected slots show init swapping the first such
    // member, m[2], with slot 0, weight included, while m[3] stays put and its 2.0 is not what
    // dissize answers.
    recorder m[4];
    m[2].size = 7.5f;
    m[3].size = 2.0f;
    s_hybrid h(4);
    float w[] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; i++) {
        h.surfs()[i] = &m[i];
        h.percs()[i] = w[i];
    }
    h.init();
    EXPECT_EQ(h.surfs()[0], &m[2]);
    EXPECT_EQ(h.surfs()[1], &m[1]);
    EXPECT_EQ(h.surfs()[2], &m[0]);
    EXPECT_EQ(h.surfs()[3], &m[3]);
    EXPECT_EQ(h.percs()[0], 0.3f);
    EXPECT_EQ(h.percs()[2], 0.1f);
    EXPECT_EQ(h.dissize(), 7.5f);
}

TEST_F(Composites, ChoosersReportWhatAnyMemberNeeds)
{
    // Each recorder reports a different need; the hybrid combines the global map and the caustics
    // map into both maps.
    recorder plain, caustic, global, causticmap;
    caustic.caustics = 1;
    global.photonmap = uses_global_map;
    causticmap.photonmap = uses_caustics_map;
    s_hybrid h(3);
    h.surfs()[0] = &plain;
    h.surfs()[1] = &global;
    h.surfs()[2] = &causticmap;
    h.init();
    EXPECT_EQ(h.usesphotonmap(), uses_both_maps);
    EXPECT_EQ(h.causescaustics(), 0);
    // Replacing a member after init changes the answer, so causescaustics reads the current
    // members and is not fixed at init.
    h.surfs()[0] = &caustic;
    EXPECT_EQ(h.causescaustics(), 1);

    logging_texture t(rgb(1, 1, 1));
    // Each s_hybrid_rgb takes three members and a texture. None of these members has a size, so
    // a's dissize stays 0.
    s_hybrid_rgb a(&plain, &plain, &caustic, &t), b(&plain, &global, &plain, &t), c(&plain, &plain, &plain, &t);
    EXPECT_EQ(a.causescaustics(), 1);
    EXPECT_EQ(b.usesphotonmap(), uses_global_map);
    EXPECT_EQ(c.causescaustics(), 0);
    EXPECT_EQ(c.usesphotonmap(), uses_no_map);
    EXPECT_EQ(a.dissize(), 0.0f);
}

// An unfilled hybrid is black and absorbs.
TEST_F(Composites, HybridWithoutMembersIsSafe)
{
    // Neither the zero count, the negative count, nor two slots left unfilled may break the
    // chooser: the count is raised to at least 1, getcol overwrites c with black, and putcol
    // leaves p as it was.
    for (int n : {0, -3, 2}) {
        s_hybrid h(n);
        ASSERT_TRUE(h.ok());
        EXPECT_GE(h.count, 1);
        h.init();
        ray r;
        handmade(r, vec(0, -1, 0));
        rgb c(5, 5, 5), p(1, 1, 1);
        h.getcol(r, c);
        EXPECT_RGB_NEAR(c, rgb(0, 0, 0), 0);
        h.putcol(r, p);
        EXPECT_RGB_NEAR(p, rgb(1, 1, 1), 0);
    }
}

// ---- s_hybrid_rgb ------------------------------------------------------------------------

TEST_F(Composites, HybridRgbWeighsByTheTextureChannels)
{
    std::string log;
    recorder r, g, b;
    r.colour = rgb(2, 4, 6);
    g.colour = rgb(100, 100, 100);
    b.colour = rgb(1, 1, 1);
    r.name = "r", g.name = "g", b.name = "b";
    r.log = g.log = b.log = &log;
    // The test pins this threshold: a channel weight equal to it drops that member, while one 1%
    // above keeps it.
    const float just_above = 0.00390625f * 1.01f;
    struct {
        float blue;
        const char *evaluated;
        rgb expect;
    } table[] = {
        // No member takes part in radiosity: blue leads.
        {just_above, "br", rgb(1 + just_above, 2 + just_above, 3 + just_above)},
        {0.00390625f, "r", rgb(1, 2, 3)},
        {0.0f, "r", rgb(1, 2, 3)},
    };
    ray hit;
    handmade(hit, vec(0, -1, 0));
    for (auto const &row : table) {
        SCOPED_TRACE(row.blue);
        // Red 0.5 takes r at half weight, giving (1,2,3); green 0 drops g, so its 100s never show;
        // blue adds b's (1,1,1) times its weight only when above the threshold.
        logging_texture t(rgb(0.5f, 0, row.blue));
        s_hybrid_rgb h(&r, &g, &b, &t);
        log.clear();
        rgb c;
        h.getcol(hit, c);
        EXPECT_EQ(log, row.evaluated);
        EXPECT_RGB_NEAR(c, row.expect, 1e-6);
        // One photon per member above the threshold, of that share.
        r.photons.clear(), g.photons.clear(), b.photons.clear();
        // r's photon is p * 0.5 = (1,2,4), b's is p times the blue weight, and g gets none.
        rgb p(2, 4, 8);
        h.putcol(hit, p);
        EXPECT_RGB_NEAR(p, rgb(2, 4, 8), 0);
        ASSERT_EQ(r.photons.size(), 1u);
        EXPECT_RGB_NEAR(r.photons[0].power, rgb(1, 2, 4), 0);
        EXPECT_TRUE(g.photons.empty());
        ASSERT_EQ(b.photons.size(), std::string(row.evaluated) == "br" ? 1u : 0u);
        if (!b.photons.empty()) EXPECT_RGB_NEAR(b.photons[0].power, rgb(2, 4, 8) * row.blue, 1e-7);
    }
}

// The radiosity member is evaluated first; photons keep the order r, g, b.
TEST_F(Composites, HybridRgbEvaluatesItsRadiosityMemberFirst)
{
    std::string log;
    recorder r, g, b;
    r.name = "r", g.name = "g", b.name = "b";
    r.log = g.log = b.log = &log;
    logging_texture t(rgb(1, 1, 1));
    ray hit;
    handmade(hit, vec(0, -1, 0));
    // Among members with a nonzero size, the first in r, g, b order leads the colour pass: r gives
    // rgb and g gives grb. When only b has a size, or when none has one, the order is b, g, r;
    // photons always go r, g, b.
    struct {
        float rs, gs, bs;
        const char *order;
    } table[] = {{1, 1, 1, "rgb"}, {0, 1, 1, "grb"}, {0, 0, 1, "bgr"}, {0, 0, 0, "bgr"}};
    for (auto const &row : table) {
        r.size = row.rs, g.size = row.gs, b.size = row.bs;
        s_hybrid_rgb h(&r, &g, &b, &t);
        log.clear();
        rgb c;
        h.getcol(hit, c);
        EXPECT_EQ(log, row.order);
        log.clear();
        rgb p(1, 1, 1);
        h.putcol(hit, p);
        EXPECT_EQ(log, "rgb");
    }
}

// ---- wrappers ------------------------------------------------------------------------------

TEST_F(Composites, FrontAndBackWrappers)
{
    recorder inner;
    inner.colour = rgb(1, 2, 3);
    s_in in(&inner);
    s_out out(&inner);
    // Straight down and slightly below the horizon count as front hits; exactly along the surface
    // (n.d = 0) counts as neither; upward counts as back.
    struct {
        vec dir;
        bool front, back;
    } table[] = {{vec(0, -1, 0), true, false}, {vec(1, -0.01f, 0), true, false},
                 {vec(1, 0, 0), false, false},  {vec(0.3f, 1, 0), false, true}};
    // Each row sends one photon through each wrapper, so the inner surface must receive one photon
    // per side that accepts the hit.
    for (auto const &row : table) {
        ray r;
        handmade(r, row.dir);
        rgb c;
        in.getcol(r, c);
        EXPECT_RGB_NEAR(c, row.front ? inner.colour : rgb(0, 0, 0), 0);
        out.getcol(r, c);
        EXPECT_RGB_NEAR(c, row.back ? inner.colour : rgb(0, 0, 0), 0);
        inner.photons.clear();
        rgb p(1, 1, 1);
        in.putcol(r, p);
        out.putcol(r, p);
        EXPECT_EQ(inner.photons.size(), (size_t)(row.front + row.back));
    }
}

// A hit from behind is shaded with the normal turned, on a duplicate: the
// given ray keeps its own normal.
TEST_F(Composites, DoubleSidedTurnsTheNormalOfBackHits)
{
    recorder inner;
    s_dside d(&inner);
    for (vec dir : {vec(0.2f, -1, 0), vec(0.2f, 1, 0)}) {
        inner.rays.clear(), inner.photons.clear();
        ray r;
        handmade(r, dir);
        r.hitpoint = vec(1, 2, 3);
        // The snapshot compares the whole ray before and after, proving the wrapper hands its
        // inner surface a changed copy and leaves the caller's ray as it was.
        ray_snapshot before(r);
        rgb c, p(1, 1, 1);
        d.getcol(r, c);
        d.putcol(r, p);
        EXPECT_TRUE(ray_snapshot(r) == before);
        ASSERT_EQ(inner.rays.size(), 1u);
        ASSERT_EQ(inner.photons.size(), 1u);
        vec expect = dir.y < 0 ? vec(0, 1, 0) : vec(0, -1, 0);
        for (auto const &a : {inner.rays[0], inner.photons[0]}) {
            EXPECT_VEC_NEAR(a.hitnormal, expect, 0);
            EXPECT_VEC_NEAR(a.hitpoint, vec(1, 2, 3), 0);
            EXPECT_VEC_NEAR(a.direction, dir, 0);
        }
    }
}

// A lit one-sided plane seen from behind under the double-sided wrapper
// looks as it would from the front with the light on the viewer's side.
TEST_F(Composites, DoubleSidedLightsTheBack)
{
    // This light's cosine is taken against (0,-1,0), so it lights only a normal that points down.
    // The bare plane's upward normal gets nothing, while the wrapper turns it to face down and
    // gets full light.
    class light_below : public light {
    public:
        light_below() : light(rgb(1, 1, 1)) {}
        float angcos(vec const &n, vec const &) override { return skalar(n, vec(0, -1, 0)); }
    };
    lghts.add(new light_below);
    s_default plain;
    s_dside d(&plain);
    ray back;
    handmade(back, vec(0.1f, 1, 0), vec(0, 1, 0));
    rgb seen, bare;
    d.getcol(back, seen);
    plain.getcol(back, bare);
    EXPECT_RGB_NEAR(seen, rgb(1, 1, 1), 0);
    EXPECT_RGB_NEAR(bare, rgb(0, 0, 0), 0);
}

TEST_F(Composites, FresnelWeight)
{
    recorder inner;
    inner.colour = rgb(1, 2, 4);
    // The table fits a weight of 0.1 + 0.9 * |cos|^5. At 30 degrees above the surface, the cosine
    // to the normal is 0.5, so the weight is 0.1 + 0.9 / 32 = 0.128125. A grazing ray gets 0.1,
    // and head-on rays from either side get 1.
    s_fresnel f(&inner, 0.1f, 0.9f, 5);
    struct {
        vec dir;
        double weight;
    } table[] = {{vec(1, 0, 0), 0.1},
                 {vec(0, -1, 0), 1.0},
                 {vec(0, 1, 0), 1.0},
                 {unitv(std::sqrt(3.0), -1, 0), 0.1 + 0.9 / 32}};
    for (auto const &row : table) {
        ray r;
        handmade(r, row.dir);
        rgb c;
        f.getcol(r, c);
        EXPECT_RGB_NEAR(c, rgb(1, 2, 4) * (float)row.weight, 2e-6);
        inner.photons.clear();
        rgb p(1, 1, 1);
        f.putcol(r, p);
        ASSERT_EQ(inner.photons.size(), 1u);
        EXPECT_RGB_NEAR(inner.photons[0].power, rgb(1, 1, 1) * (float)row.weight, 2e-6);
    }
}

TEST_F(Composites, FilterAppliesItsTextureAfterTheInnerSurface)
{
    recorder inner;
    inner.colour = rgb(1, 2, 4);
    logging_texture t(rgb(0.5f, 0.25f, 2));
    s_filter f(&inner, &t);
    ray r;
    handmade(r, vec(0, -1, 0));
    r.hitpoint = vec(4, 5, 6);
    rgb c, p(1, 1, 1);
    f.getcol(r, c);
    // Worked: (1,2,4) * (0.5,0.25,2) = (0.5,0.5,8). The photon (1,1,1) comes out as the texture
    // colour itself, and the texture is read twice, the second time at the hit point (4,5,6).
    EXPECT_RGB_NEAR(c, rgb(0.5f, 0.5f, 8), 0);
    f.putcol(r, p);
    ASSERT_EQ(inner.photons.size(), 1u);
    EXPECT_RGB_NEAR(inner.photons[0].power, rgb(0.5f, 0.25f, 2), 0);
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_VEC_NEAR(t.points[1], vec(4, 5, 6), 0);
}

// The blur wrapper asks its surface along the corners d -+ u -+ w of the
// grid (before normalising), keeps those that meet the front, and averages
// over all four.
TEST_F(Composites, BlurAsksAlongTheGridCorners)
{
    recorder inner;
    inner.colour = rgb(4, 8, 12);
    const float spread = 0.8f;
    s_blur b(&inner, spread, 2);
    vec n(0, 1, 0);
    vec d = unitv(1, -0.25, 0.3);
    ray r;
    handmade(r, d);
    ray_snapshot before(r);
    rgb c;
    b.getcol(r, c);
    EXPECT_TRUE(ray_snapshot(r) == before);
    // Grid 2 gives four corners at d ± h u ± h w with h = 0.4. Only corners whose y stays negative
    // point into the front and are asked.
    double h = spread / 2.0;
    vec u = normal(d, n), w = normal(u, d);
    int signs[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    std::vector<vec> front;
    for (auto const &s : signs) {
        double gx = d.x + h * (s[0] * u.x + s[1] * w.x), gy = d.y + h * (s[0] * u.y + s[1] * w.y),
               gz = d.z + h * (s[0] * u.z + s[1] * w.z);
        if (gy < 0) front.push_back(unitv(gx, gy, gz));
    }
    ASSERT_EQ(front.size(), 2u); // the grid straddles the surface
    ASSERT_EQ(inner.rays.size(), front.size());
    for (size_t i = 0; i < front.size(); i++) {
        EXPECT_VEC_NEAR(inner.rays[i].direction, front[i], 2e-6);
        EXPECT_VEC_NEAR(inner.rays[i].hitpoint, vec(0, 0, 0), 0);
        EXPECT_VEC_NEAR(inner.rays[i].hitnormal, n, 0);
    }
    // Two of the four corners are asked, and the sum is divided by all four: (4,8,12) * 2 / 4 =
    // (2,4,6).
    EXPECT_RGB_NEAR(c, rgb(2, 4, 6), 1e-6);

    // Each asked direction gets its own share of the photon, whatever the
    // surface does to the one it was handed.
    rgb p(4, 4, 4);
    // The power (4,4,4) is divided by the four corners, so each asked direction gets (1,1,1). The
    // two corners behind the surface take nothing, so half the power goes nowhere.
    b.putcol(r, p);
    ASSERT_EQ(inner.photons.size(), 2u);
    for (auto const &ph : inner.photons) EXPECT_RGB_NEAR(ph.power, rgb(1, 1, 1), 0);
}

TEST_F(Composites, BlurWithoutSpreadOrWithATinyGrid)
{
    recorder inner;
    inner.colour = rgb(1, 1, 1);
    vec d = unitv(1, -0.5, 0.2);
    // With no spread, all nine directions of a grid of 3 coincide with d. Grids of 1 and of 0 both
    // still ask four times, and every asked direction stays in front, so the average is (1,1,1).
    struct {
        float spread;
        int grid;
        size_t asked;
    } table[] = {{0.0f, 3, 9}, {0.3f, 1, 4}, {0.0f, 0, 4}};
    for (auto const &row : table) {
        inner.rays.clear();
        s_blur b(&inner, row.spread, row.grid);
        ray r;
        handmade(r, d);
        rgb c;
        b.getcol(r, c);
        ASSERT_EQ(inner.rays.size(), row.asked);
        if (row.spread == 0.0f)
            for (auto const &a : inner.rays) EXPECT_VEC_NEAR(a.direction, d, 1e-6);
        EXPECT_RGB_NEAR(c, rgb(1, 1, 1), 1e-6);
    }
}

// The wrappers answer the stages as their surface does, except that a
// wrapped luminous surface is no area light.
TEST_F(Composites, WrappersForwardTheStagesQuestions)
{
    recorder inner;
    inner.caustics = 1;
    inner.photonmap = uses_caustics_map;
    inner.size = 3.5f;
    logging_texture t(rgb(1, 1, 1));
    // The lamp answers illuminate with its texture, and once it is the inner surface, each wrapper
    // must still answer nullptr.
    s_light lamp(&t);
    std::unique_ptr<surfacefilter> w[] = {
        std::unique_ptr<surfacefilter>(new s_in(&inner)),        std::unique_ptr<surfacefilter>(new s_out(&inner)),
        std::unique_ptr<surfacefilter>(new s_dside(&inner)),     std::unique_ptr<surfacefilter>(new s_fresnel(&inner, 0, 1, 1)),
        std::unique_ptr<surfacefilter>(new s_blur(&inner, 0.1f, 2)), std::unique_ptr<surfacefilter>(new s_filter(&inner, &t)),
    };
    for (auto &f : w) {
        EXPECT_EQ(f->causescaustics(), 1);
        EXPECT_EQ(f->usesphotonmap(), uses_caustics_map);
        EXPECT_EQ(f->dissize(), 3.5f);
        f->inner = &lamp;
        EXPECT_EQ(lamp.illuminate(), &t);
        EXPECT_EQ(f->illuminate(), nullptr);
    }
}

} // namespace
