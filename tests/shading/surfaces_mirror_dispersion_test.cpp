// Dispersive glass: the wavelengths a ray or a photon follows, the index of
// refraction each one gets (seen in the sideways shift through a slab), the
// spectral weights, and the wavelength a path carries.
#include <cmath>
#include <memory>

#include "expect_colour.h"
#include "shading/surfaces_mirror.h"
#include "shading/trace.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

// A slab y in [-2, 2] of dispersive glass with index 1.2 + 0.6 w, and a
// recorder floor at y = -10. The ray comes in at 0.8 rad through (0, 2, 0).
class Dispersion : public glass_test {
protected:
    void slab(s_dispglass *g)
    {
        put(box(vec(0, 0, 0), 1000, 2, 1000), g);
        put(new sh_flatsurface(vec(0, 1, 0), vec(0, -10, 0)), &floor);
        floor.colour = rgb(1, 1, 1);
        build();
    }
    vec dir() const { return unitv(std::sin(theta), -std::cos(theta), 0); }
    vec from() const { return vec(0, 2, 0) - dir() * 5.0f; }

    // Where the ray meets the floor for the index of wavelength w.
    double landing(double w) const
    {
        double thr = std::asin(std::sin(theta) / (1.2 + 0.6 * w));
        return 4 * std::tan(thr) + 8 * std::tan(theta);
    }
    static rgb spectrum(float w)
    {
        rgb s;
        s.spectrum(w);
        return s;
    }

    const double theta = 0.8;
    recorder floor;
};

TEST_F(Dispersion, PreciseRayAveragesEvenlySpacedWavelengths)
{
    struct {
        int samples;
        std::vector<float> wavelengths;
    } table[] = {{1, {0.5f}}, {3, {0.25f, 0.5f, 0.75f}}, {4, {0.2f, 0.4f, 0.6f, 0.8f}}, {0, {0.5f}}, {-5, {0.5f}}};
    for (auto const &row : table) {
        SCOPED_TRACE(row.samples);
        s_dispglass g(1.2f, 0.6f, row.samples);
        objs.delall();
        oct_tree.oct_exit();
        floor.rays.clear();
        slab(&g);
        std::vector<int> before = peek_rand(4);
        rgb c = look(from(), dir());
        EXPECT_EQ(draws_since(before), 0);
        EXPECT_EQ(ray_wave_lenght, -1.0f);
        ASSERT_EQ(floor.rays.size(), row.wavelengths.size());
        rgb sum(0, 0, 0);
        for (size_t i = 0; i < row.wavelengths.size(); i++) {
            float w = row.wavelengths[i];
            EXPECT_FLOAT_EQ(floor.rays[i].wavelength, w);
            EXPECT_NEAR(floor.rays[i].hitpoint.x, landing(w), 2e-4);
            // No ray below gathers many again.
            EXPECT_EQ(floor.rays[i].prec, 1);
            EXPECT_EQ(floor.rays[i].specprec, 0);
            sum += spectrum(w);
        }
        EXPECT_RGB_NEAR(c, sum / (float)row.wavelengths.size(), 1e-6);
    }
}

TEST_F(Dispersion, ApproximateRayFollowsOneRandomWavelength)
{
    s_dispglass g(1.2f, 0.6f, 5);
    slab(&g);
    for (int mode = 0; mode < 2; mode++) {
        floor.rays.clear();
        std::vector<int> before = peek_rand(4);
        float w = frac_of(before[0]);
        ray_primary r(line(from(), dir()));
        if (mode)
            r.mode_aprox();
        else
            r.mode_notmult();
        rgb c;
        tracecol(r, c);
        EXPECT_EQ(draws_since(before), 1);
        EXPECT_EQ(ray_wave_lenght, -1.0f);
        ASSERT_EQ(floor.rays.size(), 1u);
        EXPECT_EQ(floor.rays[0].wavelength, w);
        EXPECT_NEAR(floor.rays[0].hitpoint.x, landing(w), 2e-4);
        EXPECT_RGB_NEAR(c, spectrum(w), 1e-6);
    }
}

