// The visible cone of a spot light: the glow it adds along the part of a ray
// inside it and the continuation ray behind it. The lights of the lit kinds
// come with the spot commands (tests/language/parsescene_lights_test.cpp).
#include <cmath>

#include "expect_colour.h"
#include "geometry/ray.h"
#include "shading/blends.h"
#include "shading/spotcone.h"
#include "shading/surfaces.h"
#include "shading/trace.h"
#include "world_reset.h"

namespace {

// Apex at the origin, axis +Z, half-angle 45 degrees: at height z the cone's
// radius is z. The test ray runs along +X at height 5 and enters at x = -5,
// so its chord is 10 long; the continuation starts a tenth of (1, 0, 1)
// further in, at (-4.9, 0, 5.1), 50.02 squared units from the apex.
const float quarter = 0.78539816f;

spotcone *addcone(float intensity, float falloff)
{
    spotcone *c = new spotcone(vec(0, 0, 0), axis(), quarter, rgb(1.0f, 0.5f, 0.25f), intensity, falloff);
    objs.add(c);
    return c;
}

rgb shoot(vec const &dir)
{
    ray_primary r(line(vec(-10, 0, 5), dir));
    rgb c;
    tracecol(r, c);
    return c;
}

TEST(SpotCone, GlowIsIntensityTimesChordTimesGaussianFallOff)
{
    struct {
        float falloff, fade;
    } cases[] = {
        {0.0f, 1.0f}, // no fall-off at all
        {10.0f, (float)std::exp(-50.02 / 100.0)},
        {5.0f, (float)std::exp(-50.02 / 25.0)},
        {-10.0f, (float)std::exp(-50.02 / 100.0)}, // only the square counts
    };
    for (auto const &c : cases) {
        for (vec dir : {vec(1, 0, 0), vec(2, 0, 0), vec(0.5f, 0, 0)}) {
            scene_store w;
            addcone(0.01f, c.falloff);
            w.index();
            rgb col = shoot(dir);
            // |direction| turns the chord's parameter length into 10 units.
            float g = 0.01f * c.fade * 10.0f;
            ASSERT_TRUE(std::isfinite(col.red)) << c.falloff;
            expect_rgb(col, g, g * 0.5f, g * 0.25f, 2e-5f);
        }
    }
}

TEST(SpotCone, AWallInsideTheConeShortensTheGlow)
{
    scene_store w;
    addcone(0.01f, 0.0f);
    t_color *grey = w.tex<t_color>(rgb(0.2f, 0.2f, 0.2f));
    w.add(w.shp<sh_flatsurface>(vec(-1, 0, 0), vec(0, 0, 0)), w.srf<s_color>(grey), w.bln<blend>());
    w.index();
    rgb col = shoot(vec(1, 0, 0));
    // The continuation meets the wall 4.9 units on.
    expect_rgb(col, 0.2f + 0.049f, 0.2f + 0.0245f, 0.2f + 0.01225f, 2e-5f);
}

TEST(SpotCone, AtTheDepthLimitTheGlowUsesTheWholeChord)
{
    scene_store w;
    addcone(0.01f, 0.0f);
    t_color *grey = w.tex<t_color>(rgb(0.2f, 0.2f, 0.2f));
    w.add(w.shp<sh_flatsurface>(vec(-1, 0, 0), vec(0, 0, 0)), w.srf<s_color>(grey), w.bln<blend>());
    w.index();
    maxrays = 1;
    max_ray_col = rgb(0.3f, 0.3f, 0.3f);
    rgb col = shoot(vec(1, 0, 0));
    expect_rgb(col, 0.3f + 0.1f, 0.3f + 0.05f, 0.3f + 0.025f, 2e-5f);
    EXPECT_EQ(reray, 0);
}

TEST(SpotCone, NeverShadowsAndAbsorbsPhotons)
{
    scene_store w;
    spotcone *c = addcone(1.0f, 0.0f);
    // A floor below, lit through the cone from a light inside it.
    w.add(w.shp<sh_flatsurface>(vec(0, 0, 1), vec(0, 0, -1)), w.srf<s_default>(), w.bln<b_total>());
    w.index();
    l_point *l = w.light(new l_point(vec(0, 0, 20), rgb(0.5f, 0.5f, 0.5f)));
    expect_rgb(*l->colpnt(vec(30, 0, 0)), 0.5f, 0.5f, 0.5f, 0.0f);
    expect_rgb(*l->colpntpm(vec(30, 0, 0)), 0.5f, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ(c->sface()->causescaustics(), 0);
    EXPECT_EQ(c->sface()->illuminate(), nullptr);
    EXPECT_EQ(c->sface()->dissize(), 0.0f);
    EXPECT_EQ(c->esface(), c->sface());
    EXPECT_EQ(c->myshape, &c->cone);
    ray r;
    rgb p(1, 2, 3);
    c->sface()->putcol(r, p);
    expect_rgb(p, 1, 2, 3, 0.0f);
}

} // namespace
