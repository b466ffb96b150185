// The shadow queries: which crossings of a shadow line reach which blend,
// with and without a tree, and how stopping blends and caustic surfaces end
// a query.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include "fork_child.h"
#include "geometry/sphere_hit.h"
#include "geometry_probes.h"
#include "shading/blends.h"
#include "shading/settings.h"
#include "shading/texture.h"
#include "shading/shadowmemo.h"
#include "shading/transmission.h"

namespace {

struct crossing {
    object *obj;
    float tin, tout;  // tout NaN for a one-sided call
};

// Halves the colour at every call and records it; a stopping blend answers
// false.
class recording_blend : public blend {
public:
    recording_blend(std::vector<crossing> *log, bool twosided, bool stops = false)
        : log(log), twosided(twosided), stops(stops)
    {
    }
    bool modcol(rgb *col, line const &l, object *o, float tin, float tout) override
    {
        check(l);
        log->push_back({o, tin, tout});
        *col *= 0.5f;
        return !stops;
    }
    bool modcol(rgb *col, line const &l, object *o, float t) override
    {
        check(l);
        log->push_back({o, t, NAN});
        *col *= 0.5f;
        return !stops;
    }
    int dbl() override { return twosided ? 1 : 0; }

    void check(line const &l)
    {
        lines.push_back(l);
    }
    std::vector<crossing> *log;
    std::vector<line> lines;
    bool twosided, stops;
};

class caustic_surface : public surface {
public:
    char causescaustics() override { return 1; }
};

class Shadows : public scene_test {
protected:
    std::vector<crossing> log;
    recording_blend one{&log, false}, two{&log, true}, stop{&log, false, true};

    // Filler spheres off the shadow line, so that the objects on it sit in
    // a real tree.
    void filler(int n)
    {
        for (int i = 0; i < n; i++) add_sphere(vec(i * 5.0f, 20 + (i % 3) * 3.0f, -10 + (i % 5) * 4.0f), 1);
    }
    // The on-line spheres' crossings, as (distance) lists sorted.
    std::vector<float> distances() const
    {
        std::vector<float> d;
        for (crossing const &c : log) {
            d.push_back(c.tin);
            if (!std::isnan(c.tout)) d.push_back(c.tout);
        }
        std::sort(d.begin(), d.end());
        return d;
    }
    void with_tree(bool tree)
    {
        oct_tree.setparams(tree ? 5 : 1, 14);
        build();
        ASSERT_EQ(oct_tree.root != nullptr, tree);
    }
};

// Spheres of radius 2 on the x axis at 10, 30 and 50 cross a shadow line
// from the origin at 8, 12, 28, 32, 48 and 52; a sphere just around the lit
// point and one just before the light cross within outsidesize of the ends.
TEST_F(Shadows, OneSidedBlendSeesEveryCrossingBetweenTheEnds)
{
    for (bool tree : {true, false}) {
        SCOPED_TRACE(tree ? "tree" : "plain list");
        filler(20);
        object *a = add_sphere(vec(10, 0, 0), 2, &one);
        add_sphere(vec(30, 0, 0), 2, &one);
        add_sphere(vec(50, 0, 0), 2, &one);
        add_sphere(vec(0, 0, 0), 0.05f, &one);     // crosses at 0.05: too near the point
        add_sphere(vec(99.5f, 0, 0), 0.45f, &one);  // 99.05 counts, 99.95 is within 0.1 of the light
        with_tree(tree);
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
        std::vector<float> want = {8, 12, 28, 32, 48, 52, 99.05f};
        std::vector<float> got = distances();
        ASSERT_EQ(got.size(), want.size());
        // (the textbook roots keep about four digits at distance 100)
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-3f);
        EXPECT_FLOAT_EQ(c.red, std::pow(0.5f, 7));
        EXPECT_EQ(log[0].obj, a);
        // The blends see the shadow line with its direction made unit.
        for (line const &l : one.lines) {
            EXPECT_FLOAT_EQ(l.direction.x, 1);
            EXPECT_EQ(l.origin.x, 0);
        }
        if (tree) {
            // Along the tree the crossings come in order.
            for (size_t i = 1; i < log.size(); i++) EXPECT_LT(log[i - 1].tin, log[i].tin);
        }
        oct_tree.oct_exit();
        objs.delall();
        log.clear();
        one.lines.clear();
    }
}