// A path that already carries a wavelength keeps it: no draw, no spectral
// weight, and the wavelength is still set afterwards.
TEST_F(Dispersion, PathWithAWavelengthKeepsIt)
{
    s_dispglass g(1.2f, 0.6f, 5);
    slab(&g);
    for (float w : {0.0f, 0.3f, 0.9f}) {
        floor.rays.clear();
        ray_wave_lenght = w;
        ray r; // a secondary ray of a dispersive path, precise or not
        r.origin = from();
        r.direction = dir();
        r.mode_notmult();
        std::vector<int> before = peek_rand(4);
        rgb c;
        tracecol(r, c);
        EXPECT_EQ(draws_since(before), 0);
        EXPECT_EQ(ray_wave_lenght, w);
        ASSERT_EQ(floor.rays.size(), 1u);
        EXPECT_NEAR(floor.rays[0].hitpoint.x, landing(w), 2e-4);
        EXPECT_RGB_NEAR(c, rgb(1, 1, 1), 0);
    }
}

// Two dispersive slabs on one path: the second refracts with the first
// one's wavelength.
TEST_F(Dispersion, NestedDispersiveHitsShareTheWavelength)
{
    s_dispglass a(1.2f, 0.6f, 3), b(1.2f, 0.6f, 7);
    put(box(vec(0, 0, 0), 1000, 2, 1000), &a);
    put(box(vec(0, -6, 0), 1000, 2, 1000), &b);
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, -10, 0)), &floor);
    build();
    look(from(), dir());
    ASSERT_EQ(floor.rays.size(), 3u);
    for (int i = 0; i < 3; i++) {
        double w = 0.25 * (i + 1);
        double thr = std::asin(std::sin(theta) / (1.2 + 0.6 * w));
        EXPECT_NEAR(floor.rays[i].hitpoint.x, 8 * std::tan(thr) + 4 * std::tan(theta), 3e-4);
        EXPECT_FLOAT_EQ(floor.rays[i].wavelength, (float)w);
    }
    EXPECT_EQ(ray_wave_lenght, -1.0f);
}

TEST_F(Dispersion, PhotonsTakeOneWavelengthAndItsColour)
{
    s_dispglass g(1.2f, 0.6f, 5);
    slab(&g);
    std::vector<int> before = peek_rand(4);
    float w = frac_of(before[0]);
    shoot(from(), dir(), rgb(1, 2, 3));
    EXPECT_EQ(draws_since(before), 1);
    EXPECT_EQ(ray_wave_lenght, -1.0f);
    ASSERT_EQ(floor.photons.size(), 1u);
    EXPECT_EQ(floor.photons[0].kind, 1);
    EXPECT_EQ(floor.photons[0].wavelength, w);
    EXPECT_NEAR(floor.photons[0].hitpoint.x, landing(w), 2e-4);
    EXPECT_RGB_NEAR(floor.photons[0].power, rgb(1, 2, 3) * spectrum(w), 1e-6);

    // Already on a dispersive path: the same wavelength, the power as it is.
    floor.photons.clear();
    ray_wave_lenght = 0.6f;
    ray p;
    p.origin = from();
    p.direction = dir();
    rgb power(1, 2, 3);
    before = peek_rand(4);
    ctracecol(p, power);
    EXPECT_EQ(draws_since(before), 0);
    EXPECT_EQ(ray_wave_lenght, 0.6f);
    ASSERT_EQ(floor.photons.size(), 1u);
    EXPECT_NEAR(floor.photons[0].hitpoint.x, landing(0.6), 2e-4);
    EXPECT_RGB_NEAR(floor.photons[0].power, rgb(1, 2, 3), 0);
}

TEST_F(Dispersion, IndexFollowsTheWavelength)
{
    s_dispglass g(1.3f, 0.5f, 2);
    s_glass &plain = g;
    EXPECT_FLOAT_EQ(plain.ior, 1.2f);
    EXPECT_FLOAT_EQ(plain.invior, 1.0f / 1.2f);
    g.ior(0.4f);
    EXPECT_FLOAT_EQ(plain.ior, 1.5f);
    EXPECT_FLOAT_EQ(plain.invior, 1.0f / 1.5f);
    EXPECT_EQ(g.causescaustics(), 1);
}

} // namespace
