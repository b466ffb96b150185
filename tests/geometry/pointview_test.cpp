// The view of the tree's spheres from one point against every sphere asked
// one by one, and the tree's nearest hit from the camera against the walk
// alone, on lines chosen where the view's bounds are tight: grazing a
// sphere, just outside the angle it lists a sphere for, ending on a
// sphere's surface, two spheres crossed at one distance; and from a tree
// that holds a box as well, where no view may answer.
#include <cmath>
#include <string>
#include <vector>

#include "geometry/pointview.h"
#include "geometry/sphere_hit.h"
#include "geometry_probes.h"

namespace {

class PointView : public scene_test {
protected:
    std::vector<cubeinfo const *> records() const
    {
        std::vector<cubeinfo const *> r;
        for (int i = 0; i < oct_tree.nbound; i++) r.push_back(&oct_tree.infos[i]);
        return r;
    }

    // Asks the tree for each line's nearest hit after the lines before it,
    // and expects the walk's own answer (views forgotten before each line),
    // bit for bit and object for object; counts the lines answered without
    // a walk and those that hit.
    void answer_as_walk_alone(std::vector<line> const &lines, int &unwalked, int &hits)
    {
        std::vector<float> alone;
        std::vector<object *> alone_hit;
        for (line const &l : lines) {
            oct_tree.sightviews.reset();
            oct_tree.lastobj = nullptr;
            alone.push_back(oct_tree.collide(l, 0.1f));
            alone_hit.push_back(oct_tree.lastobj);
        }
        oct_tree.sightviews.reset();
        for (size_t i = 0; i < lines.size(); i++) {
            unsigned before = oct_tree.raycount;
            oct_tree.lastobj = nullptr;
            float t = oct_tree.collide(lines[i], 0.1f);
            ASSERT_EQ(t, alone[i]) << "line " << i;
            ASSERT_EQ(oct_tree.lastobj, alone_hit[i]) << "line " << i;
            unwalked += oct_tree.raycount == before;
            hits += t < infinity;
        }
    }

    // Directions from eye about sphere c, r: at the angle from its centre
    // whose sine squared is rr/|oc|^2 + k * 1e-6 (k from -5, inside the
    // silhouette, through 0, grazing, to 20, past the view's allowance of
    // 1e-5), about three axes across the line of sight.
    static void around(vec eye, vec c, float r, std::vector<vec> &out)
    {
        vec d = c - eye;
        double D = std::sqrt((double)skalar(d, d));
        vec u = wersor(d);
        vec w1 = wersor(std::fabs(u.x) < 0.9f ? vec(1, 0, 0) - u * u.x : vec(0, 1, 0) - u * u.y);
        vec w2 = vec(u.y * w1.z - u.z * w1.y, u.z * w1.x - u.x * w1.z, u.x * w1.y - u.y * w1.x);
        for (int k = -5; k <= 20; k++) {
            double s2 = (double)r * r / (D * D) + k * 1e-6;
            if (s2 <= 0) continue;
            double s = std::sqrt(s2), co = std::sqrt(1 - s2);
            for (int a = 0; a < 3; a++) {
                vec w = a == 0 ? w1 : a == 1 ? w2 : wersor(w1 + w2);
                out.push_back(vec((float)(u.x * co + w.x * s), (float)(u.y * co + w.y * s), (float)(u.z * co + w.z * s)));
            }
        }
    }
};

// What every sphere asked one by one says about a line: whether any has a
// crossing that counts before end, and the nearest (with a tie flagged).
struct truth {
    bool any = false;
    float best = infinity;
    object *hit = nullptr;
    bool tie = false;
};

truth ask_all(std::vector<cubeinfo const *> const &recs, line const &l, float dd, float tmin, float end)
{
    truth t;
    for (cubeinfo const *c : recs) {
        float x = sphere_hit(c->ctr, c->rr, l, dd, tmin);
        if (0.0f < x && x < end) t.any = true;
        if (x > 0.0f && x < t.best) {
            t.best = x;
            t.hit = c->obj;
            t.tie = false;
        } else if (x > 0.0f && x == t.best) {
            t.tie = true;
        }
    }
    return t;
}

} // namespace