// Squares across a shadow line at 20, 60, 99.95 and 100.5 and boxes from 30
// to 40, 95 to 105 and 120 to 130, the light at 100, in the plain list: the
// crossings at or beyond the end (99.9) reach no blend, whether the
// objects report them or turn the line down early; a box crossed past the
// end gives a two-sided blend nothing.
TEST_F(Shadows, PlainListCrossingsStopAtTheEnd)
{
    for (bool twosided : {false, true}) {
        SCOPED_TRACE(twosided ? "two-sided boxes" : "one-sided");
        recording_blend *boxes = twosided ? &two : &one;
        auto pane = [&](float x) {
            return add(own(new sh_square(vec(x, -5, -5), vec(0, 10, 0), vec(0, 0, 10))), &one);
        };
        object *first = pane(20);
        add(own(new sh_box(vec(35, 0, 0), axis(), 10, 4, 4)), boxes);
        pane(60);
        add(own(new sh_box(vec(100, 0, 0), axis(), 10, 4, 4)), boxes);
        add(own(new sh_box(vec(125, 0, 0), axis(), 10, 4, 4)), boxes);
        pane(99.95f);
        pane(100.5f);
        with_tree(false);
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
        std::vector<float> want = {20, 30, 40, 60};
        if (!twosided) want.push_back(95);
        std::vector<float> got = distances();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-4f);
        EXPECT_EQ(log[0].obj, first);
        EXPECT_EQ(c.red, std::pow(0.5f, twosided ? 3 : 5));
        oct_tree.oct_exit();
        objs.delall();
        log.clear();
        one.lines.clear();
        two.lines.clear();
    }
}

TEST_F(Shadows, TwoSidedBlendSeesEntryAndExitOnce)
{
    for (bool tree : {true, false}) {
        SCOPED_TRACE(tree ? "tree" : "plain list");
        filler(20);
        object *s[3];
        for (int i = 0; i < 3; i++) s[i] = add_sphere(vec(10 + 20.0f * i, 0, 0), 2, &two);
        with_tree(tree);
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, line(vec(0, 0, 0), vec(0.5f, 0, 0) * 200), &c);
        ASSERT_EQ(log.size(), 3u);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(log[i].obj, s[i]);
            EXPECT_FLOAT_EQ(log[i].tin, 8 + 20.0f * i);
            EXPECT_FLOAT_EQ(log[i].tout, 12 + 20.0f * i);
        }
        EXPECT_FLOAT_EQ(c.red, 0.125f);
        oct_tree.oct_exit();
        objs.delall();
        log.clear();
    }
}

TEST_F(Shadows, AStoppingBlendEndsTheTreeWalkButOnlyItsObjectInThePlainList)
{
    for (bool tree : {true, false}) {
        SCOPED_TRACE(tree ? "tree" : "plain list");
        filler(20);
        add_sphere(vec(10, 0, 0), 2, &one);
        object *blocker = add_sphere(vec(30, 0, 0), 2, &stop);
        object *after = add_sphere(vec(50, 0, 0), 2, &one);
        with_tree(tree);
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
        std::vector<object *> seen;
        for (crossing const &x : log) seen.push_back(x.obj);
        bool reached_after = std::find(seen.begin(), seen.end(), after) != seen.end();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), blocker), 1);
        EXPECT_EQ(reached_after, !tree);
        oct_tree.oct_exit();
        objs.delall();
        log.clear();
    }
}

