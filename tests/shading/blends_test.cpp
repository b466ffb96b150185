// Blends: what an object does to the light of a shadow ray.
#include <cmath>

#include "shading/blends.h"
#include "shading/texture.h"
#include <gtest/gtest.h>

#include "expect_colour.h"

namespace {

// The shared shadow ray: from (1, 2, 3) along (2, 0, -1), so at t = 1.5 it reaches (4, 2, 1.5),
// the point the superficial blend checks below.
const line L(vec(1, 2, 3), vec(2, 0, -1));

TEST(Blend, NonePassesTheLightUnchanged)
{
    blend b;
    blend *p = &b;
    rgb c(0.5f, 1.5f, 2.0f);
    EXPECT_TRUE(p->modcol(&c, L, nullptr, 1.0f));
    EXPECT_TRUE(p->modcol(&c, L, nullptr, 1.0f, 3.0f));
    expect_rgb(c, 0.5f, 1.5f, 2.0f, 0.0f);
    EXPECT_EQ(p->dbl(), 0);
}

TEST(Blend, TotalBlocksTheLight)
{
    b_total b;
    blend *p = &b;
    rgb c(0.5f, 1.5f, 2.0f);
    // A total blend reports the light as blocked and leaves the colour zeroed.
    EXPECT_FALSE(p->modcol(&c, L, nullptr, 1.0f));
    expect_rgb(c, 0, 0, 0, 0.0f);
    EXPECT_EQ(p->dbl(), 0);
}

TEST(Blend, PartialAbsorbsAlongTheThickness)
{
    struct {
        rgb kabs;
        bool defaults;
        float tin, tout;
        // Each factor is exp(-(tout - tin) / kabs) per channel: 200 over (100, 200, 400) gives
        // exp(-2), exp(-1), exp(-0.5); equal tin and tout give 1.
        float r, g, b; // factors by hand
    } cases[] = {
        {rgb(0, 0, 0), true, 100.0f, 600.0f, (float)std::exp(-1.0), (float)std::exp(-1.0), (float)std::exp(-1.0)},
        {rgb(100, 200, 400), false, 0.0f, 200.0f, (float)std::exp(-2.0), (float)std::exp(-1.0), (float)std::exp(-0.5)},
        {rgb(100, 200, 400), false, 5.0f, 5.0f, 1.0f, 1.0f, 1.0f},
    };
    for (auto const &c : cases) {
        b_partial b = c.defaults ? b_partial() : b_partial(c.kabs);
        blend *p = &b;
        EXPECT_EQ(p->dbl(), 1);
        rgb col(1.0f, 2.0f, 3.0f);
        EXPECT_TRUE(p->modcol(&col, L, nullptr, c.tin, c.tout));
        // The starting colour (1, 2, 3) scales each expected factor.
        expect_rgb(col, c.r, 2 * c.g, 3 * c.b);
    }
    EXPECT_FLOAT_EQ(b_partial().kabs.green, 500.0f);
}

// Records the point it is asked about.
struct probe : texture {
    vec seen = vec(0, 0, 0);
    void modifycol(rgb *c, vec const &p) override
    {
        // Keep the point so the test can check where along the ray the blend asked.
        seen = p;
        *c *= rgb(0.5f, 0.25f, 1.0f);
    }
};

TEST(Blend, SuperficialFiltersByItsTextureAtTheCrossing)
{
    probe t;
    b_superficial b(&t);
    blend *p = &b;
    rgb c(2, 2, 2);
    // Light (2, 2, 2) times the probe's filter (0.5, 0.25, 1) gives (1, 0.5, 2).
    EXPECT_TRUE(p->modcol(&c, L, nullptr, 1.5f));
    expect_rgb(c, 1.0f, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(t.seen.x, 4.0f);
    EXPECT_FLOAT_EQ(t.seen.y, 2.0f);
    EXPECT_FLOAT_EQ(t.seen.z, 1.5f);
    EXPECT_EQ(p->dbl(), 0);

    t_color tc(rgb(0.1f, 0.2f, 0.3f));
    b_superficial b2(&tc);
    rgb c2(1, 1, 1);
    EXPECT_TRUE(b2.modcol(&c2, L, nullptr, 0.0f));
    expect_rgb(c2, 0.1f, 0.2f, 0.3f);
}

} // namespace
