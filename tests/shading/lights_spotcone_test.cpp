// The visible cone of a spot light: the glow it adds along the part of a ray
// inside it, the continuation ray behind it, and the lights the lit kinds
// bring with them.
#include <cmath>

#include "geometry/spotcone.h"
#include "world_fixture.h"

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
    r.tracecol(c);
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

TEST(SpotCone, LitConesBringTheirSpotLights)
{
    scene_store w;
    // The frame's third row, not of unit length, is the axis.
    axis frame(vec(1, 0, 0), vec(0, 1, 0), vec(0, 0, 2));
    spotcone sharp(vec(1, 2, 3), frame, 0.4f, rgb(0.5f, 0.6f, 0.7f), 1.0f, 2.0f, &lghts);
    ASSERT_EQ(lghts.elements(), 1);
    l_spot *s = dynamic_cast<l_spot *>(lghts.firsto());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pos.z, 3.0f);
    EXPECT_FLOAT_EQ(s->dir.z, 1.0f);
    EXPECT_FLOAT_EQ(s->angle, 0.4f);
    EXPECT_FLOAT_EQ(s->cosangle, std::cos(0.4f));
    expect_rgb(s->col, 0.5f, 0.6f, 0.7f, 0.0f);
    EXPECT_FLOAT_EQ(sharp.cone.k, std::tan(0.4f));
    EXPECT_FLOAT_EQ(sharp.falloff2, 4.0f);

    spotcone soft(vec(1, 2, 3), frame, 0.2f, 0.6f, rgb(0.5f, 0.6f, 0.7f), 1.0f, 2.0f, &lghts);
    ASSERT_EQ(lghts.elements(), 2);
    lghts.firsto();
    l_spotf *f = dynamic_cast<l_spotf *>(lghts.nexto());
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->dir.z, 1.0f);
    EXPECT_FLOAT_EQ(f->cosinner, std::cos(0.2f));
    EXPECT_FLOAT_EQ(f->cosouter, std::cos(0.6f));
    EXPECT_FLOAT_EQ(f->meanangle, 0.4f);
    EXPECT_EQ(f->steps, 1000);
    ASSERT_NE(f->table, nullptr);
    // The visible cone takes the mean angle.
    EXPECT_FLOAT_EQ(soft.cone.k, std::tan(0.4f));

    spotcone dark(vec(1, 2, 3), frame, 0.4f, rgb(1, 1, 1), 1.0f, 2.0f);
    EXPECT_EQ(lghts.elements(), 2);
}

} // namespace
