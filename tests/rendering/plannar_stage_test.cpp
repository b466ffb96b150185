// The area-light stage that turns luminous objects into lights: squares
// into adaptive lamps, other shapes that cut into patch-light sets.
#include <cmath>
#include <string>

#include "fork_child.h"
#include "language_probes.h"
#include "rendering/stages.h"
#include "shading/blends.h"
#include "shading/lights_area.h"
#include "shading/surfaces.h"
#include "shading_probes.h"

namespace {

// A shape that cuts into `per_size / size^2` patches (at least `floor`),
// or, with per_size 0, always into `floor`.
struct cuttable : shape {
    double per_size;
    int fixed;
    int calls = 0;
    cuttable(double p, int f) : per_size(p), fixed(f) {}
    int discretize(e_subfacedata *patches, float size) override
    {
        calls++;
        int n = per_size > 0 ? (int)(per_size / ((double)size * size)) : fixed;
        if (patches)
            for (int i = 0; i < n; i++) {
                patches[i].area = (float)(i % 3 + 1);
                patches[i].position = vec((float)i, 0, 0);
                patches[i].facenormal = vec(0, 1, 0);
            }
        return n;
    }
    int cubes(cube *) override { return -1; }
};

TEST(AreaLightStage, SquaresBecomeAdaptiveLightsAndUncuttableShapesAreSkipped)
{
    std::string out = in_child([] {
        scene_run r = run_scene("texture g, color, (2,3,4);\nsurface lamp, light, g;\nsurface s, shaded, g;\n"
                                "blend b, total;\n"
                                "shape q, square, (0,5,0), (2,0,0), (0,0,3);\n"
                                "shape w, wall, (0,0,0), (0,1,0);\nshape e, ellipsoid, (0,0,0), <0,0,0>, 1, 2, 3;\n"
                                "shape s0, sphere, (0,0,0), 0;\nshape bx, box, (0,0,0), <0,0,0>, 0, 0, 0;\n"
                                                                "object q, lamp, b;\nobject w, lamp, b;\nobject e, lamp, b;\n"
                                "object s0, lamp, b;\nobject bx, lamp, b;\nobject q, s, b;\nobject q, lamp, b;\n"
                                "squareplanar 0.5, 2, 4;\n");
        if (r.failed) return std::string("parse failed");
        testing::internal::CaptureStdout();
        oct_tree.oct_init();
        testing::internal::GetCapturedStdout();
        if (plannar_init() != 1) return std::string("stage failed");
        std::string s;
        for (light *l = lghts.firsto(); l; l = lghts.nexto()) {
            l_adaptive *a = dynamic_cast<l_adaptive *>(l);
            if (!a) return std::string("other light");
            s += a->corner1.y == 5.0f && a->edge1.x == 2.0f && a->edge2.z == 3.0f && a->adapt == 0.5f &&
                         a->recmin == 2 && a->recmax == 4 && a->lamparea == 6.0f
                     ? "A"
                     : "?";
        }
        return s;
    });
    EXPECT_EQ(out, "AA");
}

TEST(AreaLightStage, PatchSetsFromShapesThatCut)
{
    scene_store w;
    t_color glow(rgb(1, 2, 3));
    s_light lamp(&glow);
    blend b;
    scenecube = cube(vec(0, 0, 0));
    scenecube.expand(vec(10, 1, 1));
    // n = 2000 / size^2 reaches 1000 patches at the first size below 1.41.
    cuttable c(2000.0, 0);
    w.add(&c, &lamp, &b);
    cuttable never(0.0, 5);    // never enough patches: the size shrinks to nothing
    w.add(&never, &lamp, &b);
    cuttable negative(0.0, -1);
    w.add(&negative, &lamp, &b);
    ASSERT_EQ(plannar_init(), 1);
    ASSERT_EQ(lghts.elements(), 1);
    l_set2 *s = dynamic_cast<l_set2 *>(lghts.firsto());
    ASSERT_NE(s, nullptr);
    float size = 10.0f;
    int n;
    do {
        size = (float)(size * 0.9);
        n = (int)(2000.0 / ((double)size * size));
    } while (n < 1000);
    ASSERT_EQ(s->count, n);
    EXPECT_EQ(s->capacity, n + 1);
    EXPECT_EQ(s->members[n], nullptr);
    EXPECT_EQ(s->minsamples, 10);
    EXPECT_EQ(s->maxsamples, 200);
    EXPECT_FLOAT_EQ(s->threshold, 0.01f);
    double sx = 0, sa = 0;
    for (int i = 0; i < n; i++) {
        float area = (float)(i % 3 + 1);
        sx += (double)i * area;
        sa += area;
        l_fadedpoint *m = dynamic_cast<l_fadedpoint *>(s->members[i]);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->pos.x, (float)i);
        float k = area * 3.1415927f * (float)n;
        EXPECT_EQ(m->col.red, 1.0f * k);
        EXPECT_EQ(m->col.blue, 3.0f * k);
    }
    EXPECT_NEAR(s->pos.x, sx / sa, 1e-2);
    lghts.delall();
    objs.delall();
    w.shapes.clear();
}

} // namespace

namespace {

// A luminous sphere of emission E becomes patch lights whose mean at a point
// outside is E/4 times the sphere's solid angle there: each member carries
// E area pi n and falls off as cos / (4 pi d^2), and the n members are
// averaged. Sampled throughout (4097 samples spread by the radical
// inverse), the set comes within a few per cent of the closed form.
TEST(AreaLightStage, LuminousSphereGivesItsSolidAngleOverFour)
{
    scene_store w;
    t_color glow(rgb(2, 1, 0.5f));
    s_light lamp(&glow);
    blend b;
    const float R = 1.0f;
    w.add(w.shp<sh_sphere>(vec(0, 0, 0), R), &lamp, &b);
    scenecube = cube(vec(-R, -R, -R));
    scenecube.expand(vec(R, R, R));
    ASSERT_EQ(plannar_init(), 1);
    ASSERT_EQ(lghts.elements(), 1);
    l_set2 *s = dynamic_cast<l_set2 *>(lghts.firsto());
    ASSERT_NE(s, nullptr);
    ASSERT_GE(s->count, min_cells);
    s->minsamples = 4096;
    s->maxsamples = 4096;
    s->threshold = -1.0f;
    for (double D : {3.0, 5.0, 12.0}) {
        for (vec dir : {vec(1, 0, 0), vec(0, 0.6f, 0.8f), vec(0, -1, 0)}) {
            vec p = dir * (float)D;
            double omega = 2.0 * M_PI * (1.0 - std::sqrt(1.0 - R * R / (D * D)));
            rgb got = *s->colpnt(p);
            EXPECT_NEAR(got.red, 2.0 * omega / 4.0, 0.04 * 2.0 * omega / 4.0) << D << " " << dir.y;
            EXPECT_NEAR(got.blue, 0.5 * omega / 4.0, 0.04 * 0.5 * omega / 4.0) << D << " " << dir.y;
        }
    }
    lghts.delall();
    objs.delall();
    w.shapes.clear();
}

} // namespace