TEST_F(Shadows, CausticSurfacesBlockOnlyThePhotonMapQuery)
{
    caustic_surface glass;
    filler(20);
    add_sphere(vec(10, 0, 0), 2, &one);
    object *g = add(own(new sh_sphere(vec(30, 0, 0), 2)), &one, &glass);
    add_sphere(vec(50, 0, 0), 2, &one);
    with_tree(true);
    line l(vec(0, 0, 0), vec(100, 0, 0));

    rgb c(1, 1, 1);
    shadow::blend(oct_tree, l, &c);
    EXPECT_EQ(log.size(), 6u);  // the glass acts through its blend only
    EXPECT_FLOAT_EQ(c.green, std::pow(0.5f, 6));

    log.clear();
    c = rgb(1, 1, 1);
    shadow::blendpm(oct_tree, l, &c);
    EXPECT_EQ(log.size(), 2u);  // the first sphere, then the glass stops it
    for (crossing const &x : log) EXPECT_NE(x.obj, g);
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.blue, 0);
}

// The positioned lights pick their query by the road: only the photon-map
// road lets a caustic-causing surface block the light.
TEST(ShadowKinds, OnlyThePhotonMapRoadIsBlockedByCaustics)
{
    EXPECT_EQ(point_kind(false), transmission::point);
    EXPECT_EQ(point_kind(true), transmission::point_caustic);
}

// The lights measure their lines as the transmission does.
TEST(ShadowKinds, LengthIsTheRootOfTheSquare)
{
    EXPECT_EQ(vec_length(vec(3, 4, 12)), 13.0f);
    vec v(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(vec_length(v), (float)std::sqrt(skalar(v, v)));
}

TEST_F(Shadows, CausticSurfaceInThePlainListEndsOnlyThatObject)
{
    caustic_surface glass;
    add(own(new sh_sphere(vec(30, 0, 0), 2)), &one, &glass);
    add_sphere(vec(50, 0, 0), 2, &one);
    with_tree(false);
    rgb c(1, 1, 1);
    shadow::blendpm(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
    EXPECT_EQ(log.size(), 2u);  // the next object is still walked
    EXPECT_EQ(c.red, 0);
}

TEST_F(Shadows, ParallelLightHasNoFarEnd)
{
    filler(20);
    add_sphere(vec(10, 0, 0), 2, &one);
    add_sphere(vec(300, 0, 0), 2, &one);  // far beyond any light distance
    object *w = add(own(new sh_flatsurface(vec(1, 0, 0), vec(500, 0, 0))), &one);
    with_tree(true);
    rgb c(1, 1, 1);
    shadow::blendinf(oct_tree, line(vec(0, 0, 0), vec(2, 0, 0)), &c);  // used as given: t in halves
    std::vector<float> got = distances();
    std::vector<float> want = {4, 6, 149, 151, 250};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-4f);
    EXPECT_EQ(log.back().obj, w);  // the plain list comes after the tree

    // A line that misses the tree meets the unbounded objects only.
    log.clear();
    c = rgb(1, 1, 1);
    shadow::blendinf(oct_tree, line(vec(0, -1000, 0), vec(1, 0, 0)), &c);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].obj, w);
    EXPECT_FLOAT_EQ(log[0].tin, 500);
}

TEST_F(Shadows, TwoSidedParallelQueryPairsEntriesWithExits)
{
    filler(20);
    object *a = add_sphere(vec(10, 0, 0), 2, &two);
    object *b = add_sphere(vec(40, 0, 0), 3, &two);
    with_tree(true);
    rgb c(1, 1, 1);
    shadow::blendinf(oct_tree, line(vec(0, 0, 0), vec(1, 0, 0)), &c);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].obj, a);
    EXPECT_FLOAT_EQ(log[0].tin, 8);
    EXPECT_FLOAT_EQ(log[0].tout, 12);
    EXPECT_EQ(log[1].obj, b);
    EXPECT_FLOAT_EQ(log[1].tin, 37);
    EXPECT_FLOAT_EQ(log[1].tout, 43);
}

