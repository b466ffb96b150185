// The photon road of the mirror, glass and see-through kinds: where the
// photon goes, which kind it becomes, and what power it carries.
#include <cmath>
#include <memory>

#include "expect_colour.h"
#include "shading/surfaces_mirror.h"
#include "shading_probes.h"

using namespace glass_testing;

namespace {

class GlassPhotons : public glass_test {};

// A photon comes down square-on at y = 300 onto a slab y in [-250, 250] (or
// a plane at y = 250); a recorder waits above (y = 400) and below (y = -400).
TEST_F(GlassPhotons, WhereThePhotonGoesAndWhatItCarries)
{
    logging_texture tint(rgb(0.5f, 0.25f, 2.0f));
    rgb absorption(500, 1000, 1e30f);
    const float e1 = (float)std::exp(-1.0), eh = (float)std::exp(-0.5);
    enum { up, down };
    enum { same = -1 };
    struct {
        const char *name;
        std::function<surface *()> make;
        bool slab; // else a plane
        int side;
        int kind;  // the photon's kind on arrival; same: the kind it was shot with
        size_t count;
        rgb factor; // of the power per arriving photon
    } table[] = {
        {"metalic", [] { return new s_metalic; }, true, up, 1, 1, rgb(1, 1, 1)},
        {"smetalic", [&] { return new s_smetalic(&tint); }, true, up, 1, 1, rgb(0.5f, 0.25f, 2)},
        {"mblur", [] { return new s_mblur(0.3f, 3); }, true, up, 1, 9, rgb(1, 1, 1) / 9.0f},
        {"glass", [] { return new s_glass(1.5f); }, true, down, 1, 1, rgb(1, 1, 1)},
        {"sglass", [&] { return new s_sglass(1.5f, &tint); }, true, down, 1, 1, rgb(0.5f, 0.25f, 2)},
        {"glasstransparent", [&] { return new s_glasstransparent(1.5f, absorption); }, true, down, 1, 1,
         rgb(e1, eh, 1)},
        {"glass2", [] { return new s_glass2(1.5f); }, true, down, 1, 1, rgb(1, 1, 1)},
        {"sglass2", [&] { return new s_sglass2(1.5f, &tint); }, false, down, 1, 1, rgb(0.5f, 0.25f, 2)},
        {"glasstransparent2", [&] { return new s_glasstransparent2(1.5f, absorption); }, true, down, 1, 1,
         rgb(e1, eh, 1)},
        {"transparent", [&] { return new s_transparent(absorption); }, true, down, same, 1, rgb(e1, eh, 1)},
        {"stransparent", [&] { return new s_stransparent(&tint); }, false, down, same, 1, rgb(0.5f, 0.25f, 2)},
        {"zerotransparent", [] { return new s_zerotransparent; }, true, down, same, 1, rgb(1, 1, 1)},
        {"zerotransparent2", [] { return new s_zerotransparent2; }, true, down, same, 1, rgb(1, 1, 1)},
    };
    for (auto const &row : table) {
        for (int shot : {0, 2}) {
            SCOPED_TRACE(std::string(row.name) + " kind " + std::to_string(shot));
            std::unique_ptr<surface> s(row.make());
            recorder above, below;
            objs.delall();
            oct_tree.oct_exit();
            sky.seen.clear();
            if (row.slab)
                put(box(vec(0, 0, 0), 5000, 250, 5000), s.get());
            else
                put(new sh_flatsurface(vec(0, 1, 0), vec(0, 250, 0)), s.get());
            put(new sh_flatsurface(vec(0, -1, 0), vec(0, 400, 0)), &above);
            put(new sh_flatsurface(vec(0, 1, 0), vec(0, -400, 0)), &below);
            build();
            shoot(vec(0, 300, 0), vec(0, -1, 0), rgb(1, 2, 3), shot);
            recorder &there = row.side == up ? above : below;
            recorder &not_there = row.side == up ? below : above;
            EXPECT_TRUE(not_there.photons.empty());
            EXPECT_TRUE(sky.seen.empty());
            ASSERT_EQ(there.photons.size(), row.count);
            for (auto const &p : there.photons) {
                EXPECT_EQ(p.kind, row.kind == same ? shot : row.kind);
                EXPECT_RGB_NEAR(p.power, rgb(1, 2, 3) * row.factor, 2e-6);
                EXPECT_VEC_NEAR(p.hitpoint, vec(0, row.side == up ? 400 : -400, 0), 1e-4);
            }
            bool caustic = row.kind == 1;
            EXPECT_EQ(s->causescaustics(), caustic ? 1 : 0);
            EXPECT_EQ(s->usesphotonmap(), uses_no_map);
            EXPECT_EQ(s->dissize(), 0.0f);
            EXPECT_EQ(s->illuminate(), nullptr);
        }
    }
}

// The tinted see-through kind in a closed object filters at both faces; the
// absorbing one measures the distance to the far side only.
TEST_F(GlassPhotons, SeeThroughKindsInClosedObjects)
{
    logging_texture tint(rgb(0.5f, 0.25f, 2.0f));
    s_stransparent st(&tint);
    recorder below;
    put(box(vec(0, 0, 0), 100, 1, 100), &st);
    put(new sh_flatsurface(vec(0, 1, 0), vec(0, -5, 0)), &below);
    build();
    shoot(vec(0, 5, 0), vec(0, -1, 0), rgb(1, 2, 3), 0);
    ASSERT_EQ(below.photons.size(), 1u);
    EXPECT_RGB_NEAR(below.photons[0].power, rgb(0.25f, 0.125f, 12), 1e-6);
    EXPECT_EQ(below.photons[0].kind, 0);
}

// Where solid glass keeps the photon inside, it is dropped.
TEST_F(GlassPhotons, TrappedOrLostPhotonsAreDropped)
{
    s_glass g(1.5f);
    recorder catcher;
    // A pipe of 15 total reflections: past the ten inner steps.
    put(box(vec(75, 2, 0), 75, 2, 10), &g);
    put(new sh_flatsurface(vec(-1, 0, 0), vec(200, 0, 0)), &catcher);
    build();
    vec d = unitv(std::cos(0.6), -std::sin(0.6), 0);
    rgb p = shoot(vec(0, 2, 0) - d * 2.0f, d, rgb(1, 1, 1));
    EXPECT_TRUE(catcher.photons.empty());
    EXPECT_TRUE(sky.seen.empty());
    EXPECT_RGB_NEAR(p, rgb(1, 1, 1), 0);
}

// The absorbing solid glass attenuates only the photon that leaves through
// the far side; one mirrored at the entry keeps its power.
TEST_F(GlassPhotons, AbsorbingGlassReflectionKeepsItsPower)
{
    s_glasstransparent a(0.5f, rgb(1, 1, 1));
    recorder above;
    put(box(vec(0, -5, 0), 100, 5, 100), &a);
    put(new sh_flatsurface(vec(0, -1, 0), vec(0, 50, 0)), &above);
    build();
    vec d = unitv(std::sin(1.0), -std::cos(1.0), 0);
    shoot(vec(0, 0, 0) - d * 5.0f, d, rgb(1, 2, 3));
    ASSERT_EQ(above.photons.size(), 1u);
    EXPECT_EQ(above.photons[0].kind, 1);
    EXPECT_RGB_NEAR(above.photons[0].power, rgb(1, 2, 3), 0);
}

} // namespace