TEST_F(PointView, AnswersAsEverySphereAskedOneByOne)
{
    struct setting {
        vec eye;
        vec at;      // the spheres' middle
        float size;  // and their spread
        float rmin, rmax;
        bool hits;   // whether most lines are sure of their nearest crossing
    };
    setting const settings[] = {
        {vec(-40, 75, -30), vec(30, 30, 30), 30, 0.5f, 4, true},  // as a lamp over a field
        {vec(0, 0, 0), vec(0, 0, 0), 60, 0.2f, 3, true},          // the eye among them, all around
        {vec(0, -500, -1500), vec(0, -100, 0), 450, 20, 70, true},  // a camera over big spheres
        // Far from the origin, small ones: their boxes are smaller than
        // the walk's rounding margin there, so that no nearest crossing is
        // sure, but the missed spheres still are.
        {vec(1e5f, -2e5f, 3e4f), vec(1e5f + 300, -2e5f, 3e4f), 40, 0.05f, 8, false},
        // Specks far off, their radii under 2e-4 of their distance: the
        // formula's roots near a tangent fall short of |oc| - r; their boxes
        // too are smaller than the walk's rounding margin.
        {vec(0, 0, 0), vec(100, 200, 600), 100, 0.02f, 0.08f, false},
    };
    for (setting const &st : settings) {
        SCOPED_TRACE("eye " + std::to_string(st.eye.x) + "," + std::to_string(st.eye.y));
        testrng g(5);
        std::vector<std::pair<vec, float>> balls;
        while (balls.size() < 150) {
            vec c = st.at + vec(g.uniform(-st.size, st.size), g.uniform(-st.size, st.size), g.uniform(-st.size, st.size));
            float r = g.uniform(st.rmin, st.rmax);
            vec d = c - st.eye;
            if (skalar(d, d) < 9 * r * r) continue;  // not around the eye
            balls.push_back({c, r});
        }
        // Two alike: a line crossing one crosses the other at the same
        // distance.
        balls.push_back(balls[7]);
        for (auto const &b : balls) add_sphere(b.first, b.second);
        oct_tree.setparams(5, 4);
        build();
        std::vector<cubeinfo const *> recs = records();
        pointview v;
        ASSERT_TRUE(v.build(st.eye, recs));

        std::vector<vec> dirs;
        for (auto const &b : balls) around(st.eye, b.first, b.second, dirs);
        for (int i = 0; i < 3000; i++) {
            vec c = balls[g.next() % balls.size()].first;
            dirs.push_back(c + vec(g.uniform(-8, 8), g.uniform(-8, 8), g.uniform(-8, 8)) - st.eye);
        }
        int lines = 0, cleared = 0, answered = 0, hits = 0, ties = 0;
        for (size_t i = 0; i < dirs.size(); i++) {
            // Unit lines, and longer and shorter ones.
            float scale = i % 5 == 3 ? 1.7f : i % 5 == 4 ? 0.6f : 1.0f;
            line l(st.eye, wersor(dirs[i]) * scale);
            float dd = skalar(l.direction, l.direction);
            if (!(dd > 0.25f && dd < 4.0f)) continue;
            float tmin = 0.1f;
            truth all = ask_all(recs, l, dd, tmin, infinity);
            // Ends: beyond everything, and at the nearest crossing and one
            // unit in the last place either side of it.
            std::vector<float> ends = {infinity, 1e30f};
            if (all.best < infinity)
                ends.insert(ends.end(), {all.best, std::nextafter(all.best, 0.0f), std::nextafter(all.best, infinity)});
            for (float end : ends) {
                truth t = ask_all(recs, l, dd, tmin, end);
                ASSERT_EQ(v.clear(l, dd, tmin, end), !t.any) << "line " << i << " end " << end;
                cleared += !t.any;
            }
            lines++;
            float t = -2;
            object *hit = nullptr;
            if (v.nearest(l, dd, tmin, t, hit)) {
                answered++;
                ASSERT_FALSE(all.tie) << "line " << i;
                ASSERT_EQ(t, all.best) << "line " << i;
                ASSERT_EQ(hit, all.hit) << "line " << i;
                hits += hit != nullptr;
            }
            ties += all.tie;
        }
        EXPECT_GT(cleared, lines / 4);
        if (st.hits) {
            EXPECT_GT(ties, 0);
            EXPECT_GT(answered, lines * 8 / 10);
            EXPECT_GT(hits, lines / 6);
        } else {
            EXPECT_EQ(hits, 0);
        }
        oct_tree.oct_exit();
        objs.delall();
    }
}

// A view proves nothing for a sphere around or next to the eye, or too far
// for the float formula's bounds: none is built.
TEST_F(PointView, RefusesWhatItCannotBound)
{
    object *a = add_sphere(vec(0, 0, 0), 5), *b = add_sphere(vec(20, 0, 0), 2);
    cubeinfo ra{0, 0, vec(0, 0, 0), 25, a}, rb{0, 0, vec(20, 0, 0), 4, b};
    std::vector<cubeinfo const *> recs = {&ra, &rb};
    pointview v;
    EXPECT_FALSE(v.build(vec(1, 0, 0), recs));     // inside
    EXPECT_FALSE(v.build(vec(0, 9.9f, 0), recs));  // seen wider than 60 degrees
    EXPECT_TRUE(v.build(vec(0, 11, 0), recs));
    EXPECT_FALSE(v.build(vec(0, NAN, 0), recs));
    EXPECT_FALSE(v.build(vec(0, 1e19f, 0), recs));  // |oc|^2 past 1e36
}