TEST_F(Shadows, RealBlendsFilterAndStop)
{
    b_partial glassy(rgb(10, 20, 40));
    b_total wall;
    filler(20);
    add_sphere(vec(10, 0, 0), 2, &glassy);  // 4 units of absorbing material
    with_tree(true);
    rgb c(1, 1, 1);
    shadow::blend(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
    EXPECT_NEAR(c.red, std::exp(-0.4), 1e-6);
    EXPECT_NEAR(c.blue, std::exp(-0.1), 1e-6);
    add_sphere(vec(30, 0, 0), 1, &wall);
    oct_tree.oct_exit();
    build();
    c = rgb(1, 1, 1);
    shadow::blend(oct_tree, line(vec(0, 0, 0), vec(100, 0, 0)), &c);
    EXPECT_EQ(c.red, 0);
    // A light in front of the wall is not blocked by it.
    c = rgb(1, 1, 1);
    shadow::blend(oct_tree, line(vec(0, 0, 0), vec(25, 0, 0)), &c);
    EXPECT_NEAR(c.green, std::exp(-0.2), 1e-6);
}

// An unbounded object that stops the light answers black before the tree
// is walked, as walking the tree first would have answered; where an object
// after it may turn black into something else, or the stopper is not
// crossed, everything is walked in order.
TEST_F(Shadows, AnUnboundedStopperAnswersWhatTheWholeWalkAnswers)
{
    b_total wall;
    t_color glare(rgb(HUGE_VALF, HUGE_VALF, HUGE_VALF));
    b_superficial filter_glare(&glare); // black times infinity is NaN
    caustic_surface glass;
    struct {
        char const *what;
        blend *second;  // the blend of a plane at x = 70, after the wall at 50
        bool caustic;   // the first plane is a caustic surface crossed through `one`
        float light;    // where on the x axis the point light sits
        bool pm;
        float want;     // red, NaN for NaN
        size_t asked;   // crossings handed to a recording blend
    } const cases[] = {
        {"the wall stops the light", &wall, false, 100, false, 0.0f, 0},
        {"the light stands before the wall", &wall, false, 40, false, 0.25f, 2},
        {"black then infinite glare", &filter_glare, false, 100, false, NAN, 2},
        {"a caustic surface on the photon-map road", &wall, true, 60, true, 0.0f, 0},
        {"a caustic surface on the plain road", &wall, true, 60, false, 0.125f, 3},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.what);
        filler(20);
        add_sphere(vec(10, 0, 0), 2, &one);
        if (c.caustic) add(own(new sh_flatsurface(vec(1, 0, 0), vec(50, 0, 0))), &one, &glass);
        else add(own(new sh_flatsurface(vec(1, 0, 0), vec(50, 0, 0))), &wall);
        add(own(new sh_flatsurface(vec(1, 0, 0), vec(70, 0, 0))), c.second);
        with_tree(true);
        ASSERT_NE(oct_tree.root, nullptr);
        rgb col(1, 1, 1);
        line l(vec(0, 0, 0), vec(c.light, 0, 0));
        if (c.pm) shadow::blendpm(oct_tree, l, &col);
        else shadow::blend(oct_tree, l, &col);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(col.red)) << col.red;
        else EXPECT_EQ(col.red, c.want);
        EXPECT_EQ(log.size(), c.asked);
        oct_tree.oct_exit();
        objs.delall();
        log.clear();
    }
    // Without an end the parallel light meets the wall too.
    filler(20);
    add_sphere(vec(10, 0, 0), 2, &one);
    add(own(new sh_flatsurface(vec(1, 0, 0), vec(50, 0, 0))), &wall);
    with_tree(true);
    rgb col(1, 1, 1);
    shadow::blendinf(oct_tree, line(vec(0, 0, 0), vec(1, 0, 0)), &col);
    EXPECT_EQ(col.red, 0);
    col = rgb(1, 1, 1);
    shadow::blendinf(oct_tree, line(vec(0, 0, 0), vec(-1, 0, 0)), &col);
    EXPECT_EQ(col.red, 1);
}

} // namespace

// A parallel light whose direction is too short to normalise keeps it as
// given: every exit distance of the walk overflows. The query must end, and
// with the same answer as the plain list, where the spheres on the far side
// are crossed only beyond the largest float.
TEST_F(Shadows, ParallelLineTooShortToNormaliseEnds)
{
    b_total wall;
    for (bool tree : {true, false}) {
        SCOPED_TRACE(tree ? "tree" : "plain list");
        for (int i = 0; i < 20; i++) add_sphere(vec(-10.0f - 5 * i, (i % 4) * 1.0f, 0), 1.5f, &wall);
        with_tree(tree);
        vec tiny = wersor(vec(-1e-39f, 0, 0));
        ASSERT_EQ(tiny.x, -1e-39f);  // too short: left as it was
        std::string got = in_child([&] {
            alarm(10);  // a walk that never ends is killed and answers nothing
            rgb c(1, 1, 1);
            shadow::blendinf(oct_tree, line(vec(0, 0.5f, 0), tiny), &c);
            return std::to_string(c.red) + " " + std::to_string(c.green) + " " + std::to_string(c.blue);
        });
        EXPECT_EQ(got, "1.000000 1.000000 1.000000");
        // A usable direction along the same line is stopped by the first sphere.
        rgb c(1, 1, 1);
        shadow::blendinf(oct_tree, line(vec(0, 0.5f, 0), vec(-1, 0, 0)), &c);
        EXPECT_EQ(c.red, 0);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// Where every object stops the light, a line is first tried against the
// sphere that stopped the last line of its light. Lines that graze a sphere
// (within a few roundings of its tangent), or end just short of or just past
// it, each after a line through its centre, must still answer what the plain
// list answers.
TEST_F(Shadows, GrazingLinesAfterABlockedOneAnswerAsThePlainList)
{
    b_total wall;
    const int side = 5;
    for (int i = 0; i < side * side * side; i++)
        add_sphere(vec((i % side) * 10.0f + 5, (i / side % side) * 10.0f + 5, (i / (side * side)) * 10.0f + 5), 3.0f,
                   &wall);
    vec const light(-30, 70, -20);
    std::vector<line> lines;
    testrng g(5);
    for (int i = 0; i < 2000; i++) {
        vec c((g.next() % side) * 10.0f + 5, (g.next() % side) * 10.0f + 5, (g.next() % side) * 10.0f + 5);
        vec to = c - light;
        lines.push_back(line(light, to * g.uniform(0.5f, 1.5f)));  // through the centre, or short of it
        // A unit vector across the line, and points at the sphere's radius
        // from its centre on it, give lines touching the sphere.
        vec across = wersor(normal(to, vec(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1))));
        float off = 3.0f * (1.0f + (float)((int)(g.next() % 9) - 4) * 1e-6f);
        vec touch = c + across * off;
        float reach = (i % 3 == 0) ? 1.0f : g.uniform(0.9f, 1.1f);  // ending at the tangent point, or near it
        lines.push_back(line(light, (touch - light) * reach));
    }
    std::vector<float> plain;
    for (int depth : {1, 3, 5, 7}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        oct_tree.oct_exit();
        oct_tree.setparams(depth, 1);
        build();
        int blocked = 0;
        for (size_t i = 0; i < lines.size(); i++) {
            rgb c(1, 1, 1);
            shadow::blend(oct_tree, lines[i], &c);
            rgb q(1, 1, 1);
            shadow::blendinf(oct_tree, line(lines[i].origin, wersor(lines[i].direction)), &q);
            blocked += c.red == 0;
            if (depth == 1) {
                plain.push_back(c.red);
                plain.push_back(q.red);
            } else {
                ASSERT_EQ(c.red, plain[2 * i]) << "line " << i;
                ASSERT_EQ(q.red, plain[2 * i + 1]) << "line " << i;
            }
        }
        EXPECT_GT(blocked, 1000);
        EXPECT_LT(blocked, 3800);
    }
}

// The tree's depth must not decide a shadow: over a lattice of spheres (the
// benchmark's layout) every depth gives each shadow line, also lines through
// the corners and edges where cells meet, what the plain list gives.
TEST_F(Shadows, EveryDepthAnswersWhatThePlainListAnswers)
{
    b_total wall;
    const int side = 6;
    const float step = 10, r = 3.5f;
    for (int i = 0; i < side * side * side; i++)
        add_sphere(vec((i % side) * step + 5, (i / side % side) * step + 5, (i / (side * side)) * step + 5), r, &wall);
    // The root box runs from 1.5 to 58.5 on every axis; the cells' corners
    // at depth k lie on multiples of 57 / 2^(k-1) from 1.5.
    std::vector<line> lines;
    testrng g(21);
    vec light(-40, 75, -30);
    for (int i = 0; i < 3000; i++) {
        vec p(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60));
        if (i % 3 == 0) {
            // Through a cell corner of some depth.
            float cell = 57.0f / (float)(1 << (1 + i % 6));
            vec c(1.5f + cell * (float)(g.next() % 4), 1.5f + cell * (float)(g.next() % 4), 1.5f + cell * (float)(g.next() % 4));
            p = c + (c - light) * g.uniform(0.05f, 0.5f);
        }
        lines.push_back(line(light, p - light));
    }
    lines.push_back(line(vec(-20, 5, 5), vec(100, 0, 0)));  // along a row of centres
    lines.push_back(line(vec(-20, 8.5f, 5), vec(100, 0, 0)));  // tangent to a row
    lines.push_back(line(vec(-20, 11.5f, 11.5f), vec(100, 0, 0)));  // between rows, on a cell plane
    std::vector<float> plain;
    int shadowed = 0;
    for (int depth : {1, 2, 3, 5, 7, 9}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        oct_tree.oct_exit();
        oct_tree.setparams(depth, 1);
        build();
        ASSERT_EQ(oct_tree.root != nullptr, depth > 1);
        for (size_t i = 0; i < lines.size(); i++) {
            rgb c(1, 1, 1);
            shadow::blend(oct_tree, lines[i], &c);
            rgb p(1, 1, 1);
            shadow::blendinf(oct_tree, line(lines[i].origin, wersor(lines[i].direction)), &p);
            if (depth == 1) {
                plain.push_back(c.red);
                plain.push_back(p.red);
                shadowed += c.red == 0;
            } else {
                EXPECT_EQ(c.red, plain[2 * i]) << "line " << i;
                EXPECT_EQ(p.red, plain[2 * i + 1]) << "line " << i;
            }
        }
    }
    EXPECT_GT(shadowed, 300);
    EXPECT_LT(shadowed, 2700);
}