// The tree's nearest hit from one point (the camera) answers as the walk
// alone, line after line, bit for bit and object for object, at several
// depths; and after the first lines most are answered without a walk.
// Lines from a point that moves every time are all walked.
TEST_F(PointView, NearestHitsFromOnePointAnswerAsTheWalkAlone)
{
    testrng g(17);
    const int side = 6;
    for (int i = 0; i < side * side * side; i++) {
        vec c((i % side) * 10.0f + 5, (i / side % side) * 10.0f + 5, (i / (side * side)) * 10.0f + 5);
        // Spheres clear of each other, touching, cutting into each other;
        // one twice.
        float r = i % 3 == 0 ? 5.0f : i % 3 == 1 ? 5.5f : g.uniform(1, 4);
        add_sphere(c, r);
        if (i == 40) add_sphere(c, r);
    }
    // Outside the tree's box, as a camera; lines to points in it.
    vec const eye(-20, 70, -35);
    std::vector<line> lines;
    for (int i = 0; i < 4000; i++) {
        vec to(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60));
        if (i % 4 == 0) {
            // Through a cell corner of some depth.
            float cell = 60.0f / (float)(1 << (1 + i % 6));
            to = vec(cell * (float)(g.next() % 4), cell * (float)(g.next() % 4), cell * (float)(g.next() % 4));
        }
        lines.push_back(line(eye, wersor(to - eye)));
    }
    for (int depth : {3, 5, 7}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        oct_tree.setparams(depth, 2);
        build();
        ASSERT_NE(oct_tree.root, nullptr);
        int unwalked = 0, hits = 0;
        answer_as_walk_alone(lines, unwalked, hits);
        EXPECT_GT(unwalked, 3000);
        // From a point that moves: never a view, every line that enters the
        // tree walked.
        unwalked = 0;
        for (size_t i = 1; i <= 500; i++) {
            line l(eye + vec(0, 0.001f * (float)i, 0), lines[i].direction);
            unsigned before = oct_tree.raycount;
            oct_tree.collide(l, 0.1f);
            unwalked += oct_tree.raycount == before && oct_tree.reach(l);
        }
        EXPECT_EQ(unwalked, 0);
        oct_tree.oct_exit();
    }
}

// An eye inside the tree's box, among small spheres all around it: every
// line answers as the walk alone.
TEST_F(PointView, NearestHitsFromInsideTheTreeAnswerAsTheWalkAlone)
{
    testrng g(23);
    vec const eye(50, 50, 50);
    for (int i = 0; i < 400;) {
        vec c(g.uniform(0, 100), g.uniform(0, 100), g.uniform(0, 100));
        float r = g.uniform(0.5f, 3);
        vec d = c - eye;
        if (skalar(d, d) < 36 * r * r) continue;
        add_sphere(c, r);
        i++;
    }
    oct_tree.setparams(5, 3);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    std::vector<line> lines;
    for (int i = 0; i < 3000; i++) {
        vec d(g.uniform(-1, 1), g.uniform(-1, 1), g.uniform(-1, 1));
        if (skalar(d, d) < 1e-4f) continue;
        lines.push_back(line(eye, wersor(d)));
    }
    int unwalked = 0, hits = 0;
    answer_as_walk_alone(lines, unwalked, hits);
    EXPECT_GT(unwalked, 2500);
    EXPECT_GT(hits, 300);
}

// Spheres and one box: the view is of plain spheres alone, so from a tree
// that also holds a box none is built, however often the camera is asked
// from. Every line, the box's hits among them, answers as the walk alone.
TEST_F(PointView, NearestHitsAmongSpheresAndABoxAnswerAsTheWalkAlone)
{
    testrng g(29);
    for (int i = 0; i < 200; i++)
        add_sphere(vec(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60)), g.uniform(0.5f, 2.5f));
    object *box = add(own(new sh_box(vec(30, 30, 30), axis(), 16, 12, 10)));
    oct_tree.setparams(5, 2);
    build();
    ASSERT_NE(oct_tree.root, nullptr);
    vec const eye(-20, 70, -35);
    std::vector<line> lines;
    int box_hits = 0;
    for (int i = 0; i < 2000; i++) {
        vec to(g.uniform(0, 60), g.uniform(0, 60), g.uniform(0, 60));
        if (i % 2 == 0) to = vec(g.uniform(20, 40), g.uniform(22, 38), g.uniform(24, 36)); // at the box
        lines.push_back(line(eye, wersor(to - eye)));
        object *o;
        brute(lines.back(), 0.1f, &o);
        box_hits += o == box;
    }
    EXPECT_GT(box_hits, 200);
    int unwalked = 0, hits = 0;
    answer_as_walk_alone(lines, unwalked, hits);
    EXPECT_EQ(unwalked, 0);
    EXPECT_GT(hits, 1000);
}