namespace {

// The unit line a point light's shadow query walks, from the light to a
// point: its direction made unit as the query makes it.
line unit_line(vec from, vec to)
{
    vec dir = to - from;
    float len = vec_length(dir);
    return line(from, vec(dir.x / len, dir.y / len, dir.z / len));
}

// What a shadow query answers with no stopper kept from earlier lines and
// no view of the spheres from its light: the walk's own answer.
float fresh(line const &l, bool parallel)
{
    shadowmemo.reset();
    rgb c(1, 1, 1);
    if (parallel) shadow::blendinf(oct_tree, l, &c);
    else shadow::blend(oct_tree, l, &c);
    return c.red;
}

} // namespace

// A see-through ball touching a stopper where a line enters it, sized so
// that its exit has the very bits of the stopper's entry and listed first,
// hands the walk that crossing in the stopper's place: a line that ends
// inside the stopper then passes. The stopper kept from the line before
// must not answer for it.
TEST_F(Shadows, ASeeThroughCrossingThatHidesAStopperKeepsTheLineLit)
{
    b_total wall;
    b_none clear;
    vec const light(-30, 70, -20), ctr(20, 20, 20);
    float const r = 3;
    line const through(light, ctr - light);             // stopped by the ball
    line const into(light, ctr + vec(0, 2, 0) - light);  // ends inside it
    line const walked = unit_line(light, light + into.direction);
    float dd = skalar(walked.direction, walked.direction);
    float e = sphere_hit(ctr, r * r, walked, dd, outsidesize);
    ASSERT_GT(e, 0);
    vec p = walked.origin + walked.direction * e;
    vec n = wersor(p - ctr);
    // Radii near 0.4 in steps of one unit in the last place, until the
    // ball's exit is e itself.
    float rg = 0.4f;
    vec gc;
    bool found = false;
    for (int k = 0; k < 2000000 && !found; k++) {
        rg = std::nextafter(rg, 1.0f);
        gc = p + n * rg;
        found = sphere_hit(gc, rg * rg, walked, dd, std::nextafter(e, 0.0f)) == e &&
                sphere_hit(gc, rg * rg, walked, dd, outsidesize) < e;
    }
    ASSERT_TRUE(found);
    for (int depth : {3, 5, 7}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        for (int i = 0; i < 20; i++) add_sphere(vec(i * 5.0f, 40, -10 + (i % 5) * 4.0f), 1, &wall);
        add_sphere(gc, rg, &clear);
        add_sphere(ctr, r, &wall);
        oct_tree.setparams(depth, 1);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        ASSERT_EQ(fresh(into, false), 1.0f);  // the tie hides the stopper's entry
        ASSERT_EQ(fresh(through, false), 0.0f);
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, into, &c);  // after the stopped line, its stopper kept
        EXPECT_EQ(c.red, 1.0f);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// Stoppers with see-through spheres among them, some touching or cutting
// into a stopper, some clear of every one: every line, asked after the
// lines before it, answers what the walk alone answers; and the kept
// stoppers do answer many lines without a walk.
TEST_F(Shadows, SeeThroughSpheresAmongStoppersAnswerAsTheWalkAlone)
{
    b_total wall;
    b_none clear;
    const int side = 5;
    testrng g(9);
    std::vector<std::pair<vec, float>> glass;
    for (int i = 0; i < side * side * side; i++) {
        vec c((i % side) * 10.0f + 5, (i / side % side) * 10.0f + 5, (i / (side * side)) * 10.0f + 5);
        if (i % 4 == 1) {
            // Between two stoppers, touching one or cutting into it, or clear.
            float gap = (i % 3 == 0) ? 0.0f : (i % 3 == 1) ? -0.5f : 2.0f;
            float rg = g.uniform(0.5f, 1.5f);
            glass.push_back({c + vec(3 + gap + rg, 0, 0), rg});
        }
    }
    std::vector<std::pair<bool, line>> lines;
    vec const light(-30, 70, -20);
    // In runs of five near one another, as neighbouring pixels ask.
    for (int i = 0; i < 600; i++) {
        vec c((g.next() % side) * 10.0f + 5, (g.next() % side) * 10.0f + 5, (g.next() % side) * 10.0f + 5);
        bool parallel = i % 5 == 4;
        for (int k = 0; k < 5; k++) {
            vec to = c + vec(g.uniform(-4, 4), g.uniform(-4, 4), g.uniform(-4, 4));
            lines.push_back({parallel, parallel ? line(to, wersor(light - to)) : line(light, to - light)});
        }
    }
    for (int depth : {3, 5, 7}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        for (auto const &s : glass) add_sphere(s.first, s.second, &clear);
        for (int i = 0; i < side * side * side; i++)
            add_sphere(vec((i % side) * 10.0f + 5, (i / side % side) * 10.0f + 5, (i / (side * side)) * 10.0f + 5),
                       3.0f, &wall);
        oct_tree.setparams(depth, 1);
        build();
        std::vector<float> alone;
        int unentered = 0;  // lines the walk alone does not walk either
        for (auto const &l : lines) {
            unsigned before = oct_tree.raycount;
            alone.push_back(fresh(l.second, l.first));
            unentered += oct_tree.raycount == before;
        }
        for (shadow_memo::stopper &k : shadowmemo.stoppers) k.used = false;
        int unwalked = 0, blocked = 0;
        for (size_t i = 0; i < lines.size(); i++) {
            unsigned before = oct_tree.raycount;
            rgb c(1, 1, 1);
            if (lines[i].first) shadow::blendinf(oct_tree, lines[i].second, &c);
            else shadow::blend(oct_tree, lines[i].second, &c);
            ASSERT_EQ(c.red, alone[i]) << "line " << i;
            unwalked += oct_tree.raycount == before;
            blocked += c.red == 0;
        }
        EXPECT_GT(unwalked - unentered, 300);
        EXPECT_GT(blocked, 1000);
        EXPECT_LT(blocked, 2900);
        oct_tree.oct_exit();
        objs.delall();
    }
}

// What the shadow queries keep of a tree is of that tree as built: after the
// scene is built again, a stopper kept from the same light's lines is not
// asked, and the rooms are worked out for the new records (more of them
// than before).
TEST_F(Shadows, WhatIsKeptOfOneTreeIsNotTakenForTheNext)
{
    b_total wall;
    b_none clear;
    vec const light(-60, 70, -50);
    testrng g(5);
    auto ring = [&](int n, vec at) {
        for (int i = 0; i < n;) {
            vec p(g.uniform(-28, 28), g.uniform(-28, 28), g.uniform(-28, 28));
            if (std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) < 16) continue;
            add_sphere(at + p, 0.3f, &clear);
            i++;
        }
    };
    add_sphere(vec(0, 0, 0), 10, &wall);
    ring(20, vec(0, 0, 0));
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    line into(light, vec(0, 0, 0) - light);
    for (int i = 0; i < 3; i++) {
        rgb c(1, 1, 1);
        shadow::blend(oct_tree, into, &c);
        ASSERT_EQ(c.red, 0.0f);
    }
    unsigned before = oct_tree.raycount;
    rgb c(1, 1, 1);
    shadow::blend(oct_tree, into, &c);
    ASSERT_EQ(oct_tree.raycount, before); // answered by the kept stopper

    // The stopper moves away; the light's line to where it was is clear.
    oct_tree.oct_exit();
    objs.delall();
    add_sphere(vec(40, 0, 0), 10, &wall);
    ring(300, vec(0, 0, 0));
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    c = rgb(1, 1, 1);
    shadow::blend(oct_tree, into, &c);
    EXPECT_EQ(c.red, fresh(into, false));
    EXPECT_EQ(c.red, 1.0f);
    for (int i = 0; i < 100; i++) {
        line l(light, vec(40, 0, 0) + vec(g.uniform(-3, 3), g.uniform(-3, 3), g.uniform(-3, 3)) - light);
        float alone = fresh(l, false);
        c = rgb(1, 1, 1);
        shadow::blend(oct_tree, l, &c);
        ASSERT_EQ(c.red, alone) << "line " << i;
        c = rgb(1, 1, 1);
        shadow::blend(oct_tree, l, &c);
        ASSERT_EQ(c.red, alone) << "line " << i << " again";
    }
}

// The room around a stopper is looked for among a bounded number of the
// records listed near it: past that, the stopper is left to the walk, and
// every line is walked. Short of it, the same scene's lines are answered
// from the kept stopper.
TEST_F(Shadows, AStopperAmongTooManyRecordsIsLeftToTheWalk)
{
    b_total wall;
    b_none clear;
    vec const light(-60, 70, -50);
    for (int many : {50, 5000}) {
        SCOPED_TRACE(std::to_string(many) + " see-through spheres");
        testrng g(3);
        add_sphere(vec(0, 0, 0), 10, &wall);
        // Small see-through spheres around the stopper's box, well clear of
        // it (6 or more away on some axis).
        for (int i = 0; i < many;) {
            vec p(g.uniform(-28, 28), g.uniform(-28, 28), g.uniform(-28, 28));
            if (std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) < 16) continue;
            add_sphere(p, 0.3f, &clear);
            i++;
        }
        oct_tree.setparams(5, 14);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        for (shadow_memo::stopper &k : shadowmemo.stoppers) k.used = false;
        int unwalked = 0;
        for (int i = 0; i < 200; i++) {
            vec to(g.uniform(-3, 3), g.uniform(-3, 3), g.uniform(-3, 3));
            line l(light, to - light);
            float alone = fresh(l, false);
            ASSERT_EQ(alone, 0.0f);  // every line ends inside the stopper
            // The line asked again, after its own walk kept the stopper.
            unsigned before = oct_tree.raycount;
            rgb c(1, 1, 1);
            shadow::blend(oct_tree, l, &c);
            ASSERT_EQ(c.red, alone) << "line " << i;
            unwalked += oct_tree.raycount == before;
        }
        if (many < 4096) {
            EXPECT_GT(unwalked, 150);
        } else {
            EXPECT_EQ(unwalked, 0);
        }
        oct_tree.oct_exit();
        objs.delall();
    }
}
